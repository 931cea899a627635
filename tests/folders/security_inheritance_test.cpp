/*
 * Tests InheritSecurity, which copies a folder's security rows onto an item that may sit in
 * another library, then marks the item secured. Two helpers read the outcome back with plain SQL:
 * securityOf lists the item's trustees by name, and defaultRightsOf reads the profile's
 * DEFAULT_RIGHTS. Each test builds a harness and adds users and groups through Trustees. It then
 * adds the folder and item with addDocument and addSecurity and clears the log. It calls the
 * engine and finally checks the rows, the rights, the library left current and the logged lines.
 * The harness starts on a given library, and each test expects that library to be current again
 * afterwards.
 */
#include "common/folder_engine_fixture.h"
#include "dm/dm_objects.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// These are the divider lines the engine writes to its log; containsRun matches them as whole
// entries.
const QString kSeparator(70, u'-');
const QString kEquals(70, u'=');

// The item's security rows as "TRUSTEE:rights", the trustee by its user or group ID in the item's
// library (or "#id" when the library knows neither), sorted.
QStringList securityOf(EngineHarness &e, const QString &library, qint32 docNumber)
{
    QStringList rows;
    // SECURITY.THING holds the profile's SYSTEM_ID, so the join through PROFILE is what turns a
    // DOCNUMBER into its rows; a PERSONORGROUP found in neither PEOPLE nor GROUPS shows as "#"
    // plus the raw ID.
    for (const QVariantList &row : e.rows(library,
             u"SELECT COALESCE(P.USER_ID, G.GROUP_ID, '#' || S.PERSONORGROUP), S.ACCESSRIGHTS "
             u"FROM %1 S JOIN %2 R ON R.SYSTEM_ID = S.THING LEFT JOIN %3 P ON P.SYSTEM_ID = "
             u"S.PERSONORGROUP LEFT JOIN %4 G ON G.SYSTEM_ID = S.PERSONORGROUP WHERE R.DOCNUMBER "
             u"= ?1"_s.arg(EngineHarness::table(library, "SECURITY"),
                 EngineHarness::table(library, "PROFILE"), EngineHarness::table(library, "PEOPLE"),
                 EngineHarness::table(library, "GROUPS")),
             { docNumber }))
        rows << row[0].toString() + u':' + row[1].toString();
    // Sorting makes the result independent of insert and join order, so cases can list expected
    // rows alphabetically.
    rows.sort();
    return rows;
}

// Used to check that inheritance leaves the item secured (1), whatever its rights were before.
int defaultRightsOf(EngineHarness &e, const QString &library, qint32 docNumber)
{
    return e
        .value(library,
            u"SELECT DEFAULT_RIGHTS FROM %1 WHERE DOCNUMBER = ?1"_s.arg(
                EngineHarness::table(library, "PROFILE")),
            { docNumber })
        .toInt();
}

// The people and groups of a library, by ID.
struct Trustees {
    // Keyed by name and filled users first, so a name given as both a user and a group would end
    // up with the group's ID.
    std::map<QString, qint32> ids;

    // Adds every name to the library and keeps the ID each add returns, since later rows must use
    // the IDs of the library they are written to.
    Trustees(EngineHarness &e, const QString &library, const QStringList &users,
        const QStringList &groups)
    {
        for (const QString &user : users)
            ids[user] = e.addUser(library, user);
        for (const QString &group : groups)
            ids[group] = e.addGroup(library, group);
    }
};

