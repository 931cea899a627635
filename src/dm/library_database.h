#pragma once

// A DM library database: one SQLite file per library. A connection is an in-memory main database
// with the library file attached under the schema owner's name, so "DOCSADM.PROFILE" resolves
// natively and a wrong owner fails like an unknown object on the real engine.

#include "dm/dialect.h"
#include "dm/installation.h"
#include "dm/statement.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <unordered_map>
#include <vector>

namespace dm {

// The text collation of SQL Server and Sybase libraries: case-insensitive (Unicode simple case
// folding) and blind to trailing blanks. Oracle libraries compare text binary.
inline constexpr const char *textCollation = "DM_NOCASE";

// Registers the Unicode upper() and the DM_NOCASE collation, and the engine functions the dialect
// translation calls (engine_functions.h). Every connection that opens a library file needs the
// first two, or expression indexes and text columns stop working.
bool registerLibraryFunctions(sqlite3 *db);

// How a column stores its values. Integers are 32-bit; dates and times are text in the canonical
// form 'YYYY-MM-DD HH:MM:SS'.
enum class ColumnType { Int, Text, DateTime };

// The column definition of a library column (for CREATE TABLE or ALTER TABLE ... ADD), with the
// library's collation on text and the checks that keep integers 32-bit and dates canonical.
QString columnDefinition(const QString &column, ColumnType type, Dialect dialect);

// The column type a DOCSCOLUMN.CMSTYPE describes: 1, 2 and 8 dates and times, 4 numbers.
ColumnType columnTypeForCmsType(int cmsType);

// A value read from a statement's column: integers as qint32 (qint64 when they do not fit),
// text as QString, NULL as an invalid QVariant.
QVariant columnValue(sqlite3_stmt *stmt, int column);
// Every column of the statement's current row, read with columnValue.
QVariantList rowValues(sqlite3_stmt *stmt);

// The text of the last error on a connection.
QString lastError(sqlite3 *db);

// Prepared statements of one connection, kept by their text. SQLite prepares a kept statement
// again by itself when the schema changes, so it means what a fresh one would.
class StatementStore {
public:
    // Texts with values written into them never repeat: a full store starts over rather than
    // growing with them.
    explicit StatementStore(qsizetype largest)
        : m_largest(largest)
    {
    }
    StatementStore(const StatementStore &) = delete;
    StatementStore &operator=(const StatementStore &) = delete;

    // The statement kept for the text, reset; nullptr when there is none or it is running (a call
    // from inside its own step cannot share it).
    sqlite3_stmt *find(const QByteArray &text) const;
    // Keeps the freshly prepared statement for the text, taking it from `stmt`, unless one is kept
    // for the text already (running further out): `stmt` then keeps it for this one run. The
    // statement to run either way.
    sqlite3_stmt *keep(const QByteArray &text, Statement &stmt);
    // Finalizes every kept statement that is not running.
    void clear();

private:
    std::unordered_map<QByteArray, Statement> m_kept;
    qsizetype m_largest;
};

class LibraryDatabase {
public:
    // Opens an existing library file; nullptr (with the reason in *error) when the file is
    // missing or is not a library database.
    static std::unique_ptr<LibraryDatabase> open(
        const QString &path, const LibraryConfig &config, QString *error = nullptr);
    // Creates a new library file with the full, empty schema; fails when the file exists.
    static std::unique_ptr<LibraryDatabase> create(
        const QString &path, const LibraryConfig &config, QString *error = nullptr);

    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase &) = delete;
    LibraryDatabase &operator=(const LibraryDatabase &) = delete;

    sqlite3 *handle() const { return m_db; }
    const LibraryConfig &config() const { return m_config; }
    const QString &path() const { return m_path; }
    // Whether the library file was opened for reading only: SQLite falls back to that when the
    // file cannot be opened for writing (its permissions, an immutable file, a read-only mount).
    bool readOnly() const;

