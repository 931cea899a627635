// Filing documents and sub-folders into folders: in each engine, across libraries, items filed
// already, the rights checks, DM failures, the activity clean-up and filing without the sync.

#include "folders/folder_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

std::string logOf(FolderHarness &f)
{
    return f.log().join(u'\n').toStdString();
}

qint32 makeFolder(FolderHarness &f, const QString &library, const QString &name)
{
    const qint32 folder = f.engine.CreateFolder(name, 0, {}, 0, library, u"OPERATOR"_s, 0, {});
    if (folder == 0)
        ADD_FAILURE() << logOf(f);
    return folder;
}

TEST(AddFolderItem, FilesADocumentAndASubFolderInEachEngine)
{
    for (const QString &library : { kMain, kOracle }) {
        SCOPED_TRACE(library.toStdString());
        FolderHarness f;
        const qint32 parent = makeFolder(f, library, u"Parent"_s);
        const qint32 child = makeFolder(f, library, u"Child"_s);
        const qint32 document = f.addDocument(library, u"Letter"_s);

        EXPECT_TRUE(f.engine.AddFolderItem(document, parent, u"D"_s, 0, library, library))
            << logOf(f);
        EXPECT_TRUE(f.engine.AddFolderItem(child, parent, u"F"_s, 0, library, library)) << logOf(f);
        EXPECT_EQ(f.items(library, parent),
            (QStringList { u"%1:D:Letter"_s.arg(document), u"%1:F:Child"_s.arg(child) }));
        EXPECT_TRUE(f.log().contains(
            u"Folder Item #%1 successfully added to folder #%2."_s.arg(child).arg(parent)));
        EXPECT_EQ(f.currentLibrary(), kMain);
    }
}

TEST(AddFolderItem, WhatCountsAsDoneAlready)
{
    FolderHarness f;
    const qint32 parent = makeFolder(f, kMain, u"Parent"_s);
    const qint32 document = f.addDocument(kMain, u"Letter"_s);
    ASSERT_TRUE(f.engine.AddFolderItem(document, parent, u"D"_s, 0, kMain, kMain)) << logOf(f);
    const QStringList filed = f.items(kMain, parent);

    f.clearLog();
    EXPECT_TRUE(f.engine.AddFolderItem(document, parent, u"D"_s, 0, kMain, kMain));
    EXPECT_TRUE(f.log().contains(u"Folder_Item #%1 in library MAINLIB exists in folder #%2 in "
                                 u"library MAINLIB"_s.arg(document)
                                     .arg(parent)));
    EXPECT_EQ(f.items(kMain, parent), filed);

    // A folder filed into itself is done; numbers 0 are refused without a word.
    f.clearLog();
    EXPECT_TRUE(f.engine.AddFolderItem(parent, parent, u"F"_s, 0, kMain, kMain));
    EXPECT_FALSE(f.engine.AddFolderItem(0, parent, u"D"_s, 0, kMain, kMain));
    EXPECT_FALSE(f.engine.AddFolderItem(document, 0, u"D"_s, 0, kMain, kMain));
    EXPECT_TRUE(f.log().isEmpty()) << logOf(f);
    EXPECT_EQ(f.items(kMain, parent), filed);
}

