#include "services/file_utils.h"

#include "services/feedback.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace tarnwell {

namespace {

// The runtime's "Path/File access error".
constexpr qint32 kFileAccessError = 75;

bool isExistingFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

} // namespace

QString DesktopViewerLauncher::viewerProgram()
{
    const QString configured = qEnvironmentVariable("TARNWELL_VIEWER");
    return configured.isEmpty() ? QStringLiteral("xdg-open") : configured;
}

bool DesktopViewerLauncher::openInViewer(const QString &filePath)
{
    return QProcess::startDetached(viewerProgram(), {filePath});
}

void PurgeFile(const QString &filePath, Feedback &feedback)
{
    if (!isExistingFile(filePath)) {
        feedback.ShowMessage(filePath + QStringLiteral(" does not exist"),
                             MessageStyle::Information, feedback.AppTitle());
        return;
    }
    if (feedback.ShowMessage(QStringLiteral("Are you sure you want to purge the file ") + filePath
                                 + u'?',
                             MessageStyle::YesNo, feedback.AppTitle())
        != MessageResult::Yes)
        return;

    QFile file(filePath);
    if (!file.remove()) {
        feedback.ReportError(kFileAccessError, QStringLiteral("PurgeFile"), file.errorString());
        return;
    }
    if (isExistingFile(filePath)) {
        feedback.ShowMessage(QStringLiteral("File ") + filePath
                                 + QStringLiteral(" has NOT been removed."),
                             MessageStyle::Exclamation, feedback.AppTitle());
    }
}

void ViewFile(const QString &filePath, Feedback &feedback, FileLauncher &launcher,
              BusyPointer *pointer)
{
    if (filePath.isEmpty())
        return;
    if (!isExistingFile(filePath)) {
        feedback.ShowMessage(filePath + QStringLiteral(" not found"), MessageStyle::Information,
                             feedback.AppTitle());
        return;
    }

    StatusWindow *window = feedback.MainWindow();
    const QString caption = window ? window->statusCaption() : QString();
    if (pointer)
        pointer->setBusy(true);
    if (window)
        window->setStatusCaption(QStringLiteral("Loading ") + filePath);
    feedback.processEvents();

    launcher.openInViewer(filePath); // a viewer that does not start is not reported

    if (window)
        window->setStatusCaption(caption);
    if (pointer)
        pointer->setBusy(false);
    feedback.processEvents();
}

} // namespace tarnwell
