#pragma once

// What an operation changes on its way and gives back on every path out of it, an early return
// and a thrown failure included: the current library, a status caption, the mouse pointer. Each
// scope gives back once: either when restore() is called, where the operation's steps need it at
// a given point, or else when the scope ends, where a failure to give back is passed over.

#include "services/trapped_error.h"

#include <QString>

#include <utility>

namespace tarnwell {

class BusyPointer;
class LibraryConnection;
class SessionWindow;

// The library current when the scope begins, made current again when it ends. A library object
// that cannot give its name counts as none: there is nothing to go back to.
class EntryLibrary {
public:
    explicit EntryLibrary(LibraryConnection &connection);
    ~EntryLibrary();
    EntryLibrary(const EntryLibrary &) = delete;
    EntryLibrary &operator=(const EntryLibrary &) = delete;

    // The entry library's name as DM gives it; empty when there was none.
    const QString &name() const { return m_name; }
    // Makes the entry library current again now: the connection's answer, true when there is
    // none to go back to. A failure of the switch itself reaches the caller.
    bool restore();

private:
    LibraryConnection &m_connection;
    QString m_name;
    bool m_pending = true;
};

// The caption of a status line (a StatusWindow's or a ProgressSink's), given back when the scope
// ends. Without a window nothing is kept.
template<class Window> class StatusCaptionScope {
public:
    explicit StatusCaptionScope(Window *window)
        : m_window(window)
        , m_caption(window ? window->statusCaption() : QString())
    {
    }
    explicit StatusCaptionScope(Window &window)
        : StatusCaptionScope(&window)
    {
    }
    ~StatusCaptionScope()
    {
        ignoringFailure([this] { restore(); });
    }
    StatusCaptionScope(const StatusCaptionScope &) = delete;
    StatusCaptionScope &operator=(const StatusCaptionScope &) = delete;

    const QString &caption() const { return m_caption; }
    void restore()
    {
        if (Window *window = std::exchange(m_window, nullptr))
            window->setStatusCaption(m_caption);
    }

private:
    Window *m_window;
    QString m_caption;
};

// A mouse pointer shown for the length of a scope; when it ends, the one shown before (or the
// one named as `after`). Without a window nothing is shown.
class MousePointerScope {
public:
    // Keeps the pointer shown now, for steps that change it on their way.
    explicit MousePointerScope(SessionWindow *window);
    // Keeps the pointer shown now; `shown` is shown from here on.
    MousePointerScope(SessionWindow *window, int shown);
    // As above, but `after` is shown at the end, whatever was shown before.
    MousePointerScope(SessionWindow *window, int shown, int after);
    ~MousePointerScope();
    MousePointerScope(const MousePointerScope &) = delete;
    MousePointerScope &operator=(const MousePointerScope &) = delete;

    void restore();

private:
    SessionWindow *m_window;
    int m_after;
};

// The busy pointer for the length of a scope. Without a pointer nothing is shown.
class BusyScope {
public:
    explicit BusyScope(BusyPointer *pointer);
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

    void restore();

private:
    BusyPointer *m_pointer;
};

} // namespace tarnwell
