#include "dm/library_database.h"

#include "dm/engine_functions.h"
#include "dm/file_reading.h"
#include "dm/sql_tokens.h"

#include <QChar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>

namespace dm {

namespace {

// Marks a SQLite file as a DM library ("DMLB") and the version of its schema. Version 2: the
// upper() behind the name index maps one letter to one letter.
constexpr int applicationId = 0x444D4C42;
constexpr int schemaVersion = 2;

// The page cache of a library connection, in KiB. SQLite's default (2 MiB) holds a small share
// of a library of 100 MB and more, whose folder reads then go back to the file page by page; at
// this size such a conversion reads the file about 20 times less often, and twice the size saves
// little more. The cache grows only as pages are read, so a small library takes no more memory.
constexpr int libraryCacheKib = 32 * 1024;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// A plain SQL name (letters, digits and '_'), safe to write into a statement unquoted.
bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

// --- Unicode text functions -------------------------------------------------------------------

// Reads one code point from UTF-8; a malformed byte reads as U+DC00 + byte so it stays distinct.
char32_t nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || end - p < extra)
        return 0xDC00 + c;
    char32_t cp = c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0xDC00 + c;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return cp;
}

char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// Case-insensitive comparison that pads the shorter text with blanks, as SQL Server and Sybase
// compare character data.
int compareNoCase(void *, int n1, const void *s1, int n2, const void *s2)
{
    auto *a = static_cast<const unsigned char *>(s1);
    auto *b = static_cast<const unsigned char *>(s2);
    const unsigned char *endA = a + n1;
    const unsigned char *endB = b + n2;
    while (a < endA || b < endB) {
        const char32_t ca = a < endA ? foldCase(nextCodePoint(a, endA)) : U' ';
        const char32_t cb = b < endB ? foldCase(nextCodePoint(b, endB)) : U' ';
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

// UPPER as the engines have it: each letter becomes its single capital (simple case mapping), so a
// letter without one, like 'ß', stays as it is.
void unicodeUpper(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *text = sqlite3_value_text(argv[0]);
    if (!text)
        return; // NULL stays NULL
    const int n = sqlite3_value_bytes(argv[0]);
    bool ascii = true;
    for (int i = 0; i < n && ascii; ++i)
        ascii = text[i] < 0x80;
    if (ascii) {
        char *out = static_cast<char *>(sqlite3_malloc(n + 1));
        if (!out) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        for (int i = 0; i < n; ++i)
            out[i] = (text[i] >= 'a' && text[i] <= 'z') ? char(text[i] - 32) : char(text[i]);
        out[n] = 0;
        sqlite3_result_text(ctx, out, n, sqlite3_free);
        return;
    }
    const QString in = QString::fromUtf8(reinterpret_cast<const char *>(text), n);
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        char32_t c = in[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < in.size() && in[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(in[i], in[i + 1]);
            ++i;
        }
        const char32_t upper = QChar::toUpper(c);
        if (QChar::requiresSurrogates(upper)) {
            out += QChar(QChar::highSurrogate(upper));
            out += QChar(QChar::lowSurrogate(upper));
        } else {
            out += QChar(char16_t(upper));
        }
    }
    const QByteArray utf8 = out.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// --- schema -----------------------------------------------------------------------------------

struct ColumnSpec {
    const char *name;
    ColumnType type;
    const char *extra = ""; // NOT NULL, PRIMARY KEY
};

struct TableSpec {
    const char *name;
    std::vector<ColumnSpec> columns;
};

constexpr ColumnType I = ColumnType::Int;
constexpr ColumnType T = ColumnType::Text;
constexpr ColumnType D = ColumnType::DateTime;
constexpr const char *key = "NOT NULL PRIMARY KEY";
constexpr const char *notNull = "NOT NULL";

const std::vector<TableSpec> &systemTables()
{
    static const std::vector<TableSpec> tables = {
        { "PROFILE",
            { { "SYSTEM_ID", I, key }, { "DOCNUMBER", I, notNull }, { "DOCNAME", T },
                { "APPLICATION", I }, { "DOCUMENTTYPE", I }, { "AUTHOR", I, notNull },
                { "TYPIST", I, notNull }, { "FORM", I }, { "STORAGETYPE", T }, { "PATH", T },
                { "RETENTION", I }, { "ABSTRACT", T }, { "FULLTEXT", T }, { "EMAIL_SENT", T },
                { "EMAIL_RECEIVED", T }, { "DEFAULT_RIGHTS", I }, { "DESCRIPTION", T } } },
        { "FOLDER", { { "DOCNUMBER", I, notNull }, { "PATH", T } } },
        { "FOLDER_ITEM",
            { { "SYSTEM_ID", I, key }, { "DOCNUMBER", I }, { "PARENT", I }, { "PARENT_LIBRARY", I },
                { "LIBRARY", I }, { "NODE_TYPE", T }, { "DISPLAYNAME", T }, { "ISFIRST", T },
                { "NEXT", I } } },
        { "ROOT_OBJECT", { { "DOCNUMBER", I }, { "DISPLAYNAME", T }, { "NODE_TYPE", T } } },
        { "SECURITY", { { "PERSONORGROUP", I }, { "ACCESSRIGHTS", I, notNull }, { "THING", I } } },
        { "PROJECT",
            { { "SYSTEM_ID", I, key }, { "DESCRIPTION", T }, { "PROFILE_ID", I },
                { "ICONIZED", T } } },
        { "PROJECT_COMPONENTS",
            { { "PROJECT_ID", I }, { "LINK", I }, { "TYPE", T }, { "LIBRARY", I },
                { "DESCRIPTION", T }, { "COMP_ORDER", I } } },
        { "PEOPLE",
            { { "SYSTEM_ID", I, key }, { "USER_ID", T, notNull }, { "FULL_NAME", T },
                { "PRIMARY_LIB", I } } },
        { "GROUPS", { { "SYSTEM_ID", I, key }, { "GROUP_ID", T }, { "UNIV_ACCESS", I } } },
        { "PEOPLEGROUPS", { { "PEOPLE_SYSTEM_ID", I }, { "GROUPS_SYSTEM_ID", I } } },
        { "APPS", { { "SYSTEM_ID", I, key }, { "APPLICATION", T } } },
        { "DOCUMENTTYPES", { { "SYSTEM_ID", I, key }, { "TYPE_ID", T } } },
        { "FORMS", { { "SYSTEM_ID", I, key }, { "FORM_NAME", T } } },
        { "ACTIVITYLOG",
            { { "SYSTEM_ID", I, key }, { "DOCNUMBER", I }, { "ACTIVITY_TYPE", I },
                { "ACTIVITY_DESC", T }, { "START_DATE", D }, { "START_TIME", D }, { "AUTHOR", I },
                { "TYPIST", I }, { "APPLICATION", I } } },
        { "REMOTE_LIBRARIES",
            { { "SYSTEM_ID", I, key }, { "LIBRARY_NAME", T }, { "DATABASE_ENGINE", I },
                { "OWNER", T }, { "DATABASE_NAME", T } } },
        { "REGISTRY",
            { { "SYSTEM_ID", I, key }, { "DATA", T }, { "TYPE", T }, { "ENTITYSCOPE", T },
                { "ENTITYID", I }, { "NAME", T }, { "DATATYPE", T } } },
        { "DOCSCOLUMN",
            { { "TBNAME", T }, { "COLNAME", T }, { "FTBNAME", T }, { "CMSTYPE", I },
                { "CMSKEY", T } } },
        { "DOCSTABLE", { { "TABLE_NAME", T } } },
    };
    return tables;
}

const TableSpec &kestSettingsTable()
{
    static const TableSpec table { "KEST_SETTINGS",
        { { "MASTER_KEY", T }, { "SECTION_KEY", T }, { "SUB_KEY", T }, { "CHAR_VAL", T },
            { "INT_VAL", I } } };
    return table;
}

// The stand-in's own tables: the key sequence, the profile form's columns, per-user profile
// defaults and policies.
const std::vector<TableSpec> &standInTables()
{
    static const std::vector<TableSpec> tables = {
        { "STANDIN_KEYS", { { "KEY_NAME", T, key }, { "NEXT_VALUE", I, notNull } } },
        { "STANDIN_FORM_COLUMNS",
            { { "FORM", I, notNull }, { "COLUMN_NAME", T, notNull }, { "PROPERTY_NAME", T },
                { "COLUMN_ORDER", I }, { "REQUIRED", T } } },
        { "STANDIN_PROFILE_DEFAULTS",
            { { "PEOPLE_SYSTEM_ID", I, notNull }, { "PROPERTY_NAME", T, notNull },
                { "VALUE", T } } },
        { "STANDIN_POLICIES",
            { { "POLICY_NAME", T, notNull }, { "PERSONORGROUP", I }, { "INT_VAL", I },
                { "CHAR_VAL", T } } },
    };
    return tables;
}

struct IndexSpec {
    const char *name;
    const char *table;
    const char *columns;
    bool unique = false;
    const char *where = nullptr; // a partial index: only the rows that meet it
};

const std::vector<IndexSpec> &indexes()
{
    static const std::vector<IndexSpec> list = {
        { "PROFILE_DOCNUMBER", "PROFILE", "DOCNUMBER", true },
        { "PROFILE_UPPER_DOCNAME", "PROFILE", "upper(DOCNAME)" },
        { "PROFILE_DOCNAME", "PROFILE", "DOCNAME" },
        { "PROFILE_APPLICATION", "PROFILE", "APPLICATION" },
        // A folder looked up by its name and application: without these the application's index,
        // which holds every folder, looks the equal match.
        { "PROFILE_UPPER_DOCNAME_APP", "PROFILE", "upper(DOCNAME), APPLICATION" },
        { "PROFILE_DOCNAME_APP", "PROFILE", "DOCNAME, APPLICATION" },
        { "FOLDER_DOCNUMBER", "FOLDER", "DOCNUMBER", true },
        // A folder's items in display order, read from the index alone: the folder's re-sort reads
        // them all after every item filed, and the chain's links are all a save needs. It replaces
        // FOLDER_ITEM_PARENT (PARENT, DISPLAYNAME), its prefix, which older libraries keep.
        { "FOLDER_ITEM_PARENT_ORDER", "FOLDER_ITEM",
            "PARENT, DISPLAYNAME, SYSTEM_ID, \"NEXT\", ISFIRST" },
        { "FOLDER_ITEM_HEADS", "FOLDER_ITEM", "PARENT, ISFIRST, DISPLAYNAME" },
        // A folder's whole contents, every column its item list gives, for the stand-in's own read
        // alone: an owner's root folder holds all of that owner's projects. The condition holds for
        // every row the read can want, but a statement must name it to use the index, so the
        // program's statements keep their plans and the order of their rows.
        { "FOLDER_ITEM_CONTENTS", "FOLDER_ITEM",
            "PARENT, SYSTEM_ID, DOCNUMBER, LIBRARY, NODE_TYPE, DISPLAYNAME, ISFIRST, \"NEXT\"",
            false, "typeof(PARENT) = 'integer'" },
        // The row that links to a removed item, found the same way by the stand-in alone.
        { "FOLDER_ITEM_PREVIOUS", "FOLDER_ITEM", "PARENT, \"NEXT\"", false,
            "typeof(PARENT) = 'integer'" },
        { "FOLDER_ITEM_DOCNUMBER", "FOLDER_ITEM", "DOCNUMBER, PARENT" },
        { "FOLDER_ITEM_NODE", "FOLDER_ITEM", "NODE_TYPE, LIBRARY, DOCNUMBER" },
        // A sub-folder looked up by its parent, type and library: led by the parent, so the
        // look-up reads that folder's items, not every folder item of the library as the node
        // index (which matches more of the conditions) would. DOCNUMBER last keeps the order in
        // which the node index handed out equal matches.
        { "FOLDER_ITEM_PARENT_NODE", "FOLDER_ITEM", "PARENT, NODE_TYPE, LIBRARY, DOCNUMBER" },
        // A sub-folder looked up by its name as well: the parent alone leaves every folder in it to
        // be read, and an owner's root folder holds all of that owner's converted projects. Equal
        // matches still come in the order of their library and number.
        { "FOLDER_ITEM_PARENT_NAME", "FOLDER_ITEM",
            "PARENT, NODE_TYPE, upper(DISPLAYNAME), LIBRARY, DOCNUMBER" },
        // The same for the folders that hold given folders, looked up by their numbers and type.
        { "FOLDER_ITEM_DOCNUMBER_NODE", "FOLDER_ITEM", "DOCNUMBER, NODE_TYPE, LIBRARY" },
        { "ROOT_OBJECT_DOCNUMBER", "ROOT_OBJECT", "DOCNUMBER" },
        { "SECURITY_THING", "SECURITY", "THING, PERSONORGROUP" },
        { "SECURITY_TRUSTEE", "SECURITY", "PERSONORGROUP, ACCESSRIGHTS, THING" },
        { "PROJECT_PROFILE_ID", "PROJECT", "PROFILE_ID" },
        { "PROJECT_COMPONENTS_PROJECT", "PROJECT_COMPONENTS", "PROJECT_ID" },
        { "PROJECT_COMPONENTS_LINK", "PROJECT_COMPONENTS", "LINK" },
        { "PROJECT_COMPONENTS_TYPE", "PROJECT_COMPONENTS", "TYPE, LINK" },
        { "PEOPLE_USER_ID", "PEOPLE", "USER_ID", true },
        { "GROUPS_GROUP_ID", "GROUPS", "GROUP_ID" },
        { "PEOPLEGROUPS_PEOPLE", "PEOPLEGROUPS", "PEOPLE_SYSTEM_ID" },
        { "ACTIVITYLOG_DOCNUMBER", "ACTIVITYLOG", "DOCNUMBER, START_DATE" },
        { "REGISTRY_ENTITYID", "REGISTRY", "ENTITYID" },
        // A workspace's order numbers, one property of each of its entries: without it every
        // property of every entry is read. Equal matches keep the order the entity's index gives.
        { "REGISTRY_NAME_ENTITYID", "REGISTRY", "upper(NAME), ENTITYID" },
    };
    return list;
}

QString createIndexSql(const QString &schema, const IndexSpec &index)
{
    return QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)%6")
        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), schema,
            QLatin1String(index.name), QLatin1String(index.table), QLatin1String(index.columns),
            index.where ? QStringLiteral(" WHERE ") + QLatin1String(index.where) : QString());
}

