#include "ui/start_up.h"

#include "dm/dm_home.h"
#include "dm/dm_objects.h"
#include "services/registry.h"
#include "services/session.h"
#include "services/setting_keys.h"
#include "services/settings_store.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"
#include "ui/dm_main.h"
#include "ui/kest_splash.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QtDebug>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// The platform's number for a file that cannot be opened where it is.
constexpr qint32 kPathFileAccessError = 75;
// The main window is never lower than this at load (twips).
constexpr int kMinimumWindowHeight = 5760;

const QString kServerInterfaceLibrary = u"Pcdserverifps.dll"_s;
const QString kKestClassesLibrary = u"KestClasses.Dll"_s;
const QString kReadmeFileName = u"Tarnwell_Migration_Readme.txt"_s;

const QString kDMClientKey = u"HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient\\"_s;
const QString kDMApiKey = u"HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DM Extensions API\\"_s;

constexpr int kVersionMajor = TARNWELL_VERSION_MAJOR;
constexpr int kVersionMinor = TARNWELL_VERSION_MINOR;
constexpr int kVersionPatch = TARNWELL_VERSION_PATCH;

// The value of the DM client's key, else that of the DM Extensions API's key; empty when neither
// holds it. *problem says why the registry cannot be read.
QString dmRegistryValue(const QString &valueName, QString *problem)
{
    QString value = ReadRegistryValue(kDMClientKey + valueName, problem).toString();
    if (value.isEmpty())
        value = ReadRegistryValue(kDMApiKey + valueName, problem).toString();
    return value;
}

// A stored window position in twips; nothing when the text is not a number.
std::optional<int> storedPosition(const QString &text)
{
    bool ok = false;
    const double value = trimBlanks(text).toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1e9)
        return std::nullopt;
    return int(std::lround(value));
}

} // namespace

void NoComponentRegistration::RegisterLibrary(const QString &libraryPath)
{
    qInfo().noquote() << "Nothing to register on this platform:" << libraryPath;
}

StartUp::StartUp(DMMain &window, Session &session, CommandLine commandLine, QString programFolder)
    : m_window(window)
    , m_session(session)
    , m_feedback(session.services.feedback)
    , m_commandLine(std::move(commandLine))
    , m_programFolder(programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                              : std::move(programFolder))
    , m_registration(&m_noRegistration)
{
    // Message boxes read unattended mode from the same switch text as every other reader.
    m_feedback.setCommandLine(m_commandLine.text());
    m_session.services.window = &m_window;
    m_session.services.display = &m_window;

    Session *s = &m_session;
    QObject::connect(&m_window, &DMMain::shutDownRequested, &m_window, [s] { s->dm.ShutDown(); });
    QObject::connect(&m_window, &DMMain::connectLibraryRequested, &m_window,
        [s](const QString &name) { s->connection.ConnectLibrary(name); });
}

StartUp::~StartUp()
{
    QObject::disconnect(&m_window, &DMMain::shutDownRequested, &m_window, nullptr);
    QObject::disconnect(&m_window, &DMMain::connectLibraryRequested, &m_window, nullptr);
    if (m_splash) {
        unloadSplash();
        m_feedback.setStatusForm(&m_window);
    }
}

QString StartUp::AppTitle()
{
    return u"Tarnwell\u2122 Migration for DM Libraries"_s;
}

QString StartUp::buildDate(int major, int minor, int revision)
{
    const QDate date(major, minor, revision);
    return date.isValid() ? QLocale::c().toString(date, u"MMM d, yyyy"_s) : QString();
}

QString StartUp::buildNumber(int major, int minor, int revision)
{
    const QDate date(major, minor, revision);
    if (!date.isValid())
        return QString();
    return formatWhole(QDate(1899, 12, 30).daysTo(date));
}

bool StartUp::flagIsSet(const QString &storedText)
{
    return leadingNumber(storedText) == -1.0;
}

QPoint StartUp::windowPlacement(const QSize &screenTwips, const QSize &windowTwips,
    const QString &storedLeft, const QString &storedTop)
{
    const int centredLeft = int(std::lround((screenTwips.width() - windowTwips.width()) / 2.0));
    const int centredTop = int(std::lround((screenTwips.height() - windowTwips.height()) / 2.0));
    // A text that is not a number (a hand-edited setting) centres the window instead of
    // stopping every start.
    int left = storedPosition(storedLeft).value_or(centredLeft);
    int top = storedPosition(storedTop).value_or(centredTop);
    if (top >= screenTwips.height() || top < 0)
        top = centredTop;
    if (left >= screenTwips.width() || left < 0)
        left = centredLeft;
    return QPoint(left, top);
}

// --- Form_Load -----------------------------------------------------------------------------------

