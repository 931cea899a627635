/*
 * Reads start-up options: the temporary folder and log path, the "/P" removal of the log file and
 * the "/W" workspace, then each check-box option from the settings store's General section with
 * command-line switches laid over it. readOptions takes a workspace such as the "/W" value that
 * readLogAndWorkspace returns.
 */
#include "services/options.h"

#include "services/command_line.h"
#include "services/setting_keys.h"
#include "services/settings_store.h"
#include "services/text_utils.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace tarnwell {

namespace {

// Any value other than 0 ticks a box; the box itself only knows clear and ticked.
int checkValue(double value)
{
    // E.g. a stored "-1" and a stored "2" both tick the box.
    return value != 0 ? 1 : 0;
}

} // namespace

Options::Options(SettingsStore &settings)
    : m_settings(settings)
{
}

QString Options::tempFolder()
{
    // The first non-empty variable wins; a TEMP set to empty falls through to TMPDIR.
    for (const char *name : { "TEMP", "TMPDIR" }) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QDir::tempPath();
}

QString Options::defaultLogFileName(const QString &tempFolder)
{
    return tempFolder + u'/' + ProductName() + QStringLiteral(".LOG");
}

// Rounds to nearest, ties to even in the default mode: "0.4" reads 0 (clear), "0.6" reads 1.
double Options::storedValue(const QString &text)
{
    // Kept a double: a stored text may hold any number, far beyond what an int holds.
    return std::nearbyint(leadingNumber(text));
}

QString Options::setting(const QString &key, const QString &defaultValue) const
{
    return m_settings.GetSetting(ProductName(), settings::General, key, defaultValue);
}

void Options::saveSetting(const QString &key, const QString &value)
{
    m_settings.SaveSetting(ProductName(), settings::General, key, value);
}

bool Options::readLogAndWorkspace(
    const CommandLine &commandLine, LogAndWorkspace &result, ErrorInfo &error)
{
    result.TempFolder = tempFolder();
    result.LogFileName = setting(settings::LogFile, defaultLogFileName(result.TempFolder));

    // The file is removed only when it exists; a failed removal fills the error and returns before
    // "/W" is looked at.
    if (commandLine.hasSwitch(QStringLiteral("/P")) && QFile::exists(result.LogFileName)) {
        QFile file(result.LogFileName);
        if (!file.remove()) {
            error = { 75, ProductName(),
                QStringLiteral("Path/File access error: ") + result.LogFileName + u' '
                    + file.errorString() };
            return false;
        }
    }

    result.Workspace.clear();
    // A "/W" without a value saves an empty default workspace.
    if (commandLine.hasSwitch(QStringLiteral("/W"))) {
        result.Workspace = commandLine.switchValue(QStringLiteral("/W"));
        saveSetting(settings::DefaultWorkspace, result.Workspace);
    }
    return true;
}

OptionValues Options::readOptions(const CommandLine &commandLine, const QString &workspace) const
{
    OptionValues values;
    // Each OptionKey holds a pointer to an OptionValues member, which this assignment fills with 0
    // or 1.
    for (const settings::OptionKey &stored : settings::OptionKeys)
        values.*stored.value = checkValue(storedValue(setting(stored.key, stored.defaultText)));

    const auto on
        = [&commandLine](const char *name) { return commandLine.hasSwitch(QLatin1String(name)); };
    // Applied after the stored values, so a switch overrides what was saved.
    if (on("/W"))
        values.CheckAddToWorkspace = 1;
    if (on("/P"))
        values.CheckPublicFolders = 1;
    if (on("/E"))
        values.CheckEmptyFolders = 1;
    if (on("/G"))
        values.CheckDisplayErrors = 0;
    if (on("/S"))
        values.CheckSecurityMatch = 1;
    // An empty workspace falls back to the stored TextDefaultWorkspace setting.
    values.TextDefaultWorkspace
        = workspace.isEmpty() ? setting(settings::TextDefaultWorkspace, QString()) : workspace;
    return values;
}

} // namespace tarnwell