    // The statements the SQL object sends, each a single statement (checked before it is kept).
    StatementStore &sqlObjectStatements() { return m_sqlObjectStatements; }

    // Runs SQLite statements (separated by ';') that return no rows.
    bool exec(const QString &sql, QString *error = nullptr);
    // Runs one SQLite statement with positional parameters (?1, ?2 ...) and collects its rows.
    bool query(const QString &sql, const QVariantList &params, std::vector<QVariantList> *rows,
        QString *error = nullptr);
    // query() handing each row to `row` while it is the statement's current row, for reads of
    // many rows whose columns are wanted as plain values (sqlite3_column_int, _text ...).
    bool eachRow(const QString &sql, const QVariantList &params,
        const std::function<void(sqlite3_stmt *)> &row, QString *error = nullptr);

    // query() for reads that depend only on the library's schema and on its configuration
    // tables (DOCSCOLUMN, STANDIN_FORM_COLUMNS, STANDIN_POLICIES): the rows are kept and read
    // again only once the schema or one of those tables may have changed, through this
    // connection or another.
    bool configurationQuery(const QString &sql, const QVariantList &params,
        std::vector<QVariantList> *rows, QString *error = nullptr);
    // A number that stays the same while what configurationQuery() keeps stays valid, and is
    // never used again once it is not (by no connection of the process); nothing while a change
    // of the configuration by this connection is not yet committed. Values derived from the
    // configuration can be kept under it.
    std::optional<quint64> configurationGeneration();
    // While one lives, configuration reads check only once whether the configuration changed:
    // for reads that belong together and run no statement that changes the schema between them.
    class ConfigurationReads {
    public:
        explicit ConfigurationReads(LibraryDatabase &db);
        ~ConfigurationReads();
        ConfigurationReads(const ConfigurationReads &) = delete;
        ConfigurationReads &operator=(const ConfigurationReads &) = delete;

    private:
        LibraryDatabase &m_db;
    };

    // A new key from the library's SYSTEMKEY sequence: positive, 32-bit, held by no SYSTEM_ID of
    // any table. 0 on failure. The DM objects number their own rows from the same sequence.
    qint32 nextKey(QString *error = nullptr);

    // The date kind of TABLE.COLUMN (upper case, no owner): ACTIVITYLOG.START_DATE and
    // START_TIME, and the custom PROFILE/PROJECT columns by their DOCSCOLUMN.CMSTYPE.
    ColumnKind columnKind(const QString &table, const QString &column);
    // Whether [SCHEMA.]TABLE.COLUMN is declared NOT NULL (no schema: the table the name finds
    // first); False for a view, an unknown table or column, or when it cannot be read.
    bool notNullColumn(const QString &schema, const QString &table, const QString &column);

    // Oracle libraries store an empty text as NULL whatever writes it: every table of the schema
    // gets the stand-in's triggers that turn '' into NULL (rows already holding '' are changed
    // once). Creating a library, adding a column or the settings table and opening the file keep
    // them up to date; call it after creating a table by other means. Nothing to do on the T-SQL
    // kinds.
    bool refreshEmptyTextRules(QString *error = nullptr);

    // Creates the optional KEST_SETTINGS table and lists it in DOCSTABLE.
    bool createKestSettings(QString *error = nullptr);
    // Adds a custom column to a table (PROFILE and PROJECT share theirs by name, so callers add it
    // to both) with the definition its CMSTYPE implies.
    bool addColumn(
        const QString &table, const QString &column, int cmsType, QString *error = nullptr);

private:
    LibraryDatabase(sqlite3 *db, QString path, LibraryConfig config);
    static std::unique_ptr<LibraryDatabase> connect(
        const QString &path, const LibraryConfig &config, QString *error);
    bool createSchema(QString *error);
    void addMissingIndexes();
    // The key sequence's statements, the in-use checks listing every table with a SYSTEM_ID.
    bool prepareKeyStatements(QString *error);
    bool keyInUse(qint64 key);
    qint64 largestKeyInUse(); // 0 when none is or it cannot be read

