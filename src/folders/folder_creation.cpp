/*
 * Creates a DM folder for CreateFolder, or completes one already there, and logs each step.
 * CreateFolder fills a Call with the inputs and the values found along the way, runs create inside
 * a catch-all, then empties the engine's object slots and, when a number was given but the result
 * is 0, hands that folder to discardUnfinished. create checks rights, looks for an existing
 * folder, makes the folder through the DM objects held in folderObject and profileObject, then
 * rewrites its rows through SQL: profile data, root object, security, filing under the parent,
 * trustees and the activity log. Each step answers Step::Stop to end the call with 0.
 */
#include "folders/folder_creation.h"

#include "dm/dm_objects.h"
#include "folders/filing.h"
#include "folders/filing_sql.h"
#include "folders/folder_engine.h"
#include "folders/folder_rights.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/scope_guards.h"
#include "services/sql_runner.h"
#include "services/sql_text.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

#include <QHash>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// The rights value written for the owner, and for profile-level security when the parent gave
// neither author nor typist.
constexpr qint32 kFullRights = 255;

} // namespace

QString singleBlanks(const QString &name)
{
    QString result = name;
    // The search resumes at `at`, not past it, so a run of four blanks takes three removals and
    // leaves one; only spaces are touched.
    for (qsizetype at = result.indexOf(u"  "_s); at >= 0; at = result.indexOf(u"  "_s, at))
        result.remove(at, 1);
    return result;
}

// The values of one call.
struct FolderCreation::Call {
    // The name as given; create replaces call.name by its cleaned form only after the rights
    // check.
    QString rawName;
    QString name; // after the blank clean-up: the only form used from then on
    qint32 parent = 0;
    QString docForm;
    qint32 isPublic = 0;
    QString library;
    QString owner;
    qint32 projectSid = 0;
    // Points at the CreateFolder argument, so it is valid only while that call runs;
    // projectTrustees reads it.
    const TrusteeList *trustees = nullptr;
    SyncMode sync = SyncMode::Sync;

    qint32 found = 0; // a folder of the name that is there already
    qint32 created = 0; // the number DM gave the new folder, once its profile is saved
    QString operatorId;
    // People SYSTEM_ID of the owner, 0 when not found; 0 turns off the owner's own security
    // writes.
    qint32 ownerSid = 0;
    qint32 operatorSid = 0;
    // Empty when the parent's profile row was not found; passed to subFolderProfile as it is.
    std::optional<creation_sql::ParentProfile> parentProfile;
    // Taken from the parent's profile; a non-zero author or typist replaces the owner in
    // defaultSecurity and lowers a public sub-folder's profile-level security to 1.
    qint32 author = 0;
    qint32 typist = 0;
    qint32 form = 0;
};

qint32 FolderCreation::CreateFolder(const QString &Folder_Name, qint32 Parent,
    const QString &DocForm, qint32 IsPublic, const QString &Folder_Library, const QString &OwnerID,
    qint32 Project_SID, const TrusteeList &Trustees, SyncMode sync)
{
    // A name of only blanks is refused before the session is checked, with nothing created.
    if (trimBlanks(Folder_Name).isEmpty()) {
        context.log(u"Folder Name is not specified"_s);
        context.separator();
        return 0;
    }
    if (!context.sessionReady(u"CreateFolder"_s))
        return 0;

    Call call;
    call.rawName = Folder_Name;
    call.name = Folder_Name;
    call.parent = Parent;
    call.docForm = DocForm;
    call.isPublic = IsPublic;
    call.owner = OwnerID;
    call.projectSid = Project_SID;
    call.trustees = &Trustees;
    call.sync = sync;
    const EntryLibrary entry(context.connection);
    // An empty Folder_Library means the library the session is on when the call comes in.
    call.library = Folder_Library.isEmpty() ? entry.name() : Folder_Library;

    qint32 result = 0;
    // Any raise from create ends here: it is reported through trapped and the result is 0, so the
    // clean-up below still runs.
    try {
        result = create(call);
    } catch (...) {
        trapped(call, TrappedError());
        result = 0;
    }

    // Runs on every way out of create, a raise included, so no DM object outlives the call.
    emptySlots();
    // A number given but a result of 0 means a later step stopped, e.g. created 1234 then a failed
    // security write leaves 1234 to discard. A found folder whose completion stops does not come
    // here, since completeFound gives back the earlier call.created.
    if (result == 0 && call.created != 0)
        discardUnfinished(call);
    context.separator();
    return result;
}

