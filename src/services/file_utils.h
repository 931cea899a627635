#pragma once

#include <QString>

namespace tarnwell {

class BusyPointer;
class Feedback;

// Opens a file in the desktop's text viewer without waiting for it.
class FileLauncher
{
public:
    virtual ~FileLauncher() = default;
    // False when the viewer could not be started.
    virtual bool openInViewer(const QString &filePath) = 0;
};

// Starts the program named by $TARNWELL_VIEWER, else "xdg-open", with the path as its one
// argument; no shell is involved.
class DesktopViewerLauncher final : public FileLauncher
{
public:
    bool openInViewer(const QString &filePath) override;
    static QString viewerProgram();
};

// File > Purge Log: asks, then deletes the file. A delete that fails writes the error report to
// the log and shows nothing.
void PurgeFile(const QString &filePath, Feedback &feedback);

// File > View Log: opens the file in the viewer, showing "Loading <path>" in the main window's
// status label (not logged) and the busy pointer meanwhile. An empty path does nothing.
void ViewFile(const QString &filePath, Feedback &feedback, FileLauncher &launcher,
              BusyPointer *pointer = nullptr);

} // namespace tarnwell
