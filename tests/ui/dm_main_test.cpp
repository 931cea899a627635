/*
 * Drives the main migration window through its widgets, menus and progress-sink calls, and checks
 * captions, colours, geometry, tab order, the run lock, log handling, viewers and option loading.
 * Most tests use the DMMainTest fixture. Its window shares one feedback harness, an in-memory
 * settings store and a fake busy pointer, and the feedback object points its verbose option, main
 * window and status form back at that window. Table-driven tests loop over rows; when a widget is
 * missing, the failure is recorded and that row is skipped. Option tests call
 * RetrieveCommandLineParameters and then RetrieveSessionInformation with the same command line,
 * and the last tests hand the window to a Session so its shut-down and library connection act on
 * it.
 */
#include "ui/dm_main.h"

#include "common/services_fakes.h"
#include "common/session_fixture.h"
#include "services/command_line.h"
#include "services/file_utils.h"
#include "services/options.h"
#include "services/settings_store.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

using testing::FeedbackHarness;

// Counts the shut-down requests of a window.
struct ShutDownCounter {
    // Adds one to count on each emission of shutDownRequested. The lambda captures this, so the
    // counter has to stay at the address it was built at for as long as the window can emit.
    explicit ShutDownCounter(DMMain &window)
    {
        QObject::connect(&window, &DMMain::shutDownRequested, [this] { ++count; });
    }
    int count = 0;
};

// Gives each test a fresh window wired to fakes, so nothing a test changes in settings, the log or
// the busy pointer carries into the next.
class DMMainTest : public ::testing::Test {
protected:
    // Points the window's busy pointer at the fake. It also registers the window with the feedback
    // object as the verbose-option source, main window and status form, so SetStatus and log calls
    // reach its widgets.
    DMMainTest()
        : window(harness.feedback, settings)
    {
        window.setBusyPointer(&busy);
        harness.feedback.setVerboseOption(&window);
        harness.feedback.setMainWindow(&window);
        harness.feedback.setStatusForm(&window);
    }

    // Looks a child up by object name. A missing child fails the test here with its name but still
    // returns null, so table loops can skip that row and go on to the rest.
    template<typename T> T *find(const char *name) const
    {
        T *child = window.findChild<T *>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Joins the harness's log lines with newlines so a test can search the whole log with one
    // contains call.
    QString logText() const { return harness.logLines().join(u'\n'); }

    // Members are built in declaration order, so harness, settings and busy exist before window,
    // whose constructor takes the first two by reference.
    FeedbackHarness harness;
    MemorySettingsStore settings;
    testing::FakeBusyPointer busy;
    DMMain window;
};

// --- Controls -------------------------------------------------------------------------------

TEST_F(DMMainTest, ControlsCarryTheirCaptionsToolTipsAndEnabledStates)
{
    // One expected control. An empty caption or tool tip means that none is expected.
    struct Row {
        const char *name;
        const char *caption; // text of a button, check box, label or frame title
        const char *toolTip;
        bool enabled;
    };
    const Row rows[] = {
        { "FrameProjects", "Convert Projects to Folders:", "", true },
        { "FrameOptions", "Options:", "", true },
        { "FrameCounters", "", "", true },
        { "FrameButtons", "", "", true },
        { "FrameStatus", "Status", "", true },
        { "FrameInfo", "", "", true },
        { "Button_Convert", "&Migrate", "Migrate Selected Item(s)", false },
        { "Button_Exit", "E&xit", "", true },
        { "LabelTotalCaption", "Total", "", true },
        { "LabelReadCaption", "Processed", "", true },
        { "LabelAddedCaption", "Added", "", true },
        { "LabelErrorsCaption", "Errors", "", true },
        { "LabelTotal", "", "", true },
        { "LabelRead", "", "", true },
        { "LabelAdded", "", "", true },
        { "LabelErrors", "", "", true },
        { "LabelStatus", "", "", true },
        { "CheckPublicFolders", "Make Folders Public",
            "Display converted items in the Public Folders hierarchy", true },
        { "ComboRootFolder", "", "The root folder (for public folders only)", true },
        { "CheckAddToWorkspace", "Add iconized projects to user workspace:", "", true },
        { "TextDefaultWorkspace", "", "Default Workspace Name", true },
        { "CheckSecurityMatch", "Secure Documents to match Folders", "", true },
        { "CheckEmptyFolders", "Convert Empty Folders", "", true },
        { "CheckLogMethod", "Verbose Logging", "", true },
        { "ButtonLogDir", "..", "Designate location for logfile", true },
        { "CheckDisplayErrors", "Display Errors", "", true },
        { "LabelLibraryName", "", "Right-click here to change current library", true },
        { "LabelPrimaryGroup", "", "Your primary group", true },
        { "LabelUserName", "", "Your login ID", true },
        { "TVRootFolder", "", "", true },
    };
    for (const Row &row : rows) {
        auto *widget = find<QWidget>(row.name);
        if (!widget)
            continue;
        // Takes the caption from whichever kind of widget this is. Combo boxes, line edits and the
        // tree fall through all three casts and are compared as an empty caption.
        QString caption;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            caption = button->text();
        else if (auto *label = qobject_cast<QLabel *>(widget))
            caption = label->text();
        else if (auto *frame = qobject_cast<QGroupBox *>(widget))
            caption = frame->title();
        EXPECT_EQ(caption, QString::fromUtf8(row.caption)) << row.name;
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(row.toolTip)) << row.name;
        EXPECT_EQ(widget->isEnabled(), row.enabled) << row.name;
    }
}

TEST_F(DMMainTest, ColoursFollowTheDesign)
{
    struct Row {
        const char *name;
        QPalette::ColorRole role;
        QColor colour;
    };
    // Compares single palette roles, not rendered pixels. LabelStatus and CheckPublicFolders each
    // appear twice so that two roles of each are checked.
    const Row rows[] = {
        { "DMMainClient", QPalette::Window, QColor(224, 224, 224) },
        { "FrameOptions", QPalette::WindowText, QColor(0, 0, 192) },
        { "FrameProjects", QPalette::WindowText, QColor(0, 0, 192) },
        { "FrameStatus", QPalette::WindowText, QColor(0, 0, 192) },
        { "Button_Convert", QPalette::Button, QColor(0, 255, 0) },
        { "Button_Exit", QPalette::Button, QColor(255, 0, 0) },
        { "ButtonLogDir", QPalette::Button, QColor(192, 192, 192) },
        { "LabelStatus", QPalette::WindowText, QColor(0, 0, 0) },
        { "LabelStatus", QPalette::Window, QColor(224, 224, 224) },
        { "LabelTotalCaption", QPalette::WindowText, QColor(0, 0, 255) },
        { "LabelErrorsCaption", QPalette::WindowText, QColor(0, 0, 255) },
        { "CheckPublicFolders", QPalette::WindowText, QColor(0, 0, 255) },
        { "CheckDisplayErrors", QPalette::WindowText, QColor(0, 0, 255) },
        { "CheckPublicFolders", QPalette::Text, QColor(0, 0, 0) }, // the tick is not blue
        { "LabelLibraryName", QPalette::WindowText, QColor(0, 128, 0) },
        { "LabelUserName", QPalette::WindowText, QColor(0, 128, 0) },
    };
    for (const Row &row : rows) {
        auto *widget = find<QWidget>(row.name);
        if (widget) {
            EXPECT_EQ(widget->palette().color(row.role), row.colour)
                << row.name << " role " << int(row.role);
        }
    }
}

