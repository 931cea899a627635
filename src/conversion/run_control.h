#pragma once

// What a conversion run sees of the main window, as small interfaces: the option values taken
// once when the run starts, the run state with the operator's cancel request, and the counters and
// status line it reports to. The main window implements them; tests and headless callers use the
// plain ones.

#include "services/session_services.h"

#include <QString>

namespace tarnwell {

// The main window's options as they stood when the run started. The run reads nothing else, so
// a library switch during the run (which reloads per-library values into the window) changes
// neither what the run does nor, once the run has put them back, the operator's settings.
struct RunOptions {
    OptionValues options;
    // The text of ComboRootFolder: a root folder's display name, " [#", its number and "]".
    QString ComboRootFolderText;
    // The parent a new owner's root folder gets when the public-folder option is on and the
    // combo box text names no folder number (0 = a DM root folder).
    qint32 RootFolderParent = 0;
};

// The run flags shared by the Exit button and the list runner. One UI thread: plain values. Only a
// RunScope arms and disarms them; the Exit button asks, everyone else reads.
class CancellationToken {
public:
    bool IsProcessing() const { return m_isProcessing; }
    bool CancelRequested() const { return m_cancelRequested; }

    // The Exit button: while a run is active and no cancel is pending, asks it to stop after the
    // current project and returns true; otherwise changes nothing and returns false.
    bool requestCancel()
    {
        if (!m_isProcessing || m_cancelRequested)
            return false;
        m_isProcessing = false;
        m_cancelRequested = true;
        return true;
    }

private:
    friend class RunScope;

    // A run starts: processing, no cancel requested.
    void start()
    {
        m_isProcessing = true;
        m_cancelRequested = false;
    }
    // A run has ended, however it ended.
    void finish()
    {
        m_isProcessing = false;
        m_cancelRequested = false;
    }

    bool m_isProcessing = false;
    bool m_cancelRequested = false;
};

// The commands a run keeps from the operator while it works: those that would switch the current
// library or start another run. The main window disables its menus and buttons.
class RunCommands {
public:
    virtual ~RunCommands() = default;
    virtual void lockCommandsForRun() = 0;
    virtual void unlockCommandsAfterRun() = 0;
};

// The program's run state: whether a run holds the program (its commands locked) and the cancel
// flags. One per window; changed only through a RunScope.
class RunControl {
public:
    // `commands` (borrowed, may be null for callers without a window) is locked while a run lives.
    explicit RunControl(RunCommands *commands = nullptr)
        : m_commands(commands)
    {
    }
    RunControl(const RunControl &) = delete;
    RunControl &operator=(const RunControl &) = delete;

    // A run holds the program: no command may start another or switch the current library.
    bool active() const { return m_depth > 0; }
    CancellationToken &cancellation() { return m_token; }
    const CancellationToken &cancellation() const { return m_token; }

private:
    friend class RunScope;

    CancellationToken m_token;
    RunCommands *m_commands = nullptr;
    int m_depth = 0;
};

// One run, owned by whoever starts it (the tree's conversion, the batch, a library tool): while the
// scope lives the run commands stay locked; between armCancel() and disarmCancel() (or the scope's
// end) the Exit button asks the run to stop after the current project instead of ending the
// program. Scopes nest: the commands come back when the outermost one ends.
class RunScope {
public:
    explicit RunScope(RunControl &control);
    ~RunScope();
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

    // Processing, no cancel requested.
    void armCancel();
    // Not processing, a cancel asked for is forgotten. The scope's end does it when still armed.
    void disarmCancel();
    const CancellationToken &cancellation() const { return m_control.m_token; }
    bool CancelRequested() const { return m_control.m_token.CancelRequested(); }

private:
    RunControl &m_control;
    bool m_armed = false;
};

// The status line's text colour: dark red while a run is active, dark blue after it.
enum class StatusColour { Running, Idle };

// Where a run reports its progress: the four counter labels, the status line's colour and
// caption, and the mouse pointer.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    // LabelTotal.
    virtual void showTotal(qint32 total) = 0;
    // LabelRead, LabelAdded and LabelErrors.
    virtual void showCounters(qint32 processed, qint32 added, qint32 errors) = 0;
    virtual void setStatusColour(StatusColour colour) = 0;
    virtual QString statusCaption() const = 0;
    virtual void setStatusCaption(const QString &caption) = 0;
    // The normal mouse pointer again (the run's steps may have left the hourglass).
    virtual void restorePointer() = 0;
};

// Reports nowhere: for callers without a window.
class NoProgressSink final : public ProgressSink {
public:
    void showTotal(qint32) override { }
    void showCounters(qint32, qint32, qint32) override { }
    void setStatusColour(StatusColour) override { }
    QString statusCaption() const override { return m_caption; }
    void setStatusCaption(const QString &caption) override { m_caption = caption; }
    void restorePointer() override { }

private:
    QString m_caption;
};

} // namespace tarnwell
