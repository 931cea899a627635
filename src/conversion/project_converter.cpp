/*
 * Converts one project of a document library into a folder. ConvertProject checks the project and
 * settles a folder name, then reads the trustees and components and makes the folder through the
 * folder engine. It files the components into that folder and files the folder under the folders
 * of converted parent projects, then marks the project converted and read-only and writes an
 * activity row. Each step takes the per-call Call record and returns an Ended value: empty to go
 * on, or the ConversionResult that ends the call, while exceptions are turned into an Error
 * result. With a run ledger, each attempt is recorded first with the highest document number and
 * then with its folder, so the next run can clear, resume or finish an attempt that stopped.
 */
#include "conversion/project_converter.h"

#include "conversion/deferred_workspaces.h"
#include "conversion/leftovers.h"
#include "conversion/project_sql.h"
#include "dm/dm_objects.h"
#include "folders/folder_engine.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/sql_runner.h"
#include "services/sql_text.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

#include <QSet>

#include <vector>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// The folder name after the clean-up: no apostrophes, runs of blanks shrunk to one.
QString cleanedFolderName(QString name)
{
    // Apostrophes go first, so "Site 'A'  Plans" becomes "Site A  Plans" and then "Site A Plans"
    // below.
    name.remove(u'\'');
    // Each pass halves longer runs, so four blanks become two and then one; the loop ends once no
    // two blanks touch.
    while (name.contains(u"  "_s))
        name.replace(u"  "_s, u" "_s);
    return name;
}

} // namespace

// One row of the component table.
struct ProjectConverter::Component {
    // Filled by readComponents from columns 1 to 7 of a components row, in field order; 0 here
    // means no document was paired with the row.
    qint32 docNumber = 0;
    QString docName;
    // A P row with 0 here is passed over by fileComponents without a log line or an unfiled count.
    qint32 subProject = 0;
    QString subProjectName;
    // Kept raw, trailing blanks included: fileComponents checks both its trimmed upper-case form
    // and this exact text.
    QString type;
    // Row id whose profile lookup gives the sub-project's folder; 0 means the sub-project has no
    // folder yet.
    qint32 subProfileId = 0;
    // Only used to name the component in log lines.
    qint32 link = 0;
};

// The working values of one call.
struct ProjectConverter::Call {
    // Starts as the project name without quotes; settleUniqueName may add suffixes and convert
    // cleans it, and the folder, ledger entry and activity row take it as it stands by then.
    QString name; // the folder name
    qint32 projectSid = 0;
    QString owner;
    qint32 ownerSid = 0;
    qint32 rootFolder = 0;
    QString library;
    // Set from the project's ICONIZED column; decideWorkspaces copies it into addToWorkspaces.
    bool iconized = false;
    bool addToWorkspaces = false;
    std::vector<Component> components;
    // Set from PROFILE_ID by readState for a converted project, otherwise by CreateFolder; 0 means
    // no folder.
    qint32 folder = 0;
    // Items that could not be filed: the project stays unconverted.
    int unfiled = 0;
    // Parent folders the folder was filed under now.
    int linkedParents = 0;
    // What an earlier attempt at this project recorded in the run ledger.
    std::optional<RunLedger::Entry> attempt;
    // The name of the folder that attempt made and filed, when it is still there.
    QString earlierName;
    // The converted projects' folders this one is filed under.
    std::vector<qint32> parents;
};

ProjectConverter::ProjectConverter(
    const SqlContext &context, FolderEngine &engine, const RunOptions &options)
    : m_context(context)
    , m_engine(engine)
    , m_options(options)
{
}

// Empty when the connection has no library object.
QString ProjectConverter::libraryName() const
{
    dm::DMLibrary *lib = m_context.connection.Lib();
    return lib ? lib->Name() : QString();
}

// An empty logLine logs nothing; document number 0 with Error tells the caller no folder came of
// the call.
ConversionResult ProjectConverter::failed(const QString &logLine, const QString &reason)
{
    if (!logLine.isEmpty())
        m_context.log(logLine);
    return { 0, ConversionOutcome::Error, reason };
}

// For errors the SQL runner or an exception carried; the reported description becomes the result's
// reason.
ConversionResult ProjectConverter::trapped(const ErrorInfo &error)
{
    m_context.separator();
    m_context.feedback.ReportError(error);
    return { 0, ConversionOutcome::Error, error.description };
}

ConversionResult ProjectConverter::ConvertProject(const QString &ProjectName, qint32 Project_SID,
    const QString &ProjectTrusteeName, qint32 ProjectTrustee_SID, qint32 RootFolder_SID,
    qint32 ParentProjectSID)
{
    // Converted parents are found from the library itself, whatever the list says.
    Q_UNUSED(ParentProjectSID);
    // m_trustees is member state: cleared here so the trustees of the previous project never reach
    // this project's folder or workspace entries.
    m_trustees.clear();

    Call call;
    call.name = StripQuotes(ProjectName);
    call.projectSid = Project_SID;
    call.owner = ProjectTrusteeName;
    call.ownerSid = ProjectTrustee_SID;
    call.rootFolder = RootFolder_SID;

    ConversionResult result;
    // Any exception from the steps, the folder engine's included, becomes an Error result built
    // from the trapped error instead of leaving this call.
    try {
        result = convert(call);
    } catch (...) {
        result = trapped(TrappedError());
    }
    // A removed empty project ends without the closing separator; every other outcome gets one.
    if (result.outcome != ConversionOutcome::RemovedEmpty)
        m_context.separator();
    return result;
}

