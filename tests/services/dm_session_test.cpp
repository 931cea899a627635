/*
 * Tests of the DM session's life cycle against a SessionHarness that fakes the DM objects, the
 * window, the message presenter and the process end. StartFusion tests cover a good start and each
 * injected failure. They also run against an installation folder named by DM_HOME that is missing
 * or damaged, and a library database that cannot be opened. CheckFusion tests cover each reason a
 * session is unusable, the recreation of the application object for ConnectLibrary, and the choice
 * to end the run. ShutDown tests check the saved options, the released objects and the exit
 * status. Most checks compare the plain log line by line.
 */
#include "common/session_fixture.h"
#include "dm/dm_objects.h"
#include "services/text_utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ::dm::faults;

namespace tarnwell::testing {
namespace {

// The framing lines the log uses: seventy dashes open a step, seventy equals signs close a failure
// report.
const QString kSeparator(70, u'-');
const QString kEquals(70, u'=');
// The failure tail of a start always carries this text after "StartFusion:", whichever step
// failed.
const QString kUnknown = u"Error: An unknown error occurred during this task!"_s;

// MAINLIB comes first, and a good start is expected to connect to it.
std::vector<dmtest::LibrarySpec> twoLibraries()
{
    return { { u"MAINLIB"_s, 1 }, { u"ORALIB"_s, 2, u"SCOTT"_s } };
}

// Built from the harness clock at call time, so it matches the fake time the session stamped
// rather than the real one.
QString checkFailedLine(const SessionHarness &h, const QString &caller)
{
    const QDateTime now = h.feedback.clock.now();
    return u"Error: CheckFusion failed on "_s + caller + u" on "_s + formatLongDate(now.date())
        + u" at "_s + formatTime12(now.time());
}

// Turns a log into one string for gtest failure messages.
std::string joined(const QStringList &lines)
{
    return lines.join(u'\n').toStdString();
}

TEST(StartFusion, StartsTheSessionOnItsCurrentLibrary)
{
    SessionHarness h(twoLibraries());
    // A good start must leave the pointer as it found it, so it is set to Hourglass first and
    // checked afterwards.
    h.window.pointer = Pointer::Hourglass; // start-up shows the hourglass around it
    ASSERT_TRUE(h.start());
    const DmSession &dm = h.session.dm;
    EXPECT_NE(dm.Fusion(), nullptr);
    EXPECT_NE(dm.Libs(), nullptr);
    EXPECT_NE(dm.pSQL(), nullptr);
    EXPECT_FALSE(dm.SecurityToken().isEmpty());
    EXPECT_EQ(h.session.connection.Lib()->Name(), u"MAINLIB"_s);
    EXPECT_EQ(h.window.pointer, Pointer::Hourglass);
    // A good start shows no message box.
    EXPECT_TRUE(h.feedback.presenter.shown.isEmpty());
    const QStringList calls = recordedCalls();
    EXPECT_TRUE(calls.contains(u"DMBrowser.Start"_s)) << joined(calls);
    EXPECT_TRUE(calls.contains(u"DMApplication.SetParentWindow 4711"_s)) << joined(calls);

    const QStringList log = h.plainLog();
    // The log opens with three steps, each followed by a separator line.
    EXPECT_EQ(log.mid(0, 6),
        (QStringList { u"Starting DM Browser Object"_s, kSeparator,
            u"Creating Fusion Application Object"_s, kSeparator,
            u"Logging in to the Fusion Server"_s, kSeparator }));
    // The last two lines announce the connected library, and the window caption shows the same
    // text.
    EXPECT_EQ(log.mid(log.size() - 2),
        (QStringList { u"Fusion started with connection to MAINLIB"_s, kSeparator }));
    EXPECT_EQ(h.feedback.mainWindow.caption, u"Fusion started with connection to MAINLIB"_s);
}

TEST(StartFusion, EachFailureEndsWithItsMessageAndTheFailureLines)
{
    const QString cannotStart = u" - cannot start Tarnwell Migration for DM Libraries"_s;
    // An empty message means the failure shows no box; an empty logged field means no extra log
    // line is required.
    const struct {
        const char *name;
        Fault fault;
        QString message; // empty: no box
        QString logged; // a line the log must hold
    } cases[] = {
        { "no application object", { Call::Create, Outcome::Nothing, u"DOCSObjects.Application"_s },
            u"Error: Unable to set FUSION object"_s + cannotStart, {} },
        { "no token", { Call::DST }, u"Error: Unable to set Fusion Security Token"_s + cannotStart,
            {} },
        { "no SQL object", { Call::Create, Outcome::Nothing, u"PCDClient.PCDSQL"_s },
            u"Error: Unable to set SQL object"_s + cannotStart, {} },
        { "no libraries object", { Call::Libraries },
            u"Error: Unable to set LIBS object"_s + cannotStart, {} },
        { "no current library", { Call::CurrentLibrary },
            u"Error: Unable to identify CurrentLibrary object"_s + cannotStart, {} },
        { "connection fails", { Call::UserName, Outcome::Nothing, u"MAINLIB"_s }, {},
            u"Error: Library UserName not identified"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per case, so one injected fault cannot carry over into the next case.
        SessionHarness h(twoLibraries());
        injectFault(c.fault);
        EXPECT_FALSE(h.start());
        // A failed start leaves the pointer at Default.
        EXPECT_EQ(h.window.pointer, Pointer::Default);
        const QStringList log = h.plainLog();
        // Asserted first, so the mid() below always has four lines to compare.
        ASSERT_GE(log.size(), 4);
        EXPECT_EQ(log.mid(log.size() - 4),
            (QStringList { kSeparator, u"StartFusion:"_s, kUnknown, kEquals }))
            << joined(log);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(h.feedback.presenter.shown.isEmpty());
        } else {
            ASSERT_EQ(h.feedback.presenter.shown.size(), 1);
            EXPECT_EQ(h.feedback.presenter.shown.first().prompt, c.message);
            // Failures show style 16, unlike the CheckFusion question boxes below, which use 52;
            // the title is the application title.
            EXPECT_EQ(h.feedback.presenter.shown.first().buttons, 16);
            EXPECT_EQ(h.feedback.presenter.shown.first().title, h.feedback.feedback.AppTitle());
            EXPECT_TRUE(log.contains(c.message)) << joined(log);
        }
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logged)) << joined(log);
        }
        // A failed start does not end the process by itself.
        EXPECT_TRUE(h.processEnd.statuses.isEmpty());
    }
}

