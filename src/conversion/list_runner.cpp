#include "conversion/list_runner.h"

#include "conversion/deferred_workspaces.h"
#include "conversion/filing_journal.h"
#include "conversion/leftovers.h"
#include "conversion/library_run_lock.h"
#include "conversion/project_converter.h"
#include "conversion/project_sql.h"
#include "dm/dm_objects.h"
#include "folders/folder_engine.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/library_display.h"
#include "services/scope_guards.h"
#include "services/sql_runner.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

qint32 numberOf(const QString &cell)
{
    return qint32(leadingNumber(cell));
}

} // namespace

std::optional<qint32> rootFolderNumber(const QString &entry)
{
    // A display name may hold " [#" itself; the number the entry was made with comes last.
    const QString marker = u" [#"_s;
    const qsizetype at = entry.lastIndexOf(marker);
    if (at < 0)
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = at + marker.size(); i < entry.size() && entry.at(i).isDigit()
         && entry.at(i).unicode() < 128 && value < 0x7fffffff;
         ++i)
        value = value * 10 + (entry.at(i).unicode() - u'0');
    return qint32(std::min<qint64>(value, 0x7fffffff));
}

// The working values of one call.
struct ListRunner::Run {
    Run(const DmContext &context, FolderEngine &engine, const RunOptions &options,
        const QString &library)
        : options(options)
        , engine(engine)
        , converter(context, engine, options)
        , ledger(library)
        , journal(ledger)
        , workspaceHolds(kWorkspaceLibraryWaitMs)
        , workspaceDeferral(ledger)
        , rootParent(options.RootFolderParent)
    {
        converter.setLedger(&ledger);
        converter.setWorkspaceDeferral(&workspaceDeferral);
        engine.setFilingJournal(&journal);
        engine.setLibraryHolds(&workspaceHolds);
        engine.setWorkspaceDeferral(&workspaceDeferral);
    }
    ~Run()
    {
        engine.setFilingJournal(nullptr);
        engine.setLibraryHolds(nullptr);
        engine.setWorkspaceDeferral(nullptr);
    }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    const RunOptions &options;
    FolderEngine &engine;
    ProjectConverter converter;
    RunLedger ledger;
    LedgerFilingJournal journal;
    WorkspaceLibraryHolds workspaceHolds;
    LedgerWorkspaceDeferral workspaceDeferral;
    // Each owner's root folder, settled once per run (key: the owner upper-cased).
    QHash<QString, qint32> rootFolders;
    qint32 rootParent = 0;
    // Projects handled in this run: a project listed twice is converted once.
    QSet<qint32> seen;
};

ListRunner::ListRunner(const DmContext &context, LibraryDisplay *display, FolderEngine &engine,
    const CancellationToken &token, ProgressSink &sink)
    : m_context(context)
    , m_display(display)
    , m_engine(engine)
    , m_token(token)
    , m_sink(sink)
{
}

void ListRunner::resetCounters()
{
    m_processed = 0;
    m_errors = 0;
    m_added = 0;
    m_total = 0;
}

