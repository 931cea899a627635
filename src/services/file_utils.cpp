/*
 * Implements the File menu's purge and view actions and the desktop viewer launcher they use.
 * PurgeFile checks that the path names an existing file that is not a directory, asks through
 * Feedback's ShowMessage, deletes it, then checks again. ViewFile shows a caption and the busy
 * pointer while it hands the path to a FileLauncher, and restores both before it reports any
 * failure. A launcher that gives up later calls back into ReportViewerFailure.
 * DesktopViewerLauncher starts the viewer as a QProcess that outlives the call and is watched
 * through its m_watches context.
 */
#include "services/file_utils.h"

#include "services/feedback.h"
#include "services/scope_guards.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>

namespace tarnwell {

namespace {

// The runtime's "Path/File access error".
constexpr qint32 kFileAccessError = 75;

bool isExistingFile(const QString &path)
{
    // An empty path is refused before QFileInfo is built. A directory counts as absent, so neither
    // action acts on one.
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

} // namespace

QString DesktopViewerLauncher::viewerProgram()
{
    const QString configured = qEnvironmentVariable("TARNWELL_VIEWER");
    // An unset or empty variable falls back to xdg-open.
    return configured.isEmpty() ? QStringLiteral("xdg-open") : configured;
}

bool DesktopViewerLauncher::openInViewer(const QString &filePath, std::function<void()> gaveUp)
{
    auto opener = std::make_unique<QProcess>();
    opener->setProgram(viewerProgram());
    opener->setArguments({ filePath });
    // Nobody reads what it writes: a pipe left full would stop it.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->start();
    // On failure the unique_ptr still owns the QProcess and deletes it here.
    if (!opener->waitForStarted())
        return false;
    // Deleting the object would end the viewer: it goes once the process has ended, and while
    // the program lives, not at its end.
    QProcess *running = opener.release();
    // Counts the openers whose finished signal has not arrived yet; watching() reads it.
    ++m_running;
    // The context object is m_watches, so destroying the launcher cuts this connection, and the
    // lambda, with its captured this and gaveUp, never runs after that.
    QObject::connect(running, &QProcess::finished, &m_watches,
        [this, gaveUp = std::move(gaveUp)](int exitCode, QProcess::ExitStatus status) {
            --m_running;
            // A crash or a nonzero exit code counts as giving up. For example, exit code 4 with
            // NormalExit calls gaveUp. An empty gaveUp is skipped.
            if ((status != QProcess::NormalExit || exitCode != 0) && gaveUp)
                gaveUp();
        });
    // The process deletes itself only after it has finished, through the event loop.
    QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
    return true;
}

void PurgeFile(const QString &filePath, Feedback &feedback)
{
    if (!isExistingFile(filePath)) {
        feedback.ShowMessage(filePath + QStringLiteral(" does not exist"),
            MessageStyle::Information, feedback.AppTitle());
        return;
    }
    // A box that cannot be shown returns 0, which is not Yes, so nothing is purged. In unattended
    // mode the question counts as Yes.
    if (feedback.ShowMessage(
            QStringLiteral("Are you sure you want to purge the file ") + filePath + u'?',
            MessageStyle::YesNo, feedback.AppTitle())
        != MessageResult::Yes)
        return;

    QFile file(filePath);
    // Goes to the log only, with the runtime's file access code; no box is shown.
    if (!file.remove()) {
        feedback.ReportError(kFileAccessError, QStringLiteral("PurgeFile"), file.errorString());
        return;
    }
    // Checked again even after remove() reported success.
    if (isExistingFile(filePath)) {
        feedback.ShowMessage(
            QStringLiteral("File ") + filePath + QStringLiteral(" has NOT been removed."),
            MessageStyle::Exclamation, feedback.AppTitle());
    }
}

void ViewFile(
    const QString &filePath, Feedback &feedback, FileLauncher &launcher, BusyPointer *pointer)
{
    if (filePath.isEmpty())
        return;
    if (!isExistingFile(filePath)) {
        feedback.ShowMessage(filePath + QStringLiteral(" not found"), MessageStyle::Information,
            feedback.AppTitle());
        return;
    }

    StatusWindow *window = feedback.MainWindow();
    StatusCaptionScope caption(window);
    BusyScope busy(pointer);
    // With no main window, only the busy pointer shows progress.
    if (window)
        window->setStatusCaption(QStringLiteral("Loading ") + filePath);
    // Lets the caption and pointer repaint before openInViewer, which can block while the viewer
    // starts.
    feedback.processEvents();

    // The callback holds feedback by reference, so the Feedback must still exist when an opener
    // gives up later.
    const bool opened = launcher.openInViewer(
        filePath, [filePath, &feedback] { ReportViewerFailure(filePath, feedback); });

    // Restored before the failure report, so that the saved caption does not overwrite the text
    // SetStatus may put in the same label.
    caption.restore();
    busy.restore();
    if (opened)
        feedback.processEvents();
    else
        ReportViewerFailure(filePath, feedback);
}

void ReportViewerFailure(const QString &filePath, Feedback &feedback)
{
    // SetStatus also logs this line, so the failure reaches both the log and the status line.
    feedback.SetStatus(QStringLiteral("Error: No viewer could be started for ") + filePath);
}

} // namespace tarnwell
