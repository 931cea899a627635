/*
 * Builds the session's pieces in declaration order, each given the ones before it, and starts DM
 * with the connection's library switch as its callback.
 */
#include "services/session.h"

namespace tarnwell {

Session::Session(const SessionServices &services)
    : services(services)
    , dm(this->services, current)
    , sql(this->services, dm, current)
    , library(this->services, current, sql)
    , connection(this->services, dm, current, sql, library)
{
}

bool Session::StartFusion()
{
    return dm.StartFusion([this](const QString &name) { return connection.ConnectLibrary(name); });
}

} // namespace tarnwell