TEST(InheritSecurity, GivesTheItemTheFolderTrustees)
{
    const QStringList users = { u"AUTHOR"_s, u"TYPIST"_s, u"USERA"_s, u"O'NEIL"_s, u"OLDUSER"_s };
    const QStringList groups = { u"GRP1"_s };
    // itemRights is the item's DEFAULT_RIGHTS before the call: 0 means unsecured, 1 means secured.
    // after is the sorted securityOf result expected afterwards.
    const struct {
        const char *name;
        bool sameLibrary;
        bool typistIsAuthor;
        int itemRights;
        QStringList after;
    } cases[] = {
        // An unsecured item keeps its rows and becomes secured.
        { "unsecured item", true, false, 0,
            { u"AUTHOR:255"_s, u"GRP1:31"_s, u"O'NEIL:45"_s, u"OLDUSER:255"_s, u"TYPIST:255"_s,
                u"USERA:63"_s } },
        // A secured item loses every row it had before the folder's are written.
        { "secured item", true, false, 1,
            { u"AUTHOR:255"_s, u"GRP1:31"_s, u"O'NEIL:45"_s, u"TYPIST:255"_s, u"USERA:63"_s } },
        // One row for the person who is both; the folder's row for the author is not copied.
        { "author is the typist", true, true, 1,
            { u"AUTHOR:255"_s, u"GRP1:31"_s, u"O'NEIL:45"_s, u"USERA:63"_s } },
        // The trustees are found again by ID in the item's library; one it does not know adds
        // nothing.
        { "item in the other library", false, false, 1,
            { u"AUTHOR:255"_s, u"GRP1:31"_s, u"TYPIST:255"_s, u"USERA:63"_s } },
    };

    // Each library in turn plays the folder's library, and one harness serves all four cases. Its
    // PEOPLE and GROUPS are therefore emptied at the start of each case so that adding the same
    // names again cannot clash.
    for (const EngineLibrary &folderLibrary : EngineHarness::libraries()) {
        EngineHarness e(EngineHarness::main());
        for (const auto &c : cases) {
            SCOPED_TRACE(folderLibrary.name.toStdString() + ": " + c.name);
            // For the cross-library case the item goes to the library that is not the folder's:
            // main when the folder is in the Oracle library, otherwise the Oracle library.
            const QString itemLibrary = c.sameLibrary ? folderLibrary.name
                : folderLibrary.oracle                ? EngineHarness::main()
                                                      : EngineHarness::oracle();
            e.rows(folderLibrary.name,
                u"DELETE FROM %1"_s.arg(EngineHarness::table(folderLibrary.name, "PEOPLE")));
            e.rows(folderLibrary.name,
                u"DELETE FROM %1"_s.arg(EngineHarness::table(folderLibrary.name, "GROUPS")));
            const Trustees atFolder(e, folderLibrary.name, users, groups);
            // In the same-library cases the item's trustees are the folder's own IDs.
            Trustees atItem = atFolder;
            if (!c.sameLibrary) {
                e.rows(itemLibrary,
                    u"DELETE FROM %1"_s.arg(EngineHarness::table(itemLibrary, "PEOPLE")));
                e.rows(itemLibrary,
                    u"DELETE FROM %1"_s.arg(EngineHarness::table(itemLibrary, "GROUPS")));
                // The item's library gets fresh IDs and no O'NEIL. The folder's O'NEIL row has no
                // match there, which is why that case's expected list lacks O'NEIL:45.
                atItem = Trustees(
                    e, itemLibrary, { u"AUTHOR"_s, u"TYPIST"_s, u"USERA"_s, u"OLDUSER"_s }, groups);
            }

            // The folder is created secured, with rights 1, so it has trustees to pass on.
            const qint32 folder = e.addDocument(
                folderLibrary.name, u"Folder"_s, atFolder.ids.at(u"AUTHOR"_s), 0, 1);
            const qint32 folderId = e.systemId(folderLibrary.name, folder);
            e.addSecurity(folderLibrary.name, folderId, atFolder.ids.at(u"USERA"_s), 63);
            e.addSecurity(folderLibrary.name, folderId, atFolder.ids.at(u"O'NEIL"_s), 45);
            e.addSecurity(folderLibrary.name, folderId, atFolder.ids.at(u"GRP1"_s), 31);
            // Whatever the case, these four rows make the engine log "4 folder trustees", even
            // when the AUTHOR row (127) is not copied because the author already holds 255.
            e.addSecurity(folderLibrary.name, folderId, atFolder.ids.at(u"AUTHOR"_s), 127);

            const qint32 author = atItem.ids.at(u"AUTHOR"_s);
            const qint32 item = e.addDocument(itemLibrary, u"Memo"_s, author,
                c.typistIsAuthor ? author : atItem.ids.at(u"TYPIST"_s), c.itemRights);
            // OLDUSER's row shows whether existing rows survive: it stays only in the
            // unsecured-item case.
            e.addSecurity(
                itemLibrary, e.systemId(itemLibrary, item), atItem.ids.at(u"OLDUSER"_s), 255);
            // The log and the SetFlags count are taken fresh so the checks below see only this
            // call: exactly one more SetFlags 16.
            e.clearLog();
            const qsizetype flagsBefore
                = dm::faults::recordedCalls().count(u"DMProfile.SetFlags 16"_s);

            EXPECT_TRUE(e.engine.InheritSecurity(item, folder, folderLibrary.name, itemLibrary))
                << e.log().join(u'\n').toStdString();

            EXPECT_EQ(securityOf(e, itemLibrary, item), c.after);
            EXPECT_EQ(defaultRightsOf(e, itemLibrary, item), 1);
            // The engine switches libraries while working and must leave main current even when
            // the folder's library differs.
            EXPECT_EQ(e.currentLibrary(), EngineHarness::main());
            const QStringList log = e.log();
            const QString d = QString::number(item);
            // Which line appears depends on the starting rights: 0 logs enabling default rights,
            // and 1 logs removing the existing trustees.
            EXPECT_TRUE(log.contains(c.itemRights == 0
                    ? u"Enabling Default Rights for document #"_s + d
                    : u"Removing existing trustees from document #"_s + d));
            EXPECT_TRUE(containsRun(
                log, { u"Finished adding 4 folder trustees to profiled document"_s, kSeparator }));
            // The folder's trustees are read through an outer join each current engine reads:
            // Oracle's "(+)", ANSI joins on SQL Server (which refuses "=*").
            const QStringList trusteeQuery = e.statements().filter(u"S.ACCESSRIGHTS"_s);
            // The trustee read must be a single statement, and its join syntax has to match the
            // folder library's engine.
            ASSERT_EQ(trusteeQuery.size(), 1);
            EXPECT_TRUE(trusteeQuery.first().contains(folderLibrary.oracle
                    ? u"P.SYSTEM_ID (+) = S.PERSONORGROUP"_s
                    : u"LEFT OUTER JOIN "_s + EngineHarness::table(folderLibrary.name, "PEOPLE")
                        + u" P ON P.SYSTEM_ID = S.PERSONORGROUP"_s))
                << trusteeQuery.first().toStdString();
            // DM re-saves the item with its trustee list refreshed.
            EXPECT_EQ(
                dm::faults::recordedCalls().count(u"DMProfile.SetFlags 16"_s), flagsBefore + 1);
        }
    }
}