TEST(AddFolderItem, ADocumentFromAnotherLibrary)
{
    FolderHarness f;
    const qint32 parent = makeFolder(f, kMain, u"Parent"_s);
    const qint32 document = f.addDocument(kOracle, u"Remote letter"_s);
    const qint32 oracleId = f.value(kMain,
                                 u"SELECT SYSTEM_ID FROM %1 WHERE LIBRARY_NAME = 'ORALIB'"_s.arg(
                                     FolderHarness::table(kMain, "REMOTE_LIBRARIES")))
                                .toInt();
    // DM writes the remote item's row without its number; the repair puts it in.
    f.rows(kMain,
        u"INSERT INTO %1 (POLICY_NAME, INT_VAL) VALUES ('REMOTE_ITEM_DOCNUMBER_ZERO', 1)"_s.arg(
            FolderHarness::table(kMain, "STANDIN_POLICIES")));

    ASSERT_TRUE(f.engine.AddFolderItem(document, parent, u"D"_s, 0, kMain, kOracle)) << logOf(f);
    const auto rows = f.rows(kMain,
        u"SELECT DOCNUMBER, LIBRARY FROM %1 WHERE PARENT = ?1"_s.arg(
            FolderHarness::table(kMain, "FOLDER_ITEM")),
        { parent });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toInt(), document);
    EXPECT_EQ(rows[0][1].toInt(), oracleId);
    EXPECT_TRUE(f.log().contains(u"Inserting Document # for the new Folder Item"_s));

    // Filed again: the row of the item's library counts.
    EXPECT_TRUE(f.engine.AddFolderItem(document, parent, u"D"_s, 0, kMain, kOracle));
    EXPECT_EQ(f.items(kMain, parent).size(), 1);

    // Without the right to save into another library nothing is filed.
    const qint32 other = f.addDocument(kOracle, u"Other"_s);
    f.h.setLibraryProperty(kOracle, u"User.SaveToRemoteLibrary"_s, false);
    f.clearLog();
    EXPECT_FALSE(f.engine.AddFolderItem(other, parent, u"D"_s, 0, kMain, kOracle));
    EXPECT_TRUE(f.log().contains(u"Error: OPERATOR does not have rights to save folders to the "
                                 u"(remote) Library MAINLIB from library ORALIB"_s));
    EXPECT_EQ(f.items(kMain, parent).size(), 1);
}

TEST(AddFolderItem, TheOperatorsRightsOnTheItemAndTheFolder)
{
    FolderHarness f;
    const qint32 operatorId = f.peopleId(kMain, u"OPERATOR"_s);
    const qint32 other = f.addUser(kMain, u"OTHER"_s);
    const qint32 parent = makeFolder(f, kMain, u"Parent"_s);

    // Secured, the operator without control of access: refused.
    const qint32 locked = f.addDocument(kMain, u"Locked"_s, operatorId, 0, 1);
    f.addSecurity(kMain, f.systemId(kMain, locked), operatorId, 63);
    EXPECT_FALSE(f.engine.AddFolderItem(locked, parent, u"D"_s, 0, kMain, kMain));
    EXPECT_TRUE(f.log().contains(
        u"Error: User OPERATOR has insufficient rights to item #%1"_s.arg(locked)));

    // Secured, no entry for the operator: logged as an error, filed all the same.
    const qint32 unknown = f.addDocument(kMain, u"Unknown"_s, other, 0, 1);
    f.addSecurity(kMain, f.systemId(kMain, unknown), other, 255);
    EXPECT_TRUE(f.engine.AddFolderItem(unknown, parent, u"D"_s, 0, kMain, kMain)) << logOf(f);
    EXPECT_TRUE(f.log().contains(
        u"Error: Unable to determine rights for OPERATOR to item #%1"_s.arg(unknown)));
    EXPECT_EQ(f.items(kMain, parent), QStringList { u"%1:D:Unknown"_s.arg(unknown) });

    // Without the folder rights of the parent's library nothing is opened.
    f.h.setLibraryProperty(kMain, u"User.CreateFolder"_s, false);
    f.clearLog();
    const qint32 plain = f.addDocument(kMain, u"Plain"_s);
    EXPECT_FALSE(f.engine.AddFolderItem(plain, parent, u"D"_s, 0, kMain, kMain));
    EXPECT_TRUE(f.log().contains(
        u"Error: OPERATOR does not have rights to manage folders in library MAINLIB"_s));
    EXPECT_FALSE(f.log().join(u'\n').contains(u"Opening profile object"_s));
}

