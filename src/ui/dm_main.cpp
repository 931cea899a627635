/*
 * Builds and drives the main conversion window: frames, option check boxes, counters, buttons,
 * status and info labels placed from design rectangles in twips converted to pixels, plus the
 * File, Help and popup menus. The constructor builds these in a fixed order (frames, options,
 * counters/buttons/status/info, menus, tab order), because later steps put widgets into frames
 * made earlier. Other code reads and writes the window through accessors for captions, counters,
 * labels and option values. A run lock records each command's enabled state before disabling it,
 * and unlocking restores exactly those states. Closing, the Exit menu and the Exit button (when no
 * cancel is accepted) all end in Form_Unload, which emits shutDownRequested once or quits the
 * application when nothing listens.
 */
#include "ui/dm_main.h"

#include "conversion/library_tools.h"
#include "services/command_line.h"
#include "services/file_utils.h"
#include "services/scope_guards.h"
#include "services/setting_keys.h"
#include "services/settings_store.h"
#include "services/text_utils.h"
#include "ui/fitted_label.h"
#include "ui/kest_options.h"
#include "ui/widget_colours.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QTreeWidget>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this wrapper sits above it; both the
// constructor and ImageDBTree call it, so the icons load without depending on a window having been
// built.
static void registerMainWindowResources()
{
    Q_INIT_RESOURCE(ui);
}

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// Fixed RGB colours: dark blue for frame captions and the idle status, blue for check and counter
// captions, dark green for the info labels, dark red for a running status, green and red behind
// Migrate and Exit.
const QColor kLightGrey(224, 224, 224);
const QColor kDarkBlue(0, 0, 192);
const QColor kDarkRed(192, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kDarkGreen(0, 128, 0);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kGrey(192, 192, 192);
const QColor kBlack(0, 0, 0);
// The disabled Migrate caption: greyed as the style greys it, it could not be read on the green.
const QColor kDisabledOnGreen(64, 64, 64);

// Tooltip of the library-name label; setLabelLibraryName puts it under any non-empty name, so the
// right-click popup stays discoverable however long the name is.
const QString kLibraryNameHint = QStringLiteral("Right-click here to change current library");

// Design rectangles of the frames in twips (left, top, width, height).
constexpr int kRightFrameWidth = 5055;
// Twips kept between the right-hand frames and the window's right edge; Form_Resize also adds it
// back when widening the projects frame.
constexpr int kRightFrameMargin = 150;
// The projects frame starts 120 twips left of the client area.
constexpr int kProjectsFrameLeft = -120;
// Form_Resize keeps the tree this many twips narrower and shorter than the projects frame.
constexpr int kTreeInset = 240;

// Integer division truncates toward zero, so any remainder is dropped, and negative values such as
// the projects frame's left move toward zero; multiplying back by kTwipsPerPixel does not restore
// the dropped part.
int pixels(int twips)
{
    return twips / kTwipsPerPixel;
}

// Each of the four values is converted on its own, so width and height truncate independently of
// the position.
QRect pixelRect(int left, int top, int width, int height)
{
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

// Creates the widget as a child of parent, so Qt deletes it with the parent, names it for lookup,
// and places it at the twip rectangle converted to pixels.
template<typename Widget> Widget *make(QWidget *parent, const char *name, QRect twips)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(pixelRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return widget;
}

// Plain text keeps captions that contain markup characters from being rendered as rich text.
template<typename Label = QLabel>
Label *makeLabel(QWidget *parent, const char *name, const QString &text, QRect twips)
{
    auto *label = make<Label>(parent, name, twips);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// Frame captions start a little inside the frame, so the projects frame, which begins left of
// the window, still shows its caption whole.
class FrameCaptionStyle final : public QProxyStyle {
public:
    static constexpr int kCaptionIndent = 120; // twips

    // Only the group-box label is shifted right, by kCaptionIndent converted to pixels; every
    // other sub-control keeps the base style's rectangle.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
        SubControl subControl, const QWidget *widget) const override
    {
        QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
        if (control == CC_GroupBox && subControl == SC_GroupBoxLabel)
            rect.translate(pixels(kCaptionIndent), 0);
        return rect;
    }
};

// Only captioned frames get dark-blue text; the caption-less counter, button and info frames keep
// the default colour.
QGroupBox *makeFrame(QWidget *parent, const char *name, const QString &caption, QRect twips)
{
    auto *frame = make<QGroupBox>(parent, name, twips);
    frame->setTitle(caption);
    if (!caption.isEmpty())
        setTextColour(frame, kDarkBlue);
    return frame;
}

QCheckBox *makeCheck(QWidget *parent, const char *name, const QString &caption, QRect twips)
{
    auto *check = make<QCheckBox>(parent, name, twips);
    check->setText(caption);
    setTextColour(check, kBlue);
    // The caption is blue, the tick keeps the usual black.
    QPalette palette = check->palette();
    palette.setColor(QPalette::Text, kBlack);
    check->setPalette(palette);
    return check;
}

// How the control beside a check box makes room when the box's caption needs more width.
enum class Beside {
    Stretches, // gives up width and keeps its right edge
    Moves, // keeps its width and moves right
    KeepsWidth, // keeps its width, moves right at most to `rightLimit`; the box gets the rest
};

// A check box is never narrower than its caption, unless the control beside it must keep its
// width within the frame.
void fitCaptionBeside(QCheckBox *box, QWidget *beside, Beside mode, int rightLimit = 0)
{
    // The designed gap between the box's right edge and its neighbour is measured before the box
    // grows, so it can be kept afterwards.
    const int gap = beside->x() - (box->x() + box->width());
    // The box only ever grows, to its size hint; it is never shrunk here. This reads the size
    // hint, so the window font must already be set.
    box->resize(qMax(box->width(), box->sizeHint().width()), box->height());
    const int left = box->x() + box->width() + gap;
    // Example: box at x 8, width 100, neighbour at 112 gives a gap of 4; a hint of 120 makes left
    // 132, past 112, so the neighbour must make room. With a hint of 100 or less nothing moves.
    if (left <= beside->x())
        return;
    switch (mode) {
    case Beside::Stretches: {
        const int right = beside->x() + beside->width();
        // qMax keeps the width from going negative when the grown box reaches past the neighbour's
        // right edge.
        beside->setGeometry(left, beside->y(), qMax(right - left, 0), beside->height());
        break;
    }
    case Beside::Moves:
        beside->move(left, beside->y());
        break;
    case Beside::KeepsWidth: {
        // The gap goes first, then the caption's last pixels.
        const int newLeft = qMin(left, rightLimit - beside->width());
        beside->move(qMax(newLeft, beside->x()), beside->y());
        box->resize(qMin(box->width(), qMax(beside->x() - box->x(), 0)), box->height());
        break;
    }
    }
}

// What a command is apart from the run lock. A hidden action reports itself disabled whatever it
// was; shown for a moment, it tells.
bool commandEnabled(QObject *command)
{
    if (auto *widget = qobject_cast<QWidget *>(command))
        return widget->isEnabled();
    auto *action = qobject_cast<QAction *>(command);
    // Objects that are neither widgets nor actions count as disabled.
    if (!action)
        return false;
    if (action->isVisible())
        return action->isEnabled();
    // Visibility is set back to false straight after the read, so the action ends as it started.
    action->setVisible(true);
    const bool enabled = action->isEnabled();
    action->setVisible(false);
    return enabled;
}

// Anything that is neither a widget nor an action is ignored, including a null pointer, since
// qobject_cast of null yields null.
void setCommandEnabled(QObject *command, bool enabled)
{
    if (auto *widget = qobject_cast<QWidget *>(command))
        widget->setEnabled(enabled);
    else if (auto *action = qobject_cast<QAction *>(command))
        action->setEnabled(enabled);
}

// The empty key sequence by default leaves the action without a shortcut; the object name makes
// the action findable by name like the widgets.
QAction *makeAction(
    QMenu *menu, const char *name, const QString &caption, const QKeySequence &shortcut = {})
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    return action;
}

// Separators are named too, so they can be found by name like the other menu items.
QAction *makeSeparator(QMenu *menu, const char *name)
{
    QAction *action = menu->addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
}

// The window is laid out for Tahoma. Where the system has no font of that name, the metric-
// compatible one Debian ships (fonts-wine) is loaded for this program.
void loadDesignFont()
{
    // The function-local static is initialised once per process, so the font files are registered
    // at most once however many windows are built; the result only forces that first evaluation
    // and is otherwise ignored.
    static const bool loaded = [] {
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
            return true;
        // Each file is registered whether or not it exists; a failure is silent, and only the
        // final family check would show it.
        for (const char *file :
            { "/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf" })
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        return QFontDatabase::hasFamily(QStringLiteral("Tahoma"));
    }();
    (void)loaded;
}

// A field's text in black, while a disabled field keeps the style's greyed text.
void setFieldTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    // Only the Active and Inactive groups get the colour; the Disabled group is left to the style,
    // which is what keeps a disabled field greyed.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::WindowText, colour);
        palette.setColor(group, QPalette::Text, colour);
    }
    widget->setPalette(palette);
}