ConversionResult ProjectConverter::convert(Call &call)
{
    // Both checks come before anything is read, so a call without an id or a name touches neither
    // the library nor the ledger.
    if (call.projectSid == 0) {
        return failed(
            u"Error: Project System_ID is not identified - cannot continue with project "_s
                + call.name,
            u"no project SYSTEM_ID"_s);
    }
    if (call.name.isEmpty()) {
        return failed(
            u"Error: Project Name is not identified - cannot continue"_s, u"no project name"_s);
    }
    call.library = libraryName();
    m_context.status(u"Converting project "_s + quoted(call.name) + u" to folder for user "_s
        + call.owner + u" in library "_s + call.library);
    m_context.log(equalsLine());

    // The ledger is optional: without it no attempt is recorded, found, cleared or resumed.
    if (m_ledger) {
        // An earlier attempt stopped while it removed the project as empty.
        if (m_ledger->find(RunLedger::removalKey(call.projectSid)))
            return deleteEmpty(call);
        // An entry with a folder means an earlier attempt made and filed it; with folder 0 and a
        // floor it stopped before that, and clearEarlierAttempt discards what it left.
        call.attempt = m_ledger->find(RunLedger::projectKey(call.projectSid));
    }
    // readState also sets call.folder from PROFILE_ID, which the check below needs to tell a
    // marked but unfinished attempt from a project converted long ago.
    if (Ended ended = readState(call)) {
        // Marked before an earlier attempt stopped: what follows the marks is done now.
        if (ended->outcome == ConversionOutcome::SkippedConverted && call.attempt
            && call.folder != 0)
            return finishMarked(call);
        return *ended;
    }
    // Must run before settleUniqueName: it fills earlierName, which settleUniqueName then takes
    // without any clash check.
    if (Ended ended = clearEarlierAttempt(call))
        return *ended;
    if (Ended ended = settleUniqueName(call))
        return *ended;
    if (Ended ended = readTrustees(call))
        return *ended;
    // Cleaned only after the uniqueness check, which itself compares cleaned names; a name taken
    // back from the ledger was stored cleaned, and cleaning it again leaves it unchanged.
    call.name = cleanedFolderName(call.name);
    decideWorkspaces(call);
    if (Ended ended = readComponents(call))
        return *ended;
    // With CheckEmptyFolders set, removeEmpty goes on and the empty project still becomes an empty
    // folder.
    if (call.components.empty()) {
        if (Ended ended = removeEmpty(call))
            return *ended;
    }

    // An earlier attempt made the folder: what it filed then is found filed now, also where it
    // stopped before the folders' items were put in order.
    const bool resumed = call.attempt && call.attempt->folder != 0;
    // recordAttempt replaces call.attempt with a fresh entry whose folder is 0, which is why
    // resumed is taken before it.
    if (Ended ended = recordAttempt(call))
        return *ended;
    // A 0 result is no folder: the project stays unmarked and its ledger entry keeps its floor, so
    // the next attempt clears what this one left.
    call.folder = m_engine.CreateFolder(call.name, call.rootFolder, QString(),
        m_options.options.CheckPublicFolders, call.library, call.owner, call.projectSid, m_trustees,
        SyncMode::NoSync);
    if (call.folder == 0) {
        return failed(u"Error: Project "_s + quoted(call.name)
                + u" was not processed - unable to create the new folder."_s,
            u"the folder could not be created"_s);
    }

    // The folder is made and filed: a later attempt finds it under its parent.
    if (m_ledger && call.attempt) {
        // Floor 0 with a folder tells the next attempt to reuse the folder's name rather than
        // discard anything.
        call.attempt->floor = 0;
        call.attempt->folder = call.folder;
        if (!m_ledger->record(*call.attempt)) {
            return failed(u"Error: Unable to write the run ledger of library "_s + call.library,
                u"the run ledger could not be written"_s);
        }
    }
    // Failures are counted before and after, so only entries lost while adding this project's
    // workspaces hold it back; without a deferral both counts stay 0.
    const int unnotedBefore = m_workspaceDeferral ? m_workspaceDeferral->failures() : 0;
    if (Ended ended = addToWorkspaces(call))
        return *ended;
    const bool entriesUnnoted
        = m_workspaceDeferral && m_workspaceDeferral->failures() > unnotedBefore;
    if (Ended ended = fileComponents(call))
        return *ended;
    if (Ended ended = linkUnderParents(call))
        return *ended;
    // Only a resumed attempt re-sorts, covering items filed by the attempt that stopped: first
    // each parent, then the folder, then the owner's root folder.
    if (resumed) {
        for (const qint32 folder : call.parents)
            m_engine.SortFolders(folder, call.library);
        m_engine.SortFolders(call.folder, call.library);
        m_engine.SortFolders(call.rootFolder, call.library);
    }
    // Unfiled items leave the project unmarked and its ledger entry in place, so a later run tries
    // again with the same folder.
    if (call.unfiled > 0) {
        return failed(u"Error: Project "_s + quoted(call.name) + u" is not marked as converted - "_s
                + formatWhole(call.unfiled) + u" item(s) could not be filed into folder #"_s
                + formatWhole(call.folder),
            u"items could not be filed"_s);
    }
    // Marked now, the project would never get the entries: the next run writes them and marks it.
    if (entriesUnnoted) {
        return failed(u"Error: Project "_s + quoted(call.name)
                + u" is not marked as converted - its workspace entries in other libraries could "_s
                + u"not be noted in the run ledger of library "_s + call.library,
            u"the workspace entries could not be noted"_s);
    }
    // The marks come only after every item is filed and the workspace entries are noted, so a
    // marked project is one with nothing left to file.
    if (Ended ended = mark(call))
        return *ended;
    // Written once the project is marked, so an attempt that stopped before leaves no row that
    // its next attempt would write again.
    if (Ended ended = addActivity(call))
        return *ended;
    // A folder left in the root folder as well keeps its record: the next run takes it out.
    if (leaveRootFolder(call) && m_ledger)
        m_ledger->remove(RunLedger::projectKey(call.projectSid));

    // The same success line as finishMarked, so a finished resumed attempt logs like a fresh one.
    m_context.status(u"Folder "_s + quoted(call.name) + u" created successfully in library "_s
        + call.library + u" with Document #"_s + formatWhole(call.folder));
    // Added carries the folder's document number.
    return { call.folder, ConversionOutcome::Added, QString() };
}

