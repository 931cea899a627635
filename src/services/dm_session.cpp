/*
 * Runs the DM session from start to end. StartFusion creates the browser, client, application, SQL
 * and libraries objects in that order, then hands the current library's name to the caller's
 * connect function. CheckFusion re-tests those objects before each operation; only the callers
 * ConnectLibrary and RunSQL may re-create a missing application or SQL object. ShutDown saves the
 * window settings, releases the objects, terminates the client and ends the process. Start-up
 * failures are thrown as a StartFailure to one reporting tail, and any other exception becomes the
 * trapped error.
 */
#include "services/dm_session.h"

#include "dm/dm_objects.h"
#include "dm/pcdsql.h"
#include "services/current_library.h"
#include "services/feedback.h"
#include "services/scope_guards.h"
#include "services/session_services.h"
#include "services/setting_keys.h"
#include "services/settings_store.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// A failure of StartFusion: the message to log and show (empty: none) and the trapped error.
struct StartFailure {
    QString message;
    ErrorInfo error;
};

// Creating an object by class name that the session cannot do without.
template<class T> std::shared_ptr<T> create(const char *className)
{
    // Callers test the result for null; when the browser's creation fails, dm::creationError()
    // supplies the cause.
    return dm::createObject<T>(QString::fromLatin1(className));
}

// Why the session has no current library, when the installation shows it: " (...)", else "".
QString noCurrentLibraryCause(dm::DMApplication &fusion, dm::DMLibraries &libs)
{
    const QString named = fusion.CurrentLibraryName();
    if (named.isEmpty())
        return u" (the DM installation names no current library)"_s;
    // Items are numbered from 1 to Count(), and names match in any case: a named "archive" finds
    // an item "ARCHIVE" and gives an empty cause.
    for (int i = 1; i <= libs.Count(); ++i) {
        const auto lib = libs.Item(i);
        if (lib && lib->Name().compare(named, Qt::CaseInsensitive) == 0)
            return QString();
    }
    return u" (the DM installation's current library "_s + named + u" is none of its libraries)"_s;
}

} // namespace

void ExitProcess::EndProcess(int exitStatus)
{
    // std::_Exit runs no destructors, atexit handlers or stream flushes, so the C++ and C streams
    // are flushed here first.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(exitStatus);
}

DmSession::DmSession(const SessionServices &services, CurrentLibrary &current)
    : m_services(services)
    , m_lines { services.feedback }
    , m_current(current)
{
}

DmSession::~DmSession()
{
    // The library object goes before the objects of the session that gave it.
    m_current.lib.reset();
}

quintptr DmSession::windowHandle() const
{
    // Without a window service the handle is 0.
    return m_services.window ? m_services.window->WindowHandle() : 0;
}

void DmSession::setBuild(const QString &buildNumber, const QString &buildDate)
{
    m_buildNumber = buildNumber;
    m_buildDate = buildDate;
}

bool DmSession::CreateSqlObject()
{
    // Releasing first also clears the bound library name, so a new object is never reported as
    // bound to the old library.
    ReleaseSqlObject();
    m_sql = create<dm::PCDSQL>(dm::sqlClass);
    return m_sql != nullptr;
}

void DmSession::ReleaseSqlObject()
{
    m_sql.reset();
    m_sqlLibrary.clear();
}

void DmSession::BindSqlLibrary(const QString &libraryName)
{
    // The name is cleared before SetLibrary, so if that call throws, SqlLibrary() stays empty
    // rather than naming a library the object is not bound to.
    m_sqlLibrary.clear();
    m_sql->SetLibrary(libraryName);
    m_sqlLibrary = upperCase(libraryName);
}

// --- StartFusion ---------------------------------------------------------------------------------

bool DmSession::StartFusion(const std::function<bool(const QString &)> &connectLibrary)
{
    MousePointerScope pointer(m_services.window);
    const bool started = startFusion(connectLibrary);
    // Restored before events are processed, so the normal pointer shows as soon as start-up
    // returns.
    pointer.restore();
    m_services.feedback.processEvents();
    return started;
}

