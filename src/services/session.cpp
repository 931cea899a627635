#include "services/session.h"

namespace tarnwell {

Session::Session(const SessionServices &services)
    : services(services)
    , dm(*this)
    , connection(*this)
    , sql(*this)
    , library(*this)
{
}

} // namespace tarnwell