QString createTableSql(const QString &schema, const TableSpec &table, Dialect dialect)
{
    QStringList columns;
    for (const ColumnSpec &c : table.columns) {
        QString def = columnDefinition(QLatin1String(c.name), c.type, dialect);
        if (*c.extra) {
            // The constraint goes right after the type so the checks follow it.
            const int typeEnd = def.indexOf(QLatin1Char(' '), int(std::strlen(c.name)) + 1);
            def.insert(
                typeEnd < 0 ? def.size() : typeEnd, QLatin1Char(' ') + QLatin1String(c.extra));
        }
        columns << def;
    }
    return QStringLiteral("CREATE TABLE %1.%2 (%3) STRICT")
        .arg(schema, QLatin1String(table.name), columns.join(QLatin1String(", ")));
}

bool stepToEnd(sqlite3_stmt *stmt)
{
    const StatementRun run(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) { }
    return rc == SQLITE_DONE;
}

bool bindValue(sqlite3_stmt *stmt, int index, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, index, v.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, v.toDouble()) == SQLITE_OK;
    default: {
        const QByteArray text = v.toString().toUtf8();
        return sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT)
            == SQLITE_OK;
    }
    }
}

} // namespace

bool registerLibraryFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return sqlite3_create_function_v2(
               db, "upper", 1, flags, nullptr, unicodeUpper, nullptr, nullptr, nullptr)
        == SQLITE_OK
        && sqlite3_create_collation_v2(
               db, textCollation, SQLITE_UTF8, nullptr, compareNoCase, nullptr)
        == SQLITE_OK
        && registerEngineFunctions(db);
}