qint32 FolderCreation::create(Call &call)
{
    // The rights check needs only the library and parent; the name is cleaned after it, and from
    // here only call.name is used.
    if (hasRights(call) == Step::Stop)
        return 0;
    call.name = singleBlanks(call.rawName);

    // A root folder is looked for later, through findExisting, once the folder's own library is
    // current.
    if (call.parent != 0) {
        // Looked for in the entry library, before any switch.
        context.status(u"Checking for existence of folder "_s + quoted(call.name)
            + u" in library "_s + call.library);
        context.separator();
        if (notClaimed(call, creation_sql::folderUnderParent(call.parent, call.library, call.name),
                u"the items of parent folder #"_s + formatWhole(call.parent))
            == Step::Stop)
            return 0;
        // A folder found under the parent is not made again: the call completes it and answers its
        // number, or 0 when completion stops.
        if (call.found != 0) {
            context.log(u"Folder "_s + quoted(call.name) + u" already exists in parent folder #"_s
                + formatWhole(call.parent));
            context.separator();
            return completeFound(call) == Step::Stop ? 0 : call.found;
        }
        context.log(u"Folder "_s + quoted(call.name)
            + u" does not already exist in parent folder #"_s + formatWhole(call.parent));
        context.separator();
    }

    // Connecting makes the folder's library current; findExisting and the SQL after it run there.
    if (!context.connection.ConnectLibrary(call.library)) {
        context.log(u"Error: Unable to connect to library "_s + call.library);
        return 0;
    }
    // For a sub-folder this looks again, now in the folder's library, through the subFolder lookup
    // rather than the parent's items.
    if (findExisting(call) == Step::Stop)
        return 0;
    if (call.found != 0) {
        context.log(u"Folder "_s + quoted(call.name) + u" already exists as folder #"_s
            + formatWhole(call.found) + u" in parent folder #"_s + formatWhole(call.parent));
        return completeFound(call) == Step::Stop ? 0 : call.found;
    }

    context.log(u"Creating folder "_s + quoted(call.name) + u" in library "_s + call.library);
    context.log(equalsLine());
    context.log(u"Parent: "_s + formatWhole(call.parent) + u"| Form: "_s + call.docForm);
    context.separator();
    if (resolveOwner(call) == Step::Stop || makeFolder(call) == Step::Stop)
        return 0;
    const qint32 result = call.created;

    // Connects again before the SQL fix-ups, which act on the current library.
    if (!context.connection.ConnectLibrary(call.library)) {
        context.log(u"Error: unable to connect to Folder_library "_s + call.library
            + u" - cannot continue"_s);
        return 0;
    }
    if (profileFixUps(call) == Step::Stop)
        return 0;

    if (call.parent != 0) {
        context.status(u"C - Processing folder item #"_s + formatWhole(result) + u" to folder #"_s
            + formatWhole(call.parent));
        context.separator();
        // The folder is filed under its parent as type "F", with its own library as both the
        // folder's and the item's library.
        if (!engine.AddFolderItem(result, call.parent, u"F"_s, call.isPublic, call.library,
                call.library, call.sync)) {
            context.log(u"Error: Unable to add folder item #"_s + formatWhole(result)
                + u" in library "_s + call.library + u" to folder #"_s + formatWhole(call.parent)
                + u" in library "_s + call.library);
            context.separator();
            return 0;
        }
    }

    // The order matters: the owner's rights are written after filing, the trustees after that, and
    // the activity clean-up last so it sees every row this call made DM write.
    if (ownerFullRights(call) == Step::Stop || projectTrustees(call) == Step::Stop
        || activityCleanup(call) == Step::Stop)
        return 0;
    return result;
}

Step FolderCreation::hasRights(Call &call)
{
    // A library the session does not hold is not checked here; connecting to it fails later.
    const std::shared_ptr<dm::DMLibrary> lib = sessionLibrary(context, call.library);
    if (lib) {
        const bool manageRoot = libraryRight(*lib, u"User.ManageRootFolders"_s);
        const bool createFolder = libraryRight(*lib, u"User.CreateFolder"_s);
        // A sub-folder needs only User.CreateFolder; a root folder (parent 0) also needs
        // User.ManageRootFolders.
        if (createFolder && (call.parent != 0 || manageRoot))
            return Step::GoOn;
        context.log(folderRightsRefusal(lib->UserName(), lib->Name()));
        context.separator();
        return Step::Stop;
    }
    return Step::GoOn;
}

// A sub-folder is looked up through notClaimed; a root folder among the unfiled root folders of
// the current library, the first row winning when several share the name.
Step FolderCreation::findExisting(Call &call)
{
    const QString what = u"the folders named "_s + quoted(call.name);
    if (call.parent != 0)
        return notClaimed(
            call, creation_sql::subFolder(call.parent, call.library, call.name), what);

    // DM keeps a root folder's name as it was given; a public root's fix-up writes it cleaned.
    const SqlResult folders = context.sql.query(
        creation_sql::unfiledRootFolder(context.currentLibraryName(), call.name));
    if (!folders)
        return readFailed(call, lostRead(folders), what);
    const qint32 rows = folders.rowCount();
    if (rows > 1) {
        context.log(u"Warning: There are "_s + formatWhole(rows) + u" folders that have the name "_s
            + quoted(call.name) + u" - I will select the first one"_s);
        context.separator();
    }
    // No row gives 0, and create then goes on to make a new folder.
    call.found = qint32(folders.firstNumber().value_or(0));
    return Step::GoOn;
}

