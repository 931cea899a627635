/*
 * Files a document or folder into a parent folder, where the two may sit in different libraries.
 * AddFolderItem checks the call and bundles its values into a Call, then runs file(), which any
 * exception turns into a reported failure. file() works through a fixed order: folder rights,
 * already-filed check, the marks, the remote-save right, the item's profile, rights on item and
 * parent, and a search for an unnumbered row. Only then does it journal the filing, add the item
 * and save the parent, and finish() runs the follow-ups. The connection's current library and the
 * engine's shared folder and profile slots change between steps, so each step relies on the one
 * before it.
 */
#include "folders/filing.h"

#include "dm/dm_objects.h"
#include "folders/filing_sql.h"
#include "folders/folder_rights.h"
#include "services/dm_session.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/scope_guards.h"
#include "services/sql_runner.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// The number of trustees of a profile, when its trustee list can be read.
std::optional<int> trusteeCount(dm::DMProfile &profile)
{
    // Trustees() or Count() throwing a DMError gives nothing rather than ending the add, so
    // addItem simply skips its trustee log lines.
    try {
        return profile.Trustees()->Count();
    } catch (const dm::DMError &) {
        return std::nullopt; // the list is not available: its lines are left out
    }
}

} // namespace

// Walks the DM session's libraries, which are counted from 1, and returns the first whose name
// matches ignoring letter case: "main" finds "MAIN". Gives nullptr when none matches.
std::shared_ptr<dm::DMLibrary> sessionLibrary(const DmContext &context, const QString &name)
{
    dm::DMLibraries *libs = context.dm.Libs();
    // A session with no library list gives a count of 0, so the loop is skipped and nullptr is
    // returned.
    const int count = libs ? libs->Count() : 0;
    for (int i = 1; i <= count; ++i) {
        std::shared_ptr<dm::DMLibrary> lib = libs->Item(i);
        if (lib->Name().compare(name, Qt::CaseInsensitive) == 0)
            return lib;
    }
    return nullptr;
}

// The values of one call.
struct Filing::Call {
    qint32 docNumber = 0;
    qint32 parent = 0;
    QString docType;
    QString folderLibrary;
    QString documentLibrary;
    // Only SyncMode::Sync makes followUps run SyncData, and a failing SyncData then stops the
    // filing.
    SyncMode sync = SyncMode::Sync;
    bool filed = false; // the parent's folder-item rows hold the item
    bool listedInParent = false; // the item's own profile names the parent among its folders
    qint32 unnumberedRow = 0; // the row DM wrote for the item without its number; 0: none
    QString itemName; // the item's name, as DM shows it in the folder
    // Taken before anything is written: the parent's last folder-item row (the remote repair looks
    // only at rows after it) and the item's last activity row (the clean-up removes only rows
    // after it). Nothing: not taken, and that step does nothing.
    std::optional<qint32> lastItemRow;
    std::optional<qint32> activityMark;

    // Only an exact "F" marks a folder; any other type, "f" included, is added as a document.
    bool isFolder() const { return docType == u"F"_s; }
    // Library names are compared exactly here: a name in another letter case is handled as
    // another library.
    bool remote() const { return folderLibrary != documentLibrary; }
};

// Fails when the session is not ready or either number is 0. Filing a folder into itself within
// one library succeeds without doing anything.
bool Filing::AddFolderItem(qint32 DocNumber, qint32 Parent, const QString &DocType,
    const QString &Folder_Library, const QString &Document_Library, SyncMode sync)
{
    if (!context.sessionReady(u"AddFolderItem"_s))
        return false;
    if (DocNumber == 0 || Parent == 0)
        return false;
    // Both the library names and the numbers must match exactly; the same number in two libraries
    // is filed as usual.
    if (Folder_Library == Document_Library && DocNumber == Parent)
        return true;

    Call call;
    call.docNumber = DocNumber;
    call.parent = Parent;
    call.docType = DocType;
    call.folderLibrary = Folder_Library;
    call.documentLibrary = Document_Library;
    call.sync = sync;
    const EntryLibrary entry(context.connection);
    // The slots are emptied before and after the work, so no folder or profile object left by
    // another call is used or kept.
    emptySlots();

    bool result = false;
    // Every exception, including the DMError that addItem throws when the document library is not
    // in the session, is reported through WriteFailure under "AddFolderItem" and gives false.
    try {
        result = file(call);
    } catch (...) {
        trapped(TrappedError());
        result = false;
    }

    emptySlots();
    context.separator();
    return result;
}