StartUp::Result StartUp::Form_Load()
{
    m_endRequested = false;
    try {
        runSteps();
    } catch (const Failure &failure) {
        endPath(true, failure.error);
        return Result::Ended;
    } catch (...) {
        const ErrorInfo error = TrappedError();
        endPath(true, error);
        return Result::Ended;
    }
    if (m_endRequested) {
        endPath(false, ErrorInfo {});
        return Result::Ended;
    }
    return Result::Waiting;
}

void StartUp::runSteps()
{
    useMainWindowForStatus();
    saveProgramPath();
    // Nothing here stops the start.
    ignoringFailure([this] { registrations(); });
    holdMainWindow();
    readBuild();
    readDMClient();
    // The schema owner until a library names its own.
    m_session.connection.setSchemaOwner(QString::fromUtf16(DefaultSchemaOwner));
    showSplash();
    placeWindow();
    readCommandLine();
    readOptions();
    progress(u"Connecting to DM "_s + m_dmVersion + u" patch "_s + m_dmPatchLevel);
    writeStartBanner();
    if (!startDMSession()) {
        m_endRequested = true;
        return;
    }
    buildCustomProjectColumns();
    buildLibraries();
    checkOperatorRights();
    m_inputUserCount = m_steps.BatchInputFile ? m_steps.BatchInputFile() : 0;
    activateMainWindow();
    writeStartedLines();
    if (m_inputUserCount > 0 && m_steps.BatchRun)
        m_steps.BatchRun();
    if (endsAfterBatch()) {
        m_endRequested = true;
        return;
    }
    waitForOperator();
}

void StartUp::useMainWindowForStatus()
{
    // The main window is the status window; the application title is its caption.
    m_feedback.setMainWindow(&m_window);
    m_feedback.setVerboseOption(&m_window);
    m_feedback.setStatusForm(&m_window);
    m_feedback.setAppTitle(AppTitle());
    m_window.setWindowTitle(AppTitle());
}

void StartUp::saveProgramPath()
{
    // Where the program was last started from.
    const QString programFile = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    m_session.services.settings.SaveSetting(ProductName(), settings::General, settings::Path,
        programFile.isEmpty() ? m_programFolder : QDir(m_programFolder).filePath(programFile));
}

void StartUp::holdMainWindow()
{
    // Nothing of the main window can be used until it is shown. No file is held open here.
    hourglass();
    m_window.setEnabled(false);
    eventLoop();
}

void StartUp::readBuild()
{
    m_buildDate = buildDate(kVersionMajor, kVersionMinor, kVersionPatch);
    m_buildNumber = buildNumber(kVersionMajor, kVersionMinor, kVersionPatch);
    m_session.dm.setBuild(m_buildNumber, m_buildDate);
}

void StartUp::readDMClient()
{
    m_registryProblem.clear();
    m_dmVersion = dmRegistryValue(u"CurrentVersion"_s, &m_registryProblem);
    m_dmPatchLevel = dmRegistryValue(u"PatchLevel"_s, &m_registryProblem);
    m_window.setVersionInfo(
        VersionInfo { kVersionMajor, m_buildNumber, m_buildDate, m_dmVersion, m_dmPatchLevel });
}

void StartUp::showSplash()
{
    m_window.hide();
    eventLoop();

    // The splash window shows the progress from here to the activation.
    m_splash = std::make_unique<KestSplash>(&m_window);
    m_feedback.setStatusForm(m_splash.get());
    m_splash->appendDMVersionLine(m_dmVersion, m_dmPatchLevel);
    m_splash->setBuildLine(m_buildNumber, m_buildDate);
    m_splash->setCopyrightLine(kVersionMajor);
    m_splash->show();
    eventLoop();
    m_splash->activateWindow();
    m_splash->setFocus();
    progress(u"One moment..."_s);
}

void StartUp::readCommandLine()
{
    // The command line and the log path.
    progress(u"Retrieving Command Line Parameters"_s);
    ErrorInfo error;
    if (!m_window.RetrieveCommandLineParameters(m_commandLine, error))
        throw Failure { error };
}

void StartUp::readOptions()
{
    // From here on the shut-down saves the options, and the verbose option governs the log.
    progress(u"Retrieving Session information"_s);
    m_window.RetrieveSessionInformation(m_commandLine);
    m_session.dm.setOptionsLoaded(true);
}

