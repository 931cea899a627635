#pragma once

// The run ledger of a library: a small file beside the library's run lock that records, before a
// conversion step writes anything, what it is about to make, and drops the record once the step
// is complete. A run killed in between leaves the record behind; the next run reads it first and
// removes or completes what the earlier attempt left unfinished. Only a run holding the library's
// run lock writes it.
//
// The file is a journal: each call appends its lines (a record, or a key's removal mark) and the
// file is written afresh, with the live records alone, only once it has grown well past them. So
// a call's cost does not grow with the ledger. An instance keeps what it read and reads the file
// again only when its size or time shows another writer.
//
// A ledger that cannot be read (a file that cannot be opened, or lines no write of a run makes) is
// neither read as empty nor written: what it records is what the next run needs to finish an
// interrupted one, so the library waits until the file is readable again or removed.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarnwell {

class RunLedger {
public:
    // An attempt at a project's folder or at an owner's root folder.
    struct Entry {
        QString key; // projectKey() or rootKey()
        QString name; // the folder's name as the attempt gives it
        // The highest DOCNUMBER in the library before the attempt made its folder: a folder of
        // that name above it, claimed by no project, is the attempt's own. 0 once the folder is
        // made and filed.
        qint32 floor = 0;
        qint32 folder = 0; // the folder made, once known
        qint32 projectSid = 0;
        QString owner;
        qint32 ownerSid = 0;
    };

    static QString projectKey(qint32 projectSid);
    // A project of a list being worked through, not yet reached.
    static QString pendingKey(qint32 projectSid);
    // An empty project being removed.
    static QString removalKey(qint32 projectSid);
    static QString rootKey(const QString &owner);

    // The ledger of the library in the installation `folder` (empty: the session's installation).
    explicit RunLedger(const QString &libraryName, const QString &folder = QString());

    // False when there is a ledger but it cannot be read; it then has no records and takes no
    // writes.
    bool readable() const;
    // The "Error: ..." line for a library whose ledger cannot be read.
    QString unreadableError(const QString &library) const;

    // Every record, in the order written; none when there is no ledger.
    std::vector<Entry> entries() const;
    std::optional<Entry> find(const QString &key) const;
    // Writes the record (replacing one of the same key) durably before it returns; false when
    // the ledger cannot be written.
    bool record(const Entry &entry);
    bool record(const std::vector<Entry> &entries);
    bool remove(const QString &key);
    bool remove(const QStringList &keys);
    // Writes `entries` and removes the records of `keys` in one durable write: a kill leaves
    // all of it or none. A key should not be in both.
    bool change(const std::vector<Entry> &entries, const QStringList &keys);

private:
    // The file's size and time, which change with every write.
    struct Stamp {
        qint64 size = -1; // -1: no file
        qint64 modified = 0;
        bool operator==(const Stamp &) const = default;
    };
    // What the file held when this instance last read or wrote it.
    struct Contents {
        bool known = false;
        bool readable = true;
        Stamp stamp;
        // Bytes up to the end of the last line or group read whole; anything after it is the
        // torn end of a write that was cut off.
        qint64 whole = 0;
        qint64 lines = 0;
        std::vector<std::optional<Entry>> records; // in the order written; removed ones empty
        QHash<QString, std::size_t> recordAt;
        std::size_t live = 0;

        void set(const Entry &entry);
        bool erase(const QString &key);
    };

    Stamp stampNow() const;
    const Contents &current() const;
    void read(const Stamp &stamp) const;
    bool append(const QByteArray &lines, qint64 count);
    // Syncs the file's folder when it was not since the file was created, renamed or removed.
    bool syncEntry();
    void noteWritten();
    void compact();

    QString m_path;
    mutable Contents m_contents;
    // False from the file's creation, renaming or removal until its folder is synced: until then
    // a power cut may lose the file's entry in the folder, and with it what was synced to it.
    bool m_entrySynced = true;
};

} // namespace tarnwell