// Reads the first match into call.found; for a project call it reads again with a filter that
// leaves out other projects' folders, so found may change or become 0.
Step FolderCreation::notClaimed(Call &call, const QString &lookup, const QString &what)
{
    if (readNumber(call, lookup, what, call.found) == Step::Stop)
        return Step::Stop;
    if (call.found == 0 || call.projectSid == 0)
        return Step::GoOn;
    // Two projects whose names are equal once cleaned each get a folder of their own.
    const qint32 first = call.found;
    if (readNumber(call, lookup + creation_sql::notClaimedByOtherProject(call.projectSid), what,
            call.found)
        == Step::Stop)
        return Step::Stop;
    // E.g. first read 501, filtered read 0: folder 501 belongs to another project and a new folder
    // is made for this one.
    if (call.found != first) {
        context.log(u"Note: Folder #"_s + formatWhole(first) + u" "_s + quoted(call.name)
            + u" is the folder of another project - it is not used for this one"_s);
    }
    return Step::GoOn;
}

Step FolderCreation::resolveOwner(Call &call)
{
    call.operatorId = context.connection.Lib()->UserName();
    qint32 known = 0;
    if (readNumber(call, creation_sql::peopleCount(call.owner), u"the user "_s + call.owner, known)
        == Step::Stop)
        return Step::Stop;
    // An owner the people table does not know, or none at all, falls back to the session's user.
    if (known == 0)
        call.owner.clear();
    if (call.owner.isEmpty())
        call.owner = call.operatorId;
    return Step::GoOn;
}

// SaveMode and the current library are taken once; each step after newFolderObject needs what the
// earlier ones stored in folderObject, profileObject or call.created.
Step FolderCreation::makeFolder(Call &call)
{
    const int saveMode = engine.SaveMode();
    dm::DMLibrary *current = context.connection.Lib();
    if (newFolderObject(call, current) == Step::Stop || openFolderProfile(call) == Step::Stop)
        return Step::Stop;
    fillFolderProfile(call, current);
    if (saveFolderProfile(call, saveMode) == Step::Stop
        || saveFolderObject(call, saveMode) == Step::Stop)
        return Step::Stop;
    return takeFolderNumber(call);
}

Step FolderCreation::newFolderObject(Call &call, dm::DMLibrary *current)
{
    // Success is judged afterwards by folderObject alone; a library the session does not hold
    // leaves it empty and stops the step.
    ignoringFailure([&] {
        if (const std::shared_ptr<dm::DMLibrary> lib = sessionLibrary(context, call.library)) {
            context.log(
                u"Creating folder object "_s + quoted(call.name) + u" in library "_s + lib->Name());
            folderObject = lib->NewFolder();
            context.separator();
        }
    });
    if (!folderObject) {
        context.log(u"Error: Unable to open new folder "_s + quoted(call.name) + u" in "_s
            + current->Name());
        return Step::Stop;
    }
    return Step::GoOn;
}

Step FolderCreation::openFolderProfile(Call &call)
{
    dm::DMFolder &folder = *folderObject;
    context.log(u"Setting Folder Name to "_s + quoted(call.name));
    context.separator();
    folder.SetTitle(call.name);
    folder.SetName(call.name);
    QString folderLibrary;
    ignoringFailure([&] {
        folderLibrary = folder.Library()->Name();
        context.log(
            u"Opening Profile Object for "_s + folder.Name() + u" in library "_s + folderLibrary);
        // The profile slot is given the folder object, so profile and folder calls act on one DM
        // object.
        profileObject = folderObject;
        context.separator();
    });
    if (!profileObject) {
        context.log(u"Error: Unable to open folder profile object in library "_s + folderLibrary);
        return Step::Stop;
    }
    return Step::GoOn;
}

// User defaults go in first, then DOCNAME, AUTHOR_ID, TYPIST_ID, TYPE_ID and APP_ID are
// overwritten by name; every other column keeps its default.
void FolderCreation::fillFolderProfile(Call &call, dm::DMLibrary *current)
{
    dm::DMProfile &profile = *profileObject;
    ignoringFailure([&] {
        context.log(
            u"Setting Profile Defaults (if any) for this folder from the defaults of user "_s
            + current->UserName());
        profile.Columns()->SetDefaults();
        context.separator();
    });

    context.log(u"Setting profile columns"_s);
    const std::shared_ptr<dm::DMColumns> columns = profile.Columns();
    // Column indexes run from 1 to Count inclusive.
    for (int i = 1; i <= columns->Count(); ++i) {
        const std::shared_ptr<dm::DMColumn> column = columns->Item(i);
        const QString name = upperCase(column->Name());
        QString value;
        if (name == u"DOCNAME"_s)
            value = call.name;
        else if (name == u"AUTHOR_ID"_s || name == u"TYPIST_ID"_s)
            value = call.owner;
        else if (name == u"TYPE_ID"_s || name == u"APP_ID"_s)
            value = u"FOLDER"_s;
        else
            continue;
        context.log(u"Setting column "_s + column->Name() + u" to "_s + value);
        // A column that rejects its value is passed over; only the save below can stop the call.
        ignoringFailure([&] { column->SetValue(value); });
    }
    context.separator();
    ignoringFailure([&] {
        context.log(u"Form for this folder is "_s + profile.FormName());
        context.log(u"Library for this folder is "_s + profile.Library()->Name());
        context.separator();
    });
}

