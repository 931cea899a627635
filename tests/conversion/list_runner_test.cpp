// A list of projects: counters, owners, root folders, the status line and the cancel request.

#include "conversion/project_conversion_harness.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

class ListRunnerTest : public ::testing::Test {
protected:
    // Parent with its sub-project Child, and Other, each OWNER's: a run of Parent and Child
    // cancelled as Parent is processed leaves Child to the next run.
    void leaveChildToTheNextRun()
    {
        owner = c.projects.person(u"OWNER"_s);
        const qint32 parent = c.projects.project(u"Parent"_s);
        const qint32 child = c.projects.project(u"Child"_s);
        other = c.projects.project(u"Other"_s);
        c.projects.component(parent, child);
        for (const qint32 project : { parent, child, other }) {
            c.projects.grant(project, owner, 255);
            c.projects.document(project, u"Letter"_s, owner);
        }
        c.pump.onEvents = [this] {
            if (!cancelled && !c.logLinesWith(u"Processing Project 'Parent'"_s).isEmpty())
                cancelled = c.token.requestCancel();
        };
        EXPECT_TRUE(c.run({ c.row(parent, u"Parent"_s, u"OWNER"_s, owner),
            c.row(child, u"Child"_s, u"OWNER"_s, owner, parent) }));
    }

    ConversionHarness c;
    qint32 owner = 0;
    qint32 other = 0;
    bool cancelled = false;
};

TEST_F(ListRunnerTest, AnEmptyListLooksNothingUpAndLeavesTheWindowIdle)
{
    c.token.requestCancel(); // a stale request from before is cleared by the start
    c.sink.caption = u"Ready"_s;

    EXPECT_TRUE(c.run({}));

    EXPECT_EQ(c.sink.total, 0);
    EXPECT_EQ(c.processed, 0);
    EXPECT_EQ(c.errors, 0);
    EXPECT_EQ(c.sink.processed, 0);
    EXPECT_EQ(c.logLinesWith(u"Processing 0 projects in library MAINLIB"_s).size(), 1);
    EXPECT_TRUE(c.logLinesWith(u"root folder"_s).isEmpty());
    EXPECT_EQ(c.sink.colours, (QList { StatusColour::Running, StatusColour::Idle }));
    EXPECT_EQ(c.sink.caption, u"Ready"_s);
    EXPECT_EQ(c.sink.pointerRestores, 1);
    EXPECT_FALSE(c.token.IsProcessing());
    EXPECT_FALSE(c.token.CancelRequested());
}

TEST_F(ListRunnerTest, RowsWithoutIdOrNameCostAnErrorEach)
{
    ProjectList list { c.row(0, u"No id"_s), c.row(0, u"Bad id"_s), c.row(12, u"   "_s) };
    list[1].ProjectSid = u"abc"_s;

    EXPECT_TRUE(c.run(list));

    EXPECT_EQ(c.processed, 3);
    EXPECT_EQ(c.errors, 3);
    EXPECT_EQ(c.added, 0);
    EXPECT_EQ(c.sink.total, 3);
    EXPECT_EQ((QList { c.sink.processed, c.sink.added, c.sink.errors }), (QList { 3, 0, 3 }));
    EXPECT_EQ(c.logWith(u"Skipping Project"_s),
        lines({ u"Skipping Project 1 - System_ID or Project Name not specified in array"_s,
            u"Skipping Project 2 - System_ID or Project Name not specified in array"_s,
            u"Skipping Project 3 - System_ID or Project Name not specified in array"_s }));
}

// The owner is the user with the highest rights, else the group with the highest rights.
TEST_F(ListRunnerTest, ARowWithoutOwnerTakesTheTrusteeWithTheHighestRights)
{
    const qint32 reader = c.projects.person(u"READER"_s);
    const qint32 owner = c.projects.person(u"OWNER"_s);
    const qint32 staff = c.projects.group(u"STAFF"_s);
    const qint32 partners = c.projects.group(u"PARTNERS"_s);
    const struct {
        QString project;
        QList<QPair<qint32, int>> trustees;
        QString found;
        qint32 errors;
    } cases[] = {
        { u"People"_s, { { reader, 63 }, { owner, 255 }, { partners, 255 } },
            u"Identifying root folder for user OWNER"_s, 0 },
        { u"Groups"_s, { { staff, 63 }, { partners, 255 } },
            u"Identifying root folder for user PARTNERS"_s, 0 },
        { u"Nobody"_s, {},
            u"Error: Unable to identify at least one trustee with ownership rights to project "
            u"'Nobody'!"_s,
            1 },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.project.toStdString());
        const qint32 project = c.projects.project(test.project);
        for (const auto &[trustee, rights] : test.trustees)
            c.projects.grant(project, trustee, rights);
        c.h.clearLog();

        EXPECT_TRUE(c.run({ c.row(project, test.project) }));

        EXPECT_EQ(c.logLinesWith(test.found).size(), 1);
        EXPECT_EQ(c.errors, test.errors);
    }
}

