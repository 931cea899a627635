#pragma once

#include <QDateTime>
#include <chrono>

namespace dm {

// The workstation's clock. Everything that reads "now" (the log, the DM objects' activity rows,
// Oracle's time-only dates) or times a step (the SQL runner) reads it through this interface so a
// test can fix or advance the time.
class Clock {
public:
    virtual ~Clock() = default;
    // The local date and time.
    virtual QDateTime now() const = 0;
    // Milliseconds since some fixed moment, on a clock that neither jumps with the local time nor
    // needs the time zone: what a duration is measured with.
    virtual qint64 steadyMilliseconds() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 steadyMilliseconds() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// A clock that stands still until it is set or advanced. Setting it moves the local time alone,
// as a change of the workstation's time or zone does; advancing it moves both.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime start = QDateTime(QDate(2020, 11, 14), QTime(14, 5, 9)))
        : m_now(std::move(start))
    {
    }
    QDateTime now() const override { return m_now; }
    qint64 steadyMilliseconds() const override { return m_steady; }
    void set(QDateTime t) { m_now = std::move(t); }
    void advanceSeconds(qint64 s)
    {
        m_now = m_now.addSecs(s);
        m_steady += s * 1000;
    }

private:
    QDateTime m_now;
    qint64 m_steady = 0;
};

// The process-wide clock: the system clock unless a test installs another.
Clock &clock();
void setClock(Clock *c); // nullptr restores the system clock

} // namespace dm
