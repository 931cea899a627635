// The program as a process: the paths of start-up that end it, and an unattended start that
// stays up. Each run gets its own home, settings and temporary folder, so the operator's own
// settings are never touched, and no display, so the program must fall back to the offscreen
// platform by itself.

#include "common/session_fixture.h"
#include "services/session.h"
#include "services/settings_store.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

constexpr int kTimeoutMs = 60000;

class ProgramRun {
public:
    ProgramRun()
    {
        QDir(home.path()).mkpath(u"config"_s);
        QDir(home.path()).mkpath(u"temp"_s);
    }

    QString configFolder() const { return home.filePath(u"config/tarnwell-migration"_s); }
    QString tempFolder() const { return home.filePath(u"temp"_s); }

    // The per-user settings as the program keeps them.
    IniSettingsStore settings() const { return IniSettingsStore(configFolder()); }
    QString setting(const QString &app, const QString &key) const
    {
        return settings().GetSetting(app, u"General"_s, key, u"(absent)"_s);
    }

    void start(const QStringList &arguments, const QString &dmHome)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            env.remove(QString::fromLatin1(name));
        env.insert(u"DM_HOME"_s, dmHome);
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        env.insert(u"TEMP"_s, tempFolder());
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(TARNWELL_PROGRAM_PATH));
        process.setArguments(arguments);
        process.start();
        ASSERT_TRUE(process.waitForStarted(kTimeoutMs)) << process.errorString().toStdString();
    }

    // Every line of every log file written into a folder (a run may cross midnight).
    static QStringList logLines(const QString &folder)
    {
        QStringList lines;
        const QStringList files
            = QDir(folder).entryList({ u"*_????????.LOG"_s }, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            QFile file(QDir(folder).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(file.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        }
        return lines;
    }
    QStringList logLines() const { return logLines(tempFolder()); }

    QTemporaryDir home;
    QProcess process;
};

bool anyLineContains(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

TEST(Program, UnattendedStartWithoutBatchUsersWaitsForTheOperator)
{
    testing::SessionHarness installation;
    ProgramRun run;
    run.start({ u"/G"_s, u"/X"_s }, installation.dm.folder());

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

} // namespace
} // namespace tarnwell