TEST(StartFusion, WithoutADmInstallationReportsTheError)
{
    SessionHarness h;
    // An empty temporary folder as DM_HOME stands for a machine without a DM installation.
    QTemporaryDir empty;
    const QByteArray home = qgetenv("DM_HOME");
    qputenv("DM_HOME", QFile::encodeName(empty.path()));
    reset();
    const bool started = h.start();
    // The old DM_HOME is restored right after the start, before any expectation, and reset() runs
    // again so later tests see the restored variable.
    qputenv("DM_HOME", home);
    reset();
    EXPECT_FALSE(started);
    const QStringList log = h.plainLog();
    EXPECT_TRUE(log.contains(u"StartFusion:"_s)) << joined(log);
    EXPECT_TRUE(log.join(u'\n').contains(u"Error: #429 was generated by DOCSObjects.Browser"_s))
        << joined(log);
}

TEST(StartFusion, ADamagedInstallationFailsWithTheReason)
{
    // Each damaged installation must fail with error #429 from DOCSObjects.Browser right after
    // "StartFusion:". The folder path and the damage's own reason must also appear in the log.
    for (const dmtest::DamagedInstallation &damage : dmtest::damagedInstallations()) {
        SCOPED_TRACE(damage.name);
        SessionHarness h;
        QTemporaryDir folder;
        dmtest::writeDamagedInstallation(folder.path(), damage);
        const QByteArray home = qgetenv("DM_HOME");
        qputenv("DM_HOME", QFile::encodeName(folder.path()));
        reset();
        const bool started = h.start();
        qputenv("DM_HOME", home);
        reset();
        EXPECT_FALSE(started);
        const QString log = h.plainLog().join(u'\n');
        EXPECT_TRUE(
            log.contains(u"StartFusion:\nError: #429 was generated by DOCSObjects.Browser"_s))
            << log.toStdString();
        EXPECT_TRUE(log.contains(folder.path())) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(damage.reason))) << log.toStdString();
    }
}

