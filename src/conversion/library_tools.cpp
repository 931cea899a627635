/*
 * Two menu commands that change the connected library. Each takes that library's run lock first
 * and gives back the status caption and busy pointer when it ends. The trigger command picks a
 * library, or offers the current one when fewer than two are open, then connects to it and creates
 * the trigger. It then checks, through a query, that the trigger is there. The test setup command
 * refuses the /G switch and asks twice before doing anything. checkRebuild reads everything the
 * rebuild needs before anything is deleted, and rebuild then clears the projects and rebuilds them
 * from the folders, stopping at the first failed step. A lost SQL read comes back as an ErrorInfo
 * that the command reports.
 */
#include "conversion/library_tools.h"

#include "conversion/library_run_lock.h"
#include "conversion/run_control.h"
#include "conversion/tool_statements.h"
#include "dm/dm_objects.h"
#include "services/dm_session.h"
#include "services/library_connection.h"
#include "services/scope_guards.h"
#include "services/sql_runner.h"
#include "services/sql_text.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace tarnwell {

LibraryTools::LibraryTools(const DmContext &context, BusyPointer &pointer, RunControl &runs)
    : m_context(context)
    , m_pointer(pointer)
    , m_runs(runs)
{
}

void LibraryTools::setBusy(bool busy)
{
    m_pointer.setBusy(busy);
}

// Only the ok flag is kept; each caller decides what a failure means.
bool LibraryTools::run(const QString &statement)
{
    return m_context.sql.exec(statement).ok;
}

// Failures go to the log with a separator line, then to a critical message box.
void LibraryTools::reportFailure(const QString &text)
{
    Feedback &feedback = m_context.feedback;
    feedback.WriteLog(text);
    feedback.WriteLog(equalsLine());
    feedback.ShowMessage(text, MessageStyle::Critical, feedback.AppTitle());
}

// --- Folder-to-project trigger -----------------------------------------------------------------

void LibraryTools::MNCreateFolderToProjectTrigger_Click()
{
    RunScope run(m_runs);
    Feedback &feedback = m_context.feedback;
    LibraryConnection &connection = m_context.connection;
    const QString title = feedback.AppTitle();
    StatusCaptionScope status(feedback.MainWindow());

    // Taken once the session is known to stand: going back to it could re-create a lost one.
    std::optional<EntryLibrary> entry;
    // The trigger changes what filing writes: not while a run converts in the library, which is
    // held from before the switch to it until the tool ends.
    std::optional<LibraryRunLock> runLock;
    // The lock is emplaced into the optional declared above, so it is held until the handler
    // returns, which covers createTrigger.
    const auto hold = [&](const QString &name) {
        return takeOrShowRefusal(runLock.emplace(name), m_context.feedback);
    };
    QString libraryName;
    bool connected = false;
    try {
        dm::DMLibrary *lib = connection.Lib();
        dm::DMLibraries *libs = m_context.dm.Libs();
        dm::DMApplication *fusion = m_context.dm.Fusion();
        if (!lib || !libs || !fusion) {
            feedback.ReportError(ObjectNotSetError(u"MNCreateFolderToProjectTrigger_Click"_s));
            return;
        }
        // The entry library is taken only once the library, library list and application objects
        // are all known to exist.
        entry.emplace(connection);
        // With fewer than two libraries there is nothing to pick: the session's own library is
        // used, and holding its lock is all the connecting needed.
        if (libs->Count() < 2) {
            const int answer = feedback.ShowMessage(u"Create the "_s + tools::TriggerName()
                    + u" trigger in library "_s + entry->name() + u"?"_s,
                MessageStyle::YesNo, title);
            if (answer != MessageResult::Yes)
                return;
            libraryName = entry->name();
            connected = hold(libraryName);
        } else {
            const std::shared_ptr<dm::DMLibrary> chosen = fusion->PickLibrary();
            if (!chosen) {
                feedback.ShowMessage(u"Selection canceled"_s, MessageStyle::Information, title);
                return;
            }
            libraryName = chosen->Name();
            setBusy(true);
            feedback.processEvents();
            // The lock is taken before switching, so no other run converts in the chosen library
            // between the connect and the trigger.
            if (hold(libraryName)) {
                connected = connection.ConnectLibrary(libraryName);
                if (!connected)
                    feedback.ShowMessage(u"Error: Unable to connect to library "_s + libraryName,
                        MessageStyle::Critical, title);
            }
        }
    } catch (...) {
        // Any exception while choosing or connecting means no trigger is created.
        feedback.ReportError(TrappedError());
        connected = false;
    }

    if (connected) {
        setBusy(true);
        feedback.processEvents();
        try {
            // Only a lost read comes back here; every other outcome has already been shown by
            // createTrigger or verifyTrigger.
            if (const std::optional<ErrorInfo> lost = createTrigger(libraryName))
                feedback.ReportError(*lost);
        } catch (...) {
            feedback.ReportError(TrappedError());
        }
    }

    // This returns the session to the library it was in before the tool switched.
    if (entry)
        entry->restore();
    setBusy(false);
    status.restore();
    feedback.processEvents();
}

