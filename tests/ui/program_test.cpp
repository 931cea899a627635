// The program as a process: the paths of start-up that end it, and an unattended start that
// stays up. Each run gets its own home, settings and temporary folder, so the operator's own
// settings are never touched, and no display, so the program must fall back to the offscreen
// platform by itself.

#include "common/session_fixture.h"
#include "program_run.h"
#include "services/session.h"
#include "services/settings_store.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

using testing::anyLineContains;
using testing::kTimeoutMs;
using testing::ProgramRun;

TEST(Program, StartWithoutBatchUsersWaitsForTheOperator)
{
    // Not unattended ("/X" without "/G"): an operator can answer, so the window waits. An
    // unattended start without batch users ends instead (the batch tests).
    testing::SessionHarness installation;
    ProgramRun run;
    run.start({ u"/X"_s }, installation.dm.folder());

    QDeadlineTimer deadline(kTimeoutMs);
    while (!anyLineContains(run.logLines(), u") started on "_s) && !deadline.hasExpired()
        && run.process.state() == QProcess::Running)
        run.process.waitForFinished(100);
    const QStringList log = run.logLines();
    EXPECT_TRUE(anyLineContains(log, u"initiating startup on "_s)) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(u"Fusion started with connection to MAINLIB"_s));
    EXPECT_TRUE(anyLineContains(log, u") started on "_s));
    // No batch users: "/X" does not end the run, the window waits for the operator.
    EXPECT_EQ(run.process.state(), QProcess::Running)
        << run.process.readAllStandardError().toStdString();
    run.process.kill();
    run.process.waitForFinished(kTimeoutMs);
}

TEST(Program, FailedDMStartEndsWithStatusOne)
{
    QTemporaryDir noInstallation;
    ProgramRun run;
    run.start({ u"/G"_s, u"/X"_s, u"/E"_s }, noInstallation.path());
    ASSERT_TRUE(run.process.waitForFinished(kTimeoutMs));
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), ExitStatus::StartFailed)
        << run.process.readAllStandardError().toStdString();

    const QStringList log = run.logLines();
    EXPECT_TRUE(anyLineContains(log, u"initiating startup on "_s)) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(u"StartFusion:"_s));
    EXPECT_FALSE(log.contains(u"Form_Load:"_s));
    EXPECT_TRUE(anyLineContains(log, u") Ended on "_s));

    // The options were loaded before the DM start, so the shut-down saved them; the companion
    // library file ships beside the program, so its flag is set without a question.
    EXPECT_EQ(run.setting(ProductName(), u"CheckEmptyFolders"_s), u"1"_s);
    EXPECT_EQ(run.setting(u"KEST"_s, u"RegisterKestClasses"_s), u"-1"_s);
    EXPECT_EQ(run.setting(u"KEST"_s, u"RegisterAPI"_s), u"-1"_s);
}

TEST(Program, WithoutADisplayMessagesGoToStandardErrorInsteadOfWaiting)
{
    // Not unattended: the failed DM start's message must still not wait for a click.
    QTemporaryDir noInstallation;
    ProgramRun run;
    run.start({}, noInstallation.path());
    ASSERT_TRUE(run.process.waitForFinished(kTimeoutMs));
    EXPECT_EQ(run.process.exitCode(), ExitStatus::StartFailed);
    const QString errors = QString::fromUtf8(run.process.readAllStandardError());
    EXPECT_TRUE(errors.contains(u"Error: Unable to start the DM "_s)) << errors.toStdString();
}

// Servers and CI often name the platform themselves: a platform no one sees must not make the
// failed start's message wait for a click.
TEST(Program, NamedPlatformWithoutADisplayNeverWaitsForAClick)
{
    for (const QString &platform : { u"offscreen"_s, u"minimal"_s }) {
        SCOPED_TRACE(platform.toStdString());
        QTemporaryDir noInstallation;
        ProgramRun run;
        run.start({}, noInstallation.path(), platform);
        const bool ended = run.process.waitForFinished(20000);
        if (!ended)
            run.process.kill();
        ASSERT_TRUE(ended) << "the program waits for a click nobody can give";
        EXPECT_EQ(run.process.exitCode(), ExitStatus::StartFailed);
        const QString errors = QString::fromUtf8(run.process.readAllStandardError());
        EXPECT_TRUE(errors.contains(u"Error: Unable to start the DM "_s)) << errors.toStdString();
    }
}

