#include "common/project_fixture.h"
#include "common/session_fixture.h"
#include "conversion/batch.h"
#include "conversion/library_run_lock.h"
#include "dm/dm_objects.h"
#include "dm/server.h"
#include "dm/sql_error.h"
#include "folders/folder_engine.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// Records what the run shows and lets a test act at a given point, as the operator would.
class ScriptedSink final : public ProgressSink {
public:
    void showTotal(qint32 total) override { totals.push_back(total); }
    void showCounters(qint32 processed, qint32, qint32) override
    {
        if (onCounters)
            onCounters(processed);
    }
    void setStatusColour(StatusColour) override { }
    QString statusCaption() const override { return caption; }
    void setStatusCaption(const QString &text) override { caption = text; }
    void restorePointer() override { ++listEnds; }

    QString caption;
    int listEnds = 0; // the runner gives the pointer back as a list ends
    std::vector<qint32> totals; // LabelTotal of every list, in order
    std::function<void(qint32 processed)> onCounters;
};

// MAINLIB (SQL Server kind, current) and ORALIB (Oracle kind) with their own people and
// projects. JSMITH owns projects in both, MJONES only in ORALIB; TEAM is a group.
class BatchTest : public ::testing::Test {
protected:
    BatchTest()
        : h({ { u"MAINLIB"_s, 1, u"DOCSADM"_s }, { u"ORALIB"_s, 2, u"SCOTT"_s } })
        , main(h.dm, u"MAINLIB"_s)
        , ora(h.dm, u"ORALIB"_s)
    {
        const qint32 jsmith = main.person(u"JSMITH"_s);
        const qint32 first = main.project(u"Alpha"_s);
        const qint32 second = main.project(u"Bravo"_s);
        const qint32 sub = main.project(u"Bravo sub"_s);
        main.component(second, sub);
        main.grant(first, jsmith, 255);
        main.grant(second, jsmith, 255);
        main.group(u"TEAM"_s);

        const qint32 oraSmith = ora.person(u"JSMITH"_s);
        const qint32 oraJones = ora.person(u"MJONES"_s);
        const qint32 archived = ora.project(u"Archived matter"_s);
        ora.grant(archived, oraSmith, 255);
        const qint32 jones = ora.project(u"Jones estate"_s);
        ora.grant(jones, oraJones, 255);
        ora.group(u"TEAM"_s);

        if (!h.start())
            throw std::runtime_error("the session did not start");
        h.feedback.feedback.setEventPump(&pump);
        sink.caption = u"Before the batch"_s;
        h.clearLog();
    }

    BatchOutcome run(const QStringList &users, const QString &filter = {})
    {
        BatchProjectList batch(h.session, h.session.services.display, engine, runs, sink);
        return batch.ProcessInputFile(users, filter, [this] { return windowOptions(); });
    }

    // The window's options as the fake window shows them now.
    RunOptions windowOptions() const
    {
        RunOptions options;
        options.options.CheckPublicFolders = h.display.PublicFolders ? 1 : 0;
        return options;
    }

    // The lists the runner was given: its "Processing n projects in library X" lines.
    QStringList lists() const
    {
        QStringList lines;
        for (const QString &line : h.log())
            if (line.startsWith(u"Processing "_s) && line.contains(u" projects in library "_s))
                lines << line;
        return lines;
    }

    SessionHarness h;
    dmtest::ProjectFixture main;
    dmtest::ProjectFixture ora;
    FolderEngine engine { h.session };
    RunControl runs;
    CancellationToken &token = runs.cancellation();
    ScriptedSink sink;
    HookedEventPump pump;
};

TEST_F(BatchTest, OneListPerUserAndLibraryWithTheUsersProjectsAndTheirSubProjects)
{
    const BatchOutcome outcome = run({ u"JSMITH"_s, u"MJONES"_s });
    EXPECT_EQ(lists(),
        (QStringList { u"Processing 3 projects in library MAINLIB"_s,
            u"Processing 1 projects in library ORALIB"_s,
            u"Processing 1 projects in library ORALIB"_s }));
    EXPECT_EQ(outcome.lists, 3);
    EXPECT_EQ(outcome.processed, 5);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.users, 2);
    EXPECT_TRUE(h.plainLog().filter(u"cancelled"_s).isEmpty());
    EXPECT_EQ(outcome.skippedLibraries, 0);
    // The start library is current again, the status line as it was, the run over.
    EXPECT_EQ(h.session.connection.Lib()->Name(), u"MAINLIB"_s);
    EXPECT_EQ(sink.caption, u"Before the batch"_s);
    EXPECT_FALSE(token.IsProcessing());
}

