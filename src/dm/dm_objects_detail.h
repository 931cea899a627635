#pragma once

// Inner state of the DM objects (dm_objects.h), shared by their implementation files.

#include "dm/dm_objects.h"
#include "dm/installation.h"
#include "dm/library_database.h"
#include "dm/server.h"

#include <QHash>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace dm::detail {

// Object class names, the source of the errors each object raises.
inline constexpr const char *librariesSource = "DOCSObjects.Libraries";
inline constexpr const char *librarySource = "DOCSObjects.Library";
inline constexpr const char *propertiesSource = "DOCSObjects.LibraryProperties";
inline constexpr const char *profileSource = "DOCSObjects.Profile";
inline constexpr const char *folderSource = "DOCSObjects.Folder";
inline constexpr const char *columnsSource = "DOCSObjects.Columns";
inline constexpr const char *columnSource = "DOCSObjects.Column";
inline constexpr const char *folderListSource = "DOCSObjects.FolderList";
inline constexpr const char *trusteesSource = "DOCSObjects.Trustees";

[[noreturn]] void raise(qint32 number, const char *source, const QString &description);

// An injected fault matching a call, consumed; nothing when no fault matches.
std::optional<faults::Fault> takeFault(
    faults::Call call, const QString &target = {}, int index = 0);
void record(const QString &call);

// A profile column: its DM name, where its value lives and its type.
struct ColumnDef {
    enum class Source { Profile, Author, Typist, DocumentType, Application };
    QString name; // upper case
    Source source = Source::Profile;
    QString profileColumn; // Source::Profile: the PROFILE column
    int type = 0; // 4 numeric, 1 date, 2 time, 8 date and time, 0 text
    bool skip = false;
    bool overwrite = false;
    bool listed = true; // enumerated by position ("$DEFAULT_RIGHTS" is not)
};

// One logged-in session of the DM server.
struct Session {
    std::shared_ptr<Server> server;
    QString token;
    int current = -1; // the session's current library; -1 none

    ~Session();
    int count() const { return int(server->installation().libraries().size()); }
    const LibraryConfig &config(int lib) const { return server->installation().libraries()[lib]; }
    int indexOf(const QString &name) const; // any case; -1 when unknown
    // The library's connection; raises when it cannot be opened.
    LibraryDatabase &db(int lib, const char *source) const;

    // Column sets of profile forms by library and form, each with the configuration generation
    // (LibraryDatabase::configurationGeneration) it was built in.
    struct KeptColumns {
        quint64 generation = 0;
        std::vector<ColumnDef> columns;
    };
    QHash<std::pair<int, qint32>, KeptColumns> formColumnSets;
};

// Statements on one library's connection, with the schema owner in front of each table name.
// Failures raise DMError with the given source.
class LibrarySql {
public:
    LibrarySql(const Session &session, int lib, const char *source);

    LibraryDatabase &db() const { return m_db; }
    const LibraryConfig &config() const { return m_db.config(); }
    QString table(const char *name) const
    {
        // Written in one piece: nearly every statement the stand-in builds names a table or two.
        const QLatin1String table(name);
        QString qualified;
        qualified.reserve(m_schema.size() + 1 + table.size());
        qualified.append(m_schema).append(QLatin1Char('.')).append(table);
        return qualified;
    }

    std::vector<QVariantList> rows(const QString &sql, const QVariantList &params = {}) const;
    // rows() handing each row's statement to `row` (LibraryDatabase::eachRow).
    void eachRow(const QString &sql, const QVariantList &params,
        const std::function<void(sqlite3_stmt *)> &row) const;
    // rows() of a read of the schema and configuration tables only, kept while they stay as
    // they are (LibraryDatabase::configurationQuery).
    std::vector<QVariantList> configurationRows(
        const QString &sql, const QVariantList &params = {}) const;
    QVariant value(const QString &sql, const QVariantList &params = {}) const; // first cell
    void run(const QString &sql, const QVariantList &params = {}) const;
    qint32 nextKey() const;

