/*
 * Builds the two operation contexts, binding references to the session's pieces once at
 * construction. A SqlContext can come from a whole session or from a wider DmContext, so it shares
 * that context's feedback, SQL runner, connection and clock. DmContext adds the current library's
 * name and the check an operation runs first.
 */
#include "services/dm_context.h"

#include "dm/dm_objects.h"
#include "services/feedback.h"
#include "services/session.h"
#include "services/trapped_error.h"

namespace tarnwell {

DmContext::DmContext(Session &session)
    : FeedbackLines { session.services.feedback }
    , dm(session.dm)
    , connection(session.connection)
    , sql(session.sql)
    , library(session.library)
    , clock(session.services.clock)
{
}

QString DmContext::currentLibraryName() const
{
    // A library object that cannot give its name counts as no library.
    return skipOnFailure(
        [this] {
            dm::DMLibrary *lib = connection.Lib();
            return lib ? lib->Name() : QString();
        },
        QString());
}

bool DmContext::sessionReady(const QString &operationName, const QString &noLibraryLine) const
{
    // CheckFusion handles its own failure (log lines and the exit question), so only a missing
    // library is logged here.
    if (!dm.CheckFusion(operationName))
        return false;
    if (connection.Lib())
        return true;
    log(noLibraryLine);
    separator();
    return false;
}

SqlContext::SqlContext(Session &session)
    : FeedbackLines { session.services.feedback }
    , sql(session.sql)
    , connection(session.connection)
    , clock(session.services.clock)
{
}

SqlContext::SqlContext(const DmContext &context)
    : FeedbackLines { context.feedback }
    , sql(context.sql)
    , connection(context.connection)
    , clock(context.clock)
{
}

} // namespace tarnwell