TEST_F(BatchTest, AnIdThatIsNoUserInALibraryIsAWarningThere)
{
    const BatchOutcome outcome = run({ u"TEAM"_s, u"MJONES"_s });
    const QStringList log = h.plainLog();
    for (const QString &library : { u"MAINLIB"_s, u"ORALIB"_s })
        EXPECT_TRUE(log.contains(u"Warning: TEAM is not a user in library "_s + library
            + u" - no projects are converted for it there"_s));
    EXPECT_TRUE(log.contains(
        u"Warning: MJONES is not a user in library MAINLIB - no projects are converted for it there"_s));
    // The batch went on with the next ID.
    EXPECT_EQ(lists(), (QStringList { u"Processing 1 projects in library ORALIB"_s }));
    EXPECT_EQ(outcome.skippedLibraries, 0);
}

TEST_F(BatchTest, TheLibraryFilterNamesOneLibraryInAnyCase)
{
    const struct {
        QString filter;
        QStringList lists;
        bool known;
    } cases[] = {
        { u"oralib"_s, { u"Processing 1 projects in library ORALIB"_s }, true },
        { u"MAINLIB"_s, { u"Processing 3 projects in library MAINLIB"_s }, true },
        // A name no library has is an error, not a batch with nothing to do.
        { u"NOSUCHLIB"_s, {}, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        h.clearLog();
        const BatchOutcome outcome = run({ u"JSMITH"_s }, c.filter);
        EXPECT_EQ(lists(), c.lists);
        EXPECT_TRUE(
            h.log().contains(u"Will process input file users to library "_s + c.filter.toUpper()));
        EXPECT_EQ(outcome.skippedLibraries, c.known ? 0 : 1);
        EXPECT_EQ(h.plainLog().contains(
                      u"Error: There is no library NOSUCHLIB - no projects were processed"_s),
            !c.known);
    }
}

TEST_F(BatchTest, ALibraryWithoutFolderRightsIsSkippedAsAnError)
{
    h.setLibraryProperty(u"MAINLIB"_s, u"User.CreateFolder"_s, false);
    const BatchOutcome outcome = run({ u"JSMITH"_s });
    EXPECT_TRUE(h.plainLog().contains(
        u"Error: OPERATOR does not have rights to manage folders in library MAINLIB"_s));
    EXPECT_EQ(lists(), (QStringList { u"Processing 1 projects in library ORALIB"_s }));
    EXPECT_EQ(outcome.skippedLibraries, 1);
    EXPECT_FALSE(outcome.clean());
}

TEST_F(BatchTest, ALibraryThatCannotBeConnectedIsSkippedAndTheBatchGoesOn)
{
    // ORALIB does not confirm the operator's user name, so it cannot be made current.
    ::dm::faults::injectFault(
        { ::dm::faults::Call::UserName, ::dm::faults::Outcome::Nothing, u"ORALIB"_s });
    const BatchOutcome outcome = run({ u"JSMITH"_s, u"MJONES"_s });
    EXPECT_EQ(lists(), (QStringList { u"Processing 3 projects in library MAINLIB"_s }));
    EXPECT_EQ(outcome.skippedLibraries, 2);
    EXPECT_FALSE(outcome.clean());
    EXPECT_EQ(h.plainLog().count(u"Error: Unable to connect to library ORALIB"_s), 2);
}

// A library is held from the batch's first list there to its end: no other run converts there
// between two users' lists. One that another run holds is refused once, as one error, and none
// of the batch's users is converted there.
TEST_F(BatchTest, TheBatchHoldsEachLibraryItConvertsInToItsEndAndRefusesAHeldOneOnce)
{
    bool heldBetweenLists = false;
    sink.onCounters = [&](qint32) {
        if (h.session.connection.Lib()->Name() == u"ORALIB"_s)
            heldBetweenLists = !LibraryRunLock(u"MAINLIB"_s).take();
    };
    run({ u"JSMITH"_s });
    EXPECT_TRUE(heldBetweenLists) << "MAINLIB was let go after its list";
    EXPECT_TRUE(LibraryRunLock(u"MAINLIB"_s).take()) << "MAINLIB is still held after the batch";
    sink.onCounters = nullptr;

    LibraryRunLock other(u"ORALIB"_s);
    ASSERT_TRUE(other.take());
    h.clearLog();
    EXPECT_FALSE(run({ u"MJONES"_s, u"JSMITH"_s }).clean());
    EXPECT_EQ(h.plainLog().filter(u"Library ORALIB is being converted by another run"_s).size(), 1);
    // MJONES is a user only there: nothing is known of it.
    EXPECT_EQ(h.plainLog().filter(u"is not a user or group"_s).size(), 0);
    EXPECT_EQ(
        h.dm.value(u"ORALIB"_s,
                u"SELECT COUNT(*) FROM %1 WHERE PROFILE_ID <> 0"_s.arg(ora.table(u"PROJECT"_s)))
            .toInt(),
        0);
}

TEST_F(BatchTest, ACancelStopsTheWholeBatch)
{
    // The Exit button pressed while the first project of the first list was converted.
    sink.onCounters = [this](qint32 processed) {
        if (processed == 1)
            token.requestCancel();
    };
    const BatchOutcome outcome = run({ u"JSMITH"_s, u"MJONES"_s });
    EXPECT_EQ(lists(), (QStringList { u"Processing 3 projects in library MAINLIB"_s }));
    EXPECT_EQ(outcome.processed, 1);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.users, 1);
    EXPECT_TRUE(h.plainLog().contains(u"Warning: Batch processing cancelled by the operator after "
                                      u"user JSMITH (1 of 2 user(s) processed)"_s));
    EXPECT_FALSE(outcome.clean());
    EXPECT_FALSE(token.IsProcessing());
    EXPECT_FALSE(token.CancelRequested());
}