    // Policies of the library (STANDIN_POLICIES): INT_VAL of the first row of that name.
    std::optional<qint32> policy(const char *name) const;
    QStringList policyTexts(const char *name) const; // CHAR_VAL of every row of that name
    qint32 peopleId(const QString &userId) const; // 0 when unknown
    // Raises DMError with the error of a call that failed.
    [[noreturn]] void raiseFailure(const QString &error) const;

private:
    LibraryDatabase &m_db;
    QString m_schema;
    const char *m_source;
};

// dm::Savepoint on a library's connection, whose failures raise DMError like the statements'.
class Savepoint {
public:
    // `oneStatement`: the unit writes one statement at most, which SQLite undoes whole when it
    // fails by itself, so no savepoint is opened for it.
    explicit Savepoint(const LibrarySql &sql, bool oneStatement = false);
    void release();

private:
    const LibrarySql &m_sql;
    dm::Savepoint m_savepoint;
};

// One FOLDER_ITEM row of a folder, with the chain of rows in display order.
struct ChainRow {
    qint32 id = 0;
    qint32 docNumber = 0;
    qint32 library = 0;
    QString nodeType;
    QString displayName;
    bool first = false;
    qint32 next = 0;
};

struct Chain {
    std::vector<ChainRow> rows; // in chain order; rows the chain does not reach come last
    qint32 tail = 0; // last row reached from the head; 0 = none
};

Chain readChain(const LibrarySql &sql, qint32 parent);
// readChain(sql, parent).tail, reading only the links; *empty tells whether the folder holds any
// row.
qint32 chainTail(const LibrarySql &sql, qint32 parent, bool *empty);

struct ItemToFile {
    qint32 docNumber = 0;
    qint32 library = 0; // 0, or the item library's REMOTE_LIBRARIES id in the folder's library
    QString name;
    QString nodeType; // "D" or "F"
};

struct TrusteeRow {
    qint32 personOrGroup = 0;
    qint32 rights = 0;
    QString userId; // empty for a group
};

struct ProfileState {
    std::shared_ptr<Session> session;
    int lib = 0;
    bool folder = false;
    bool saved = false; // a PROFILE row exists
    bool loaded = false; // columns and trustees read
    bool closed = false;
    bool zeroDocNumber = false; // injected: DocNumber reads 0 and saves write nothing
    qint32 systemId = 0;
    qint32 docNumber = 0;
    qint32 formId = 0;
    QString knownName; // list entries: the name before the profile is read
    std::optional<QString> title;
    std::vector<ColumnDef> columns;
    QVariantList values;
    std::vector<bool> dirty;
    std::optional<bool> makePublic;
    std::vector<ItemToFile> pending;
    std::vector<TrusteeRow> trustees;
    bool trusteesModified = false;
    DMLastError lastError;

    void checkOpen(const char *source) const;
    void ensureLoaded(const char *source); // reads a saved profile's row on first use
    bool load(const LibrarySql &sql); // False: the library has no profile of this number
    int columnIndex(const QString &name) const; // -1 when unknown
    QString name() const;
    void setColumn(int column, const QVariant &value, const char *source);
    void readTrustees(const LibrarySql &sql);
    bool save(const char *source); // False with lastError set
    // Queues an item for the folder's next save; False with lastError set when it cannot be filed.
    bool add(const ProfileState &item, const char *nodeType);

private:
    bool loadOneByOne(const LibrarySql &sql); // load(), each read a statement of its own
    void readColumnValues(const LibrarySql &sql); // of `columns`
    void insertNew(const LibrarySql &sql);
    void update(const LibrarySql &sql);
    void fileItems(const LibrarySql &sql);
    void writeTrustees(const LibrarySql &sql);
    qint32 resolve(const LibrarySql &sql, const ColumnDef &column, const QVariant &value) const;
    // The SYSTEM_ID read for what a mapped column's value names; raises when there was none.
    qint32 knownId(const LibrarySql &sql, const ColumnDef &column, const QString &text,
        const QVariant &id) const;
};

// Reads an existing profile; nothing when the library has no profile of that number.
std::shared_ptr<ProfileState> openProfile(
    const std::shared_ptr<Session> &session, int lib, qint32 docNumber);
std::shared_ptr<ProfileState> newFolder(const std::shared_ptr<Session> &session, int lib);

} // namespace dm::detail
