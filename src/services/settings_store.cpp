#include "services/settings_store.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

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

QSettings &IniSettingsStore::settingsFor(const QString &appName) const
{
    auto &slot = m_files[appName];
    if (!slot)
        slot = std::make_unique<QSettings>(fileName(appName), QSettings::IniFormat);
    return *slot;
}

QString IniSettingsStore::GetSetting(const QString &appName, const QString &section,
    const QString &key, const QString &defaultValue) const
{
    if (section.isEmpty() || key.isEmpty())
        return defaultValue;
    QSettings &settings = settingsFor(appName);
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
    QSettings &settings = settingsFor(appName);
    // An existing section or key keeps the spelling it was first saved with.
    QString group = findName(settings.childGroups(), escapeName(section));
    if (group.isEmpty())
        group = escapeName(section);
    settings.beginGroup(group);
    QString storedKey = findName(settings.childKeys(), escapeName(key));
    if (storedKey.isEmpty())
        storedKey = escapeName(key);
    settings.setValue(storedKey, value);
    settings.endGroup();
}

bool IniSettingsStore::flush()
{
    bool ok = true;
    for (auto &[name, settings] : m_files) {
        settings->sync();
        ok = ok && settings->status() == QSettings::NoError;
    }
    return ok;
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