// The caption of a libraries popup item: "&" shows as itself, not as a mnemonic.
QString menuCaption(const QString &name)
{
    // Example: a library named R&D gets the caption R&&D, which the menu shows as R&D rather than
    // underlining the D.
    QString caption = name;
    return caption.replace(u'&', QStringLiteral("&&"));
}

} // namespace

// Maps each tree image to its icon in the compiled resources; a value not handled by the switch
// yields a null icon.
QIcon ImageDBTree(TreeImage image)
{
    registerMainWindowResources();
    switch (image) {
    case TreeImage::ClosedCabinet:
        return QIcon(QStringLiteral(":/icons/cabinet_closed.xpm"));
    case TreeImage::OpenCabinet:
        return QIcon(QStringLiteral(":/icons/cabinet_open.xpm"));
    case TreeImage::Folder:
        return QIcon(QStringLiteral(":/icons/folder.xpm"));
    case TreeImage::OpenFolder:
        return QIcon(QStringLiteral(":/icons/folder_open.xpm"));
    case TreeImage::Binder:
        return QIcon(QStringLiteral(":/icons/binder.xpm"));
    case TreeImage::OpenBinder:
        return QIcon(QStringLiteral(":/icons/binder_open.xpm"));
    case TreeImage::People:
        return QIcon(QStringLiteral(":/icons/people.xpm"));
    case TreeImage::Person:
        return QIcon(QStringLiteral(":/icons/person.xpm"));
    }
    return {};
}

// A pointer destroyed while busy pops its override cursor, so the application is not left with the
// wait cursor.
WaitCursorPointer::~WaitCursorPointer()
{
    setBusy(false);
}

void WaitCursorPointer::setBusy(bool busy)
{
    // QApplication keeps a stack of override cursors, so each set must be matched by one restore;
    // m_busy makes repeated calls with the same value do nothing, so two setBusy(true) push only
    // once.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

DMMain::DMMain(Feedback &feedback, SettingsStore &settings, QWidget *parent)
    : QMainWindow(parent)
    , m_feedback(feedback)
    , m_settings(settings)
    , m_options(settings)
    , m_desktopViewer(std::make_unique<DesktopViewerLauncher>())
{
    registerMainWindowResources();
    setObjectName(QStringLiteral("DMMain"));
    // The font is set on the window before any child is built, so every widget inherits it and the
    // size hints read by fitCaptionBeside in buildOptions are measured with it.
    loadDesignFont();
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);

    m_ui.client = new QWidget(this);
    m_ui.client->setObjectName(QStringLiteral("DMMainClient"));
    setBackground(m_ui.client, kLightGrey);
    setCentralWidget(m_ui.client);
    // Resizes of the client area reach Form_Resize through eventFilter.
    m_ui.client->installEventFilter(this);
    {
        // The window's own palette is made light grey as well, so its background matches the
        // client area.
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, kLightGrey);
        setPalette(palette);
    }

    buildFrames();
    buildOptions();
    buildCountersButtonsStatusInfo();
    buildMenus();
    setTabOrder();

    // The default step runs the dialog modally and takes the first selected file, or an empty
    // string on cancel; ButtonLogDir_Click goes through this member rather than calling exec
    // itself.
    m_fileDialogStep = [](QFileDialog &dialog) {
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    // Design client area 10500 x 5025 twips below the menu bar.
    resize(pixels(10500), pixels(5025) + menuBar()->sizeHint().height());
}