// A failed save logs DM's last error when it has a number, a generic line otherwise.
Step FolderCreation::saveFolderProfile(Call &call, int saveMode)
{
    dm::DMProfile &profile = *profileObject;
    const QString profileLibrary = profile.Library()->Name();
    context.log(u"Saving profile object for folder "_s + quoted(call.name) + u" in library "_s
        + profileLibrary);
    const bool saved = profile.Save(saveMode);
    context.separator();
    if (!saved) {
        const dm::DMLastError error = profile.LastError();
        context.log(error.ErrorNumber() != 0
                ? u"Error: #"_s + formatWhole(error.ErrorNumber()) + u" - "_s + error.ErrorText()
                : u"Error: Unable to save profile object for folder"_s);
        return Step::Stop;
    }
    context.log(u"Profile object saved to #"_s + formatWhole(profile.DocNumber())
        + u" in library "_s + profileLibrary);
    context.separator();
    qint32 docNumber = 0;
    ignoringFailure([&] { docNumber = profile.DocNumber(); });
    // A save that reports success but yields no number is a failure too.
    if (docNumber == 0) {
        context.log(u"Error: Unable to save profile object for folder "_s + quoted(call.name));
        return Step::Stop;
    }
    // Set before the folder object is saved, so any later stop still lets CreateFolder discard
    // this number.
    call.created = docNumber;
    context.log(u"Document #"_s + formatWhole(docNumber) + u" assigned to this folder in library "_s
        + profileLibrary);
    context.separator();
    return engine.VDoc(profileLibrary, docNumber) ? Step::GoOn : Step::Stop;
}

Step FolderCreation::saveFolderObject(Call &call, int saveMode)
{
    dm::DMFolder &folder = *folderObject;
    if (!call.name.isEmpty()) {
        if (folder.Title().isEmpty())
            folder.SetTitle(call.name);
        if (folder.Name().isEmpty())
            folder.SetName(call.name);
    }
    // Only a root folder can be public: IsPublic 1 with a parent gives a private folder, which
    // profileFixUps secures at profile level instead.
    const bool isPublic = call.isPublic == 1 && call.parent == 0;
    const QString library = folder.Library()->Name();
    context.log(u"Setting profile object #"_s + formatWhole(folder.DocNumber()) + u" for folder "_s
        + quoted(folder.Title())
        + (isPublic ? u" as Public in library "_s : u" as Private in library "_s) + library);
    folder.SetPublic(isPublic);

    context.separator();
    context.log(
        u"Saving profile object for folder "_s + quoted(call.name) + u" in library "_s + library);
    const bool folderSaved = folder.Save(saveMode);
    context.separator();
    // VDoc is checked before the save result; a failed save whose error number is 0 still goes on.
    if (!engine.VDoc(library, folder.DocNumber()))
        return Step::Stop;
    if (!folderSaved && folder.LastError().ErrorNumber() != 0) {
        context.log(u"Error: #"_s + formatWhole(folder.LastError().ErrorNumber()) + u" - "_s
            + folder.LastError().ErrorText());
        return Step::Stop;
    }
    context.log(u"Folder object saved to #"_s + formatWhole(folder.DocNumber()) + u" in library "_s
        + library);
    context.separator();
    return Step::GoOn;
}

Step FolderCreation::takeFolderNumber(Call &call)
{
    dm::DMFolder &folder = *folderObject;
    context.log(u"Identifying Folder information"_s);
    const qint32 result = folder.DocNumber();
    context.separator();
    // The DM objects are released once the number is read; every later step works through SQL
    // alone.
    emptySlots();
    if (result == 0) {
        context.log(u"Error: Document # is not set for folder "_s + quoted(call.name)
            + u" - cannot continue"_s);
        return Step::Stop;
    }
    call.created = result;
    context.log(u"Document #"_s + formatWhole(result) + u" assigned to folder "_s
        + quoted(call.name) + u" in library "_s + call.library);
    context.separator();
    return Step::GoOn;
}