QString columnDefinition(const QString &column, ColumnType type, Dialect dialect)
{
    switch (type) {
    case ColumnType::Int:
        // Named so that a violation reads as the engine's arithmetic overflow.
        return QStringLiteral("%1 INT CONSTRAINT DMINT_%1 CHECK (%1 BETWEEN -2147483648 AND "
                              "2147483647)")
            .arg(column);
    case ColumnType::DateTime:
        // Named so that a violation reads as the engine's date conversion error.
        return QStringLiteral(
            "%1 TEXT CONSTRAINT DMDATE_%1 CHECK (%1 IS NULL OR datetime(julianday(%1)) IS %1)")
            .arg(column);
    case ColumnType::Text:
        break;
    }
    if (isTransactSql(dialect))
        return QStringLiteral("%1 TEXT COLLATE %2").arg(column, QLatin1String(textCollation));
    return QStringLiteral("%1 TEXT").arg(column);
}

ColumnType columnTypeForCmsType(int cmsType)
{
    switch (cmsType) {
    case 1:
    case 2:
    case 8:
        return ColumnType::DateTime;
    case 4:
        return ColumnType::Int;
    default:
        return ColumnType::Text;
    }
}

QVariantList rowValues(sqlite3_stmt *stmt)
{
    const int columns = sqlite3_column_count(stmt);
    QVariantList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c)
        row << columnValue(stmt, c);
    return row;
}

QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(stmt, column);
        if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max())
            return QVariant(qint32(v));
        return QVariant(qint64(v));
    }
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        const unsigned char *text = sqlite3_column_text(stmt, column);
        const int bytes = sqlite3_column_bytes(stmt, column);
        if (bytes == 1 && text[0] < 0x80)
            return QVariant(sql::asciiCharacter(text[0]));
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(text), bytes));
    }
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
            sqlite3_column_bytes(stmt, column)));
    default:
        return QVariant();
    }
}

QString lastError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// --- LibraryDatabase ----------------------------------------------------------------------------

LibraryDatabase::LibraryDatabase(sqlite3 *db, QString path, LibraryConfig config)
    : m_db(db)
    , m_path(std::move(path))
    , m_config(std::move(config))
    , m_schema(sql::quotedName(m_config.owner))
    , m_schemaName(m_config.owner.toUtf8())
{
}

LibraryDatabase::~LibraryDatabase()
{
    for (Statement *s : { &m_takeKey, &m_keyInUse, &m_maxKey, &m_raiseKey })
        *s = {};
    m_statements.clear();
    m_sqlObjectStatements.clear();
    sqlite3_close_v2(m_db);
}

bool LibraryDatabase::readOnly() const
{
    return sqlite3_db_readonly(m_db, m_schemaName.constData()) == 1;
}