// Logging in to the session's library fails as a failed DM connection does: the start ends with
// the reason in the log instead of a session whose every statement fails.
TEST(StartFusion, ACurrentLibraryWhoseDatabaseCannotBeOpenedFailsTheStart)
{
    for (const dmtest::DamagedLibrary &damage : dmtest::damagedLibraries()) {
        SCOPED_TRACE(damage.name);
        SessionHarness h(twoLibraries());
        // Only the file of MAINLIB, the library the start connects to, is damaged.
        damage.damage(QDir(h.dm.folder()).filePath(u"mainlib.sqlite"_s));
        EXPECT_FALSE(h.start());
        const QStringList log = h.plainLog();
        const QString text = log.join(u'\n');
        // The error number is the DM database error, raised by DOCSObjects.Library, followed by
        // the login message and then the damage's reason.
        EXPECT_TRUE(text.contains(u"Error: #"_s + QString::number(::dm::dmerror::Database)
            + u" was generated by DOCSObjects.Library\nCannot log in to the library MAINLIB: "_s))
            << joined(log);
        EXPECT_TRUE(text.contains(QString::fromUtf8(damage.reason))) << joined(log);
        EXPECT_TRUE(log.contains(u"StartFusion:"_s)) << joined(log);
        // Neither a connection line nor the start announcement may appear once the login failed.
        EXPECT_FALSE(text.contains(u"Connected to "_s)) << joined(log);
        EXPECT_FALSE(text.contains(u"Fusion started with connection"_s)) << joined(log);
    }
}

