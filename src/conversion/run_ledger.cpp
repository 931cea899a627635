#include "conversion/run_ledger.h"

#include "conversion/library_run_lock.h"
#include "services/text_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <algorithm>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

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

// A record is a line of seven tab-separated fields (the only kind of line a ledger held before it
// was a journal); a removal is this mark and the key; the lines of a call that writes several sit
// between a group's start and end, so that they count only all together.
const QByteArray removalMark = QByteArrayLiteral("-");
const QByteArray groupStart = QByteArrayLiteral("[");
const QByteArray groupEnd = QByteArrayLiteral("]");

QByteArray recordLine(const RunLedger::Entry &e)
{
    return field(e.key) + '\t' + field(e.name) + '\t' + QByteArray::number(e.floor) + '\t'
        + QByteArray::number(e.folder) + '\t' + QByteArray::number(e.projectSid) + '\t'
        + field(e.owner) + '\t' + QByteArray::number(e.ownerSid) + '\n';
}

// On disk before it returns, as a rename of a whole new file was.
bool syncToDisk(QFile &file)
{
#if defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#elif defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
    return ::fdatasync(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// The entries of the folder holding `path` on disk: a file created, renamed or removed is only
// durably so, with what was synced to it, once its folder is.
bool syncFolderOf(const QString &path)
{
#if defined(Q_OS_WIN)
    // Windows has no sync of a folder: NTFS commits folder entries through its own journal.
    Q_UNUSED(path);
    return true;
#else
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int handle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool synced = ::fsync(handle) == 0;
    ::close(handle);
    return synced;
#endif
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

QString RunLedger::removalKey(qint32 projectSid)
{
    return u"removal "_s + formatWhole(qint64(projectSid));
}

QString RunLedger::rootKey(const QString &owner)
{
    return u"root "_s + upperCase(trimBlanks(owner));
}

RunLedger::RunLedger(const QString &libraryName, const QString &folder)
    : m_path(conversionFilePath(libraryName, u".conversion.ledger"_s, folder))
{
}

void RunLedger::Contents::set(const Entry &entry)
{
    if (const auto at = recordAt.constFind(entry.key); at != recordAt.constEnd()) {
        records[*at] = entry;
        return;
    }
    recordAt.insert(entry.key, records.size());
    records.emplace_back(entry);
    ++live;
}

bool RunLedger::Contents::erase(const QString &key)
{
    const auto at = recordAt.constFind(key);
    if (at == recordAt.constEnd())
        return false;
    records[*at].reset();
    recordAt.erase(at);
    --live;
    return true;
}

RunLedger::Stamp RunLedger::stampNow() const
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return {};
    return { info.size(), info.lastModified().toMSecsSinceEpoch() };
}

const RunLedger::Contents &RunLedger::current() const
{
    const Stamp stamp = stampNow();
    if (!m_contents.known || stamp != m_contents.stamp)
        read(stamp);
    return m_contents;
}

namespace {

// The bytes of every line a run writes: percent-encoded texts, numbers, tabs and the marks.
bool isLedgerByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~' || c == '%' || c == '\t' || c == '[' || c == ']';
}

bool isLedgerText(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), isLedgerByte);
}

std::optional<qint32> number(const QByteArray &field)
{
    bool ok = false;
    const qint32 value = field.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<RunLedger::Entry> recordOf(const QList<QByteArray> &fields)
{
    const auto floor = number(fields[2]);
    const auto folder = number(fields[3]);
    const auto projectSid = number(fields[4]);
    const auto ownerSid = number(fields[6]);
    if (fields[0].isEmpty() || !floor || !folder || !projectSid || !ownerSid)
        return std::nullopt;
    return RunLedger::Entry { text(fields[0]), text(fields[1]), *floor, *folder, *projectSid,
        text(fields[5]), *ownerSid };
}

} // namespace

// `stamp` is taken before the bytes: a write in between makes the next call read again.
void RunLedger::read(const Stamp &stamp) const
{
    Contents loaded;
    loaded.known = true;
    QFile file(m_path);
    if (stamp.size < 0) {
        m_contents = std::move(loaded);
        return;
    }
    loaded.stamp = stamp;
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.readable = false;
        m_contents = std::move(loaded);
        return;
    }
    const QByteArray content = file.readAll();
    std::optional<std::vector<QByteArray>> group;
    const auto apply = [&](const QByteArray &line) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 7) {
            const std::optional<Entry> entry = recordOf(fields);
            if (!entry)
                return false;
            loaded.set(*entry);
        } else if (fields.size() == 2 && fields[0] == removalMark && !fields[1].isEmpty()) {
            loaded.erase(text(fields[1]));
        } else {
            return false;
        }
        return true;
    };
    // Only whole lines count, and a group only once its end is there: a write cut off by a kill
    // leaves the ledger as it was before that write.
    qsizetype from = 0;
    bool damaged = false;
    for (qsizetype end; !damaged && (end = content.indexOf('\n', from)) >= 0; from = end + 1) {
        const QByteArray line = content.sliced(from, end - from);
        ++loaded.lines;
        if (!isLedgerText(line)) {
            damaged = true;
        } else if (line == groupStart) {
            group.emplace();
        } else if (line == groupEnd) {
            damaged = !group || !std::all_of(group->begin(), group->end(), apply);
            group.reset();
            loaded.whole = end + 1;
        } else if (group) {
            group->push_back(line);
        } else {
            damaged = !apply(line);
            loaded.whole = end + 1;
        }
    }
    // The end of a write cut off: the start of a line, or the zeros a power cut may leave.
    const QByteArrayView tail = QByteArrayView(content).sliced(from);
    const bool torn = std::all_of(
        tail.begin(), tail.end(), [](char c) { return c == '\0' || isLedgerByte(c); });
    if (damaged || !torn) {
        Contents unreadable;
        unreadable.known = true;
        unreadable.readable = false;
        unreadable.stamp = stamp;
        loaded = std::move(unreadable);
    }
    m_contents = std::move(loaded);
}

