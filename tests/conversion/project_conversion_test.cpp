// Projects converted end to end on small libraries of both engine kinds: the rows the library
// holds afterwards, described by name (see ConversionHarness::shape).

#include "conversion/project_conversion_harness.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

std::string sorted(const QStringList &list)
{
    return lines(list);
}

// A parent project with two documents and a sub-project with one, owned by JSMITH (255) and read
// by READER (63).
struct SmithVJones {
    explicit SmithVJones(ConversionHarness &c)
        : c(c)
    {
        jsmith = c.projects.person(u"JSMITH"_s);
        reader = c.projects.person(u"READER"_s);
        parent = c.projects.project(u"Smith v Jones"_s);
        c.projects.grant(parent, jsmith, 255);
        c.projects.grant(parent, reader, 63);
        claim = c.projects.document(parent, u"Claim"_s, jsmith);
        c.projects.document(parent, u"Defence"_s, jsmith);
        sub = c.projects.project(u"Pleadings"_s);
        c.projects.grant(sub, jsmith, 255);
        c.projects.component(parent, sub);
        c.projects.document(sub, u"Reply"_s, jsmith);
    }

    ProjectRow parentRow() const { return c.row(parent, u"Smith v Jones"_s, u"JSMITH"_s, jsmith); }
    ProjectRow subRow() const { return c.row(sub, u"Pleadings"_s, u"JSMITH"_s, jsmith, parent); }

    // What one clean conversion of both leaves.
    static std::string converted()
    {
        return sorted({ u"folder: JSMITH Converted Projects"_s, u"folder: Smith v Jones"_s,
            u"folder: Pleadings"_s, u"item: JSMITH Converted Projects > Smith v Jones"_s,
            u"item: Smith v Jones > Claim"_s, u"item: Smith v Jones > Defence"_s,
            u"item: Smith v Jones > Pleadings"_s, u"item: Pleadings > Reply"_s,
            u"project: Smith v Jones -> Smith v Jones"_s, u"project: Pleadings -> Pleadings"_s,
            u"rights: Smith v Jones JSMITH 45"_s, u"rights: Smith v Jones READER 45"_s,
            u"rights: Pleadings JSMITH 45"_s,
            u"activity: Smith v Jones Converted from project Smith v Jones"_s,
            u"activity: Pleadings Converted from project Pleadings"_s });
    }

    ConversionHarness &c;
    qint32 jsmith = 0;
    qint32 reader = 0;
    qint32 parent = 0;
    qint32 sub = 0;
    qint32 claim = 0;
};

class ConversionScenarioTest : public ::testing::TestWithParam<dmtest::LibrarySpec> {
protected:
    ConversionHarness c { GetParam() };
};

INSTANTIATE_TEST_SUITE_P(Engines, ConversionScenarioTest,
    ::testing::Values(sqlServerLibrary(), oracleLibrary()),
    [](const auto &info) { return info.param.name.toStdString(); });

// The second run finds both projects converted and changes no row.
TEST_P(ConversionScenarioTest, AParentWithDocumentsAndASubProjectAndTheSameRunAgain)
{
    SmithVJones s(c);
    const ProjectList list { s.parentRow(), s.subRow() };

    EXPECT_TRUE(c.run(list));
    EXPECT_EQ(c.added, 2);
    EXPECT_EQ(c.errors, 0);
    EXPECT_EQ(c.shape(), SmithVJones::converted());

    const qint32 rows = c.count(u"FOLDER_ITEM"_s, u"1 = 1"_s) + c.count(u"PROFILE"_s, u"1 = 1"_s)
        + c.count(u"SECURITY"_s, u"1 = 1"_s) + c.count(u"ACTIVITYLOG"_s, u"1 = 1"_s);
    EXPECT_TRUE(c.run(list));
    EXPECT_EQ(c.added, 0);
    EXPECT_EQ(c.errors, 0);
    EXPECT_EQ(c.processed, 2);
    EXPECT_EQ(c.shape(), SmithVJones::converted());
    EXPECT_EQ(c.count(u"FOLDER_ITEM"_s, u"1 = 1"_s) + c.count(u"PROFILE"_s, u"1 = 1"_s)
            + c.count(u"SECURITY"_s, u"1 = 1"_s) + c.count(u"ACTIVITYLOG"_s, u"1 = 1"_s),
        rows);
}

