#pragma once

// The rights a batch run asks of its operator, checked at start-up before the run.

#include "services/dm_context.h"
#include "services/trapped_error.h"

#include <QString>

namespace tarnwell {

// "SELECT COUNT(*) ..." of the groups with universal access 255 the user belongs to.
QString universalAccessStatement(const QString &userId);

// The operator must belong to a group with universal access 255 in the current library. The
// start-up's status window says what is checked; false after the log line and the message (with
// `title`) saying why; the SQL object's error when the count could not be read, which ends the
// start-up as that error.
Outcome<bool> OperatorRightsCheck(const SqlContext &context, const QString &title);

} // namespace tarnwell
