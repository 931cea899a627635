// The batch operator's rights check, on a small library: a group with universal access 255 is
// what the run needs.

#include "conversion/operator_rights.h"

#include "common/project_fixture.h"
#include "common/session_fixture.h"
#include "dm/server.h"
#include "dm/sql_error.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

TEST(OperatorRightsCheck, AGroupWithUniversalAccess255IsRequired)
{
    // The refusal is built once so the message box prompt and the log line can be checked against
    // the same text, which ends with the product name.
    const QString refusal = u"Error: You are not a member of any groups in library MAINLIB with "
                            u"Universal Access = 255. This is a requirement for running "_s
        + ProductName();
    // One row per case: the universal access of each group the operator joins, whether the groups
    // table can still be read when the check runs, and the expected verdict.
    const struct {
        const char *name;
        QList<int> groups; // the universal access of each group the operator belongs to
        bool groupsReadable;
        bool expected;
    } cases[] = {
        { "one group of several with 255", { 0, 255 }, true, true },
        { "groups below 255", { 127, 254 }, true, false },
        { "in no group", {}, true, false },
        { "groups that cannot be read", { 255 }, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness and library for each case keeps one case's groups from leaking into the
        // next.
        SessionHarness h;
        dmtest::ProjectFixture library(h.dm, u"MAINLIB"_s);
        const qint32 operatorId = h.dm.value(u"MAINLIB"_s,
                                          u"SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE "
                                          u"USER_ID = 'OPERATOR'"_s)
                                      .toInt();
        // The operator's own groups are the case's only.
        h.dm.exec(u"MAINLIB"_s, u"DELETE FROM DOCSADM.PEOPLEGROUPS"_s);
        // Each access value becomes its own group named after it, so { 0, 255 } gives groups G0
        // and G255 with the operator in both.
        for (const int access : c.groups)
            library.member(operatorId, library.group(u"G%1"_s.arg(access), access));
        // The session starts while the groups table still exists; it is dropped only afterwards,
        // so the start succeeds and only the check meets the missing table.
        ASSERT_TRUE(h.start());
        if (!c.groupsReadable)
            h.dm.exec(u"MAINLIB"_s, u"DROP TABLE DOCSADM.PEOPLEGROUPS"_s);
        h.feedback.feedback.setStatusForm(&h.feedback.mainWindow);
        // The log is cleared so only the check's own lines are searched below.
        h.clearLog();

        EXPECT_EQ(OperatorRightsCheck(h.session, u"Title"_s).value(), c.expected);

        EXPECT_EQ(
            h.feedback.mainWindow.caption, u"Verifying rights for OPERATOR in library MAINLIB"_s);
        if (c.expected) {
            EXPECT_TRUE(h.feedback.presenter.shown.empty());
            EXPECT_FALSE(h.plainLog().contains(refusal));
        } else {
            // A refusal shows exactly one exclamation message box under the caller's title and
            // writes the same text to the log.
            ASSERT_EQ(h.feedback.presenter.shown.size(), 1u);
            EXPECT_EQ(h.feedback.presenter.shown[0].prompt, refusal);
            EXPECT_EQ(h.feedback.presenter.shown[0].buttons, qint32(MessageStyle::Exclamation));
            EXPECT_EQ(h.feedback.presenter.shown[0].title, u"Title"_s);
            EXPECT_TRUE(h.plainLog().contains(refusal));
        }
    }
}

// A connection lost while the groups are counted is that error, not a refusal of the operator.
TEST(OperatorRightsCheck, ACountThatCannotBeReadIsTheEnginesError)
{
    SessionHarness h;
    dmtest::ProjectFixture library(h.dm, u"MAINLIB"_s);
    ASSERT_TRUE(h.start());
    h.clearLog();
    // The injected fault makes reading a result fail, and it is cleared right after the call so
    // the later assertions can read normally.
    dm::currentServer()->faults().raiseColumnValue();

    const Outcome<bool> held = OperatorRightsCheck(h.session, u"Title"_s);
    dm::currentServer()->faults().clear();

    ASSERT_TRUE(held.failed());
    EXPECT_EQ(held.error().number, dm::injectedReadCode);
    EXPECT_EQ(held.error().description,
        u"[DM]The connection to the database was lost while reading a result."_s);
    // An engine error is returned as a failed outcome, with no message box and no Universal Access
    // line in the log.
    EXPECT_TRUE(h.feedback.presenter.shown.empty());
    EXPECT_TRUE(h.plainLog().filter(u"Universal Access"_s).isEmpty());
}

} // namespace
} // namespace tarnwell::testing