void StartUp::writeStartBanner()
{
    // Unattended, nobody would learn that the run left no log: a log that cannot be opened ends
    // the start. An operator is told and may choose another place.
    const QString logProblem = m_feedback.CheckLog();
    if (!logProblem.isEmpty() && m_feedback.UnattendedMode())
        throw Failure { ErrorInfo { kPathFileAccessError, u"Form_Load"_s, logProblem } };
    const QDateTime startedAt = m_session.services.clock.now();
    m_feedback.WriteLog(ProductName() + u" Build "_s + m_buildNumber + u" ("_s + m_buildDate
        + u") initiating startup on "_s + formatLongDate(startedAt.date()) + u" at "_s
        + formatLongTime(startedAt.time()) + u" using DM "_s + m_dmVersion + u" patch "_s
        + m_dmPatchLevel);
    m_feedback.WriteLog(equalsLine());
    // The settings and the registry were read before there was a log to say what was wrong.
    for (const QString &problem : m_session.services.settings.takeProblems())
        m_feedback.WriteLog(problem);
    if (!m_registryProblem.isEmpty())
        m_feedback.WriteLog(u"Warning: The DM registry cannot be read: "_s + m_registryProblem
            + u" - the DM version and patch level are not known"_s);
}

bool StartUp::startDMSession()
{
    if (m_session.StartFusion())
        return true;
    StatusWindow *form = m_feedback.StatusForm();
    const QString lastStatus = form ? form->statusCaption() : QString();
    m_feedback.ShowMessage(u"Error: Unable to start the DM "_s + m_dmVersion + u" (patch "_s
            + m_dmPatchLevel + u") application ("_s + lastStatus
            + u") - I will end the program now"_s,
        MessageStyle::Critical, AppTitle());
    m_session.dm.setExitStatus(ExitStatus::StartFailed);
    return false;
}

void StartUp::buildCustomProjectColumns()
{
    progress(u"Looking for custom Project columns"_s);
    if (!m_steps.CustomProjectColumns)
        return;
    if (const std::optional<ErrorInfo> lost = m_steps.CustomProjectColumns())
        throw Failure { *lost };
}

void StartUp::buildLibraries()
{
    // The library tree and the Libraries menu.
    dm::DMLibraries *libs = m_session.dm.Libs();
    if (!libs)
        throw Failure { ObjectNotSetError(u"Libs"_s) };
    const int libraryCount = libs->Count();
    splashStatus(u"Setting "_s + formatWhole(qint64(libraryCount)) + u" libraries"_s);
    eventLoop();
    if (m_steps.LibraryTree)
        m_steps.LibraryTree();
    QStringList names;
    for (int k = 1; k <= libraryCount; ++k)
        names.append(libs->Item(k)->Name());
    m_window.setLibraryNames(names);
    const QString current
        = m_session.connection.Lib() ? m_session.connection.Lib()->Name() : QString();
    for (qsizetype i = 0; i < names.size(); ++i)
        m_window.setMNLibListChecked(int(i), names.at(i) == current);
}

void StartUp::checkOperatorRights()
{
    // Without the rights the program cannot run; the check has told the operator why.
    if (!m_steps.OperatorRightsCheck)
        return;
    const Outcome<bool> held = m_steps.OperatorRightsCheck();
    if (held.failed())
        throw Failure { held.error() };
    if (!held.value())
        throw Failure { ErrorInfo {} };
}

void StartUp::activateMainWindow()
{
    splashStatus(u"Activating the main form"_s);
    eventLoop();
    unloadSplash();
    m_readmeFile = QDir(m_programFolder).filePath(kReadmeFileName);
    m_window.setReadmeFile(m_readmeFile);
    if (!QFileInfo(m_readmeFile).isFile())
        m_window.controls().MNHelpReadme->setVisible(false);
    m_feedback.setStatusForm(&m_window);
    m_window.show();
    m_window.setEnabled(true);
    m_window.activateWindow();
    m_window.setFocus();
    eventLoop();
}

void StartUp::writeStartedLines()
{
    m_feedback.WriteLog(ProductName() + u" Build "_s + m_buildNumber + u" ("_s + m_buildDate
        + u") started on "_s + formatLongDate(m_session.services.clock.now().date()));
    m_feedback.WriteLog(dashLine());
}

bool StartUp::endsAfterBatch() const
{
    // The "/X" end.
    return m_steps.EndAfterBatch ? m_steps.EndAfterBatch(m_inputUserCount)
                                 : m_commandLine.hasSwitch(u"/X"_s) && m_inputUserCount > 0;
}

void StartUp::waitForOperator()
{
    // A log that cannot be written keeps its word in the status line.
    const QString lastLogProblem = m_feedback.LogProblem();
    m_window.setStatusCaption(
        lastLogProblem.isEmpty() ? u"Waiting for user input"_s : lastLogProblem);
    m_window.setMousePointer(Pointer::Default);
    eventLoop();
}