bool ListRunner::ProcessProjectList(const ProjectList &list, const RunOptions &options)
{
    Feedback &feedback = m_context.feedback;
    StatusCaptionScope caption(m_sink);
    EntryLibrary entry(m_context.connection);
    const QString &entryLibrary = entry.name();
    bool result = true;
    const auto trapped = [&](const ErrorInfo &error) {
        feedback.ReportError(error);
        result = false;
    };
    try {
        resetCounters();
        m_sink.showCounters(0, 0, 0);
        m_total = qint32(list.size());
        m_sink.showTotal(m_total);
        feedback.processEvents();
        m_sink.setStatusColour(StatusColour::Running);
        m_engine.setOptions(options.options);
        m_context.log(u"Processing "_s + formatWhole(qint64(list.size()))
            + u" projects in library "_s + entryLibrary);
        m_context.log(equalsLine());

        Run run(m_context, m_engine, options, entryLibrary);
        // Projects an earlier run marked but did not finish come first: no builder lists them
        // again. Those it stopped at before their marks are listed as in any run. Without the
        // ledger they would be left as they are, so nothing is converted.
        // A row read that fails stops the run; when it fails while the unfinished work is read,
        // no row is run.
        std::optional<ErrorInfo> lost;
        ProjectList rows;
        if (!run.ledger.readable()) {
            m_context.log(run.ledger.unreadableError(entryLibrary));
            m_context.log(equalsLine());
            result = false;
        } else if (const Outcome<UnfinishedWork> read
                   = unfinishedWork(m_context, run.ledger, entryLibrary);
                   read.failed()) {
            lost = read.error();
        } else {
            const UnfinishedWork &unfinished = read.value();
            for (const QString &name : std::as_const(unfinished.unread)) {
                m_context.log(u"Error: Unable to read the state of project '"_s + name
                    + u"', which an earlier run left unfinished - it is left to a later run"_s);
                m_context.separator();
                ++m_errors;
            }
            rows = unfinished.rows;
            rows.insert(rows.end(), list.begin(), list.end());
            // They count toward the total: every row processed is one of the total.
            m_total = qint32(rows.size());
            m_sink.showTotal(m_total);
        }
        // The whole list is recorded before its first project: a run that stops half-way leaves
        // the rest to the next one, which may list none of it (a sub-project of a converted
        // project is listed by no builder).
        std::vector<RunLedger::Entry> pending;
        for (const ProjectRow &row : rows) {
            const qint32 sid = numberOf(row.ProjectSid);
            if (sid != 0) {
                pending.push_back({ RunLedger::pendingKey(sid), trimBlanks(row.ProjectName), 0, 0,
                    sid, trimBlanks(row.TrusteeName), numberOf(row.TrusteeSid) });
            }
        }
        if (!pending.empty() && !run.ledger.record(pending)) {
            m_context.log(u"Error: Unable to write the run ledger of library "_s + entryLibrary);
            m_context.log(equalsLine());
            result = false;
            rows.clear();
        }
        qsizetype index = 0;
        for (; index < qsizetype(rows.size()); ++index) {
            if (m_token.CancelRequested())
                break;
            lost = processRow(run, index, rows[size_t(index)]);
            if (lost)
                break;
            QStringList done;
            if (const qint32 sid = numberOf(rows[size_t(index)].ProjectSid); sid != 0)
                done.append(RunLedger::pendingKey(sid));
            run.journal.forget(done);
            ++m_processed;
            m_sink.showCounters(m_processed, m_added, m_errors);
            if (m_token.CancelRequested())
                break;
        }
        if (!lost)
            lost = forgetUnreached(run, rows, index);
        if (lost)
            trapped(*lost);
    } catch (...) {
        trapped(TrappedError());
    }

    // The end of a run goes on whatever fails here.
    ignoringFailure([&] { entry.restore(); });
    restoreWindowOptions(options);
    m_sink.setStatusColour(StatusColour::Idle);
    caption.restore();
    m_sink.restorePointer();
    feedback.processEvents();
    return result;
}

