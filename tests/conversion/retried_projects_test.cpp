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
            const auto listOf = [&](qint32 project, const QString &name, const QString &owner,
                                    qint32 ownerSid) {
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

INSTANTIATE_TEST_SUITE_P(BothKinds, RetriedProjectsTest,
    ::testing::Values(sqlServerLibrary(), oracleLibrary()));

} // namespace
} // namespace tarnwell::testing