    sqlite3 *m_db = nullptr;
    QString m_path;
    LibraryConfig m_config;
    QString m_schema; // the owner, quoted as an identifier
    QByteArray m_schemaName; // the owner as SQLite names the attached file

    // The key sequence's statements, prepared again when the schema has changed.
    Statement m_takeKey;
    Statement m_keyInUse;
    Statement m_maxKey;
    Statement m_raiseKey;

    // Statements run through query(), prepared once per text.
    StatementStore m_statements { 256 };
    StatementStore m_sqlObjectStatements { 1024 };

    // Rows of configurationQuery(), by statement and parameters, valid while the stamp holds.
    static void configurationChanged(
        void *self, int operation, const char *database, const char *table, sqlite3_int64 rowid);
    static int configurationWriteAuthorizer(
        void *self, int action, const char *table, const char *, const char *, const char *);
    enum class ConfigurationCheck { Kept, Uncommitted, Failed };
    // Drops the kept rows when the configuration may have changed since they were read.
    ConfigurationCheck checkConfiguration(QString *error);
    // The library file's change counter as this connection last saw it (SQLITE_FCNTL_DATA_VERSION).
    std::optional<unsigned> fileDataVersion() const;
    static int committing(void *self);
    static void rolledBack(void *self);
    QHash<QString, std::vector<QVariantList>> m_configurationRows;
    quint64 m_configurationGeneration = 0;
    std::optional<qint64> m_configurationStamp; // the data version
    // The file's change counter at the stamp, moved on by this connection's own commits alone.
    std::optional<unsigned> m_stampFileVersion;
    // A configuration table or the schema, by this connection in the open transaction.
    bool m_configurationWritten = false;
    int m_configurationReads = 0; // ConfigurationReads alive
    bool m_configurationChecked = false; // the stamp, since the outermost of them began

    // Custom date columns from DOCSCOLUMN, reloaded when the data changes.
    QHash<QString, ColumnKind> m_customKinds;
    std::optional<quint64> m_kindsGeneration;
};

// A savepoint on a library connection: nested in the transaction the caller opened, a transaction
// of its own otherwise. Rolled back when its scope ends unreleased (an early return, a throw).
class Savepoint {
public:
    explicit Savepoint(LibraryDatabase &db)
        : m_db(db)
    {
    }
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    // False, with the reason, when it cannot be opened.
    bool open(QString *error = nullptr);
    // Keeps what was done since it was opened (commits it when it is a transaction of its own);
    // nothing to do when it is not open.
    bool release(QString *error = nullptr);

private:
    LibraryDatabase &m_db;
    bool m_open = false;
};

// What `dm-admin init` needs to add a library to an installation.
struct NewLibrary {
    QString name;
    qint32 engineCode = 1;
    std::optional<Dialect> dialect; // required for engine 0, else implied by the engine code
    QString owner = QStringLiteral("DOCSADM");
    QString userId; // the operator; default: the login name in upper case
    QString primaryGroup = QStringLiteral("ADMINISTRATORS");
    QString databaseName; // default: the library name
    bool quotedIdentifier = true;
};

// The engine code a library really runs on (what REMOTE_LIBRARIES.DATABASE_ENGINE holds): the
// configured code, or for a library reporting 0 the usual code of its dialect.
qint32 actualEngineCode(const LibraryConfig &library);

// Creates the installation at `folder` when needed and adds a library holding the base rows: its
// own REMOTE_LIBRARIES row (0) and rows for the other libraries (which get a row for it), the
// 'FOLDER' application and document type, a form, the operator and a group with UNIV_ACCESS 255
// the operator belongs to. The first library becomes the primary and current library.
bool createLibrary(const QString &folder, const NewLibrary &spec, QString *error = nullptr);

} // namespace dm