DMMain::~DMMain() = default;

void DMMain::buildFrames()
{
    QWidget *client = m_ui.client;
    // Stacked in this order: each frame lies over the one before where they overlap.
    m_ui.FrameProjects = makeFrame(client, "FrameProjects",
        QStringLiteral("Convert Projects to Folders:"), QRect(kProjectsFrameLeft, 0, 5535, 5040));
    m_ui.FrameOptions = makeFrame(
        client, "FrameOptions", QStringLiteral("Options:"), QRect(5400, 0, kRightFrameWidth, 2775));
    m_ui.FrameCounters
        = makeFrame(client, "FrameCounters", QString(), QRect(5400, 2640, kRightFrameWidth, 975));
    m_ui.FrameButtons
        = makeFrame(client, "FrameButtons", QString(), QRect(5400, 3240, kRightFrameWidth, 795));
    m_ui.FrameStatus = makeFrame(
        client, "FrameStatus", QStringLiteral("Status"), QRect(5400, 3900, kRightFrameWidth, 855));
    m_ui.FrameInfo
        = makeFrame(client, "FrameInfo", QString(), QRect(5400, 4620, kRightFrameWidth, 420));
    // One style object serves the three captioned frames; setStyle does not take ownership, so
    // parenting it to the window is what deletes it.
    auto *captionStyle = new FrameCaptionStyle;
    captionStyle->setParent(this);
    for (QGroupBox *frame : { m_ui.FrameProjects, m_ui.FrameOptions, m_ui.FrameStatus })
        frame->setStyle(captionStyle);

    // The tree lies inside the projects frame; Form_Resize later sizes it from the frame.
    m_ui.TVRootFolder
        = make<QTreeWidget>(m_ui.FrameProjects, "TVRootFolder", QRect(165, 240, 5295, 4755));
    m_ui.TVRootFolder->setHeaderHidden(true);
    setTextColour(m_ui.TVRootFolder, kBlack);
}

void DMMain::buildOptions()
{
    QGroupBox *frame = m_ui.FrameOptions;
    m_ui.CheckPublicFolders = makeCheck(frame, "CheckPublicFolders",
        QStringLiteral("Make Folders Public"), QRect(120, 255, 2160, 285));
    m_ui.CheckPublicFolders->setToolTip(
        QStringLiteral("Display converted items in the Public Folders hierarchy"));
    m_ui.ComboRootFolder = make<QComboBox>(frame, "ComboRootFolder", QRect(2340, 240, 2595, 315));
    m_ui.ComboRootFolder->setToolTip(QStringLiteral("The root folder (for public folders only)"));
    setTextColour(m_ui.ComboRootFolder, kBlack);

    m_ui.CheckAddToWorkspace = makeCheck(frame, "CheckAddToWorkspace",
        QStringLiteral("Add iconized projects to user workspace:"), QRect(120, 660, 3240, 285));
    m_ui.TextDefaultWorkspace
        = make<QLineEdit>(frame, "TextDefaultWorkspace", QRect(3390, 645, 1545, 315));
    m_ui.TextDefaultWorkspace->setToolTip(QStringLiteral("Default Workspace Name"));
    setFieldTextColour(m_ui.TextDefaultWorkspace, kBlack);

    m_ui.CheckSecurityMatch = makeCheck(frame, "CheckSecurityMatch",
        QStringLiteral("Secure Documents to match Folders"), QRect(120, 1065, 4800, 285));
    m_ui.CheckEmptyFolders = makeCheck(frame, "CheckEmptyFolders",
        QStringLiteral("Convert Empty Folders"), QRect(120, 1470, 4800, 285));
    m_ui.CheckLogMethod = makeCheck(
        frame, "CheckLogMethod", QStringLiteral("Verbose Logging"), QRect(120, 1875, 1800, 285));
    m_ui.ButtonLogDir = make<QPushButton>(frame, "ButtonLogDir", QRect(1980, 1875, 360, 285));
    m_ui.ButtonLogDir->setText(QStringLiteral(".."));
    m_ui.ButtonLogDir->setToolTip(QStringLiteral("Designate location for logfile"));
    setBackground(m_ui.ButtonLogDir, kGrey);
    setTextColour(m_ui.ButtonLogDir, kBlack);
    m_ui.CheckDisplayErrors = makeCheck(
        frame, "CheckDisplayErrors", QStringLiteral("Display Errors"), QRect(120, 2280, 4800, 285));

    // Fitting runs only once every control of the frame exists, since each call moves or resizes
    // the neighbour as well as the box.
    fitCaptionBeside(m_ui.CheckPublicFolders, m_ui.ComboRootFolder, Beside::Stretches);
    // The workspace name needs its designed width to be read.
    fitCaptionBeside(m_ui.CheckAddToWorkspace, m_ui.TextDefaultWorkspace, Beside::KeepsWidth,
        frame->width() - 2);
    fitCaptionBeside(m_ui.CheckLogMethod, m_ui.ButtonLogDir, Beside::Moves);
    // These three boxes have nothing beside them, so they only grow to their captions.
    for (QCheckBox *box :
        { m_ui.CheckSecurityMatch, m_ui.CheckEmptyFolders, m_ui.CheckDisplayErrors })
        box->resize(qMax(box->width(), box->sizeHint().width()), box->height());

    // toggled fires on every change, by click or by setChecked, so the companion combo and field
    // follow their boxes.
    connect(m_ui.CheckPublicFolders, &QCheckBox::toggled, this, &DMMain::CheckPublicFolders_Click);
    connect(
        m_ui.CheckAddToWorkspace, &QCheckBox::toggled, this, &DMMain::CheckAddToWorkspace_Click);
    connect(m_ui.ButtonLogDir, &QPushButton::clicked, this, &DMMain::ButtonLogDir_Click);
}