TEST(CheckFusion, ReportsWhyTheSessionIsUnusable)
{
    const struct {
        const char *name;
        bool started;
        std::optional<Fault> fault;
        QString caller;
        // The status is the line the check logs and shows as the caption, and it names the caller
        // as given.
        QString status;
    } cases[] = {
        { "never started", false, {}, u"RunSQL"_s,
            u"Error: Fusion object is not set for RunSQL"_s },
        { "token gone blank", true, Fault { Call::DST }, u"CreateFolder"_s,
            u"Error: Fusion object security token is blank for CreateFolder"_s },
        { "no libraries object", false, Fault { Call::Libraries }, u"ConnectLibrary"_s,
            u"Error: Libs object is not set for ConnectLibrary"_s },
        { "no libraries", false, Fault { Call::Libraries, Outcome::Zero }, u"connectlibrary"_s,
            u"Error: Libs object returns no libraries for connectlibrary"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness h(twoLibraries());
        if (c.started) {
            ASSERT_TRUE(h.start());
        }
        // The fault is injected after the start, so it hits only the calls CheckFusion makes.
        if (c.fault)
            injectFault(*c.fault);
        // The log is cleared so the expectations see only what CheckFusion wrote.
        h.clearLog();
        // Answering No keeps the run going, so no process end is expected.
        h.feedback.presenter.defaultAnswer = MessageResult::No;

        EXPECT_FALSE(h.session.dm.CheckFusion(c.caller));
        const QString failed = checkFailedLine(h, c.caller);
        const QStringList log = h.plainLog();
        EXPECT_TRUE(log.contains(c.status)) << joined(log);
        EXPECT_EQ(h.feedback.mainWindow.caption, c.status);
        // The log closes with the failure line between a separator and an equals line.
        EXPECT_EQ(log.mid(log.size() - 3), (QStringList { kSeparator, failed, kEquals }))
            << joined(log);
        ASSERT_EQ(h.feedback.presenter.shown.size(), 1);
        // The question box repeats the failure line and asks whether to exit; its style is 52.
        EXPECT_EQ(h.feedback.presenter.shown.first().prompt,
            failed + u"\r\n\r\nDo you want to exit Tarnwell Migration for DM Libraries now?"_s);
        EXPECT_EQ(h.feedback.presenter.shown.first().buttons, 52);
        EXPECT_TRUE(h.processEnd.statuses.isEmpty());
        if (c.started) {
            // After the DST fault the check reports a blank token, yet the token stored at start
            // stays.
            EXPECT_FALSE(h.session.dm.SecurityToken().isEmpty());
        }
    }
}

TEST(CheckFusion, ConnectLibraryRecreatesTheApplicationObject)
{
    SessionHarness h(twoLibraries());
    // The session was never started, yet ConnectLibrary succeeds by creating the application
    // object and logging in.
    EXPECT_TRUE(h.session.dm.CheckFusion(u"ConnectLibrary"_s));
    EXPECT_NE(h.session.dm.Fusion(), nullptr);
    EXPECT_FALSE(h.session.dm.SecurityToken().isEmpty());
    EXPECT_EQ(h.plainLog(),
        (QStringList { u"CheckFusion is Re-Creating Fusion Application Object"_s, kSeparator,
            u"Logging in to the DM Server for ConnectLibrary"_s, kSeparator }));

    // Creating it may fail too: the message, then the question.
    SessionHarness failing(twoLibraries());
    injectFault({ Call::Create, Outcome::Nothing, u"DOCSObjects.Application"_s });
    failing.feedback.presenter.defaultAnswer = MessageResult::No;
    // The failed creation shows its own style-16 message, then the style-52 exit question, which
    // is answered No.
    EXPECT_FALSE(failing.session.dm.CheckFusion(u"ConnectLibrary"_s));
    ASSERT_EQ(failing.feedback.presenter.shown.size(), 2);
    EXPECT_EQ(failing.feedback.presenter.shown[0].prompt,
        u"Error: Unable to set FUSION object for ConnectLibrary"_s);
    EXPECT_EQ(failing.feedback.presenter.shown[0].buttons, 16);
    EXPECT_EQ(failing.feedback.presenter.shown[1].buttons, 52);
}

TEST(CheckFusion, ExitChosenOrUnattendedEndsTheRunWithStatusTwo)
{
    // Runs once interactive and once unattended. Unattended mode needs both /G and /X, as the
    // Feedback tests show.
    for (const bool unattended : { false, true }) {
        SCOPED_TRACE(unattended);
        SessionHarness h(twoLibraries());
        // The build number and date are printed in the closing "Ended on" line checked below.
        h.session.dm.setBuild(u"43783"_s, u"Nov 14, 2019"_s);
        if (unattended)
            h.feedback.feedback.setCommandLine(u"tarnwell-migration /g /x"_s);
        else
            h.feedback.presenter.defaultAnswer = MessageResult::Yes;

        EXPECT_FALSE(h.session.dm.CheckFusion(u"SortFolders"_s));
        // In both modes the run ends once, with SessionLost.
        EXPECT_EQ(h.processEnd.statuses, QList<int> { ExitStatus::SessionLost });
        // Unattended mode shows no box at all.
        EXPECT_EQ(h.feedback.presenter.shown.size(), unattended ? 0 : 1);
        const QStringList log = h.plainLog();
        ASSERT_GE(log.size(), 2);
        // The next-to-last line is the end line; the last is the closing equals line.
        EXPECT_TRUE(log[log.size() - 2].startsWith(
            u"Tarnwell Migration for DM Libraries Build 43783 (Nov 14, 2019) Ended on "_s))
            << joined(log);
    }
}

TEST(ShutDown, BeforeAnySessionStillTerminatesAndLogsTheEnd)
{
    SessionHarness h;
    h.session.dm.setBuild(u"43783"_s, u"Nov 14, 2019"_s);
    // Shut down on a session that never started.
    h.session.dm.ShutDown();
    EXPECT_EQ(h.processEnd.statuses, QList<int> { ExitStatus::Normal });
    // The options were never loaded, so ShutDown writes no settings rather than overwriting them
    // with defaults.
    EXPECT_EQ(h.settings.size(), 0); // the options were never loaded: nothing is overwritten
    EXPECT_TRUE(recordedCalls().contains(u"DMClient.Terminate"_s));
    const QDateTime now = h.feedback.clock.now();
    // The end line uses formatLongTime here, not the twelve-hour time of the failure lines.
    EXPECT_EQ(h.plainLog(),
        (QStringList { u"Tarnwell Migration for DM Libraries Build 43783 (Nov 14, 2019) Ended "
                       u"on "_s
                + formatLongDate(now.date()) + u" at "_s + formatLongTime(now.time()),
            kEquals }));
}

TEST(ShutDown, SavesTheOptionsAndReleasesTheSession)
{
    SessionHarness h(twoLibraries());
    ASSERT_TRUE(h.start());
    h.window.state.ScreenTop = 1234;
    h.window.state.ScreenLeft = -45;
    h.window.state.options = { .CheckLogMethod = 1,
        .CheckAddToWorkspace = 1,
        .CheckPublicFolders = 0,
        .CheckEmptyFolders = 0,
        .CheckDisplayErrors = 0,
        .CheckSecurityMatch = 1,
        .TextDefaultWorkspace = u"12.50"_s };
    // Saving the options depends on this flag; compare the previous test, where nothing is
    // written.
    h.session.dm.setOptionsLoaded(true);
    // The status set here, not Normal, is the one handed to the process end.
    h.session.dm.setExitStatus(ExitStatus::StartFailed);
    int profileReleases = 0;
    // Counts calls so the test can check that the profile is released exactly once.
    h.session.dm.setProfileRelease([&profileReleases] { ++profileReleases; });

    h.session.dm.ShutDown();

    const struct {
        QString key;
        QString value;
    } saved[] = {
        { u"Screen.Top"_s, u"1234"_s },
        { u"Screen.Left"_s, u"-45"_s },
        { u"CheckAddToWorkspace"_s, u"1"_s },
        { u"CheckPublicFolders"_s, u"0"_s },
        { u"CheckLogMethod"_s, u"1"_s },
        { u"CheckEmptyFolders"_s, u"0"_s },
        { u"CheckSecurityMatch"_s, u"1"_s },
        { u"CheckDisplayErrors"_s, u"0"_s },
        { u"TextDefaultWorkspace"_s, u"12.50"_s },
    };
    for (const auto &s : saved)
        EXPECT_EQ(h.settings.GetSetting(ProductName(), u"General"_s, s.key), s.value)
            << s.key.toStdString();
    EXPECT_EQ(profileReleases, 1);
    // All DM objects and the library connection are released.
    EXPECT_EQ(h.session.dm.Fusion(), nullptr);
    EXPECT_EQ(h.session.dm.Libs(), nullptr);
    EXPECT_EQ(h.session.dm.pSQL(), nullptr);
    EXPECT_EQ(h.session.connection.Lib(), nullptr);
    EXPECT_TRUE(recordedCalls().contains(u"DMClient.Terminate"_s));
    EXPECT_EQ(h.processEnd.statuses, QList<int> { ExitStatus::StartFailed });
}

} // namespace
} // namespace tarnwell::testing