// Whichever of parent and sub-project is converted first, the sub-project's folder ends under
// the parent's folder only.
TEST_P(ConversionScenarioTest, ParentAndSubProjectEndAlikeInEitherOrder)
{
    SmithVJones s(c);
    EXPECT_TRUE(c.run({ s.subRow() }));
    EXPECT_EQ(
        c.shape(u"item: JSMITH"_s), sorted({ u"item: JSMITH Converted Projects > Pleadings"_s }));

    EXPECT_TRUE(c.run({ s.parentRow() }));
    EXPECT_EQ(c.errors, 0);
    EXPECT_EQ(c.shape(), SmithVJones::converted());
}

// A run stopped after its first project, then run again, ends as one clean run.
TEST_P(ConversionScenarioTest, ARunStoppedHalfWayAndRunAgainEndsAsOneCleanRun)
{
    SmithVJones s(c);
    // Pressed while the first project is converted: once the list has started, not as it starts.
    c.pump.onEvents = [&] {
        if (c.sink.counterUpdates == 1 && !c.logLinesWith(u"Processing Project '"_s).isEmpty())
            c.token.requestCancel();
    };
    EXPECT_TRUE(c.run({ s.parentRow(), s.subRow() }));
    EXPECT_EQ(c.processed, 1);
    c.pump.onEvents = nullptr;

    EXPECT_TRUE(c.run({ s.parentRow(), s.subRow() }));
    EXPECT_EQ(c.shape(), SmithVJones::converted());
}

// The folder name loses apostrophes and runs of blanks; the texts reach the library intact.
TEST_P(ConversionScenarioTest, ApostrophesAndBlankRunsInNames)
{
    const qint32 owner = c.projects.person(u"O'HARA"_s);
    const qint32 project = c.projects.project(u"O'Brien  v   Smith"_s);
    c.projects.grant(project, owner, 255);
    c.projects.document(project, u"Miller's note"_s, owner);

    EXPECT_TRUE(c.run({ c.row(project, u"O'Brien  v   Smith"_s, u"O'HARA"_s, owner) }));

    EXPECT_EQ(c.added, 1);
    EXPECT_EQ(c.shape(u"item: "_s),
        sorted({ u"item: O'HARA Converted Projects > OBrien v Smith"_s,
            u"item: OBrien v Smith > Miller's note"_s }));
    EXPECT_EQ(
        c.shape(u"project: "_s), sorted({ u"project: O'Brien  v   Smith -> OBrien v Smith"_s }));
}

// With "Convert Empty Folders" clear an empty project is removed; ticked, it becomes an empty
// folder and is marked.
TEST_P(ConversionScenarioTest, AnEmptyProjectRemovedOrConverted)
{
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    for (const int convertEmpty : { 0, 1 }) {
        SCOPED_TRACE(convertEmpty);
        const QString name = u"Empty %1"_s.arg(convertEmpty);
        const qint32 project = c.projects.project(name);
        c.projects.grant(project, owner, 255);
        c.options.options.CheckEmptyFolders = convertEmpty;

        EXPECT_TRUE(c.run({ c.row(project, name, u"JSMITH"_s, owner) }));

        EXPECT_EQ(c.errors, 0);
        EXPECT_EQ(c.added, convertEmpty);
        EXPECT_EQ(c.count(u"PROJECT"_s, u"SYSTEM_ID = ?1"_s, { project }), convertEmpty);
        EXPECT_EQ(c.logLinesWith(u"converted to folder"_s).size(), convertEmpty);
    }
    EXPECT_EQ(c.shape(u"item: "_s), sorted({ u"item: JSMITH Converted Projects > Empty 1"_s }));
    EXPECT_EQ(c.shape(u"project: "_s), sorted({ u"project: Empty 1 -> Empty 1"_s }));
}

// A document the operator may not file keeps its project unconverted; once its rights are
// fixed, the next run completes the same folder and marks the project.
TEST_P(ConversionScenarioTest, ADocumentThatCannotBeFiledThenFiledAfterItsRightsAreFixed)
{
    SmithVJones s(c);
    const qint32 claimProfile
        = c.value(u"SELECT SYSTEM_ID FROM [PROFILE] WHERE DOCNUMBER = ?1"_s, { s.claim }).toInt();
    c.exec(u"UPDATE %1 SET DEFAULT_RIGHTS = 1 WHERE SYSTEM_ID = %2"_s
               .arg(c.projects.table(u"PROFILE"_s))
               .arg(claimProfile));
    c.projects.grant(claimProfile, c.operatorId, 63);

    EXPECT_TRUE(c.run({ s.parentRow() }));
    EXPECT_EQ(c.added, 0);
    EXPECT_EQ(c.errors, 1);
    EXPECT_EQ(c.shape(u"project: Smith"_s), sorted({ u"project: Smith v Jones -> -"_s }));
    EXPECT_EQ(c.shape(u"rights: Smith v Jones JSMITH"_s),
        sorted({ u"rights: Smith v Jones JSMITH 255"_s }));

    c.exec(
        u"UPDATE %1 SET ACCESSRIGHTS = 255 WHERE THING = %2"_s.arg(c.projects.table(u"SECURITY"_s))
            .arg(claimProfile));
    EXPECT_TRUE(c.run({ s.parentRow(), s.subRow() }));
    EXPECT_EQ(c.errors, 0);
    EXPECT_EQ(c.shape(), SmithVJones::converted());
}