// When the folder offers no usable trustee, the call answers false, logs why with the item's
// number, and leaves the item's one row alone.
TEST(InheritSecurity, LeavesTheItemAloneWhenTheFolderHasNoTrustees)
{
    enum class Folder { Unsecured, NoRows, UnknownTrustees };
    const struct {
        const char *name;
        Folder folder;
        QString line;
    } cases[] = {
        { "folder without default rights", Folder::Unsecured,
            u"No trustees found for parent folder - not setting security for document #"_s },
        { "folder without security rows", Folder::NoRows,
            u"No trustees found for parent folder - not setting security for document #"_s },
        { "rows that name neither a user nor a group", Folder::UnknownTrustees,
            u"No trustees found for parent folder #%1 - not changing security for document #"_s },
    };
    for (const EngineLibrary &library : EngineHarness::libraries()) {
        EngineHarness e(EngineHarness::main());
        for (const auto &c : cases) {
            SCOPED_TRACE(library.name.toStdString() + ": " + c.name);
            // The author name gets a fresh key because the harness is shared across cases and
            // users are never deleted here.
            const qint32 author
                = e.addUser(library.name, u"AUTHOR"_s + QString::number(e.nextKey(library.name)));
            const qint32 folder = e.addDocument(
                library.name, u"Folder"_s, author, 0, c.folder == Folder::Unsecured ? 0 : 1);
            if (c.folder != Folder::NoRows)
                e.addSecurity(library.name, e.systemId(library.name, folder), 999999, 63);
            const qint32 item = e.addDocument(library.name, u"Memo"_s, author, 0, 1);
            e.addSecurity(library.name, e.systemId(library.name, item), author, 127);
            e.clearLog();

            EXPECT_FALSE(e.engine.InheritSecurity(item, folder, library.name, library.name));

            // Only the unknown-trustees line carries the folder number; every line ends with the
            // item number.
            const QString line = c.line.contains(u"%1"_s) ? c.line.arg(folder) : c.line;
            EXPECT_TRUE(e.log().contains(line + QString::number(item)))
                << e.log().join(u'\n').toStdString();
            // The item keeps only its own AUTHOR:127 row.
            EXPECT_EQ(securityOf(e, library.name, item).size(), 1);
            EXPECT_EQ(e.currentLibrary(), EngineHarness::main());
        }
    }
}

