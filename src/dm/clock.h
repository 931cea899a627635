#pragma once

#include <QDateTime>

namespace dm {

// The workstation's clock. Everything that reads "now" (the log, the SQL runner's timing, the
// DM objects' activity rows, Oracle's time-only dates) reads it through this interface so a test
// can fix or advance the time.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still until it is set or advanced.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime start = QDateTime(QDate(2020, 11, 14), QTime(14, 5, 9)))
        : m_now(std::move(start))
    {}
    QDateTime now() const override { return m_now; }
    void set(QDateTime t) { m_now = std::move(t); }
    void advanceSeconds(qint64 s) { m_now = m_now.addSecs(s); }

private:
    QDateTime m_now;
};

// The process-wide clock: the system clock unless a test installs another.
Clock &clock();
void setClock(Clock *c); // nullptr restores the system clock

} // namespace dm
