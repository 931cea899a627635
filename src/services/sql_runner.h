#pragma once

#include "services/feedback.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

namespace tarnwell {

class DmSession;
struct CurrentLibrary;
struct SessionServices;

// One row of a query's result. Columns are 1-based, in the order of the select list; a NULL, or a
// column the row does not have, reads as "" and as 0.
// A row is a view into its result's values: it is read through a reference the result hands out
// and cannot be copied out of it, so that no row outlives the values it shows.
class SqlRow {
public:
    SqlRow() = default;
    SqlRow(const SqlRow &) = delete;
    SqlRow &operator=(const SqlRow &) = delete;
    SqlRow(SqlRow &&) noexcept = default;
    SqlRow &operator=(SqlRow &&) noexcept = default;

    QVariant value(int column) const { return has(column) ? m_values[column - 1] : QVariant(); }
    QString text(int column) const
    {
        return has(column) ? m_values[column - 1].toString() : QString();
    }
    // The number a column holds, or the leading numeric part of its text.
    double number(int column) const;
    int columnCount() const { return m_columns; }

private:
    friend class SqlRunner;
    SqlRow(const QVariant *values, int columns)
        : m_values(values)
        , m_columns(columns)
    {
    }
    bool has(int column) const { return column >= 1 && column <= m_columns; }

    const QVariant *m_values = nullptr;
    int m_columns = 0;
};

// What a query answered: whether its statement succeeded and its rows were read, the engine's
// error when not, and the rows, read out of the SQL object and released there. A result that is
// not ok has no rows; ok() is what tells it from an empty answer.
// Copies share the rows, which stay as they were read whatever the runner does next. Rows are
// not handed out of a temporary result: hold the result while its rows are read.
class SqlResult {
public:
    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    // Why the result is not ok: the failed statement's error, which the runner has logged, or
    // the SQL object's error while the rows were read (the connection lost part-way), which it
    // has not.
    const ErrorInfo &error() const { return m_error; }
    // The statement succeeded but its rows could not be read.
    bool readFailed() const { return m_readFailed; }
    // The rows the SQL object reported, counted even when reading them failed part-way.
    qint32 rowCount() const { return m_rowCount; }
    // No row to read: a result that is not ok is empty whatever it counted.
    bool empty() const { return !m_ok || m_rowCount == 0; }
    // The rows, in order; none when the result is not ok.
    const std::vector<SqlRow> &rows() const &;
    const std::vector<SqlRow> &rows() const && = delete;
    const SqlRow &row(qint32 index) const & { return rows().at(std::size_t(index)); }
    const SqlRow &row(qint32 index) const && = delete;
    std::vector<SqlRow>::const_iterator begin() const & { return rows().begin(); }
    std::vector<SqlRow>::const_iterator begin() const && = delete;
    std::vector<SqlRow>::const_iterator end() const & { return rows().end(); }
    std::vector<SqlRow>::const_iterator end() const && = delete;
    // Column 1 of the first row; nothing when there is no row (or the statement failed).
    std::optional<double> firstNumber() const;
    std::optional<QString> firstText() const;

private:
    friend class SqlRunner;
    // The values of every row, row after row, and the rows that show them.
    struct Rows {
        std::vector<QVariant> values;
        std::vector<SqlRow> rows;
    };

    bool m_ok = false;
    bool m_readFailed = false;
    ErrorInfo m_error;
    qint32 m_rowCount = 0;
    std::shared_ptr<const Rows> m_rows;
};

// What an INSERT, UPDATE or DELETE did: whether it succeeded and how many rows it changed, and
// the engine's error when it failed.
struct SqlWrite {
    bool ok = false;
    qint32 rowsChanged = 0;
    ErrorInfo error;
    explicit operator bool() const { return ok; }
};

// A look-up of one value (column 1 of the first row): `ok` false when the statement or the read of
// its row failed, with the engine's error as the result's; when it succeeded, `value` is empty
// when no row came back.
template<typename T> struct SqlLookup {
    bool ok = false;
    std::optional<T> value;
    ErrorInfo error;
    bool readFailed = false;
    // The statement succeeded and returned a row.
    bool found() const { return ok && value.has_value(); }
};

// The SQL object's error when the statement succeeded but its rows could not be read; nothing for a
// result that was read, or whose statement failed (the runner has logged that one).
inline std::optional<ErrorInfo> lostRead(const SqlResult &result)
{
    return result.readFailed() ? std::optional<ErrorInfo>(result.error()) : std::nullopt;
}
template<typename T> std::optional<ErrorInfo> lostRead(const SqlLookup<T> &lookup)
{
    return lookup.readFailed ? std::optional<ErrorInfo>(lookup.error) : std::nullopt;
}

// The single path by which the system sends SQL to a library database: the statement runs through
// the session's SQL object in the current library, with the schema owner in place of "[OWNER]".
// Every outcome comes back as a value that says whether the statement succeeded, so no caller
// reads a result without knowing it.
class SqlRunner {
public:
    // Borrowed; they must outlive the runner.
    SqlRunner(const SessionServices &services, DmSession &dm, const CurrentLibrary &current);

    // Runs a query (or any statement) through RunSQL and hands back its outcome and rows; the SQL
    // object's result is released once they are read. An empty text, an early exit of RunSQL and
    // a failed statement all give a result that is not ok().
    SqlResult query(const QString &statement);
    // Runs an INSERT, UPDATE, DELETE or DDL statement through RunSQL: its outcome and the rows it
    // changed; the SQL object's result is released.
    SqlWrite exec(const QString &statement);
    // Look-ups of column 1 of a query's first row.
    SqlLookup<double> firstNumber(const QString &statement);
    SqlLookup<QString> firstText(const QString &statement);

    // A new SYSTEM_ID for a row to insert, from the SQL object's key sequence. 0 when none came
    // back: the two-line key error is then logged and the caller stops.
    qint32 NewSystemKey();

private:
    // Runs one statement and logs its outcome; its result stays in the SQL object. Nothing when
    // the statement ran and succeeded; the error for an empty text (none), a failed session
    // check, no SQL object or current library, and a failed statement.
    std::optional<ErrorInfo> RunSQL(const QString &SQLText);
    std::optional<ErrorInfo> execute(const QString &libraryName, const QString &statement);
    // An empty block for a result's rows: the last one again when nothing holds it any more.
    std::shared_ptr<SqlResult::Rows> spareRows();
    void reportServerInterface();

    const SessionServices &m_services;
    DmSession &m_dm;
    const CurrentLibrary &m_current;
    // The block of the last result, filled again by the next query once no result holds it: a
    // large result read after every item would otherwise give its memory back to the system and
    // take it again each time.
    std::shared_ptr<SqlResult::Rows> m_spareRows;
};

} // namespace tarnwell