bool Filing::file(Call &call)
{
    LibraryConnection &connection = context.connection;
    // The folder library must be current first, because the rights check and the filed-count query
    // in alreadyFiled run against it.
    if (!connection.ConnectLibrary(call.folderLibrary)) {
        context.log(u"Error: Unable to connect to library "_s + call.folderLibrary);
        return false;
    }
    dm::DMLibrary *lib = connection.Lib();
    if (!holdsFolderRights(*lib)) {
        context.log(folderRightsRefusal(lib->UserName(), lib->Name()));
        context.separator();
        return false;
    }
    if (alreadyFiled(call) == Step::Stop)
        return false;
    // An item already in the folder's rows is never added again; at most an earlier run's
    // unfinished follow-ups are completed.
    if (call.filed)
        return completeUnfinished(call);
    // The marks must be taken before anything is written. takeMarks also leaves the document
    // library connected, which openItem needs.
    if (takeMarks(call) == Step::Stop)
        return false;
    if (call.remote() && !libraryRight(*connection.Lib(), u"User.SaveToRemoteLibrary"_s)) {
        context.log(u"Error: "_s + connection.Lib()->UserName()
            + u" does not have rights to save folders to the (remote) Library "_s
            + call.folderLibrary + u" from library "_s + connection.Lib()->Name());
        context.separator();
        return false;
    }
    if (openItem(call) == Step::Stop)
        return false;
    // The item's own profile already lists this parent, so the call succeeds without adding a row
    // or running the follow-ups.
    if (call.listedInParent)
        return true;
    // The order matters. The first check sees the item in profileObject; openParent then replaces
    // it with the parent folder, so the second check is on the parent.
    if (holdsRights(*profileObject, false) == Step::Stop || openParent(call) == Step::Stop
        || holdsRights(*profileObject, true) == Step::Stop || unnumberedRow(call) == Step::Stop)
        return false;
    // A row left by a failed remote repair is given its number instead of being added a second
    // time.
    if (call.unnumberedRow != 0)
        return completeUnnumbered(call, call.unnumberedRow);
    // The filing is journaled before the add, so a run that stops after DM writes the row can be
    // completed by a later call through completeUnfinished.
    if (noteFiling(call) == Step::Stop || addItem(call) == Step::Stop
        || saveParent(call) == Step::Stop)
        return false;
    return finish(call);
}

// For a remote filing, reads the parent's last folder-item row while the folder library is still
// connected, with 0 when the folder has no rows. Then it switches to the document library and,
// only when CheckLogMethod is 0, reads the item's last activity row. When a mark is not taken it
// stays empty, and the repair or clean-up that uses it does nothing.
Step Filing::takeMarks(Call &call)
{
    if (call.remote()) {
        const SqlLookup<double> last
            = context.sql.firstNumber(filing_sql::lastItemRow(call.parent));
        if (!last.ok)
            return readFailed(
                lostRead(last), u"read the items of folder #"_s + formatWhole(call.parent));
        call.lastItemRow = qint32(last.value.value_or(0));
    }

    if (!context.connection.ConnectLibrary(call.documentLibrary)) {
        context.log(u"Error: Unable to connect to library "_s + call.documentLibrary);
        return Step::Stop;
    }
    if (engine.options().CheckLogMethod == 0) {
        const SqlLookup<double> last
            = context.sql.firstNumber(filing_sql::lastActivity(call.docNumber));
        if (!last.ok)
            return readFailed(lostRead(last),
                u"read the Activitylog entries of document #"_s + formatWhole(call.docNumber));
        call.activityMark = qint32(last.value.value_or(0));
    }
    return Step::GoOn;
}

// An item from another library is not counted as filed while its row lacks its number, so a
// call after a failed repair would file it a second time: the row DM wrote then is found by its
// library and name instead.
Step Filing::unnumberedRow(Call &call)
{
    // Within one library DM writes the number itself, so there is no unnumbered row to look for.
    if (!call.remote())
        return Step::GoOn;
    const SqlLookup<double> row = context.sql.firstNumber(
        filing_sql::unnumberedItemRows(call.parent, call.documentLibrary, call.itemName));
    if (!row.ok)
        return readFailed(
            lostRead(row), u"read the items of folder #"_s + formatWhole(call.parent));
    // 0 means no such row was found, and file() goes on to a normal add.
    call.unnumberedRow = qint32(row.value.value_or(0));
    return Step::GoOn;
}