Step FolderCreation::profileFixUps(Call &call)
{
    const qint32 docNumber = call.created;
    // A fix-up that touches no row leaves a folder without its marks: the creation failed.
    if (context.sql.exec(creation_sql::migrationMark(docNumber)).rowsChanged == 0) {
        context.log(
            u"Error: Unable to mark folder #"_s + formatWhole(docNumber) + u" as migrated"_s);
        return Step::Stop;
    }

    // A public root gets its profile and root display name written with the cleaned name; any
    // other folder loses a root-object row if it has one.
    if (call.isPublic == 1 && call.parent == 0) {
        context.log(
            u"Verifying Root_Object Display Name and Profile Document Name for Public Folder #"_s
            + formatWhole(docNumber));
        context.separator();
        if (context.sql.exec(creation_sql::publicRootProfile(docNumber, call.name, call.owner))
                .rowsChanged
            == 0) {
            context.log(
                u"Error: Unable to post profile information for folder "_s + cleanName(call.name));
            return Step::Stop;
        }
        if (!changedRows(creation_sql::publicRootDisplayName(docNumber, call.name)))
            return Step::Stop;
    } else {
        context.log(u"Removing Root_Object Information (if it exists) for Folder #"_s
            + formatWhole(docNumber));
        context.separator();
        if (!changedRows(creation_sql::removeRootObject(docNumber)))
            return Step::Stop;
    }

    // A failed reconnect skips the parent copy and the custom columns without stopping the call.
    if (call.parent != 0 && context.connection.ConnectLibrary(call.library)) {
        if (copyParentProfile(call) == Step::Stop)
            return Step::Stop;
        // onlyEmpty false: on a new folder every custom column gets the project's value.
        if (call.projectSid != 0 && customColumns(call, false) == Step::Stop)
            return Step::Stop;
    }
    if (defaultSecurity(call) == Step::Stop)
        return Step::Stop;

    if (call.isPublic == 1 && call.parent != 0) {
        // E.g. a parent author of 12 gives level 1; neither author nor typist from the parent
        // gives kFullRights.
        const qint32 level = (call.author != 0 || call.typist != 0) ? 1 : kFullRights;
        context.log(u"Inserting profile-level security ("_s + formatWhole(level)
            + u") for folder #"_s + formatWhole(docNumber) + u" in library "_s
            + context.currentLibraryName());
        context.separator();
        if (!changedRows(creation_sql::profileLevelSecurity(docNumber, level)))
            return Step::Stop;
    }
    return Step::GoOn;
}

Step FolderCreation::copyParentProfile(Call &call)
{
    SqlRunner &sql = context.sql;
    context.log(u"Retrieving profile information from parent #"_s + formatWhole(call.parent));
    context.separator();
    const SqlResult parentRows = sql.query(creation_sql::parentProfile(call.parent));
    if (!parentRows) {
        return readFailed(call, lostRead(parentRows),
            u"the profile of parent folder #"_s + formatWhole(call.parent));
    }
    {
        // Columns are read from 1: storage type, path, retention, author, typist, form and
        // document type.
        if (!parentRows.empty()) {
            const SqlRow &row = parentRows.row(0);
            creation_sql::ParentProfile parent;
            parent.storageType = row.text(1);
            parent.path = row.text(2);
            parent.retention = qint32(row.number(3));
            parent.author = qint32(row.number(4));
            parent.typist = qint32(row.number(5));
            parent.form = qint32(row.number(6));
            parent.documentType = qint32(row.number(7));
            call.parentProfile = parent;
            call.author = parent.author;
            call.typist = parent.typist;
            call.form = parent.form;
        } else {
            context.log(u"Warning: Unable to retrieve profile information from parent #"_s
                + formatWhole(call.parent));
        }
    }
    // A DocForm that names no known form keeps the parent's form.
    if (!call.docForm.isEmpty()) {
        qint32 form = 0;
        if (readNumber(
                call, creation_sql::formId(call.docForm), u"the form "_s + call.docForm, form)
            == Step::Stop)
            return Step::Stop;
        if (form != 0) {
            context.status(u"Setting Folder form to "_s + call.docForm);
            call.form = form;
        }
    }
    context.log(u"Setting Additional profile columns for folder #"_s + formatWhole(call.created)
        + u" "_s + quoted(call.name) + u" from parent #"_s + formatWhole(call.parent));
    context.separator();
    // Unlike the writes through changedRows, zero rows changed here stops the call.
    if (sql.exec(creation_sql::subFolderProfile(
                     call.created, call.name, call.form, call.parentProfile))
            .rowsChanged
        == 0) {
        context.log(u"Error: Unable to post profile information for folder "_s + call.name);
        return Step::Stop;
    }
    return Step::GoOn;
}