// A project whose PROFILE_ID names an existing profile is converted, whatever its rights say.
ProjectConverter::Ended ProjectConverter::readState(Call &call)
{
    // Column 1 of the first row is read as ICONIZED and column 2 as PROFILE_ID.
    const SqlResult state = m_context.sql.query(projectsql::projectState(call.projectSid));
    // Two failure kinds are told apart throughout: readFailed carries an error reported through
    // trapped, while a false result without it only gets a log line through failed.
    if (state.readFailed())
        return trapped(state.error());
    if (!state) {
        return failed(u"Error: Unable to read project "_s + quoted(call.name) + u" in library "_s
                + call.library,
            u"the project could not be read"_s);
    }
    if (state.empty()) {
        return failed(u"Error: Project "_s + quoted(call.name) + u" does not exist in library "_s
                + call.library,
            u"no such project"_s);
    }
    call.iconized = upperCase(state.row(0).text(1)) == u"Y"_s;
    // Any nonzero PROFILE_ID counts as converted; it is kept as the folder so convert can finish
    // an attempt that stopped after the marks.
    if (qint32(state.row(0).number(2)) != 0) {
        call.folder = qint32(state.row(0).number(2));
        m_context.log(u"Note: Project "_s + quoted(call.name)
            + u" is already marked read-only - conversion canceled"_s);
        return ConversionResult { 0, ConversionOutcome::SkippedConverted, u"already converted"_s };
    }
    return std::nullopt;
}

ProjectConverter::Ended ProjectConverter::clearEarlierAttempt(Call &call)
{
    // Three cases: no entry needs nothing; an entry with a folder reuses its name if that folder
    // is still filed; an entry with only a floor has its leftovers discarded.
    if (!call.attempt)
        return std::nullopt;
    if (call.attempt->folder != 0) {
        // Its folder was made and filed, under the name it settled then (a date-time suffix
        // included): this attempt takes the same one, as given, not as the folder's name was
        // cleaned, which would make another folder and another activity text.
        const SqlLookup<QString> name = m_context.sql.firstText(
            projectsql::filedFolderName(call.attempt->folder, call.rootFolder));
        if (name.readFailed)
            return trapped(name.error);
        if (!name.ok) {
            return failed(u"Error: Unable to read folder #"_s + formatWhole(call.attempt->folder)
                    + u" of an earlier attempt at project "_s + quoted(call.name),
                u"the earlier attempt could not be read"_s);
        }
        // A folder that is gone or nameless leaves earlierName empty, and a name is settled as for
        // a new project; the ledger's name is taken, not the folder's.
        if (name.value && !name.value->isEmpty())
            call.earlierName = call.attempt->name;
        return std::nullopt;
    }
    // With neither a folder nor a floor there is nothing to discard.
    if (call.attempt->floor == 0)
        return std::nullopt;
    // Given the attempt's name and floor; an empty optional ends the call, so no second folder is
    // made beside leftovers that could not be removed.
    const Outcome<std::optional<int>> discarded
        = discardLeftoverFolders(m_context, call.attempt->name, call.attempt->floor);
    if (discarded.failed())
        return trapped(discarded.error());
    if (!discarded.value()) {
        return failed(u"Error: Unable to remove what an interrupted conversion of project "_s
                + quoted(call.name) + u" left in library "_s + call.library,
            u"the earlier attempt could not be cleared"_s);
    }
    return std::nullopt;
}

ProjectConverter::Ended ProjectConverter::recordAttempt(Call &call)
{
    if (!m_ledger)
        return std::nullopt;
    // The floor is the highest document number before the folder is made; clearEarlierAttempt
    // gives it to discardLeftoverFolders when this attempt stops before the folder is recorded.
    const Outcome<std::optional<qint32>> highest = highestDocNumber(m_context);
    if (highest.failed())
        return trapped(highest.error());
    const std::optional<qint32> floor = highest.value();
    // Key, name, floor, folder 0, project id, owner name and owner id; the folder is filled in
    // once CreateFolder succeeds.
    RunLedger::Entry entry { RunLedger::projectKey(call.projectSid), call.name, floor.value_or(0),
        0, call.projectSid, call.owner, call.ownerSid };
    // A missing highest number fails like a failed write: an entry with floor 0 would leave a
    // stopped attempt's folder where no later run clears it.
    if (!floor || !m_ledger->record(entry)) {
        return failed(u"Error: Unable to write the run ledger of library "_s + call.library,
            u"the run ledger could not be written"_s);
    }
    call.attempt = entry;
    return std::nullopt;
}