bool DmSession::startFusion(const std::function<bool(const QString &)> &connectLibrary)
{
    Feedback &feedback = m_services.feedback;
    SessionWindow *window = m_services.window;
    // Set again before each server step; without a window it does nothing.
    const auto hourglass = [window] {
        if (window)
            window->setMousePointer(Pointer::Hourglass);
    };
    const QString cannotStart = u" - cannot start "_s + ProductName();

    StartFailure failure;
    try {
        m_lines.status(u"Starting DM Browser Object"_s);
        {
            // The browser lives only in this block: it is started with the client, then released.
            const auto browser = create<dm::DMBrowser>(dm::browserClass);
            // Read straight after the browser's creation, before the client is made, so the
            // client's creation cannot overwrite the cause.
            const QString notCreated = dm::creationError();
            // The client is kept across calls; ShutDown later terminates the same object.
            if (!m_client)
                m_client = create<dm::DMClient>(dm::clientClass);
            // The first object the session makes: when DM is not installed, its error says why.
            if (!browser)
                throw dm::DMError(429, QString::fromLatin1(dm::browserClass), notCreated);
            browser->Start(m_client, nullptr);
        }
        m_lines.separator();

        m_lines.status(u"Creating Fusion Application Object"_s);
        m_fusion = create<dm::DMApplication>(dm::applicationClass);
        m_lines.separator();
        if (!m_fusion) {
            failure.message = u"Error: Unable to set FUSION object"_s + cannotStart;
            throw failure;
        }

        m_fusion->SetParentWindow(windowHandle());
        hourglass();
        m_lines.status(u"Logging in to the Fusion Server"_s);
        // An empty token counts as a failed login.
        m_securityToken = m_fusion->DST();
        m_lines.separator();
        if (m_securityToken.isEmpty()) {
            // Dropping the application object lets a later CheckFusion from ConnectLibrary create
            // it again instead of reusing one without a token.
            m_fusion.reset();
            failure.message = u"Error: Unable to set Fusion Security Token"_s + cannotStart;
            throw failure;
        }

        hourglass();
        m_lines.status(u"Setting PCDClient.PCDSQL Object"_s);
        // The return value is not needed: m_sql itself is tested below.
        CreateSqlObject();
        m_lines.separator();
        if (!m_sql) {
            failure.message = u"Error: Unable to set SQL object"_s + cannotStart;
            throw failure;
        }

        hourglass();
        m_lines.status(u"Setting Fusion Libraries Object"_s);
        m_libs = m_fusion->Libraries();
        m_lines.separator();
        if (!m_libs) {
            failure.message = u"Error: Unable to set LIBS object"_s + cannotStart;
            throw failure;
        }

        hourglass();
        m_lines.status(u"Identifying CurrentLibrary Object"_s);
        const auto current = m_fusion->CurrentLibrary();
        if (!current) {
            // The separator comes before the message, as in the other steps.
            m_lines.separator();
            failure.message = u"Error: Unable to identify CurrentLibrary object"_s
                + noCurrentLibraryCause(*m_fusion, *m_libs) + cannotStart;
            throw failure;
        }

        m_lines.separator();
        hourglass();
        const QString name = current->Name();
        m_lines.status(u"Connecting to current library "_s + name);
        m_lines.separator();
        // When the switch returns false, control leaves the try with no message and the default
        // error, so only the StartFusion failure block is logged.
        if (connectLibrary(name)) {
            m_lines.status(u"Fusion started with connection to "_s + name);
            m_lines.separator();
            return true;
        }
    } catch (const StartFailure &f) {
        failure = f;
    } catch (...) {
        // Any other exception leaves the message empty, so it is reported only through the trapped
        // error, with no message box.
        failure.error = TrappedError();
    }

    if (!failure.message.isEmpty()) {
        feedback.WriteLog(failure.message);
        feedback.ShowMessage(failure.message, MessageStyle::Critical, feedback.AppTitle());
    }
    // Reached on every failure path, after any message, so each failed start ends with the
    // StartFusion block in the log.
    feedback.WriteFailure(u"StartFusion"_s, failure.error);
    return false;
}

// --- CheckFusion ---------------------------------------------------------------------------------

bool DmSession::CheckFusion(const QString &CallerName)
{
    bool usable = false;
    try {
        usable = checkFusion(CallerName);
    } catch (...) {
        usable = false;
    }
    // An exception inside the checks counts as unusable; failCheck always returns false, so the
    // result is true only when the checks passed.
    return usable || failCheck(CallerName);
}

