/*
 * Tests SyncData, which exchanges custom profile columns between a folder's profile and an item's
 * profile, possibly in different libraries. prepareLibraries gives both libraries four extra
 * PROFILE columns, an overwrite policy on REGION, a skip policy on NOTE and two document types.
 * setValues writes a Values onto a profile and valuesOf reads one back, with an empty or zero
 * member stored as NULL. Each case fixes both profiles and calls SyncData, then compares the
 * columns afterwards, the save and verification log lines, the captions, and which library is
 * current.
 */
#include "common/folder_engine_fixture.h"
#include "dm/dm_objects.h"
#include "dm/server.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// A 70-dash rule line that the engine logs after many steps.
const QString kSeparator(70, u'-');

// The exchanged columns of a profile: a number, a text, a text whose overwrite flag is on, a text
// whose skip flag is on, and the document type (filled down, never copied up).
struct Values {
    // 0 stands for NULL: setValues writes NULL for 0, and NULL reads back as 0 through toInt.
    int client = 0;
    QString matter;
    QString region;
    QString note;
    // The TYPE_ID of the document type, not its SYSTEM_ID. Empty means DOCUMENTTYPE is NULL.
    QString type;

    // Compares all five members, so EXPECT_EQ fails on any differing column.
    bool operator==(const Values &) const = default;
};

// gtest finds this by argument-dependent lookup and uses it to print Values in failure messages.
void PrintTo(const Values &v, std::ostream *out)
{
    *out << "{client " << v.client << ", matter '" << v.matter.toStdString() << "', region '"
         << v.region.toStdString() << "', note '" << v.note.toStdString() << "', type '"
         << v.type.toStdString() << "'}";
}

// Both libraries get the custom columns, the flags and two document types.
void prepareLibraries(dmtest::DmFixture &dm)
{
    for (const EngineLibrary &library : EngineHarness::libraries()) {
        dm::LibraryDatabase &db = dm.db(library.name);
        QString error;
        // Stops at the first failure and throws its error text, so fixture setup aborts instead of
        // running cases without the columns. The same type code is registered in DOCSCOLUMN below.
        if (!db.addColumn(u"PROFILE"_s, u"CLIENT"_s, 4, &error)
            || !db.addColumn(u"PROFILE"_s, u"MATTER"_s, 3, &error)
            || !db.addColumn(u"PROFILE"_s, u"REGION"_s, 3, &error)
            || !db.addColumn(u"PROFILE"_s, u"NOTE"_s, 3, &error) || !db.createKestSettings(&error))
            throw std::runtime_error(error.toStdString());
        const auto table
            = [&](const char *name) { return EngineHarness::table(library.name, name); };
        // Registers the four columns, sets the REGION overwrite policy and the NOTE skip policy,
        // and adds MEMO (9001) and LETTER (9002).
        dm.exec(library.name,
            u"INSERT INTO %1 (TBNAME, COLNAME, CMSTYPE) VALUES ('PROFILE', 'CLIENT', 4), "
            u"('PROFILE', 'MATTER', 3), ('PROFILE', 'REGION', 3), ('PROFILE', 'NOTE', 3);"
            u"INSERT INTO %2 (POLICY_NAME, INT_VAL, CHAR_VAL) VALUES ('OVERWRITE_COLUMN', 0, "
            u"'REGION'), ('SKIP_COLUMN', 0, 'NOTE');"
            u"INSERT INTO %3 (SYSTEM_ID, TYPE_ID) VALUES (9001, 'MEMO'), (9002, 'LETTER')"_s.arg(
                table("DOCSCOLUMN"), table("STANDIN_POLICIES"), table("DOCUMENTTYPES")));
    }
}

// Empty text becomes NULL rather than '', so an empty column reads as unset to the engine.
QVariant orNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