std::optional<ErrorInfo> ListRunner::processRow(Run &run, qsizetype index, const ProjectRow &row)
{
    const QString name = trimBlanks(row.ProjectName);
    const qint32 projectSid = numberOf(row.ProjectSid);
    if (projectSid == 0 || name.isEmpty()) {
        m_context.status(u"Skipping Project "_s + formatWhole(index + 1)
            + u" - System_ID or Project Name not specified in array"_s);
        m_context.separator();
        ++m_errors;
        return std::nullopt;
    }
    if (run.seen.contains(projectSid)) {
        m_context.log(
            u"Note: Project '"_s + name + u"' is listed more than once - converted only once"_s);
        m_context.log(equalsLine());
        return std::nullopt;
    }
    run.seen.insert(projectSid);

    QString owner = trimBlanks(row.TrusteeName);
    qint32 ownerSid = numberOf(row.TrusteeSid);
    // An earlier run began this project for the owner it was listed under then: it is finished
    // for that owner, in the folder begun under that owner's root folder, whoever lists it now.
    if (const auto attempt = run.ledger.find(RunLedger::projectKey(projectSid));
        attempt && !trimBlanks(attempt->owner).isEmpty()) {
        owner = trimBlanks(attempt->owner);
        ownerSid = attempt->ownerSid;
    }
    if (owner.isEmpty()) {
        const Outcome<std::optional<QString>> found = findOwner(projectSid, name);
        if (found.failed())
            return found.error();
        if (!found.value()) {
            m_context.log(u"Error: Unable to read the trustees of project '"_s + name + u"'"_s);
            m_context.separator();
            ++m_errors;
            return std::nullopt;
        }
        owner = *found.value();
    }
    if (owner.isEmpty()) {
        m_context.log(
            u"Error: Unable to identify at least one trustee with ownership rights to project '"_s
            + name + u"'!"_s);
        m_context.separator();
        ++m_errors;
        return std::nullopt;
    }

    m_context.status(u"Processing Project '"_s + name + u"' for user or group "_s + owner);
    m_context.log(equalsLine());
    const Outcome<qint32> root = rootFolderFor(run, owner, projectSid);
    if (root.failed())
        return root.error();
    const qint32 rootFolder = root.value();
    if (rootFolder == 0) {
        ++m_errors;
        return std::nullopt;
    }

    const ConversionResult result = run.converter.ConvertProject(
        name, projectSid, owner, ownerSid, rootFolder, numberOf(row.ParentProjectSid));
    switch (result.outcome) {
    case ConversionOutcome::Added:
        m_context.log(u"Project '"_s + name + u"' converted to folder with folder #"_s
            + formatWhole(result.number));
        m_context.log(equalsLine());
        ++m_added;
        break;
    case ConversionOutcome::RemovedEmpty:
        m_context.log(
            u"Project '"_s + name + u"' was empty and was removed from the Project table"_s);
        m_context.log(equalsLine());
        break;
    case ConversionOutcome::SkippedConverted:
        m_context.log(u"Project '"_s + name + u"' was converted before - skipped"_s);
        m_context.log(equalsLine());
        break;
    case ConversionOutcome::Error:
        m_context.log(u"Error: Unable to convert project '"_s + name + u"'"_s);
        m_context.log(equalsLine());
        ++m_errors;
        break;
    }
    return std::nullopt;
}

// Rows a cancel left unreached are the business of a run that selects them again, except those
// that no list builder reaches any more: the sub-projects of a project converted now.
std::optional<ErrorInfo> ListRunner::forgetUnreached(
    Run &run, const ProjectList &rows, qsizetype from)
{
    QList<qint32> unreached;
    for (qsizetype index = from; index < qsizetype(rows.size()); ++index) {
        if (const qint32 sid = numberOf(rows[size_t(index)].ProjectSid); sid != 0)
            unreached.append(sid);
    }
    if (unreached.isEmpty())
        return std::nullopt;
    // One that cannot be read now may be unreachable: it is kept.
    const Outcome<UnreachableProjects> reached = unreachableProjects(m_context, unreached);
    if (reached.failed())
        return reached.error();
    const UnreachableProjects &kept = reached.value();
    QStringList keys;
    for (qint32 sid : unreached) {
        if (!kept.projects.contains(sid) && !kept.unread.contains(sid))
            keys.append(RunLedger::pendingKey(sid));
    }
    run.ledger.remove(keys);
    return std::nullopt;
}