bool RunLedger::append(const QByteArray &lines, qint64 count)
{
    const Contents &c = current();
    // Written to, it would lose what it holds.
    if (!c.readable)
        return false;
    const qint64 whole = c.whole;
    if (c.stamp.size < 0)
        m_entrySynced = false; // the write creates the file
    const QByteArray written = count > 1 ? groupStart + '\n' + lines + groupEnd + '\n' : lines;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // A cut-off write goes before anything follows it: joined to a new line it could be read as a
    // whole one.
    bool ok = (file.size() == whole || file.resize(whole)) && file.seek(whole)
        && file.write(written) == written.size() && file.flush() && syncToDisk(file) && syncEntry();
    if (!ok) {
        file.resize(whole);
        m_contents.known = false;
        return false;
    }
    file.close();
    m_contents.whole = whole + written.size();
    m_contents.lines += count > 1 ? count + 2 : count;
    return true;
}

bool RunLedger::syncEntry()
{
    if (!m_entrySynced)
        m_entrySynced = syncFolderOf(m_path);
    return m_entrySynced;
}

void RunLedger::noteWritten()
{
    m_contents.stamp = stampNow();
}

void RunLedger::compact()
{
    Contents &c = m_contents;
    if (c.live == 0) {
        if (QFile::exists(m_path) && QFile::remove(m_path)) {
            m_entrySynced = false;
            // Left unsynced, the file may come back after a power cut: it then holds nothing
            // live, and the next write syncs the folder.
            syncEntry();
        }
        c = Contents();
        noteWritten();
        c.known = true;
        return;
    }
    // Written afresh once removed and replaced lines outnumber the live ones: the cost of doing it
    // is spread over the calls that grew the file.
    if (c.lines <= 2 * qint64(c.live) + 64)
        return;
    Contents fresh;
    fresh.known = true;
    QByteArray content;
    for (const std::optional<Entry> &entry : c.records) {
        if (entry) {
            content += recordLine(*entry);
            fresh.set(*entry);
            ++fresh.lines;
        }
    }
    // Written whole and renamed over the journal: a kill leaves the one or the other.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return;
    fresh.whole = content.size();
    c = std::move(fresh);
    noteWritten();
    // Until the new name is synced a power cut may bring back the old file, which holds the same
    // records but not what is appended to the new one: the next write syncs it if this cannot.
    m_entrySynced = false;
    syncEntry();
}

bool RunLedger::readable() const
{
    return current().readable;
}

QString RunLedger::unreadableError(const QString &library) const
{
    return u"Error: Unable to read the run ledger "_s + QDir::toNativeSeparators(m_path)
        + u" of library "_s + library
        + u" - no project is converted there until the file can be read or is removed"_s;
}

std::vector<RunLedger::Entry> RunLedger::entries() const
{
    std::vector<Entry> found;
    const Contents &c = current();
    found.reserve(c.live);
    for (const std::optional<Entry> &entry : c.records) {
        if (entry)
            found.push_back(*entry);
    }
    return found;
}

std::optional<RunLedger::Entry> RunLedger::find(const QString &key) const
{
    const Contents &c = current();
    if (const auto at = c.recordAt.constFind(key); at != c.recordAt.constEnd())
        return c.records[*at];
    return std::nullopt;
}

bool RunLedger::record(const Entry &entry)
{
    return record(std::vector<Entry> { entry });
}

bool RunLedger::record(const std::vector<Entry> &entries)
{
    return change(entries, {});
}

bool RunLedger::remove(const QString &key)
{
    return remove(QStringList { key });
}

bool RunLedger::remove(const QStringList &keys)
{
    return change({}, keys);
}

bool RunLedger::change(const std::vector<Entry> &entries, const QStringList &keys)
{
    QByteArray lines;
    for (const Entry &entry : entries)
        lines += recordLine(entry);
    const Contents &c = current();
    QSet<QString> removed;
    for (const QString &key : keys) {
        if (c.recordAt.contains(key) && !removed.contains(key)) {
            removed.insert(key);
            lines += removalMark + '\t' + field(key) + '\n';
        }
    }
    const qint64 count = qint64(entries.size()) + removed.size();
    if (count == 0)
        return true;
    if (!append(lines, count))
        return false;
    for (const Entry &entry : entries)
        m_contents.set(entry);
    for (const QString &key : removed)
        m_contents.erase(key);
    noteWritten();
    compact();
    return true;
}

} // namespace tarnwell