ConversionResult ProjectConverter::finishMarked(Call &call)
{
    // Reached only with call.attempt set, and that is set only when m_ledger is, so m_ledger is
    // used below without a check.
    SqlRunner &sql = m_context.sql;
    // The ledger's name is the one the folder and its activity row were given.
    call.name = call.attempt->name;
    m_context.status(u"Completing the conversion of project "_s + quoted(call.name)
        + u" to folder #"_s + formatWhole(call.folder));
    m_context.separator();
    // Lowering the rights again covers an attempt that stopped between the PROFILE_ID write and
    // the rights.
    if (!sql.exec(projectsql::markReadOnly(call.projectSid)).ok) {
        return failed(u"Error: Unable to mark project "_s + quoted(call.name) + u" as Read-only"_s,
            u"the rights could not be lowered"_s);
    }
    // A counted activity row for this folder and name means addActivity already ran; 0 adds it
    // now, so the row is written once.
    const SqlLookup<double> activity
        = sql.firstNumber(projectsql::convertedActivityCount(call.folder, call.name));
    if (activity.readFailed)
        return trapped(activity.error);
    const SqlResult holders = sql.query(projectsql::parentFolders({ call.folder }));
    if (!activity.ok || (!holders && !holders.readFailed())) {
        return failed(u"Error: Unable to complete the conversion of project "_s + quoted(call.name),
            u"the folder could not be read"_s);
    }
    if (activity.value.value_or(0) == 0) {
        if (Ended ended = addActivity(call))
            return *ended;
    }
    // A holder read that trapped an error is reported only after the activity row has been
    // handled.
    if (holders.readFailed())
        return trapped(holders.error());
    bool inRoot = false;
    // Rows naming the root folder set inRoot; every other holder counts as a parent link, so
    // holders 5, 40 and 41 with root folder 5 give inRoot and two links.
    for (const SqlRow &row : holders) {
        const qint32 holder = qint32(row.number(1));
        inRoot = inRoot || holder == call.rootFolder;
        call.linkedParents += holder != call.rootFolder ? 1 : 0;
    }
    // The entry goes once the folder is out of the root folder or has no other holder; otherwise
    // it stays and the next run retries the removal.
    if (!inRoot || leaveRootFolder(call))
        m_ledger->remove(RunLedger::projectKey(call.projectSid));
    m_context.status(u"Folder "_s + quoted(call.name) + u" created successfully in library "_s
        + call.library + u" with Document #"_s + formatWhole(call.folder));
    return { call.folder, ConversionOutcome::Added, QString() };
}

ProjectConverter::Ended ProjectConverter::settleUniqueName(Call &call)
{
    // A name an earlier attempt filed is taken as it is, with no clash check, so the same folder
    // is found again.
    if (!call.earlierName.isEmpty()) {
        call.name = call.earlierName;
        return std::nullopt;
    }
    // A property that cannot be read does not read True.
    bool unique = false;
    try {
        // Without a library object the property is not read and unique stays false.
        if (dm::DMLibrary *lib = m_context.connection.Lib())
            unique
                = lib->Properties()->Item(u"DOCSParms.UniqueDocNames"_s)->Value() == QVariant(true);
    } catch (const dm::DMError &) {
        unique = false;
    }
    // Without unique document names, clashes are allowed and the name stands.
    if (!unique)
        return std::nullopt;

    SqlRunner &runner = m_context.sql;
    bool first = true;
    for (;;) {
        // Checked as the folder will be named: two names equal once cleaned are one name.
        const QString made = cleanedFolderName(call.name);
        const SqlLookup<double> clashes = runner.firstNumber(projectsql::nameCount(made));
        if (clashes.readFailed)
            return trapped(clashes.error);
        // A count that did not run breaks out to the name-check error.
        if (!clashes.ok)
            break;
        if (qint32(clashes.value.value_or(0)) == 0)
            return std::nullopt;
        // An earlier attempt at this project that stopped before the marks left its folder in
        // the owner's root folder under this name: finish that one instead of making another.
        const SqlLookup<double> unclaimed
            = runner.firstNumber(projectsql::unclaimedFolderCount(call.rootFolder, made));
        if (unclaimed.readFailed)
            return trapped(unclaimed.error);
        if (!unclaimed.ok)
            break;
        if (qint32(unclaimed.value.value_or(0)) > 0)
            return std::nullopt;
        // First clash appends the owner, so "Plans" for OWNER becomes "Plans (OWNER)"; each later
        // clash appends a further date and 12-hour time to what is already there, and the loop
        // checks again.
        if (first) {
            call.name += u" ("_s + call.owner + u")"_s;
            first = false;
        } else {
            const QDateTime now = m_context.clock.now();
            call.name += u" "_s + formatDateIso(now.date()) + u" "_s + formatTime12(now.time());
        }
    }
    // Reached only through a break, when a count could not be run.
    return failed(u"Error: Unable to check whether the name "_s + quoted(call.name)
            + u" is in use in library "_s + call.library,
        u"the name check failed"_s);
}

ProjectConverter::Ended ProjectConverter::readTrustees(Call &call)
{
    const SqlResult trustees = m_context.sql.query(projectsql::projectTrustees(call.projectSid));
    if (trustees.readFailed())
        return trapped(trustees.error());
    if (!trustees) {
        return failed(u"Error: Unable to read the trustees of project "_s + quoted(call.name),
            u"the trustees could not be read"_s);
    }
    // An empty list ends the call as an Error, so such a project is reported on every run rather
    // than passing for done.
    if (trustees.empty()) {
        m_context.log(u"Note: Project "_s + quoted(call.name)
            + u" is already marked read-only - conversion canceled"_s);
        // Its state showed no existing folder: rights lowered without a folder are no
        // conversion, and the project would otherwise pass for done.
        return failed(u"Error: Project "_s + quoted(call.name)
                + u" has no trustee with rights other than 0 and 45 but no folder either"_s,
            u"read-only without a folder"_s);
    }
    // Rows with an empty column 1 are skipped; column 1 is the trustee and column 2 its rights,
    // and a trustee met twice keeps its first rights.
    for (const SqlRow &row : trustees) {
        if (row.text(1).isEmpty())
            continue;
        const qint32 trustee = qint32(row.number(1));
        bool known = false;
        for (const ProjectTrustee &entry : m_trustees)
            known = known || entry.PERSONORGROUP == trustee;
        if (!known)
            m_trustees.push_back({ trustee, qint32(row.number(2)) });
    }
    return std::nullopt;
}