TEST(AddFolderItem, DmFailuresLeaveTheItemUnfiled)
{
    const struct {
        ::dm::faults::Call call;
        QString line;
    } cases[] = {
        { ::dm::faults::Call::AddDocument,
            u"Error: #77  (Locked) Unable to add item #%1 to folder #%2 \"Parent\""_s },
        { ::dm::faults::Call::FolderSave, u"Error: #77 Locked"_s },
    };
    for (const auto &c : cases) {
        FolderHarness f;
        const qint32 parent = makeFolder(f, kMain, u"Parent"_s);
        const qint32 document = f.addDocument(kMain, u"Letter"_s);
        ::dm::faults::injectFault(
            { c.call, ::dm::faults::Outcome::FalseWithError, {}, 0, 1, 77, u"Locked"_s });
        EXPECT_FALSE(f.engine.AddFolderItem(document, parent, u"D"_s, 0, kMain, kMain));
        const QString line = c.line.contains(u'%') ? c.line.arg(document).arg(parent) : c.line;
        EXPECT_TRUE(f.log().contains(line)) << logOf(f);
        EXPECT_TRUE(f.items(kMain, parent).isEmpty());
        EXPECT_EQ(f.currentLibrary(), kMain);
    }
}

// Each of the call's own statements failing ends the call with False and its Error line. A read
// before the add leaves the item unfiled (never filed on an unread count), and the call made again
// once the statements run files it once; after the add the item stands once in the folder.
TEST(AddFolderItem, AFailedStatementFailsTheCall)
{
    const struct {
        const char *what;
        bool inFolderLibrary; // the statement runs in the folder's library (else the item's)
        const char *table;
        QString failing; // what follows the table's name in the statement, or stands before it
        bool before; // the text stands before the table's name
        QString line; // %1 the item, %2 the folder, %3 the library
        bool added; // the statement comes after DM added the item
    } cases[] = {
        { "the filed count", true, "FOLDER_ITEM", u" WHERE DOCNUMBER"_s, false,
            u"Error: Unable to read the items of folder #%2 in library %3"_s, false },
        { "the last row of the folder", true, "FOLDER_ITEM", u"SELECT MAX(SYSTEM_ID) FROM "_s, true,
            u"Error: Unable to read the items of folder #%2 in library %3"_s, false },
        { "the last activity of the item", false, "ACTIVITYLOG", u"SELECT MAX(SYSTEM_ID) FROM "_s,
            true, u"Error: Unable to read the Activitylog entries of document #%1 in library %3"_s,
            false },
        { "the rows DM added", true, "FOLDER_ITEM", u"SELECT SYSTEM_ID, DOCNUMBER FROM "_s, true,
            u"Error: Unable to read the items of folder #%2 in library %3"_s, true },
        { "the repair of the new row", true, "FOLDER_ITEM", u" SET DOCNUMBER"_s, false,
            u"Error: Unable to write the Document # of folder item "_s, true },
        { "the activity clean-up", false, "ACTIVITYLOG", u"DELETE FROM "_s, true,
            u"Error: Unable to clear the Activitylog entries for document #%1 in library %3"_s,
            true },
    };
    for (const auto &[folderLibrary, itemLibrary] :
        { std::pair { kMain, kOracle }, std::pair { kOracle, kMain } }) {
        for (const auto &c : cases) {
            SCOPED_TRACE((folderLibrary + u": "_s + QLatin1String(c.what)).toStdString());
            FolderHarness f;
            OptionValues quiet;
            quiet.CheckLogMethod = 0;
            f.engine.setOptions(quiet);
            const qint32 parent = makeFolder(f, folderLibrary, u"Parent"_s);
            const qint32 document = f.addDocument(itemLibrary, u"Remote letter"_s);
            // DM writes the remote item's row without its number, so the repair has work to do.
            f.rows(folderLibrary,
                u"INSERT INTO %1 (POLICY_NAME, INT_VAL) VALUES ('REMOTE_ITEM_DOCNUMBER_ZERO', 1)"_s
                    .arg(FolderHarness::table(folderLibrary, "STANDIN_POLICIES")));
            const QString library = c.inFolderLibrary ? folderLibrary : itemLibrary;
            const QString table = FolderHarness::table(library, c.table);
            f.h.dm.server()->faults().failExecute({ 1, 1105, u"Injected failure"_s },
                c.before ? c.failing + table : table + c.failing, 1);
            f.clearLog();

            EXPECT_FALSE(
                f.engine.AddFolderItem(document, parent, u"D"_s, 0, folderLibrary, itemLibrary));
            const QString line = QString(c.line)
                                     .replace(u"%1"_s, QString::number(document))
                                     .replace(u"%2"_s, QString::number(parent))
                                     .replace(u"%3"_s, library);
            EXPECT_TRUE(f.log().join(u'\n').contains(line)) << logOf(f);
            EXPECT_EQ(f.items(folderLibrary, parent).size(), c.added ? 1 : 0);
            if (c.added)
                continue;

            f.h.dm.server()->faults().clear();
            EXPECT_TRUE(
                f.engine.AddFolderItem(document, parent, u"D"_s, 0, folderLibrary, itemLibrary))
                << logOf(f);
            EXPECT_EQ(f.items(folderLibrary, parent).size(), 1);
        }
    }
}