// Writes the item's number into the row found by unnumberedRow, then runs the follow-ups. The
// activity mark comes from the journal when an earlier run noted this filing, and otherwise it is
// the mark takeMarks just took. The journal entry is closed only when one existed.
bool Filing::completeUnnumbered(Call &call, qint32 rowId)
{
    context.log(u"Folder Item "_s + formatWhole(rowId) + u" of item #"_s
        + formatWhole(call.docNumber) + u" in folder #"_s + formatWhole(call.parent)
        + u" has no Document # - completing it"_s);
    emptySlots();
    if (!context.sql.exec(filing_sql::setItemNumber(call.docNumber, rowId))) {
        statementFailed(u"write the Document # of folder item "_s + formatWhole(rowId));
        return false;
    }
    // Because it is reset, repairRemoteItem returns at once in the follow-ups.
    call.lastItemRow.reset(); // the row is repaired: nothing is left for the repair to find
    const std::optional<PendingFiling> noted = notedEarlier(call);
    if (noted)
        call.activityMark = noted->activityMark;
    if (followUps(call) == Step::Stop)
        return false;
    if (noted)
        engine.filingJournal()->completed(pendingOf(call));
    return true;
}

// Gives nothing when the engine has no filing journal, so callers then behave as if nothing was
// noted.
std::optional<PendingFiling> Filing::notedEarlier(const Call &call)
{
    FilingJournal *journal = engine.filingJournal();
    return journal ? journal->unfinished(pendingOf(call)) : std::nullopt;
}

// Packs the call's numbers, libraries and current marks into a journal entry, with its last member
// left default-constructed.
PendingFiling Filing::pendingOf(const Call &call)
{
    return { call.docNumber, call.parent, call.folderLibrary, call.documentLibrary,
        call.lastItemRow, call.activityMark, {} };
}

// Without a journal, filing goes on unrecorded. A journal that refuses the note stops the call
// before DM writes anything.
Step Filing::noteFiling(const Call &call)
{
    FilingJournal *journal = engine.filingJournal();
    if (!journal || journal->note(pendingOf(call)))
        return Step::GoOn;
    context.log(u"Error: Unable to note the filing of item #"_s + formatWhole(call.docNumber)
        + u" into folder #"_s + formatWhole(call.parent) + u" - it is not filed"_s);
    return Step::Stop;
}

// An item found filed is left as it is, unless an earlier run noted its filing and stopped
// before the work that follows the row: that work is done now, with the marks taken then.
bool Filing::completeUnfinished(Call &call)
{
    const std::optional<PendingFiling> noted = notedEarlier(call);
    if (!noted)
        return true;
    context.log(u"Completing the filing of item #"_s + formatWhole(call.docNumber)
        + u" into folder #"_s + formatWhole(call.parent) + u" that an earlier run began"_s);
    // No marks were taken in this run, because file() reaches here before takeMarks, so the
    // earlier run's marks are the only ones available.
    call.lastItemRow = noted->lastItemRow;
    call.activityMark = noted->activityMark;
    if (followUps(call) == Step::Stop)
        return false;
    // The journal exists here, because notedEarlier gives nothing without one.
    engine.filingJournal()->completed(pendingOf(call));
    return true;
}

