#pragma once

#include "services/feedback.h"

namespace tarnwell {

// The error being handled, read inside a catch block: a DM object's error with its number, source
// and description, the SQL object's raised error, or any other exception.
ErrorInfo TrappedError();

// The error of a call on an object that was never set ("Object variable not set").
ErrorInfo ObjectNotSetError(const QString &source);

// Runs a step whose failure is of no consequence to its caller: clean-up on an exit path, a log
// line about a step that already failed, a value that keeps its previous state when it cannot be
// read. The one place where such failures are passed over.
template<typename Step> void ignoringFailure(Step &&step)
{
    try {
        step();
    } catch (...) {
        // Passed over by design: the caller goes on whatever the step did.
    }
}

} // namespace tarnwell
