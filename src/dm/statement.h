#pragma once

// SQLite statements whose end is tied to a scope: a prepared statement is finalized with its owner,
// and a run of a statement that lives on is reset when the run's scope ends, however it ends.

#include <QByteArrayView>

#include <sqlite3.h>

#include <utility>

namespace dm {

// A prepared statement, finalized when its owner goes.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(Statement &&other) noexcept
        : m_stmt(std::exchange(other.m_stmt, nullptr))
    {
    }
    Statement &operator=(Statement &&other) noexcept
    {
        std::swap(m_stmt, other.m_stmt);
        return *this;
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Prepares the first statement of `text` in place of the one held; SQLite's result code. Holds
    // none when the text has no statement (only blanks and comments) or cannot be prepared; `tail`
    // gets where the text's next statement begins.
    int prepare(sqlite3 *db, QByteArrayView text, unsigned flags = 0, const char **tail = nullptr)
    {
        sqlite3_finalize(std::exchange(m_stmt, nullptr));
        return sqlite3_prepare_v3(db, text.data(), int(text.size()), flags, &m_stmt, tail);
    }

    sqlite3_stmt *get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// One run of a statement that outlives it: reset, its bindings cleared, when the scope ends, so a
// statement left part-way (an early return, a throw from a row's reader) never holds the library's
// read lock nor keeps a value bound for the next run.
class StatementRun {
public:
    explicit StatementRun(sqlite3_stmt *stmt)
        : m_stmt(stmt)
    {
    }
    ~StatementRun()
    {
        if (m_stmt) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    StatementRun(const StatementRun &) = delete;
    StatementRun &operator=(const StatementRun &) = delete;

private:
    sqlite3_stmt *m_stmt;
};

} // namespace dm
