// A project retried after an attempt that did not end well: whoever lists it next, and whatever
// the earlier attempt left, the library ends as one clean run leaves it.

#include "conversion/project_conversion_harness.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

class RetriedProjectsTest : public ::testing::TestWithParam<dmtest::LibrarySpec> {
protected:
    void TearDown() override { ::dm::faults::reset(); }
};

// A project that ALICE and BOB both hold, once as a sub-project of a project of each (on which
// neither holds more than 63, so it is listed under each parent for that parent's owner), once as
// a project of their own. A clean run converts it in ALICE's list, the first; an attempt there that
// fails leaves its folder for the retry in BOB's list, which finishes that folder for ALICE.
TEST_P(RetriedProjectsTest, AProjectRetriedForAnotherOwnerFinishesTheFolderOfItsFirstAttempt)
{
    const struct {
        const char *what;
        // Makes the shared project's first attempt fail.
        std::function<void(ConversionHarness &, qint32 shared)> fail;
    } failures[] = {
        { "a document could not be filed",
            [](ConversionHarness &, qint32) {
                ::dm::faults::injectFault({ ::dm::faults::Call::AddDocument,
                    ::dm::faults::Outcome::FalseWithError, QString(), 0, 1 });
            } },
        { "the disk filled up as the project was marked",
            [](ConversionHarness &h, qint32 shared) {
                h.sqlFaults().failExecute({ 1, 1105, u"Could not allocate space"_s },
                    u") WHERE SYSTEM_ID = %1"_s.arg(shared), 1);
            } },
    };
    for (const bool subProject : { true, false }) {
        for (const auto &failure : failures) {
            SCOPED_TRACE(std::string(subProject ? "a shared sub-project, " : "a shared project, ")
                + failure.what);
            ::dm::faults::reset();
            ConversionHarness h(GetParam());
            const qint32 a = h.projects.person(u"ALICE"_s);
            const qint32 b = h.projects.person(u"BOB"_s);
            const qint32 first = h.projects.project(u"First"_s);
            h.projects.grant(first, a, 255);
            const qint32 second = h.projects.project(u"Second"_s);
            h.projects.grant(second, b, 255);
            const qint32 shared = h.projects.project(u"Shared"_s);
            h.projects.grant(shared, a, subProject ? 63 : 255);
            h.projects.grant(shared, b, subProject ? 63 : 255);
            h.projects.document(shared, u"Shared memo"_s, a);
            // The shared project's document is the first one a list files.
            if (subProject) {
                h.projects.component(first, shared);
                h.projects.component(second, shared);
            } else {
                h.projects.document(first, u"First memo"_s, a);
                h.projects.document(second, u"Second memo"_s, b);
            }
            const auto listOf
                = [&](qint32 project, const QString &name, const QString &owner, qint32 ownerSid) {
                      if (subProject) {
                          return ProjectList { h.row(project, name, owner, ownerSid),
                              h.row(shared, u"Shared"_s, owner, ownerSid, project) };
                      }
                      return ProjectList { h.row(shared, u"Shared"_s, owner, ownerSid),
                          h.row(project, name, owner, ownerSid) };
                  };

            failure.fail(h, shared);
            ASSERT_TRUE(h.run(listOf(first, u"First"_s, u"ALICE"_s, a)));
            ASSERT_EQ(h.errors, 1) << "the first attempt did not fail";
            ASSERT_EQ(h.count(u"PROJECT"_s, u"SYSTEM_ID = ?1 AND PROFILE_ID <> 0"_s, { first }), 1);
            ASSERT_TRUE(h.run(listOf(second, u"Second"_s, u"BOB"_s, b)));

            EXPECT_EQ(h.errors, 0);
            EXPECT_EQ(h.added, 2);
            EXPECT_EQ(h.shape(u"folder: "_s),
                lines({ u"folder: ALICE Converted Projects"_s, u"folder: BOB Converted Projects"_s,
                    u"folder: First"_s, u"folder: Second"_s, u"folder: Shared"_s }));
            QStringList items { u"item: ALICE Converted Projects > First"_s,
                u"item: BOB Converted Projects > Second"_s, u"item: Shared > Shared memo"_s };
            items << (subProject
                    ? QStringList { u"item: First > Shared"_s, u"item: Second > Shared"_s }
                    : QStringList { u"item: ALICE Converted Projects > Shared"_s,
                        u"item: First > First memo"_s, u"item: Second > Second memo"_s });
            EXPECT_EQ(h.shape(u"item: "_s), lines(items));
            EXPECT_EQ(h.shape(u"activity: Shared"_s),
                lines({ u"activity: Shared Converted from project Shared"_s }));
            // The folder is ALICE's, as the clean run made it.
            EXPECT_EQ(h.value(u"SELECT P.USER_ID FROM [PROFILE] A, [PEOPLE] P WHERE A.DOCNAME = "
                              u"'Shared' AND P.SYSTEM_ID = A.AUTHOR"_s)
                          .toString(),
                u"ALICE"_s);
        }
    }
}

