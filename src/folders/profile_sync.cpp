/*
 * Exchanges metadata between an item's profile and its parent folder's profile. SyncData opens the
 * item through openSyncItem and the parent through openSyncFolder, then makes two passes over
 * their column lists. First the item's values fill the folder's writable columns. Then, unless the
 * parent is the configured root folder, the folder's values fill the item's empty columns. Each
 * pass saves its profile only when a column took a value, and each save is followed by a VDoc
 * existence check. Column reads and writes go through skipOnFailure, so a column that fails is
 * passed over rather than ending the exchange.
 */
#include "folders/folder_engine.h"

#include "dm/dm_objects.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/library_settings.h"
#include "services/text_utils.h"

#include <QStringList>

#include <optional>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// A column whose Type() equals this is treated as numeric, both in emptiness tests and in how its
// value is logged.
constexpr int kNumericType = 4;

// Columns that the exchange never touches; the user and type columns are filled down into an
// item but never copied up into its folder.
const QStringList kNeverExchanged = { u"APP_ID"_s, u"SECURITY"_s, u"ABSTRACT"_s, u"DESCRIPTION"_s };
const QStringList kNeverCopiedUp = { u"TYPE_ID"_s, u"AUTHOR_ID"_s, u"TYPIST_ID"_s };

// What the exchange reads of one column; a column whose reads fail takes no part.
struct ColumnFacts {
    std::shared_ptr<dm::DMColumn> column;
    QString name; // trimmed, upper case
    bool numeric = false;
    // Read only by exchangedColumn; namedColumn leaves it false.
    bool overwrite = false;
    // The value as read when the facts were taken; assign sets the column but does not update this
    // copy.
    QVariant value;
};

// A numeric value is empty when it converts to 0, so a numeric 0 is never copied. Text is empty
// only when the string has no characters, so blanks count as a value.
bool isEmpty(const QVariant &value, bool numeric)
{
    return numeric ? value.toDouble() == 0 : value.toString().isEmpty();
}

QString shown(const QVariant &value, bool numeric)
{
    return numeric ? formatWhole(value.toDouble()) : value.toString();
}

// The facts of the column at `position`; nothing when it is skipped or cannot be read.
std::optional<ColumnFacts> exchangedColumn(dm::DMColumns &columns, int position, bool upwards)
{
    // A skipped column and a failed read both give an empty optional, the default handed to
    // skipOnFailure.
    return skipOnFailure(
        [&]() -> std::optional<ColumnFacts> {
            ColumnFacts facts;
            facts.column = columns.Item(position);
            // The skip flag is tested before the name is read, so a flagged column is dropped even
            // if its name would qualify.
            if (facts.column->SkipFlag())
                return std::nullopt;
            facts.name = upperCase(trimBlanks(facts.column->Name()));
            // Blank and never-exchanged names are dropped in both directions; the upward pass also
            // drops TYPE_ID, AUTHOR_ID and TYPIST_ID.
            if (facts.name.isEmpty() || kNeverExchanged.contains(facts.name)
                || (upwards && kNeverCopiedUp.contains(facts.name)))
                return std::nullopt;
            facts.numeric = facts.column->Type() == kNumericType;
            facts.overwrite = facts.column->OverwriteFlag();
            facts.value = facts.column->Value();
            return facts;
        },
        std::optional<ColumnFacts>());
}

// The other profile's column of that name, with its value; nothing when it cannot be read.
std::optional<ColumnFacts> namedColumn(dm::DMColumns &columns, const QString &name)
{
    return skipOnFailure(
        [&]() -> std::optional<ColumnFacts> {
            ColumnFacts facts;
            // The lookup is by the trimmed, upper-case name from the other list; a lookup or read
            // that fails gives nothing.
            facts.column = columns.Item(name);
            facts.name = name;
            facts.numeric = facts.column->Type() == kNumericType;
            facts.value = facts.column->Value();
            return facts;
        },
        std::optional<ColumnFacts>());
}

// Whether the folder's column may take the item's value (the item's value is checked apart).
bool folderColumnWritable(const ColumnFacts &folder, bool rootFolder)
{
    // A numeric folder column is writable only while it holds 0. A text column flagged overwrite,
    // outside the root folder, is writable only when it already holds a value. Any other text
    // column, including every text column of the root folder, is filled only when empty. Example:
    // in a non-root folder with overwrite set, "ABC" is writable but "" is not.
    if (folder.numeric)
        return isEmpty(folder.value, true);
    if (folder.overwrite && !rootFolder)
        return !isEmpty(folder.value, false);
    return isEmpty(folder.value, false);
}

std::shared_ptr<dm::DMColumns> columnsOf(dm::DMProfile &profile)
{
    // A profile whose columns cannot be read gives a null pointer, and the passes over it change
    // nothing.
    return skipOnFailure([&] { return profile.Columns(); }, std::shared_ptr<dm::DMColumns>());
}

int countOf(const std::shared_ptr<dm::DMColumns> &columns)
{
    // A null list or a failed count gives 0, so the 1-based loops over it run no times.
    return columns ? skipOnFailure([&] { return columns->Count(); }, 0) : 0;
}

