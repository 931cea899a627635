/*
 * Adds a folder as an entry to a user's workspace, kept as REGISTRY rows in the user's primary
 * library. AddToWorkspace checks the input and saves the status caption and the connected library.
 * It then hands over to add, which runs the steps in order: find the primary library (from the
 * run's WorkspaceCache or by query), defer or hold that library, connect to it, find the user's
 * system_id and root record, find or create the workspace, then add or complete the entry. Each
 * step logs and answers Step::Stop to end the chain. Property rows are compared against those
 * already present, so a workspace or entry with missing rows is completed by a later call.
 * Workspaces created here go into the shared cache so later entries for them skip the look-ups.
 */
#include "folders/workspaces.h"

#include "dm/dm_objects.h"
#include "folders/folder_engine.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/message_style.h"
#include "services/scope_guards.h"
#include "services/sql_runner.h"
#include "services/sql_text.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

using namespace Qt::StringLiterals;

namespace tarnwell {

// The placeholder is found in the upper-cased name but the parts are cut from the original, so the
// letter case on either side is kept; this needs upperCase to keep the length. "Docs of
// %user_id%!" gives before "Docs of " and after "!".
std::optional<UserPlaceholder> findUserPlaceholder(const QString &workspaceName)
{
    const QString placeholder = QString::fromUtf16(UserIdPlaceholder);
    const qsizetype at = upperCase(workspaceName).indexOf(placeholder);
    if (at < 0)
        return std::nullopt;
    return UserPlaceholder { workspaceName.left(at), workspaceName.mid(at + placeholder.size()) };
}

// The default test runs after the replacement and is case-sensitive. For user JSMITH, "%USER_ID%
// Files" becomes "JSMITH Files", while "*default rule*" stays as it is.
QString workspaceNameFor(const QString &WorkspaceName, const QString &User_ID)
{
    QString name = WorkspaceName;
    if (const auto placeholder = findUserPlaceholder(name))
        name = placeholder->before + User_ID + placeholder->after;
    if (name.isEmpty() || name.contains(u"*DEFAULT RULE*"_s))
        name = u"My Folders"_s;
    return name;
}

// Each side is trimmed and the label gets one blank on either side, then the whole is trimmed
// again so an empty side leaves no blank at the edge: "%USER_ID% Folders" with label "Ann" gives
// "Ann Folders".
QString labelledWorkspaceName(const QString &workspace, const QString &label)
{
    const auto placeholder = findUserPlaceholder(workspace);
    if (!placeholder)
        return workspace;
    return trimBlanks(
        trimBlanks(placeholder->before) + u" "_s + label + u" "_s + trimBlanks(placeholder->after));
}

WorkspaceCache::Match WorkspaceCache::find(
    const QString &userId, const QString &upperWorkspaceName) const
{
    Match match;
    for (const Row &row : m_rows) {
        if (row.UserId != userId)
            continue;
        // Every row of the user overwrites match.user. Without a workspace match it ends on the
        // user's last row, which still supplies the primary library, system_id and root record,
        // but no workspace id.
        match.user = &row;
        // The comparison is exact, so callers pass the name upper-cased, the form the rows store.
        if (row.WorkspaceName == upperWorkspaceName) {
            match.workspace = true;
            break;
        }
    }
    return match;
}

// The values of one call.
struct Workspaces::Call {
    QString item;
    qint32 docNumber = 0;
    QString userId;
    QString name; // the workspace name after the placeholder and default rules
    QString folderLibrary;

