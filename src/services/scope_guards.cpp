/*
 * Scope guards that undo a change when they go out of scope: EntryLibrary reconnects the library
 * that was current when it was made, MousePointerScope puts back a mouse pointer, and BusyScope
 * clears a busy flag. Each restore acts at most once, because std::exchange clears its state, and
 * each destructor calls restore through ignoringFailure.
 */
#include "services/scope_guards.h"

#include "dm/dm_objects.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/session_services.h"

namespace tarnwell {

EntryLibrary::EntryLibrary(LibraryConnection &connection)
    : m_connection(connection)
{
    ignoringFailure([this] {
        if (dm::DMLibrary *lib = m_connection.Lib())
            m_name = lib->Name();
    });
}

EntryLibrary::~EntryLibrary()
{
    ignoringFailure([this] { restore(); });
}

bool EntryLibrary::restore()
{
    // Reconnects only when m_pending was set and a library name was captured; a second call
    // returns true without reconnecting.
    if (!std::exchange(m_pending, false) || m_name.isEmpty())
        return true;
    return m_connection.ConnectLibrary(m_name);
}

MousePointerScope::MousePointerScope(SessionWindow *window)
    : m_window(window)
    , m_after(window ? window->MousePointer() : Pointer::Default)
{
}

MousePointerScope::MousePointerScope(SessionWindow *window, int shown)
    : MousePointerScope(window)
{
    if (m_window)
        m_window->setMousePointer(shown);
}

MousePointerScope::MousePointerScope(SessionWindow *window, int shown, int after)
    : m_window(window)
    , m_after(after)
{
    if (m_window)
        m_window->setMousePointer(shown);
}

MousePointerScope::~MousePointerScope()
{
    ignoringFailure([this] { restore(); });
}

void MousePointerScope::restore()
{
    if (SessionWindow *window = std::exchange(m_window, nullptr))
        window->setMousePointer(m_after);
}

BusyScope::BusyScope(BusyPointer *pointer)
    : m_pointer(pointer)
{
    if (m_pointer)
        m_pointer->setBusy(true);
}

BusyScope::~BusyScope()
{
    ignoringFailure([this] { restore(); });
}

void BusyScope::restore()
{
    if (BusyPointer *pointer = std::exchange(m_pointer, nullptr))
        pointer->setBusy(false);
}

} // namespace tarnwell
