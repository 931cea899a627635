#pragma once

#include <QString>

namespace tarnwell {

class BusyPointer;
class Feedback;

// Opens a file in the desktop's text viewer without waiting for it.
class FileLauncher {
public:
    virtual ~FileLauncher() = default;
    // False when the viewer could not be started or gave up at once.
    virtual bool openInViewer(const QString &filePath) = 0;
};

// Starts the program named by $TARNWELL_VIEWER, else "xdg-open", with the path as its one
// argument; no shell is involved. An opener that ends within a moment must end with status 0
// (xdg-open ends with another when no application opens the file); one still running then is
// taken to be the viewer, and it runs on when this program ends.
class DesktopViewerLauncher final : public FileLauncher {
public:
    bool openInViewer(const QString &filePath) override;
    static QString viewerProgram();

    // How long an opener is watched for failing at once.
    static constexpr int kOpenerWatchMs = 1500;
};

// File > Purge Log: asks, then deletes the file. A delete that fails writes the error report to
// the log and shows nothing.
void PurgeFile(const QString &filePath, Feedback &feedback);

// File > View Log: opens the file in the viewer, showing "Loading <path>" in the main window's
// status label (not logged) and the busy pointer meanwhile. An empty path does nothing. When no
// viewer opens the file, the status line and the log say so (ReportViewerFailure).
void ViewFile(const QString &filePath, Feedback &feedback, FileLauncher &launcher,
    BusyPointer *pointer = nullptr);

// The word of View Log and View Readme when no viewer opened the file: an error line in the log
// and the status line.
void ReportViewerFailure(const QString &filePath, Feedback &feedback);

} // namespace tarnwell
