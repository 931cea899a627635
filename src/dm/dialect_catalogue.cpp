// The engines' own catalogues on a library connection: Oracle's ALL_TABLES and ALL_OBJECTS, and
// the sysobjects table and object_id() function of SQL Server and Sybase, over the schema the
// library file is attached under.

#include "dm/dialect.h"
#include "dm/sql_tokens.h"
#include "dm/statement.h"

#include <QByteArray>

namespace dm {

namespace {

// Everything in the schema that the engine's catalogue lists (not SQLite's own tables).
QString objectsOf(const QString &owner)
{
    return QStringLiteral("FROM %1.sqlite_master WHERE type IN ('table', 'view', 'trigger') "
                          "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
        .arg(sql::quotedName(owner));
}

bool run(sqlite3 *db, const QString &sql, QString *error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

struct ObjectIdData {
    QString owner;
    QByteArray lookup; // SELECT rowid ... WHERE name = ?1
    QByteArray loginSchema; // SELECT the policy LOGIN_SCHEMA
};

// The schema a name without an owner is looked for in: the login's default schema (the library's
// policy LOGIN_SCHEMA), else the owner.
QString unqualifiedSchema(sqlite3 *db, const ObjectIdData &data)
{
    QString schema;
    Statement stmt;
    if (stmt.prepare(db, data.loginSchema) == SQLITE_OK && sqlite3_step(stmt.get()) == SQLITE_ROW
        && sqlite3_column_text(stmt.get(), 0))
        schema
            = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0)))
                  .trimmed();
    return schema.isEmpty() ? data.owner : schema;
}

// object_id('[owner.]name'): the id sysobjects gives the object, NULL when there is none or the
// owner is another one. Brackets or double quotes around either part are allowed.
void objectId(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *data = static_cast<const ObjectIdData *>(sqlite3_user_data(ctx));
    const QString text = QString::fromUtf8(
        reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
    QStringList parts = text.trimmed().split(u'.');
    for (QString &part : parts) {
        if (part.size() >= 2
            && ((part.front() == u'[' && part.back() == u']')
                || (part.front() == u'"' && part.back() == u'"')))
            part = part.mid(1, part.size() - 2);
    }
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    const QString schema = parts.size() == 2 ? parts[0] : unqualifiedSchema(db, *data);
    if (parts.size() > 2 || schema.compare(data->owner, Qt::CaseInsensitive) != 0) {
        sqlite3_result_null(ctx);
        return;
    }
    Statement stmt;
    if (stmt.prepare(db, data->lookup) != SQLITE_OK) {
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
        return;
    }
    const QByteArray name = parts.back().toUtf8();
    sqlite3_bind_text(stmt.get(), 1, name.constData(), name.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW)
        sqlite3_result_int64(ctx, sqlite3_column_int64(stmt.get(), 0));
    else if (rc == SQLITE_DONE)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
}

void deleteObjectIdData(void *p)
{
    delete static_cast<ObjectIdData *>(p);
}

} // namespace

bool installCatalogue(sqlite3 *db, Dialect dialect, const QString &owner, QString *error)
{
    if (!isTransactSql(dialect)) {
        // Every object the stand-in keeps compiles, so each is VALID.
        return run(db,
            QStringLiteral("DROP VIEW IF EXISTS temp.ALL_TABLES;"
                           "CREATE TEMP VIEW ALL_TABLES AS SELECT upper(name) AS TABLE_NAME, "
                           "%1 AS OWNER %2 AND type = 'table';"
                           "DROP VIEW IF EXISTS temp.ALL_OBJECTS;"
                           "CREATE TEMP VIEW ALL_OBJECTS AS SELECT %1 AS OWNER, "
                           "upper(name) AS OBJECT_NAME, upper(type) AS OBJECT_TYPE, "
                           "'VALID' AS STATUS %2")
                .arg(sql::quotedText(owner.toUpper()), objectsOf(owner)),
            error);
    }
    // sysstat: 3 user table, 2 view, 8 trigger (the low four bits); type as SQL Server writes it.
    const bool viewMade = run(db,
        QStringLiteral(
            "DROP VIEW IF EXISTS temp.sysobjects;"
            "CREATE TEMP VIEW sysobjects AS SELECT rowid AS id, name, "
            "CASE type WHEN 'table' THEN 'U' WHEN 'view' THEN 'V' ELSE 'TR' END AS type, "
            "CASE type WHEN 'table' THEN 3 WHEN 'view' THEN 2 ELSE 8 END AS sysstat %1")
            .arg(objectsOf(owner)),
        error);
    if (!viewMade)
        return false;
    auto *data = new ObjectIdData { owner,
        QStringLiteral("SELECT rowid %1 AND name = ?1 COLLATE NOCASE")
            .arg(objectsOf(owner))
            .toUtf8(),
        QStringLiteral("SELECT CHAR_VAL FROM %1.STANDIN_POLICIES WHERE POLICY_NAME = "
                       "'LOGIN_SCHEMA' ORDER BY rowid LIMIT 1")
            .arg(sql::quotedName(owner))
            .toUtf8() };
    if (sqlite3_create_function_v2(
            db, "object_id", 1, SQLITE_UTF8, data, objectId, nullptr, nullptr, deleteObjectIdData)
        != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    return true;
}

} // namespace dm