// Sets call.filed when the parent's folder-item rows already count the item, with a count of 2 as
// filed as 1. It stops only on a failed read.
Step Filing::alreadyFiled(Call &call)
{
    const QString current = context.currentLibraryName();
    context.status(u"Checking Folder_Item table to determine whether item #"_s
        + formatWhole(call.docNumber) + u" in library "_s + call.documentLibrary
        + u" exists in folder #"_s + formatWhole(call.parent) + u" in library "_s + current);
    // The document library goes into the query only for a non-folder item from another library;
    // folders and local items are counted with an empty library name.
    const SqlLookup<double> count = context.sql.firstNumber(filing_sql::filedCount(call.docNumber,
        call.parent, !call.isFolder() && call.remote() ? call.documentLibrary : QString()));
    // Filed again on an unread count, the item could stand twice in the folder.
    if (!count.ok)
        return readFailed(
            lostRead(count), u"read the items of folder #"_s + formatWhole(call.parent));
    // No row, or a count below 1, means the item is not filed.
    if (count.value.value_or(0) < 1)
        return Step::GoOn;
    context.log(u"Folder_Item #"_s + formatWhole(call.docNumber) + u" in library "_s
        + call.documentLibrary + u" exists in folder #"_s + formatWhole(call.parent)
        + u" in library "_s + current);
    call.filed = true;
    return Step::GoOn;
}

// Opens the item's profile in the document library. A null object or a DocNumber of 0 counts as
// failure. It also keeps the item's name for unnumberedRow and checks whether the item's own
// parent list already holds this folder.
Step Filing::openItem(Call &call)
{
    engine.CDoc(call.documentLibrary);
    dm::DMLibrary *lib = context.connection.Lib();
    context.log(u"Opening profile object #"_s + formatWhole(call.docNumber) + u" in library "_s
        + lib->Name());
    profileObject = lib->OpenProfile(call.docNumber);
    if (!profileObject) {
        context.log(u"Error: Unable to open child Profile object #"_s + formatWhole(call.docNumber)
            + u" for AddFolderItem in library "_s + lib->Name());
        return Step::Stop;
    }
    if (profileObject->DocNumber() == 0) {
        context.log(u"Error: Unable to assign child Profile object #"_s
            + formatWhole(call.docNumber) + u" for AddFolderItem in library "_s + lib->Name());
        return Step::Stop;
    }
    context.log(u"Profile object #"_s + formatWhole(profileObject->DocNumber())
        + u" opened in library "_s + profileObject->Library()->Name());
    call.itemName = profileObject->Name();

    const std::shared_ptr<dm::DMFolderList> parents = profileObject->ParentFolders();
    for (const dm::DMFolderList::NotSearched &library : parents->LibrariesNotSearched()) {
        // firstTimeNotSearched keeps the warning for a library it has already seen from being
        // logged again.
        if (engine.firstTimeNotSearched(library.library))
            context.log(u"Warning: Library "_s + library.library + u" cannot be read ("_s
                + library.reason + u") - items filed in its folders are not looked for there"_s);
    }
    const int count = parents->Count();
    if (count == 0)
        return Step::GoOn;
    context.status(u"Checking "_s + formatWhole(count) + u" parent folder(s) to determine "_s
        + u"whether item #"_s + formatWhole(call.docNumber) + u" already exists in folder #"_s
        + formatWhole(call.parent));
    for (int i = 1; i <= count; ++i) {
        const std::shared_ptr<dm::DMFolder> entry = parents->Item(i);
        const QString library = entry->Library()->Name();
        // Here the folder library is compared ignoring case, unlike remote(), so both the number
        // and the library must match.
        if (entry->DocNumber() != call.parent
            || library.compare(call.folderLibrary, Qt::CaseInsensitive) != 0)
            continue;
        context.log(u"Folder item "_s + formatWhole(call.docNumber)
            + u" already exists in folder #"_s + formatWhole(entry->DocNumber())
            + u" in folder library "_s + library + u" ("_s + entry->Name() + u")"_s);
        call.listedInParent = true;
        return Step::GoOn;
    }
    return Step::GoOn;
}

// Reconnects the folder library, opens the parent folder into folderObject, and points
// profileObject at it as well.
Step Filing::openParent(Call &call)
{
    // Emptying the slots first drops the item's profile object opened by openItem before the
    // parent takes its place.
    emptySlots();
    LibraryConnection &connection = context.connection;
    if (!connection.ConnectLibrary(call.folderLibrary)) {
        context.log(u"Error: Unable to connect to library "_s + call.folderLibrary);
        return Step::Stop;
    }
    engine.CDoc(call.folderLibrary);
    dm::DMLibrary *lib = connection.Lib();
    context.status(u"Opening Parent folder object #"_s + formatWhole(call.parent)
        + u" in library "_s + lib->Name());
    folderObject = lib->OpenFolder(call.parent);
    if (!folderObject) {
        context.log(u"Error: Unable to open parent folder object #"_s + formatWhole(call.parent)
            + u" for AddFolderItem in library "_s + lib->Name());
        return Step::Stop;
    }
    if (folderObject->DocNumber() == 0) {
        context.log(u"Error: Unable to assign parent folder object #"_s + formatWhole(call.parent)
            + u" for AddFolderItem in library "_s + lib->Name());
        return Step::Stop;
    }
    context.log(u"Parent folder object #"_s + formatWhole(folderObject->DocNumber())
        + u" opened for AddFolderItem in library "_s + folderObject->Library()->Name());
    profileObject = folderObject;
    return Step::GoOn;
}

