// The program: the application, the main window and the run's services wired together, then the
// start-up sequence, then the event loop until the shut-down ends the process.

#include "dm/clock.h"
#include "folders/folder_engine.h"
#include "services/command_line.h"
#include "services/feedback.h"
#include "services/session.h"
#include "services/setting_keys.h"
#include "services/settings_store.h"
#include "ui/batch_mode.h"
#include "ui/dm_library_picker.h"
#include "ui/dm_main.h"
#include "ui/library_tree.h"
#include "ui/message_box_presenter.h"
#include "ui/start_up.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>

namespace {

// Without a display no message box can be shown: the text goes to the standard error stream and
// the answer is 0, as for any box that cannot be shown (an offscreen box would wait for a click
// that can never come).
class NoDisplayPresenter final : public tarnwell::MessagePresenter {
public:
    int show(const QString &prompt, qint32, const QString &title) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(prompt));
        return 0;
    }
};

} // namespace

int main(int argc, char **argv)
{
    using namespace tarnwell;

    // Without a display an unattended batch still runs (on a server, over ssh, from cron).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    // Whatever chose it (the environment, "-platform", the fallback above), on these platforms
    // no one sees a window.
    const QString platform = QGuiApplication::platformName();
    const bool noDisplay
        = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    // The program only ends through the shut-down, never because a window closed.
    app.setQuitOnLastWindowClosed(false);
    // DM's library picker is a dialog of this program.
    installLibraryPicker();

    Feedback feedback(dm::clock());
    MessageBoxPresenter boxes;
    NoDisplayPresenter noBoxes;
    CoreEventPump pump;
    feedback.setMessagePresenter(noDisplay ? static_cast<MessagePresenter *>(&noBoxes) : &boxes);
    feedback.setEventPump(&pump);

    IniSettingsStore settings;
    ExitProcess processEnd;

    // The window opens the log and the read-me in the desktop's viewer by itself.
    DMMain window(feedback, settings);
    Session session(
        SessionServices { feedback, settings, processEnd, dm::clock(), &window, &window });

    // The folder engine works in the session's libraries; the window forwards its folder
    // operations to it, and the shut-down closes what it still holds before the session's
    // objects go.
    FolderEngine folderEngine(session);
    window.setFolderEngine(&folderEngine);
    window.setSession(&session);
    session.dm.setProfileRelease([&folderEngine] { folderEngine.releaseObjects(); });

    // The library tree: the custom columns and the first level at start-up, then browsing and
    // the conversion of the selected node.
    LibraryTree libraryTree(window, session,
        settings.GetSetting(ProductName(), settings::General, settings::OrganisationName));

    StartUp startUp(window, session, CommandLine::fromApplication());
    libraryTree.installStartUpSteps(startUp.steps());
    // The rights check, the batch input file and the batch run are start-up steps.
    BatchMode batchMode(window, session, folderEngine, startUp.commandLine());
    batchMode.install(startUp.steps());
    if (startUp.Form_Load() == StartUp::Result::Ended)
        return session.dm.ExitStatus();

    const int status = app.exec();
    // Whatever stopped the event loop, the run ends through the shut-down.
    window.Form_Unload();
    return status;
}