std::optional<ErrorInfo> LibraryTools::createTrigger(const QString &libraryName)
{
    Feedback &feedback = m_context.feedback;
    const LibraryConnection &connection = m_context.connection;
    const qint32 engine = connection.DatabaseEngine();
    const QString trigger = tools::TriggerName();

    // An engine of 0 means the database could not be identified, so nothing is run.
    if (engine == 0) {
        feedback.ShowMessage(u"Error: Unable to identify the database for library "_s + libraryName,
            MessageStyle::Exclamation, feedback.AppTitle());
        return std::nullopt;
    }
    // On Oracle a single create statement is run, with no separate drop.
    if (sql::isOracle(engine)) {
        feedback.SetStatus(u"Creating new trigger "_s + trigger + u" in "_s + libraryName);
        feedback.WriteLog(dashLine());
        return verifyTrigger(libraryName, run(tools::oracleCreateTrigger()));
    }

    feedback.SetStatus(u"Dropping any existing trigger "_s + trigger + u" in "_s + libraryName);
    feedback.WriteLog(dashLine());
    // The drop's result is not checked, so a library without the trigger goes straight on to the
    // create.
    run(tools::transactSqlDropTrigger(connection.SchemaOwner()));
    feedback.SetStatus(u"Creating new trigger in "_s + libraryName);
    feedback.WriteLog(dashLine());
    return verifyTrigger(libraryName, run(tools::transactSqlCreateTrigger(m_context.clock.now())));
}

// A trigger that was there before a failed create is not the one just written: success needs both
// the create and the check.
std::optional<ErrorInfo> LibraryTools::verifyTrigger(const QString &libraryName, bool created)
{
    Feedback &feedback = m_context.feedback;
    const LibraryConnection &connection = m_context.connection;

    feedback.SetStatus(
        u"Verifying trigger "_s + tools::TriggerName() + u" was created in "_s + libraryName);
    feedback.WriteLog(dashLine());
    const SqlLookup<double> check = m_context.sql.firstNumber(
        tools::triggerCheck(connection.DatabaseEngine(), connection.SchemaOwner()));
    // A check that could not be read is returned for reporting, and no outcome message is shown.
    if (std::optional<ErrorInfo> lost = lostRead(check))
        return lost;
    // A failed check or a count of 0 means not there. A create that failed with an older trigger
    // still present therefore still gives the NOT created line.
    const bool exists = check.ok && check.value.value_or(0) != 0;
    const QString outcome = created && exists
        ? u"Trigger created successfully in "_s + libraryName
        : u"Error: Trigger was NOT created in "_s + libraryName;
    feedback.WriteLog(outcome);
    feedback.WriteLog(equalsLine());
    feedback.ShowMessage(outcome, MessageStyle::Information, feedback.AppTitle());
    return std::nullopt;
}

// --- Test environment --------------------------------------------------------------------------

void LibraryTools::MNTarnwellSetupTest_Click()
{
    RunScope run(m_runs);
    Feedback &feedback = m_context.feedback;
    const QString title = feedback.AppTitle();

    // The command deletes every project of the library: only an operator at the screen answers its
    // questions, never a switch.
    if (upperCase(feedback.CommandLine()).contains(u"/G"_s)) {
        const QString text = u"Setup Test Environment does not run with the /G switch: it removes "
                             u"every project of the library, so only an operator may answer its "
                             u"questions."_s;
        feedback.WriteLog(u"Warning: "_s + text);
        feedback.ShowMessage(text, MessageStyle::Exclamation, title);
        return;
    }

    QString libraryName;
    try {
        dm::DMLibrary *lib = m_context.connection.Lib();
        if (!lib) {
            feedback.ReportError(ObjectNotSetError(u"MNTarnwellSetupTest_Click"_s));
            return;
        }
        libraryName = lib->Name();
    } catch (...) {
        feedback.ReportError(TrappedError());
        return;
    }

    // Two confirmations are needed; declining the second shows its own reply.
    if (feedback.ShowMessage(u"This procedure will remove ALL projects that exist in library "_s
                + libraryName + u" and create a project structure that mimicks "_s
                + u"your folder structure. Are you sure you wish to do this?"_s,
            MessageStyle::YesNo, title)
        != MessageResult::Yes)
        return;
    if (feedback.ShowMessage(
            u"One last chance - are you ABSOLUTELY sure you want to remove all the "_s
                + u"existing Project information from library "_s + libraryName + u"?"_s,
            MessageStyle::YesNo, title)
        != MessageResult::Yes) {
        feedback.ShowMessage(u"Wise choice!"_s, MessageStyle::Exclamation, title);
        return;
    }

    StatusCaptionScope status(feedback.MainWindow());
    BusyScope busy(&m_pointer);
    feedback.processEvents();
    try {
        // Held while the projects are replaced: a run converting them would mark rows this
        // deletes.
        LibraryRunLock runLock(libraryName);
        if (takeOrShowRefusal(runLock, m_context.feedback)) {
            // There are three outcomes: an error to report, an empty value (already reported or
            // shown inside checkRebuild), or the offset to rebuild with.
            const Outcome<std::optional<qint64>> offset = checkRebuild(libraryName);
            if (offset.failed())
                feedback.ReportError(offset.error());
            else if (offset.value())
                rebuild(libraryName, *offset.value());
        }
    } catch (...) {
        feedback.ReportError(TrappedError());
    }
    status.restore();
    busy.restore();
    feedback.processEvents();
}