// An unattended run on a damaged installation ends with status 1 and says in the log why.
TEST(Program, DamagedInstallationEndsTheRunWithTheReasonInTheLog)
{
    for (const dmtest::DamagedInstallation &damage : dmtest::damagedInstallations()) {
        SCOPED_TRACE(damage.name);
        QTemporaryDir folder;
        dmtest::writeDamagedInstallation(folder.path(), damage);
        ProgramRun run;
        run.start({ u"/G"_s, u"/X"_s }, folder.path());
        ASSERT_TRUE(run.process.waitForFinished(kTimeoutMs));
        EXPECT_EQ(run.process.exitCode(), ExitStatus::StartFailed);
        const QString log = run.logLines().join(u'\n');
        EXPECT_TRUE(log.contains(u"StartFusion:"_s)) << log.toStdString();
        EXPECT_TRUE(log.contains(folder.path())) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(damage.reason))) << log.toStdString();
    }
}

// The session's library cannot be opened: the start fails with the reason instead of logging a
// connection and waiting while every statement fails.
TEST(Program, LibraryThatCannotBeOpenedEndsTheRunWithTheReasonInTheLog)
{
    for (const dmtest::DamagedLibrary &damage : dmtest::damagedLibraries()) {
        SCOPED_TRACE(damage.name);
        testing::SessionHarness installation;
        damage.damage(QDir(installation.dm.folder()).filePath(u"mainlib.sqlite"_s));
        ProgramRun run;
        run.start({ u"/G"_s, u"/X"_s }, installation.dm.folder());
        ASSERT_TRUE(run.process.waitForFinished(kTimeoutMs));
        EXPECT_EQ(run.process.exitCode(), ExitStatus::StartFailed);
        const QString log = run.logLines().join(u'\n');
        EXPECT_TRUE(log.contains(u"Cannot log in to the library MAINLIB: "_s)) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(damage.reason))) << log.toStdString();
        EXPECT_FALSE(log.contains(u"Connected to "_s)) << log.toStdString();
    }
}

TEST(Program, StartUpFailureBeforeTheOptionsEndsWithStatusOneAndKeepsThem)
{
    testing::SessionHarness installation;
    ProgramRun run;
    // "/P" cannot delete a folder at the log path: start-up fails while reading the command line.
    const QString busyLog = QDir(run.tempFolder()).filePath(u"Busy.LOG"_s);
    ASSERT_TRUE(QDir().mkpath(busyLog));
    {
        IniSettingsStore settings(run.configFolder());
        settings.SaveSetting(ProductName(), u"General"_s, u"LogFile"_s, busyLog);
        settings.SaveSetting(ProductName(), u"General"_s, u"CheckEmptyFolders"_s, u"1"_s);
        settings.SaveSetting(ProductName(), u"General"_s, u"CheckPublicFolders"_s, u"0"_s);
        ASSERT_TRUE(settings.flush());
    }

    run.start({ u"/P"_s, u"/G"_s, u"/X"_s }, installation.dm.folder());
    ASSERT_TRUE(run.process.waitForFinished(kTimeoutMs));
    EXPECT_EQ(run.process.exitCode(), ExitStatus::StartFailed)
        << run.process.readAllStandardError().toStdString();

    EXPECT_EQ(run.setting(ProductName(), u"CheckEmptyFolders"_s), u"1"_s);
    EXPECT_EQ(run.setting(ProductName(), u"CheckPublicFolders"_s), u"0"_s);
    EXPECT_EQ(run.setting(ProductName(), u"Screen.Left"_s), u"(absent)"_s);
    const QStringList log = run.logLines();
    EXPECT_TRUE(anyLineContains(log, busyLog)) << log.join(u'\n').toStdString();
}

// An unattended run whose log cannot be written must not end as if it had run and logged: it
// ends at start-up with status 1 and says why on the error stream.
TEST(Program, UnattendedRunWithoutAWritableLogEndsWithStatusOneAndSaysWhy)
{
    testing::SessionHarness installation;
    ProgramRun run;
    const QString missing = QDir(run.tempFolder()).filePath(u"no-such-folder/Migration.LOG"_s);
    {
        IniSettingsStore settings(run.configFolder());
        settings.SaveSetting(ProductName(), u"General"_s, u"LogFile"_s, missing);
        ASSERT_TRUE(settings.flush());
    }

    run.start({ u"/G"_s, u"/X"_s }, installation.dm.folder());
    ASSERT_TRUE(run.process.waitForFinished(kTimeoutMs));
    EXPECT_EQ(run.process.exitCode(), ExitStatus::StartFailed);
    const QString errors = QString::fromLocal8Bit(run.process.readAllStandardError());
    EXPECT_TRUE(errors.contains(u"Warning: The log file "_s
        + QDir(run.tempFolder()).filePath(u"no-such-folder/Migration_"_s)))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(u"cannot be written"_s));
}

} // namespace
} // namespace tarnwell
