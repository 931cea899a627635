#pragma once

// The program as a process for tests: each run gets its own home, settings and temporary folder
// (the log's folder), so the operator's own settings are never touched, and no display, so the
// program must fall back to the offscreen platform by itself.

#include "services/settings_store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarnwell::testing {

using namespace Qt::StringLiterals;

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

    // `platform`: the QT_QPA_PLATFORM the program is started with (empty: none).
    void start(const QStringList &arguments, const QString &dmHome, const QString &platform = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            env.remove(QString::fromLatin1(name));
        if (!platform.isEmpty())
            env.insert(u"QT_QPA_PLATFORM"_s, platform);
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
    // The same with the time stamp of error lines taken out ("Error: (2020-11-14 02:05:09 PM) x"
    // -> "Error: x").
    QStringList plainLogLines() const
    {
        static const QRegularExpression stamp(
            u"^(.{6}) \\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [^)]*\\) "_s);
        QStringList lines = logLines();
        for (QString &line : lines)
            line.replace(stamp, u"\\1 "_s);
        return lines;
    }

    QTemporaryDir home;
    QProcess process;
};

inline bool anyLineContains(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace tarnwell::testing
