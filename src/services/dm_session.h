#pragma once

#include "services/feedback.h"

#include <QString>
#include <functional>
#include <memory>

namespace dm {
class DMApplication;
class DMLibraries;
class DMClient;
class PCDSQL;
} // namespace dm

namespace tarnwell {

struct CurrentLibrary;
struct SessionServices;

// The DM session of the run: started once at start-up, checked before every DM operation, ended
// by the one shut-down. Owns the application object, its libraries, the SQL object and the
// session's security token.
class DmSession {
public:
    // Borrowed; they must outlive the session. The DM session keeps `current` in step with its
    // objects: a new SQL object is bound to its library, and the end releases its library object.
    DmSession(const SessionServices &services, CurrentLibrary &current);
    ~DmSession();
    DmSession(const DmSession &) = delete;
    DmSession &operator=(const DmSession &) = delete;

    // Opens the session and makes its current library the system's current library through
    // `connectLibrary` (the connection's switch). False when anything failed; the reason is
    // logged (and shown for a missing object).
    bool StartFusion(const std::function<bool(const QString &)> &connectLibrary);
    // True when the session is usable. `CallerName` is the calling operation's own name;
    // "ConnectLibrary" may re-create the application object, "RunSQL" the SQL object. On failure
    // the operator is asked whether to exit; Yes ends the program.
    bool CheckFusion(const QString &CallerName);
    // Saves the window position and options (once start-up has loaded them), releases the DM
    // objects, logs the end line and ends the process with ExitStatus(). Returns only when the
    // process end is a test's stand-in.
    void ShutDown();

    // Session state.
    dm::DMApplication *Fusion() const { return m_fusion.get(); }
    dm::DMLibraries *Libs() const { return m_libs.get(); }
    // The one SQL channel, bound to the current library; nullptr when there is none.
    dm::PCDSQL *pSQL() const { return m_sql.get(); }
    const QString &SecurityToken() const { return m_securityToken; }
    dm::DMClient *DMClientObject() const { return m_client.get(); }

    // Replaces the SQL object by a new one, not yet bound to a library; false (and none left)
    // when it cannot be created.
    bool CreateSqlObject();
    void ReleaseSqlObject();
    // Binds the SQL object to a library. The upper-case name of that library is kept, so the
    // connection can tell which library the object runs in.
    void BindSqlLibrary(const QString &libraryName);
    const QString &SqlLibrary() const { return m_sqlLibrary; }

    // Start-up sets this once it has loaded the options into the main window: ShutDown saves
    // them only from then on, so an early end never overwrites the operator's saved options.
    bool OptionsLoaded() const { return m_optionsLoaded; }
    void setOptionsLoaded(bool loaded) { m_optionsLoaded = loaded; }

    // The program's build, for the end line (set by start-up).
    void setBuild(const QString &buildNumber, const QString &buildDate);

    // The status the process ends with (ExitStatus::Normal unless changed).
    int ExitStatus() const { return m_exitStatus; }
    void setExitStatus(int status) { m_exitStatus = status; }

    // Called by ShutDown before the objects are released: the folder engine closes and releases
    // the scratch profile it may still hold.
    void setProfileRelease(std::function<void()> release) { m_profileRelease = std::move(release); }

private:
    bool startFusion(const std::function<bool(const QString &)> &connectLibrary);
    bool checkFusion(const QString &callerName);
    bool failCheck(const QString &callerName);
    quintptr windowHandle() const;

    const SessionServices &m_services;
    FeedbackLines m_lines;
    CurrentLibrary &m_current;
    std::shared_ptr<dm::DMApplication> m_fusion;
    std::shared_ptr<dm::DMLibraries> m_libs;
    std::shared_ptr<dm::PCDSQL> m_sql;
    QString m_sqlLibrary;
    QString m_securityToken;
    std::shared_ptr<dm::DMClient> m_client;

    bool m_optionsLoaded = false;
    QString m_buildNumber;
    QString m_buildDate;
    int m_exitStatus = 0;
    std::function<void()> m_profileRelease;
};

} // namespace tarnwell
