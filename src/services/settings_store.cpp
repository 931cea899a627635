#include "services/settings_store.h"

#include "dm/file_reading.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <utility>

namespace tarnwell {

namespace {

// Keeps QSettings from reading "/" and "\" as group separators.
QString escapeName(const QString &name)
{
    QString escaped;
    escaped.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'%')
            escaped += QStringLiteral("%25");
        else if (c == u'/')
            escaped += QStringLiteral("%2F");
        else if (c == u'\\')
            escaped += QStringLiteral("%5C");
        else
            escaped += c;
    }
    return escaped;
}

// The stored spelling of a name that matches without regard to case, or "" when none does.
QString findName(const QStringList &stored, const QString &escapedName)
{
    for (const QString &candidate : stored) {
        if (candidate.compare(escapedName, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return QString();
}

// Why a settings file cannot be read or written, as the end of a sentence naming it; empty for
// a regular file, a link to one, or a file not there yet (the first save creates it).
QString unusableFile(const QString &path)
{
    if (dm::isAbsent(path))
        return QString();
    const QString wrong = dm::notARegularFile(path);
    return wrong == u"does not exist" ? QStringLiteral("is a link to nothing") : wrong;
}

QString unkept(const QString &path, const QString &wrong)
{
    return QStringLiteral("Warning: The settings file ") + path + u' ' + wrong
        + QStringLiteral(" - it is left alone and the options cannot be kept");
}

} // namespace

IniSettingsStore::IniSettingsStore(QString folder)
    : m_folder(std::move(folder))
{
}

IniSettingsStore::~IniSettingsStore() = default;

QString IniSettingsStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/tarnwell-migration");
}

QString IniSettingsStore::fileName(const QString &appName) const
{
    return QDir(m_folder).filePath(escapeName(appName) + QStringLiteral(".ini"));
}

void IniSettingsStore::problem(const QString &text) const
{
    if (!m_problems.contains(text))
        m_problems.append(text);
}

QSettings *IniSettingsStore::settingsFor(const QString &appName) const
{
    const auto [slot, isNew] = m_files.try_emplace(appName);
    if (!isNew)
        return slot->second.get();
    const QFileInfo folder(m_folder);
    if (folder.exists() && !folder.isDir()) {
        if (!std::exchange(m_folderProblemSaid, true))
            problem(QStringLiteral("Warning: The settings folder ") + m_folder
                + QStringLiteral(" is a file, not a folder - the options cannot be kept"));
        return nullptr;
    }
    const QString path = fileName(appName);
    if (const QString wrong = unusableFile(path); !wrong.isEmpty()) {
        problem(unkept(path, wrong));
        return nullptr;
    }
    slot->second = std::make_unique<QSettings>(path, QSettings::IniFormat);
    return slot->second.get();
}

QString IniSettingsStore::GetSetting(const QString &appName, const QString &section,
    const QString &key, const QString &defaultValue) const
{
    if (section.isEmpty() || key.isEmpty())
        return defaultValue;
    for (auto save = m_pending.crbegin(); save != m_pending.crend(); ++save) {
        if (save->appName == appName && save->section.compare(section, Qt::CaseInsensitive) == 0
            && save->key.compare(key, Qt::CaseInsensitive) == 0)
            return save->value;
    }
    QSettings *file = settingsFor(appName);
    if (!file)
        return defaultValue;
    QSettings &settings = *file;
    const QString group = findName(settings.childGroups(), escapeName(section));
    if (group.isEmpty())
        return defaultValue;
    settings.beginGroup(group);
    const QString storedKey = findName(settings.childKeys(), escapeName(key));
    const QVariant value = storedKey.isEmpty() ? QVariant() : settings.value(storedKey);
    settings.endGroup();
    return value.isValid() ? value.toString() : defaultValue;
}

void IniSettingsStore::SaveSetting(
    const QString &appName, const QString &section, const QString &key, const QString &value)
{
    if (section.isEmpty() || key.isEmpty())
        return;
    // Said now when the file cannot be used, not only at the flush.
    settingsFor(appName);
    m_pending.push_back({ appName, section, key, value });
}

bool IniSettingsStore::flush()
{
    bool ok = true;
    for (auto &[appName, settings] : m_files) {
        if (!settings) {
            ok = false;
            continue;
        }
        // The file may have been swapped for a link to a device since it was read. Its
        // QSettings holds no change, so letting it go writes nothing.
        const QString path = settings->fileName();
        if (const QString wrong = unusableFile(path); !wrong.isEmpty()) {
            problem(unkept(path, wrong));
            settings.reset();
            ok = false;
        }
    }

    // Values of a file that cannot be used stay here for the rest of the run.
    std::vector<PendingSave> unkeptSaves;
    for (PendingSave &save : m_pending) {
        QSettings *settings = m_files.at(save.appName).get();
        if (!settings) {
            unkeptSaves.push_back(std::move(save));
            continue;
        }
        // An existing section or key keeps the spelling it was first saved with.
        QString group = findName(settings->childGroups(), escapeName(save.section));
        if (group.isEmpty())
            group = escapeName(save.section);
        settings->beginGroup(group);
        QString storedKey = findName(settings->childKeys(), escapeName(save.key));
        if (storedKey.isEmpty())
            storedKey = escapeName(save.key);
        settings->setValue(storedKey, save.value);
        settings->endGroup();
    }
    m_pending = std::move(unkeptSaves);

    for (auto &[appName, settings] : m_files) {
        if (!settings)
            continue;
        settings->sync();
        if (settings->status() != QSettings::NoError) {
            problem(QStringLiteral("Warning: The settings file ") + settings->fileName()
                + QStringLiteral(" cannot be written - the options cannot be kept"));
            ok = false;
        }
    }
    return ok;
}

QStringList IniSettingsStore::takeProblems()
{
    return std::exchange(m_problems, {});
}

QString MemorySettingsStore::slot(
    const QString &appName, const QString &section, const QString &key)
{
    return appName + u'\x1f' + section.toCaseFolded() + u'\x1f' + key.toCaseFolded();
}

QString MemorySettingsStore::GetSetting(const QString &appName, const QString &section,
    const QString &key, const QString &defaultValue) const
{
    if (section.isEmpty() || key.isEmpty())
        return defaultValue;
    return m_values.value(slot(appName, section, key), defaultValue);
}

void MemorySettingsStore::SaveSetting(
    const QString &appName, const QString &section, const QString &key, const QString &value)
{
    if (section.isEmpty() || key.isEmpty())
        return;
    m_values.insert(slot(appName, section, key), value);
}

} // namespace tarnwell
