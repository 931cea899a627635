#pragma once

#include "services/feedback.h"

#include <optional>
#include <utility>

namespace tarnwell {

// The error being handled, read inside a catch block: a DM object's error with its number, source
// and description, the SQL object's raised error, or any other exception.
ErrorInfo TrappedError();

// The error of a call on an object that was never set ("Object variable not set").
ErrorInfo ObjectNotSetError(const QString &source);

// What a step of an operation ends with: its answer, or the error that stops the operation, which
// the operation reports once, as its trap reports a DM object's raise.
template<typename T> class Outcome {
public:
    Outcome(T value)
        : m_value(std::move(value))
    {
    }
    Outcome(ErrorInfo error)
        : m_error(std::move(error))
    {
    }

    bool failed() const { return m_error.has_value(); }
    const ErrorInfo &error() const { return *m_error; }
    const std::optional<ErrorInfo> &failure() const { return m_error; }
    const T &value() const { return m_value; }

private:
    T m_value {};
    std::optional<ErrorInfo> m_error;
};

// Runs a call whose failure its caller answers with a value of its own: the fallback stands for
// the failed call's answer. The one place where a failure is passed over.
template<class T, class Call> T skipOnFailure(Call &&call, T fallback)
{
    try {
        return call();
    } catch (...) {
        return fallback;
    }
}

// Runs a step whose failure is of no consequence to its caller: clean-up on an exit path, a log
// line about a step that already failed, a value that keeps its previous state when it cannot be
// read.
template<typename Step> void ignoringFailure(Step &&step)
{
    skipOnFailure(
        [&] {
            step();
            return true;
        },
        false);
}

} // namespace tarnwell