void setValues(EngineHarness &e, const QString &library, qint32 docNumber, const Values &v)
{
    // The type goes through a subselect on TYPE_ID. An empty type binds NULL, TYPE_ID = NULL
    // matches no row, and DOCUMENTTYPE becomes NULL.
    e.rows(library,
        u"UPDATE %1 SET CLIENT = ?1, MATTER = ?2, REGION = ?3, NOTE = ?4, DOCUMENTTYPE = "
        u"(SELECT SYSTEM_ID FROM %2 WHERE TYPE_ID = ?5) WHERE DOCNUMBER = ?6"_s.arg(
            EngineHarness::table(library, "PROFILE"),
            EngineHarness::table(library, "DOCUMENTTYPES")),
        { v.client ? QVariant(v.client) : QVariant(), orNull(v.matter), orNull(v.region),
            orNull(v.note), orNull(v.type), docNumber });
}

Values valuesOf(EngineHarness &e, const QString &library, qint32 docNumber)
{
    // The LEFT JOIN keeps a profile without a type, whose TYPE_ID then reads back as "".
    const auto rows = e.rows(library,
        u"SELECT P.CLIENT, P.MATTER, P.REGION, P.NOTE, T.TYPE_ID FROM %1 P LEFT JOIN %2 T ON "
        u"T.SYSTEM_ID = P.DOCUMENTTYPE WHERE P.DOCNUMBER = ?1"_s.arg(
            EngineHarness::table(library, "PROFILE"),
            EngineHarness::table(library, "DOCUMENTTYPES")),
        { docNumber });
    // A missing profile returns all zeros and empties, the same as a profile with every column
    // NULL.
    if (rows.empty())
        return {};
    const QVariantList &r = rows.front();
    return { r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString() };
}

// Makes the folder the library's configured root folder; the connection reads it when the
// library is made current again.
void makeRootFolder(EngineHarness &e, const QString &library, qint32 folder)
{
    // Stores the folder number under TARNWELL/SETTINGS/PARENT_FOLDER.
    e.rows(library,
        u"INSERT INTO %1 (MASTER_KEY, SECTION_KEY, SUB_KEY, INT_VAL) VALUES ('TARNWELL', "
        u"'SETTINGS', 'PARENT_FOLDER', ?1)"_s.arg(EngineHarness::table(library, "KEST_SETTINGS")),
        { folder });
    // Switching to the other library and back forces the connection to reread the setting. If
    // either switch fails, the case stops with an exception.
    const QString other
        = library == EngineHarness::main() ? EngineHarness::oracle() : EngineHarness::main();
    if (!e.h.session.connection.ConnectLibrary(other)
        || !e.h.session.connection.ConnectLibrary(library))
        throw std::runtime_error("cannot reconnect");
}

