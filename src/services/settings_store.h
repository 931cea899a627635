#pragma once

#include <QHash>
#include <QString>

#include <map>
#include <memory>

class QSettings;

namespace tarnwell {

// The per-user settings store: text values filed by application name, section and key. Section
// and key names compare without regard to case; the application name is matched exactly.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored value, or defaultValue when there is none.
    virtual QString GetSetting(const QString &appName, const QString &section, const QString &key,
        const QString &defaultValue = QString()) const = 0;
    virtual void SaveSetting(
        const QString &appName, const QString &section, const QString &key, const QString &value)
        = 0;
    // Writes pending changes out; false when a store could not be written.
    virtual bool flush() = 0;
};

// Settings in INI files, one per application name ("<appName>.ini") in one folder. Any text may
// name a section or key (a section may be a library name): "/", "\" and "%" are escaped so they
// never open sub-groups. An empty section or key holds nothing.
class IniSettingsStore final : public SettingsStore {
public:
    // The folder defaults to "tarnwell-migration" in the user's configuration folder.
    explicit IniSettingsStore(QString folder = defaultFolder());
    ~IniSettingsStore() override;

    QString GetSetting(const QString &appName, const QString &section, const QString &key,
        const QString &defaultValue = QString()) const override;
    void SaveSetting(const QString &appName, const QString &section, const QString &key,
        const QString &value) override;
    bool flush() override;

    QString fileName(const QString &appName) const;
    static QString defaultFolder();

private:
    QSettings &settingsFor(const QString &appName) const;

    QString m_folder;
    mutable std::map<QString, std::unique_ptr<QSettings>> m_files;
};

// Settings held in memory only, for tests.
class MemorySettingsStore final : public SettingsStore {
public:
    QString GetSetting(const QString &appName, const QString &section, const QString &key,
        const QString &defaultValue = QString()) const override;
    void SaveSetting(const QString &appName, const QString &section, const QString &key,
        const QString &value) override;
    bool flush() override { return true; }

    int size() const { return int(m_values.size()); }

private:
    static QString slot(const QString &appName, const QString &section, const QString &key);
    QHash<QString, QString> m_values;
};

} // namespace tarnwell