TEST_F(DMMainTest, FramesSitAtTheirDesignRectangles)
{
    struct Row {
        const char *name;
        QRect twips;
    };
    // Design rectangles are in twips, and the expected pixel geometry divides each value by 15,
    // truncating. FrameOptions at 5400, 0, 5055 x 2775 twips must sit at 360, 0 with size 337 x
    // 185. FrameProjects at -120 twips starts at -8 pixels, left of the client area.
    const Row rows[] = {
        { "FrameProjects", { -120, 0, 5535, 5040 } },
        { "FrameOptions", { 5400, 0, 5055, 2775 } },
        { "FrameCounters", { 5400, 2640, 5055, 975 } },
        { "FrameButtons", { 5400, 3240, 5055, 795 } },
        { "FrameStatus", { 5400, 3900, 5055, 855 } },
        { "FrameInfo", { 5400, 4620, 5055, 420 } },
        { "TVRootFolder", { 165, 240, 5295, 4755 } },
    };
    for (const Row &row : rows) {
        const QRect t = row.twips;
        if (auto *widget = find<QWidget>(row.name)) {
            EXPECT_EQ(
                widget->geometry(), QRect(t.x() / 15, t.y() / 15, t.width() / 15, t.height() / 15))
                << row.name;
        }
    }
    // Shown at the design size: client area 10500 x 5025 twips.
    window.show();
    QApplication::processEvents();
    // 10500 x 5025 twips divided by 15 gives 700 x 335 pixels. The outer size adds 105 twips of
    // width and 735 of height around that client area.
    EXPECT_EQ(window.controls().client->size(), QSize(700, 335));
    EXPECT_EQ(window.outerSizeTwips(), QSize(10605, 5760));
}

