// One project into one folder: what ConvertProject leaves in the library on both kinds of engine.

#include "conversion/project_conversion_harness.h"
#include "dm/sql_error.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

class ConvertProjectTest : public ::testing::TestWithParam<dmtest::LibrarySpec> {
protected:
    ConversionHarness c { GetParam() };
};

INSTANTIATE_TEST_SUITE_P(Engines, ConvertProjectTest,
    ::testing::Values(sqlServerLibrary(), oracleLibrary()),
    [](const auto &info) { return info.param.name.toStdString(); });

TEST_P(ConvertProjectTest, GuardsRefuseARowWithoutIdOrName)
{
    const struct {
        QString name;
        bool withId;
        QString line;
    } cases[] = {
        { u"Smith v Jones"_s, false,
            u"Error: Project System_ID is not identified - cannot continue with project Smith v "
            u"Jones"_s },
        { u" ' '' ' "_s, true, u"Error: Project Name is not identified - cannot continue"_s },
    };
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name.toStdString());
        const qint32 project = c.projects.project(u"Smith v Jones"_s);
        c.projects.grant(project, owner, 255);
        c.h.clearLog();
        const ConversionResult result
            = c.convert(test.withId ? project : 0, test.name, u"JSMITH"_s, owner, 0);
        EXPECT_EQ(result.number, 0);
        EXPECT_EQ(result.outcome, ConversionOutcome::Error);
        EXPECT_EQ(c.logWith(u"cannot continue"_s), lines({ test.line }));
        EXPECT_EQ(c.count(u"SECURITY"_s, u"THING = ?1 AND ACCESSRIGHTS = 255"_s, { project }), 1);
    }
}

// A project whose PROFILE_ID names an existing profile, or whose rights are all marked, is
// converted already: nothing is written, whatever rights it still carries.
TEST_P(ConvertProjectTest, AConvertedProjectIsSkippedBeforeAnythingIsWritten)
{
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    const qint32 folder = c.folder(u"Smith v Jones"_s);
    const qint32 folderProfile
        = c.value(u"SELECT SYSTEM_ID FROM [PROFILE] WHERE DOCNUMBER = ?1"_s, { folder }).toInt();
    const struct {
        QString what;
        qint32 profileId;
        int rights;
        ConversionOutcome outcome;
    } cases[] = {
        { u"converted, rights still 255"_s, folderProfile, 255,
            ConversionOutcome::SkippedConverted },
        // Rights lowered without a folder behind them are no conversion: an error.
        { u"every right marked read-only, no folder"_s, 0, 45, ConversionOutcome::Error },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what.toStdString());
        const qint32 project = c.projects.project(u"Smith v Jones"_s, test.profileId);
        c.projects.document(project, u"Letter"_s, owner);
        c.projects.grant(project, owner, test.rights);
        const qint32 profiles = c.count(u"PROFILE"_s, u"1 = 1"_s);
        c.h.clearLog();

        const ConversionResult result
            = c.convert(project, u"Smith v Jones"_s, u"JSMITH"_s, owner, 0);

        EXPECT_EQ(result.outcome, test.outcome);
        EXPECT_EQ(result.number, 0);
        EXPECT_EQ(c.logWith(u"already"_s),
            lines({ u"Note: Project \"Smith v Jones\" is already marked read-only - "
                    u"conversion canceled"_s }));
        EXPECT_EQ(c.count(u"PROFILE"_s, u"1 = 1"_s), profiles);
        EXPECT_EQ(
            c.count(u"SECURITY"_s, u"THING = ?1 AND ACCESSRIGHTS = ?2"_s, { project, test.rights }),
            1);
    }
}

// Only a successful count of 0 makes a project empty: with the option clear the project, its
// trustees and the links to it in this library go; rows of another library stay.
TEST_P(ConvertProjectTest, AnEmptyProjectIsRemovedWithItsLinksInThisLibraryOnly)
{
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    const qint32 parent = c.projects.project(u"Parent"_s);
    const qint32 empty = c.projects.project(u"Empty"_s);
    c.projects.grant(parent, owner, 255);
    c.projects.grant(empty, owner, 255);
    c.projects.component(parent, empty);
    // A component of another library that names that library's project with the same id.
    c.projects.component(parent, empty, 7, u"Elsewhere"_s);

    const ConversionResult result = c.convert(empty, u"Empty"_s, u"JSMITH"_s, owner, 0);

    EXPECT_EQ(result.outcome, ConversionOutcome::RemovedEmpty);
    EXPECT_EQ(result.number, -1);
    EXPECT_EQ(c.count(u"PROJECT"_s, u"SYSTEM_ID = ?1"_s, { empty }), 0);
    EXPECT_EQ(c.count(u"SECURITY"_s, u"THING = ?1"_s, { empty }), 0);
    EXPECT_EQ(c.count(u"PROJECT_COMPONENTS"_s, u"LINK = ?1 AND LIBRARY = 0"_s, { empty }), 0);
    EXPECT_EQ(c.count(u"PROJECT_COMPONENTS"_s, u"LINK = ?1 AND LIBRARY = 7"_s, { empty }), 1);
    EXPECT_EQ(c.count(u"PROJECT"_s, u"SYSTEM_ID = ?1"_s, { parent }), 1);
}