// The user with the highest rights on the project, else the group with the highest rights;
// nothing when a search failed.
Outcome<std::optional<QString>> ListRunner::findOwner(qint32 projectSid, const QString &name)
{
    using Found = std::optional<QString>;
    const struct {
        QString statusText;
        QString statement;
    } searches[] = {
        { u"Identifying the owner of project '"_s + name + u"'"_s,
            projectsql::userOwners(projectSid) },
        { u"Identifying any group owner of project '"_s + name + u"'"_s,
            projectsql::groupOwners(projectSid) },
    };
    for (const auto &search : searches) {
        m_context.status(search.statusText);
        m_context.separator();
        const SqlResult owners = m_context.sql.query(search.statement);
        if (owners.readFailed())
            return owners.error();
        if (!owners)
            return Found();
        for (const SqlRow &row : owners) {
            const QString owner = trimBlanks(row.text(1));
            if (!owner.isEmpty())
                return Found(owner);
        }
    }
    return Found(QString());
}

Outcome<qint32> ListRunner::rootFolderFor(Run &run, const QString &owner, qint32 projectSid)
{
    const QString key = upperCase(owner);
    if (const auto known = run.rootFolders.constFind(key); known != run.rootFolders.constEnd())
        return *known;

    const OptionValues &options = run.options.options;
    if (!run.options.ComboRootFolderText.isEmpty() && options.CheckPublicFolders == 1) {
        if (const auto parent = rootFolderNumber(run.options.ComboRootFolderText))
            run.rootParent = *parent;
    } else {
        run.rootParent = 0;
    }

    m_context.status(u"Identifying root folder for user "_s + owner);
    m_context.separator();
    const QString attemptKey = RunLedger::rootKey(owner);
    if (const auto attempt = run.ledger.find(attemptKey)) {
        // An earlier run stopped while it made this root folder: what it made goes.
        const Outcome<std::optional<int>> discarded
            = discardLeftoverFolders(m_context, attempt->name, attempt->floor);
        if (discarded.failed())
            return discarded.error();
        if (!discarded.value()) {
            m_context.log(u"Error: Unable to remove the unfinished root folder of user "_s + owner);
            return 0;
        }
        run.ledger.remove(attemptKey);
    }
    qint32 rootFolder = 0;
    {
        const SqlLookup<double> found
            = m_context.sql.firstNumber(projectsql::rootFolderByName(owner));
        if (found.readFailed)
            return found.error;
        // A failed look-up is not "no root folder": making one now would give the owner two.
        if (!found.ok) {
            m_context.log(u"Error: Unable to look up the root folder for user "_s + owner);
            return 0;
        }
        rootFolder = qint32(found.value.value_or(0));
    }
    if (rootFolder == 0) {
        m_context.status(u"Creating root folder for "_s + owner);
        m_context.separator();
        dm::DMLibrary *lib = m_context.connection.Lib();
        const Outcome<std::optional<qint32>> highest = highestDocNumber(m_context);
        if (highest.failed())
            return highest.error();
        const std::optional<qint32> floor = highest.value();
        if (!floor
            || !run.ledger.record(
                { attemptKey, projectsql::rootFolderName(owner), *floor, 0, 0, owner, 0 })) {
            m_context.log(u"Error: Unable to write the run ledger of library "_s
                + (lib ? lib->Name() : QString()));
            return 0;
        }
        // A root folder receives no project's trustees.
        rootFolder = m_engine.CreateFolder(projectsql::rootFolderName(owner), run.rootParent,
            QString(), options.CheckPublicFolders, lib ? lib->Name() : QString(), owner, projectSid,
            TrusteeList(), SyncMode::NoSync);
        if (rootFolder != 0)
            run.ledger.remove(attemptKey);
    }
    if (rootFolder != 0)
        run.rootFolders.insert(key, rootFolder);
    return rootFolder;
}

// A library switch during the run (a workspace in a user's primary library) reloads that
// library's values into the window; the operator's options are the ones the run started with.
void ListRunner::restoreWindowOptions(const RunOptions &options)
{
    LibraryDisplay *display = m_display;
    if (!display)
        return;
    const bool publicFolders = options.options.CheckPublicFolders == 1;
    if (display->CheckPublicFolders() != publicFolders)
        display->setCheckPublicFolders(publicFolders);
    display->setComboRootFolderEnabled(publicFolders);
    display->setTextDefaultWorkspace(options.options.TextDefaultWorkspace);
}

} // namespace tarnwell
