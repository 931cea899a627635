// The main window's File and Help commands for the library tools and the DM settings viewer.

#include "ui/dm_main.h"

#include "common/session_fixture.h"
#include "dm/dm_objects.h"
#include "ui/kest_options.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

using testing::FakeBusyPointer;
using testing::SessionHarness;

// A session harness with MAINLIB and SECONDLIB and a main window built on the harness's feedback
// and settings.
class DMMainToolsTest : public ::testing::Test {
protected:
    // h is declared before window, so it is built first and the window can take its feedback and
    // settings.
    DMMainToolsTest()
        : h({ dmtest::LibrarySpec(u"MAINLIB"_s), dmtest::LibrarySpec(u"SECONDLIB"_s) })
        , window(h.feedback.feedback, h.settings)
    {
        // The busy pointer and the session are attached before the session starts.
        window.setBusyPointer(&pointer);
        window.setSession(&h.session);
        // A constructor cannot use ASSERT, so a failed start throws and the test fails before its
        // body runs.
        if (!h.start())
            throw std::runtime_error("the test session does not start");
        // Any Yes/No prompt a command shows is answered No.
        h.feedback.presenter.defaultAnswer = MessageResult::No;
    }

    // Runs `step` with whatever modal dialog it opens closed at once; the titles of the dialogs
    // that opened.
    QStringList closingModalDialogs(const std::function<void()> &step)
    {
        QStringList titles;
        // A zero-interval timer fires on every pass of the event loop, which runs inside a modal
        // dialog's own loop while step blocks; each firing records and closes the active modal
        // widget.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                titles << modal->windowTitle();
                modal->close();
            }
        });
        closer.start(0);
        step();
        return titles;
    }

    SessionHarness h;
    FakeBusyPointer pointer;
    DMMain window;
};

// While a conversion runs, the three commands take no input, from the menu or called directly.
TEST_F(DMMainToolsTest, ToolCommandsTakeNoInputDuringARun)
{
    const DMMainControls &ui = window.controls();
    // Each command is paired with its handler so both the menu action and a direct call are tried.
    const struct {
        QAction *action;
        void (DMMain::*handler)();
    } commands[] = {
        { ui.MNCreateFolderToProjectTrigger, &DMMain::MNCreateFolderToProjectTrigger_Click },
        { ui.MNTarnwellSetupTest, &DMMain::MNTarnwellSetupTest_Click },
        { ui.MNKestOptions, &DMMain::MNKestOptions_Click },
    };
    // The picker returns no choice, which makes the create-folder command report a canceled
    // selection.
    dm::setLibraryPicker([](const QStringList &) { return std::optional<int>(); });
    {
        // The run lasts until the end of this block.
        RunScope run(window.runControl());
        for (const auto &command : commands) {
            SCOPED_TRACE(command.action->objectName().toStdString());
            EXPECT_FALSE(command.action->isEnabled());
            // Triggering a disabled QAction does nothing, so the direct handler call checks that
            // the handler refuses a run by itself.
            const QStringList dialogs = closingModalDialogs([&] {
                command.action->trigger();
                (window.*command.handler)();
            });
            EXPECT_TRUE(dialogs.isEmpty());
            EXPECT_TRUE(h.feedback.presenter.shown.isEmpty());
        }
    }
    // After the run each answers again.
    const QStringList expected[] = {
        { u"Selection canceled"_s },
        { u"This procedure will remove ALL projects that exist in library MAINLIB and create a "
          "project structure that mimicks your folder structure. Are you sure you wish to do "
          "this?"_s },
        {},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(commands[i].action->objectName().toStdString());
        h.feedback.presenter.shown.clear();
        const QStringList dialogs = closingModalDialogs([&] { commands[i].action->trigger(); });
        QStringList prompts;
        for (const auto &box : h.feedback.presenter.shown)
            prompts << box.prompt;
        EXPECT_EQ(prompts, expected[i]);
        EXPECT_EQ(dialogs, i == 2 ? QStringList { u"DM Local Settings"_s } : QStringList());
        EXPECT_TRUE(commands[i].action->isEnabled());
    }
}

// Choosing SECONDLIB inside the viewer makes it current while the dialog is open; after the dialog
// closes, MAINLIB is current again and the pointer is not left busy.
TEST_F(DMMainToolsTest, SettingsViewerOpensModallyAndLeavesTheLibraryAsItWas)
{
    QStringList seen;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        // The timer also fires before the dialog is up, when no KestOptions is modal; those
        // firings are skipped.
        auto *dialog = qobject_cast<KestOptions *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->controls().ComboLibList->setCurrentIndex(1);
        // Read after the combo change, while the dialog is still open.
        seen << h.session.connection.Lib()->Name();
        // Closing the dialog ends its modal loop, so trigger returns.
        dialog->controls().ButtonExit->click();
    });
    chooser.start(0);
    window.controls().MNKestOptions->trigger();
    EXPECT_EQ(seen, QStringList { u"SECONDLIB"_s });
    EXPECT_EQ(h.session.connection.Lib()->Name(), u"MAINLIB"_s);
    EXPECT_FALSE(pointer.busy);
}

} // namespace
} // namespace tarnwell
