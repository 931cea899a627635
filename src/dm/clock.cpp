/*
 * Keeps the process-wide clock, falling back to the system clock.
 */
#include "dm/clock.h"

namespace dm {

namespace {
SystemClock systemClock;
Clock *current = &systemClock;
} // namespace

Clock &clock()
{
    return *current;
}

void setClock(Clock *c)
{
    current = c ? c : &systemClock;
}

} // namespace dm
