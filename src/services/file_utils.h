#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace tarnwell {

class BusyPointer;
class Feedback;

// Opens a file in the desktop's text viewer without waiting for it.
class FileLauncher {
public:
    virtual ~FileLauncher() = default;
    // False when the viewer could not be started. An opener that gives up later, whenever that
    // is, calls `gaveUp` from the event loop, unless the launcher has gone by then.
    virtual bool openInViewer(const QString &filePath, std::function<void()> gaveUp) = 0;
};

// Starts the program named by $TARNWELL_VIEWER, else "xdg-open", with the path as its one
// argument; no shell is involved. The opener is watched from the event loop: it gave up when it
// ends with a status other than 0 (xdg-open does when no application opens the file, which can
// take seconds) or crashes. One still running when this program ends runs on.
class DesktopViewerLauncher final : public FileLauncher {
public:
    bool openInViewer(const QString &filePath, std::function<void()> gaveUp) override;
    static QString viewerProgram();

    // Whether an opener started here is still running.
    bool watching() const { return m_running > 0; }

private:
    // The context of the watches: the reports end with the launcher, the openers do not.
    QObject m_watches;
    int m_running = 0;
};

// File > Purge Log: asks, then deletes the file. A delete that fails writes the error report to
// the log and shows nothing.
void PurgeFile(const QString &filePath, Feedback &feedback);

// File > View Log: opens the file in the viewer, showing "Loading <path>" in the main window's
// status label (not logged) and the busy pointer meanwhile. An empty path does nothing. When no
// viewer opens the file, now or later, the status line and the log say so (ReportViewerFailure).
void ViewFile(const QString &filePath, Feedback &feedback, FileLauncher &launcher,
    BusyPointer *pointer = nullptr);

// The word of View Log and View Readme when no viewer opened the file: an error line in the log
// and the status line.
void ReportViewerFailure(const QString &filePath, Feedback &feedback);

} // namespace tarnwell