    // Taken from the cache at the start; it decides whether add still runs findUser and
    // findOrCreateWorkspace. The ids below stay 0 until a step finds or makes their record.
    WorkspaceCache::Match cached;
    QString primaryLibrary;
    qint32 userSid = 0;
    qint32 rootId = 0;
    qint32 workspaceId = 0;
};

namespace {

// Lets go of a library held for a workspace entry, whichever way the entry ends.
class HeldLibrary {
public:
    HeldLibrary(LibraryHolds *holds, QString library)
        : m_holds(holds)
        , m_library(std::move(library))
    {
    }
    // Built only after hold() answered true, so each release matches a hold; with a null holds
    // pointer no hold was taken and nothing is released.
    ~HeldLibrary()
    {
        if (m_holds)
            m_holds->release(m_library);
    }
    // Copying is deleted so the library is released once, by one object.
    HeldLibrary(const HeldLibrary &) = delete;
    HeldLibrary &operator=(const HeldLibrary &) = delete;

private:
    LibraryHolds *m_holds;
    QString m_library;
};

} // namespace

Workspaces::Workspaces(const DmContext &context, WorkspaceCache &cache, LibraryHolds *holds,
    WorkspaceDeferral *deferral)
    : m_context(context)
    , m_holds(holds)
    , m_deferral(deferral)
    , m_cache(cache)
{
}

bool Workspaces::AddToWorkspace(const QString &WorkspaceItem, qint32 DocNumber,
    const QString &User_ID, const QString &WorkspaceName, const QString &Folder_Library)
{
    Feedback &feedback = m_context.feedback;
    if (!m_context.sessionReady(u"AddToWorkspace"_s))
        return false;
    // An empty item or user, or a zero document number, ends the call before the caption or
    // connection is touched. An empty WorkspaceName is accepted because workspaceNameFor turns it
    // into "My Folders".
    if (WorkspaceItem.isEmpty() || DocNumber == 0 || User_ID.isEmpty()) {
        feedback.WriteLog(u"Error: Unable to identify workspace or folder information"_s);
        return false;
    }

    Call call;
    call.item = WorkspaceItem;
    call.docNumber = DocNumber;
    call.userId = User_ID;
    call.name = workspaceNameFor(WorkspaceName, User_ID);
    call.folderLibrary = Folder_Library;

    // Status goes to the status form when there is one, else to the main window.
    StatusWindow *statusWindow
        = feedback.StatusForm() ? feedback.StatusForm() : feedback.MainWindow();
    // The caption and the connected library are captured before add, which may connect to the
    // user's primary library. They are restored after the try, so the run carries on in its own
    // library whatever add did.
    StatusCaptionScope caption(statusWindow);
    EntryLibrary entry(m_context.connection);
    bool result = false;
    try {
        result = add(call);
    } catch (...) {
        trapped(TrappedError());
        result = false;
    }

    entry.restore();
    caption.restore();
    feedback.processEvents();
    return result;
}

bool Workspaces::add(Call &call)
{
    Feedback &feedback = m_context.feedback;
    feedback.SetStatus(u"Preparing to process "_s + quoted(call.item) + u" to workspace "_s
        + quoted(call.name) + u" for user "_s + quoted(call.userId));
    feedback.WriteLog(dashLine());
    // Besides the library, this fills call.cached, which decides below which look-ups still run.
    if (findPrimaryLibrary(call) == Step::Stop)
        return false;

    // The entry is handed on only when there is a deferral and the primary library differs,
    // ignoring case, from the connected one. It then counts as done although nothing is written
    // now; the call answers false when the deferral refuses it.
    if (m_deferral
        && call.primaryLibrary.compare(m_context.connection.Lib()->Name(), Qt::CaseInsensitive)
            != 0) {
        if (!m_deferral->defer({ call.item, call.docNumber, call.userId, call.name,
                call.folderLibrary, call.primaryLibrary }))
            return false;
        feedback.WriteLog(u"Folder "_s + quoted(call.item) + u" is added to workspace "_s
            + quoted(call.name) + u" for user "_s + call.userId + u" in library "_s
            + call.primaryLibrary + u" at the end of the run"_s);
        feedback.WriteLog(dashLine());
        return true;
    }
    // Another run converting in the user's primary library may be writing its workspaces.
    if (m_holds && !m_holds->hold(call.primaryLibrary)) {
        feedback.WriteLog(u"Warning: Folder "_s + quoted(call.item)
            + u" is not added to workspace "_s + quoted(call.name) + u" for user "_s + call.userId
            + u" - library "_s + call.primaryLibrary + u" is being converted by another run"_s);
        feedback.WriteLog(dashLine());
        return false;
    }
    // The guard is made only after a successful hold. The library is therefore released on every
    // return below, including a failed connect, before AddToWorkspace restores the connected
    // library.
    const HeldLibrary held(m_holds, call.primaryLibrary);
    if (!m_context.connection.ConnectLibrary(call.primaryLibrary)) {
        feedback.WriteLog(u"Error: Unable to connect to library "_s + call.primaryLibrary
            + u" for user "_s + call.userId);
        feedback.WriteLog(dashLine());
        return false;
    }
    // A cached user skips the system_id and root look-ups, and a cached workspace also skips the
    // workspace search. findOrCreateWorkspace runs only when the user part did not stop.
    if ((!call.cached.user && findUser(call) == Step::Stop)
        || (!call.cached.workspace && findOrCreateWorkspace(call) == Step::Stop))
        return false;
    return enterItem(call) == Step::GoOn;
}

Step Workspaces::findPrimaryLibrary(Call &call)
{
    // The name is upper-cased to match the form the cache stores.
    call.cached = m_cache.find(call.userId, upperCase(call.name));
    if (const WorkspaceCache::Row *row = call.cached.user) {
        call.primaryLibrary = row->PrimaryLibrary;
        call.userSid = row->UserSid;
        call.rootId = row->RootRecord;
        // The workspace id is taken only with a workspace match; otherwise it stays 0 and
        // findOrCreateWorkspace looks the workspace up.
        if (call.cached.workspace)
            call.workspaceId = row->WorkspaceRecord;
        return Step::GoOn;
    }
    const SqlLookup<QString> primary
        = m_context.sql.firstText(workspace_sql::primaryLibrary(call.userId));
    if (!primary.ok)
        return readFailed(u"the primary library"_s, call.userId, lostRead(primary));
    // A missing value or an empty name falls back to the connected library with a warning instead
    // of stopping the entry.
    call.primaryLibrary = primary.value.value_or(QString());
    if (call.primaryLibrary.isEmpty()) {
        call.primaryLibrary = m_context.connection.Lib()->Name();
        m_context.feedback.WriteLog(u"Warning: Unable to identify primary library for user "_s
            + call.userId + u" - assume it is "_s + call.primaryLibrary);
        m_context.feedback.WriteLog(dashLine());
    }
    return Step::GoOn;
}

Step Workspaces::findUser(Call &call)
{
    // Runs in the primary library, already connected by add. The number comes back as a double and
    // is cut to qint32; a missing row gives 0, which stops the entry.
    const SqlLookup<double> userSid = m_context.sql.firstNumber(sql::personByUserId(call.userId));
    if (!userSid.ok)
        return readFailed(u"the system_id"_s, call.userId, lostRead(userSid));
    call.userSid = qint32(userSid.value.value_or(0));
    if (call.userSid == 0) {
        m_context.feedback.WriteLog(u"Error: Unable to identify system_id for user "_s + call.userId
            + u" in library "_s + m_context.connection.Lib()->Name());
        m_context.feedback.WriteLog(dashLine());
        return Step::Stop;
    }
    return findOrCreateRoot(call);
}

Step Workspaces::findOrCreateRoot(Call &call)
{
    Feedback &feedback = m_context.feedback;
    SqlRunner &sql = m_context.sql;
    const SqlLookup<double> root = sql.firstNumber(workspace_sql::rootRecord(call.userSid));
    if (!root.ok)
        return readFailed(u"the workspace control record"_s, call.userId, lostRead(root));
    call.rootId = qint32(root.value.value_or(0));
    // An existing root record is used as it is; only a zero id leads to the insert below.
    if (call.rootId != 0)
        return Step::GoOn;

    feedback.WriteLog(u"Creating workspace control record for user "_s + call.userId);
    feedback.WriteLog(dashLine());
    const qint32 id = newKey();
    if (id == 0)
        return Step::Stop;
    // A write that changed no row counts as failure, and the entry stops with rootId still 0.
    if (sql.exec(workspace_sql::insertRootRecord(id, call.userId, call.userSid)).rowsChanged == 0) {
        feedback.WriteLog(u"Error: Unable to create workspace "_s + call.userId
            + u" Workspaces for user "_s + call.userId);
        return Step::Stop;
    }
    call.rootId = id;
    return Step::GoOn;
}

Step Workspaces::findOrCreateWorkspace(Call &call)
{
    Feedback &feedback = m_context.feedback;
    SqlRunner &sql = m_context.sql;
    // The workspace row holds the cleaned name; compare with that form, or a name with characters
    // CleanText replaces is never found again.
    const QString wanted = upperCase(cleanName(call.name));
    {
        // Column 1 is SYSTEM_ID and column 2 DATA; the first row whose upper-cased DATA equals the
        // wanted name is taken.
        const SqlResult workspaces = sql.query(workspace_sql::workspaces(call.rootId));
        if (!workspaces)
            return readFailed(u"the workspaces"_s, call.userId, lostRead(workspaces));
        for (const SqlRow &row : workspaces) {
            if (upperCase(row.text(2)) == wanted) {
                call.workspaceId = qint32(row.number(1));
                break;
            }
        }
    }

    // A workspace that already exists gets any of its five property rows that are missing, so one
    // left unfinished is completed; it is not put into the cache here.
    if (call.workspaceId != 0) {
        const Outcome<std::optional<Record>> workspace = readProperties(call.workspaceId);
        if (workspace.failed() || !workspace.value())
            return readFailed(u"the workspace properties"_s, call.userId, workspace.failure());
        return writeProperties(call.workspaceId,
            workspace_sql::workspaceProperties(
                call.name, call.folderLibrary, m_context.clock.now().date()),
            workspace.value()->properties);
    }

    feedback.SetStatus(u"Adding workspace "_s + quoted(call.name) + u" for user "_s + call.userId
        + u" (User's primary library is "_s + m_context.connection.Lib()->Name() + u")"_s);
    feedback.WriteLog(equalsLine());
    const qint32 id = newKey();
    if (id == 0)
        return Step::Stop;
    if (sql.exec(workspace_sql::insertWorkspace(id, call.name, call.rootId)).rowsChanged == 0) {
        const QString message
            = u"Error: Unable to create workspace "_s + call.name + u" for user "_s + call.userId;
        feedback.WriteLog(message);
        feedback.WriteLog(dashLine());
        feedback.ShowMessage(message, MessageStyle::Exclamation, feedback.AppTitle());
        return Step::Stop;
    }
    call.workspaceId = id;
    // The cache stores the upper-cased raw name, the form findPrimaryLibrary looks up, not the
    // cleaned form the row holds.
    if (!call.cached.workspace)
        m_cache.add({ call.userId, call.primaryLibrary, call.userSid, call.rootId, id,
            upperCase(call.name) });
    // All five rows are written because none are present yet. A failure here stops the entry after
    // the workspace row and its cache row already exist.
    if (writeProperties(id,
            workspace_sql::workspaceProperties(
                call.name, call.folderLibrary, m_context.clock.now().date()))
        == Step::Stop)
        return Step::Stop;
    feedback.WriteLog(
        u"Workspace "_s + quoted(call.name) + u" successfully created for user "_s + call.userId);
    feedback.WriteLog(equalsLine());
    return Step::GoOn;
}

Step Workspaces::enterItem(const Call &call)
{
    m_context.feedback.SetStatus(u"Processing folder "_s + quoted(call.item) + u" to workspace "_s
        + quoted(call.name) + u" for user "_s + call.userId);
    m_context.feedback.WriteLog(equalsLine());
    const Outcome<std::optional<Record>> found = findEntry(call);
    if (found.failed() || !found.value())
        return readFailed(u"the workspace entries"_s, call.userId, found.failure());
    const Record &entry = *found.value();
    // findEntry answers a Record with id 0 when no entry of that name links this document and
    // library.
    if (entry.id == 0)
        return addEntry(call);
    return completeEntry(call, entry);
}

// An entry a failed run left without all its rows is completed, so DM can show it.
Step Workspaces::completeEntry(const Call &call, const Record &entry)
{
    // The 0 is never written: when ORDERNUMBER is present, writeProperties skips that row. Only a
    // missing ORDERNUMBER gets the next number.
    Outcome<std::optional<qint32>> orderNumber = std::optional<qint32>(0);
    if (!entry.properties.contains(u"ORDERNUMBER"_s))
        orderNumber = nextOrderNumber(call.workspaceId);
    if (orderNumber.failed() || !orderNumber.value())
        return readFailed(u"the workspace entries"_s, call.userId, orderNumber.failure());
    // Only rows missing from entry.properties are written. Names are compared exactly with the
    // upper-cased keys that readProperties stored.
    if (writeProperties(entry.id,
            workspace_sql::entryProperties(
                call.item, *orderNumber.value(), call.docNumber, call.folderLibrary),
            entry.properties)
        == Step::Stop)
        return Step::Stop;
    m_context.feedback.WriteLog(u"Folder "_s + quoted(call.item)
        + u" already exists in workspace "_s + quoted(call.name) + u" for user "_s + call.userId);
    m_context.feedback.WriteLog(dashLine());
    return Step::GoOn;
}

Outcome<std::optional<Workspaces::Record>> Workspaces::findEntry(const Call &call)
{
    using Found = std::optional<Record>;
    // Entry rows hold the cleaned item name, as workspace rows do, so the item is cleaned before
    // the comparison.
    const QString wanted = upperCase(cleanName(call.item));
    std::vector<qint32> named;
    {
        const SqlResult entries = m_context.sql.query(workspace_sql::entries(call.workspaceId));
        if (entries.readFailed())
            return entries.error();
        // A statement that failed without raising answers nothing, which enterItem reports as a
        // read failure.
        if (!entries)
            return Found();
        for (const SqlRow &row : entries)
            if (upperCase(row.text(2)) == wanted)
                named.push_back(qint32(row.number(1)));
    }
    // An entry of the same name that links another document or library is another entry.
    for (const qint32 id : named) {
        // A failed or empty property read ends the search and is passed up unchanged.
        const Outcome<std::optional<Record>> read = readProperties(id);
        if (read.failed() || !read.value())
            return read;
        const Record &entry = *read.value();
        const auto link = entry.properties.constFind(u"LINKID"_s);
        const auto library = entry.properties.constFind(u"LIBRARY"_s);
        // A missing LINKID or LIBRARY row does not rule an entry out. LINKID is compared with the
        // document number through leadingNumber, and LIBRARY with the folder library ignoring
        // case; the first entry that passes both is taken.
        const bool sameLink
            = link == entry.properties.constEnd() || qint64(leadingNumber(*link)) == call.docNumber;
        const bool sameLibrary = library == entry.properties.constEnd()
            || library->compare(call.folderLibrary, Qt::CaseInsensitive) == 0;
        if (sameLink && sameLibrary)
            return Found(entry);
    }
    // When all entries of that name link another document or library, an id-0 record is returned
    // and a new entry is added beside them.
    return Found(Record {});
}

Step Workspaces::addEntry(const Call &call)
{
    Feedback &feedback = m_context.feedback;
    SqlRunner &sql = m_context.sql;
    feedback.SetStatus(u"Adding "_s + quoted(call.item) + u" to workspace "_s + quoted(call.name)
        + u" for user "_s + call.userId);
    feedback.WriteLog(dashLine());

    const qint32 id = newKey();
    if (id == 0)
        return Step::Stop;
    if (sql.exec(workspace_sql::insertEntry(id, call.item, call.workspaceId)).rowsChanged == 0) {
        feedback.ShowMessage(u"Error: Unable to create workspace for user "_s + call.userId,
            MessageStyle::Exclamation, feedback.AppTitle());
        return Step::Stop;
    }
    // The new entry takes one above the highest order number the workspace query returns.
    const Outcome<std::optional<qint32>> orderNumber = nextOrderNumber(call.workspaceId);
    if (orderNumber.failed() || !orderNumber.value())
        return readFailed(u"the workspace entries"_s, call.userId, orderNumber.failure());
    if (writeProperties(id,
            workspace_sql::entryProperties(
                call.item, *orderNumber.value(), call.docNumber, call.folderLibrary))
        == Step::Stop)
        return Step::Stop;
    feedback.WriteLog(u"You have successfully added the item "_s + quoted(call.item)
        + u" to the workspace "_s + quoted(call.name) + u" for user "_s + call.userId);
    feedback.WriteLog(equalsLine());
    return Step::GoOn;
}

Outcome<std::optional<qint32>> Workspaces::nextOrderNumber(qint32 workspaceId)
{
    const SqlResult numbers = m_context.sql.query(workspace_sql::orderNumbers(workspaceId));
    if (numbers.readFailed())
        return numbers.error();
    // A statement that failed without raising answers nothing, which callers report as a read
    // failure.
    if (!numbers)
        return std::optional<qint32>();
    // Starting at 0 gives the first entry the number 1. Values 3 and 7 give 8; a fractional
    // highest is cut toward zero before the 1 is added.
    double highest = 0;
    for (const SqlRow &row : numbers)
        highest = std::max(highest, row.number(1));
    return std::optional<qint32>(qint32(highest) + 1);
}

Outcome<std::optional<Workspaces::Record>> Workspaces::readProperties(qint32 recordId)
{
    const SqlResult properties = m_context.sql.query(workspace_sql::properties(recordId));
    if (properties.readFailed())
        return properties.error();
    if (!properties)
        return std::optional<Record>();
    Record record;
    record.id = recordId;
    // Keys are the upper-cased NAMEs. A NAME that appears twice keeps the later row's DATA, since
    // QHash::insert replaces the value.
    for (const SqlRow &row : properties)
        record.properties.insert(upperCase(row.text(1)), row.text(2));
    return std::optional<Record>(std::move(record));
}

Step Workspaces::writeProperties(qint32 recordId,
    const std::vector<workspace_sql::Property> &properties, const QHash<QString, QString> &present)
{
    SqlRunner &sql = m_context.sql;
    for (const workspace_sql::Property &property : properties) {
        // Rows are written in vector order, each under a new key. A NAME already in present is
        // left alone, which is how a partial record is completed.
        if (present.contains(property.name))
            continue;
        const qint32 id = newKey();
        if (id == 0)
            return Step::Stop;
        // A false exec result stops the loop; rows written earlier in this call are not undone
        // here.
        if (!sql.exec(workspace_sql::insertProperty(id, property, recordId))) {
            m_context.feedback.WriteLog(u"Error: Unable to write the workspace property "_s
                + property.name + u" in library "_s + m_context.connection.Lib()->Name());
            m_context.feedback.WriteLog(dashLine());
            return Step::Stop;
        }
    }
    return Step::GoOn;
}

void Workspaces::trapped(const ErrorInfo &error)
{
    m_context.feedback.WriteLog(u"AddToWorkspace:"_s);
    m_context.feedback.ReportError(error);
}

Step Workspaces::readFailed(
    const QString &what, const QString &userId, const std::optional<ErrorInfo> &lost)
{
    // When the read raised, its error is reported through trapped instead of the generic line
    // below.
    if (lost) {
        trapped(*lost);
        return Step::Stop;
    }
    m_context.feedback.WriteLog(u"Error: Unable to read "_s + what + u" for user "_s + userId
        + u" in library "_s + m_context.connection.Lib()->Name());
    m_context.feedback.WriteLog(dashLine());
    return Step::Stop;
}

qint32 Workspaces::newKey()
{
    const qint32 id = m_context.sql.NewSystemKey();
    // A zero key means none could be made; every caller stops on it, so the line is logged once
    // here.
    if (id == 0)
        m_context.feedback.WriteLog(dashLine());
    return id;
}

bool FolderEngine::AddToWorkspace(const QString &WorkspaceItem, qint32 DocNumber,
    const QString &User_ID, const QString &WorkspaceName, const QString &Folder_Library)
{
    // A Workspaces is built for each call around the engine's cache, holds and deferral, so only
    // what those hold carries from one call to the next.
    return Workspaces(m_context, m_workspaceCache, m_libraryHolds, m_workspaceDeferral)
        .AddToWorkspace(WorkspaceItem, DocNumber, User_ID, WorkspaceName, Folder_Library);
}

} // namespace tarnwell
