#pragma once

// A test hook at every unit the DM server carries out atomically: each statement the SQL object
// runs and each change a DM object writes. A crash test ends the process there (or holds it) to
// see what a run killed between two such units leaves behind. Unset in the program.

#include <functional>

namespace dm::faults {

// Replaces the hook; an empty function removes it.
void setStepHook(std::function<void()> hook);
// Calls the hook, when one is set, before the unit starts.
void atStep();

} // namespace dm::faults