void assign(const ColumnFacts &target, const QVariant &value)
{
    skipOnFailure(
        [&] {
            // A SetValue that fails is passed over, and the calling pass still counts the column
            // as changed.
            target.column->SetValue(value);
            return true;
        },
        false);
}

void close(const std::shared_ptr<dm::DMProfile> &profile)
{
    // A null profile is ignored, and a Close that fails is passed over.
    if (!profile)
        return;
    skipOnFailure(
        [&] {
            profile->Close();
            return true;
        },
        false);
}

// Saves a profile whose columns took values and confirms it is still there; stops when it is gone
// or the save failed with a DM error.
Step saveProfile(FolderEngine &engine, const DmContext &c, dm::DMProfile &profile,
    const QString &savingText, const QString &savedText)
{
    // The number and library fall back to 0 and an empty name when unreadable, and VDoc then runs
    // with those values.
    const qint32 docNumber = skipOnFailure([&] { return profile.DocNumber(); }, 0);
    const QString library = skipOnFailure([&] { return profile.Library()->Name(); }, QString());
    const QString where = formatWhole(docNumber) + u" in library "_s + library;

    c.separator();
    c.log(savingText + where);
    // A Save that raises counts the same as one that returns false.
    const bool saved
        = skipOnFailure([&] { return profile.Save(qint16(engine.SaveMode())); }, false);
    c.separator();
    // The existence check runs whether or not the save succeeded. A missing profile stops the sync
    // before any save error is read.
    if (!engine.VDoc(library, docNumber))
        return Step::Stop;
    if (!saved) {
        const dm::DMLastError error
            = skipOnFailure([&] { return profile.LastError(); }, dm::DMLastError());
        // A failed save with error number 0 only warns, and the step goes on to log the saved
        // line. A nonzero number stops the sync.
        if (error.ErrorNumber() != 0) {
            c.log(u"Error: ("_s + formatWhole(error.ErrorNumber()) + u") - "_s + error.ErrorText());
            c.separator();
            return Step::Stop;
        }
        c.log(u"Warning: Attempt to save profile object did not return valid response"_s);
        c.separator();
    }
    c.log(savedText + where);
    c.separator();
    return Step::GoOn;
}

// First pass: the item's values fill the folder's columns. True when a column took a value.
bool fillFolderColumns(const DmContext &c, const std::shared_ptr<dm::DMColumns> &folderColumns,
    const std::shared_ptr<dm::DMColumns> &itemColumns, bool rootFolder)
{
    bool changed = false;
    // Column positions run from 1 up to Count inclusive.
    for (int i = 1, count = countOf(folderColumns); i <= count; ++i) {
        const std::optional<ColumnFacts> folder = exchangedColumn(*folderColumns, i, true);
        // Writability is tested before the item is searched, so a full numeric folder column is
        // never looked up.
        if (!folder || !folderColumnWritable(*folder, rootFolder) || !itemColumns)
            continue;
        const std::optional<ColumnFacts> source = namedColumn(*itemColumns, folder->name);
        // An empty item value never replaces a folder value; for example, an item's numeric 0
        // leaves the folder column as it is.
        if (!source || isEmpty(source->value, source->numeric))
            continue;
        c.log(u"Setting Folder "_s + folder->name + u" to "_s
            + shown(source->value, source->numeric));
        assign(*folder, source->value);
        changed = true;
    }
    return changed;
}

// Second pass: the folder's values fill the item's empty columns. True when a column took a value.
bool fillItemColumns(const DmContext &c, const std::shared_ptr<dm::DMColumns> &itemColumns,
    const std::shared_ptr<dm::DMColumns> &folderColumns)
{
    bool changed = false;
    for (int i = 1, count = countOf(itemColumns); i <= count; ++i) {
        const std::optional<ColumnFacts> target = exchangedColumn(*itemColumns, i, false);
        // Only item columns that are empty are filled, so this pass never overwrites a value the
        // item already holds.
        if (!target || !isEmpty(target->value, target->numeric) || !folderColumns)
            continue;
        const std::optional<ColumnFacts> source = namedColumn(*folderColumns, target->name);
        if (!source || isEmpty(source->value, source->numeric))
            continue;
        c.log(u"Setting Profile "_s + target->name + u" to "_s
            + shown(source->value, source->numeric));
        assign(*target, source->value);
        changed = true;
    }
    return changed;
}

// Runs an open call and, if it fails, gives the value-initialised return type instead, which is a
// null pointer for the profile and folder opens.
template<typename Open> auto openOrNothing(Open open)
{
    return skipOnFailure(open, decltype(open())());
}

} // namespace

