/*
 * Keeps one process-wide test hook in a function-local static, which setStepHook replaces and
 * atStep calls when it is set.
 */
#include "dm/step_hook.h"

namespace dm::faults {

namespace {

std::function<void()> &stepHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void setStepHook(std::function<void()> hook)
{
    stepHook() = std::move(hook);
}

void atStep()
{
    if (const auto &hook = stepHook())
        hook();
}

} // namespace dm::faults