std::unique_ptr<LibraryDatabase> LibraryDatabase::connect(
    const QString &path, const LibraryConfig &config, QString *error)
{
    if (!isPlainName(config.owner)
        || config.owner.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0
        || config.owner.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0) {
        setError(error, QStringLiteral("'%1' is not a valid schema owner").arg(config.owner));
        return nullptr;
    }
    sqlite3 *db = nullptr;
    // A connection is used by one thread at a time (the program runs on one), so SQLite need not
    // take the connection's lock for every call: it was taken twice for each column read.
    if (sqlite3_open_v2(":memory:", &db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        setError(error, db ? lastError(db) : QStringLiteral("out of memory"));
        sqlite3_close_v2(db);
        return nullptr;
    }
    std::unique_ptr<LibraryDatabase> lib(new LibraryDatabase(db, path, config));
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);
    if (!registerLibraryFunctions(db)) {
        setError(error, lastError(db));
        return nullptr;
    }
    sqlite3_update_hook(db, &LibraryDatabase::configurationChanged, lib.get());
    sqlite3_set_authorizer(db, &LibraryDatabase::configurationWriteAuthorizer, lib.get());
    sqlite3_commit_hook(db, &LibraryDatabase::committing, lib.get());
    sqlite3_rollback_hook(db, &LibraryDatabase::rolledBack, lib.get());
    Statement attach;
    const QByteArray attachSql
        = QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(lib->m_schema).toUtf8();
    const QByteArray file = QFile::encodeName(path);
    bool ok = attach.prepare(db, attachSql) == SQLITE_OK
        && sqlite3_bind_text(attach.get(), 1, file.constData(), -1, SQLITE_TRANSIENT) == SQLITE_OK
        && sqlite3_step(attach.get()) == SQLITE_DONE;
    attach = {};
    QString reason = ok ? QString() : lastError(db);
    if (!ok
        || !lib->exec(
            QStringLiteral("PRAGMA %1.journal_mode = WAL; PRAGMA %1.synchronous = NORMAL; "
                           "PRAGMA %1.cache_size = -%2")
                .arg(lib->m_schema)
                .arg(libraryCacheKib),
            &reason)) {
        setError(error, QStringLiteral("Cannot open %1: %2").arg(path, reason));
        return nullptr;
    }
    // Oracle's LIKE tells upper from lower case; SQLite's does not unless told so.
    if (config.dialect == Dialect::Oracle
        && !lib->exec(QStringLiteral("PRAGMA case_sensitive_like = ON"), error))
        return nullptr;
    return lib;
}

std::unique_ptr<LibraryDatabase> LibraryDatabase::open(
    const QString &path, const LibraryConfig &config, QString *error)
{
    if (const QString wrong = notARegularFile(path); !wrong.isEmpty()) {
        setError(error, QStringLiteral("The library file %1 %2").arg(path, wrong));
        return nullptr;
    }
    auto lib = connect(path, config, error);
    if (!lib)
        return nullptr;
    std::vector<QVariantList> rows;
    if (!lib->query(
            QStringLiteral("PRAGMA %1.application_id").arg(lib->m_schema), {}, &rows, error))
        return nullptr;
    if (rows.empty() || rows[0].value(0).toInt() != applicationId) {
        setError(error, QStringLiteral("%1 is not a DM library database").arg(path));
        return nullptr;
    }
    rows.clear();
    if (!lib->query(QStringLiteral("PRAGMA %1.user_version").arg(lib->m_schema), {}, &rows, error))
        return nullptr;
    if (rows.empty() || rows[0].value(0).toInt() < schemaVersion) {
        // An earlier upper() built the name index: build it again with this one.
        if (!lib->exec(QStringLiteral("BEGIN IMMEDIATE; REINDEX %1.PROFILE_UPPER_DOCNAME; "
                                      "PRAGMA %1.user_version = %2; COMMIT")
                           .arg(lib->m_schema)
                           .arg(schemaVersion),
                error)) {
            lib->exec(QStringLiteral("ROLLBACK"));
            return nullptr;
        }
    }
    lib->addMissingIndexes();
    if (!lib->refreshEmptyTextRules(error))
        return nullptr;
    QString catalogueError;
    if (!installCatalogue(lib->m_db, config.dialect, config.owner, &catalogueError)) {
        setError(error, catalogueError);
        return nullptr;
    }
    return lib;
}

std::unique_ptr<LibraryDatabase> LibraryDatabase::create(
    const QString &path, const LibraryConfig &config, QString *error)
{
    if (QFileInfo::exists(path)) {
        setError(error, QStringLiteral("The library file %1 already exists").arg(path));
        return nullptr;
    }
    auto lib = connect(path, config, error);
    if (!lib)
        return nullptr;
    bool made = lib->createSchema(error);
    if (made) {
        QString catalogueError;
        made = installCatalogue(lib->m_db, config.dialect, config.owner, &catalogueError);
        if (!made)
            setError(error, catalogueError);
    }
    if (!made) {
        lib.reset();
        for (const char *suffix : { "", "-wal", "-shm", "-journal" })
            QFile::remove(path + QLatin1String(suffix));
        return nullptr;
    }
    return lib;
}

void LibraryDatabase::addMissingIndexes()
{
    std::vector<QVariantList> rows;
    if (!query(
            QStringLiteral("SELECT name FROM %1.sqlite_schema WHERE type = 'index'").arg(m_schema),
            {}, &rows))
        return;
    QSet<QString> present;
    for (const QVariantList &row : rows)
        present.insert(row[0].toString().toUpper());
    QStringList sql;
    for (const IndexSpec &i : indexes())
        if (!present.contains(QLatin1String(i.name)))
            sql << createIndexSql(m_schema, i);
    if (sql.isEmpty())
        return;
    // A library made before an index was added to the schema gets it now. Indexes only make
    // look-ups faster: a file that cannot take it (read-only, held by another program) still
    // opens as it is.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE; %1; COMMIT").arg(sql.join(QLatin1String("; ")))))
        exec(QStringLiteral("ROLLBACK"));
}