bool DmSession::checkFusion(const QString &callerName)
{
    Feedback &feedback = m_services.feedback;
    // Upper-casing lets "ConnectLibrary" and "RunSQL" match in any case.
    const QString caller = upperCase(callerName);

    if (caller == u"CONNECTLIBRARY" && !m_fusion) {
        m_lines.status(u"CheckFusion is Re-Creating Fusion Application Object"_s);
        m_fusion = create<dm::DMApplication>(dm::applicationClass);
        m_lines.separator();
        if (!m_fusion) {
            const QString message = u"Error: Unable to set FUSION object for "_s + callerName;
            feedback.WriteLog(message);
            feedback.ShowMessage(message, MessageStyle::Critical, feedback.AppTitle());
            return false;
        }
        m_fusion->SetParentWindow(windowHandle());
        m_lines.status(u"Logging in to the DM Server for "_s + callerName);
        m_securityToken = m_fusion->DST();
        m_lines.separator();
    }

    if (!m_fusion) {
        m_lines.status(u"Error: Fusion object is not set for "_s + callerName);
        return false;
    }
    // The token is asked of the object again rather than taken from m_securityToken; a token of
    // only blanks fails.
    if (trimBlanks(m_fusion->DST()).isEmpty()) {
        m_lines.status(u"Error: Fusion object security token is blank for "_s + callerName);
        return false;
    }
    // The libraries object is fetched again only when missing.
    if (!m_libs) {
        m_libs = m_fusion->Libraries();
        if (!m_libs) {
            m_lines.status(u"Error: Libs object is not set for "_s + callerName);
            return false;
        }
    }
    if (m_libs->Count() <= 0) {
        m_lines.status(u"Error: Libs object returns no libraries for "_s + callerName);
        return false;
    }

    // A new SQL object gets the current token and is bound to the current library's object, if
    // any, and the shared engine code is refreshed from it; with no library object it stays
    // unbound.
    if (caller == u"RUNSQL" && !m_sql) {
        m_lines.log(u"CheckFusion is Re-Setting PCDClient.PCDSQL Object"_s);
        CreateSqlObject();
        m_lines.separator();
        if (!m_sql) {
            m_lines.log(u"Error: Unable to set SQL object for "_s + callerName);
            m_lines.separator();
            return false;
        }
        m_lines.log(u"Setting pSQL DST for "_s + callerName);
        m_sql->SetDST(m_fusion->DST());
        m_lines.separator();
        if (dm::DMLibrary *lib = m_current.lib.get()) {
            const QString name = lib->Name();
            m_lines.log(u"Setting pSQL library to "_s + name + u" for "_s + callerName);
            BindSqlLibrary(name);
            m_lines.separator();
            m_current.databaseEngine = m_sql->EngineCode();
        }
    }
    return true;
}

bool DmSession::failCheck(const QString &callerName)
{
    Feedback &feedback = m_services.feedback;
    const QDateTime now = m_services.clock.now();
    const QString line = u"Error: CheckFusion failed on "_s + callerName + u" on "_s
        + formatLongDate(now.date()) + u" at "_s + formatTime12(now.time());
    m_lines.separator();
    feedback.WriteLog(line);
    feedback.WriteLog(equalsLine());

    const QString question = line + u"\r\n\r\nDo you want to exit "_s + ProductName() + u" now?"_s;
    // ShowMessage answers Yes to any question in unattended mode, so there the answer is always to
    // exit.
    if (feedback.ShowMessage(question, MessageStyle::YesNoExclamation, feedback.AppTitle())
        == MessageResult::Yes) {
        m_exitStatus = ExitStatus::SessionLost;
        ShutDown();
    }
    // False even after ShutDown, for the case where ShutDown returns.
    return false;
}

// --- ShutDown ------------------------------------------------------------------------------------

void DmSession::ShutDown()
{
    Feedback &feedback = m_services.feedback;
    SettingsStore &settings = m_services.settings;

    // Nothing is saved before start-up has loaded the options, or when there is no window.
    if (m_optionsLoaded && m_services.window) {
        ignoringFailure([&] {
            const SavedWindowState state = m_services.window->WindowState();
            const QString app = ProductName();
            const auto save = [&](const QString &key, const QString &value) {
                settings.SaveSetting(app, settings::General, key, value);
            };
            save(settings::ScreenTop, formatWhole(qint64(state.ScreenTop)));
            save(settings::ScreenLeft, formatWhole(qint64(state.ScreenLeft)));
            // Each entry pairs a settings key with a pointer to a member of the options, so a new
            // option needs only a new table entry.
            for (const settings::OptionKey &option : settings::OptionKeys)
                save(option.key, QString::number(state.options.*option.value));
            save(settings::TextDefaultWorkspace, state.options.TextDefaultWorkspace);
        });
    }
    // Written before the end line, so that a file that cannot keep them is said in the log.
    settings.flush();
    // Problems the store met while flushing go into the log before the end line.
    for (const QString &problem : settings.takeProblems())
        feedback.WriteLog(problem);

    // The profile is released while the DM objects still exist; they are reset just below.
    ignoringFailure([&] {
        if (m_profileRelease)
            m_profileRelease();
    });

    // The libraries and the library object go before the SQL and application objects that gave
    // them.
    m_libs.reset();
    m_current.lib.reset();
    ReleaseSqlObject();
    m_fusion.reset();

    ignoringFailure([&] {
        // A client is made if start-up never made one, so Terminate still runs.
        if (!m_client)
            m_client = create<dm::DMClient>(dm::clientClass);
        if (m_client)
            m_client->Terminate();
    });

    ignoringFailure([&] {
        const QDateTime now = m_services.clock.now();
        m_lines.status(ProductName() + u" Build "_s + m_buildNumber + u" ("_s + m_buildDate
            + u") Ended on "_s + formatLongDate(now.date()) + u" at "_s
            + formatLongTime(now.time()));
        feedback.WriteLog(equalsLine());
    });

    // Ends the process with the status set by failCheck or setExitStatus, else 0.
    m_services.processEnd.EndProcess(m_exitStatus);
}

} // namespace tarnwell