// The folder reference must change the project's one row before its rights are lowered: a
// failing update and one that changes no row leave the project unconverted.
TEST_P(ConversionScenarioTest, AFailedFolderReferenceLeavesTheProjectUnconverted)
{
    SmithVJones s(c);
    const QString owner = c.h.dm.db(c.libraryName).config().owner;
    for (const QString &action : { u"RAISE(ABORT, 'locked')"_s, u"RAISE(IGNORE)"_s }) {
        SCOPED_TRACE(action.toStdString());
        c.exec(u"CREATE TRIGGER %1.no_reference BEFORE UPDATE OF PROFILE_ID ON PROJECT "
               u"BEGIN SELECT %2; END"_s.arg(owner, action));

        EXPECT_TRUE(c.run({ s.parentRow() }));
        EXPECT_EQ(c.added, 0);
        EXPECT_EQ(c.errors, 1);
        EXPECT_EQ(c.shape(u"rights: Smith v Jones"_s),
            sorted(
                { u"rights: Smith v Jones JSMITH 255"_s, u"rights: Smith v Jones READER 63"_s }));
        EXPECT_EQ(c.shape(u"project: Smith"_s), sorted({ u"project: Smith v Jones -> -"_s }));
        c.exec(u"DROP TRIGGER %1.no_reference"_s.arg(owner));
    }

    EXPECT_TRUE(c.run({ s.parentRow(), s.subRow() }));
    EXPECT_EQ(c.shape(), SmithVJones::converted());
}

// A parent project that counts as converted but whose folder is gone gives no folder to file
// under: the sub-project's folder then stays in the root folder instead of being left nowhere.
TEST_P(ConversionScenarioTest, AFolderFiledUnderNoParentStaysInTheRootFolder)
{
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    const qint32 parent = c.projects.project(u"Parent"_s, 999999);
    const qint32 sub = c.projects.project(u"Sub"_s);
    c.projects.grant(sub, owner, 255);
    c.projects.document(sub, u"Reply"_s, owner);
    c.projects.component(parent, sub);

    EXPECT_TRUE(c.run({ c.row(sub, u"Sub"_s, u"JSMITH"_s, owner, parent) }));

    EXPECT_EQ(c.added, 1);
    EXPECT_EQ(c.shape(u"item: JSMITH"_s), sorted({ u"item: JSMITH Converted Projects > Sub"_s }));
}

// Each owner's projects go into that owner's root folder, also within one list.
TEST_P(ConversionScenarioTest, ProjectsOfTwoOwnersInOneList)
{
    const qint32 jsmith = c.projects.person(u"JSMITH"_s);
    const qint32 mjones = c.projects.person(u"MJONES"_s);
    const qint32 first = c.projects.project(u"First"_s);
    const qint32 second = c.projects.project(u"Second"_s);
    c.projects.grant(first, jsmith, 255);
    c.projects.grant(second, mjones, 255);
    c.projects.document(first, u"One"_s, jsmith);
    c.projects.document(second, u"Two"_s, mjones);

    EXPECT_TRUE(c.run({ c.row(first, u"First"_s), c.row(second, u"Second"_s) }));

    EXPECT_EQ(c.added, 2);
    EXPECT_EQ(c.shape(u"item: "_s),
        sorted({ u"item: JSMITH Converted Projects > First"_s,
            u"item: MJONES Converted Projects > Second"_s, u"item: First > One"_s,
            u"item: Second > Two"_s }));
}