bool LibraryDatabase::createSchema(QString *error)
{
    QStringList sql { QStringLiteral("BEGIN") };
    for (const TableSpec &t : systemTables())
        sql << createTableSql(m_schema, t, m_config.dialect);
    for (const TableSpec &t : standInTables())
        sql << createTableSql(m_schema, t, m_config.dialect);
    for (const IndexSpec &i : indexes())
        sql << createIndexSql(m_schema, i);
    for (const TableSpec &t : systemTables())
        sql << QStringLiteral("INSERT INTO %1.DOCSTABLE (TABLE_NAME) VALUES ('%2')")
                   .arg(m_schema, QLatin1String(t.name));
    sql << QStringLiteral(
        "INSERT INTO %1.STANDIN_KEYS (KEY_NAME, NEXT_VALUE) VALUES ('SYSTEMKEY', 1)")
               .arg(m_schema)
        << QStringLiteral("PRAGMA %1.application_id = %2").arg(m_schema).arg(applicationId)
        << QStringLiteral("PRAGMA %1.user_version = %2").arg(m_schema).arg(schemaVersion)
        << QStringLiteral("COMMIT");
    if (!exec(sql.join(QLatin1String(";\n")), error)) {
        exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return refreshEmptyTextRules(error);
}

bool LibraryDatabase::createKestSettings(QString *error)
{
    if (!exec(QStringLiteral("BEGIN; %1; INSERT INTO %2.DOCSTABLE (TABLE_NAME) VALUES "
                             "('KEST_SETTINGS'); COMMIT")
                  .arg(createTableSql(m_schema, kestSettingsTable(), m_config.dialect), m_schema),
            error)) {
        exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return refreshEmptyTextRules(error);
}

bool LibraryDatabase::addColumn(
    const QString &table, const QString &column, int cmsType, QString *error)
{
    if (!isPlainName(table) || !isPlainName(column)) {
        setError(error, QStringLiteral("'%1.%2' is not a valid column name").arg(table, column));
        return false;
    }
    return exec(QStringLiteral("ALTER TABLE %1.%2 ADD COLUMN %3")
                    .arg(m_schema, table,
                        columnDefinition(column, columnTypeForCmsType(cmsType), m_config.dialect)),
               error)
        && refreshEmptyTextRules(error);
}

bool LibraryDatabase::exec(const QString &sql, QString *error)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        setError(error, message ? QString::fromUtf8(message) : lastError(m_db));
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool LibraryDatabase::query(
    const QString &sql, const QVariantList &params, std::vector<QVariantList> *rows, QString *error)
{
    if (!rows)
        return eachRow(sql, params, {}, error);
    return eachRow(
        sql, params, [rows](sqlite3_stmt *stmt) { rows->push_back(rowValues(stmt)); }, error);
}

bool LibraryDatabase::eachRow(const QString &sql, const QVariantList &params,
    const std::function<void(sqlite3_stmt *)> &row, QString *error)
{
    // The DM objects send the same few statement texts for every profile and folder; parsing them
    // again each time cost more than running them.
    const QByteArray text = sql.toUtf8();
    Statement fresh;
    sqlite3_stmt *stmt = m_statements.find(text);
    if (!stmt) {
        if (fresh.prepare(m_db, text, SQLITE_PREPARE_PERSISTENT) != SQLITE_OK) {
            setError(error, lastError(m_db));
            return false;
        }
        stmt = m_statements.keep(text, fresh);
    }
    // Reset however the run ends: a statement left part-way would hold the library's read lock.
    const StatementRun run(stmt);
    for (int i = 0; i < params.size(); ++i)
        bindValue(stmt, i + 1, params[i]);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (row)
            row(stmt);
    }
    if (rc != SQLITE_DONE)
        setError(error, lastError(m_db));
    return rc == SQLITE_DONE;
}

sqlite3_stmt *StatementStore::find(const QByteArray &text) const
{
    const auto found = m_kept.find(text);
    if (found == m_kept.end() || sqlite3_stmt_busy(found->second.get()))
        return nullptr;
    return found->second.get();
}

sqlite3_stmt *StatementStore::keep(const QByteArray &text, Statement &stmt)
{
    if (!stmt || m_kept.contains(text))
        return stmt.get(); // nothing to keep, or one is kept and running: this one serves the run
    if (qsizetype(m_kept.size()) >= m_largest)
        clear();
    return m_kept.emplace(text, std::move(stmt)).first->second.get();
}

void StatementStore::clear()
{
    // A statement still running belongs to a call further out, which goes on stepping it.
    std::erase_if(m_kept, [](const auto &kept) { return !sqlite3_stmt_busy(kept.second.get()); });
}

namespace {

bool isConfigurationTable(const char *table)
{
    return table
        && (sqlite3_stricmp(table, "DOCSCOLUMN") == 0
            || sqlite3_stricmp(table, "STANDIN_FORM_COLUMNS") == 0
            || sqlite3_stricmp(table, "STANDIN_POLICIES") == 0);
}

// Whether an action that a statement being prepared takes changes a schema.
bool changesSchema(int action)
{
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return true;
    default:
        return false;
    }
}

} // namespace

void LibraryDatabase::configurationChanged(
    void *self, int, const char *, const char *table, sqlite3_int64)
{
    if (isConfigurationTable(table))
        static_cast<LibraryDatabase *>(self)->m_configurationWritten = true;
}

int LibraryDatabase::configurationWriteAuthorizer(
    void *self, int action, const char *table, const char *, const char *, const char *)
{
    // This connection's own schema changes do not show in the data version: they are seen here,
    // as their statements are prepared (SQLite prepares a statement again after any schema change,
    // so one that changes the schema is always seen before it runs).
    if (changesSchema(action))
        static_cast<LibraryDatabase *>(self)->m_configurationWritten = true;
    // Emptying a whole table at once would pass the row hook by: delete row by row instead.
    if (action == SQLITE_DELETE && isConfigurationTable(table))
        return SQLITE_IGNORE;
    return SQLITE_OK;
}

LibraryDatabase::ConfigurationReads::ConfigurationReads(LibraryDatabase &db)
    : m_db(db)
{
    ++m_db.m_configurationReads;
}

LibraryDatabase::ConfigurationReads::~ConfigurationReads()
{
    if (--m_db.m_configurationReads == 0)
        m_db.m_configurationChecked = false;
}