// Lists the shared custom columns, drops names that are not plain identifiers, reads the project's
// values for the rest and writes them in one update; with onlyEmpty, only where the folder's own
// value is blank.
Step FolderCreation::customColumns(Call &call, bool onlyEmpty)
{
    SqlRunner &sql = context.sql;
    const qint32 docNumber = call.created;
    context.log(
        u"Looking for any additional custom Project columns that need posting to the Profile"_s);
    context.separator();

    std::vector<creation_sql::CustomColumn> columns;
    {
        const SqlResult shared = sql.query(creation_sql::sharedCustomColumns());
        if (!shared)
            return readFailed(call, lostRead(shared), u"the custom Project columns"_s);
        context.log(formatWhole(shared.rowCount())
            + u" additional custom Project column(s) need posting to the Profile"_s);
        context.separator();
        for (const SqlRow &row : shared) {
            const QString name = trimBlanks(row.text(1));
            if (!name.isEmpty())
                columns.push_back({ name, qint32(row.number(2)), QString() });
        }
    }
    // Column names come from the library's catalogue and go into statements as they stand.
    QStringList names;
    for (auto column = columns.begin(); column != columns.end();) {
        if (sql::isPlainIdentifier(column->name)) {
            names << column->name;
            ++column;
            continue;
        }
        context.log(u"Error: Custom column "_s + quoted(column->name)
            + u" is not a plain column name - it is skipped"_s);
        column = columns.erase(column);
    }
    if (columns.empty())
        return Step::GoOn;

    {
        const SqlResult project = sql.query(creation_sql::projectValues(names, call.projectSid));
        if (!project) {
            return readFailed(call, lostRead(project),
                u"the custom values of project #"_s + formatWhole(call.projectSid));
        }
        // Values are taken from column 1 on, in the order of names; without a project row every
        // value stays empty.
        if (!project.empty())
            for (size_t i = 0; i < columns.size(); ++i)
                columns[i].value = project.row(0).text(int(i) + 1);
    }

    // All true at first: without onlyEmpty every column is written.
    std::vector<bool> empty(columns.size(), true);
    if (onlyEmpty) {
        // The folder's own values decide what is written: unread, nothing is.
        const SqlResult profile = sql.query(creation_sql::profileValues(names, docNumber));
        if (!profile) {
            return readFailed(call, lostRead(profile),
                u"the custom values of folder #"_s + formatWhole(docNumber));
        }
        const SqlRow noRow;
        const SqlRow &values = profile.empty() ? noRow : profile.row(0);
        for (size_t i = 0; i < columns.size(); ++i) {
            const QString value = trimBlanks(values.text(int(i) + 1));
            // A column of cmsType 4 whose leading number is 0 counts as empty as well.
            empty[i] = value.isEmpty() || (columns[i].cmsType == 4 && leadingNumber(value) == 0);
        }
    }

    const int engine = context.connection.DatabaseEngine();
    const QDateTime now = context.clock.now();
    QStringList assignments;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!empty[i])
            continue;
        const std::optional<QString> literal
            = creation_sql::customAssignment(engine, columns[i], now);
        // A value customAssignment cannot turn into a literal skips only that column.
        if (!literal) {
            context.log(u"Error: Value "_s + quoted(columns[i].value) + u" of custom column "_s
                + columns[i].name + u" is not a valid date or time - it is skipped"_s);
            continue;
        }
        assignments << columns[i].name + *literal;
    }
    // With nothing to write, no statement runs.
    if (!assignments.isEmpty()
        && !changedRows(creation_sql::customColumnsUpdate(docNumber, assignments)))
        return Step::Stop;
    return Step::GoOn;
}

Step FolderCreation::defaultSecurity(Call &call)
{
    const qint32 docNumber = call.created;
    context.log(u"Setting default security for folder "_s + call.name + u" in library "_s
        + context.currentLibraryName());
    context.separator();
    if (peopleSystemId(call, call.owner, call.ownerSid) == Step::Stop)
        return Step::Stop;
    // With ownerSid 0 as well, both stay 0 and no author-typist rows are written.
    if (call.author == 0 && call.typist == 0)
        call.author = call.typist = call.ownerSid;

    bool inserted = false;
    if (call.author != 0 && call.typist != 0) {
        // DM may have given the operator a row of its own already: author and typist get one
        // row each, never a second.
        if (!changedRows(creation_sql::removeTrustee(docNumber, call.author))
            || (call.typist != call.author
                && !changedRows(creation_sql::removeTrustee(docNumber, call.typist))))
            return Step::Stop;
        const std::optional<qint32> rows
            = changedRows(creation_sql::authorTypistSecurity(docNumber, call.author, call.typist));
        if (!rows)
            return Step::Stop;
        inserted = *rows != 0;
    }
    // The owner keeps full rights on the folder made for it, also when author and typist came
    // from the parent.
    if (call.ownerSid != 0 && call.ownerSid != call.author && call.ownerSid != call.typist) {
        if (!changedRows(creation_sql::removeTrustee(docNumber, call.ownerSid)))
            return Step::Stop;
        const std::optional<qint32> rows
            = changedRows(creation_sql::addTrustee(docNumber, call.ownerSid, kFullRights));
        if (!rows)
            return Step::Stop;
        inserted = *rows != 0 || inserted;
    }
    // Only when a row went in is the profile-level row removed and the folder marked secured; e.g.
    // author, typist and owner all 12 insert through authorTypistSecurity alone.
    if (inserted
        && (!changedRows(creation_sql::removeProfileLevelRow(docNumber))
            || !changedRows(creation_sql::markSecured(docNumber))))
        return Step::Stop;
    return Step::GoOn;
}