void ProjectConverter::decideWorkspaces(Call &call)
{
    const OptionValues &options = m_options.options;
    // Both the option set to 1 and a default workspace name are needed; otherwise addToWorkspaces
    // stays false and nothing is logged.
    if (options.CheckAddToWorkspace != 1 || options.TextDefaultWorkspace.isEmpty())
        return;
    m_context.log(u"Determining whether to place this folder in the workspace for "_s + call.owner);
    m_context.separator();
    // ICONIZED was read with the project's state.
    call.addToWorkspaces = call.iconized;
    if (call.addToWorkspaces) {
        m_context.log(u"Will add this folder to the workspace "_s
            + quoted(options.TextDefaultWorkspace) + u" for "_s + call.owner);
    } else {
        m_context.log(u"Will NOT add this folder to user workspaces."_s);
    }
    m_context.separator();
}

ProjectConverter::Ended ProjectConverter::readComponents(Call &call)
{
    m_context.status(u"Retrieving Project Components for project "_s + quoted(call.name)
        + u" in library "_s + call.library);
    m_context.separator();
    const SqlResult components
        = m_context.sql.query(projectsql::projectComponents(call.projectSid));
    if (components.readFailed())
        return trapped(components.error());
    // A failed query is no proof of an empty project: nothing may be deleted on its word.
    if (!components) {
        return failed(u"Error: Unable to read the components of project "_s + quoted(call.name)
                + u" in library "_s + call.library,
            u"the components could not be read"_s);
    }
    // Rows are taken in query order; fileComponents files them in that order.
    call.components.reserve(size_t(components.rowCount()));
    for (const SqlRow &row : components) {
        call.components.push_back({ qint32(row.number(1)), row.text(2), qint32(row.number(3)),
            row.text(4), row.text(5), qint32(row.number(6)), qint32(row.number(7)) });
    }
    return std::nullopt;
}

ProjectConverter::Ended ProjectConverter::removeEmpty(Call &call)
{
    // Only reached when readComponents found no rows.
    SqlRunner &runner = m_context.sql;
    {
        const SqlLookup<double> remote
            = runner.firstNumber(projectsql::remoteComponentCount(call.projectSid));
        if (remote.readFailed)
            return trapped(remote.error);
        if (!remote.ok) {
            return failed(u"Error: Unable to read the components of project "_s + quoted(call.name)
                    + u" in library "_s + call.library,
                u"the components could not be read"_s);
        }
        // Any component in another library keeps the project as it is: it is not empty, yet
        // nothing here can be filed, and the call ends as Error without a folder.
        if (qint32(remote.value.value_or(0)) > 0) {
            return failed(u"Warning: Project "_s + quoted(call.name)
                    + u" holds only components in other libraries - it is left unchanged"_s,
                u"only components in other libraries"_s);
        }
    }
    // With the option set the call goes on and makes an empty folder; only with it at 0 is the
    // project removed.
    if (m_options.options.CheckEmptyFolders != 0)
        return std::nullopt;
    return deleteEmpty(call);
}

// Recorded in the run ledger until its rows are gone: an attempt stopped between them leaves a
// project that no list reaches again (no trustees, or trustees and no project), which the next
// run finishes removing.
ConversionResult ProjectConverter::deleteEmpty(Call &call)
{
    SqlRunner &runner = m_context.sql;
    // An entry already there, as when convert came here from the removal key, is not written
    // again.
    const QString removal = RunLedger::removalKey(call.projectSid);
    if (m_ledger && !m_ledger->find(removal)
        && !m_ledger->record(
            { removal, call.name, 0, 0, call.projectSid, call.owner, call.ownerSid })) {
        return failed(u"Error: Unable to write the run ledger of library "_s + call.library,
            u"the run ledger could not be written"_s);
    }
    m_context.status(u"Clearing project "_s + quoted(call.name));
    m_context.separator();
    // Security rows first, then components, then the project row; a stop between them is what the
    // removal entry lets the next run finish.
    for (const QString &statement : { projectsql::deleteProjectSecurity(call.projectSid),
             projectsql::deleteProjectComponents(call.projectSid),
             projectsql::deleteProject(call.projectSid) }) {
        // A failed delete keeps the removal entry, so the next run comes straight back here.
        if (!runner.exec(statement)) {
            return failed(u"Error: Unable to remove the empty project "_s + quoted(call.name)
                    + u" from library "_s + call.library,
                u"the empty project could not be removed"_s);
        }
    }
    // Left behind, the record only has the next run delete nothing again.
    if (m_ledger)
        m_ledger->remove(removal);
    // -1 marks a removed project, not a folder number.
    return ConversionResult { -1, ConversionOutcome::RemovedEmpty, QString() };
}