// A remote item whose row DM wrote without its number, and whose repair then failed, is completed
// by the next call in that row: the folder holds it once, with its number, and another item's
// unnumbered row of another name is left alone.
TEST(AddFolderItem, ARetryAfterAFailedRemoteRepairCompletesTheRowDmLeft)
{
    const struct {
        const char *what;
        QString failing; // the statement of the first call that fails
        bool before; // the text stands before the table's name
    } cases[] = {
        { "the rows DM added", u"SELECT SYSTEM_ID, DOCNUMBER FROM "_s, true },
        { "the repair of the new row", u" SET DOCNUMBER"_s, false },
    };
    for (const auto &[folderLibrary, itemLibrary] :
        { std::pair { kMain, kOracle }, std::pair { kOracle, kMain } }) {
        for (const auto &c : cases) {
            SCOPED_TRACE((folderLibrary + u": "_s + QLatin1String(c.what)).toStdString());
            FolderHarness f;
            const qint32 parent = makeFolder(f, folderLibrary, u"Parent"_s);
            const qint32 document = f.addDocument(itemLibrary, u"Remote letter"_s);
            f.rows(folderLibrary,
                u"INSERT INTO %1 (POLICY_NAME, INT_VAL) VALUES ('REMOTE_ITEM_DOCNUMBER_ZERO', 1)"_s
                    .arg(FolderHarness::table(folderLibrary, "STANDIN_POLICIES")));
            const QString table = FolderHarness::table(folderLibrary, "FOLDER_ITEM");
            // Another item's row that was never repaired either.
            const qint32 other = f.addDocument(itemLibrary, u"Remote memo"_s);
            f.h.dm.server()->faults().failExecute(
                { 1, 1105, u"Injected failure"_s }, u" SET DOCNUMBER"_s, 1);
            ASSERT_FALSE(
                f.engine.AddFolderItem(other, parent, u"D"_s, 0, folderLibrary, itemLibrary));
            f.h.dm.server()->faults().clear();

            f.h.dm.server()->faults().failExecute({ 1, 1105, u"Injected failure"_s },
                c.before ? c.failing + table : table + c.failing, 1);
            ASSERT_FALSE(
                f.engine.AddFolderItem(document, parent, u"D"_s, 0, folderLibrary, itemLibrary));
            f.h.dm.server()->faults().clear();
            ASSERT_EQ(f.items(folderLibrary, parent),
                QStringList({ u"0:D:Remote memo"_s, u"0:D:Remote letter"_s }));

            EXPECT_TRUE(
                f.engine.AddFolderItem(document, parent, u"D"_s, 0, folderLibrary, itemLibrary))
                << logOf(f);
            EXPECT_EQ(f.items(folderLibrary, parent),
                QStringList(
                    { u"0:D:Remote memo"_s, QString::number(document) + u":D:Remote letter"_s }));
            // Counted as filed from now on.
            EXPECT_TRUE(
                f.engine.AddFolderItem(document, parent, u"D"_s, 0, folderLibrary, itemLibrary));
            EXPECT_EQ(f.items(folderLibrary, parent).size(), 2);
        }
    }
}