TEST_F(DMMainTest, CaptionsAreShownWhole)
{
    // Shown and given an event pass first, so layouts and size hints are settled before any widths
    // are compared.
    window.show();
    QApplication::processEvents();
    const DMMainControls &ui = window.controls();

    // Every option caption fits its box, and the box leaves the control beside it alone.
    for (QCheckBox *box : window.findChildren<QCheckBox *>())
        EXPECT_GE(box->width(), box->sizeHint().width()) << box->objectName().toStdString();
    // Pairs each tick box with the control to its right. That control must start after the box's
    // right edge, keep a positive width and end inside FrameOptions.
    const struct {
        QCheckBox *box;
        QWidget *beside;
    } pairs[] = { { ui.CheckPublicFolders, ui.ComboRootFolder },
        { ui.CheckAddToWorkspace, ui.TextDefaultWorkspace },
        { ui.CheckLogMethod, ui.ButtonLogDir } };
    for (const auto &pair : pairs) {
        const std::string name = pair.beside->objectName().toStdString();
        EXPECT_GT(pair.beside->x(), pair.box->geometry().right()) << name;
        EXPECT_GT(pair.beside->width(), 0) << name;
        EXPECT_LE(pair.beside->geometry().right(), ui.FrameOptions->width()) << name;
    }
    // The root-folder list keeps the right edge of its design rectangle; the workspace field
    // keeps its designed width, so its name can be read.
    EXPECT_EQ(ui.ComboRootFolder->geometry().right() + 1, (2340 + 2595) / 15);
    // 1545 / 15 is a width of 103 pixels. The combo check above adds one to its right edge,
    // because QRect::right is one short of x plus width, and expects (2340 + 2595) / 15 = 329.
    EXPECT_EQ(ui.TextDefaultWorkspace->width(), 1545 / 15);

    // Frame captions begin inside the window, also that of the projects frame, which starts
    // left of it.
    for (QGroupBox *frame : { ui.FrameProjects, ui.FrameOptions, ui.FrameStatus }) {
        // Builds the style option a group box is painted with, so the label rectangle the style
        // returns is the one actually drawn. Title and alignment decide where the caption lands.
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.textAlignment = frame->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        const QRect caption = frame->style()->subControlRect(
            QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        // Mapped into the client area, the caption's left edge must be at 0 or more. For
        // FrameProjects at x -8 this holds only if the caption starts at least 8 pixels into the
        // frame.
        EXPECT_GE(frame->mapTo(ui.client, caption.topLeft()).x(), 0)
            << frame->objectName().toStdString();
        EXPECT_LE(caption.right(), frame->width()) << frame->objectName().toStdString();
    }
}

TEST_F(DMMainTest, TabOrderRunsFromTheTreeToExit)
{
    const char *order[] = { "TVRootFolder", "CheckPublicFolders", "ComboRootFolder",
        "CheckAddToWorkspace", "TextDefaultWorkspace", "CheckSecurityMatch", "CheckEmptyFolders",
        "CheckLogMethod", "ButtonLogDir", "CheckDisplayErrors", "Button_Convert", "Button_Exit" };
    // Checks consecutive pairs. From each widget the focus chain is followed past widgets that
    // take no focus, and the first focusable one reached must be the next name in the list.
    for (size_t i = 1; i < std::size(order); ++i) {
        auto *previous = find<QWidget>(order[i - 1]);
        auto *next = find<QWidget>(order[i]);
        ASSERT_TRUE(previous && next);
        QWidget *following = previous->nextInFocusChain();
        while (following && following->focusPolicy() == Qt::NoFocus)
            following = following->nextInFocusChain();
        EXPECT_EQ(following, next) << order[i - 1] << " -> " << order[i];
    }
}

TEST_F(DMMainTest, MenusHoldTheirItemsInOrder)
{
    const DMMainControls &ui = window.controls();
    // Turns each menu action into objectName|text|shortcut, writing - for a separator, so one list
    // comparison checks names, captions, shortcuts and order together.
    const auto describe = [](QMenu *menu) {
        QStringList items;
        for (QAction *action : menu->actions())
            items << action->objectName() + u'|' + (action->isSeparator() ? "-" : action->text())
                    + u'|' + action->shortcut().toString();
        return items;
    };
    EXPECT_EQ(ui.MNMenuMain->title(), "&File");
    EXPECT_EQ(describe(ui.MNMenuMain),
        QStringList({ "MNTarnwellViewLog|View Log|F2", "MNTarnwellPurgeLog|Purge Log|Shift+Del",
            "MNTarnwellLine02|-|",
            "MNCreateFolderToProjectTrigger|Create Folder-to-Project Trigger|",
            "MNTarnwellLine03|-|", "MNTarnwellSetupTest|Setup Test Environment|",
            "MNTarnwellLine01|-|", "MNTarnwellExit|Exit|Ctrl+X" }));
    EXPECT_EQ(ui.MNHelpMain->title(), "&Help");
    EXPECT_EQ(describe(ui.MNHelpMain),
        QStringList({ "MNKestOptions|Display Current DM Settings|", "MNHelpLine01|-|",
            "MNHelpReadme|View &Readme|", "MNTarnwellHelp|About|F1" }));
    EXPECT_EQ(describe(ui.MNConvertMain),
        QStringList({ "MNConvertProject|Convert Project to Folder|",
            "MNConvertAllProjects|Convert All Projects for this User|" }));
    // Before any library names are set, the library popup holds a single item captioned LibList.
    EXPECT_EQ(describe(ui.MNLibMain), QStringList({ "MNLibList_0|LibList|" }));

    // Only File and Help are in the menu bar; the other two appear as popups.
    QStringList bar;
    for (QAction *action : window.menuBar()->actions())
        bar << action->text();
    EXPECT_EQ(bar, QStringList({ "&File", "&Help" }));
}

TEST(DMMainImages, EveryTreeImageLoadsAndDiffersFromTheOthers)
{
    QList<QImage> pictures;
    for (TreeImage image : { TreeImage::ClosedCabinet, TreeImage::OpenCabinet, TreeImage::Folder,
             TreeImage::OpenFolder, TreeImage::Binder, TreeImage::OpenBinder, TreeImage::People,
             TreeImage::Person }) {
        // Each picture is rendered at 16 x 16. A null pixmap means the image did not load, and
        // comparing each QImage with all earlier ones catches two enum values that share one
        // picture.
        const QIcon icon = ImageDBTree(image);
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << int(image);
        const QImage picture = icon.pixmap(16, 16).toImage();
        EXPECT_FALSE(pictures.contains(picture)) << int(image);
        pictures << picture;
    }
}

// --- Layout ---------------------------------------------------------------------------------

TEST_F(DMMainTest, ResizeKeepsTheRightFramesAtTheRightEdgeAndStretchesTheTree)
{
    window.show();
    // The outer size is in twips and the other fields are in pixels. rightLeft is the expected x
    // of every frame in the right-hand column.
    struct Size {
        QSize outer; // twips
        int rightLeft; // pixels
        QSize projects;
        QSize tree;
    };
    // At the design width, 10605 - 5055 - 150 = 5400 twips gives 360 pixels. The projects frame
    // and the tree widen by the same 4500 twips as the window and grow by its 1500 twips of extra
    // height: 5550 to 10050 and 5040 to 6540 for the frame.
    const Size sizes[] = {
        // Wider and taller: 15105 - 5055 - 150 = 9900 twips.
        { { 15105, 7260 }, 660, { 10050 / 15, 6540 / 15 }, { 9810 / 15, 6300 / 15 } },
        // The design size again.
        { { 10605, 5760 }, 360, { 5550 / 15, 5040 / 15 }, { 5310 / 15, 4800 / 15 } },
    };
    for (const Size &size : sizes) {
        // Each size goes through the twips setter and is read back, so a mismatch between setter
        // and getter stops the row before the layout is judged.
        window.setOuterSizeTwips(size.outer);
        QApplication::processEvents();
        ASSERT_EQ(window.outerSizeTwips(), size.outer);
        const DMMainControls &ui = window.controls();
        for (QGroupBox *frame :
            { ui.FrameOptions, ui.FrameCounters, ui.FrameButtons, ui.FrameStatus, ui.FrameInfo })
            EXPECT_EQ(frame->x(), size.rightLeft) << frame->objectName().toStdString();
        // FrameStatus keeps its design top of 3900 / 15 = 260 pixels, and FrameProjects keeps its
        // -8, 0 origin at every size. Only widths, heights and the right column's x change.
        EXPECT_EQ(ui.FrameStatus->y(), 3900 / 15);
        EXPECT_EQ(ui.FrameProjects->pos(), QPoint(-8, 0));
        EXPECT_EQ(ui.FrameProjects->size(), size.projects);
        EXPECT_EQ(ui.TVRootFolder->size(), size.tree);
    }
}

TEST_F(DMMainTest, ResizeSkipsSizesThatWouldBeNegative)
{
    window.show();
    // Narrower than the right frames: they move out to the left, the widths stay.
    window.setOuterSizeTwips({ 3105, 1200 });
    QApplication::processEvents();
    const DMMainControls &ui = window.controls();
    // 3105 - 5205 = -2100 twips, so the right frames start at -140 pixels. The 5205 is the
    // 5055-twip frame width plus the same 150-twip margin used in the resize table.
    EXPECT_EQ(ui.FrameOptions->x(), (3105 - 5205) / 15);
    // A width following the window would be negative here, so the projects frame and the tree keep
    // 370 and 354 pixels. Their heights still follow the window with the design offsets: 1200 -
    // 720 = 480 twips for the frame and 1200 - 960 = 240 for the tree.
    EXPECT_EQ(ui.FrameProjects->width(), 5550 / 15);
    EXPECT_EQ(ui.FrameProjects->height(), 480 / 15);
    EXPECT_EQ(ui.TVRootFolder->width(), 5310 / 15);
    EXPECT_EQ(ui.TVRootFolder->height(), 240 / 15);
}

// --- Exit and unload ------------------------------------------------------------------------

TEST_F(DMMainTest, ExitWithoutARunShutsDownOnce)
{
    ShutDownCounter shutDown(window);
    // click emits the button's clicked signal, as a user's press would.
    window.controls().Button_Exit->click();
    EXPECT_EQ(shutDown.count, 1);
    window.close(); // the shut-down closing the window does not start it again
    EXPECT_EQ(shutDown.count, 1);
    // Without an active run, Exit shows no message box at all.
    EXPECT_TRUE(harness.presenter.shown.isEmpty());
}

TEST_F(DMMainTest, ClosingTheWindowOrFileExitShutsDown)
{
    {
        // A second window lives in its own scope, so closing it leaves the fixture's window alone.
        // A true result from close means the close event was accepted.
        DMMain other(harness.feedback, settings);
        ShutDownCounter shutDown(other);
        other.show();
        EXPECT_TRUE(other.close());
        EXPECT_EQ(shutDown.count, 1);
    }
    ShutDownCounter shutDown(window);
    // The File menu's Exit action raises the same signal exactly once.
    window.controls().MNTarnwellExit->trigger();
    EXPECT_EQ(shutDown.count, 1);
}

// The window is the list run's progress sink: counters as plain numbers, the status line dark
// red while a run is active and dark blue after it, the normal pointer again at the end.
TEST_F(DMMainTest, ShowsARunsCountersAndStatusColours)
{
    // Used through its ProgressSink base, the way a list run reaches the window. Counters appear
    // as bare decimal numbers.
    ProgressSink &sink = window;
    sink.showTotal(12);
    sink.showCounters(3, 2, 1);
    EXPECT_EQ(window.controls().LabelTotal->text(), QStringLiteral("12"));
    EXPECT_EQ(window.controls().LabelRead->text(), QStringLiteral("3"));
    EXPECT_EQ(window.controls().LabelAdded->text(), QStringLiteral("2"));
    EXPECT_EQ(window.controls().LabelErrors->text(), QStringLiteral("1"));

    const auto colour
        = [&] { return window.controls().LabelStatus->palette().color(QPalette::WindowText); };
    sink.setStatusColour(StatusColour::Running);
    EXPECT_EQ(colour(), QColor(192, 0, 0));
    sink.setStatusColour(StatusColour::Idle);
    EXPECT_EQ(colour(), QColor(0, 0, 192));

    // restorePointer has to clear a busy pointer that was set before, as the fake's flag shows.
    busy.setBusy(true);
    sink.restorePointer();
    EXPECT_FALSE(busy.busy);
}

TEST_F(DMMainTest, ExitDuringARunCancelsFirstAndEndsOnTheSecondPress)
{
    ShutDownCounter shutDown(window);
    // The run stays active, and is armed for cancelling, while Exit is pressed twice.
    RunScope run(window.runControl());
    run.armCancel();
    window.controls().Button_Exit->click();

    EXPECT_EQ(shutDown.count, 0);
    // After the first press the cancellation reports that a cancel was requested and that
    // processing has stopped. The status line turns dark blue, and exactly one message is shown,
    // titled with the application title.
    EXPECT_FALSE(window.runControl().cancellation().IsProcessing());
    EXPECT_TRUE(window.runControl().cancellation().CancelRequested());
    ASSERT_EQ(harness.presenter.shown.size(), 1);
    EXPECT_EQ(harness.presenter.shown[0].prompt,
        "Task Canceled - the current project (if any) will complete first.");
    EXPECT_EQ(harness.presenter.shown[0].buttons, 64);
    EXPECT_EQ(harness.presenter.shown[0].title, harness.feedback.AppTitle());
    EXPECT_EQ(
        window.controls().LabelStatus->palette().color(QPalette::WindowText), QColor(0, 0, 192));

    // The second press, while the run scope is still alive, shuts down without showing another
    // message.
    window.controls().Button_Exit->click();
    EXPECT_EQ(shutDown.count, 1);
    EXPECT_EQ(harness.presenter.shown.size(), 1);
}

// --- Log location ---------------------------------------------------------------------------

TEST_F(DMMainTest, LogLocationDialogIsPreparedFromTheSettingAndSavesTheChoice)
{
    // The stored log path's folder has to exist, since the dialog is expected to open in it. The
    // folder of the chosen path is never created.
    ASSERT_TRUE(QDir(harness.dir.path()).mkdir("old"));
    const QString stored = harness.dir.filePath("old/Migration.LOG");
    settings.SaveSetting(ProductName(), "General", "LogFile", stored);
    const QString chosen = harness.dir.filePath("new/Run.LOG");

    QFileDialog *seen = nullptr;
    // The step takes the place of running the dialog. It checks how the window prepared the dialog
    // and returns the path to use, as if the user had picked it.
    window.setFileDialogStep([&](QFileDialog &dialog) {
        seen = &dialog;
        EXPECT_EQ(dialog.windowTitle(), "Select location for log file:");
        EXPECT_EQ(dialog.defaultSuffix(), "LOG");
        EXPECT_EQ(dialog.nameFilters(), QStringList { "Log files (*.log)" });
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog.directory().absolutePath(), harness.dir.filePath("old"));
        EXPECT_EQ(dialog.selectedFiles().value(0), stored);
        return chosen;
    });
    window.controls().ButtonLogDir->click();

    ASSERT_NE(seen, nullptr);
    // The choice is applied in three places: the feedback's log name, the LogFile setting and the
    // button's tool tip.
    EXPECT_EQ(harness.feedback.LogFileName(), chosen);
    EXPECT_EQ(settings.GetSetting(ProductName(), "General", "LogFile"), chosen);
    EXPECT_EQ(window.controls().ButtonLogDir->toolTip(), chosen);
}