LibraryDatabase::ConfigurationCheck LibraryDatabase::checkConfiguration(QString *error)
{
    if (m_configurationWritten) {
        // Until its transaction ends a change may still be undone: nothing is kept meanwhile.
        if (!sqlite3_get_autocommit(m_db))
            return ConfigurationCheck::Uncommitted;
        m_configurationWritten = false;
        m_configurationStamp.reset();
        m_configurationChecked = false;
    }
    if (!m_configurationChecked) {
        // Inside a read transaction the file's change counter shows every commit of this
        // snapshot, another connection's as well as this one's, and this one's are counted off
        // as they end (committing): while it stands at the stamp's, nothing another
        // connection committed has come into view since. Outside one, the counter has not yet
        // looked at the file.
        const bool unmoved = m_configurationStamp && m_stampFileVersion
            && sqlite3_txn_state(m_db, m_schemaName.constData()) != SQLITE_TXN_NONE
            && fileDataVersion() == m_stampFileVersion;
        if (!unmoved) {
            // What other connections committed, their schema changes included, moves the data
            // version; what this connection changes is seen as it happens (the row hook and
            // the authorizer).
            std::vector<QVariantList> dataVersion;
            if (!query(QStringLiteral("PRAGMA %1.data_version").arg(m_schema), {}, &dataVersion,
                    error))
                return ConfigurationCheck::Failed;
            const qint64 stamp = dataVersion.empty() ? -1 : dataVersion[0].value(0).toLongLong();
            // Read in the snapshot the pragma read: the counter looks at the file only when a
            // read transaction begins.
            m_stampFileVersion = fileDataVersion();
            if (m_configurationStamp != stamp) {
                m_configurationRows.clear();
                m_configurationStamp = stamp;
                // Numbered across every connection of the process: what one connection kept
                // under a number never matches another's, even one opened where a closed one
                // was.
                static std::atomic<quint64> generations { 0 };
                m_configurationGeneration = ++generations;
            }
        }
        m_configurationChecked = m_configurationReads > 0;
    }
    return ConfigurationCheck::Kept;
}

std::optional<unsigned> LibraryDatabase::fileDataVersion() const
{
    unsigned version = 0;
    if (sqlite3_file_control(m_db, m_schemaName.constData(), SQLITE_FCNTL_DATA_VERSION, &version)
        != SQLITE_OK)
        return std::nullopt;
    return version;
}

int LibraryDatabase::committing(void *self)
{
    // Each commit of the library file moves its counter one step, whether it changed rows or not,
    // and a commit of another connection that came into view when the transaction began has
    // moved it already.
    auto *lib = static_cast<LibraryDatabase *>(self);
    if (lib->m_stampFileVersion
        && sqlite3_txn_state(lib->m_db, lib->m_schemaName.constData()) == SQLITE_TXN_WRITE)
        ++*lib->m_stampFileVersion;
    return 0;
}

void LibraryDatabase::rolledBack(void *self)
{
    // Also after a commit that failed past its hook: the count taken there no longer holds.
    static_cast<LibraryDatabase *>(self)->m_stampFileVersion.reset();
}

std::optional<quint64> LibraryDatabase::configurationGeneration()
{
    if (checkConfiguration(nullptr) != ConfigurationCheck::Kept)
        return std::nullopt;
    return m_configurationGeneration;
}

bool LibraryDatabase::configurationQuery(
    const QString &sql, const QVariantList &params, std::vector<QVariantList> *rows, QString *error)
{
    switch (checkConfiguration(error)) {
    case ConfigurationCheck::Failed:
        return false;
    case ConfigurationCheck::Uncommitted:
        return query(sql, params, rows, error);
    case ConfigurationCheck::Kept:
        break;
    }
    QString key = sql;
    for (const QVariant &param : params)
        key += QLatin1Char('\0') + QString::number(param.typeId()) + QLatin1Char(':')
            + param.toString();
    const auto found = m_configurationRows.constFind(key);
    if (found != m_configurationRows.constEnd()) {
        if (rows)
            rows->insert(rows->end(), found->begin(), found->end());
        return true;
    }
    std::vector<QVariantList> fresh;
    if (!query(sql, params, &fresh, error))
        return false;
    if (rows)
        rows->insert(rows->end(), fresh.begin(), fresh.end());
    m_configurationRows.insert(key, std::move(fresh));
    return true;
}

bool LibraryDatabase::prepareKeyStatements(QString *error)
{
    for (Statement *s : { &m_takeKey, &m_keyInUse, &m_maxKey, &m_raiseKey })
        *s = {};
    std::vector<QVariantList> rows;
    if (!query(QStringLiteral("SELECT m.name FROM %1.sqlite_schema m WHERE m.type = 'table' AND "
                              "EXISTS (SELECT 1 FROM pragma_table_info(m.name, '%2') c "
                              "WHERE upper(c.name) = 'SYSTEM_ID') ORDER BY m.name")
                   .arg(m_schema, QString(m_config.owner)),
            {}, &rows, error))
        return false;
    QStringList inUse, maxima;
    for (const QVariantList &row : rows) {
        const QString table = m_schema + QLatin1Char('.') + sql::quotedName(row[0].toString());
        inUse << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE SYSTEM_ID = ?1)").arg(table);
        maxima << QStringLiteral("SELECT max(SYSTEM_ID) AS m FROM %1").arg(table);
    }
    if (inUse.isEmpty()) {
        inUse << QStringLiteral("0");
        maxima << QStringLiteral("SELECT 0 AS m");
    }
    const QString sql[] = {
        QStringLiteral("UPDATE %1.STANDIN_KEYS SET NEXT_VALUE = NEXT_VALUE + 1 "
                       "WHERE KEY_NAME = 'SYSTEMKEY' RETURNING NEXT_VALUE - 1")
            .arg(m_schema),
        QStringLiteral("SELECT ") + inUse.join(QLatin1String(" OR ")),
        QStringLiteral("SELECT max(m) FROM (%1)").arg(maxima.join(QLatin1String(" UNION ALL "))),
        QStringLiteral("UPDATE %1.STANDIN_KEYS SET NEXT_VALUE = max(NEXT_VALUE, ?1) "
                       "WHERE KEY_NAME = 'SYSTEMKEY'")
            .arg(m_schema),
    };
    Statement *targets[] = { &m_takeKey, &m_keyInUse, &m_maxKey, &m_raiseKey };
    for (int i = 0; i < 4; ++i) {
        if (targets[i]->prepare(m_db, sql[i].toUtf8(), SQLITE_PREPARE_PERSISTENT) != SQLITE_OK) {
            setError(error, lastError(m_db));
            return false;
        }
    }
    return true;
}

