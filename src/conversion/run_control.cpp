/*
 * Locks the run commands only for the outermost of nested RunScopes, and arms or disarms the
 * shared cancel flags.
 */
#include "conversion/run_control.h"

namespace tarnwell {

RunScope::RunScope(RunControl &control)
    : m_control(control)
{
    // The post-increment means only the first scope locks.
    if (m_control.m_depth++ == 0 && m_control.m_commands)
        m_control.m_commands->lockCommandsForRun();
}

RunScope::~RunScope()
{
    if (m_armed)
        disarmCancel();
    if (--m_control.m_depth == 0 && m_control.m_commands)
        m_control.m_commands->unlockCommandsAfterRun();
}

void RunScope::armCancel()
{
    m_control.m_token.start();
    m_armed = true;
}

void RunScope::disarmCancel()
{
    m_control.m_token.finish();
    m_armed = false;
}

} // namespace tarnwell