// The operator's rights on a profile. A DM call that fails here does not end the filing: an
// unreadable "$DEFAULT_RIGHTS" counts as secured, an unreadable trustee list as no entry, an
// unreadable CanControlAccess as insufficient rights.
Step Filing::holdsRights(dm::DMProfile &profile, bool parentFolder)
{
    // Only a CanControlAccess that is false, or unreadable, stops the filing. An unsecured profile
    // or a missing trustee entry goes on, the latter after an error line.
    const QString noun = parentFolder ? u"folder"_s : u"item"_s;
    QString user;
    // On failure the user name stays empty, and the trustee look-up below is made with that empty
    // name.
    bool named = true;
    try {
        user = profile.Library()->UserName();
    } catch (const dm::DMError &) {
        named = false; // texts naming the user are skipped
    }
    const QString about = u" to "_s + noun + u" #"_s + formatWhole(profile.DocNumber());
    if (named)
        context.status(u"Checking rights for "_s + user + about);

    double defaultRights = 1;
    try {
        // leadingNumber reads the number at the start of the text: "0" marks the profile as
        // unsecured, and any other leading number as secured.
        defaultRights
            = leadingNumber(profile.Columns()->Item(u"$DEFAULT_RIGHTS"_s)->Value().toString());
    } catch (const dm::DMError &) {
        defaultRights = 1; // unreadable: treated as secured, so the trustees decide
    }
    if (defaultRights == 0) {
        context.log((parentFolder ? u"Folder #"_s : u"Document #"_s)
            + formatWhole(profile.DocNumber()) + u" is not secured"_s);
        return Step::GoOn;
    }

    std::shared_ptr<dm::DMTrusteeEntry> entry;
    try {
        entry = profile.Trustees()->Lookup(user);
    } catch (const dm::DMError &) {
        entry.reset(); // a failing look-up tells no more than a missing entry
    }
    if (!entry) {
        context.log(u"Error: Unable to determine rights for "_s + user + about);
        return Step::GoOn;
    }
    bool canControl = false;
    try {
        canControl = entry->CanControlAccess();
    } catch (const dm::DMError &) {
        canControl = false;
    }
    if (canControl) {
        context.log(u"User "_s + user + u" appears to have sufficient rights"_s + about);
        return Step::GoOn;
    }
    context.log(u"Error: User "_s + user + u" has insufficient rights"_s + about);
    return Step::Stop;
}