ProjectConverter::Ended ProjectConverter::addToWorkspaces(Call &call)
{
    // Runs after the folder exists; with no trustees nobody gets an entry.
    if (!call.addToWorkspaces || m_trustees.empty())
        return std::nullopt;
    const QString workspace = m_options.options.TextDefaultWorkspace;
    m_context.status(u"Adding "_s + quoted(call.name) + u" to workspace "_s + quoted(workspace)
        + u" for "_s + formatWhole(qint64(m_trustees.size())) + u" user(s)"_s);
    m_context.separator();
    SqlRunner &runner = m_context.sql;
    for (const ProjectTrustee &trustee : m_trustees) {
        QString userId;
        QString label;
        // Each trustee is looked up as a person: column 1 gives the user id, column 2 the label.
        const SqlResult person = runner.query(projectsql::personById(trustee.PERSONORGROUP));
        if (person.readFailed())
            return trapped(person.error());
        // The folder and its marks stand whatever happens to a workspace entry: a user who
        // cannot be read is reported and the others still get theirs.
        if (!person) {
            m_context.log(u"Error: Unable to read the user with System_ID "_s
                + formatWhole(trustee.PERSONORGROUP) + u" in library "_s + call.library
                + u" - no workspace entry for it"_s);
            m_context.separator();
            continue;
        }
        const bool found = !person.empty();
        if (found) {
            userId = person.row(0).text(1);
            label = person.row(0).text(2);
            if (label.isEmpty())
                label = userId;
        }
        if (!found) {
            m_context.log(u"User with System_ID "_s + formatWhole(trustee.PERSONORGROUP)
                + u" does not exist in library "_s + call.library);
            m_context.separator();
            continue;
        }
        // The label can still be empty when the user id is empty too; such a user is passed over
        // without a log line.
        if (label.isEmpty())
            continue;
        // labelledWorkspaceName builds each user's workspace name from the default workspace and
        // the label; quotes are stripped from both names.
        m_engine.AddToWorkspace(StripQuotes(call.name), call.folder, userId,
            StripQuotes(labelledWorkspaceName(workspace, label)), call.library);
    }
    return std::nullopt;
}

ProjectConverter::Ended ProjectConverter::fileComponents(Call &call)
{
    // The same public setting is given to every item filed here and in fileFolder.
    const qint32 isPublic = m_options.options.CheckPublicFolders;
    for (const Component &component : call.components) {
        // Kept as the library holds it: Oracle-kind libraries keep the trailing blank of a CHAR.
        const QString type = upperCase(trimTrailingBlanks(component.type));
        if (type != u"D"_s && type != u"P"_s) {
            m_context.log(u"Error: Component #"_s + formatWhole(component.link) + u" of project "_s
                + quoted(call.name) + u" has the type "_s + quoted(component.type)
                + u" - it is not filed"_s);
            ++call.unfiled;
            continue;
        }
        if (type == u"D"_s) {
            // The components query pairs a document with the type written exactly "D": a
            // document written otherwise is not found, which is not the same as gone.
            if (component.docNumber == 0 && component.type != u"D"_s) {
                m_context.log(u"Error: Document #"_s + formatWhole(component.link)
                    + u" of project "_s + quoted(call.name) + u" has the type "_s
                    + quoted(component.type) + u" and cannot be read - it is not filed"_s);
                ++call.unfiled;
                continue;
            }
            // Written exactly "D" and with no document number: the document is gone, which is
            // skipped without counting as unfiled.
            if (component.docNumber == 0) {
                m_context.log(u"Warning: Document #"_s + formatWhole(component.link)
                    + u" of project "_s + quoted(call.name) + u" no longer exists in library "_s
                    + call.library + u" - skipped"_s);
                continue;
            }
            m_context.status(u"CP1. Adding document #"_s + formatWhole(component.docNumber)
                + u" to folder #"_s + formatWhole(call.folder));
            m_context.separator();
            if (!m_engine.AddFolderItem(component.docNumber, call.folder, u"D"_s, isPublic,
                    call.library, call.library)) {
                m_context.log(u"Error: Unable to add document item "_s + quoted(component.docName)
                    + u" to folder"_s);
                ++call.unfiled;
            }
        } else if (component.subProject != 0) {
            qint32 subFolder = 0;
            if (component.subProfileId != 0) {
                const SqlLookup<double> profile
                    = m_context.sql.firstNumber(projectsql::profileByRowId(component.subProfileId));
                if (profile.readFailed)
                    return trapped(profile.error);
                if (!profile.ok) {
                    m_context.log(u"Error: Unable to read the folder of project "_s
                        + quoted(component.subProjectName));
                    ++call.unfiled;
                    continue;
                }
                subFolder = qint32(profile.value.value_or(0));
            }
            // A sub-project not yet converted is not counted as unfiled: when it is converted
            // later, linkUnderParents files its folder under this one.
            if (subFolder == 0) {
                m_context.log(u"Notice: Project "_s + quoted(component.subProjectName)
                    + u" has not yet been converted to a folder - "_s
                    + u"cannot add it to this new folder"_s);
                continue;
            }
            m_context.status(u"CP2. Adding folder #"_s + formatWhole(subFolder) + u" to folder #"_s
                + formatWhole(call.folder));
            m_context.separator();
            bool filed = false;
            // fileFolder refuses to file a folder into one it already holds; that refusal returns
            // true with filed false.
            const Outcome<bool> filing = fileFolder(call, subFolder, call.folder, filed);
            if (filing.failed())
                return trapped(filing.error());
            if (!filing.value()) {
                m_context.log(u"Error: Unable to add subfolder item to folder"_s);
                ++call.unfiled;
                continue;
            }
            // Left out to keep the tree free of cycles: the sub-project's folder stays where it is.
            if (!filed)
                continue;
            // The sub-project's folder waited in a root folder for this parent; it lives under
            // its parents' folders only, as it would had it been converted after the parent.
            std::vector<qint32> holders;
            {
                // Given the owner's root folder; the loop below takes the sub-folder out of each
                // returned holder except this new folder.
                const SqlResult rows = m_context.sql.query(
                    projectsql::rootFoldersHolding(subFolder, call.rootFolder));
                if (rows.readFailed())
                    return trapped(rows.error());
                // Left in its root folder too, the sub-project's folder is shown twice until a
                // later run moves it: the project is not marked, so that run comes.
                if (!rows) {
                    m_context.log(u"Error: Unable to read the root folders that hold folder #"_s
                        + formatWhole(subFolder));
                    ++call.unfiled;
                    continue;
                }
                for (const SqlRow &row : rows)
                    holders.push_back(qint32(row.number(1)));
            }
            for (qint32 holder : holders) {
                if (holder == call.folder)
                    continue;
                m_context.status(u"Removing folder #"_s + formatWhole(subFolder)
                    + u" from root folder #"_s + formatWhole(holder) + u" in library "_s
                    + call.library);
                // A failed removal is only logged: the sub-folder is already filed under this
                // parent.
                if (removeFromFolder(m_context, holder, subFolder) <= 0) {
                    m_context.log(u"Folder #"_s + formatWhole(subFolder)
                        + u" NOT removed from root folder #"_s + formatWhole(holder)
                        + u" in library "_s + call.library);
                }
                m_context.separator();
            }
        }
    }
    if (!call.components.empty())
        m_context.separator();
    return std::nullopt;
}