TEST_F(DMMainTest, CancellingTheLogLocationDialogChangesNothingAndReportsIt)
{
    // The tool tip and verbose logging are set first, so the unchanged values and the logged
    // cancel report can be checked afterwards.
    const QString logFile = harness.feedback.LogFileName();
    window.controls().ButtonLogDir->setToolTip(logFile);
    window.controls().CheckLogMethod->setChecked(true);
    // An empty path from the step is taken as a cancelled dialog.
    window.setFileDialogStep([](QFileDialog &) { return QString(); });

    window.controls().ButtonLogDir->click();

    EXPECT_EQ(harness.feedback.LogFileName(), logFile);
    EXPECT_EQ(settings.GetSetting(ProductName(), "General", "LogFile", "unset"), "unset");
    EXPECT_EQ(window.controls().ButtonLogDir->toolTip(), logFile);
    const QStringList lines = harness.logLines();
    // Exactly three lines are logged: an error line, the cancel notice and a rule of 70 equals
    // signs. The LogFile setting stays unset.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("Error: (")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("#32755 was generated by CommDlg")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "Cancel was selected.");
    EXPECT_EQ(lines[2], QString(70, u'='));
}

TEST_F(DMMainTest, WithoutASettingTheDialogStartsAtTheCurrentLogFile)
{
    // With no LogFile setting, the dialog's preselected file is the feedback's current log name.
    // The test calls the click handler directly instead of clicking.
    window.setFileDialogStep([&](QFileDialog &dialog) {
        EXPECT_EQ(dialog.selectedFiles().value(0), harness.feedback.LogFileName());
        return QString();
    });
    window.ButtonLogDir_Click();
}

// --- Option check boxes ---------------------------------------------------------------------

TEST_F(DMMainTest, TheWorkspaceFieldShowsTheStartOfItsNameAndGreysWhenDisabled)
{
    const DMMainControls &ui = window.controls();
    window.show();
    QApplication::processEvents();
    // The name is longer than the field, so a cursor left at the end would scroll its start out of
    // view. Both setters must leave the cursor at position 0.
    const QString name = u"Matters of the Litigation Department Converted Projects"_s;
    window.setTextDefaultWorkspace(name);
    EXPECT_EQ(ui.TextDefaultWorkspace->cursorPosition(), 0);
    OptionValues values = window.optionValues();
    values.TextDefaultWorkspace = name;
    window.setOptionValues(values);
    EXPECT_EQ(ui.TextDefaultWorkspace->cursorPosition(), 0);

    // Active text is black, and the disabled text colour has to differ, so an unticked workspace
    // box visibly greys the field.
    const QPalette palette = ui.TextDefaultWorkspace->palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    EXPECT_NE(palette.color(QPalette::Disabled, QPalette::Text), QColor(Qt::black));
}

TEST_F(DMMainTest, AUserNameToolTipIsShownAsWritten)
{
    const DMMainControls &ui = window.controls();
    // A plain tool tip is stored as given. One that looks like markup must read back as the same
    // literal characters once rendered as rich text, so a user name is shown, not interpreted.
    window.setLabelUserNameToolTip(u"JSMITH primary library is MAIN"_s);
    EXPECT_EQ(ui.LabelUserName->toolTip(), u"JSMITH primary library is MAIN"_s);
    window.setLabelUserNameToolTip(u"<b>J&S</b> primary library is MAIN"_s);
    QTextDocument shown;
    shown.setHtml(ui.LabelUserName->toolTip());
    EXPECT_EQ(shown.toPlainText(), u"<b>J&S</b> primary library is MAIN"_s);
}

TEST_F(DMMainTest, OptionBoxesEnableTheirCompanionFields)
{
    const DMMainControls &ui = window.controls();
    const struct {
        QCheckBox *box;
        QWidget *field;
    } pairs[] = { { ui.CheckPublicFolders, ui.ComboRootFolder },
        { ui.CheckAddToWorkspace, ui.TextDefaultWorkspace } };
    // click changes the box as a user would, and setChecked as code would. The companion field has
    // to follow both ways of changing the box.
    for (const auto &pair : pairs) {
        pair.box->setChecked(true);
        EXPECT_TRUE(pair.field->isEnabled());
        pair.box->click();
        EXPECT_FALSE(pair.field->isEnabled());
        pair.box->setChecked(true); // set by code
        EXPECT_TRUE(pair.field->isEnabled());
    }
}

// --- Status line and verbose option ---------------------------------------------------------

TEST_F(DMMainTest, StatusTextsGoToTheLabelAndVerboseLoggingFollowsTheBox)
{
    // With verbose logging off, status text reaches only the label. With it on, the same call also
    // writes the text to the log.
    window.controls().CheckLogMethod->setChecked(false);
    harness.feedback.SetStatus("Loading users");
    EXPECT_EQ(window.controls().LabelStatus->text(), "Loading users");
    EXPECT_TRUE(harness.logLines().isEmpty());

    window.controls().CheckLogMethod->setChecked(true);
    harness.feedback.SetStatus("Loading groups");
    EXPECT_EQ(harness.logLines(), QStringList { "Loading groups" });
}

// --- Libraries popup ------------------------------------------------------------------------

TEST_F(DMMainTest, RightClickOnTheLibraryNamePopsUpTheLibraries)
{
    window.show();
    QLabel *label = window.controls().LabelLibraryName;
    // Sends a press straight to the label at a local point, with the matching global point, so a
    // popup can be placed where the press happened.
    const auto press = [label](Qt::MouseButton button) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5),
            label->mapToGlobal(QPointF(5, 5)), button, button, Qt::NoModifier);
        QApplication::sendEvent(label, &event);
    };
    press(Qt::LeftButton);
    EXPECT_FALSE(window.controls().MNLibMain->isVisible());
    press(Qt::RightButton);
    EXPECT_TRUE(window.controls().MNLibMain->isVisible());
    // Hidden again so the popup does not stay open into later tests.
    window.controls().MNLibMain->hide();
}

