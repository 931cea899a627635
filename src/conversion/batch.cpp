#include "conversion/batch.h"

#include "conversion/deferred_workspaces.h"
#include "conversion/leftovers.h"
#include "conversion/library_run_lock.h"
#include "conversion/list_builder.h"
#include "conversion/list_runner.h"
#include "dm/dm_object.h"
#include "dm/dm_objects.h"
#include "services/dm_session.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/scope_guards.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

using namespace Qt::StringLiterals;

namespace tarnwell {

BatchProjectList::BatchProjectList(const DmContext &context, LibraryDisplay *display,
    FolderEngine &engine, RunControl &runs, ProgressSink &sink)
    : m_context(context)
    , m_display(display)
    , m_engine(engine)
    , m_runs(runs)
    , m_sink(sink)
{
}

BatchProjectList::~BatchProjectList() = default;

BatchOutcome BatchProjectList::ProcessInputFile(const QStringList &InputUsers,
    const QString &libraryFilter, const WindowRunOptions &windowRunOptions)
{
    RunScope run(m_runs);
    BatchOutcome outcome;
    if (InputUsers.isEmpty()) {
        m_context.log(u"Error: No users defined for processing - cannot continue"_s);
        m_context.log(equalsLine());
        return outcome;
    }

    EntryLibrary entry(m_context.connection);
    StatusCaptionScope caption(m_sink);
    const RunOptions batchOptions = windowRunOptions();

    const QString filter = upperCase(trimBlanks(libraryFilter));
    if (!filter.isEmpty()) {
        m_context.log(u"Will process input file users to library "_s + filter);
        m_context.separator();
    }

    // The whole batch is one run for the Exit button: between two lists it asks for a cancel
    // too, instead of ending the program in the middle of the batch.
    run.armCancel();
    dm::DMLibraries *libs = m_context.dm.Libs();
    const int libraryCount = libs ? libs->Count() : 0;
    Next next = Next::Go;
    bool filterMatched = filter.isEmpty();
    m_found.clear();
    m_locks.clear();
    for (const QString &userId : InputUsers) {
        if (userId.isEmpty())
            continue;
        m_context.status(u"Processing projects for user "_s + userId);
        m_context.log(equalsLine());
        bool begun = false;
        for (int k = 1; k <= libraryCount && next == Next::Go; ++k) {
            if (run.CancelRequested()) {
                next = Next::Stop;
                break;
            }
            if (!begun) {
                begun = true;
                ++outcome.users;
                outcome.lastUser = userId;
            }
            // A failing step costs this library only; the batch goes on with the next one.
            try {
                const QString name = libs->Item(k)->Name();
                if (name.isEmpty() || (!filter.isEmpty() && upperCase(name) != filter))
                    continue;
                filterMatched = true;
                next = processLibrary(run, userId, name, batchOptions, windowRunOptions, outcome);
            } catch (const std::exception &) {
                skipLibrary(outcome, TrappedError());
            }
        }
        if (next == Next::Stop || run.CancelRequested())
            break;
        // Looked for in every library and found in none: most likely a misspelt ID.
        if (begun && filterMatched && !m_found.contains(userId)) {
            m_context.log(u"Error: "_s + userId + u" is not a user or group in any library"_s
                + (filter.isEmpty() ? QString() : u" "_s + filter)
                + u" - no projects were processed for it"_s);
            m_context.log(equalsLine());
            ++outcome.errors;
        }
    }
    outcome.cancelled = outcome.cancelled || next == Next::Stop || run.CancelRequested();
    run.disarmCancel();
    // Every list is converted: entries into other libraries follow those libraries' own.
    outcome.errors += writeDeferredWorkspaceEntries(m_context, m_engine);
    m_locks.clear();
    if (outcome.cancelled) {
        // Without it the log reads as if every user had been processed.
        m_context.log(outcome.lastUser.isEmpty()
                ? u"Warning: Batch processing cancelled by the operator before the first user"_s
                : u"Warning: Batch processing cancelled by the operator after user "_s
                    + outcome.lastUser + u" ("_s + formatWhole(qint64(outcome.users)) + u" of "_s
                    + formatWhole(qint64(InputUsers.size())) + u" user(s) processed)"_s);
        m_context.log(equalsLine());
    }
    if (!filterMatched && !outcome.cancelled) {
        // A misspelt library name must not pass for a batch that had nothing to do.
        m_context.log(
            u"Error: There is no library "_s + filter + u" - no projects were processed"_s);
        m_context.log(equalsLine());
        ++outcome.skippedLibraries;
    }

    entry.restore();
    caption.restore();
    m_context.feedback.processEvents();
    return outcome;
}

// The library's lock for the rest of the batch; nothing, after the error line saying why, when
// nothing can be converted there.
std::unique_ptr<LibraryRunLock> BatchProjectList::holdLibrary(
    const QString &libraryName, BatchOutcome &outcome)
{
    const auto refused = [&](const QString &error) {
        m_context.log(error);
        m_context.separator();
        ++outcome.errors;
        return nullptr;
    };
    // Logging in to it succeeded, but every project tried there would fail at its first write.
    if (const QString unwritable = libraryWriteError(m_context); !unwritable.isEmpty())
        return refused(unwritable);
    auto runLock = std::make_unique<LibraryRunLock>(libraryName);
    if (!runLock->take())
        return refused(runLock->refusal());
    // What an interrupted run left is finished before anything else is converted here.
    if (const RunLedger ledger(libraryName); !ledger.readable())
        return refused(ledger.unreadableError(libraryName));
    return runLock;
}

BatchProjectList::Next BatchProjectList::skipLibrary(BatchOutcome &outcome, const ErrorInfo &error)
{
    ++outcome.skippedLibraries;
    m_context.feedback.ReportError(error);
    return Next::Go;
}

BatchProjectList::Next BatchProjectList::processLibrary(const RunScope &run, const QString &userId,
    const QString &libraryName, const RunOptions &batchOptions,
    const WindowRunOptions &windowRunOptions, BatchOutcome &outcome)
{
    if (!m_context.connection.ConnectLibrary(libraryName)) {
        m_context.log(u"Error: Unable to connect to library "_s + libraryName);
        m_context.separator();
        ++outcome.skippedLibraries;
        return Next::Go;
    }
    if (!holdsFolderRights(m_context)) {
        m_context.log(folderRightsError(m_context));
        m_context.separator();
        ++outcome.skippedLibraries;
        return Next::Go;
    }
    // Held from the first list's reading to the batch's end: another run converting here
    // meanwhile would convert the same projects a second time, or in another order of users.
    const QString lockKey = upperCase(libraryName);
    auto held = m_locks.find(lockKey);
    if (held == m_locks.end())
        held = m_locks.emplace(lockKey, holdLibrary(libraryName, outcome)).first;
    if (!held->second) {
        // Its users were not looked for: the refusal is the word said about them there.
        m_found.insert(userId);
        return Next::Go;
    }
    m_context.status(
        u"Retrieving projects from library "_s + libraryName + u" for user "_s + userId);
    m_context.separator();

    // A look-up that fails is an error of this library: read as "none", it would pass the
    // library over as if there were nothing to convert.
    const auto lookUpFailed = [&] {
        m_context.log(u"Error: Unable to read the projects of "_s + userId + u" in library "_s
            + libraryName + u" - no projects are converted for it there"_s);
        m_context.separator();
        ++outcome.errors;
        // Not known to be missing: the failed look-up is the error reported for it.
        m_found.insert(userId);
        return Next::Go;
    };
    const Outcome<std::optional<qint32>> owner = userSystemId(m_context, userId);
    if (owner.failed())
        return skipLibrary(outcome, owner.error());
    if (!owner.value())
        return lookUpFailed();
    if (*owner.value() == 0) {
        const Outcome<std::optional<qint32>> group = groupSystemId(m_context, userId);
        if (group.failed())
            return skipLibrary(outcome, group.error());
        if (!group.value())
            return lookUpFailed();
        if (*group.value() != 0)
            m_found.insert(userId);
        // A group, or a user this library does not know: nothing of it is converted here.
        m_context.log(u"Warning: "_s + userId + u" is not a user in library "_s + libraryName
            + u" - no projects are converted for it there"_s);
        m_context.separator();
        return Next::Go;
    }
    m_found.insert(userId);
    ProjectListBuilder builder(m_context);
    const Outcome<std::optional<int>> projects = builder.appendUserProjects(userId, *owner.value());
    if (projects.failed())
        return skipLibrary(outcome, projects.error());
    if (!projects.value())
        return lookUpFailed();
    // A library where an earlier run left projects unfinished is worked on even when the user has
    // nothing new there: the list runner finishes them first.
    if (*projects.value() == 0) {
        const Outcome<UnfinishedWork> unfinished
            = unfinishedWork(m_context, RunLedger(libraryName), libraryName);
        if (unfinished.failed())
            return skipLibrary(outcome, unfinished.error());
        if (unfinished.value().empty())
            return Next::Go;
    }
    m_context.log(
        u"Retrieving subprojects from library "_s + libraryName + u" for user "_s + userId);
    m_context.separator();
    // Converted without all its sub-projects, a project would leave them to later runs as
    // projects of their own.
    const Outcome<std::optional<int>> subProjects = builder.appendSubProjects();
    if (subProjects.failed())
        return skipLibrary(outcome, subProjects.error());
    if (!subProjects.value())
        return lookUpFailed();

    // A cancel asked for while the list was built: no list is begun.
    if (run.CancelRequested())
        return Next::Stop;
    RunOptions options = windowRunOptions();
    options.options = batchOptions.options;
    ListRunner runner(m_context, m_display, m_engine, run.cancellation(), m_sink);
    const bool worked = runner.ProcessProjectList(builder.list(), options);
    ++outcome.lists;
    outcome.processed += runner.ProcessedCount();
    outcome.added += runner.AddedCount();
    outcome.errors += runner.ErrorCount() + (worked ? 0 : 1);
    if (run.CancelRequested()) {
        outcome.cancelled = true;
        return Next::Stop;
    }
    return Next::Go;
}

} // namespace tarnwell