// With verbose logging off, a call removes the activity rows its own steps made DM write, and only
// those: a row the operator wrote before (a check-in, the conversion's own row) stays.
TEST(AddFolderItem, TheActivityCleanUpRemovesOnlyTheCallsOwnRows)
{
    for (const QString &library : { kMain, kOracle }) {
        SCOPED_TRACE(library.toStdString());
        FolderHarness f;
        OptionValues quiet;
        quiet.CheckLogMethod = 0;
        f.engine.setOptions(quiet);
        const qint32 operatorId = f.peopleId(library, u"OPERATOR"_s);
        const auto addActivity = [&](qint32 docNumber, const QString &description) {
            f.rows(library,
                u"INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, ACTIVITY_TYPE, ACTIVITY_DESC, START_DATE, "
                u"START_TIME, AUTHOR, TYPIST, APPLICATION) VALUES (?1, ?2, 0, ?3, "
                u"'2020-11-14 00:00:00', '2020-11-14 14:05:09', ?4, ?4, 0)"_s.arg(
                    FolderHarness::table(library, "ACTIVITYLOG")),
                { f.nextKey(library), docNumber, description, operatorId });
        };
        const auto activities = [&](qint32 docNumber) {
            QStringList result;
            for (const QVariantList &row : f.rows(library,
                     u"SELECT ACTIVITY_DESC FROM %1 WHERE DOCNUMBER = ?1 ORDER BY SYSTEM_ID"_s.arg(
                         FolderHarness::table(library, "ACTIVITYLOG")),
                     { docNumber }))
                result << row[0].toString();
            return result;
        };

        // A new folder's "Profile created" is the call's own.
        const qint32 parent = makeFolder(f, library, u"Parent"_s);
        const qint32 child
            = f.engine.CreateFolder(u"Child"_s, parent, {}, 0, library, u"OPERATOR"_s, 0, {});
        ASSERT_NE(child, 0) << logOf(f);
        EXPECT_TRUE(activities(child).isEmpty()) << activities(child).join(u';').toStdString();

        // What the operator did today before the call stays.
        const qint32 document = f.addDocument(library, u"Letter"_s);
        addActivity(document, u"Document checked in"_s);
        addActivity(child, u"Converted from project Child"_s);
        ASSERT_TRUE(f.engine.AddFolderItem(document, child, u"D"_s, 0, library, library))
            << logOf(f);
        EXPECT_EQ(activities(document), QStringList { u"Document checked in"_s });
        const qint32 other = makeFolder(f, library, u"Other"_s);
        ASSERT_TRUE(f.engine.AddFolderItem(child, other, u"F"_s, 0, library, library)) << logOf(f);
        EXPECT_EQ(activities(child), QStringList { u"Converted from project Child"_s });
    }
}

