#pragma once

// The DM SQL pass-through object ("PCDClient.PCDSQL"): runs one statement at a time in a named
// library under the session's security token, with the meaning the library's engine gives it,
// and holds the last result.

#include "dm/dialect.h"
#include "dm/dm_object.h"
#include "dm/server.h"
#include "dm/sql_error.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace dm {

class PCDSQL : public DMObject {
public:
    // Creates the object on a server; nullptr without one.
    static std::unique_ptr<PCDSQL> create(std::shared_ptr<Server> server);
    explicit PCDSQL(std::shared_ptr<Server> server);

    // Binds the session's security token. Without a token the server issued, Execute fails and
    // NextKey returns 0.
    qint32 SetDST(const QString &token);
    // Binds a library (name in any case); statements run there whatever the session's current
    // library is. An unknown library makes Execute fail.
    qint32 SetLibrary(const QString &libraryName);
    // The engine code the library reports: 2 or 5 Oracle, 6 Sybase, other non-zero SQL Server,
    // 0 not reported (or no known library bound).
    qint32 EngineCode() const;

    // Runs exactly one statement and keeps its whole result; 0 = success.
    qint32 Execute(const QString &sql);
    qint32 ErrorCode() const { return m_errorCode; }
    QString ErrorText() const { return m_errorText; }
    // Rows changed by the last INSERT, UPDATE or DELETE; 0 after a query, DDL or a failure.
    qint32 RowsProcessed() const { return m_rowsProcessed; }
    qint32 RowsReturned() const { return m_rowCount; }
    qint32 ColumnCount() const { return m_columnCount; }
    // Makes row `row` (1-based) current; non-zero when there is no such row.
    qint32 SetRow(qint32 row);
    // The value of a column (1-based) in the current row: a number, a text, or an empty value
    // (NULL, or no current row) that reads as "" and as 0. Throws DMError for a column number
    // out of range.
    QVariant ColumnValue(qint32 column) const;
    // Moves to the next row; 0 when there is no further row.
    qint32 NextRow();
    qint32 ReleaseResults();
    // With "SYSTEMKEY": a new SYSTEM_ID no row holds yet; 0 = failure. Leaves the result alone.
    qint32 NextKey(const QString &keyName);

private:
    qint32 execute(const QString &sql);
    void fail(qint32 code, const QString &text);
    void fail(const EngineError &error) { fail(error.code, error.text); }
    // The statement's translation for the library, kept from an earlier one when nothing it
    // depends on changed since.
    Translation translated(LibraryDatabase &db, const QString &sql);
    // Runs the translated statements as one unit; the last one's result is kept.
    bool run(LibraryDatabase &db, const Translation &translation, const QString &original);
    bool runOne(
        LibraryDatabase &db, const QString &statement, bool keepResult, const QString &original);

    std::shared_ptr<Server> m_server;
    QString m_token;
    QString m_libraryName;
    DateFormat m_dateFormat = DateFormat::MonthDayYear;

    struct KeptTranslation {
        QString library;
        Dialect dialect;
        QString owner;
        QString databaseName;
        bool quotedIdentifier;
        DateFormat dateFormat;
        // The library's configuration generation, for a translation that read its configuration
        // (custom date columns, the login's schema, the date language).
        std::optional<quint64> configuration;
        QDate today; // for a translation that read today's date
        Translation translation;
    };
    QHash<QString, KeptTranslation> m_translations; // by statement text

    qint32 m_errorCode = 0;
    QString m_errorText;
    qint32 m_rowsProcessed = 0;
    qint32 m_columnCount = 0;
    // The result's values row after row, m_columnCount to a row: one block however many rows
    // come back, and its room is kept for the next result.
    std::vector<QVariant> m_cells;
    qint32 m_rowCount = 0;
    qint64 m_current = -1; // index of the current row; -1 none
};

} // namespace dm
