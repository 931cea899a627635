#pragma once

#include <QString>
#include <QVariant>

namespace tarnwell {

class Session;

// The single path by which the system sends SQL to a library database: the statement runs through
// the session's SQL object in the current library, with the schema owner in place of "[OWNER]",
// and its result stays in the SQL object for the caller to read row by row and release.
class SqlRunner {
public:
    explicit SqlRunner(Session &session);

    // Runs one statement. True once the statement has been handed to the SQL object (whether it
    // succeeded or not) and for an empty text; False when the session check fails or there is no
    // SQL object or current library. Whether the statement itself succeeded is
    // LastStatementSucceeded().
    bool RunSQL(const QString &SQLText);

    // True when the last statement handed to RunSQL ran and succeeded; false after a failed
    // statement, an early exit or an empty text. A caller that must tell a failed query from an
    // empty result asks this before it acts on the result.
    bool LastStatementSucceeded() const { return m_lastSucceeded; }

    // A new SYSTEM_ID for a row to insert, from the SQL object's key sequence. 0 when none came
    // back: the two-line key error is then logged and the caller stops.
    qint32 NewSystemKey();

    // A column (1-based) of the SQL object's current row: as text ("" when empty), and as a number
    // read from its leading numeric part (0 when empty). Empty without a SQL object.
    QVariant ColumnValue(int column) const;
    QString TextValue(int column) const;
    double NumericValue(int column) const;
    // The SQL object's row count, next row and release; 0 and nothing without a SQL object.
    qint32 RowsReturned() const;
    qint32 RowsProcessed() const;
    qint32 ColumnCount() const;
    qint32 NextRow();
    void ReleaseResults();

private:
    void execute(const QString &libraryName, const QString &statement);
    void reportServerInterface();

    Session &m_session;
    bool m_lastSucceeded = false;
};

// Releases the SQL object's result when the scope that read it ends, on every path out of it
// (an early return or a trapped error included), so no result outlives its reader.
class SqlResultScope {
public:
    explicit SqlResultScope(SqlRunner &runner)
        : m_runner(runner)
    {
    }
    ~SqlResultScope() { m_runner.ReleaseResults(); }
    SqlResultScope(const SqlResultScope &) = delete;
    SqlResultScope &operator=(const SqlResultScope &) = delete;

private:
    SqlRunner &m_runner;
};

} // namespace tarnwell