// A list that holds a project twice converts it once and reports no error for the repeat.
TEST_P(ConversionScenarioTest, AProjectListedTwiceIsConvertedOnce)
{
    SmithVJones s(c);
    EXPECT_TRUE(c.run({ s.parentRow(), s.subRow(), s.parentRow() }));
    EXPECT_EQ(c.processed, 3);
    EXPECT_EQ(c.added, 2);
    EXPECT_EQ(c.errors, 0);
    EXPECT_EQ(c.shape(), SmithVJones::converted());
}

// The activity row is written on either engine; a group owner leaves author and typist to the
// operator, since those columns hold people.
TEST_P(ConversionScenarioTest, TheActivityRowNamesAPersonAsAuthor)
{
    const qint32 jsmith = c.projects.person(u"JSMITH"_s);
    const qint32 partners = c.projects.group(u"PARTNERS"_s);
    const struct {
        QString project;
        QString owner;
        qint32 ownerSid;
        qint32 author;
    } cases[] = {
        { u"Personal"_s, u"JSMITH"_s, jsmith, jsmith },
        { u"Shared"_s, u"PARTNERS"_s, partners, c.operatorId },
        { u"Unnamed"_s, u"JSMITH"_s, 0, c.operatorId },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.project.toStdString());
        const qint32 project = c.projects.project(test.project);
        c.projects.grant(project, test.ownerSid ? test.ownerSid : jsmith, 255);
        c.projects.document(project, test.project + u" letter"_s, jsmith);

        EXPECT_TRUE(c.run({ c.row(project, test.project, test.owner, test.ownerSid) }));

        EXPECT_EQ(c.added, 1);
        const auto rows = c.h.dm.rows(c.libraryName,
            c.expand(u"SELECT L.AUTHOR, L.TYPIST FROM [ACTIVITYLOG] L, [PROFILE] P WHERE "
                     u"P.DOCNUMBER = L.DOCNUMBER AND P.DOCNAME = ?1 AND L.ACTIVITY_DESC = ?2"_s),
            { test.project, u"Converted from project "_s + test.project });
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].value(0).toInt(), test.author);
        EXPECT_EQ(rows[0].value(1).toInt(), test.author);
    }
}

// A library whose sessions read month names in another language (an Oracle client set to German)
// converts as any other: the activity row is written and, with verbose logging off, the clean-up
// of the day's own rows runs.
TEST_P(ConversionScenarioTest, DatesAreReadAlikeInEverySessionLanguage)
{
    c.exec(u"INSERT INTO %1 (POLICY_NAME, CHAR_VAL) VALUES ('DATE_LANGUAGE', 'GERMAN')"_s.arg(
        c.projects.table(u"STANDIN_POLICIES"_s)));
    c.options.options.CheckLogMethod = 0;
    // A month whose name differs between the languages.
    c.h.feedback.clock.set(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0)));
    SmithVJones s(c);

    EXPECT_TRUE(c.run({ s.parentRow(), s.subRow() }));

    EXPECT_EQ(c.errors, 0);
    EXPECT_EQ(c.shape(), SmithVJones::converted());
    EXPECT_FALSE(c.logLinesWith(u"DELETE FROM "_s + c.projects.table(u"ACTIVITYLOG"_s)).isEmpty());
    // Only the session's start-up asked a SQL Server for the procedure it no longer has.
    QStringList failed = c.logLinesWith(u"SQL Error #"_s);
    failed.removeIf([](const QString &line) { return line.contains(u"'SP_DBOPTION'"_s); });
    EXPECT_TRUE(failed.isEmpty()) << failed.join(u'\n').toStdString();
}

// Components are told apart by TYPE: a document row whose profile is gone is skipped with a
// warning even when a converted project has its LINK as SYSTEM_ID, and only this library's
// sub-project rows make a converted parent.
TEST_P(ConversionScenarioTest, ComponentsAreToldApartByTypeAndLibrary)
{
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    const qint32 other = c.projects.project(u"Other"_s);
    c.projects.grant(other, owner, 255);
    c.projects.document(other, u"Other letter"_s, owner);
    EXPECT_TRUE(c.run({ c.row(other, u"Other"_s, u"JSMITH"_s, owner) }));
    ASSERT_EQ(c.added, 1);

    const qint32 project = c.projects.project(u"Mixed"_s);
    c.projects.grant(project, owner, 255);
    c.projects.document(project, u"Mixed letter"_s, owner);
    // A document row whose LINK happens to be the converted project's SYSTEM_ID.
    c.exec(u"INSERT INTO %1 (PROJECT_ID, LINK, TYPE, LIBRARY, DESCRIPTION) VALUES (%2, %3, 'D', "
           u"0, 'Gone')"_s.arg(c.projects.table(u"PROJECT_COMPONENTS"_s))
               .arg(project)
               .arg(other));
    // Another library's sub-project row naming this project's id in that library.
    c.projects.component(other, project, 7, u"Elsewhere"_s);
    c.h.clearLog();

    EXPECT_TRUE(c.run({ c.row(project, u"Mixed"_s, u"JSMITH"_s, owner) }));

    EXPECT_EQ(c.added, 1);
    EXPECT_EQ(c.logLinesWith(u"Warning: Document #"_s).size(), 1);
    EXPECT_EQ(c.shape(u"item: "_s),
        sorted({ u"item: JSMITH Converted Projects > Other"_s,
            u"item: JSMITH Converted Projects > Mixed"_s, u"item: Other > Other letter"_s,
            u"item: Mixed > Mixed letter"_s }));
}

