#pragma once

#include "services/feedback.h"

namespace tarnwell {

// The error being handled, read inside a catch block: a DM object's error with its number, source
// and description, the SQL object's raised error, or any other exception.
ErrorInfo TrappedError();

// The error of a call on an object that was never set ("Object variable not set").
ErrorInfo ObjectNotSetError(const QString &source);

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