// A cancel leaves to the next run, whatever that run selects, only the sub-projects of the project
// converted last, which no list reaches again; a project it merely did not reach waits for a run
// that selects it.
TEST_P(RetriedProjectsTest, ACancelledListLeavesTheNextRunOnlyTheSubProjectsOfWhatItConverted)
{
    ConversionHarness h(GetParam());
    const qint32 alice = h.projects.person(u"ALICE"_s);
    const auto project = [&](const QString &name, int rights) {
        const qint32 id = h.projects.project(name);
        h.projects.grant(id, alice, rights);
        h.projects.document(id, name + u" memo"_s, alice);
        return id;
    };
    const qint32 parent = project(u"Parent"_s, 255);
    const qint32 sub = project(u"Parent sub"_s, 63);
    const qint32 deeper = project(u"Parent sub sub"_s, 63);
    h.projects.component(parent, sub);
    h.projects.component(sub, deeper);
    const qint32 later = project(u"Later"_s, 255);
    const qint32 other = project(u"Other"_s, 255);
    h.pump.onEvents = [&] {
        if (h.token.IsProcessing() && !h.token.CancelRequested()
            && !h.logLinesWith(u"Processing Project 'Parent'"_s).isEmpty())
            h.token.requestCancel();
    };
    ASSERT_TRUE(h.run({ h.row(parent, u"Parent"_s, u"ALICE"_s, alice),
        h.row(sub, u"Parent sub"_s, u"ALICE"_s, alice, parent),
        h.row(deeper, u"Parent sub sub"_s, u"ALICE"_s, alice, sub),
        h.row(later, u"Later"_s, u"ALICE"_s, alice) }));
    h.pump.onEvents = nullptr;
    ASSERT_EQ(h.processed, 1);

    ASSERT_TRUE(h.run({ h.row(other, u"Other"_s, u"ALICE"_s, alice) }));

    EXPECT_EQ(h.added, 3);
    EXPECT_EQ(h.shape(u"project: "_s),
        lines({ u"project: Later -> -"_s, u"project: Other -> Other"_s,
            u"project: Parent -> Parent"_s, u"project: Parent sub -> Parent sub"_s,
            u"project: Parent sub sub -> Parent sub sub"_s }));
    EXPECT_EQ(h.shape(u"item: Parent"_s),
        lines({ u"item: Parent > Parent memo"_s, u"item: Parent > Parent sub"_s,
            u"item: Parent sub > Parent sub memo"_s, u"item: Parent sub > Parent sub sub"_s,
            u"item: Parent sub sub > Parent sub sub memo"_s }));
}

// Filing the new folder failed, and so did reading whether it was filed: the folder stayed,
// unfiled. The next run removes it and makes the folder as a clean run does, in a library that
// wants unique names too (where the kept folder would otherwise push the new one to another name).
TEST_P(RetriedProjectsTest, AFolderKeptUnfiledBecauseItsFiledCountWasUnreadIsNotLeftBehind)
{
    for (const bool uniqueNames : { false, true }) {
        SCOPED_TRACE(uniqueNames ? "unique names" : "names may repeat");
        ::dm::faults::reset();
        ConversionHarness h(GetParam());
        h.h.setLibraryProperty(h.libraryName, u"DOCSParms.UniqueDocNames"_s, uniqueNames);
        const qint32 alice = h.projects.person(u"ALICE"_s);
        const qint32 matter = h.projects.project(u"Matter"_s);
        h.projects.grant(matter, alice, 255);
        h.projects.document(matter, u"Matter memo"_s, alice);
        const ProjectList list { h.row(matter, u"Matter"_s, u"ALICE"_s, alice) };

        h.sqlFaults().failExecute(
            { 1, 1105, u"Injected failure"_s }, u"FOLDER_ITEM WHERE DOCNUMBER"_s, -1);
        ASSERT_TRUE(h.run(list));
        h.sqlFaults().clear();
        ASSERT_EQ(h.errors, 1);
        ASSERT_EQ(h.logLinesWith(u"\"Matter\" was left unfinished"_s).size(), 1);
        ASSERT_EQ(h.count(u"PROFILE"_s, u"DOCNAME = 'Matter'"_s), 1) << "no folder was kept";
        ASSERT_TRUE(h.run(list));

        EXPECT_EQ(h.errors, 0);
        EXPECT_EQ(h.added, 1);
        EXPECT_EQ(h.shape(u"folder: "_s),
            lines({ u"folder: ALICE Converted Projects"_s, u"folder: Matter"_s }));
        EXPECT_EQ(h.shape(u"item: "_s),
            lines(
                { u"item: ALICE Converted Projects > Matter"_s, u"item: Matter > Matter memo"_s }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothKinds, RetriedProjectsTest, ::testing::Values(sqlServerLibrary(), oracleLibrary()));

} // namespace
} // namespace tarnwell::testing