bool FolderEngine::SyncData(qint32 Parent, qint32 DocNumber, const QString &Folder_Library,
    const QString &Document_Library, const QString &DocType)
{
    const DmContext &c = m_context;
    if (!c.sessionReady(u"SyncData"_s))
        return false;

    const QString parent = formatWhole(Parent);
    const QString item = formatWhole(DocNumber);
    c.status(u"Processing Metadata between Parent #"_s + parent + u" in library "_s + Folder_Library
        + u" and Document #"_s + item + u" in library "_s + Document_Library);
    c.separator();
    // Runs on entry and again in finish, on every exit past the session check.
    emptySlots();

    std::shared_ptr<dm::DMProfile> folderProfile;
    // Every exit after this point goes through finish. It closes the parent folder profile held
    // here, drops that reference and passes the result through.
    const auto finish = [&](bool result) {
        emptySlots();
        close(folderProfile);
        folderProfile.reset();
        c.separator();
        return result;
    };

    // The item is opened before the parent. openSyncFolder replaces m_folderObject, so for a
    // folder item m_profileObject keeps the item while m_folderObject becomes its parent.
    if (openSyncItem(DocNumber, Document_Library, DocType) == Step::Stop
        || openSyncFolder(Parent, Folder_Library) == Step::Stop)
        return finish(false);
    // finish closes only this parent profile; m_profileObject is not closed by this call.
    folderProfile = m_folderObject;

    // Root status changes the writable rule of the upward pass and also decides whether the
    // downward pass runs.
    const bool rootFolder = Parent == c.library.RootFolderNumber();
    const std::shared_ptr<dm::DMColumns> folderColumns = columnsOf(*folderProfile);
    const std::shared_ptr<dm::DMColumns> itemColumns = columnsOf(*m_profileObject);

    c.status(u"Processing Metadata columns from child document #"_s + item
        + u" to parent folder #"_s + parent);
    c.separator();
    // The save runs only when the pass changed a column, and a Stop from it ends the call with
    // false.
    if (fillFolderColumns(c, folderColumns, itemColumns, rootFolder)
        && saveProfile(*this, c, *folderProfile, u"Saving profile object for folder #"_s,
               u"Folder object saved to #"_s)
            == Step::Stop)
        return finish(false);
    c.separator();

    if (rootFolder) {
        // The root folder collects its items' values but never passes its own down.
        c.log(u"NOT processing metadata from the configured Root Folder #"_s + parent);
        return finish(true);
    }

    c.status(u"Processing Metadata columns from parent folder #"_s + parent
        + u" to child document #"_s + item);
    c.separator();
    if (fillItemColumns(c, itemColumns, folderColumns)
        && saveProfile(*this, c, *m_profileObject, u"Saving profile object #"_s,
               u"Profile object saved to #"_s)
            == Step::Stop)
        return finish(false);
    return finish(true);
}

Step FolderEngine::openSyncItem(
    qint32 DocNumber, const QString &Document_Library, const QString &DocType)
{
    const DmContext &c = m_context;
    const QString item = formatWhole(DocNumber);
    // CDoc only logs a note when the libraries differ; it never stops the step.
    CDoc(Document_Library);
    if (!c.connection.ConnectLibrary(Document_Library)) {
        c.log(u"Unable to connect to Process_Library "_s + Document_Library
            + u" to open folder object #"_s + item);
        return Step::Stop;
    }
    const std::shared_ptr<dm::DMLibrary> library = c.connection.LibObject();
    // DocType "F" opens the item as a folder and uses that object as its profile too; any other
    // type opens a plain profile.
    if (DocType == u"F"_s) {
        c.log(u"Opening folder object #"_s + item + u" in library "_s + c.currentLibraryName());
        m_folderObject = openOrNothing([&] { return library->OpenFolder(DocNumber); });
        if (!m_folderObject) {
            c.separator();
            c.log(u"Error: Unable to open folder object #"_s + item + u" for SyncData in library "_s
                + c.currentLibraryName());
            return Step::Stop;
        }
        m_profileObject = m_folderObject;
    } else {
        c.log(u"Opening profile object #"_s + item + u" in library "_s + c.currentLibraryName());
        m_profileObject = openOrNothing([&] { return library->OpenProfile(DocNumber); });
    }
    c.separator();
    // Reached for both kinds of item; a profile open that gave nothing stops the step here.
    if (!m_profileObject) {
        c.log(u"Error: Unable to open profile object #"_s + item + u" for SyncData in library "_s
            + Document_Library);
        return Step::Stop;
    }
    return Step::GoOn;
}

Step FolderEngine::openSyncFolder(qint32 Parent, const QString &Folder_Library)
{
    const DmContext &c = m_context;
    const QString parent = formatWhole(Parent);
    // Cleared first, so a failed connect or open leaves no folder object behind from the item
    // step.
    m_folderObject.reset();
    CDoc(Folder_Library);
    if (!c.connection.ConnectLibrary(Folder_Library)) {
        c.log(u"Unable to connect to Process_Library "_s + Folder_Library
            + u" to open folder object #"_s + parent);
        return Step::Stop;
    }
    const std::shared_ptr<dm::DMLibrary> library = c.connection.LibObject();
    c.log(u"Opening folder object #"_s + parent + u" in library "_s + c.currentLibraryName());
    m_folderObject = openOrNothing([&] { return library->OpenFolder(Parent); });
    c.separator();
    if (!m_folderObject) {
        c.log(u"Error: Unable to open folder object #"_s + parent + u" for SyncData in library "_s
            + Folder_Library);
        return Step::Stop;
    }
    return Step::GoOn;
}

} // namespace tarnwell
