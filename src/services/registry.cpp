/*
 * Serves registry reads from a registry.ini file: RegistryFile parses its text into a set of key
 * paths and a table of values, both under case-folded paths, and RegistryKey walks that from a
 * hive root one sub-key at a time. ReadRegistryValue maps the first path element to a hive through
 * kHives, loads the file from the installation folder on each call, opens each middle element in
 * turn and reads the last one as a value name. Keys share one immutable RegistryFile through a
 * shared pointer.
 */
#include "services/registry.h"

#include "dm/dm_home.h"
#include "dm/file_reading.h"
#include "services/text_utils.h"

#include <QDir>
#include <QStringDecoder>
#include <QStringList>

#include <array>

namespace tarnwell {

namespace {

constexpr QChar kSeparator = u'\\';

struct HiveName {
    int code;
    const char16_t *name;
};

constexpr std::array<HiveName, 5> kHives { {
    { RegistryKey::ClassesRoot, u"HKEY_CLASSES_ROOT" },
    { RegistryKey::CurrentConfig, u"HKEY_CURRENT_CONFIG" },
    { RegistryKey::CurrentUser, u"HKEY_CURRENT_USER" },
    { RegistryKey::LocalMachine, u"HKEY_LOCAL_MACHINE" },
    { RegistryKey::Users, u"HKEY_USERS" },
} };

// The lookup form of a key path: elements case-folded, empty elements dropped.
QString foldedPath(const QString &path)
{
    // E.g. "HKEY_USERS\\\\Foo\\" becomes "hkey_users\\foo", so doubled or trailing separators do
    // not matter.
    QStringList elements = path.split(kSeparator, Qt::SkipEmptyParts);
    for (QString &element : elements)
        element = element.toCaseFolded();
    return elements.join(kSeparator);
}

} // namespace

RegistryFile RegistryFile::parse(const QString &text)
{
    RegistryFile registry;
    QString section; // folded path of the current section; "" before the first one
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        // Dropping a trailing CR lets both LF and CR LF line ends read alike.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            section = foldedPath(trimmed.mid(1, trimmed.size() - 2));
            // Every key on the way down exists too.
            qsizetype end = section.size();
            // For "[HKEY_X\A\B]" this inserts "hkey_x\a\b", then "hkey_x\a", then "hkey_x"; the
            // loop ends when lastIndexOf returns -1. An empty section "[]" inserts nothing.
            while (end > 0) {
                registry.m_keys.insert(section.left(end));
                end = section.lastIndexOf(kSeparator, end - 1);
            }
            continue;
        }
        // Split at the first "=", so a value may itself contain "="; lines before any section or
        // without "=" are skipped, and a repeated name replaces the earlier value.
        const qsizetype equals = line.indexOf(u'=');
        if (section.isEmpty() || equals < 0)
            continue;
        const QString name = line.left(equals).trimmed();
        if (!name.isEmpty())
            registry.m_values[section].insert(name.toCaseFolded(), line.mid(equals + 1).trimmed());
    }
    return registry;
}

RegistryFile RegistryFile::load(const QString &fileName, QString *error)
{
    // Far more than the few keys a DM installation writes.
    constexpr qint64 maxBytes = 4 * 1024 * 1024;
    const std::optional<QByteArray> content = dm::readRegularFile(fileName, maxBytes, error);
    // The reader has already filled *error when it returns nothing.
    if (!content)
        return RegistryFile();
    const auto notText = [&](const QString &what) {
        if (error)
            *error = fileName + what;
        return RegistryFile();
    };
    if (dm::isUtf16Text(*content))
        return notText(QStringLiteral(" is UTF-16 text; the registry is read as UTF-8 text"));
    // An opening byte-order mark (a Windows editor writes one) is dropped.
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(*content);
    // Any invalid UTF-8 sequence or a NUL byte rejects the whole file, leaving an empty registry.
    if (utf8.hasError() || content->contains('\0'))
        return notText(QStringLiteral(" is not UTF-8 text"));
    return parse(text);
}

bool RegistryFile::hasKey(const QString &keyPath) const
{
    return m_keys.contains(foldedPath(keyPath));
}

std::optional<QString> RegistryFile::value(const QString &keyPath, const QString &name) const
{
    const auto key = m_values.constFind(foldedPath(keyPath));
    if (key == m_values.cend())
        return std::nullopt;
    const auto found = key->constFind(name.toCaseFolded());
    if (found == key->cend())
        return std::nullopt;
    return *found;
}

RegistryKey::RegistryKey(std::shared_ptr<const RegistryFile> file)
    : m_file(std::move(file))
{
}

bool RegistryKey::SelectHive(int hive, const QString & /*machineName*/)
{
    for (const HiveName &h : kHives) {
        if (h.code == hive) {
            // Replaces any earlier path; an unknown hive clears it, so OpenSubKey and ReadValue
            // then find nothing.
            m_path = QString::fromUtf16(h.name);
            return true;
        }
    }
    m_path.clear();
    return false;
}

std::optional<RegistryKey> RegistryKey::OpenSubKey(const QString &name) const
{
    if (m_path.isEmpty() || !m_file)
        return std::nullopt;
    // Returning this key lets an empty path element, as from "A\\\\B", be passed over.
    if (name.isEmpty())
        return *this;
    RegistryKey sub(m_file);
    sub.m_path = m_path + kSeparator + name;
    // hasKey folds the path, so "software" opens a section written "Software".
    if (!m_file->hasKey(sub.m_path))
        return std::nullopt;
    return sub;
}

QVariant RegistryKey::ReadValue(const QString &valueName) const
{
    if (m_path.isEmpty() || !m_file)
        return QVariant();
    const std::optional<QString> value = m_file->value(m_path, valueName);
    return value ? QVariant(*value) : QVariant();
}

QVariant ReadRegistryValue(const QString &registryPath, QString *problem)
{
    return ReadRegistryValue(registryPath, dm::installationFolder(), problem);
}

QVariant ReadRegistryValue(
    const QString &registryPath, const QString &installationFolder, QString *problem)
{
    // A bare hive such as "HKEY_USERS" has no value name and reads Empty.
    if (!registryPath.contains(kSeparator))
        return QVariant();
    const QStringList elements = registryPath.split(kSeparator);

    const QString hiveName = upperCase(elements.first());
    int hive = 0;
    for (const HiveName &h : kHives) {
        if (hiveName == QString::fromUtf16(h.name))
            hive = h.code;
    }
    // 0 is no hive code, so it marks a first element that no hive matched.
    if (hive == 0)
        return QVariant();

    const QString fileName = QDir(installationFolder).filePath(QStringLiteral("registry.ini"));
    QString error;
    RegistryKey key(std::make_shared<const RegistryFile>(RegistryFile::load(fileName, &error)));
    // An installation without a registry reads as one whose values are absent; a registry that is
    // there but cannot be read is named.
    if (problem && !error.isEmpty() && !dm::isAbsent(fileName))
        *problem = error;
    if (!key.SelectHive(hive))
        return QVariant();
    // The middle elements are keys and the last is the value name:
    // "HKEY_LOCAL_MACHINE\Software\X\Path" opens Software, then X, and reads Path.
    for (qsizetype i = 1; i + 1 < elements.size(); ++i) {
        std::optional<RegistryKey> sub = key.OpenSubKey(elements.at(i));
        if (!sub)
            return QVariant();
        key = *sub;
    }
    return key.ReadValue(elements.last());
}

} // namespace tarnwell