TEST(SyncData, ExchangesColumnsByTypeAndFlags)
{
    const struct {
        const char *name;
        // When set, the folder becomes the root folder before the call.
        bool rootFolder;
        Values folderBefore;
        Values itemBefore;
        Values folderAfter;
        Values itemAfter;
        // Whether "Folder object saved" or "Profile object saved" must appear for that profile.
        bool folderSaved;
        bool itemSaved;
    } cases[] = {
        { "the item fills the folder's empty columns", false, {},
            { 7, u"Item matter"_s, u"North"_s, u"Item note"_s, u"LETTER"_s },
            // The overwrite flag keeps an empty folder column empty; the skipped column and the
            // type are not copied up.
            { 7, u"Item matter"_s, u""_s, u""_s, u""_s },
            { 7, u"Item matter"_s, u"North"_s, u"Item note"_s, u"LETTER"_s }, true, false },
        { "the folder fills the item's empty columns", false,
            { 5, u"Folder matter"_s, u"South"_s, u"Folder note"_s, u"MEMO"_s }, {},
            { 5, u"Folder matter"_s, u"South"_s, u"Folder note"_s, u"MEMO"_s },
            { 5, u"Folder matter"_s, u"South"_s, u""_s, u"MEMO"_s }, false, true },
        { "filled columns: only the overwrite flag replaces the folder's value", false,
            { 5, u"Folder matter"_s, u"South"_s, u""_s, u""_s },
            { 7, u"Item matter"_s, u"North"_s, u""_s, u""_s },
            { 5, u"Folder matter"_s, u"North"_s, u""_s, u""_s },
            { 7, u"Item matter"_s, u"North"_s, u""_s, u""_s }, true, false },
        { "the root folder fills only its empty columns and passes nothing down", true,
            { 5, u""_s, u"South"_s, u""_s, u"MEMO"_s },
            { 0, u"Item matter"_s, u"North"_s, u""_s, u""_s },
            { 5, u"Item matter"_s, u"South"_s, u""_s, u"MEMO"_s },
            { 0, u"Item matter"_s, u"North"_s, u""_s, u""_s }, true, false },
        // An empty item value never overwrites, an empty folder value never fills down.
        { "nothing to exchange", false, { 5, u"Folder matter"_s, u""_s, u""_s, u"MEMO"_s },
            { 7, u"Item matter"_s, u""_s, u"Own"_s, u"LETTER"_s },
            { 5, u"Folder matter"_s, u""_s, u""_s, u"MEMO"_s },
            { 7, u"Item matter"_s, u""_s, u"Own"_s, u"LETTER"_s }, false, false },
    };

    for (const EngineLibrary &library : EngineHarness::libraries()) {
        // The harness is shared by the cases. Each adds its own folder, item and author, named
        // after the folder number so the user names do not collide.
        EngineHarness e(EngineHarness::main(), prepareLibraries);
        for (const auto &c : cases) {
            SCOPED_TRACE(library.name.toStdString() + ": " + c.name);
            const qint32 folder = e.addFolder(library.name, u"Client folder"_s);
            const qint32 item = e.addDocument(library.name, u"Memo"_s,
                e.addUser(library.name, u"AUTHOR"_s + QString::number(folder)));
            setValues(e, library.name, folder, c.folderBefore);
            setValues(e, library.name, item, c.itemBefore);
            if (c.rootFolder)
                makeRootFolder(e, library.name, folder);
            e.clearLog();

            // The arguments are the folder, the item, the folder's library, the item's library and
            // the item type "D".
            EXPECT_TRUE(e.engine.SyncData(folder, item, library.name, library.name, u"D"_s));

            EXPECT_EQ(valuesOf(e, library.name, folder), c.folderAfter);
            EXPECT_EQ(valuesOf(e, library.name, item), c.itemAfter);
            const QStringList log = e.log();
            const QString where = u" in library "_s + library.name;
            EXPECT_EQ(log.contains(u"Folder object saved to #"_s + QString::number(folder) + where),
                c.folderSaved);
            EXPECT_EQ(log.contains(u"Profile object saved to #"_s + QString::number(item) + where),
                c.itemSaved);
            // Only a save is confirmed.
            EXPECT_EQ(log.filter(u"Verifying existence of folder #"_s).size(),
                qsizetype(c.folderSaved) + qsizetype(c.itemSaved));
            EXPECT_EQ(log.contains(u"NOT processing metadata from the configured Root Folder #"_s
                          + QString::number(folder)),
                c.rootFolder);
            EXPECT_EQ(e.currentLibrary(), library.name);
            if (c.rootFolder) // the next case's folder is not the root
                e.rows(library.name,
                    u"DELETE FROM %1"_s.arg(EngineHarness::table(library.name, "KEST_SETTINGS")));
        }
    }
}

