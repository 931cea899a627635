// Folders that a conversion must not make or share: a folder filed inside itself through a cycle
// of projects, and one folder taken for two projects whose names are equal once cleaned.

#include "conversion/project_conversion_harness.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

class RepeatedFoldersTest : public ::testing::TestWithParam<dmtest::LibrarySpec> {
protected:
    RepeatedFoldersTest()
        : c(GetParam())
    {
        jsmith = c.projects.person(u"JSMITH"_s);
    }

    qint32 project(const QString &name)
    {
        const qint32 id = c.projects.project(name);
        c.projects.grant(id, jsmith, 255);
        c.projects.document(id, name + u" memo"_s, jsmith);
        return id;
    }

    ConversionHarness c;
    qint32 jsmith = 0;
};

// The second of the two is filed into the first; filing the first into the second as well would
// make each hold the other.
TEST_P(RepeatedFoldersTest, ACycleOfProjectsLeavesOutTheLinkThatWouldCloseIt)
{
    const qint32 a = project(u"Cycle A"_s);
    const qint32 b = project(u"Cycle B"_s);
    c.projects.component(a, b);
    c.projects.component(b, a);

    ASSERT_TRUE(c.run({ c.row(a, u"Cycle A"_s, u"JSMITH"_s, jsmith),
        c.row(b, u"Cycle B"_s, u"JSMITH"_s, jsmith) }));

    EXPECT_EQ(c.added, 2);
    EXPECT_EQ(c.errors, 0);
    EXPECT_EQ(c.shape(u"item: "_s),
        lines({ u"item: Cycle A > Cycle A memo"_s, u"item: Cycle B > Cycle A"_s,
            u"item: Cycle B > Cycle B memo"_s, u"item: JSMITH Converted Projects > Cycle B"_s }));
    const QStringList warnings = c.logLinesWith(u" is not filed into folder #"_s);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith(u"Warning: Folder #"_s));
    EXPECT_TRUE(warnings.first().endsWith(u" lies within it, and a folder may not hold itself"_s));
}

// In a library that wants unique names, the second folder takes the owner's suffix.
TEST_P(RepeatedFoldersTest, TwoProjectsWhoseNamesAreEqualOnceCleanedGetAFolderEach)
{
    const struct {
        bool uniqueNames;
        QString secondFolder;
    } cases[] = {
        { false, u"Smiths file"_s },
        { true, u"Smiths file (JSMITH)"_s },
    };
    for (const auto &[uniqueNames, secondFolder] : cases) {
        SCOPED_TRACE(uniqueNames ? "unique names" : "names may repeat");
        ConversionHarness h(GetParam());
        const qint32 owner = h.projects.person(u"JSMITH"_s);
        h.h.setLibraryProperty(h.libraryName, u"DOCSParms.UniqueDocNames"_s, uniqueNames);
        std::vector<qint32> projects;
        for (const QString &name : { u"Smith's file"_s, u"Smiths  file"_s }) {
            projects.push_back(h.projects.project(name));
            h.projects.grant(projects.back(), owner, 255);
            h.projects.document(projects.back(), name + u" memo"_s, owner);
        }

        ASSERT_TRUE(h.run({ h.row(projects[0], u"Smith's file"_s, u"JSMITH"_s, owner),
            h.row(projects[1], u"Smiths  file"_s, u"JSMITH"_s, owner) }));

        EXPECT_EQ(h.added, 2);
        EXPECT_EQ(h.errors, 0);
        EXPECT_EQ(h.shape(u"item: "_s),
            lines({ u"item: JSMITH Converted Projects > Smiths file"_s,
                u"item: JSMITH Converted Projects > "_s + secondFolder,
                u"item: Smiths file > Smith's file memo"_s,
                u"item: "_s + secondFolder + u" > Smiths  file memo"_s }));
        // Each project names a folder of its own.
        EXPECT_EQ(h.value(u"SELECT COUNT(DISTINCT PROFILE_ID) FROM [PROJECT]"_s).toInt(), 2);
        EXPECT_EQ(h.value(u"SELECT COUNT(*) FROM [FOLDER_ITEM] F, [PROFILE] P WHERE P.DOCNUMBER = "
                          u"F.PARENT AND P.DOCNAME = 'Smiths file'"_s)
                      .toInt(),
            uniqueNames ? 1 : 2);
    }
}

// The first attempt needed the date-time suffix and stopped at a document it could not file; the
// retry, at another time, finishes the folder it made instead of making one under a new suffix.
TEST_P(RepeatedFoldersTest, ARetryTakesTheFolderOfAnAttemptThatNeededTheDateTimeSuffix)
{
    c.h.setLibraryProperty(c.libraryName, u"DOCSParms.UniqueDocNames"_s, true);
    const qint32 matter = project(u"Matter"_s);
    c.projects.document(c.projects.project(u"Other"_s), u"Matter"_s, jsmith);
    c.projects.document(c.projects.project(u"Another"_s), u"Matter (JSMITH)"_s, jsmith);
    const ProjectList list { c.row(matter, u"Matter"_s, u"JSMITH"_s, jsmith) };

    ::dm::faults::injectFault({ ::dm::faults::Call::AddDocument,
        ::dm::faults::Outcome::FalseWithError, QString(), 0, 1 });
    ASSERT_TRUE(c.run(list));
    ASSERT_EQ(c.errors, 1);
    c.h.feedback.clock.advanceSeconds(3600);
    ASSERT_TRUE(c.run(list));

    EXPECT_EQ(c.added, 1);
    EXPECT_EQ(c.errors, 0);
    EXPECT_EQ(c.shape(u"item: JSMITH"_s),
        lines({ u"item: JSMITH Converted Projects > Matter (JSMITH) 2020-11-14 02:05:09 PM"_s }));
}

INSTANTIATE_TEST_SUITE_P(
    BothKinds, RepeatedFoldersTest, ::testing::Values(sqlServerLibrary(), oracleLibrary()));

} // namespace
} // namespace tarnwell::testing
