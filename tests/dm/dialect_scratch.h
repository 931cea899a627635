/*
 * Builds a self-contained SQLite scratch library and runs dialect statements against it the way
 * the pass-through path would. The constructor creates the owner-qualified tables, installs the
 * catalogue and fills one TranslationContext that every later run() shares, so a date format set
 * by one statement applies to the statements after it. run() hands text to translate(), then
 * returns the refusal or the synthetic rows, or executes the translated statements in one
 * savepoint through collectRows(). exec() and rows() skip translation entirely.
 */
#pragma once

// A small library database for the dialect tests: an in-memory connection with a second
// in-memory database attached under the schema owner's name, holding the few library tables the
// tests touch, with the dialect's catalogue installed. Statements go through dm::translate()
// before they run, as the pass-through object runs them.

#include "dm/dialect.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace dm::test {

struct ScratchResult {
    std::optional<SqlErrorKind> error; // refused by the translation
    QString sqliteError; // refused by SQLite
    std::vector<QStringList> rows; // NULL reads as "<null>"
    Translation translation;

    // As run() fills it, a refused translation never reaches SQLite, so at most one of the two
    // error fields is set.
    bool ok() const { return !error && sqliteError.isEmpty(); }
};

// Runs each statement of sql in order and returns only the last one's rows as text. A failure
// stores SQLite's message and stops at that statement. *error must start empty, because a
// non-empty one ends the loop after the first statement.
inline std::vector<QStringList> collectRows(sqlite3 *db, const QString &sql, QString *error)
{
    std::vector<QStringList> rows;
    const QByteArray text = sql.toUtf8();
    const char *tail = text.constData();
    const char *end = tail + text.size();
    while (tail < end) {
        sqlite3_stmt *stmt = nullptr;
        // tail moves past each parsed statement, so the next pass prepares the remainder, bounded
        // by the byte length.
        if (sqlite3_prepare_v2(db, tail, int(end - tail), &stmt, &tail) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            return rows;
        }
        if (!stmt)
            break;
        // Only the last statement's rows survive: "DELETE ...; SELECT 1" gives one row holding
        // "1".
        rows.clear();
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                row << (sqlite3_column_type(stmt, c) == SQLITE_NULL
                        ? QStringLiteral("<null>")
                        : QString::fromUtf8(
                            reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))));
            }
            rows.push_back(row);
        }
        // A step error keeps the rows read so far; the statement is still finalized before the
        // loop stops.
        if (rc != SQLITE_DONE)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        if (!error->isEmpty())
            break;
    }
    return rows;
}

