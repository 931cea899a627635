#pragma once

// What the session borrows from the program around it, and the values that pass between them: the
// log and status, the settings, the main window and the end of the process. The pieces of the
// session build on these and on nothing above them.

#include "dm/clock.h"

#include <QString>

namespace tarnwell {

class Feedback;
class LibraryDisplay;
class SettingsStore;

// The product name: the title word of the program and the application name of its per-user
// settings.
inline QString ProductName()
{
    return QStringLiteral("Tarnwell Migration for DM Libraries");
}

// The values of the main window's option controls: each check box 0 (clear) or 1 (ticked); the
// defaults are the window's design values.
struct OptionValues {
    int CheckLogMethod = 1;
    int CheckAddToWorkspace = 1;
    int CheckPublicFolders = 1;
    int CheckEmptyFolders = 0;
    int CheckDisplayErrors = 0;
    int CheckSecurityMatch = 0;
    QString TextDefaultWorkspace;

    bool operator==(const OptionValues &) const = default;
};

// What ShutDown saves of the main window: its position in twips and its option values.
struct SavedWindowState {
    qint32 ScreenTop = 0;
    qint32 ScreenLeft = 0;
    OptionValues options;
};

// The main window as the session sees it.
class SessionWindow {
public:
    virtual ~SessionWindow() = default;
    // The native handle handed to DMApplication.SetParentWindow.
    virtual quintptr WindowHandle() const = 0;
    // The screen's mouse pointer: remembered and restored around the start of the session.
    virtual int MousePointer() const = 0;
    virtual void setMousePointer(int pointer) = 0;
    virtual SavedWindowState WindowState() const = 0;
};

// Mouse pointers.
namespace Pointer {
inline constexpr int Default = 0;
inline constexpr int Hourglass = 11;
} // namespace Pointer

// The end of the process.
class ProcessEnd {
public:
    virtual ~ProcessEnd() = default;
    virtual void EndProcess(int exitStatus) = 0;
};

// Flushes the standard streams and ends the process at once; no event handler runs afterwards.
class ExitProcess final : public ProcessEnd {
public:
    [[noreturn]] void EndProcess(int exitStatus) override;
};

// Exit status of the program.
namespace ExitStatus {
inline constexpr int Normal = 0; // a normal exit or the end of a "/X" run
inline constexpr int StartFailed = 1; // start-up failed
inline constexpr int SessionLost = 2; // a session check failed and the operator chose to exit
inline constexpr int BatchErrors = 3; // the batch ended with conversion errors or was cancelled
} // namespace ExitStatus

// The collaborators of a session; borrowed, they must outlive it.
struct SessionServices {
    Feedback &feedback;
    SettingsStore &settings;
    ProcessEnd &processEnd;
    dm::Clock &clock = dm::clock();
    // The main window, once there is one.
    SessionWindow *window = nullptr;
    LibraryDisplay *display = nullptr;
};

} // namespace tarnwell