// A document from another library whose new row DM wrote without its number: the repair finds
// that row wherever the display order puts it, and changes no other row.
TEST(AddFolderItem, TheRemoteRepairFindsTheNewRowWhereverItSorts)
{
    const struct {
        const char *where;
        QString name;
    } cases[] = {
        { "first", u"Letter A"_s },
        { "middle", u"Letter C"_s },
        { "last", u"Letter E"_s },
    };
    for (const auto &[folderLibrary, documentLibrary] :
        { std::pair { kMain, kOracle }, std::pair { kOracle, kMain } }) {
        for (const auto &c : cases) {
            SCOPED_TRACE((folderLibrary + u' ').toStdString() + c.where);
            FolderHarness f;
            const qint32 parent = makeFolder(f, folderLibrary, u"Parent"_s);
            for (const QString &name : { u"Letter B"_s, u"Letter D"_s }) {
                const qint32 local = f.addDocument(folderLibrary, name);
                ASSERT_TRUE(
                    f.engine.AddFolderItem(local, parent, u"D"_s, 0, folderLibrary, folderLibrary))
                    << logOf(f);
            }
            f.rows(folderLibrary,
                u"INSERT INTO %1 (POLICY_NAME, INT_VAL) VALUES ('REMOTE_ITEM_DOCNUMBER_ZERO', 1)"_s
                    .arg(FolderHarness::table(folderLibrary, "STANDIN_POLICIES")));
            const auto rows = [&] {
                QStringList result;
                for (const QVariantList &row : f.rows(folderLibrary,
                         u"SELECT DISPLAYNAME, DOCNUMBER FROM %1 WHERE PARENT = ?1 ORDER BY "
                         u"DISPLAYNAME"_s.arg(FolderHarness::table(folderLibrary, "FOLDER_ITEM")),
                         { parent }))
                    result << row[0].toString() + u':' + row[1].toString();
                return result;
            };
            QStringList before = rows();
            const qint32 remote = f.addDocument(documentLibrary, c.name);

            ASSERT_TRUE(
                f.engine.AddFolderItem(remote, parent, u"D"_s, 0, folderLibrary, documentLibrary))
                << logOf(f);
            before << c.name + u':' + QString::number(remote);
            before.sort();
            EXPECT_EQ(rows(), before);
        }
    }
}

TEST(AddFolderItem, WithoutTheSyncTheFolderPassesNoValuesDown)
{
    for (const SyncMode sync : { SyncMode::Sync, SyncMode::NoSync }) {
        FolderHarness f;
        f.addCustomColumn(kMain, u"CLIENT"_s, 0);
        const qint32 parent = makeFolder(f, kMain, u"Parent"_s);
        f.rows(kMain,
            u"UPDATE %1 SET CLIENT = 'Acme' WHERE DOCNUMBER = ?1"_s.arg(
                FolderHarness::table(kMain, "PROFILE")),
            { parent });
        const qint32 document = f.addDocument(kMain, u"Letter"_s);
        ASSERT_TRUE(f.engine.AddFolderItem(document, parent, u"D"_s, 0, kMain, kMain, sync))
            << logOf(f);
        EXPECT_EQ(f.value(kMain,
                       u"SELECT CLIENT FROM %1 WHERE DOCNUMBER = ?1"_s.arg(
                           FolderHarness::table(kMain, "PROFILE")),
                       { document })
                      .toString(),
            sync == SyncMode::Sync ? u"Acme"_s : QString());
    }
}

// Project folders filed under an owner's root folder without the sync: one project's values
// do not reach another project through the root.
TEST(CreateFolder, WithoutTheSyncNoValuesPassThroughTheRoot)
{
    for (const SyncMode sync : { SyncMode::Sync, SyncMode::NoSync }) {
        FolderHarness f;
        f.addCustomColumn(kMain, u"CLIENT"_s, 0);
        const qint32 first = f.addProject(kMain, u"First"_s, { { u"CLIENT"_s, u"Acme"_s } });
        const qint32 second = f.addProject(kMain, u"Second"_s);
        const qint32 root = makeFolder(f, kMain, u"Owner Converted Projects"_s);
        ASSERT_NE(
            f.engine.CreateFolder(u"First"_s, root, {}, 0, kMain, u"OPERATOR"_s, first, {}, sync),
            0)
            << logOf(f);
        const qint32 other = f.engine.CreateFolder(
            u"Second"_s, root, {}, 0, kMain, u"OPERATOR"_s, second, {}, sync);
        ASSERT_NE(other, 0) << logOf(f);
        EXPECT_EQ(f.value(kMain,
                       u"SELECT CLIENT FROM %1 WHERE DOCNUMBER = ?1"_s.arg(
                           FolderHarness::table(kMain, "PROFILE")),
                       { other })
                      .toString(),
            sync == SyncMode::Sync ? u"Acme"_s : QString());
    }
}