Outcome<qint32> ProjectConverter::activityAuthor(qint32 trusteeSid)
{
    // Gives the author written on the activity row: the trustee when it is a person, otherwise the
    // operator's person id in the current library.
    SqlRunner &runner = m_context.sql;
    if (trusteeSid != 0) {
        // The author and typist columns hold people: a group owner leaves them to the operator.
        auto known = m_isPerson.constFind(trusteeSid);
        if (known == m_isPerson.constEnd()) {
            const SqlLookup<double> people
                = runner.firstNumber(projectsql::personCount(trusteeSid));
            if (people.readFailed)
                return people.error;
            // A count that did not run takes the trustee as it is and caches nothing, so the next
            // call asks again.
            if (!people.ok)
                return trusteeSid;
            known = m_isPerson.insert(trusteeSid, qint32(people.value.value_or(0)) > 0);
        }
        if (*known)
            return trusteeSid;
    }
    // Cached per upper-case library name, so the same library under another casing shares one
    // entry.
    const QString library = upperCase(libraryName());
    auto known = m_operatorIds.constFind(library);
    if (known == m_operatorIds.constEnd()) {
        dm::DMLibrary *lib = m_context.connection.Lib();
        const SqlLookup<double> person
            = runner.firstNumber(sql::personByUserId(lib ? lib->UserName() : QString()));
        if (person.readFailed)
            return person.error;
        const qint32 id = qint32(person.value.value_or(0));
        // A lookup that did not run returns its value or 0 and caches nothing.
        if (!person.ok)
            return id;
        known = m_operatorIds.insert(library, id);
    }
    return *known;
}

ProjectConverter::Ended ProjectConverter::addActivity(Call &call)
{
    m_context.log(u"Adding Activitylog entry to folder "_s + quoted(call.name));
    m_context.separator();
    SqlRunner &runner = m_context.sql;
    // A zero key writes no row and still lets the conversion finish.
    const qint32 key = runner.NewSystemKey();
    if (key == 0) {
        // The runner has logged the key error.
        m_context.separator();
        return std::nullopt;
    }
    const Outcome<qint32> author = activityAuthor(call.ownerSid);
    if (author.failed())
        return trapped(author.error());
    // Written after the marks: a failed row is reported, and the converted project stays so.
    if (!runner.exec(projectsql::insertActivity(key, call.folder, call.name, author.value(),
            m_context.connection.DatabaseEngine(), m_context.clock.now()))) {
        m_context.log(
            u"Error: Unable to add the Activitylog entry to folder "_s + quoted(call.name));
        m_context.separator();
    }
    return std::nullopt;
}

ProjectConverter::Ended ProjectConverter::linkUnderParents(Call &call)
{
    m_context.log(u"Checking if "_s + quoted(call.name)
        + u" is a subproject of any converted projects in library "_s + call.library);
    m_context.separator();
    SqlRunner &runner = m_context.sql;
    std::vector<qint32> parents;
    {
        // Column 1 of each row is a converted project's folder that should hold this one; rows
        // with 0 are dropped.
        const SqlResult rows = runner.query(projectsql::convertedParentFolders(call.projectSid));
        // A query that did not run counts as an unfiled item, keeping the project unmarked so the
        // next run looks again.
        if (!rows && !rows.readFailed()) {
            m_context.log(
                u"Error: Unable to find the converted projects that hold "_s + quoted(call.name));
            ++call.unfiled;
            return std::nullopt;
        }
        if (rows.rowCount() == 0) {
            m_context.log(quoted(call.name)
                + u" is not a subproject of any converted projects in library "_s + call.library);
            m_context.separator();
            return std::nullopt;
        }
        m_context.log(u"Found "_s + formatWhole(rows.rowCount()) + u" projects for "_s
            + quoted(call.name) + u" in library "_s + call.library);
        m_context.separator();
        // A trapped read ends the call here, before any filing.
        if (rows.readFailed())
            return trapped(rows.error());
        for (const SqlRow &row : rows) {
            if (const qint32 parent = qint32(row.number(1)); parent != 0)
                parents.push_back(parent);
        }
    }
    // Kept for the re-sort a resumed attempt does in convert.
    call.parents = parents;
    for (qint32 parent : parents) {
        m_context.status(u"CP3. Adding folder #"_s + formatWhole(call.folder) + u" to folder #"_s
            + formatWhole(parent));
        m_context.separator();
        bool filed = false;
        const Outcome<bool> filing = fileFolder(call, call.folder, parent, filed);
        if (filing.failed())
            return trapped(filing.error());
        // A refused cycle returns true with filed false: no link is counted and nothing is
        // unfiled.
        if (filing.value()) {
            if (filed)
                ++call.linkedParents;
        } else {
            m_context.log(u"Error: Unable to add subfolder item to folder"_s);
            m_context.separator();
            ++call.unfiled;
        }
    }
    return std::nullopt;
}

