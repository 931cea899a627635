#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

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
    // Why settings cannot be read or kept, each said once, as warning lines for the log; the
    // caller takes them when it can log them.
    virtual QStringList takeProblems() { return {}; }
};

// Settings in INI files, one per application name ("<appName>.ini") in one folder. Any text may
// name a section or key (a section may be a library name): "/", "\" and "%" are escaped so they
// never open sub-groups. An empty section or key holds nothing.
//
// A file is read and written only when it is a regular file (or a link to one) or not there yet:
// a named pipe would hold the program for good, and writing would put a regular file in place of
// a device. The values of a file that cannot be used are kept for the run only, and saved values
// reach a file only at the flush.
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
    QStringList takeProblems() override;

    QString fileName(const QString &appName) const;
    static QString defaultFolder();

private:
    // The file's settings; nothing when the file cannot be used.
    QSettings *settingsFor(const QString &appName) const;
    void problem(const QString &text) const;

    // Saved values wait here until the flush, which writes them only into a file that is still a
    // regular file: QSettings would write its changes out by itself (from the event loop and
    // when it goes), unchecked. Values of a file that cannot be used stay here for the run.
    struct PendingSave {
        QString appName;
        QString section;
        QString key;
        QString value;
    };

    QString m_folder;
    // Null for a file that cannot be used.
    mutable std::map<QString, std::unique_ptr<QSettings>> m_files;
    std::vector<PendingSave> m_pending;
    mutable QStringList m_problems;
    mutable bool m_folderProblemSaid = false;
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