TEST(SyncData, LogsTheValuesItSetsAndLeavesTheFolderLibraryCurrent)
{
    // The item in the Oracle library, its folder in the SQL Server library, the Oracle library
    // current on entry.
    EngineHarness e(EngineHarness::oracle(), prepareLibraries);
    const qint32 folder = e.addFolder(EngineHarness::main(), u"Client folder"_s);
    const qint32 item = e.addDocument(
        EngineHarness::oracle(), u"Memo"_s, e.addUser(EngineHarness::oracle(), u"JDOE"_s));
    // Folder: CLIENT 5 and type MEMO. Item: MATTER only. So MATTER goes up while CLIENT and the
    // type come down.
    setValues(e, EngineHarness::main(), folder, { 5, u""_s, u""_s, u""_s, u"MEMO"_s });
    setValues(e, EngineHarness::oracle(), item, { 0, u"Item matter"_s, u""_s, u""_s, u""_s });
    e.clearLog();
    const qsizetype captionsBefore = e.h.feedback.mainWindow.captions.size();

    EXPECT_TRUE(e.engine.SyncData(folder, item, u"MAINLIB"_s, u"ORALIB"_s, u"D"_s));

    const QString f = QString::number(folder);
    const QString d = QString::number(item);
    const QStringList log = e.log();
    EXPECT_TRUE(containsRun(
        log, { u"Opening profile object #"_s + d + u" in library ORALIB"_s, kSeparator }));
    EXPECT_TRUE(containsRun(
        log, { u"Opening folder object #"_s + f + u" in library MAINLIB"_s, kSeparator }));
    // The MATTER line, a rule line and the folder's save line must follow one another directly.
    EXPECT_TRUE(containsRun(log,
        { u"Setting Folder MATTER to Item matter"_s, kSeparator,
            u"Saving profile object for folder #"_s + f + u" in library MAINLIB"_s, kSeparator }));
    EXPECT_TRUE(log.contains(u"Setting Profile CLIENT to 5"_s));
    EXPECT_TRUE(log.contains(u"Setting Profile TYPE_ID to MEMO"_s));
    EXPECT_TRUE(containsRun(
        log, { u"Saving profile object #"_s + d + u" in library ORALIB"_s, kSeparator }));
    EXPECT_TRUE(log.contains(u"Profile object saved to #"_s + d + u" in library ORALIB"_s));
    // Only the first three new captions are compared, in this order.
    EXPECT_EQ(e.h.feedback.mainWindow.captions.mid(captionsBefore).mid(0, 3),
        (QStringList { u"Processing Metadata between Parent #"_s + f
                + u" in library MAINLIB and Document #"_s + d + u" in library ORALIB"_s,
            u"Processing Metadata columns from child document #"_s + d + u" to parent folder #"_s
                + f,
            u"Processing Metadata columns from parent folder #"_s + f + u" to child document #"_s
                + d }));
    EXPECT_EQ(valuesOf(e, EngineHarness::oracle(), item),
        (Values { 5, u"Item matter"_s, u""_s, u""_s, u"MEMO"_s }));
    // The folder's library stays current; the caller restores its own.
    EXPECT_EQ(e.currentLibrary(), EngineHarness::main());
}

// Type "F" opens the item as a folder and any other text as a profile, comparing case-sensitively,
// so "f" opens the document as a profile.
TEST(SyncData, OpensAFolderItemOnlyForTypeF)
{
    EngineHarness e(EngineHarness::main(), prepareLibraries);
    const QString lib = EngineHarness::main();
    const qint32 folder = e.addFolder(lib, u"Parent"_s);
    const qint32 subfolder = e.addFolder(lib, u"Child"_s);
    const qint32 document = e.addDocument(lib, u"Memo"_s, e.addUser(lib, u"JDOE"_s));
    // The parent holds CLIENT 5 and a MATTER to pass down to each item.
    setValues(e, lib, folder, { 5, u"Folder matter"_s, u""_s, u""_s, u""_s });

    const struct {
        qint32 item;
        QString type;
        bool result;
        QString opening;
    } cases[] = {
        { subfolder, u"F"_s, true, u"Opening folder object #"_s },
        { document, u"f"_s, true, u"Opening profile object #"_s },
        { document, u"F"_s, false, u"Opening folder object #"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type.toStdString() + " " + std::to_string(c.item));
        e.clearLog();
        EXPECT_EQ(e.engine.SyncData(folder, c.item, lib, lib, c.type), c.result);
        EXPECT_TRUE(
            e.log().contains(c.opening + QString::number(c.item) + u" in library "_s + lib));
        if (!c.result) {
            EXPECT_TRUE(containsRun(e.log(),
                { kSeparator,
                    u"Error: Unable to open folder object #"_s + QString::number(c.item)
                        + u" for SyncData in library "_s + lib }));
        }
    }
    // Both successful calls filled the child's empty MATTER from the parent.
    EXPECT_EQ(valuesOf(e, lib, subfolder).matter, u"Folder matter"_s);
    EXPECT_EQ(valuesOf(e, lib, document).matter, u"Folder matter"_s);
}