qint32 LibraryDatabase::nextKey(QString *error)
{
    if (!m_takeKey && !prepareKeyStatements(error))
        return 0;
    constexpr qint64 largest = std::numeric_limits<qint32>::max();
    for (int attempt = 0; attempt < 100; ++attempt) {
        qint64 key = 0;
        {
            sqlite3_stmt *take = m_takeKey.get();
            const StatementRun run(take);
            const int rc = sqlite3_step(take);
            if (rc != SQLITE_ROW) {
                setError(error,
                    rc == SQLITE_DONE ? QStringLiteral("The SYSTEMKEY sequence is missing")
                                      : lastError(m_db));
                return 0;
            }
            key = sqlite3_column_int64(take, 0);
            if (!stepToEnd(take)) {
                setError(error, lastError(m_db));
                return 0;
            }
        }
        // SQLite prepares a statement again after any change of the schema, by this connection or
        // another, a rolled-back one included: the tables that may hold keys are listed afresh.
        if (sqlite3_stmt_status(m_takeKey.get(), SQLITE_STMTSTATUS_REPREPARE, 0) != 0
            && !prepareKeyStatements(error))
            return 0;
        if (key <= 0 || key > largest) {
            setError(error, QStringLiteral("The SYSTEMKEY sequence is exhausted"));
            return 0;
        }
        if (!keyInUse(key))
            return qint32(key);
        // Rows were numbered outside the sequence: continue after the largest key in use.
        const qint64 largestUsed = std::max(key, largestKeyInUse());
        if (largestUsed >= largest) {
            setError(error, QStringLiteral("The SYSTEMKEY sequence is exhausted"));
            return 0;
        }
        sqlite3_bind_int64(m_raiseKey.get(), 1, largestUsed + 1);
        if (!stepToEnd(m_raiseKey.get())) {
            setError(error, lastError(m_db));
            return 0;
        }
    }
    setError(error, QStringLiteral("No free SYSTEMKEY found"));
    return 0;
}

bool LibraryDatabase::keyInUse(qint64 key)
{
    sqlite3_stmt *stmt = m_keyInUse.get();
    const StatementRun run(stmt);
    sqlite3_bind_int64(stmt, 1, key);
    return sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0);
}

qint64 LibraryDatabase::largestKeyInUse()
{
    sqlite3_stmt *stmt = m_maxKey.get();
    const StatementRun run(stmt);
    return sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
}

Savepoint::~Savepoint()
{
    if (m_open) {
        m_db.exec(QStringLiteral("ROLLBACK TO dm_object"));
        m_db.exec(QStringLiteral("RELEASE dm_object"));
    }
}

bool Savepoint::open(QString *error)
{
    m_open = m_db.query(QStringLiteral("SAVEPOINT dm_object"), {}, nullptr, error);
    return m_open;
}

bool Savepoint::release(QString *error)
{
    if (!m_open)
        return true;
    if (!m_db.query(QStringLiteral("RELEASE dm_object"), {}, nullptr, error))
        return false;
    m_open = false;
    return true;
}

bool LibraryDatabase::notNullColumn(
    const QString &schema, const QString &table, const QString &column)
{
    std::vector<QVariantList> rows;
    const QString notNull = QStringLiteral("SELECT upper(name) FROM pragma_table_info(?1%1) WHERE "
                                           "\"notnull\"")
                                .arg(schema.isEmpty() ? QString() : QStringLiteral(", ?2"));
    if (!configurationQuery(notNull,
            schema.isEmpty() ? QVariantList { table } : QVariantList { table, schema }, &rows))
        return false;
    return std::any_of(rows.begin(), rows.end(),
        [&](const QVariantList &row) { return row[0].toString() == column; });
}

ColumnKind LibraryDatabase::columnKind(const QString &table, const QString &column)
{
    if (table == QLatin1String("ACTIVITYLOG")) {
        if (column == QLatin1String("START_DATE"))
            return ColumnKind::Date;
        if (column == QLatin1String("START_TIME"))
            return ColumnKind::Time;
        return ColumnKind::Other;
    }
    if (table != QLatin1String("PROFILE") && table != QLatin1String("PROJECT"))
        return ColumnKind::Other;
    // DOCSCOLUMN changes rarely: read again only once the configuration may have changed.
    const std::optional<quint64> generation = configurationGeneration();
    if (!generation || m_kindsGeneration != generation) {
        std::vector<QVariantList> rows;
        m_customKinds.clear();
        if (query(QStringLiteral("SELECT upper(COLNAME), CMSTYPE FROM %1.DOCSCOLUMN "
                                 "WHERE upper(TBNAME) IN ('PROFILE', 'PROJECT') "
                                 "AND CMSTYPE IN (1, 2, 8)")
                      .arg(m_schema),
                {}, &rows)) {
            for (const QVariantList &row : rows) {
                const int type = row[1].toInt();
                m_customKinds.insert(row[0].toString(),
                    type == 1       ? ColumnKind::Date
                        : type == 2 ? ColumnKind::Time
                                    : ColumnKind::DateTime);
            }
        }
        m_kindsGeneration = generation;
    }
    return m_customKinds.value(column, ColumnKind::Other);
}

// --- installation set-up ------------------------------------------------------------------------

qint32 actualEngineCode(const LibraryConfig &library)
{
    if (library.engineCode != 0)
        return library.engineCode;
    switch (library.dialect) {
    case Dialect::Oracle:
        return 2;
    case Dialect::Sybase:
        return 6;
    case Dialect::SqlServer:
        break;
    }
    return 1;
}

