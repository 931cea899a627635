#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace tarnwell {

// The registry of a DM installation: a read-only file, registry.ini in the installation folder.
// Its sections are whole key paths ("[HKEY_LOCAL_MACHINE\Software\DMVendor\DMClient]"), its lines
// "Name=value" (white space around either is dropped); lines starting with ";" or "#" are
// comments. Key and value names compare without regard to case; a key exists when a section
// names it or any key below it.
class RegistryFile {
public:
    static RegistryFile parse(const QString &text);
    // An empty registry when the file cannot be read: missing, no regular file, too large, or no
    // UTF-8 text (UTF-16, binary); then *error names the file and what is wrong.
    static RegistryFile load(const QString &fileName, QString *error = nullptr);

    bool hasKey(const QString &keyPath) const;
    std::optional<QString> value(const QString &keyPath, const QString &name) const;

private:
    QSet<QString> m_keys; // folded key paths
    QHash<QString, QHash<QString, QString>> m_values; // folded key path -> folded name -> value
};

// One open key of the registry.
class RegistryKey {
public:
    enum Hive : int {
        ClassesRoot = 1,
        CurrentConfig = 2,
        CurrentUser = 3,
        LocalMachine = 4,
        Users = 5,
    };

    explicit RegistryKey(std::shared_ptr<const RegistryFile> file);

    // Makes this key the root of a hive (the machine name is not used: the registry is local).
    bool SelectHive(int hive, const QString &machineName = QString());
    // The sub-key of that name, or nothing when it does not exist. An empty name is this key.
    std::optional<RegistryKey> OpenSubKey(const QString &name) const;
    // The value as stored, or an invalid QVariant (Empty) when there is none.
    QVariant ReadValue(const QString &valueName) const;

private:
    std::shared_ptr<const RegistryFile> m_file;
    QString m_path; // "" until a hive is selected
};

// Reads one value by "HIVE\key\...\value name" from the registry of the DM installation
// (dm::installationFolder()); Empty (an invalid QVariant) when the path is malformed, names an
// unknown hive, or the key or value does not exist. A registry that is there but cannot be read
// reads as one without values, and *problem (when given) says why; an installation without a
// registry leaves it alone.
QVariant ReadRegistryValue(const QString &registryPath, QString *problem = nullptr);
QVariant ReadRegistryValue(
    const QString &registryPath, const QString &installationFolder, QString *problem = nullptr);

} // namespace tarnwell