// Takes the document library from the session by name instead of the connection, and throws a
// DMError when it is absent. A document is added with AddDocument and a folder with AddSubfolder.
// A null object or a DocNumber of 0 leaves added false, and the parent's LastError is then logged.
Step Filing::addItem(Call &call)
{
    engine.CDoc(call.documentLibrary);
    const std::shared_ptr<dm::DMLibrary> lib = sessionLibrary(context, call.documentLibrary);
    if (!lib) {
        const ErrorInfo error = ObjectNotSetError(u"AddFolderItem"_s);
        throw dm::DMError(error.number, error.source, error.description);
    }

    dm::DMFolder &parent = *folderObject;
    const QString parentPart = u" to folder #"_s + formatWhole(parent.DocNumber()) + u" "_s
        + quoted(parent.Name()) + u" in library "_s + parent.Library()->Name();
    // Builds the shared log text: item number, quoted name and library, followed by the parent
    // part.
    const auto itemPart = [&](dm::DMProfile &item) {
        return formatWhole(item.DocNumber()) + u" "_s + quoted(item.Name()) + u" in library "_s
            + item.Library()->Name() + parentPart;
    };

    bool added = false;
    if (!call.isFolder()) {
        context.status(u"Setting document object #"_s + formatWhole(call.docNumber));
        std::shared_ptr<dm::DMProfile> item = lib->OpenProfile(call.docNumber);
        if (item && item->DocNumber() != 0) {
            const std::optional<int> trustees = trusteeCount(*item);
            if (trustees)
                context.log(
                    u"Profile object set with "_s + formatWhole(*trustees) + u" trustees"_s);
            context.status(u"Adding folder item #"_s + itemPart(*item));
            added = parent.AddDocument(item);
            if (added && trustees)
                context.log(
                    u"Profile added to folder with "_s + formatWhole(*trustees) + u" trustees"_s);
        }
    } else {
        context.status(u"Setting folder object #"_s + formatWhole(call.docNumber)
            + u" in library "_s + lib->Name());
        std::shared_ptr<dm::DMFolder> item = lib->OpenFolder(call.docNumber);
        if (item && item->DocNumber() != 0) {
            context.status(u"Adding subfolder #"_s + itemPart(*item));
            added = parent.AddSubfolder(item);
        }
    }
    if (added)
        return Step::GoOn;

    const QString what = u"Unable to add item #"_s + formatWhole(call.docNumber) + u" to folder #"_s
        + formatWhole(call.parent) + u" "_s + quoted(parent.Name());
    const dm::DMLastError error = parent.LastError();
    // An error number of 0 means DM gave no error details, so only the description is logged.
    context.log(error.ErrorNumber() != 0 ? u"Error: #"_s + formatWhole(error.ErrorNumber())
                + u"  ("_s + error.ErrorText() + u") "_s + what
                                         : u"Error: "_s + what);
    return Step::Stop;
}

Step Filing::saveParent(Call &)
{
    dm::DMFolder &parent = *folderObject;
    context.status(u"Saving profile object for folder "_s + quoted(parent.Name())
        + u" in library "_s + parent.Library()->Name());
    // Saves the parent with the engine's save mode. On failure it logs the parent's LastError, or
    // a fixed text when its number is 0.
    if (parent.Save(engine.SaveMode()))
        return Step::GoOn;
    const dm::DMLastError error = parent.LastError();
    context.log(error.ErrorNumber() != 0
            ? u"Error: #"_s + formatWhole(error.ErrorNumber()) + u" "_s + error.ErrorText()
            : u"Error: Unable to save profile object for folder"_s);
    return Step::Stop;
}

bool Filing::finish(Call &call)
{
    // The parent's number and library are read from the saved object, so VDoc checks the folder as
    // DM stored it.
    const qint32 parentNumber = folderObject->DocNumber();
    const QString parentLibrary = folderObject->Library()->Name();
    context.log(u"Folder object saved to #"_s + formatWhole(parentNumber) + u" in library "_s
        + parentLibrary);
    emptySlots();
    // A failing VDoc on the parent ends the call before any follow-up, including the activity
    // clean-up.
    if (!engine.VDoc(parentLibrary, parentNumber))
        return false;
    return followUps(call) == Step::GoOn;
}