// Everything the rebuild needs, found before anything is deleted: folders to copy, a statement
// the engine accepts, and an offset that puts the new projects above every id in use (profiles
// and the key sequence, whose next key is above every key it handed out). The projects do not
// count: the rebuild deletes them all, so running it again gives the same offset.
Outcome<std::optional<qint64>> LibraryTools::checkRebuild(const QString &libraryName)
{
    Feedback &feedback = m_context.feedback;
    SqlRunner &runner = m_context.sql;
    const qint32 engine = m_context.connection.DatabaseEngine();
    const QString unchanged = u" - nothing was changed"_s;

    const SqlLookup<double> folderCount = runner.firstNumber(tools::folderCount(engine));
    if (folderCount.readFailed)
        return folderCount.error;
    if (!folderCount.ok) {
        reportFailure(u"Error: Unable to read the folders of library "_s + libraryName + unchanged);
        return std::optional<qint64>();
    }
    const qint64 folders = qint64(folderCount.value.value_or(0));
    // Zero folders stops the command here, before any project is cleared.
    if (folders == 0) {
        feedback.ShowMessage(u"No folders were found in "_s + libraryName + u" - cannot continue"_s,
            MessageStyle::Exclamation, feedback.AppTitle());
        return std::optional<qint64>();
    }

    const SqlLookup<double> profiles = runner.firstNumber(tools::largestId(u"PROFILE"_s));
    if (profiles.readFailed)
        return profiles.error;
    if (!profiles.ok) {
        reportFailure(
            u"Error: Unable to read the ids in use in library "_s + libraryName + unchanged);
        return std::optional<qint64>();
    }
    qint64 largest = qint64(profiles.value.value_or(0));
    // A key of 0 is treated as a failed read of the sequence.
    const qint32 key = runner.NewSystemKey();
    if (key == 0) {
        reportFailure(
            u"Error: Unable to read the key sequence of library "_s + libraryName + unchanged);
        return std::optional<qint64>();
    }
    // The offset must clear both sources of ids. For example, a largest profile id of 5000 and a
    // key of 7200 give 7200.
    largest = std::max<qint64>(largest, key);

    // An empty result means the ids leave no room for the test projects above them.
    const std::optional<qint64> chosen = tools::testProjectOffset(largest);
    if (!chosen) {
        reportFailure(u"Error: The ids in use in library "_s + libraryName
            + u" leave no room for a test set of projects"_s + unchanged);
        return std::optional<qint64>();
    }
    return chosen;
}

void LibraryTools::rebuild(const QString &libraryName, qint64 offset)
{
    Feedback &feedback = m_context.feedback;
    SqlRunner &runner = m_context.sql;
    const qint32 engine = m_context.connection.DatabaseEngine();
    const auto stopped = [&](const QString &step) {
        reportFailure(u"Error: Setup Test Environment stopped in library "_s + libraryName
            + u" while "_s + step
            + u" - its projects may be incomplete; run the command again to rebuild them"_s);
    };

    feedback.SetStatus(u"Clearing projects from "_s + libraryName);
    feedback.WriteLog(dashLine());
    // The statements run in order, and the first failure stops the rebuild with the library partly
    // cleared.
    for (const QString &statement : tools::clearProjects()) {
        if (!run(statement)) {
            stopped(u"clearing the projects"_s);
            return;
        }
    }

    feedback.SetStatus(u"Creating project structure in "_s + libraryName);
    feedback.WriteLog(dashLine());
    const SqlWrite created = runner.exec(tools::rebuildProjects(engine, offset));
    if (!created.ok) {
        stopped(u"creating the projects"_s);
        return;
    }
    // No row written means no folders were there to copy; by this point the projects are already
    // cleared.
    if (created.rowsChanged == 0) {
        feedback.ShowMessage(u"No folders were found in "_s + libraryName + u" - cannot continue"_s,
            MessageStyle::Exclamation, feedback.AppTitle());
        return;
    }
    // The trustees and the sub-project links use the same offset as the projects, so they point at
    // the rows just created.
    if (!run(tools::rebuildTrustees(offset))) {
        stopped(u"copying the folders' trustees"_s);
        return;
    }
    // Success gives no message here; only a failure of this last step is reported.
    if (!run(tools::rebuildComponents(engine, offset)))
        stopped(u"linking the sub-projects"_s);
}

} // namespace tarnwell
