#pragma once

#include "services/feedback.h"
#include "services/session_services.h"

#include <QString>

namespace tarnwell {

class CommandLine;
class SettingsStore;

// The log path and the default workspace from the settings and the command line.
struct LogAndWorkspace {
    QString TempFolder;
    QString LogFileName;
    // The "/W" value; empty without "/W".
    QString Workspace;
};

// Start-up's reading of the log path and the options from the per-user settings store (the
// product's application, section "General") and the command line. The shut-down saves them.
class Options {
public:
    explicit Options(SettingsStore &settings);

    // TEMP, else TMPDIR, else the system's temporary folder.
    static QString tempFolder();
    static QString defaultLogFileName(const QString &tempFolder);

    // The log path from the setting "LogFile"; with "/P" the file at that path itself is
    // deleted; with "/W" its value is saved as "Default_Workspace" (also when empty). False with
    // the error filled when the log file cannot be deleted.
    bool readLogAndWorkspace(
        const CommandLine &commandLine, LogAndWorkspace &result, ErrorInfo &error);

    // The stored options with the switches applied: "/W", "/P", "/E" and "/S" tick their box,
    // "/G" clears "Display Errors"; a non-empty "/W" value is the default workspace.
    OptionValues readOptions(const CommandLine &commandLine, const QString &workspace) const;

    // A stored check-box text read as a number and rounded; not a number reads as 0.
    static double storedValue(const QString &text);

private:
    QString setting(const QString &key, const QString &defaultValue) const;
    void saveSetting(const QString &key, const QString &value);

    SettingsStore &m_settings;
};

} // namespace tarnwell