Step Filing::followUps(Call &call)
{
    LibraryConnection &connection = context.connection;
    // A failed sort is logged but does not stop the follow-ups.
    if (!engine.SortFolders(call.parent, call.folderLibrary)) {
        context.log(u"Error: Unable to sort the parent folder "_s + call.folderLibrary);
        context.separator();
    }
    if (call.sync == SyncMode::Sync
        && !engine.SyncData(
            call.parent, call.docNumber, call.folderLibrary, call.documentLibrary, call.docType)) {
        context.log(u"Error: Unable to process Inherit Metadata Option"_s);
        return Step::Stop;
    }
    // InheritSecurity runs only when CheckSecurityMatch is 1, and its result is not checked.
    if (engine.options().CheckSecurityMatch == 1) {
        context.log(u"Processing InheritSecurity on document #"_s + formatWhole(call.docNumber)
            + u" from parent #"_s + formatWhole(call.parent) + u" (DOCTYPE = '"_s + call.docType
            + u"')"_s);
        engine.InheritSecurity(
            call.docNumber, call.parent, call.folderLibrary, call.documentLibrary);
    }
    if (!engine.VDoc(call.documentLibrary, call.docNumber))
        return Step::Stop;

    // The remote repair queries the folder library's rows, so that library must be current.
    if (!connection.ConnectLibrary(call.folderLibrary)) {
        context.log(u"Error: Unable to connect to library "_s + call.folderLibrary);
        return Step::Stop;
    }
    if (call.remote() && repairRemoteItem(call) == Step::Stop)
        return Step::Stop;
    // The activity clean-up runs on the document library, because that is where the mark was
    // taken.
    if (!connection.ConnectLibrary(call.documentLibrary)) {
        context.log(u"Error: Unable to connect to library "_s + call.documentLibrary);
        return Step::Stop;
    }
    if (engine.options().CheckLogMethod == 0 && call.activityMark) {
        context.status(u"Clearing Activitylog entries for document #"_s
            + formatWhole(call.docNumber) + u" generated by Tarnwell"_s);
        // Removes the item's activity rows after the mark, passing the database engine, the
        // operator's user name and the client clock's date. With a mark of 120, only rows after
        // row 120 are removed.
        if (!context.sql.exec(filing_sql::activityCleanup(connection.DatabaseEngine(),
                call.docNumber, connection.Lib()->UserName(), context.clock.now().date(),
                *call.activityMark))) {
            statementFailed(
                u"clear the Activitylog entries for document #"_s + formatWhole(call.docNumber));
            return Step::Stop;
        }
    }
    context.status(u"Folder Item #"_s + formatWhole(call.docNumber)
        + u" successfully added to folder #"_s + formatWhole(call.parent) + u"."_s);
    return Step::GoOn;
}

// The row DM added for this item is the parent's first row after the mark taken before the add,
// wherever the display order puts it.
Step Filing::repairRemoteItem(Call &call)
{
    SqlRunner &sql = context.sql;
    context.status(u"Verifying that the Document # in "_s + call.documentLibrary
        + u" has been inserted for the new Folder Item in "_s + call.folderLibrary);
    // No mark means either a local filing or a row already repaired by completeUnnumbered.
    if (!call.lastItemRow)
        return Step::GoOn;
    const SqlResult last = sql.query(filing_sql::itemRowsAfter(call.parent, *call.lastItemRow));
    if (!last)
        return readFailed(
            lostRead(last), u"read the items of folder #"_s + formatWhole(call.parent));
    if (last.empty())
        return Step::GoOn;
    // Columns 1 and 2 of the first row after the mark are read as the row's id and its Document #.
    const qint32 rowId = qint32(last.row(0).number(1));
    const qint32 rowNumber = qint32(last.row(0).number(2));
    context.log(u"Document #"_s + formatWhole(rowNumber) + u" current set for Folder Item "_s
        + formatWhole(rowId));
    // A missing id, or a row that already has a number, is left as it is.
    if (rowId == 0 || rowNumber != 0)
        return Step::GoOn;
    context.log(u"Inserting Document # for the new Folder Item"_s);
    if (!sql.exec(filing_sql::setItemNumber(call.docNumber, rowId))) {
        statementFailed(u"write the Document # of folder item "_s + formatWhole(rowId));
        return Step::Stop;
    }
    return Step::GoOn;
}

void Filing::trapped(const ErrorInfo &error)
{
    context.feedback.WriteFailure(u"AddFolderItem"_s, error);
}

// Error details lost by the runner are reported through WriteFailure; otherwise the step that
// failed is logged with the current library. Either way the step stops.
Step Filing::readFailed(const std::optional<ErrorInfo> &lost, const QString &what)
{
    if (lost)
        trapped(*lost);
    else
        statementFailed(what);
    return Step::Stop;
}

void Filing::statementFailed(const QString &what)
{
    context.log(u"Error: Unable to "_s + what + u" in library "_s + context.currentLibraryName());
}

// The unnamed qint32 argument is ignored. Each call builds a fresh Filing over the engine, its
// context, both shared object slots and a callback that empties them.
bool FolderEngine::AddFolderItem(qint32 DocNumber, qint32 Parent, const QString &DocType, qint32,
    const QString &Folder_Library, const QString &Document_Library, SyncMode sync)
{
    Filing filing({ *this, m_context, m_folderObject, m_profileObject, [this] { emptySlots(); } });
    return filing.AddFolderItem(DocNumber, Parent, DocType, Folder_Library, Document_Library, sync);
}

} // namespace tarnwell