Step FolderCreation::projectTrustees(Call &call)
{
    const TrusteeList &trustees = *call.trustees;
    if (trustees.empty())
        return Step::GoOn;
    const qint32 docNumber = call.created;
    SqlRunner &sql = context.sql;
    context.log(u"Adding "_s + formatWhole(qint64(trustees.size()))
        + u" project trustee(s) to this folder"_s);
    context.separator();
    if (call.operatorId.isEmpty())
        call.operatorId = context.connection.Lib()->UserName();
    if (peopleSystemId(call, call.operatorId, call.operatorSid) == Step::Stop)
        return Step::Stop;

    // The rights each trustee holds now, so no step removes the folder's last full-rights row.
    QHash<qint32, qint32> rights;
    {
        const SqlResult rows = sql.query(creation_sql::securityRows(docNumber));
        if (!rows) {
            return readFailed(
                call, lostRead(rows), u"the security of folder #"_s + formatWhole(docNumber));
        }
        for (const SqlRow &row : rows) {
            const qint32 trustee = qint32(row.number(1));
            // Several rows of one trustee keep the highest rights.
            rights[trustee] = std::max(rights.value(trustee), qint32(row.number(2)));
        }
    }
    // True when the trustee holds kFullRights and no other non-zero trustee does; trustee 0 never
    // counts as another holder.
    const auto onlyFullRights = [&](qint32 trustee) {
        if (rights.value(trustee) != kFullRights)
            return false;
        for (auto it = rights.cbegin(); it != rights.cend(); ++it)
            if (it.key() != trustee && it.key() != 0 && it.value() == kFullRights)
                return false;
        return true;
    };

    bool operatorIsTrustee = false;
    for (const ProjectTrustee &trustee : trustees) {
        // Trustee 0 is skipped.
        if (trustee.PERSONORGROUP == 0)
            continue;
        if (trustee.PERSONORGROUP == call.operatorSid)
            operatorIsTrustee = true;
        if (trustee.PERSONORGROUP == call.ownerSid)
            continue; // the owner keeps its full rights
        // E.g. trustee 7 is the only full-rights holder and the list gives it 2: its row stays as
        // it is.
        if (trustee.ACCESSRIGHTS != kFullRights && onlyFullRights(trustee.PERSONORGROUP)) {
            context.log(u"Warning: Trustee #"_s + formatWhole(trustee.PERSONORGROUP)
                + u" keeps the only full-rights entry of folder #"_s + formatWhole(docNumber));
            continue;
        }
        if (!changedRows(creation_sql::removeTrustee(docNumber, trustee.PERSONORGROUP))
            || !changedRows(
                creation_sql::addTrustee(docNumber, trustee.PERSONORGROUP, trustee.ACCESSRIGHTS)))
            return Step::Stop;
        // The map follows each write, so later checks see the new rights.
        rights[trustee.PERSONORGROUP] = trustee.ACCESSRIGHTS;
    }
    // An operator that is not listed, not the owner and not the only full-rights holder loses its
    // row on the folder; a listed operator keeps what the list gave.
    if (!operatorIsTrustee && call.operatorSid != 0 && call.operatorSid != call.ownerSid
        && !onlyFullRights(call.operatorSid)
        && !changedRows(creation_sql::removeTrustee(docNumber, call.operatorSid)))
        return Step::Stop;
    return Step::GoOn;
}

// Filing the folder may have replaced its security rows by its parent's (security inheritance),
// and a parent's author or typist need not be the owner: the owner's full rights are written
// again, so the trustee list, which leaves the owner alone, cannot leave it without any.
Step FolderCreation::ownerFullRights(Call &call)
{
    // With ownerSid 0 nothing is written.
    if (call.ownerSid != 0
        && (!changedRows(creation_sql::removeTrustee(call.created, call.ownerSid))
            || !changedRows(creation_sql::addTrustee(call.created, call.ownerSid, kFullRights))))
        return Step::Stop;
    return Step::GoOn;
}

Step FolderCreation::activityCleanup(Call &call)
{
    // The clean-up runs only when CheckLogMethod is 0.
    if (engine.options().CheckLogMethod != 0)
        return Step::GoOn;
    // The folder's number is new: every activity row it has, this call made DM write.
    constexpr qint32 noActivityBefore = 0;
    context.log(u"Clearing Activitylog entries for document #"_s + formatWhole(call.created)
        + u" generated by Tarnwell"_s);
    context.separator();
    if (!changedRows(filing_sql::activityCleanup(context.connection.DatabaseEngine(), call.created,
            context.connection.Lib()->UserName(), context.clock.now().date(), noActivityBefore)))
        return Step::Stop;
    return Step::GoOn;
}

// A folder found again gets what a first run would have given it, so a retry after a failure
// ends in the same state.
Step FolderCreation::completeFound(Call &call)
{
    // A failed connect is logged but does not stop: the found number is still the call's result.
    if (!context.connection.ConnectLibrary(call.library)) {
        context.log(u"Error: Unable to connect to library "_s + call.library);
        return Step::GoOn;
    }
    // The steps work on call.created, given back on every way out, a raise too: a failed
    // CreateFolder removes the folder it is left holding there as one it made unfinished.
    const auto giveBack = qScopeGuard([&call, created = call.created] { call.created = created; });
    call.created = call.found;
    return completeFoundFolder(call);
}

