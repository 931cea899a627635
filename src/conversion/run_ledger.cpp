#include "conversion/run_ledger.h"

#include "conversion/library_run_lock.h"
#include "services/text_utils.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

QByteArray field(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

QString text(const QByteArray &field)
{
    return QUrl::fromPercentEncoding(field);
}

} // namespace

QString RunLedger::projectKey(qint32 projectSid)
{
    return u"project "_s + formatWhole(qint64(projectSid));
}

QString RunLedger::pendingKey(qint32 projectSid)
{
    return u"pending "_s + formatWhole(qint64(projectSid));
}

QString RunLedger::rootKey(const QString &owner)
{
    return u"root "_s + upperCase(trimBlanks(owner));
}

RunLedger::RunLedger(const QString &libraryName, const QString &folder)
    : m_path(conversionFilePath(libraryName, u".conversion.ledger"_s, folder))
{
}

std::vector<RunLedger::Entry> RunLedger::entries() const
{
    std::vector<Entry> found;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 7)
            continue;
        found.push_back({ text(fields[0]), text(fields[1]), fields[2].toInt(), fields[3].toInt(),
            fields[4].toInt(), text(fields[5]), fields[6].toInt() });
    }
    return found;
}

std::optional<RunLedger::Entry> RunLedger::find(const QString &key) const
{
    for (const Entry &entry : entries())
        if (entry.key == key)
            return entry;
    return std::nullopt;
}

bool RunLedger::record(const Entry &entry)
{
    return record(std::vector<Entry> { entry });
}

bool RunLedger::record(const std::vector<Entry> &entries)
{
    // A list's pending rows come in one call: look keys up by hash, not by a walk per entry.
    std::vector<Entry> all = this->entries();
    QHash<QString, std::vector<std::size_t>> positions;
    for (std::size_t i = 0; i < all.size(); ++i)
        positions[all[i].key].push_back(i);
    for (const Entry &entry : entries) {
        std::vector<std::size_t> &at = positions[entry.key];
        if (at.empty()) {
            at.push_back(all.size());
            all.push_back(entry);
        } else {
            for (const std::size_t i : at)
                all[i] = entry;
        }
    }
    return write(all);
}

bool RunLedger::remove(const QString &key)
{
    return remove(QStringList { key });
}

bool RunLedger::remove(const QStringList &keys)
{
    std::vector<Entry> all = entries();
    const auto before = all.size();
    const QSet<QString> gone(keys.cbegin(), keys.cend());
    std::erase_if(all, [&](const Entry &entry) { return gone.contains(entry.key); });
    return all.size() == before || write(all);
}

bool RunLedger::write(const std::vector<Entry> &entries)
{
    if (entries.empty())
        return !QFile::exists(m_path) || QFile::remove(m_path);
    QByteArray content;
    for (const Entry &e : entries) {
        content += field(e.key) + '\t' + field(e.name) + '\t' + QByteArray::number(e.floor) + '\t'
            + QByteArray::number(e.folder) + '\t' + QByteArray::number(e.projectSid) + '\t'
            + field(e.owner) + '\t' + QByteArray::number(e.ownerSid) + '\n';
    }
    // Written whole and renamed over the old one: a kill leaves the old ledger or the new one.
    QSaveFile file(m_path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size()
        && file.commit();
}

} // namespace tarnwell