TEST(SyncData, FailuresAnswerFalse)
{
    enum class Fault { MissingItem, MissingFolder, SaveFailsWithError, SaveFailsQuietly };
    const struct {
        const char *name;
        std::optional<SessionFailure> failure;
        std::optional<Fault> fault;
        bool result;
        QStringList lines;
    } cases[] = {
        { "no session", SessionFailure::NoSession, {}, false, {} },
        { "no library object", SessionFailure::NoLibraryObject, {}, false,
            { u"Error: Library object not set - cannot continue"_s, kSeparator } },
        { "the item's library cannot be made current", SessionFailure::UnknownLibrary, {}, false,
            { u"Unable to connect to Process_Library NOSUCHLIB to open folder object #"_s } },
        { "the item cannot be opened", {}, Fault::MissingItem, false,
            { u"Error: Unable to open profile object #"_s } },
        { "the folder cannot be opened", {}, Fault::MissingFolder, false,
            { u"Error: Unable to open folder object #"_s } },
        { "a save fails with a DM error", {}, Fault::SaveFailsWithError, false,
            { u"Error: (-2147220839) - Injected failure"_s, kSeparator } },
        // A save that answers False without an error only warns; the run goes on.
        { "a save answers False without an error", {}, Fault::SaveFailsQuietly, true,
            { u"Warning: Attempt to save profile object did not return valid response"_s,
                kSeparator } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness e(EngineHarness::main(), prepareLibraries);
        const QString lib = EngineHarness::main();
        qint32 folder = e.addFolder(lib, u"Parent"_s);
        qint32 item = e.addDocument(lib, u"Memo"_s, e.addUser(lib, u"JDOE"_s));
        // CLIENT 7 on the item gives the parent's empty CLIENT something to take, so a save is
        // attempted and the injected save faults take effect.
        setValues(e, lib, item, { 7, u""_s, u""_s, u""_s, u""_s });
        QString itemLibrary = lib;
        if (c.failure)
            itemLibrary = e.arrange(*c.failure, lib);
        // Shifting the number by 1000 makes it name no row this case created, so opening that
        // profile fails.
        if (c.fault == Fault::MissingItem)
            item += 1000;
        if (c.fault == Fault::MissingFolder)
            folder += 1000;
        if (c.fault == Fault::SaveFailsWithError)
            dm::faults::injectFault(
                { dm::faults::Call::ProfileSave, dm::faults::Outcome::FalseWithError });
        if (c.fault == Fault::SaveFailsQuietly)
            dm::faults::injectFault(
                { dm::faults::Call::ProfileSave, dm::faults::Outcome::FalseWithoutError });
        e.clearLog();

        EXPECT_EQ(e.engine.SyncData(folder, item, lib, itemLibrary, u"D"_s), c.result);
        const QStringList log = e.log();
        // Lines are matched as prefixes because the logged lines go on with numbers and details.
        // The "no session" case lists none and checks only the result.
        for (const QString &line : c.lines) {
            const bool found = std::any_of(log.cbegin(), log.cend(),
                [&](const QString &logged) { return logged.startsWith(line); });
            EXPECT_TRUE(found) << line.toStdString() << "\n" << log.join(u'\n').toStdString();
        }
    }
}

} // namespace
} // namespace tarnwell::testing
