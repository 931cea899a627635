/*
 * Holds the fault counters the SQL object consumes, and runs one session's server. The server
 * loads the installation, opens each library connection on first use and caches it under the
 * upper-case name, and issues random session tokens that it later checks. Each take call runs a
 * fault counter down, so the order of calls decides which statement or read gets the fault.
 */
#include "dm/server.h"

#include <QRandomGenerator>

namespace dm {

// A counter of 0 means off and a negative one never runs down. An empty match text accepts every
// statement. With times 2 and a match text, two matching calls return true and the third returns
// false.
bool SqlFaultInjection::take(int &times, const QString &containing, const QString &sql)
{
    if (times == 0 || (!containing.isEmpty() && !sql.contains(containing, Qt::CaseInsensitive)))
        return false;
    if (times > 0)
        --times;
    return true;
}

void SqlFaultInjection::failExecute(ExecuteFailure failure, const QString &containing, int times)
{
    m_executeFailure = std::move(failure);
    m_failureMatch = containing;
    m_failureTimes = times;
}

void SqlFaultInjection::delayExecute(
    FixedClock &clock, qint64 seconds, const QString &containing, int times)
{
    m_delayClock = &clock;
    m_delaySeconds = seconds;
    m_delayMatch = containing;
    m_delayTimes = times;
}

std::optional<SqlFaultInjection::ExecuteFailure> SqlFaultInjection::takeExecuteFailure(
    const QString &sql)
{
    if (m_executeFailure && take(m_failureTimes, m_failureMatch, sql))
        return m_executeFailure;
    return std::nullopt;
}

bool SqlFaultInjection::takeColumnValueRaiseSet()
{
    // Reads before the raise are spent first: after 2 and times 1 give false, false, then true on
    // the third read, then false again.
    if (m_columnValueReadsBeforeRaise > 0) {
        --m_columnValueReadsBeforeRaise;
        return false;
    }
    return take(m_columnValueRaises, QString(), QString());
}

bool SqlFaultInjection::takeNextKeyFailure()
{
    return take(m_nextKeyFailures, QString(), QString());
}

void SqlFaultInjection::applyDelay(const QString &sql)
{
    if (m_delayClock && take(m_delayTimes, m_delayMatch, sql))
        m_delayClock->advanceSeconds(m_delaySeconds);
}

Server::Server(Installation installation)
    : m_installation(std::move(installation))
{
}

std::shared_ptr<Server> Server::start(const QString &folder, QString *error)
{
    auto installation = Installation::load(folder, error);
    if (!installation)
        return nullptr;
    return std::make_shared<Server>(std::move(*installation));
}

LibraryDatabase *Server::library(const QString &name, QString *error)
{
    // The cache key is the upper-cased name, so "Lib" and "LIB" share one connection. A failed
    // open caches nothing, so the next call tries again.
    const QString key = name.toUpper();
    if (auto it = m_libraries.constFind(key); it != m_libraries.constEnd())
        return it->get();
    const LibraryConfig *config = m_installation.library(name);
    if (!config) {
        if (error)
            *error = QStringLiteral("The library '%1' is not known to the DM server.").arg(name);
        return nullptr;
    }
    std::shared_ptr<LibraryDatabase> db
        = LibraryDatabase::open(m_installation.libraryPath(*config), *config, error);
    if (!db)
        return nullptr;
    m_libraries.insert(key, db);
    return db.get();
}

QString Server::logIn()
{
    quint32 words[4];
    // Four random 32-bit words, each written as 8 zero-padded hex digits, make a 32-character
    // token.
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 w : words)
        token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    m_tokens.insert(token);
    return token;
}

bool Server::isValidToken(const QString &token) const
{
    return !token.isEmpty() && m_tokens.contains(token);
}

} // namespace dm