TEST_F(DMMainTest, ChoosingALibraryConnectsItByNameUnderTheHourglass)
{
    // The first name contains an ampersand. The caption doubles it so it shows literally instead
    // of marking a shortcut, while the name sent on connect keeps the single one.
    window.setLibraryNames({ "R&D Library", "Main" });
    const QList<QAction *> &items = window.controls().MNLibList;
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->objectName(), "MNLibList_0");
    EXPECT_EQ(items[1]->objectName(), "MNLibList_1");
    EXPECT_EQ(items[0]->text(), "R&&D Library");

    // Records the busy flag at the moment of each request. This shows the hourglass is set before
    // the signal is emitted and cleared after the slot returns.
    QStringList connected;
    QList<bool> busyWhileConnecting;
    QObject::connect(&window, &DMMain::connectLibraryRequested, [&](const QString &name) {
        connected << name;
        busyWhileConnecting << busy.busy;
    });
    items[0]->trigger();
    items[1]->trigger();
    EXPECT_EQ(connected, QStringList({ "R&D Library", "Main" }));
    EXPECT_EQ(busyWhileConnecting, QList<bool>({ true, true }));
    EXPECT_FALSE(busy.busy);

    // A new name list replaces the old items instead of adding to them, both in MNLibList and in
    // the popup's actions.
    window.setLibraryNames({ "Only" });
    EXPECT_EQ(window.controls().MNLibList.size(), 1);
    EXPECT_EQ(window.controls().MNLibMain->actions().size(), 1);
}

TEST_F(DMMainTest, ChoosingALibraryLeavesTheCheckMarkToTheConnection)
{
    window.setLibraryNames({ "Main", "Second" });
    window.setMNLibListChecked(0, true);
    // A connection that does not switch (the library is current already, or the switch fails)
    // leaves the check marks as they were.
    QObject::connect(&window, &DMMain::connectLibraryRequested, [](const QString &) {});
    // With a connection that does nothing, neither trigger may change a mark on its own. Item 0
    // must stay checked and item 1 clear after each trigger.
    const QList<QAction *> &items = window.controls().MNLibList;
    for (QAction *item : { items[0], items[1] }) {
        item->trigger();
        EXPECT_TRUE(items[0]->isChecked()) << item->objectName().toStdString();
        EXPECT_FALSE(items[1]->isChecked()) << item->objectName().toStdString();
    }
}

// --- Run lock -------------------------------------------------------------------------------

TEST_F(DMMainTest, RunLockDisablesLibrarySwitchesAndNewRunsAndRestoresThem)
{
    const DMMainControls &ui = window.controls();
    window.setLibraryNames({ "Main", "Second" });
    // Migrate starts enabled and Convert All disabled, so the test shows that the lock restores
    // the earlier states instead of enabling everything.
    ui.Button_Convert->setEnabled(true);
    ui.MNConvertAllProjects->setEnabled(false); // disabled before the run: stays disabled

    // Commands that start work, change the library or change settings must be disabled while a run
    // is active. Every library item is added to the locked list.
    QList<QObject *> locked = { ui.TVRootFolder, ui.Button_Convert, ui.MNConvertProject,
        ui.MNCreateFolderToProjectTrigger, ui.MNTarnwellSetupTest, ui.MNKestOptions };
    for (QAction *item : ui.MNLibList)
        locked << item;
    // Exit, log viewing, purging and About stay usable during a run.
    const QList<QObject *> kept = { ui.Button_Exit, ui.MNTarnwellExit, ui.MNTarnwellViewLog,
        ui.MNTarnwellPurgeLog, ui.MNTarnwellHelp };
    // Widgets and actions have separate isEnabled methods, so the object is cast to whichever it
    // is. Every entry in these lists is one or the other.
    const auto enabled = [](QObject *object) {
        if (auto *widget = qobject_cast<QWidget *>(object))
            return widget->isEnabled();
        return qobject_cast<QAction *>(object)->isEnabled();
    };

    {
        RunScope outer(window.runControl());
        {
            RunScope inner(window.runControl()); // nested: the outer lock still holds afterwards
        }
        EXPECT_TRUE(window.commandsLocked());
        for (QObject *object : locked)
            EXPECT_FALSE(enabled(object)) << object->objectName().toStdString();
        for (QObject *object : kept)
            EXPECT_TRUE(enabled(object)) << object->objectName().toStdString();
        EXPECT_FALSE(ui.MNConvertAllProjects->isEnabled());

        // A right click on the library name does nothing during the run.
        window.show();
        // The mouse-down handler is called directly with the right button, which would otherwise
        // open the library popup.
        window.LabelLibraryName_MouseDown(Qt::RightButton, QPoint(10, 10));
        EXPECT_FALSE(ui.MNLibMain->isVisible());
    }
    EXPECT_FALSE(window.commandsLocked());
    for (QObject *object : locked)
        EXPECT_TRUE(enabled(object)) << object->objectName().toStdString();
    EXPECT_FALSE(ui.MNConvertAllProjects->isEnabled());
}

TEST_F(DMMainTest, ARunLeavesAHiddenPopupCommandAsItWas)
{
    const DMMainControls &ui = window.controls();
    // The tree's right button shows one of the two commands and hides the other.
    ui.MNConvertProject->setVisible(false);
    ui.MNConvertAllProjects->setEnabled(false);
    ui.MNConvertAllProjects->setVisible(false);
    {
        RunScope lock(window.runControl());
        // Showing the hidden command during the run must not reveal it enabled, so the lock covers
        // hidden commands as well.
        ui.MNConvertProject->setVisible(true);
        EXPECT_FALSE(ui.MNConvertProject->isEnabled());
        ui.MNConvertProject->setVisible(false);
    }
    ui.MNConvertProject->setVisible(true);
    ui.MNConvertAllProjects->setVisible(true);
    // After the run, the command that was hidden comes back enabled, and the one disabled before
    // the run stays disabled.
    EXPECT_TRUE(ui.MNConvertProject->isEnabled());
    EXPECT_FALSE(ui.MNConvertAllProjects->isEnabled());
}

TEST_F(DMMainTest, TheMigrateButtonSetDuringARunTakesEffectWhenTheRunEnds)
{
    const DMMainControls &ui = window.controls();
    // Runs once asking for enabled and once for disabled. Each pass starts from the opposite
    // state, so the change is visible after the run.
    for (const bool enabled : { true, false }) {
        ui.Button_Convert->setEnabled(!enabled);
        {
            RunScope lock(window.runControl());
            // The request is held while the lock keeps the button off, and it is applied when the
            // scope ends.
            window.setConvertEnabled(enabled);
            EXPECT_FALSE(ui.Button_Convert->isEnabled());
        }
        EXPECT_EQ(ui.Button_Convert->isEnabled(), enabled);
    }
}

// --- Status line ----------------------------------------------------------------------------

TEST_F(DMMainTest, ALongStatusTextShowsItsStartAndWhollyInTheToolTip)
{
    window.show();
    const QString rest = u" for existence of folder Smith v Jones Holdings (matter 2019/0042, "
                         u"correspondence, pleadings, appeals and the settlement papers of the "
                         u"second hearing) in library CENTRAL (SQL Server kind, schema DOCSADM)"_s;
    QLabel *label = window.controls().LabelStatus;
    // Centred, it would lose far more than its first word at either end.
    const QFontMetrics metrics = label->fontMetrics();
    // Makes sure the text is long enough for the test to mean anything. It must be wider than the
    // label by more than twice the opening words, so centred clipping would lose them.
    ASSERT_GT(metrics.horizontalAdvance(rest),
        label->contentsRect().width() + 2 * metrics.horizontalAdvance(u"Pass 1 checking"_s));
    // Renders the label after each caption. Comparing pixels tells whether the one differing digit
    // is actually on screen.
    const auto shown = [&](const QString &text) {
        window.setStatusCaption(text);
        return label->grab().toImage();
    };
    // The first words are what tells one status from another (digits are of one width).
    const QImage first = shown(u"Pass 1 checking"_s + rest);
    EXPECT_NE(first, shown(u"Pass 2 checking"_s + rest));
    EXPECT_EQ(window.statusCaption(), u"Pass 2 checking"_s + rest);
    EXPECT_EQ(label->toolTip(), u"Pass 2 checking"_s + rest);
    // The label keeps centre alignment even though a long text shows its start.
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    window.setStatusCaption(u"Sorting <b>folder</b>"_s);
    // The tool tip is parsed as rich text and must give back markup-like characters literally.
    QTextDocument toolTip;
    toolTip.setHtml(label->toolTip());
    EXPECT_EQ(toolTip.toPlainText(), u"Sorting <b>folder</b>"_s);
}

