#pragma once

#include "conversion/run_control.h"
#include "services/feedback.h"
#include "services/library_display.h"
#include "services/options.h"
#include "services/session.h"
#include "ui/kest_splash.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;

namespace tarnwell {

class CommandLine;
class FolderEngine;
class FileLauncher;
class SettingsStore;

// The pictures of the library tree's nodes (image list ImageDBTree).
enum class TreeImage {
    ClosedCabinet,
    OpenCabinet,
    Folder,
    OpenFolder,
    Binder,
    OpenBinder,
    People,
    Person
};
QIcon ImageDBTree(TreeImage image);

// Every control and menu item of the main window, named as their objectName.
struct DMMainControls {
    QWidget *client = nullptr; // the client area, whose size the layout follows

    QGroupBox *FrameProjects = nullptr;
    QGroupBox *FrameOptions = nullptr;
    QGroupBox *FrameCounters = nullptr;
    QGroupBox *FrameButtons = nullptr;
    QGroupBox *FrameStatus = nullptr;
    QGroupBox *FrameInfo = nullptr;

    QTreeWidget *TVRootFolder = nullptr;
    QLabel *LabelStatus = nullptr;
    QPushButton *Button_Convert = nullptr;
    QPushButton *Button_Exit = nullptr;
    QLabel *LabelTotalCaption = nullptr;
    QLabel *LabelReadCaption = nullptr;
    QLabel *LabelAddedCaption = nullptr;
    QLabel *LabelErrorsCaption = nullptr;
    QLabel *LabelTotal = nullptr;
    QLabel *LabelRead = nullptr;
    QLabel *LabelAdded = nullptr;
    QLabel *LabelErrors = nullptr;
    QCheckBox *CheckPublicFolders = nullptr;
    QComboBox *ComboRootFolder = nullptr;
    QCheckBox *CheckAddToWorkspace = nullptr;
    QLineEdit *TextDefaultWorkspace = nullptr;
    QCheckBox *CheckSecurityMatch = nullptr;
    QCheckBox *CheckEmptyFolders = nullptr;
    QCheckBox *CheckLogMethod = nullptr;
    QPushButton *ButtonLogDir = nullptr;
    QCheckBox *CheckDisplayErrors = nullptr;
    QLabel *LabelLibraryName = nullptr;
    QLabel *LabelPrimaryGroup = nullptr;
    QLabel *LabelUserName = nullptr;