// Each case starts a fresh harness on the Oracle library with the documents in main. It then
// breaks one thing, either through the session or through an injected DM fault. Finally it checks
// the result, the logged run, the library left current and whether rows reached the real item.
TEST(InheritSecurity, FailuresAnswerFalse)
{
    enum class Fault { NoNumbers, MissingItem, RightsUnreadable, ProfileWontOpen };
    const struct {
        const char *name;
        // failure is applied through arrange, which returns the folder-library name to pass, such
        // as NOSUCHLIB for the unknown-library case. fault is handled by the switch below.
        std::optional<SessionFailure> failure;
        std::optional<Fault> fault;
        // The profile-won't-open case still answers true because its rows were already written.
        bool result;
        QStringList lines; // logged one after another (with the item's number for %1)
        QString libraryAfter;
        bool securityWritten;
    } cases[] = {
        { "no session", SessionFailure::NoSession, {}, false, {}, u"ORALIB"_s, false },
        { "no library object", SessionFailure::NoLibraryObject, {}, false,
            { u"Error: Library object not set - cannot continue"_s, kSeparator }, QString(),
            false },
        { "no document or folder number", {}, Fault::NoNumbers, false,
            { u"Error: No document number or parent folder id specified - cannot set security "
              u"inheritance"_s },
            u"ORALIB"_s, false },
        { "the folder's library cannot be made current", SessionFailure::UnknownLibrary, {}, false,
            { u"Error: Unable to connect to library NOSUCHLIB"_s, kSeparator }, u"ORALIB"_s,
            false },
        { "the item has no profile", {}, Fault::MissingItem, false,
            { u"Error: Unable to locate profile for document #%1 - cannot set security"_s },
            u"ORALIB"_s, false },
        // A DM error while finalising is trapped: reported without the operation's name, the
        // rows already written stay.
        { "the item's rights cannot be read", {}, Fault::RightsUnreadable, false,
            { u"Finalizing security on document #%1"_s, kSeparator,
                u"Error: #-2147220839 was generated by DOCSObjects.Column"_s, u"Injected failure"_s,
                kEquals },
            u"ORALIB"_s, true },
        { "the item's profile cannot be opened", {}, Fault::ProfileWontOpen, true,
            { u"Finalizing security on document #%1"_s, kSeparator,
                u"Finished adding 1 folder trustees to profiled document"_s },
            u"ORALIB"_s, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness e(EngineHarness::oracle());
        const QString lib = EngineHarness::main();
        const qint32 author = e.addUser(lib, u"AUTHOR"_s);
        const qint32 reader = e.addUser(lib, u"READER"_s);
        const qint32 folder = e.addDocument(lib, u"Folder"_s, author, 0, 1);
        e.addSecurity(lib, e.systemId(lib, folder), reader, 45);
        qint32 item = e.addDocument(lib, u"Memo"_s, author, 0, 1);
        const qint32 realItem = item;
        qint32 parent = folder;
        QString folderLibrary = lib;
        if (c.failure)
            folderLibrary = e.arrange(*c.failure, lib);
        // A case without a fault falls into NoNumbers, but the c.fault guard keeps parent valid,
        // so session failures run with good numbers.
        switch (c.fault.value_or(Fault::NoNumbers)) {
        case Fault::NoNumbers:
            if (c.fault)
                parent = 0;
            break;
        case Fault::MissingItem:
            // This number has no profile; realItem keeps the real one so the final check can prove
            // nothing was written to it.
            item += 1000;
            break;
        case Fault::RightsUnreadable:
            // Makes reading DefaultRights raise, which produces the trapped DM error lines listed
            // in that case.
            dm::faults::injectFault(
                { dm::faults::Call::DefaultRights, dm::faults::Outcome::Raise });
            break;
        case Fault::ProfileWontOpen:
            dm::faults::injectFault({ dm::faults::Call::OpenProfile });
            break;
        }
        e.clearLog();

        EXPECT_EQ(e.engine.InheritSecurity(item, parent, folderLibrary, lib), c.result);

        QStringList lines;
        // %1 takes the number actually passed, so the MissingItem line names the shifted number.
        for (const QString &line : c.lines)
            lines << (line.contains(u"%1"_s) ? line.arg(item) : line);
        EXPECT_TRUE(containsRun(e.log(), lines)) << e.log().join(u'\n').toStdString();
        EXPECT_EQ(e.currentLibrary(), c.libraryAfter);
        // When written, the rows are the folder's READER:45 plus AUTHOR:255, which is why the log
        // reports "1 folder trustees".
        EXPECT_EQ(securityOf(e, lib, realItem),
            (c.securityWritten ? QStringList { u"AUTHOR:255"_s, u"READER:45"_s } : QStringList()));
    }
}

} // namespace
} // namespace tarnwell::testing