// A library name longer than its label shows its start; the tool tip gives it whole, above the
// label's own hint.
TEST_F(DMMainTest, ALongLibraryNameShowsItsStartAndWhollyInTheToolTip)
{
    window.show();
    QLabel *label = window.controls().LabelLibraryName;
    const QString rest = u"_CLIENT_MATTERS_ARCHIVE_2019"_s;
    // The name's tail alone must be wider than the label, so the first letter is visible only if
    // the start of the name is kept.
    ASSERT_GT(label->fontMetrics().horizontalAdvance(rest), label->contentsRect().width());
    const auto shown = [&](const QString &name) {
        window.setLabelLibraryName(name);
        return label->grab().toImage();
    };
    const QImage first = shown(u"A"_s + rest);
    EXPECT_NE(first, shown(u"B"_s + rest));
    EXPECT_EQ(label->text(), u"B"_s + rest);
    // The tool tip puts the full name on the first line and the label's own hint on the second.
    EXPECT_EQ(label->toolTip(), u"B"_s + rest + u"\nRight-click here to change current library"_s);

    window.setLabelLibraryName(u"<b>CENTRAL</b>"_s);
    QTextDocument toolTip;
    toolTip.setHtml(label->toolTip());
    EXPECT_EQ(
        toolTip.toPlainText(), u"<b>CENTRAL</b>\nRight-click here to change current library"_s);
    // With no name, the tool tip is the hint alone, with no leading newline.
    window.setLabelLibraryName(QString());
    EXPECT_EQ(label->toolTip(), u"Right-click here to change current library"_s);
}

// WCAG 2 contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b)
{
    // Each channel is scaled to 0..1 and linearised: at 0.03928 or below by dividing by 12.92,
    // above it by the power curve. The weighted sum of the three gives relative luminance.
    const auto luminance = [](const QColor &c) {
        const auto linear = [](int channel) {
            const double v = channel / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Ratio of the lighter to the darker luminance, each plus 0.05. Pure green against black gives
    // (0.7152 + 0.05) / 0.05, about 15.3, and identical colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The Migrate button keeps its green when disabled, and its caption can still be read on it.
TEST_F(DMMainTest, TheDisabledMigrateCaptionCanBeReadOnItsGreen)
{
    window.show();
    QPushButton *migrate = window.controls().Button_Convert;
    // The button is disabled when the window first shows, which is the state this test needs.
    ASSERT_FALSE(migrate->isEnabled());
    const QPalette palette = migrate->palette();
    const QColor face = palette.color(QPalette::Disabled, QPalette::Button);
    EXPECT_EQ(face, QColor(0, 255, 0));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::ButtonText), QColor(0, 0, 0));
    // 4.5 is the smallest ratio the test accepts between the disabled caption colour and the face.
    EXPECT_GE(contrast(palette.color(QPalette::Disabled, QPalette::ButtonText), face), 4.5);

    // As drawn: the darkest pixel of the caption's middle band against the face.
    const QImage image = migrate->grab().toImage();
    // Scans the middle third of the height and the middle half of the width, where the caption is
    // drawn, and keeps the pixel with the lowest lightness. Starting from the face colour means a
    // blank band gives a ratio of 1 and fails.
    QColor darkest = face;
    for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y) {
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.lightness() < darkest.lightness())
                darkest = pixel;
        }
    }
    EXPECT_GE(contrast(darkest, face), 4.5) << darkest.name().toStdString();
}

// --- Log and read-me viewers ----------------------------------------------------------------

TEST_F(DMMainTest, ViewAndPurgeLogWorkOnTheFileLastWritten)
{
    // The recording launcher stores each path it is asked to open, so opening can be checked
    // without starting any program.
    testing::RecordingLauncher launcher;
    window.setFileLauncher(&launcher);
    window.controls().CheckLogMethod->setChecked(true);

    // Before the first line there is no dated file: View Log does nothing.
    window.controls().MNTarnwellViewLog->trigger();
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_TRUE(harness.presenter.shown.isEmpty());
    window.controls().MNTarnwellPurgeLog->trigger();
    ASSERT_EQ(harness.presenter.shown.size(), 1);
    // With no log file yet, Purge Log only reports by message and asks nothing.
    EXPECT_EQ(harness.presenter.shown[0].prompt, " does not exist");

    harness.feedback.WriteLog("First line");
    window.controls().MNTarnwellViewLog->trigger();
    EXPECT_EQ(launcher.opened, QStringList { harness.datedLogPath() });

    // The queued Yes answers the confirmation that Purge Log asks for, and the dated file is then
    // deleted.
    harness.presenter.answers = { MessageResult::Yes };
    window.controls().MNTarnwellPurgeLog->trigger();
    EXPECT_FALSE(QFile::exists(harness.datedLogPath()));
}

TEST_F(DMMainTest, ViewReadmeOpensAnExistingFileAndKeepsTheStatusText)
{
    testing::RecordingLauncher launcher;
    window.setFileLauncher(&launcher);
    window.setStatusCaption("Waiting for user input");

    // A readme path that does not exist opens nothing and starts no viewer.
    window.setReadmeFile(harness.dir.filePath("missing.txt"));
    window.controls().MNHelpReadme->trigger();
    EXPECT_TRUE(launcher.opened.isEmpty());

    const QString readme = harness.dir.filePath("Tarnwell_Migration_Readme.txt");
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    window.setReadmeFile(readme);
    QString captionWhileViewing;
    // Reads the status caption at the moment of opening, to see what is shown while the viewer is
    // being started.
    struct CaptionLauncher final : FileLauncher {
        std::function<void()> onOpen;
        bool openInViewer(const QString &, std::function<void()>) override
        {
            onOpen();
            return true;
        }
    } capturing;
    capturing.onOpen = [&] { captionWhileViewing = window.statusCaption(); };
    window.setFileLauncher(&capturing);
    window.controls().MNHelpReadme->trigger();
    EXPECT_EQ(captionWhileViewing, "Viewing File " + readme + " using Notepad");
    EXPECT_EQ(window.statusCaption(), "Waiting for user input");
    // The busy pointer is set once and cleared once around the opening.
    EXPECT_EQ(busy.changes, QList<bool>({ true, false }));
}

TEST_F(DMMainTest, AViewerThatDoesNotStartIsReported)
{
    testing::RecordingLauncher launcher;
    // With starts set to false, the launcher reports that no viewer started.
    launcher.starts = false;
    window.setFileLauncher(&launcher);
    window.controls().CheckLogMethod->setChecked(false); // the report is logged all the same
    const QString readme = harness.dir.filePath("Tarnwell_Migration_Readme.txt");
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    window.setReadmeFile(readme);
    window.controls().MNHelpReadme->trigger();
    // The failure goes to the status line and the log even though verbose logging is off, and no
    // message box is shown.
    EXPECT_EQ(window.statusCaption(), "Error: No viewer could be started for " + readme);
    EXPECT_TRUE(logText().contains("No viewer could be started for " + readme));

    harness.feedback.WriteLog("Error: a line");
    window.controls().MNTarnwellViewLog->trigger();
    EXPECT_EQ(
        window.statusCaption(), "Error: No viewer could be started for " + harness.datedLogPath());
    EXPECT_TRUE(harness.presenter.shown.isEmpty());
}