void StartUp::registrations()
{
    SettingsStore &settings = m_session.services.settings;
    const auto flag = [&](const QString &key) {
        return flagIsSet(settings.GetSetting(settings::MakerApp, settings::General, key, u"0"_s));
    };
    const auto setFlag = [&](const QString &key) {
        ignoringFailure([&] {
            settings.SaveSetting(
                settings::MakerApp, settings::General, key, formatWhole(qint64(-1)));
        });
    };

    // The DM API's server-interface library: tried once, whether or not it is installed.
    if (!flag(settings::RegisterApi)) {
        ignoringFailure([&] {
            const QString api = QDir(dm::installationFolder()).filePath(kServerInterfaceLibrary);
            if (QFileInfo::exists(api))
                m_registration->RegisterLibrary(api);
        });
        setFlag(settings::RegisterApi);
    }

    // The companion library beside the program.
    if (!flag(settings::RegisterKestClasses)) {
        const QString library = QDir(m_programFolder).filePath(kKestClassesLibrary);
        if (QFileInfo::exists(library)) {
            ignoringFailure([&] { m_registration->RegisterLibrary(library); });
            setFlag(settings::RegisterKestClasses);
        } else {
            int answer = MessageResult::None;
            ignoringFailure([&] {
                answer = m_feedback.ShowMessage(ProductName()
                        + u" needs to register the KestClasses.dll on this computer, "_s
                        + u"but it cannot be located in "_s + m_programFolder + u". "_s
                        + u"You may not be able to continue running it until this is resolved. "_s
                        + u"\r\nDo you want to be reminded of this again?"_s,
                    MessageStyle::YesNo, AppTitle());
            });
            if (answer != MessageResult::Yes)
                setFlag(settings::RegisterKestClasses);
        }
    }
}

void StartUp::placeWindow()
{
    SettingsStore &settings = m_session.services.settings;
    QScreen *screen = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    const QSize screenTwips = screen ? screen->geometry().size() * kTwipsPerPixel : QSize();
    const QSize windowTwips = m_window.outerSizeTwips();
    const QPoint position = windowPlacement(screenTwips, windowTwips,
        settings.GetSetting(ProductName(), settings::General, settings::ScreenLeft),
        settings.GetSetting(ProductName(), settings::General, settings::ScreenTop));
    m_window.move(position.x() / kTwipsPerPixel, position.y() / kTwipsPerPixel);
    m_window.setWindowState(Qt::WindowNoState);
    if (windowTwips.height() < kMinimumWindowHeight)
        m_window.setOuterSizeTwips(QSize(windowTwips.width(), kMinimumWindowHeight));
}

void StartUp::splashStatus(const QString &text)
{
    // Straight into the splash window's label: these texts are not logged.
    if (m_splash)
        m_splash->setStatusCaption(text);
}

void StartUp::progress(const QString &text)
{
    splashStatus(text);
    hourglass();
    eventLoop();
}

void StartUp::hourglass()
{
    m_window.setMousePointer(Pointer::Hourglass);
}

void StartUp::eventLoop()
{
    m_feedback.processEvents();
}

void StartUp::unloadSplash()
{
    if (!m_splash)
        return;
    if (m_feedback.StatusForm() == m_splash.get())
        m_feedback.setStatusForm(nullptr);
    m_splash->close();
    m_splash.reset();
}

// --- The end path --------------------------------------------------------------------------------

void StartUp::endPath(bool failure, const ErrorInfo &error)
{
    if (failure) {
        m_session.dm.setExitStatus(ExitStatus::StartFailed);
        ignoringFailure([&] {
            if (!m_feedback.StatusForm())
                m_feedback.setStatusForm(&m_window);
            m_feedback.WriteFailure(u"Form_Load"_s, error);
        });
    }
    ignoringFailure([&] { m_feedback.WriteLog(dashLine()); });
    // Nobody reads the log of an unattended run as it ends: the reason goes to the error stream,
    // unless the reason is the log itself, which the error stream has already been told.
    const bool reasonShown = failure && !m_feedback.LogProblem().isEmpty()
        && error.description == m_feedback.LogProblem();
    if (m_session.dm.ExitStatus() == ExitStatus::StartFailed && m_feedback.UnattendedMode()
        && !reasonShown) {
        ignoringFailure([&] {
            QString reason = m_feedback.LastErrorLine();
            reason.replace(u"\r\n"_s, u" - "_s);
            m_feedback.WriteErrorStream(ProductName() + u" did not start: "_s
                + (reason.isEmpty() ? u"see the log"_s : reason));
        });
    }
    if (!m_endRequested) {
        ignoringFailure([&] {
            StatusWindow *form = m_feedback.StatusForm();
            const QString caption = form ? form->statusCaption() : QString();
            m_feedback.ShowMessage(ProductName() + u" stopped at point where the program was "_s
                    + (caption.isEmpty() ? u"Starting "_s + ProductName() : caption),
                MessageStyle::Critical, AppTitle());
        });
    }
    // Files are opened and closed around each use, so none is open here.
    m_window.Form_Unload();
}

} // namespace tarnwell