void DMMain::buildCountersButtonsStatusInfo()
{
    const struct {
        const char *caption;
        const char *value;
        QString text;
        QLabel **captionLabel;
        QLabel **valueLabel;
    } counters[] = {
        { "LabelTotalCaption", "LabelTotal", QStringLiteral("Total"), &m_ui.LabelTotalCaption,
            &m_ui.LabelTotal },
        { "LabelReadCaption", "LabelRead", QStringLiteral("Processed"), &m_ui.LabelReadCaption,
            &m_ui.LabelRead },
        { "LabelAddedCaption", "LabelAdded", QStringLiteral("Added"), &m_ui.LabelAddedCaption,
            &m_ui.LabelAdded },
        { "LabelErrorsCaption", "LabelErrors", QStringLiteral("Errors"), &m_ui.LabelErrorsCaption,
            &m_ui.LabelErrors },
    };
    // Counters sit 1215 twips apart, a 1125-twip label plus a 90-twip gap, starting at 120, so the
    // four start at 120, 1335, 2550 and 3765.
    int left = 120;
    for (const auto &counter : counters) {
        *counter.captionLabel = makeLabel(
            m_ui.FrameCounters, counter.caption, counter.text, QRect(left, 105, 1125, 225));
        setTextColour(*counter.captionLabel, kBlue);
        QLabel *value
            = makeLabel(m_ui.FrameCounters, counter.value, QString(), QRect(left, 330, 1125, 255));
        // Value labels are boxed and right-aligned so the numbers line up under their captions.
        value->setFrameShape(QFrame::Box);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextColour(value, kBlack);
        *counter.valueLabel = value;
        left += 1215;
    }

    m_ui.Button_Convert
        = make<QPushButton>(m_ui.FrameButtons, "Button_Convert", QRect(120, 165, 2340, 435));
    // The & makes Alt+M the mnemonic; the button gets no connection here.
    m_ui.Button_Convert->setText(QStringLiteral("&Migrate"));
    m_ui.Button_Convert->setToolTip(QStringLiteral("Migrate Selected Item(s)"));
    setBackground(m_ui.Button_Convert, kGreen);
    setTextColour(m_ui.Button_Convert, kBlack);
    {
        QPalette palette = m_ui.Button_Convert->palette();
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, kDisabledOnGreen);
        m_ui.Button_Convert->setPalette(palette);
    }
    // Migrate starts disabled; setConvertEnabled turns it on, and during a run only changes the
    // state unlocking will restore.
    m_ui.Button_Convert->setEnabled(false);
    m_ui.Button_Exit
        = make<QPushButton>(m_ui.FrameButtons, "Button_Exit", QRect(2595, 165, 2340, 435));
    m_ui.Button_Exit->setText(QStringLiteral("E&xit"));
    setBackground(m_ui.Button_Exit, kRed);
    setTextColour(m_ui.Button_Exit, kBlack);
    // Exit first tries to cancel a run and only unloads the form when no cancel is accepted.
    connect(m_ui.Button_Exit, &QPushButton::clicked, this, &DMMain::Button_Exit_Click);

    m_ui.LabelStatus = makeLabel<FittedLabel>(
        m_ui.FrameStatus, "LabelStatus", QString(), QRect(120, 240, 4815, 435));
    m_ui.LabelStatus->setAlignment(Qt::AlignCenter);
    setBackground(m_ui.LabelStatus, kLightGrey);
    setTextColour(m_ui.LabelStatus, kBlack);

    const struct {
        const char *name;
        QString toolTip;
        QLabel **label;
    } info[] = {
        { "LabelLibraryName", kLibraryNameHint, &m_ui.LabelLibraryName },
        { "LabelPrimaryGroup", QStringLiteral("Your primary group"), &m_ui.LabelPrimaryGroup },
        { "LabelUserName", QStringLiteral("Your login ID"), &m_ui.LabelUserName },
    };
    // Info labels are 1575 twips wide and 1635 apart, starting at 90, 1725 and 3360, so the last
    // ends at 4935 inside the 5055-twip frame.
    left = 90;
    for (const auto &item : info) {
        // A long library name shows its start.
        QLabel *label = makeLabel<FittedLabel>(
            m_ui.FrameInfo, item.name, QString(), QRect(left, 90, 1575, 270));
        label->setToolTip(item.toolTip);
        label->setFrameShape(QFrame::Box);
        label->setAlignment(Qt::AlignCenter);
        setTextColour(label, kDarkGreen);
        *item.label = label;
        left += 1635;
    }
    // Mouse presses on the library label reach LabelLibraryName_MouseDown through eventFilter.
    m_ui.LabelLibraryName->installEventFilter(this);
}