// Every operation of this layer ends at once, without a library switch, when the session is
// unusable, no library is current or the library named cannot be made current.
TEST(FolderOperations, SessionFailuresEndTheOperationAtOnce)
{
    const struct {
        SessionFailure failure;
        QString line;
    } cases[] = {
        { SessionFailure::NoSession, QString() },
        { SessionFailure::NoLibraryObject, u"Error: Library object not set - cannot continue"_s },
        { SessionFailure::UnknownLibrary, u"Error: Unable to connect to library NOSUCHLIB"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.failure));
        FolderHarness f;
        const qint32 parent = makeFolder(f, kMain, u"Parent"_s);
        const qint32 document = f.addDocument(kMain, u"Letter"_s);
        f.clearLog();
        const QString library = f.arrange(c.failure, kMain);

        EXPECT_EQ(f.engine.CreateFolder(u"New"_s, parent, {}, 0, library, u"OPERATOR"_s, 0, {}), 0);
        EXPECT_FALSE(f.engine.AddFolderItem(document, parent, u"D"_s, 0, library, library));
        if (c.failure != SessionFailure::UnknownLibrary) {
            EXPECT_FALSE(f.engine.AddToWorkspace(u"Parent"_s, parent, u"OPERATOR"_s, {}, library));
        }
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(f.log().contains(c.line)) << logOf(f);
        }
        EXPECT_TRUE(f.items(kMain, parent).isEmpty());
        EXPECT_EQ(f.foldersNamed(kMain, u"New"_s), 0);
        if (c.failure != SessionFailure::NoLibraryObject) {
            EXPECT_EQ(f.currentLibrary(), kMain);
        }
    }
}

// A connection lost while an operation reads rows is reported as the operation's trap reports a
// raised error, and the operation fails.
TEST(FolderOperations, ARowReadThatFailsIsReportedByTheOperationsTrap)
{
    const QStringList report = { u"Error: #-2147467259 was generated by PCDClient.PCDSQL"_s,
        u"[DM]The connection to the database was lost while reading a result."_s,
        u"="_s.repeated(70) };
    const QString separator = u"-"_s.repeated(70);
    const struct {
        const char *name;
        std::function<bool(FolderHarness &, qint32, qint32)> run; // (harness, folder, document)
        QStringList lines;
    } cases[] = {
        { "CreateFolder",
            [](FolderHarness &f, qint32, qint32) {
                return f.engine.CreateFolder(u"Lost"_s, 0, {}, 0, kMain, u"OPERATOR"_s, 0, {}) != 0;
            },
            QStringList { separator, u"CreateFolder:"_s } + report
                + QStringList { separator, u"Error: Unable to create folder \"Lost\""_s } },
        { "AddFolderItem",
            [](FolderHarness &f, qint32 folder, qint32 document) {
                return f.engine.AddFolderItem(document, folder, u"D"_s, 0, kMain, kMain);
            },
            QStringList { separator, u"AddFolderItem:"_s } + report },
        { "AddToWorkspace",
            [](FolderHarness &f, qint32 folder, qint32) {
                return f.engine.AddToWorkspace(
                    u"Parent"_s, folder, u"OPERATOR"_s, u"Clients"_s, kMain);
            },
            QStringList { u"AddToWorkspace:"_s } + report },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FolderHarness f;
        const qint32 folder = makeFolder(f, kMain, u"Parent"_s);
        const qint32 document = f.addDocument(kMain, u"Letter"_s);
        f.clearLog();
        // Every read from here on: the runner's own reads of a count are passed over.
        ::dm::currentServer()->faults().raiseColumnValue();

        EXPECT_FALSE(c.run(f, folder, document));
        ::dm::currentServer()->faults().clear();
        EXPECT_TRUE(containsRun(f.log(), c.lines)) << logOf(f);
    }
}

} // namespace
} // namespace tarnwell::testing