// A new root folder goes under the public root folder the combo box names, when folders are made
// public; otherwise it is a root folder of its own. An existing one is used wherever it lies.
TEST_F(ListRunnerTest, TheRootFolderIsFoundOrMadeWhereTheOptionsSay)
{
    const qint32 publicRoot = c.folder(u"Client Matters"_s);
    const struct {
        QString owner;
        int makePublic;
        QString combo;
        qint32 parent;
    } cases[] = {
        { u"ALICE"_s, 1, u"Client Matters [#%1]"_s.arg(publicRoot), publicRoot },
        { u"BRENDAN"_s, 0, u"Client Matters [#%1]"_s.arg(publicRoot), 0 },
        { u"CHLOE"_s, 1, QString(), 0 },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.owner.toStdString());
        const qint32 owner = c.projects.person(test.owner);
        const qint32 project = c.projects.project(u"Matter of "_s + test.owner);
        c.projects.grant(project, owner, 255);
        c.projects.document(project, u"Letter"_s, owner);
        c.options.options.CheckPublicFolders = test.makePublic;
        c.options.ComboRootFolderText = test.combo;

        EXPECT_TRUE(c.run({ c.row(project, u"Matter of "_s + test.owner, test.owner, owner) }));

        EXPECT_EQ(c.added, 1);
        const qint32 root = c.value(u"SELECT DOCNUMBER FROM [PROFILE] WHERE DOCNAME = ?1"_s,
                                 { test.owner + u" Converted Projects"_s })
                                .toInt();
        ASSERT_NE(root, 0);
        EXPECT_EQ(c.count(u"FOLDER_ITEM"_s, u"DOCNUMBER = ?1"_s, { root }), test.parent ? 1 : 0);
        EXPECT_EQ(
            c.count(u"FOLDER_ITEM"_s, u"DOCNUMBER = ?1 AND PARENT = ?2"_s, { root, test.parent }),
            test.parent ? 1 : 0);

        // A second run finds the root folder and makes none.
        const qint32 again = c.projects.project(u"More for "_s + test.owner);
        c.projects.grant(again, owner, 255);
        c.projects.document(again, u"Note"_s, owner);
        EXPECT_TRUE(c.run({ c.row(again, u"More for "_s + test.owner, test.owner, owner) }));
        EXPECT_EQ(
            c.count(u"PROFILE"_s, u"DOCNAME = ?1"_s, { test.owner + u" Converted Projects"_s }), 1);
    }
}

// The Exit button during the third of ten projects: the third completes, no further one starts.
TEST_F(ListRunnerTest, ACancelStopsTheRunAfterTheCurrentProject)
{
    ProjectList list;
    for (int i = 1; i <= 10; ++i)
        list.push_back(c.row(0, u"Project %1"_s.arg(i)));
    int statusTexts = 0;
    // The counters are shown at the start and after each row: three times once row 2 is done.
    c.pump.onEvents = [&] {
        if (c.sink.counterUpdates == 3 && ++statusTexts == 1) {
            EXPECT_TRUE(c.token.requestCancel());
        }
    };

    EXPECT_TRUE(c.run(list));

    EXPECT_EQ(c.processed, 3);
    EXPECT_EQ(c.sink.processed, 3);
    EXPECT_EQ(c.logLinesWith(u"Skipping Project"_s).size(), 3);
    EXPECT_FALSE(c.token.IsProcessing());
    EXPECT_FALSE(c.token.CancelRequested());
    EXPECT_EQ(c.sink.colours.last(), StatusColour::Idle);
}

// A run stopped after a project leaves that project's sub-projects to the next run, whatever it
// lists: they count toward that run's total as they count toward its processed projects.
TEST_F(ListRunnerTest, ProjectsLeftByAnEarlierRunCountTowardTheTotal)
{
    leaveChildToTheNextRun();
    ASSERT_TRUE(cancelled);
    ASSERT_EQ(c.processed, 1);
    c.pump.onEvents = nullptr;

    EXPECT_TRUE(c.run({ c.row(other, u"Other"_s, u"OWNER"_s, owner) }));

    EXPECT_EQ(c.processed, 2);
    EXPECT_EQ(c.added, 2);
    EXPECT_EQ(c.sink.processed, 2);
    EXPECT_EQ(c.sink.total, 2);
}

// A connection lost while the run reads rows stops the run with the SQL object's error, reported
// once; the projects after it are left to the next run.
TEST_F(ListRunnerTest, ARowReadThatFailsStopsTheRun)
{
    const qint32 owner = c.projects.person(u"JSMITH"_s);
    ProjectList list;
    for (const QString &name : { u"Alpha"_s, u"Beta"_s }) {
        const qint32 project = c.projects.project(name);
        c.projects.grant(project, owner, 255);
        c.projects.document(project, u"Letter"_s, owner);
        list.push_back(c.row(project, name, u"JSMITH"_s, owner));
    }
    // The first read is the one the owner's new root folder is recorded with.
    c.sqlFaults().raiseColumnValue(1);

    EXPECT_FALSE(c.run(list));

    lostReadReport(c.h.plainLog());
    EXPECT_TRUE(c.logLinesWith(u"Processing Project 'Beta'"_s).isEmpty());
}

// A connection lost while the state of what an earlier run left unfinished is read stops the run
// before its first row, with the SQL object's error reported once.
TEST_F(ListRunnerTest, ARowReadThatFailsOnTheUnfinishedWorkStopsTheRunBeforeItsRows)
{
    leaveChildToTheNextRun();
    ASSERT_TRUE(cancelled);
    c.pump.onEvents = nullptr;
    c.h.clearLog();
    c.sqlFaults().raiseColumnValue(1);

    EXPECT_FALSE(c.run({ c.row(other, u"Other"_s, u"OWNER"_s, owner) }));

    lostReadReport(c.h.plainLog());
    EXPECT_TRUE(c.logLinesWith(u"Processing Project"_s).isEmpty());
    EXPECT_TRUE(c.logLinesWith(u"Unable to read the state"_s).isEmpty());
}

} // namespace
} // namespace tarnwell::testing