// Folders filed into an owner's root folder exchange no profile data with it.
TEST_P(ConversionScenarioTest, ProjectFoldersAreFiledIntoTheRootFolderWithoutSync)
{
    SmithVJones s(c);
    EXPECT_TRUE(c.run({ s.parentRow() }));
    const qint32 root = c.value(u"SELECT DOCNUMBER FROM [PROFILE] WHERE DOCNAME = "
                                u"'JSMITH Converted Projects'"_s)
                            .toInt();
    ASSERT_NE(root, 0);
    EXPECT_TRUE(
        c.logLinesWith(u"Processing Metadata between Parent #"_s + QString::number(root) + u" "_s)
            .isEmpty());
    EXPECT_FALSE(c.logLinesWith(u"Processing Metadata between Parent #"_s).isEmpty());
}

// A sub-project that two projects hold is filed under both their folders and leaves the root.
TEST_P(ConversionScenarioTest, ASubProjectSharedByTwoProjects)
{
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    const qint32 first = c.projects.project(u"First"_s);
    const qint32 second = c.projects.project(u"Second"_s);
    const qint32 shared = c.projects.project(u"Shared"_s);
    for (const qint32 project : { first, second, shared }) {
        c.projects.grant(project, owner, 255);
        c.projects.document(project, u"Doc %1"_s.arg(project), owner);
    }
    c.projects.component(first, shared);
    c.projects.component(second, shared);

    EXPECT_TRUE(c.run({ c.row(first, u"First"_s, u"JSMITH"_s, owner),
        c.row(second, u"Second"_s, u"JSMITH"_s, owner),
        c.row(shared, u"Shared"_s, u"JSMITH"_s, owner, first) }));

    EXPECT_EQ(c.added, 3);
    EXPECT_EQ(c.shape(u"item: JSMITH"_s),
        sorted({ u"item: JSMITH Converted Projects > First"_s,
            u"item: JSMITH Converted Projects > Second"_s }));
    EXPECT_EQ(c.shape(u"item: First > S"_s), sorted({ u"item: First > Shared"_s }));
    EXPECT_EQ(c.shape(u"item: Second > S"_s), sorted({ u"item: Second > Shared"_s }));
}

// Iconized projects go into each trustee user's workspace; the placeholder takes the user's name.
TEST_P(ConversionScenarioTest, IconizedProjectsGoIntoTheTrusteesWorkspaces)
{
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    const qint32 partners = c.projects.group(u"PARTNERS"_s);
    const qint32 iconized = c.projects.project(u"Iconized"_s);
    const qint32 plain = c.projects.project(u"Plain"_s);
    c.exec(
        u"UPDATE %1 SET ICONIZED = 'y' WHERE SYSTEM_ID = %2"_s.arg(c.projects.table(u"PROJECT"_s))
            .arg(iconized));
    for (const qint32 project : { iconized, plain }) {
        c.projects.grant(project, owner, 255);
        c.projects.grant(project, partners, 63);
        c.projects.document(project, u"Doc %1"_s.arg(project), owner);
    }
    c.options.options.CheckAddToWorkspace = 1;
    c.options.options.TextDefaultWorkspace = u"%user_id% Matters"_s;

    EXPECT_TRUE(c.run({ c.row(iconized, u"Iconized"_s, u"JSMITH"_s, owner),
        c.row(plain, u"Plain"_s, u"JSMITH"_s, owner) }));

    EXPECT_EQ(c.added, 2);
    EXPECT_EQ(c.count(u"REGISTRY"_s, u"DATA = 'JSMITH Matters' AND NAME LIKE 'WS-%'"_s), 1);
    EXPECT_EQ(c.count(u"REGISTRY"_s, u"DATA = 'Plain'"_s), 0);
    EXPECT_EQ(c.count(u"REGISTRY"_s, u"DATA = 'Iconized' AND NAME LIKE 'WM%'"_s), 1);
    EXPECT_EQ(c.logWith(u"User with System_ID"_s),
        lines({ u"User with System_ID %1 does not exist in library %2"_s.arg(partners).arg(
            c.libraryName) }));
}