// The opener gives up once the command has returned (no application for the file): reported then.
TEST_F(DMMainTest, AViewerThatGivesUpLaterIsReported)
{
    testing::RecordingLauncher launcher;
    window.setFileLauncher(&launcher);
    const QString readme = harness.dir.filePath("Tarnwell_Migration_Readme.txt");
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    window.setReadmeFile(readme);
    harness.feedback.WriteLog("Error: a line");
    window.setStatusCaption("Waiting for user input");

    window.controls().MNHelpReadme->trigger();
    window.controls().MNTarnwellViewLog->trigger();
    EXPECT_EQ(window.statusCaption(), "Waiting for user input");
    // Both viewers started, so nothing is reported yet. The launcher keeps one give-up callback
    // per opening, in order.
    ASSERT_EQ(launcher.giveUp.size(), 2);

    const QString opened[] = { readme, harness.datedLogPath() };
    for (int i = 0; i < 2; ++i) {
        const QString &path = opened[i];
        // A stored callback run later reports the path of its own opening, not that of the last
        // one.
        launcher.giveUp[i]();
        EXPECT_EQ(window.statusCaption(), "Error: No viewer could be started for " + path);
        EXPECT_TRUE(logText().contains("No viewer could be started for " + path));
    }
    EXPECT_TRUE(harness.presenter.shown.isEmpty());
}

// --- About ----------------------------------------------------------------------------------

TEST_F(DMMainTest, AboutShowsTheVersionsAndClosesOnAKey)
{
    VersionInfo info;
    info.MajorVersion = 2019;
    info.BuildNumber = "43783";
    info.BuildDate = "Nov 14, 2019";
    info.DMVersion = "5.3.1";
    info.DMPatchLevel = "6";
    window.setVersionInfo(info);

    QStringList productNames;
    // Opened twice, so the test shows that building the product-name text a second time gives the
    // same text as the first.
    for (int opening = 0; opening < 2; ++opening) {
        // The single-shot timer fires inside the About dialog's modal loop, where that dialog is
        // the active modal widget. The Escape key then closes it so trigger returns.
        QTimer::singleShot(0, [&] {
            auto *about = qobject_cast<KestSplash *>(QApplication::activeModalWidget());
            ASSERT_NE(about, nullptr);
            productNames << about->ProductName()->text();
            EXPECT_EQ(about->KestVersion()->text(), "Build 43783 - Nov 14, 2019");
            EXPECT_TRUE(about->Copyright()->text().contains("2019"));
            EXPECT_TRUE(about->LabelStatus()->text().endsWith("\nPress any key to continue"));
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
            QApplication::sendEvent(about, &key);
        });
        window.controls().MNTarnwellHelp->trigger();
    }
    ASSERT_EQ(productNames.size(), 2);
    EXPECT_EQ(productNames[0], productNames[1]);
    // The DM version and patch level from the version info appear after the product name. The
    // pointer is no longer busy once the dialog has closed.
    EXPECT_TRUE(productNames[0].endsWith("        \n(DM 5.3.1 patch 6)"));
    EXPECT_FALSE(busy.busy);
}

// --- Options --------------------------------------------------------------------------------

struct OptionCase {
    const char *name;
    QList<QPair<QString, QString>> stored;
    QStringList arguments;
    OptionValues expected;
    QString defaultWorkspace; // "Default_Workspace" afterwards ("<none>" when never saved)
};

// Lets gtest print a case by its name alone.
void PrintTo(const OptionCase &c, std::ostream *os)
{
    *os << c.name;
}

class DMMainOptions : public DMMainTest, public ::testing::WithParamInterface<OptionCase> { };

TEST_P(DMMainOptions, ComeFromTheSettingsAndTheSwitches)
{
    const OptionCase &c = GetParam();
    // Stored values are written under General before the window reads them.
    for (const auto &[key, value] : c.stored)
        settings.SaveSetting(ProductName(), "General", key, value);
    const CommandLine line(c.arguments);
    ErrorInfo error;
    // Parameters are read first and session information second, from the same command line.
    ASSERT_TRUE(window.RetrieveCommandLineParameters(line, error));
    window.RetrieveSessionInformation(line);

    const OptionValues values = window.optionValues();
    EXPECT_EQ(values.CheckLogMethod, c.expected.CheckLogMethod);
    EXPECT_EQ(values.CheckAddToWorkspace, c.expected.CheckAddToWorkspace);
    EXPECT_EQ(values.CheckPublicFolders, c.expected.CheckPublicFolders);
    EXPECT_EQ(values.CheckEmptyFolders, c.expected.CheckEmptyFolders);
    EXPECT_EQ(values.CheckDisplayErrors, c.expected.CheckDisplayErrors);
    EXPECT_EQ(values.CheckSecurityMatch, c.expected.CheckSecurityMatch);
    EXPECT_EQ(values.TextDefaultWorkspace, c.expected.TextDefaultWorkspace);
    const DMMainControls &ui = window.controls();
    // Each companion field must be enabled exactly when its box is ticked.
    EXPECT_EQ(ui.ComboRootFolder->isEnabled(), c.expected.CheckPublicFolders == 1);
    EXPECT_EQ(ui.TextDefaultWorkspace->isEnabled(), c.expected.CheckAddToWorkspace == 1);
    EXPECT_EQ(settings.GetSetting(ProductName(), "General", "Default_Workspace", "<none>"),
        c.defaultWorkspace);
}

// The arguments are in the order log, workspace, public folders, empty folders, display errors,
// security, text, and the table rows below follow it.
OptionValues values(int log, int workspace, int publicFolders, int empty, int errors, int security,
    const QString &text = {})
{
    return { log, workspace, publicFolders, empty, errors, security, text };
}

// With no settings, the log, workspace and public-folder boxes are ticked. With switches,
// workspace and public folders go from the stored 0 to 1, display errors from 1 to 0, empty
// folders and security become 1, and the workspace words are joined, upper-cased and saved. /W
// with no name keeps the stored text but saves an empty Default_Workspace. In /W=/S the /S is read
// as a switch. abc reads 0 and a padded 1 reads 1. A path after /F sets nothing. nan, 0.4 and
// 1e-400 leave their boxes clear.
INSTANTIATE_TEST_SUITE_P(Table, DMMainOptions,
    ::testing::Values(OptionCase { "FirstRun", {}, {}, values(1, 1, 1, 0, 0, 0), "<none>" },
        OptionCase { "StoredValues",
            { { "CheckLogMethod", "0" }, { "CheckAddToWorkspace", "0" },
                { "CheckPublicFolders", "0" }, { "CheckEmptyFolders", "1" },
                { "CheckDisplayErrors", "1" }, { "CheckSecurityMatch", "1" },
                { "TextDefaultWorkspace", "Team Space" } },
            {}, values(0, 0, 0, 1, 1, 1, "Team Space"), "<none>" },
        OptionCase { "SwitchesOverrideStoredValues",
            { { "CheckAddToWorkspace", "0" }, { "CheckPublicFolders", "0" },
                { "CheckDisplayErrors", "1" }, { "TextDefaultWorkspace", "Stored" } },
            { "/w=My", "Space", "/p", "/E", "/G", "/S" }, values(1, 1, 1, 1, 0, 1, "MY SPACE"),
            "MY SPACE" },
        OptionCase { "EmptyWorkspaceSwitchKeepsTheStoredText",
            { { "TextDefaultWorkspace", "Stored" } }, { "/W" }, values(1, 1, 1, 0, 0, 0, "Stored"),
            "" },
        OptionCase { "WorkspaceCutAtTheNextSwitch", {}, { "/W=/S" }, values(1, 1, 1, 0, 0, 1), "" },
        OptionCase { "TextThatIsNotANumberReadsClear",
            { { "CheckLogMethod", "abc" }, { "CheckPublicFolders", " 1 " } }, {},
            values(0, 1, 1, 0, 0, 0), "<none>" },
        OptionCase { "BatchPathDoesNotTurnOnSwitches", {}, { "/F", "/srv/Work/users.txt" },
            values(1, 1, 1, 0, 0, 0), "<none>" },
        // Any number other than 0 ticks a box, however large; "nan" is not a number.
        OptionCase { "NumbersBeyondAnyWholeNumberStillTick",
            { { "CheckLogMethod", "1e400" }, { "CheckAddToWorkspace", "nan" },
                { "CheckPublicFolders", "-3e9" }, { "CheckEmptyFolders", "1e300" },
                { "CheckDisplayErrors", "1e-400" }, { "CheckSecurityMatch", "0.4" } },
            {}, values(1, 0, 1, 1, 0, 0), "<none>" }),
    [](const ::testing::TestParamInfo<OptionCase> &info) { return std::string(info.param.name); });