// Walks upward from parent one level at a time and answers true when item holds parent at any
// depth; filing 10 into 20, where 30 holds 20 and 10 holds 30, finds 30 then 10.
Outcome<std::optional<bool>> ProjectConverter::liesWithin(qint32 parent, qint32 item)
{
    using Answer = std::optional<bool>;
    // Filing a folder into itself is the shortest cycle.
    if (parent == item)
        return Answer(true);
    QList<qint32> level { parent };
    QSet<qint32> seen { parent };
    while (!level.isEmpty()) {
        const SqlResult above = m_context.sql.query(projectsql::parentFolders(level));
        if (above.readFailed())
            return above.error();
        // An empty answer means a level could not be read; fileFolder then reports the item as not
        // filed.
        if (!above)
            return Answer();
        level.clear();
        for (const SqlRow &row : above) {
            const qint32 folder = qint32(row.number(1));
            if (folder == item)
                return Answer(true);
            // seen keeps a loop already in the tree from being walked forever; folder 0 is
            // ignored.
            if (folder != 0 && !seen.contains(folder)) {
                seen.insert(folder);
                level.append(folder);
            }
        }
    }
    return Answer(false);
}

Outcome<bool> ProjectConverter::fileFolder(Call &call, qint32 item, qint32 parent, bool &filed)
{
    // filed is reset first, so it is true only when an item was added in this call.
    filed = false;
    const Outcome<std::optional<bool>> within = liesWithin(parent, item);
    if (within.failed())
        return within.error();
    const std::optional<bool> cycle = within.value();
    if (!cycle) {
        m_context.log(
            u"Error: Unable to read the folders that hold folder #"_s + formatWhole(parent));
        return false;
    }
    if (*cycle) {
        m_context.log(u"Warning: Folder #"_s + formatWhole(item) + u" is not filed into folder #"_s
            + formatWhole(parent) + u" - folder #"_s + formatWhole(parent)
            + u" lies within it, and a folder may not hold itself"_s);
        m_context.separator();
        return true;
    }
    filed = m_engine.AddFolderItem(
        item, parent, u"F"_s, m_options.options.CheckPublicFolders, call.library, call.library);
    return filed;
}

// The PROFILE_ID update must have changed the project's one row before its rights are lowered.
ProjectConverter::Ended ProjectConverter::mark(Call &call)
{
    SqlRunner &runner = m_context.sql;
    m_context.status(u"Adding Folder reference to original project "_s + quoted(call.name));
    m_context.separator();
    // Exactly one changed row is required: 0 means no project row matched.
    const bool referenced
        = runner.exec(projectsql::markConverted(call.folder, call.projectSid)).rowsChanged == 1;
    if (!referenced) {
        return failed(u"Error: Unable to mark project "_s + quoted(call.name)
                + u" as converted to folder #"_s + formatWhole(call.folder),
            u"the folder reference could not be written"_s);
    }
    m_context.status(u"Marking "_s + quoted(call.name) + u" as Read-only"_s);
    m_context.separator();
    const bool lowered = runner.exec(projectsql::markReadOnly(call.projectSid)).ok;
    if (!lowered) {
        // Half a mark would hide the project from every later run: take the reference back.
        runner.exec(projectsql::unmarkConverted(call.projectSid));
        return failed(u"Error: Unable to mark project "_s + quoted(call.name) + u" as Read-only"_s,
            u"the rights could not be lowered"_s);
    }
    return std::nullopt;
}

// Runs after the marks, so a project that stops before them still has its folder in the root
// folder, where its next attempt finds it.
bool ProjectConverter::leaveRootFolder(Call &call)
{
    // No parent link: the root folder is the folder's only place, so it stays there and that
    // counts as done.
    if (call.linkedParents == 0)
        return true;
    m_context.status(u"Removing folder #"_s + formatWhole(call.folder) + u" from root folder #"_s
        + formatWhole(call.rootFolder) + u" in library "_s + call.library);
    // Below 0 when the root folder could not be set, 0 when nothing was removed, above 0 when the
    // folder came out.
    const int removed = removeFromFolder(m_context, call.rootFolder, call.folder);
    m_context.separator();
    if (removed < 0) {
        m_context.log(u"Unable to set folder object for root folder "_s
            + formatWhole(call.rootFolder) + u" in library "_s + call.library);
    } else if (removed == 0) {
        m_context.log(u"Folder #"_s + formatWhole(call.folder)
            + u" NOT removed from root folder #"_s + formatWhole(call.rootFolder)
            + u" in library "_s + call.library);
    }
    m_context.separator();
    // Only a real removal returns true, which lets the caller drop the ledger entry.
    return removed > 0;
}

} // namespace tarnwell