void DMMain::buildMenus()
{
    m_ui.MNMenuMain = menuBar()->addMenu(QStringLiteral("&File"));
    m_ui.MNMenuMain->setObjectName(QStringLiteral("MNMenuMain"));
    m_ui.MNTarnwellViewLog = makeAction(
        m_ui.MNMenuMain, "MNTarnwellViewLog", QStringLiteral("View Log"), QKeySequence(Qt::Key_F2));
    m_ui.MNTarnwellPurgeLog = makeAction(m_ui.MNMenuMain, "MNTarnwellPurgeLog",
        QStringLiteral("Purge Log"), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    m_ui.MNTarnwellLine02 = makeSeparator(m_ui.MNMenuMain, "MNTarnwellLine02");
    m_ui.MNCreateFolderToProjectTrigger = makeAction(m_ui.MNMenuMain,
        "MNCreateFolderToProjectTrigger", QStringLiteral("Create Folder-to-Project Trigger"));
    m_ui.MNTarnwellLine03 = makeSeparator(m_ui.MNMenuMain, "MNTarnwellLine03");
    m_ui.MNTarnwellSetupTest = makeAction(
        m_ui.MNMenuMain, "MNTarnwellSetupTest", QStringLiteral("Setup Test Environment"));
    m_ui.MNTarnwellLine01 = makeSeparator(m_ui.MNMenuMain, "MNTarnwellLine01");
    m_ui.MNTarnwellExit = makeAction(m_ui.MNMenuMain, "MNTarnwellExit", QStringLiteral("Exit"),
        QKeySequence(Qt::CTRL | Qt::Key_X));

    m_ui.MNHelpMain = menuBar()->addMenu(QStringLiteral("&Help"));
    m_ui.MNHelpMain->setObjectName(QStringLiteral("MNHelpMain"));
    m_ui.MNKestOptions = makeAction(
        m_ui.MNHelpMain, "MNKestOptions", QStringLiteral("Display Current DM Settings"));
    m_ui.MNHelpLine01 = makeSeparator(m_ui.MNHelpMain, "MNHelpLine01");
    m_ui.MNHelpReadme = makeAction(m_ui.MNHelpMain, "MNHelpReadme", QStringLiteral("View &Readme"));
    m_ui.MNTarnwellHelp = makeAction(
        m_ui.MNHelpMain, "MNTarnwellHelp", QStringLiteral("About"), QKeySequence(Qt::Key_F1));

    // The Main and Libraries menus are children of the window but are not added to the menu bar;
    // Libraries is shown as a popup from the library label.
    m_ui.MNConvertMain = new QMenu(QStringLiteral("Main"), this);
    m_ui.MNConvertMain->setObjectName(QStringLiteral("MNConvertMain"));
    m_ui.MNConvertProject = makeAction(
        m_ui.MNConvertMain, "MNConvertProject", QStringLiteral("Convert Project to Folder"));
    m_ui.MNConvertAllProjects = makeAction(m_ui.MNConvertMain, "MNConvertAllProjects",
        QStringLiteral("Convert All Projects for this User"));

    m_ui.MNLibMain = new QMenu(QStringLiteral("Libraries"), this);
    m_ui.MNLibMain->setObjectName(QStringLiteral("MNLibMain"));
    // An empty list creates the single LibList placeholder, so the libraries popup has an item
    // before any library is known.
    setLibraryNames({});

    connect(m_ui.MNTarnwellExit, &QAction::triggered, this, &DMMain::MNTarnwellExit_Click);
    connect(m_ui.MNTarnwellHelp, &QAction::triggered, this, &DMMain::MNTarnwellHelp_Click);
    connect(m_ui.MNTarnwellViewLog, &QAction::triggered, this, &DMMain::MNTarnwellViewLog_Click);
    connect(m_ui.MNTarnwellPurgeLog, &QAction::triggered, this, &DMMain::MNTarnwellPurgeLog_Click);
    connect(m_ui.MNHelpReadme, &QAction::triggered, this, &DMMain::MNHelpReadme_Click);
    connect(m_ui.MNCreateFolderToProjectTrigger, &QAction::triggered, this,
        &DMMain::MNCreateFolderToProjectTrigger_Click);
    connect(
        m_ui.MNTarnwellSetupTest, &QAction::triggered, this, &DMMain::MNTarnwellSetupTest_Click);
    connect(m_ui.MNKestOptions, &QAction::triggered, this, &DMMain::MNKestOptions_Click);
}

void DMMain::setTabOrder()
{
    const QList<QWidget *> order = {
        m_ui.TVRootFolder,
        m_ui.CheckPublicFolders,
        m_ui.ComboRootFolder,
        m_ui.CheckAddToWorkspace,
        m_ui.TextDefaultWorkspace,
        m_ui.CheckSecurityMatch,
        m_ui.CheckEmptyFolders,
        m_ui.CheckLogMethod,
        m_ui.ButtonLogDir,
        m_ui.CheckDisplayErrors,
        m_ui.Button_Convert,
        m_ui.Button_Exit,
    };
    // Chaining each consecutive pair sets the tab sequence from the tree through the options to
    // Exit; menu actions are not part of it.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void DMMain::setLibraryNames(const QStringList &names)
{
    // Item 0 exists from the start ("LibList") and stays the first item.
    const QStringList items = names.isEmpty() ? QStringList { QString() } : names;
    // Surplus actions are deleted from the end, so the remaining items keep their positions and
    // the indices their connections captured.
    while (m_ui.MNLibList.size() > items.size())
        delete m_ui.MNLibList.takeLast();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // A new action is made only when the list reaches its end, and its index is captured once;
        // later calls only relabel it.
        if (i == m_ui.MNLibList.size()) {
            QAction *action = m_ui.MNLibMain->addAction(QString());
            action->setObjectName(QStringLiteral("MNLibList_%1").arg(i));
            action->setCheckable(true);
            const int index = int(i);
            // The check mark shows the current library and only the connection moves it: undo the
            // toggle a click on a checkable item makes by itself.
            connect(action, &QAction::triggered, this, [this, action, index](bool checked) {
                action->setChecked(!checked);
                MNLibList_Click(index);
            });
            // An action added during a run is disabled and recorded as enabled, so
            // unlockCommandsAfterRun turns it on with the others.
            if (commandsLocked()) {
                m_lockedStates.append({ action, true });
                action->setEnabled(false);
            }
            m_ui.MNLibList.append(action);
        }
        QAction *action = m_ui.MNLibList.at(i);
        // The data keeps the raw name that MNLibList_Click emits, while the text has & doubled.
        // Example: names {A, B&C} give texts A and B&&C with data A and B&C; an empty list gives
        // the text LibList with empty data.
        action->setText(names.isEmpty() ? QStringLiteral("LibList") : menuCaption(items.at(i)));
        action->setData(items.at(i));
    }
    // The list is stored as given, so it stays empty while the placeholder is shown.
    m_libraryNames = names;
}

// --- StatusWindow and VerboseOption --------------------------------------------------------

QString DMMain::statusCaption() const
{
    return m_ui.LabelStatus->text();
}

void DMMain::setStatusCaption(const QString &caption)
{
    m_ui.LabelStatus->setText(caption);
    // The label may show only the start of a long text.
    m_ui.LabelStatus->setToolTip(plainToolTip(caption));
}

void DMMain::showTotal(qint32 total)
{
    m_ui.LabelTotal->setText(formatWhole(qint64(total)));
}

void DMMain::showCounters(qint32 processed, qint32 added, qint32 errors)
{
    m_ui.LabelRead->setText(formatWhole(qint64(processed)));
    m_ui.LabelAdded->setText(formatWhole(qint64(added)));
    m_ui.LabelErrors->setText(formatWhole(qint64(errors)));
}

void DMMain::setStatusColour(StatusColour colour)
{
    // Running shows dark red; every other status colour falls back to dark blue.
    setTextColour(m_ui.LabelStatus, colour == StatusColour::Running ? kDarkRed : kDarkBlue);
}

void DMMain::restorePointer()
{
    setBusy(false);
}

bool DMMain::isVerbose() const
{
    return m_ui.CheckLogMethod->isChecked();
}

// --- SessionWindow and LibraryDisplay -----------------------------------------------------

quintptr DMMain::WindowHandle() const
{
    // winId is non-const because it may create the native window, hence the const_cast.
    return quintptr(const_cast<DMMain *>(this)->winId());
}

void DMMain::setMousePointer(int pointer)
{
    // The value is stored as given; only Hourglass makes the pointer busy, and any other value
    // clears it.
    m_mousePointer = pointer;
    setBusy(pointer == Pointer::Hourglass);
}

SavedWindowState DMMain::WindowState() const
{
    // The position is converted to twips and given top first, then left, together with the current
    // option values.
    return { y() * kTwipsPerPixel, x() * kTwipsPerPixel, optionValues() };
}

void DMMain::setLabelUserName(const QString &caption)
{
    m_ui.LabelUserName->setText(caption);
}

void DMMain::setLabelUserNameToolTip(const QString &toolTip)
{
    m_ui.LabelUserName->setToolTip(plainToolTip(toolTip));
}

void DMMain::setLabelPrimaryGroup(const QString &caption)
{
    m_ui.LabelPrimaryGroup->setText(caption);
}

void DMMain::setLabelLibraryName(const QString &caption)
{
    m_ui.LabelLibraryName->setText(caption);
    // The label may show only the start of a long name.
    m_ui.LabelLibraryName->setToolTip(
        caption.isEmpty() ? kLibraryNameHint : plainToolTip(caption + u'\n' + kLibraryNameHint));
}

void DMMain::setMNLibListChecked(int index, bool checked)
{
    // Indices outside the list are ignored.
    if (index >= 0 && index < m_ui.MNLibList.size())
        m_ui.MNLibList.at(index)->setChecked(checked);
}

void DMMain::setComboRootFolderEntries(const QStringList &entries, int selected)
{
    // The old entries are cleared before the new ones are added; a selected index of -1 leaves no
    // current entry.
    m_ui.ComboRootFolder->clear();
    m_ui.ComboRootFolder->addItems(entries);
    m_ui.ComboRootFolder->setCurrentIndex(selected);
}

void DMMain::setComboRootFolderEnabled(bool enabled)
{
    m_ui.ComboRootFolder->setEnabled(enabled);
}

bool DMMain::CheckPublicFolders() const
{
    return m_ui.CheckPublicFolders->isChecked();
}

void DMMain::setCheckPublicFolders(bool ticked)
{
    m_ui.CheckPublicFolders->setChecked(ticked);
}

void DMMain::setTextDefaultWorkspace(const QString &text)
{
    m_ui.TextDefaultWorkspace->setText(text);
    // The start of a long name is what tells names apart.
    m_ui.TextDefaultWorkspace->setCursorPosition(0);
}

void DMMain::Beep()
{
    QApplication::beep();
}

// --- Layout ---------------------------------------------------------------------------------

QSize DMMain::outerSizeTwips() const
{
    // A hidden window is not laid out yet: its client area is the window less the menu bar.
    const QSize client
        = isVisible() ? m_ui.client->size() : size() - QSize(0, menuBar()->sizeHint().height());
    // Client pixels are converted to twips and the fixed non-client allowances are added, so the
    // result describes the whole outer window.
    return QSize(client.width() * kTwipsPerPixel + kNonClientWidth,
        client.height() * kTwipsPerPixel + kNonClientHeight);
}

void DMMain::setOuterSizeTwips(const QSize &twips)
{
    // The inverse of outerSizeTwips: the non-client allowances are taken off and the rest
    // converted to pixels, so a remainder smaller than one pixel is lost on a round trip.
    const QSize client(
        pixels(twips.width() - kNonClientWidth), pixels(twips.height() - kNonClientHeight));
    // Visible, the space around the client area is measured; hidden, only the menu bar's hinted
    // height is added and no width.
    const QSize around = size() - m_ui.client->size();
    const int menuHeight = isVisible() ? around.height() : menuBar()->sizeHint().height();
    resize(client.width() + (isVisible() ? around.width() : 0), client.height() + menuHeight);
}

void DMMain::Form_Resize()
{
    const QSize outer = outerSizeTwips();

    // The right-hand frames keep their distance from the right edge; their tops never change.
    int optionsLeft = 0;
    for (QGroupBox *frame : { m_ui.FrameOptions, m_ui.FrameCounters, m_ui.FrameButtons,
             m_ui.FrameStatus, m_ui.FrameInfo }) {
        // Every right-hand frame gets the same left, e.g. an outer width of 10500 twips gives
        // 10500 − 5055 − 150 = 5295.
        const int left = outer.width() - kRightFrameWidth - kRightFrameMargin;
        frame->move(pixels(left), frame->y());
        if (frame == m_ui.FrameOptions)
            optionsLeft = left;
    }

    // The projects frame reaches just under the options frame and down to the bottom.
    const int projectsWidth = optionsLeft + kRightFrameMargin;
    const int projectsHeight = outer.height() - 720;
    QGroupBox *projects = m_ui.FrameProjects;
    // A width or height that would come out negative leaves that dimension as it was rather than
    // collapsing the frame.
    if (projectsWidth >= 0)
        projects->resize(pixels(projectsWidth), projects->height());
    if (projectsHeight >= 0)
        projects->resize(projects->width(), pixels(projectsHeight));

    // The tree is sized from the frame's pixel size converted back to twips, so the frame's pixel
    // truncation carries over.
    const int treeWidth = projects->width() * kTwipsPerPixel - kTreeInset;
    const int treeHeight = projects->height() * kTwipsPerPixel - kTreeInset;
    QTreeWidget *tree = m_ui.TVRootFolder;
    if (treeWidth >= 0)
        tree->resize(pixels(treeWidth), tree->height());
    if (treeHeight >= 0)
        tree->resize(tree->width(), pixels(treeHeight));
}

// --- Options --------------------------------------------------------------------------------

bool DMMain::RetrieveCommandLineParameters(const CommandLine &commandLine, ErrorInfo &error)
{
    LogAndWorkspace values;
    // The log file name and workspace are applied even when reading fails, so the log target is
    // set before the caller reports the error.
    const bool done = m_options.readLogAndWorkspace(commandLine, values, error);
    m_feedback.setLogFileName(values.LogFileName);
    m_ui.ButtonLogDir->setToolTip(values.LogFileName);
    // The workspace is only kept here; RetrieveSessionInformation must come after this call to use
    // it.
    m_workspaceValue = values.Workspace;
    return done;
}

void DMMain::RetrieveSessionInformation(const CommandLine &commandLine)
{
    setOptionValues(m_options.readOptions(commandLine, m_workspaceValue));
}

OptionValues DMMain::optionValues() const
{
    OptionValues values;
    // Each box maps to 1 or 0; setOptionValues treats any non-zero value as ticked, so a round
    // trip keeps each state.
    values.CheckLogMethod = m_ui.CheckLogMethod->isChecked() ? 1 : 0;
    values.CheckAddToWorkspace = m_ui.CheckAddToWorkspace->isChecked() ? 1 : 0;
    values.CheckPublicFolders = m_ui.CheckPublicFolders->isChecked() ? 1 : 0;
    values.CheckEmptyFolders = m_ui.CheckEmptyFolders->isChecked() ? 1 : 0;
    values.CheckDisplayErrors = m_ui.CheckDisplayErrors->isChecked() ? 1 : 0;
    values.CheckSecurityMatch = m_ui.CheckSecurityMatch->isChecked() ? 1 : 0;
    values.TextDefaultWorkspace = m_ui.TextDefaultWorkspace->text();
    return values;
}

void DMMain::setOptionValues(const OptionValues &values)
{
    m_ui.CheckLogMethod->setChecked(values.CheckLogMethod != 0);
    m_ui.CheckAddToWorkspace->setChecked(values.CheckAddToWorkspace != 0);
    m_ui.CheckPublicFolders->setChecked(values.CheckPublicFolders != 0);
    m_ui.CheckEmptyFolders->setChecked(values.CheckEmptyFolders != 0);
    m_ui.CheckDisplayErrors->setChecked(values.CheckDisplayErrors != 0);
    m_ui.CheckSecurityMatch->setChecked(values.CheckSecurityMatch != 0);
    // The handlers only run on a change; the companion fields follow their boxes in any case.
    CheckPublicFolders_Click();
    CheckAddToWorkspace_Click();
    m_ui.TextDefaultWorkspace->setText(values.TextDefaultWorkspace);
    // The start of a long workspace name is shown, as in setTextDefaultWorkspace.
    m_ui.TextDefaultWorkspace->setCursorPosition(0);
}

// --- Run lock -------------------------------------------------------------------------------

QList<QObject *> DMMain::runLockedCommands() const
{
    // Exit, the option controls and the log and help items stay usable during a run; only these
    // commands are locked.
    QList<QObject *> commands = {
        m_ui.TVRootFolder,
        m_ui.Button_Convert,
        m_ui.MNConvertProject,
        m_ui.MNConvertAllProjects,
        m_ui.MNCreateFolderToProjectTrigger,
        m_ui.MNTarnwellSetupTest,
        m_ui.MNKestOptions,
    };
    // Library items are collected at call time, so those present when locking are included.
    for (QAction *item : m_ui.MNLibList)
        commands.append(item);
    return commands;
}

void DMMain::lockCommandsForRun()
{
    // Lock and unlock must alternate: a second lock before an unlock would record the
    // already-disabled states.
    m_lockedStates.clear();
    for (QObject *command : runLockedCommands()) {
        // The state is read before disabling, through commandEnabled, so hidden actions report
        // their real state.
        m_lockedStates.append({ command, commandEnabled(command) });
        setCommandEnabled(command, false);
    }
}

void DMMain::unlockCommandsAfterRun()
{
    // A null pointer here falls through both casts in setCommandEnabled and is skipped.
    for (const auto &[command, enabled] : std::as_const(m_lockedStates))
        setCommandEnabled(command.data(), enabled);
    m_lockedStates.clear();
}

void DMMain::setConvertEnabled(bool enabled)
{
    // During a run the button stays disabled and only its recorded state changes, so unlocking
    // applies the latest request.
    if (!commandsLocked()) {
        m_ui.Button_Convert->setEnabled(enabled);
        return;
    }
    for (auto &[command, wasEnabled] : m_lockedStates)
        if (command == m_ui.Button_Convert)
            wasEnabled = enabled;
}

// --- Handlers -------------------------------------------------------------------------------

void DMMain::setBusyPointer(BusyPointer *pointer)
{
    // A null pointer sends busyPointer() back to the window's own wait cursor.
    m_busyPointer = pointer;
}

void DMMain::setBusy(bool busy)
{
    busyPointer()->setBusy(busy);
}

void DMMain::Button_Exit_Click()
{
    // When requestCancel returns true the window stays open, the status goes back to dark blue and
    // the operator is told the current project finishes first; otherwise Exit unloads the form.
    if (m_runs.cancellation().requestCancel()) {
        setTextColour(m_ui.LabelStatus, kDarkBlue);
        m_feedback.ShowMessage(
            QStringLiteral("Task Canceled - the current project (if any) will complete first."),
            MessageStyle::Information, m_feedback.AppTitle());
        return;
    }
    Form_Unload();
}

void DMMain::ButtonLogDir_Click()
{
    // The stored log path decides the dialog's folder and file; with none stored, the program
    // folder and the current log file name are offered.
    const QString stored
        = m_settings.GetSetting(ProductName(), settings::General, settings::LogFile);
    const QString programFolder = QCoreApplication::applicationDirPath();

    QFileDialog dialog(this, QStringLiteral("Select location for log file:"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Overwrite confirmation is off, and a name typed without a suffix gets .LOG.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(QStringLiteral("LOG"));
    dialog.setNameFilter(QStringLiteral("Log files (*.log)"));
    dialog.setDirectory(stored.isEmpty() ? programFolder : QFileInfo(stored).absolutePath());
    dialog.selectFile(stored.isEmpty() ? m_feedback.LogFileName() : stored);

    const QString path = m_fileDialogStep(dialog);
    if (path.isEmpty()) {
        // Cancelling is the dialog's error: reported, nothing changes.
        m_feedback.ReportError(
            32755, QStringLiteral("CommDlg"), QStringLiteral("Cancel was selected."));
        return;
    }
    // A chosen path updates the live log name, the stored setting and the button tooltip together.
    m_feedback.setLogFileName(path);
    m_settings.SaveSetting(ProductName(), settings::General, settings::LogFile, path);
    m_ui.ButtonLogDir->setToolTip(path);
}

void DMMain::CheckAddToWorkspace_Click()
{
    // Called both from toggled and from setOptionValues, so it reads the box rather than a signal
    // argument.
    m_ui.TextDefaultWorkspace->setEnabled(m_ui.CheckAddToWorkspace->isChecked());
}

void DMMain::CheckPublicFolders_Click()
{
    m_ui.ComboRootFolder->setEnabled(m_ui.CheckPublicFolders->isChecked());
}

void DMMain::Form_Unload()
{
    // Closing the window during the shut-down must not start it again.
    if (m_unloading)
        return;
    m_unloading = true;
    // Emitting only when something listens hands the shut-down to the listener; with no listener
    // the application quits directly.
    if (isSignalConnected(QMetaMethod::fromSignal(&DMMain::shutDownRequested)))
        emit shutDownRequested();
    else
        QCoreApplication::quit();
}

void DMMain::LabelLibraryName_MouseDown(Qt::MouseButton button, const QPoint &globalPos)
{
    // The popup is refused during a run, since its items switch the library.
    if (button != Qt::RightButton || commandsLocked())
        return;
    m_ui.MNLibMain->popup(globalPos);
}

void DMMain::MNLibList_Click(int index)
{
    // A run works in the libraries it chose; switching under it would redirect its statements.
    if (commandsLocked() || index < 0 || index >= m_ui.MNLibList.size())
        return;
    // The raw name comes from the item's data, not from its caption with doubled &.
    const QString libraryName = m_ui.MNLibList.at(index)->data().toString();
    // The busy pointer is set and events processed so it shows before the connection request runs;
    // it is restored before the second processEvents repaints the normal pointer.
    BusyScope busy(busyPointer());
    m_feedback.processEvents();
    emit connectLibraryRequested(libraryName);
    busy.restore();
    m_feedback.processEvents();
}

void DMMain::MNTarnwellExit_Click()
{
    Form_Unload();
}

void DMMain::MNTarnwellHelp_Click()
{
    HelpAbout();
}

void DMMain::HelpAbout()
{
    BusyScope busy(busyPointer());
    m_feedback.processEvents();
    // The About box is filled while the pointer is busy; the pointer is restored before exec, so
    // the modal dialog shows the normal one.
    KestSplash about(this);
    about.fillAbout(m_versionInfo);
    busy.restore();
    m_feedback.processEvents();
    about.exec();
}

BusyPointer *DMMain::busyPointer()
{
    // Falls back to the window's own WaitCursorPointer when no pointer was set.
    return m_busyPointer ? m_busyPointer : &m_waitCursor;
}

FileLauncher &DMMain::fileLauncher()
{
    // Falls back to the desktop viewer made in the constructor when no launcher was set.
    return m_fileLauncher ? *m_fileLauncher : *m_desktopViewer;
}

void DMMain::MNTarnwellViewLog_Click()
{
    ViewFile(m_feedback.DatedLogFileName(), m_feedback, fileLauncher(), busyPointer());
}

void DMMain::MNTarnwellPurgeLog_Click()
{
    PurgeFile(m_feedback.DatedLogFileName(), m_feedback);
}

void DMMain::MNHelpReadme_Click()
{
    // A missing readme, or a path that is not a file, does nothing and shows no message.
    if (m_readmeFile.isEmpty() || !QFileInfo(m_readmeFile).isFile())
        return;
    BusyScope busy(busyPointer());
    StatusCaptionScope caption(*this);
    m_feedback.processEvents();
    setStatusCaption(
        QStringLiteral("Viewing File ") + m_readmeFile + QStringLiteral(" using Notepad"));
    Feedback &feedback = m_feedback;
    // The callback copies the path and holds feedback by reference, so it stays usable after this
    // method returns; a launcher that fails at once is reported below instead.
    const bool opened = fileLauncher().openInViewer(
        m_readmeFile, [path = m_readmeFile, &feedback] { ReportViewerFailure(path, feedback); });
    busy.restore();
    caption.restore();
    if (!opened)
        ReportViewerFailure(m_readmeFile, m_feedback);
}

void DMMain::MNCreateFolderToProjectTrigger_Click()
{
    // Without a session, or during a run, these tools do nothing.
    if (!m_session || commandsLocked())
        return;
    LibraryTools(*m_session, *busyPointer(), m_runs).MNCreateFolderToProjectTrigger_Click();
}

void DMMain::MNTarnwellSetupTest_Click()
{
    if (!m_session || commandsLocked())
        return;
    LibraryTools(*m_session, *busyPointer(), m_runs).MNTarnwellSetupTest_Click();
}

void DMMain::MNKestOptions_Click()
{
    if (!m_session || commandsLocked())
        return;
    BusyScope busy(busyPointer());
    m_feedback.processEvents();
    // The options dialog shares the busy pointer; the window's pointer stays busy through exec and
    // is restored only after the dialog closes.
    KestOptions dialog(*m_session, *busyPointer(), this);
    dialog.Form_Load();
    dialog.exec();
    busy.restore();
}

void DMMain::closeEvent(QCloseEvent *event)
{
    // The close is always accepted; Form_Unload's guard keeps a close during shut-down from
    // starting it again.
    Form_Unload();
    event->accept();
}

bool DMMain::eventFilter(QObject *watched, QEvent *event)
{
    // Events are never consumed here; the base filter still sees every one.
    if (watched == m_ui.client && event->type() == QEvent::Resize) {
        Form_Resize();
    } else if (watched == m_ui.LabelLibraryName && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The global position arrives as floating point and is rounded to a point for the popup.
        LabelLibraryName_MouseDown(mouse->button(), mouse->globalPosition().toPoint());
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Conversion ------------------------------------------------------------------------------

RunOptions DMMain::runOptions() const
{
    // Read fresh from the controls at each call, so a caller that asks again gets the values they
    // show at that moment.
    RunOptions options;
    options.options = optionValues();
    options.ComboRootFolderText = m_ui.ComboRootFolder->currentText();
    return options;
}

} // namespace tarnwell