TEST_F(DMMainTest, LogPathComesFromTheSettingOrTheTemporaryFolder)
{
    // TEMP is pointed at the harness folder so the default log lands there, and it is put back at
    // the end.
    const QByteArray savedTemp = qgetenv("TEMP");
    qputenv("TEMP", harness.dir.path().toUtf8());
    ErrorInfo error;
    ASSERT_TRUE(window.RetrieveCommandLineParameters(CommandLine(), error));
    const QString expected = harness.dir.path() + "/Tarnwell Migration for DM Libraries.LOG";
    EXPECT_EQ(harness.feedback.LogFileName(), expected);
    EXPECT_EQ(window.controls().ButtonLogDir->toolTip(), expected);

    // Once a LogFile setting exists, it is used as written instead of the temporary folder.
    settings.SaveSetting(ProductName(), "General", "LogFile", "/var/log/tw/Run.LOG");
    ASSERT_TRUE(window.RetrieveCommandLineParameters(CommandLine(), error));
    EXPECT_EQ(harness.feedback.LogFileName(), "/var/log/tw/Run.LOG");
    qputenv("TEMP", savedTemp);
}

TEST_F(DMMainTest, PurgeSwitchDeletesTheConfiguredLogFileOnly)
{
    // The configured log and a dated file beside it both exist before the switches are read.
    const QString configured = harness.dir.filePath("Migration.LOG");
    const QString dated = harness.dir.filePath("Migration_20201114.LOG");
    for (const QString &path : { configured, dated }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    settings.SaveSetting(ProductName(), "General", "LogFile", configured);

    ErrorInfo error;
    // /X leaves the file. /p deletes it, whatever the case of the letter, and the dated file next
    // to it stays.
    EXPECT_TRUE(window.RetrieveCommandLineParameters(CommandLine({ "/X" }), error));
    EXPECT_TRUE(QFile::exists(configured));
    EXPECT_TRUE(window.RetrieveCommandLineParameters(CommandLine({ "/p" }), error));
    EXPECT_FALSE(QFile::exists(configured));
    EXPECT_TRUE(QFile::exists(dated));
    // Nothing to delete is no failure.
    EXPECT_TRUE(window.RetrieveCommandLineParameters(CommandLine({ "/P" }), error));
}

TEST_F(DMMainTest, PurgeSwitchFailsWhenTheLogFileCannotBeDeleted)
{
    // A folder at the log path cannot be deleted as a file.
    const QString folder = harness.dir.filePath("Busy.LOG");
    ASSERT_TRUE(QDir().mkpath(folder));
    settings.SaveSetting(ProductName(), "General", "LogFile", folder);
    ErrorInfo error;
    // On failure the call returns false and fills the error with a non-zero number and a
    // description naming the path.
    EXPECT_FALSE(window.RetrieveCommandLineParameters(CommandLine({ "/P" }), error));
    EXPECT_NE(error.number, 0);
    EXPECT_TRUE(error.description.contains(folder));
}

TEST_F(DMMainTest, OptionsSavedByTheShutDownAreReadBackByTheNextStart)
{
    testing::RecordingProcessEnd processEnd;
    // The window serves the session both as its window and as its display.
    Session session(SessionServices {
        harness.feedback, settings, processEnd, harness.clock, &window, &window });
    const CommandLine withSwitches({ "/E", "/W=Desk" });
    ErrorInfo error;
    ASSERT_TRUE(window.RetrieveCommandLineParameters(withSwitches, error));
    window.RetrieveSessionInformation(withSwitches);
    window.controls().CheckLogMethod->setChecked(false);
    // The options are marked as loaded before ShutDown, after which the settings hold them. The
    // process end is recorded exactly once.
    session.dm.setOptionsLoaded(true);
    session.dm.ShutDown();
    ASSERT_EQ(processEnd.statuses.size(), 1);

    EXPECT_EQ(settings.GetSetting(ProductName(), "General", "CheckEmptyFolders"), "1");
    EXPECT_EQ(settings.GetSetting(ProductName(), "General", "CheckLogMethod"), "0");
    // Screen.Left is saved in twips, 15 per pixel of the window's x.
    EXPECT_EQ(settings.GetSetting(ProductName(), "General", "Screen.Left"),
        QString::number(window.x() * 15));

    // A fresh window reads the values back: log off, empty folders ticked from /E and the
    // workspace upper-cased to DESK. The other options keep their first-run values.
    DMMain next(harness.feedback, settings);
    const CommandLine plain;
    ASSERT_TRUE(next.RetrieveCommandLineParameters(plain, error));
    next.RetrieveSessionInformation(plain);
    EXPECT_EQ(next.optionValues(), values(0, 1, 1, 1, 0, 0, "DESK"));
}

// --- The session's view of the window -------------------------------------------------------

TEST(DMMainSession, TheLibraryConnectionFillsTheWindowAndThePopupSwitchesLibraries)
{
    // Two libraries are offered and the session starts on the first. Its name, user and group fill
    // the labels, and only item 0 is checked.
    testing::SessionHarness h({ dmtest::LibrarySpec("MAINLIB"), dmtest::LibrarySpec("SECONDLIB") });
    DMMain window(h.feedback.feedback, h.settings);
    testing::FakeBusyPointer busy;
    window.setBusyPointer(&busy);
    window.setLibraryNames({ "MAINLIB", "SECONDLIB" });
    // Set as the session's window and display, so the connection writes to this window's labels
    // and check marks.
    h.session.services.window = &window;
    h.session.services.display = &window;
    // The popup's request goes straight to the session connection, which does the switching and
    // sets the marks.
    QObject::connect(&window, &DMMain::connectLibraryRequested,
        [&](const QString &name) { h.session.connection.ConnectLibrary(name); });

    ASSERT_TRUE(h.start());
    const DMMainControls &ui = window.controls();
    EXPECT_EQ(ui.LabelLibraryName->text(), "MAINLIB");
    EXPECT_EQ(ui.LabelUserName->text(), "OPERATOR");
    EXPECT_EQ(ui.LabelPrimaryGroup->text(), "ADMINISTRATORS");
    EXPECT_TRUE(ui.MNLibList[0]->isChecked());
    EXPECT_FALSE(ui.MNLibList[1]->isChecked());

    ui.MNLibList[1]->trigger();
    EXPECT_EQ(ui.LabelLibraryName->text(), "SECONDLIB");
    EXPECT_FALSE(ui.MNLibList[0]->isChecked());
    EXPECT_TRUE(ui.MNLibList[1]->isChecked());

    // Choosing the current library again keeps it checked.
    ui.MNLibList[1]->trigger();
    EXPECT_EQ(ui.LabelLibraryName->text(), "SECONDLIB");
    EXPECT_FALSE(ui.MNLibList[0]->isChecked());
    EXPECT_TRUE(ui.MNLibList[1]->isChecked());
}

} // namespace
} // namespace tarnwell