Step FolderCreation::completeFoundFolder(Call &call)
{
    const bool customData = call.parent != 0 && call.projectSid != 0;
    // onlyEmpty true: values the found folder already holds stay; the owner's rights and the
    // trustees are written again on each run.
    if ((customData && customColumns(call, true) == Step::Stop) || resolveOwner(call) == Step::Stop
        || peopleSystemId(call, call.owner, call.ownerSid) == Step::Stop
        || ownerFullRights(call) == Step::Stop)
        return Step::Stop;
    return projectTrustees(call);
}

void FolderCreation::discardUnfinished(Call &call)
{
    const qint32 docNumber = call.created;
    // A raise here is only reported, since the call already answers 0.
    try {
        if (!context.connection.ConnectLibrary(call.library)) {
            context.log(u"Error: Folder #"_s + formatWhole(docNumber) + u" "_s + quoted(call.name)
                + u" was left unfinished in library "_s + call.library);
            return;
        }
        const auto leftUnfinished = [&] {
            context.log(u"Error: Folder #"_s + formatWhole(docNumber) + u" "_s + quoted(call.name)
                + u" was left unfinished in library "_s + call.library);
        };
        // A folder filed under its parent is found again by the next run, which completes it;
        // one that may be filed (its count unread) is never removed.
        const SqlLookup<double> filed
            = context.sql.firstNumber(creation_sql::filedCount(docNumber));
        if (filed.readFailed) {
            context.feedback.WriteFailure(u"CreateFolder"_s, filed.error);
            return;
        }
        if (!filed.ok) {
            leftUnfinished();
            return;
        }
        if (filed.value.value_or(0) != 0) {
            context.log(u"Warning: Folder #"_s + formatWhole(docNumber) + u" "_s + quoted(call.name)
                + u" is filed but unfinished; the next run for it completes it"_s);
            return;
        }
        bool removed = true;
        // Every removal statement runs even after one fails; any failure logs the folder as left
        // unfinished.
        for (const QString &statement : creation_sql::removeFolder(docNumber))
            removed = context.sql.exec(statement).ok && removed;
        if (!removed) {
            leftUnfinished();
            return;
        }
        context.log(u"Warning: Removed the unfinished folder #"_s + formatWhole(docNumber) + u" "_s
            + quoted(call.name) + u" from library "_s + call.library);
    } catch (...) {
        context.feedback.WriteFailure(u"CreateFolder"_s, TrappedError());
    }
}

Step FolderCreation::peopleSystemId(const Call &call, const QString &userId, qint32 &systemId)
{
    return readNumber(call, sql::personByUserId(userId), u"the user "_s + userId, systemId);
}

void FolderCreation::trapped(const Call &call, const ErrorInfo &error)
{
    context.feedback.WriteFailure(u"CreateFolder"_s, error);
    context.separator();
    context.log(u"Error: Unable to create folder "_s + quoted(call.name));
}

// A lost error means the read raised and is reported as a trap; otherwise a plain line is logged.
// Either way the step stops.
Step FolderCreation::readFailed(
    const Call &call, const std::optional<ErrorInfo> &lost, const QString &what)
{
    if (lost)
        trapped(call, *lost);
    else
        context.log(u"Error: Unable to read "_s + what + u" in library "_s
            + context.currentLibraryName() + u" - cannot continue"_s);
    return Step::Stop;
}

// No row or a NULL gives 0; a failed read stops and leaves number untouched.
Step FolderCreation::readNumber(
    const Call &call, const QString &statement, const QString &what, qint32 &number)
{
    const SqlLookup<double> found = context.sql.firstNumber(statement);
    if (!found.ok)
        return readFailed(call, lostRead(found), what);
    number = qint32(found.value.value_or(0));
    return Step::GoOn;
}

// Answers nullopt only for a failed statement; zero rows changed is a value, so callers testing
// !changedRows(...) stop on a failure alone.
std::optional<qint32> FolderCreation::changedRows(const QString &statement)
{
    const SqlWrite written = context.sql.exec(statement);
    if (!written) {
        context.log(u"Error: Unable to complete the folder in library "_s
            + context.currentLibraryName() + u" - a statement failed"_s);
        return std::nullopt;
    }
    return written.rowsChanged;
}

// Each call gets a new FolderCreation over the engine, its context and its folder and profile
// slots, with emptySlots as the way to release them.
qint32 FolderEngine::CreateFolder(const QString &Folder_Name, qint32 Parent, const QString &DocForm,
    qint32 IsPublic, const QString &Folder_Library, const QString &OwnerID, qint32 Project_SID,
    const TrusteeList &Trustees, SyncMode sync)
{
    FolderCreation creation(
        { *this, m_context, m_folderObject, m_profileObject, [this] { emptySlots(); } });
    return creation.CreateFolder(Folder_Name, Parent, DocForm, IsPublic, Folder_Library, OwnerID,
        Project_SID, Trustees, sync);
}

} // namespace tarnwell
