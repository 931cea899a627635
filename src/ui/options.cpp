/*
 * Reads and stores the program's general settings under the product's name and one section, and
 * merges them with the command-line switches. readLogAndWorkspace() finds the log file and the
 * workspace and can fail with an error; readOptions() then takes the workspace it found and gives
 * the check-box values and the default workspace.
 */
#include "ui/options.h"

#include "services/settings_store.h"
#include "services/text_utils.h"
#include "ui/command_line.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace tarnwell {

namespace {

const QString kSection = QStringLiteral("General");
const QString kLogFileKey = QStringLiteral("LogFile");

// Any value other than 0 ticks a box; the box itself only knows clear and ticked.
int checkValue(int value)
{
    return value != 0 ? 1 : 0;
}

} // namespace

Options::Options(SettingsStore &settings)
    : m_settings(settings)
{
}

QString Options::tempFolder()
{
    // TEMP is tried before TMPDIR; an empty variable is skipped, and Qt's temporary path is the
    // last resort.
    for (const char *name : { "TEMP", "TMPDIR" }) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QDir::tempPath();
}

QString Options::defaultLogFileName(const QString &tempFolder)
{
    // For a folder "/tmp" this gives "/tmp/" followed by the product name and ".LOG".
    return tempFolder + u'/' + ProductName() + QStringLiteral(".LOG");
}

int Options::storedValue(const QString &text)
{
    // The text's leading number is rounded to the nearest whole value.
    return int(std::nearbyint(leadingNumber(text)));
}

QString Options::setting(const QString &key, const QString &defaultValue) const
{
    return m_settings.GetSetting(ProductName(), kSection, key, defaultValue);
}

void Options::saveSetting(const QString &key, const QString &value)
{
    m_settings.SaveSetting(ProductName(), kSection, key, value);
}

bool Options::readLogAndWorkspace(
    const CommandLine &commandLine, LogAndWorkspace &result, ErrorInfo &error)
{
    result.TempFolder = tempFolder();
    result.LogFileName = setting(kLogFileKey, defaultLogFileName(result.TempFolder));

    // The /P switch starts each run with a fresh log by deleting the existing file.
    if (commandLine.hasSwitch(QStringLiteral("/P")) && QFile::exists(result.LogFileName)) {
        QFile file(result.LogFileName);
        if (!file.remove()) {
            // The error carries the path and Qt's reason; the caller gets false and no workspace
            // is read.
            error = { 75, ProductName(),
                QStringLiteral("Path/File access error: ") + result.LogFileName + u' '
                    + file.errorString() };
            return false;
        }
    }

    // Cleared first, so without /W the workspace comes back empty rather than keeping an earlier
    // value.
    result.Workspace.clear();
    if (commandLine.hasSwitch(QStringLiteral("/W"))) {
        result.Workspace = commandLine.switchValue(QStringLiteral("/W"));
        // A workspace named on the command line is also stored as the default for later runs.
        saveSetting(QStringLiteral("Default_Workspace"), result.Workspace);
    }
    return true;
}

OptionValues Options::readOptions(const CommandLine &commandLine, const QString &workspace) const
{
    const auto stored = [this](const char *key, const char *defaultValue) {
        // A stored "-1" or "5" reads as ticked (1), a stored "0" as clear.
        return checkValue(storedValue(setting(QLatin1String(key), QLatin1String(defaultValue))));
    };
    const auto on
        = [&commandLine](const char *name) { return commandLine.hasSwitch(QLatin1String(name)); };

    OptionValues values;
    values.CheckLogMethod = stored("CheckLogMethod", "1");
    // /W, /P, /E and /S force their boxes on whatever is stored; /G below forces its box off.
    values.CheckAddToWorkspace = on("/W") ? 1 : stored("CheckAddToWorkspace", "1");
    values.CheckPublicFolders = on("/P") ? 1 : stored("CheckPublicFolders", "1");
    values.CheckEmptyFolders = on("/E") ? 1 : stored("CheckEmptyFolders", "0");
    values.CheckDisplayErrors = on("/G") ? 0 : stored("CheckDisplayErrors", "0");
    values.CheckSecurityMatch = on("/S") ? 1 : stored("CheckSecurityMatch", "0");
    // A workspace named on the command line wins over the stored default.
    values.TextDefaultWorkspace = workspace.isEmpty()
        ? setting(QStringLiteral("TextDefaultWorkspace"), QString())
        : workspace;
    return values;
}

} // namespace tarnwell