TEST_F(BatchTest, ACancelAsAListStartsStopsTheBatchAfterThatList)
{
    // Pressed while the first list shows its total, before the runner has started it.
    bool pressed = false;
    pump.hook = [&] {
        if (sink.totals.size() == 1 && !pressed)
            pressed = token.requestCancel();
    };
    const BatchOutcome outcome = run({ u"JSMITH"_s, u"MJONES"_s });
    EXPECT_EQ(lists(), (QStringList { u"Processing 3 projects in library MAINLIB"_s }));
    EXPECT_TRUE(outcome.cancelled);
}

TEST_F(BatchTest, ACancelAsAListEndsStopsTheBatchBeforeTheNextList)
{
    // Pressed while the first list's end lets events run: the batch is still one run.
    bool pressed = false;
    pump.hook = [&] {
        if (sink.listEnds == 1 && !pressed)
            pressed = token.requestCancel();
    };
    const BatchOutcome outcome = run({ u"JSMITH"_s, u"MJONES"_s });
    EXPECT_TRUE(pressed);
    EXPECT_EQ(lists(), (QStringList { u"Processing 3 projects in library MAINLIB"_s }));
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(token.IsProcessing());
}

TEST_F(BatchTest, ACancelBetweenTwoListsStopsTheBatchToo)
{
    // Pressed while the second user's projects are looked for.
    pump.hook = [this] {
        if (h.feedback.mainWindow.caption == u"Processing projects for user MJONES"_s)
            token.requestCancel();
    };
    h.feedback.feedback.setStatusForm(&h.feedback.mainWindow);
    const BatchOutcome outcome = run({ u"JSMITH"_s, u"MJONES"_s, u"TEAM"_s });
    EXPECT_EQ(lists().size(), 2);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(token.IsProcessing());
    EXPECT_EQ(outcome.users, 1);
    EXPECT_EQ(outcome.lastUser, u"JSMITH"_s);
    EXPECT_TRUE(h.plainLog().contains(u"Warning: Batch processing cancelled by the operator after "
                                      u"user JSMITH (1 of 3 user(s) processed)"_s));
}

TEST_F(BatchTest, ALibrarySwitchChangesNotTheOptionsTheBatchRunsWith)
{
    // A public root folder in MAINLIB only: switching to ORALIB clears "Make Folders Public".
    h.dm.exec(u"MAINLIB"_s,
        u"INSERT INTO DOCSADM.ROOT_OBJECT (DOCNUMBER, DISPLAYNAME, NODE_TYPE) VALUES (1, 'Public', 'F')"_s);
    h.session.connection.ConnectLibrary(u"ORALIB"_s);
    h.session.connection.ConnectLibrary(u"MAINLIB"_s);
    h.display.PublicFolders = true;
    std::vector<int> seen;
    sink.onCounters = [&](qint32) { seen.push_back(engine.options().CheckPublicFolders); };

    run({ u"MJONES"_s });
    EXPECT_FALSE(seen.empty());
    for (int publicFolders : seen)
        EXPECT_EQ(publicFolders, 1);
}

// A connection lost while a user's list is read skips the library with the SQL object's error,
// as a raised error skips it, never as a look-up that failed.
TEST_F(BatchTest, ARowReadThatFailsWhileAListIsReadSkipsTheLibraryWithTheEnginesError)
{
    const QString report = u"Error: #"_s + QString::number(dm::injectedReadCode)
        + u" was generated by PCDClient.PCDSQL"_s;
    int skipped = 0;
    for (int after = 0;; ++after) {
        SCOPED_TRACE(after);
        h.clearLog();
        dm::currentServer()->faults().raiseColumnValue(1, after);
        const BatchOutcome outcome = run({ u"JSMITH"_s }, u"MAINLIB"_s);
        dm::currentServer()->faults().clear();
        const QStringList log = h.plainLog();
        EXPECT_TRUE(log.filter(u"Unable to read the projects of"_s).isEmpty())
            << log.join(u'\n').toStdString();
        if (!lists().isEmpty())
            break;
        if (outcome.skippedLibraries == 1 && log.contains(report)) {
            ++skipped;
            EXPECT_EQ(log.count(report), 1);
        }
    }
    EXPECT_GT(skipped, 0);
}

} // namespace
} // namespace tarnwell::testing