// In a library that demands unique names, a retry finishes the folder its earlier attempt made
// instead of making another with a further suffix.
TEST_P(ConversionScenarioTest, ARetryWithUniqueNamesReusesTheEarlierFolder)
{
    c.h.setLibraryProperty(c.libraryName, u"DOCSParms.UniqueDocNames"_s, true);
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    const qint32 project = c.projects.project(u"Letter"_s);
    c.projects.grant(project, owner, 255);
    c.projects.document(project, u"Letter"_s, owner);
    const qint32 note = c.projects.document(project, u"Note"_s, owner);
    const qint32 noteProfile
        = c.value(u"SELECT SYSTEM_ID FROM [PROFILE] WHERE DOCNUMBER = ?1"_s, { note }).toInt();
    c.exec(u"UPDATE %1 SET DEFAULT_RIGHTS = 1 WHERE SYSTEM_ID = %2"_s
               .arg(c.projects.table(u"PROFILE"_s))
               .arg(noteProfile));
    c.projects.grant(noteProfile, c.operatorId, 63);

    EXPECT_TRUE(c.run({ c.row(project, u"Letter"_s, u"JSMITH"_s, owner) }));
    EXPECT_EQ(c.errors, 1);
    c.exec(
        u"UPDATE %1 SET ACCESSRIGHTS = 255 WHERE THING = %2"_s.arg(c.projects.table(u"SECURITY"_s))
            .arg(noteProfile));
    EXPECT_TRUE(c.run({ c.row(project, u"Letter"_s, u"JSMITH"_s, owner) }));

    EXPECT_EQ(c.added, 1);
    EXPECT_EQ(c.shape(u"folder: L"_s), sorted({ u"folder: Letter (JSMITH)"_s }));
    EXPECT_EQ(c.shape(u"project: "_s), sorted({ u"project: Letter -> Letter (JSMITH)"_s }));
}

// A library switch during the run (a user's workspace in the user's primary library) reloads
// that library's values into the window; the run ends with the operator's options as they were.
TEST(ConversionOptions, ARunEndsWithTheOperatorsOptionsWhateverLibrariesItVisited)
{
    ConversionHarness c(sqlServerLibrary(), { dmtest::LibrarySpec(u"OTHERLIB"_s, 1) });
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    const qint32 other = c.value(u"SELECT SYSTEM_ID FROM %1 WHERE LIBRARY_NAME = 'OTHERLIB'"_s.arg(
                                     c.projects.table(u"REMOTE_LIBRARIES"_s)))
                             .toInt();
    ASSERT_NE(other, 0);
    c.exec(
        u"UPDATE %1 SET PRIMARY_LIB = %2 WHERE SYSTEM_ID = %3"_s.arg(c.projects.table(u"PEOPLE"_s))
            .arg(other)
            .arg(owner));
    const qint32 project = c.projects.project(u"Iconized"_s);
    c.exec(
        u"UPDATE %1 SET ICONIZED = 'Y' WHERE SYSTEM_ID = %2"_s.arg(c.projects.table(u"PROJECT"_s))
            .arg(project));
    c.projects.grant(project, owner, 255);
    c.projects.document(project, u"Doc"_s, owner);
    c.options.options.CheckAddToWorkspace = 1;
    c.options.options.CheckPublicFolders = 1;
    c.options.options.TextDefaultWorkspace = u"Matters"_s;
    c.h.display.PublicFolders = true;
    c.h.display.TextDefaultWorkspace = u"Matters"_s;

    EXPECT_TRUE(c.run({ c.row(project, u"Iconized"_s, u"JSMITH"_s, owner) }));

    EXPECT_FALSE(c.logLinesWith(u"OTHERLIB"_s).isEmpty());
    EXPECT_TRUE(c.h.display.PublicFolders);
    EXPECT_EQ(c.h.display.TextDefaultWorkspace, u"Matters"_s);
    EXPECT_EQ(c.engine.options(), c.options.options);
}

} // namespace
} // namespace tarnwell::testing