class ScratchLibrary {
public:
    explicit ScratchLibrary(Dialect dialect, const QString &owner = QStringLiteral("DOCSADM"))
    {
        sqlite3_open(":memory:", &m_db);
        // With double-quoted string literals off, a double-quoted name that matches no column
        // fails instead of becoming a text value.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        // Attaching under the owner's name lets names such as DOCSADM.PROFILE resolve to the
        // second database.
        exec(QStringLiteral("ATTACH ':memory:' AS \"%1\"").arg(owner));
        const QString o = QStringLiteral("CREATE TABLE \"%1\".").arg(owner);
        exec(o
            + "PROFILE (SYSTEM_ID INTEGER PRIMARY KEY, DOCNUMBER INTEGER, DOCNAME TEXT, "
              "DEFAULT_RIGHTS INTEGER)");
        exec(o
            + "FOLDER_ITEM (SYSTEM_ID INTEGER PRIMARY KEY, DOCNUMBER INTEGER, PARENT INTEGER, "
              "LIBRARY INTEGER, NODE_TYPE TEXT, DISPLAYNAME TEXT, \"NEXT\" INTEGER)");
        exec(o
            + "PROJECT (SYSTEM_ID INTEGER PRIMARY KEY, DESCRIPTION TEXT, PROFILE_ID INTEGER, "
              "DUE_DATE TEXT)");
        exec(o
            + "PROJECT_COMPONENTS (PROJECT_ID INTEGER, LINK INTEGER, TYPE TEXT, "
              "LIBRARY INTEGER, DESCRIPTION TEXT, COMP_ORDER INTEGER)");
        exec(o + "SECURITY (PERSONORGROUP INTEGER, ACCESSRIGHTS INTEGER, THING INTEGER)");
        exec(o + "PEOPLE (SYSTEM_ID INTEGER PRIMARY KEY, USER_ID TEXT)");
        exec(o + "GROUPS (SYSTEM_ID INTEGER PRIMARY KEY, GROUP_ID TEXT)");
        exec(o
            + "ACTIVITYLOG (SYSTEM_ID INTEGER, DOCNUMBER INTEGER, START_DATE TEXT, "
              "START_TIME TEXT, TYPIST INTEGER)");
        QString error;
        // A catalogue failure is recorded against the test, but construction goes on.
        if (!installCatalogue(m_db, dialect, owner, &error))
            ADD_FAILURE() << "catalogue: " << error.toStdString();

        m_context.dialect = dialect;
        m_context.owner = owner;
        m_context.databaseName = QStringLiteral("DMDB");
        m_context.today = QDate(2020, 11, 14);
        // Only these three columns carry a date or time kind; every other column reads as Other.
        m_context.columnKind = [](const QString &table, const QString &column) {
            if (table == u"ACTIVITYLOG" && column == u"START_DATE")
                return ColumnKind::Date;
            if (table == u"ACTIVITYLOG" && column == u"START_TIME")
                return ColumnKind::Time;
            if (table == u"PROJECT" && column == u"DUE_DATE")
                return ColumnKind::DateTime;
            return ColumnKind::Other;
        };
    }
    ~ScratchLibrary() { sqlite3_close(m_db); }
    // The destructor closes the handle, so a copy would close it twice.
    ScratchLibrary(const ScratchLibrary &) = delete;
    ScratchLibrary &operator=(const ScratchLibrary &) = delete;

    sqlite3 *handle() const { return m_db; }
    TranslationContext &context() { return m_context; }

    // Runs SQLite statements as they stand; fails the test on an error.
    void exec(const QString &sqlite)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sqlite.toUtf8().constData(), nullptr, nullptr, &message)
            != SQLITE_OK)
            ADD_FAILURE() << sqlite.toStdString() << ": " << message;
        sqlite3_free(message);
    }

    // Rows of a SQLite query as it stands.
    std::vector<QStringList> rows(const QString &sqlite)
    {
        QString error;
        auto out = collectRows(m_db, sqlite, &error);
        if (!error.isEmpty())
            ADD_FAILURE() << sqlite.toStdString() << ": " << error.toStdString();
        return out;
    }

    // Translates a statement of the library's dialect and runs what comes out, all of it or
    // nothing.
    ScratchResult run(const QString &sql)
    {
        ScratchResult r;
        // A refusal returns before anything touches the database.
        r.translation = translate(sql, m_context);
        if (r.translation.error) {
            r.error = r.translation.error;
            return r;
        }
        // The new format is stored before the synthetic-rows return, so a statement answered with
        // rows still changes the context later translations get.
        if (r.translation.newDateFormat)
            m_context.dateFormat = *r.translation.newDateFormat;
        if (r.translation.syntheticRows) {
            r.rows = *r.translation.syntheticRows;
            return r;
        }
        // If SQLite raises an error, the loop stops and everything since the savepoint is rolled
        // back. RELEASE is still needed afterwards, because ROLLBACK TO leaves the savepoint open.
        sqlite3_exec(m_db, "SAVEPOINT unit", nullptr, nullptr, nullptr);
        for (const QString &statement : r.translation.statements) {
            r.rows = collectRows(m_db, statement, &r.sqliteError);
            if (!r.sqliteError.isEmpty())
                break;
        }
        sqlite3_exec(m_db,
            r.sqliteError.isEmpty() ? "RELEASE unit" : "ROLLBACK TO unit; RELEASE unit", nullptr,
            nullptr, nullptr);
        return r;
    }

private:
    sqlite3 *m_db = nullptr;
    TranslationContext m_context;
};

} // namespace dm::test