    QMenu *MNMenuMain = nullptr;
    QAction *MNTarnwellViewLog = nullptr;
    QAction *MNTarnwellPurgeLog = nullptr;
    QAction *MNTarnwellLine02 = nullptr;
    QAction *MNCreateFolderToProjectTrigger = nullptr;
    QAction *MNTarnwellLine03 = nullptr;
    QAction *MNTarnwellSetupTest = nullptr;
    QAction *MNTarnwellLine01 = nullptr;
    QAction *MNTarnwellExit = nullptr;
    QMenu *MNHelpMain = nullptr;
    QAction *MNKestOptions = nullptr;
    QAction *MNHelpLine01 = nullptr;
    QAction *MNHelpReadme = nullptr;
    QAction *MNTarnwellHelp = nullptr;
    // Popup menus, never in the menu bar.
    QMenu *MNConvertMain = nullptr;
    QAction *MNConvertProject = nullptr;
    QAction *MNConvertAllProjects = nullptr;
    QMenu *MNLibMain = nullptr;
    QList<QAction *> MNLibList; // MNLibList_0, MNLibList_1, ...
};

// The hourglass as the application's override cursor.
class WaitCursorPointer final : public BusyPointer {
public:
    ~WaitCursorPointer() override;
    void setBusy(bool busy) override;

private:
    bool m_busy = false;
};

// Window positions and sizes are kept in twips, as the settings store them.
inline constexpr int kTwipsPerPixel = 15;

// The program's main window. It shows the library tree, the options, the counters, the status
// line and the connection labels, and keeps its layout on resizing (positions in twips, 15 to a
// pixel). Commands whose work lives elsewhere are reached through the controls' own signals
// (Button_Convert, TVRootFolder, the menu actions) or the signals below.
class DMMain : public QMainWindow,
               public StatusWindow,
               public VerboseOption,
               public SessionWindow,
               public LibraryDisplay,
               public ProgressSink,
               public RunCommands {
    Q_OBJECT

public:
    // Size of the window's frame and caption around its client area, in twips.
    static constexpr int kNonClientWidth = 105;
    static constexpr int kNonClientHeight = 735;

    DMMain(Feedback &feedback, SettingsStore &settings, QWidget *parent = nullptr);
    ~DMMain() override;

    const DMMainControls &controls() const { return m_ui; }
    // The run state every run of the window's commands takes its scope from; the Exit button asks
    // its run to stop.
    RunControl &runControl() { return m_runs; }

    // StatusWindow and ProgressSink: the status line.
    QString statusCaption() const override;
    void setStatusCaption(const QString &caption) override;
    // ProgressSink: the counters, the status line's colour and the mouse pointer of a run.
    void showTotal(qint32 total) override;
    void showCounters(qint32 processed, qint32 added, qint32 errors) override;
    void setStatusColour(StatusColour colour) override;
    void restorePointer() override;
    // VerboseOption: "Verbose Logging".
    bool isVerbose() const override;

    // SessionWindow: the window as the DM session sees it; WindowState is what the shut-down
    // saves (position in twips and the option controls).
    quintptr WindowHandle() const override;
    int MousePointer() const override { return m_mousePointer; }
    void setMousePointer(int pointer) override;
    SavedWindowState WindowState() const override;

    // LibraryDisplay: the controls the library connection fills.
    void setLabelUserName(const QString &caption) override;
    void setLabelUserNameToolTip(const QString &toolTip) override;
    void setLabelPrimaryGroup(const QString &caption) override;
    void setLabelLibraryName(const QString &caption) override;
    QStringList MNLibListNames() const override { return m_libraryNames; }
    void setMNLibListChecked(int index, bool checked) override;
    void setComboRootFolderEntries(const QStringList &entries, int selected) override;
    void setComboRootFolderEnabled(bool enabled) override;
    bool CheckPublicFolders() const override;
    void setCheckPublicFolders(bool ticked) override;
    void setTextDefaultWorkspace(const QString &text) override;
    void Beep() override;

    // The window's outer size in twips (client area plus the fixed frame allowance).
    QSize outerSizeTwips() const;
    void setOuterSizeTwips(const QSize &twips);

    // The versions shown by the About box.
    void setVersionInfo(const VersionInfo &info) { m_versionInfo = info; }
    const VersionInfo &versionInfo() const { return m_versionInfo; }
    // The read-me file opened by Help > View Readme.
    void setReadmeFile(const QString &path) { m_readmeFile = path; }
    QString ReadmeFile() const { return m_readmeFile; }

    // Libraries popup: one item per library, captioned and carrying the library's name.
    void setLibraryNames(const QStringList &names);

    // Start-up: the log path (tool tip of ButtonLogDir), "/P" and "/W" from the command line.
    // False with the error filled when the log file cannot be deleted.
    bool RetrieveCommandLineParameters(const CommandLine &commandLine, ErrorInfo &error);
    // Start-up: the option controls from the settings and the switches.
    void RetrieveSessionInformation(const CommandLine &commandLine);
    OptionValues optionValues() const;
    void setOptionValues(const OptionValues &values);

    // While a run's scope lives, the commands that would switch the current library or start
    // another run are disabled (Exit stays); the run's end restores each one's previous state.
    bool commandsLocked() const { return m_runs.active(); }
    // The Migrate button follows the tree's selection; while the lock holds, the state it gets
    // when the lock ends.
    void setConvertEnabled(bool enabled);

    // Shows the About box modally; returns when it has closed.
    void HelpAbout();

    // The step that shows the log-location dialog and returns the chosen path, empty when the
    // operator cancelled. Tests replace it; by default the dialog runs modally.
    using FileDialogStep = std::function<QString(QFileDialog &)>;
    void setFileDialogStep(FileDialogStep step) { m_fileDialogStep = std::move(step); }
    void setBusyPointer(BusyPointer *pointer);
    // The viewer of View Log and View Readme; the desktop's viewer unless set.
    void setFileLauncher(FileLauncher *launcher) { m_fileLauncher = launcher; }

    // The folder engine the tree's conversion works with (borrowed; it outlives the window's use
    // of it). Without one a conversion answers failure.
    void setFolderEngine(FolderEngine *engine) { m_folderEngine = engine; }
    FolderEngine *folderEngine() const { return m_folderEngine; }

    // The session the conversion, the library tools and the DM settings viewer work in (borrowed,
    // like the folder engine); without one the tools' menu commands do nothing.
    void setSession(Session *session) { m_session = session; }
    // The option controls as a run takes them when it starts.
    RunOptions runOptions() const;

    // Handlers.
    void Button_Exit_Click();
    void ButtonLogDir_Click();
    void CheckAddToWorkspace_Click();
    void CheckPublicFolders_Click();
    void Form_Resize();
    void Form_Unload();
    void LabelLibraryName_MouseDown(Qt::MouseButton button, const QPoint &globalPos);
    void MNLibList_Click(int index);
    void MNTarnwellExit_Click();
    void MNTarnwellHelp_Click();
    void MNTarnwellViewLog_Click();
    void MNTarnwellPurgeLog_Click();
    void MNHelpReadme_Click();
    // The library tools and the DM settings viewer take no input while a run holds the lock; the
    // tools hold it themselves while they work (the viewer is modal).
    void MNCreateFolderToProjectTrigger_Click();
    void MNTarnwellSetupTest_Click();
    void MNKestOptions_Click();

signals:
    // Form_Unload: the program's one shut-down. Without a receiver the application quits.
    void shutDownRequested();
    // A library chosen in the libraries popup, to be made current.
    void connectLibraryRequested(const QString &libraryName);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildFrames();
    void buildOptions();
    void buildCountersButtonsStatusInfo();
    void buildMenus();
    void setTabOrder();
    QList<QObject *> runLockedCommands() const;
    // RunCommands: the run control locks and unlocks once for its outermost scope.
    void lockCommandsForRun() override;
    void unlockCommandsAfterRun() override;
    void setBusy(bool busy);
    BusyPointer *busyPointer();
    FileLauncher &fileLauncher();

    Feedback &m_feedback;
    SettingsStore &m_settings;
    Options m_options;
    DMMainControls m_ui;
    RunControl m_runs { this };
    Session *m_session = nullptr;
    VersionInfo m_versionInfo;
    QString m_readmeFile;
    QString m_workspaceValue;
    QStringList m_libraryNames;
    int m_mousePointer = Pointer::Default;
    bool m_unloading = false;
    QList<QPair<QPointer<QObject>, bool>> m_lockedStates;
    FileDialogStep m_fileDialogStep;
    BusyPointer *m_busyPointer = nullptr;
    WaitCursorPointer m_waitCursor;
    FileLauncher *m_fileLauncher = nullptr;
    std::unique_ptr<FileLauncher> m_desktopViewer;
    FolderEngine *m_folderEngine = nullptr;
};

} // namespace tarnwell