// A project whose contents all live in other libraries is not empty, whatever the option says.
TEST_P(ConvertProjectTest, AProjectWithOnlyAnotherLibrarysDocumentsIsLeftUnchanged)
{
    for (const int convertEmpty : { 0, 1 }) {
        SCOPED_TRACE(convertEmpty);
        const qint32 owner = c.projects.person(u"OWNER"_s + QString::number(convertEmpty));
        const qint32 project = c.projects.project(u"Remote only"_s);
        c.projects.grant(project, owner, 255);
        c.exec(u"INSERT INTO %1 (PROJECT_ID, LINK, TYPE, LIBRARY, DESCRIPTION) "
               u"VALUES (%2, 4711, 'D', 7, 'Remote letter')"_s
                   .arg(c.projects.table(u"PROJECT_COMPONENTS"_s))
                   .arg(project));
        c.options.options.CheckEmptyFolders = convertEmpty;
        const qint32 profiles = c.count(u"PROFILE"_s, u"1 = 1"_s);
        c.h.clearLog();

        const ConversionResult result = c.convert(project, u"Remote only"_s, u"OWNER"_s, owner, 0);

        EXPECT_EQ(result.outcome, ConversionOutcome::Error);
        EXPECT_EQ(result.number, 0);
        EXPECT_EQ(c.logLinesWith(u"Warning:"_s).size(), 1);
        EXPECT_EQ(c.count(u"PROJECT"_s, u"SYSTEM_ID = ?1 AND PROFILE_ID = 0"_s, { project }), 1);
        EXPECT_EQ(c.count(u"SECURITY"_s, u"THING = ?1 AND ACCESSRIGHTS = 255"_s, { project }), 1);
        EXPECT_EQ(c.count(u"PROJECT_COMPONENTS"_s, u"PROJECT_ID = ?1"_s, { project }), 1);
        EXPECT_EQ(c.count(u"PROFILE"_s, u"1 = 1"_s), profiles);
    }
}

// A failed component query, also one whose SQL-object call raised, is no proof of emptiness.
TEST_P(ConvertProjectTest, AFailedComponentQueryDeletesNothing)
{
    const struct {
        QString what;
        dm::SqlFaultInjection::ExecuteFailure failure;
    } cases[] = {
        { u"an engine error"_s, { 1, 208, u"[DM]Invalid object name"_s, false, false } },
        { u"a raised call"_s, { 1, 0, u"Server went away"_s, false, true } },
    };
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what.toStdString());
        const qint32 project = c.projects.project(u"Smith v Jones"_s);
        c.projects.grant(project, owner, 255);
        c.projects.document(project, u"Letter"_s, owner);
        c.sqlFaults().failExecute(test.failure, u"PROJECT_COMPONENTS P"_s, 1);

        const ConversionResult result
            = c.convert(project, u"Smith v Jones"_s, u"JSMITH"_s, owner, 0);

        EXPECT_EQ(result.outcome, ConversionOutcome::Error);
        EXPECT_EQ(c.count(u"PROJECT"_s, u"SYSTEM_ID = ?1"_s, { project }), 1);
        EXPECT_EQ(c.count(u"SECURITY"_s, u"THING = ?1 AND ACCESSRIGHTS = 255"_s, { project }), 1);
        EXPECT_EQ(c.count(u"PROJECT_COMPONENTS"_s, u"PROJECT_ID = ?1"_s, { project }), 1);
    }
}

// A connection lost while any of the project's rows are read, before its folder is made, ends the
// conversion with the SQL object's error, reported in the log, and writes nothing.
TEST_P(ConvertProjectTest, ARowReadThatFailsEndsTheConversionWithTheEnginesError)
{
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    const QString lost = u"[DM]The connection to the database was lost while reading a result."_s;
    int ended = 0;
    for (int after = 0;; ++after) {
        SCOPED_TRACE(after);
        const qint32 project = c.projects.project(u"Smith v Jones"_s);
        c.projects.grant(project, owner, 255);
        c.projects.document(project, u"Letter"_s, owner);
        c.h.clearLog();
        c.sqlFaults().raiseColumnValue(1, after);
        const ConversionResult result
            = c.convert(project, u"Smith v Jones"_s, u"JSMITH"_s, owner, 0);
        c.sqlFaults().clear();
        if (!c.logLinesWith(u"Creating folder"_s).isEmpty())
            break;
        ++ended;
        EXPECT_EQ(result.outcome, ConversionOutcome::Error);
        EXPECT_EQ(result.reason.toStdString(), lost.toStdString());
        const QStringList log = c.h.plainLog();
        const qsizetype report = log.indexOf(u"Error: #"_s + QString::number(dm::injectedReadCode)
            + u" was generated by "_s + u"PCDClient.PCDSQL"_s);
        ASSERT_GT(report, 0) << log.join(u'\n').toStdString();
        EXPECT_EQ(log.mid(report - 1, 3), QStringList({ u"-"_s.repeated(70), log[report], lost }));
        EXPECT_EQ(c.count(u"PROJECT"_s, u"SYSTEM_ID = ?1"_s, { project }), 1);
        EXPECT_EQ(c.count(u"SECURITY"_s, u"THING = ?1 AND ACCESSRIGHTS = 255"_s, { project }), 1);
    }
    // The project's state, its trustees and its components.
    EXPECT_GE(ended, 3);
}

} // namespace
} // namespace tarnwell::testing
