#pragma once

// The DM server of the stand-in: one per session. It holds the installation's configuration,
// the open library connections (shared by the SQL object and the DM objects, so both see each
// other's rows at once), the session tokens it issued and the test API for injected faults.

#include "dm/clock.h"
#include "dm/installation.h"
#include "dm/library_database.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace dm {

// Faults that tests of later parts inject into the SQL object. Production code never sets them.
// (A failing creation of the object is injected at the factory: dm::faults, Call::Create.)
class SqlFaultInjection {
public:
    struct ExecuteFailure {
        qint32 result = 1; // what Execute returns (non-zero)
        qint32 errorCode = 0; // what ErrorCode reports afterwards, e.g. 0, 9 or 0x80010105
        QString errorText;
        bool runsStatement = false; // whether the statement still runs before the failure
        bool raises = false; // Execute raises a DM error (errorCode, errorText) instead
    };

    // The next `times` statements containing `containing` (any case; empty: every statement)
    // fail with `failure`; times < 0 means until cleared.
    void failExecute(ExecuteFailure failure, const QString &containing = {}, int times = -1);
    // NextKey returns 0 the next `times` calls (times < 0: until cleared).
    void failNextKey(int times = -1) { m_nextKeyFailures = times; }
    // After `after` more reads of a column value, the next `times` reads raise the SQL object's
    // error, as a connection lost in the middle of a result does (times < 0: until cleared).
    void raiseColumnValue(int times = -1, int after = 0)
    {
        m_columnValueRaises = times;
        m_columnValueReadsBeforeRaise = after;
    }
    // Matching statements take `seconds` on `clock`, which advances while they run.
    void delayExecute(
        FixedClock &clock, qint64 seconds, const QString &containing = {}, int times = -1);
    void clear() { *this = SqlFaultInjection(); }

    // Used by the SQL object.
    std::optional<ExecuteFailure> takeExecuteFailure(const QString &sql);
    bool takeNextKeyFailure();
    // Called for every value read: nothing but a test of a counter unless a fault is set.
    bool takeColumnValueRaise() { return m_columnValueRaises != 0 && takeColumnValueRaiseSet(); }
    void applyDelay(const QString &sql);

private:
    static bool take(int &times, const QString &containing, const QString &sql);
    bool takeColumnValueRaiseSet();

    std::optional<ExecuteFailure> m_executeFailure;
    QString m_failureMatch;
    int m_failureTimes = 0;
    int m_nextKeyFailures = 0;
    int m_columnValueRaises = 0;
    int m_columnValueReadsBeforeRaise = 0;
    FixedClock *m_delayClock = nullptr;
    qint64 m_delaySeconds = 0;
    QString m_delayMatch;
    int m_delayTimes = 0;
};

class Server {
public:
    explicit Server(Installation installation);
    // Reads the installation at `folder`; nothing when there is none (no DM client installed).
    static std::shared_ptr<Server> start(const QString &folder, QString *error = nullptr);

    const Installation &installation() const { return m_installation; }
    Installation &installation() { return m_installation; }

    // The open connection to a library (name compared without regard to case), opened on first
    // use; nullptr with the reason in *error when the library is unknown or cannot be opened.
    LibraryDatabase *library(const QString &name, QString *error = nullptr);
    // Closes every open library connection; the next library() call opens one again. The last
    // connection to a library writes its write-ahead log into the library file and removes it,
    // so the file alone holds the library.
    void closeLibraries() { m_libraries.clear(); }

    // Session tokens: a new random token for a logged-in session, and its check.
    QString logIn();
    void logOut(const QString &token) { m_tokens.remove(token); }
    bool isValidToken(const QString &token) const;

    SqlFaultInjection &faults() { return m_faults; }

private:
    Installation m_installation;
    QHash<QString, std::shared_ptr<LibraryDatabase>> m_libraries; // by upper-case name
    QSet<QString> m_tokens;
    SqlFaultInjection m_faults;
};

} // namespace dm
