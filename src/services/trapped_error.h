#pragma once

#include "services/feedback.h"

namespace tarnwell {

// The error being handled, read inside a catch block: a DM object's error with its number, source
// and description, the SQL object's raised error, or any other exception.
ErrorInfo TrappedError();

// The error of a call on an object that was never set ("Object variable not set").
ErrorInfo ObjectNotSetError(const QString &source);

} // namespace tarnwell