namespace {

bool insertRemoteLibrary(LibraryDatabase &db, qint32 id, const LibraryConfig &lib, QString *error)
{
    return db.query(
        QStringLiteral("INSERT INTO %1.REMOTE_LIBRARIES (SYSTEM_ID, LIBRARY_NAME, "
                       "DATABASE_ENGINE, OWNER, DATABASE_NAME) VALUES (?1, ?2, ?3, ?4, ?5)")
            .arg(sql::quotedName(db.config().owner)),
        { id, lib.name, actualEngineCode(lib), lib.owner, lib.databaseName }, nullptr, error);
}

bool insertBaseRows(LibraryDatabase &db, const Installation &inst, QString *error)
{
    const LibraryConfig &self = db.config();
    const QString s = sql::quotedName(self.owner);
    if (!db.exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    auto fail = [&] {
        db.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (!insertRemoteLibrary(db, 0, self, error))
        return fail();
    qint32 primaryLib = self.primary ? 0 : -1;
    for (const LibraryConfig &other : inst.libraries()) {
        if (other.name.compare(self.name, Qt::CaseInsensitive) == 0)
            continue;
        const qint32 id = db.nextKey(error);
        if (id == 0 || !insertRemoteLibrary(db, id, other, error))
            return fail();
        if (other.primary)
            primaryLib = id;
    }
    const qint32 app = db.nextKey(error), type = db.nextKey(error), form = db.nextKey(error),
                 person = db.nextKey(error), group = db.nextKey(error);
    if (!app || !type || !form || !person || !group)
        return fail();
    const bool ok
        = db.query(
              QStringLiteral("INSERT INTO %1.APPS (SYSTEM_ID, APPLICATION) VALUES (?1, 'FOLDER')")
                  .arg(s),
              { app }, nullptr, error)
        && db.query(QStringLiteral("INSERT INTO %1.DOCUMENTTYPES (SYSTEM_ID, TYPE_ID) VALUES (?1, "
                                   "'FOLDER')")
                        .arg(s),
            { type }, nullptr, error)
        && db.query(QStringLiteral("INSERT INTO %1.FORMS (SYSTEM_ID, FORM_NAME) VALUES (?1, "
                                   "'STANDARD_PROFILE')")
                        .arg(s),
            { form }, nullptr, error)
        && db.query(QStringLiteral("INSERT INTO %1.PEOPLE (SYSTEM_ID, USER_ID, FULL_NAME, "
                                   "PRIMARY_LIB) VALUES (?1, ?2, ?2, ?3)")
                        .arg(s),
            { person, self.userId, primaryLib < 0 ? 0 : primaryLib }, nullptr, error)
        && db.query(QStringLiteral("INSERT INTO %1.GROUPS (SYSTEM_ID, GROUP_ID, UNIV_ACCESS) "
                                   "VALUES (?1, ?2, 255)")
                        .arg(s),
            { group, self.primaryGroup }, nullptr, error)
        && db.query(QStringLiteral("INSERT INTO %1.PEOPLEGROUPS (PEOPLE_SYSTEM_ID, "
                                   "GROUPS_SYSTEM_ID) VALUES (?1, ?2)")
                        .arg(s),
            { person, group }, nullptr, error)
        && db.exec(QStringLiteral("COMMIT"), error);
    return ok || fail();
}

} // namespace

bool createLibrary(const QString &folder, const NewLibrary &spec, QString *error)
{
    static const QRegularExpression libraryName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_-]*$"));
    if (!libraryName.match(spec.name).hasMatch()) {
        setError(error,
            QStringLiteral("'%1' is not a valid library name (letters, digits, '_' "
                           "and '-')")
                .arg(spec.name));
        return false;
    }
    // SQLite names its side files after the database file ("-journal" is the longest), and each
    // of them must still fit the file systems' limit of 255 bytes to a name.
    const QString file = spec.name.toLower() + QLatin1String(".sqlite");
    constexpr qsizetype longestName = 255;
    constexpr qsizetype longestSuffix = sizeof("-journal") - 1;
    if (file.size() + longestSuffix > longestName) {
        setError(error,
            QStringLiteral("The library name %1... is too long (%2 characters): the "
                           "names of its database files would pass the limit of %3; "
                           "a library name can have at most %4 characters")
                .arg(spec.name.left(20))
                .arg(spec.name.size())
                .arg(longestName)
                .arg(longestName - longestSuffix - (file.size() - spec.name.size())));
        return false;
    }
    LibraryConfig config;
    config.name = spec.name;
    config.engineCode = spec.engineCode;
    if (spec.dialect) {
        config.dialect = *spec.dialect;
    } else if (const auto d = dialectForEngine(spec.engineCode)) {
        config.dialect = *d;
    } else {
        setError(
            error, QStringLiteral("Engine code 0 needs a dialect (oracle, sqlserver, sybase)"));
        return false;
    }
    config.owner = spec.owner.isEmpty() ? QStringLiteral("DOCSADM") : spec.owner;
    config.databaseName = spec.databaseName.isEmpty() ? spec.name : spec.databaseName;
    config.userId = spec.userId;
    if (config.userId.isEmpty())
        config.userId = qEnvironmentVariable("USER", QStringLiteral("ADMIN")).toUpper();
    config.primaryGroup = spec.primaryGroup;
    config.quotedIdentifier = spec.quotedIdentifier;
    config.properties = defaultLibraryProperties();
    config.file = file;

    InstallationLock lock(folder);
    if (!lock.lock(error))
        return false;
    QString reason;
    std::optional<Installation> inst = Installation::load(folder, &reason);
    if (!inst) {
        if (QFileInfo::exists(QDir(folder).filePath(QLatin1String(installationFileName)))) {
            setError(error, reason);
            return false;
        }
        inst = Installation(folder);
    }
    if (inst->library(spec.name)) {
        setError(
            error, QStringLiteral("The library %1 already exists in %2").arg(spec.name, folder));
        return false;
    }
    config.primary = inst->libraries().isEmpty();
    const QString path = inst->libraryPath(config);
    auto db = LibraryDatabase::create(path, config, error);
    if (!db)
        return false;

    // The libraries already there learn about the new one in transactions that commit only once
    // nothing else can fail, so a failed command leaves every file as it was.
    std::vector<std::unique_ptr<LibraryDatabase>> others;
    std::vector<qint32> ids; // of the new library's row in each of them
    auto undo = [&] {
        for (auto &other : others)
            other->exec(QStringLiteral("ROLLBACK"));
        others.clear();
        db.reset();
        for (const char *suffix : { "", "-wal", "-shm", "-journal" })
            QFile::remove(path + QLatin1String(suffix));
        return false;
    };
    if (!insertBaseRows(*db, *inst, error))
        return undo();
    for (const LibraryConfig &other : inst->libraries()) {
        auto otherDb = LibraryDatabase::open(inst->libraryPath(other), other, error);
        if (!otherDb || !otherDb->exec(QStringLiteral("BEGIN IMMEDIATE"), error))
            return undo();
        others.push_back(std::move(otherDb));
        const qint32 id = others.back()->nextKey(error);
        if (id == 0 || !insertRemoteLibrary(*others.back(), id, config, error))
            return undo();
        ids.push_back(id);
    }
    Installation before = *inst;
    inst->libraries().append(config);
    if (inst->currentLibrary().isEmpty())
        inst->setCurrentLibrary(config.name);
    if (!inst->save(error))
        return undo();
    for (size_t i = 0; i < others.size(); ++i) {
        if (!others[i]->exec(QStringLiteral("COMMIT"), error)) {
            // Only a failing disk gets here. The libraries committed so far lose the new row
            // again; the configuration goes back to its former libraries.
            for (size_t done = 0; done < i; ++done)
                others[done]->query(QStringLiteral("DELETE FROM %1.REMOTE_LIBRARIES WHERE "
                                                   "SYSTEM_ID = ?1")
                                        .arg(sql::quotedName(others[done]->config().owner)),
                    { ids[done] }, nullptr);
            others.erase(others.begin(), others.begin() + qsizetype(i));
            before.save();
            return undo();
        }
    }
    return true;
}

} // namespace dm
