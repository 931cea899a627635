#pragma once

#include "services/command_line.h"
#include "services/feedback.h"
#include "services/trapped_error.h"

#include <QDate>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace tarnwell {

class DMMain;
class KestSplash;
class Session;

// Silent registration of a component library, once per user. Nothing needs registering on this
// platform; the default only notes the request in the program's diagnostic output.
class ComponentRegistration {
public:
    virtual ~ComponentRegistration() = default;
    // Starts the registration of the library at that path without waiting for it.
    virtual void RegisterLibrary(const QString &libraryPath) = 0;
};

class NoComponentRegistration final : public ComponentRegistration {
public:
    void RegisterLibrary(const QString &libraryPath) override;
};

// The steps of start-up that the library tree, the rights check and the batch mode fill in. Each
// runs at its point of Form_Load; an empty one does nothing (the rights check then passes, the
// batch input file gives no user). A step that throws (StartUp::Failure for an error of its own)
// takes start-up's end path as a failure.
struct StartUpSteps {
    // Builds the custom project columns; its error ends the program as a start-up failure.
    std::function<std::optional<ErrorInfo>()> CustomProjectColumns;
    // Builds the library tree (the Libraries menu is start-up's own).
    std::function<void()> LibraryTree;
    // The operator's rights check; false, or its error, ends the program as a start-up failure.
    std::function<Outcome<bool>()> OperatorRightsCheck;
    // Reads the batch input file and sizes the workspace cache; returns InputUserCount.
    std::function<int()> BatchInputFile;
    // Runs the batch when the batch input file gave at least one user.
    std::function<void()> BatchRun;
    // Whether the program ends after the batch. Unset: when "/X" is on and the batch input file
    // gave at least one user.
    std::function<bool(int inputUserCount)> EndAfterBatch;
};

// The load handler of the main window: the whole start-up in one pass, and its one end path.
//
// It sets the application title, the one-time registrations, the build, the DM client's version,
// shows the splash window as the status window, places the main window, reads the command line
// and the options, writes the start banner, starts the DM session, builds the libraries and the
// Libraries menu, runs the rights check and the batch, shows the main window, and then either
// leaves the program waiting for the operator or ends it through the main window's unload handler
// (ShutDown). It also routes the window's shut-down and library requests to the session.
class StartUp {
public:
    enum class Result {
        Waiting, // the main window waits for the operator
        Ended, // the end path ran; only returned when the process end is a test's stand-in
    };

    // A step that throws this ends start-up as a failure with that error in the log.
    struct Failure {
        ErrorInfo error;
    };

    // The program folder holds the read-me file and the companion library; by default the folder
    // of the running program.
    StartUp(DMMain &window, Session &session, CommandLine commandLine,
        QString programFolder = QString());
    ~StartUp();
    StartUp(const StartUp &) = delete;
    StartUp &operator=(const StartUp &) = delete;

    StartUpSteps &steps() { return m_steps; }
    void setRegistration(ComponentRegistration *registration) { m_registration = registration; }

    Result Form_Load();

    // State set by start-up.
    const QString &BuildNumber() const { return m_buildNumber; }
    const QString &BuildDate() const { return m_buildDate; }
    const QString &DMVersion() const { return m_dmVersion; }
    const QString &DMPatchLevel() const { return m_dmPatchLevel; }
    const QString &ReadmeFile() const { return m_readmeFile; }
    bool EndRequested() const { return m_endRequested; }
    const CommandLine &commandLine() const { return m_commandLine; }
    // The splash window while start-up shows it; nullptr before and after.
    KestSplash *splash() const { return m_splash.get(); }

    // "Tarnwell", the trade-mark sign and " Migration for DM Libraries".
    static QString AppTitle();
    // The build date of a version (year, month, day): "Nov 14, 2019" for 2019.11.14.
    static QString buildDate(int major, int minor, int revision);
    // The day number of that date, counted from 30 December 1899: 43783 for 2019.11.14.
    static QString buildNumber(int major, int minor, int revision);
    // A one-time flag's stored text counts as set when it reads as the number -1.
    static bool flagIsSet(const QString &storedText);
    // The main window's position (twips) from the stored "Screen.Left" and "Screen.Top" (empty
    // when absent): centred on an axis whose value is absent, off the screen or not a number.
    static QPoint windowPlacement(const QSize &screenTwips, const QSize &windowTwips,
        const QString &storedLeft, const QString &storedTop);

private:
    void runSteps();
    void useMainWindowForStatus();
    void saveProgramPath();
    void holdMainWindow();
    void readBuild();
    void readDMClient();
    void showSplash();
    void readCommandLine();
    void readOptions();
    void writeStartBanner();
    // False when the DM session could not be started; the operator has been told.
    bool startDMSession();
    void buildCustomProjectColumns();
    void buildLibraries();
    void checkOperatorRights();
    void activateMainWindow();
    void writeStartedLines();
    bool endsAfterBatch() const;
    void waitForOperator();
    void registrations();
    void placeWindow();
    void splashStatus(const QString &text);
    // The splash window's status text, the hourglass and a turn of the event loop.
    void progress(const QString &text);
    void hourglass();
    void eventLoop();
    void endPath(bool failure, const ErrorInfo &error);
    void unloadSplash();

    DMMain &m_window;
    Session &m_session;
    Feedback &m_feedback;
    CommandLine m_commandLine;
    QString m_programFolder;
    StartUpSteps m_steps;
    NoComponentRegistration m_noRegistration;
    ComponentRegistration *m_registration = nullptr;
    std::unique_ptr<KestSplash> m_splash;

    QString m_buildNumber;
    QString m_buildDate;
    QString m_dmVersion;
    QString m_dmPatchLevel;
    QString m_registryProblem; // why the registry could not be read, for the log
    QString m_readmeFile;
    int m_inputUserCount = 0;
    bool m_endRequested = false;
};

} // namespace tarnwell
