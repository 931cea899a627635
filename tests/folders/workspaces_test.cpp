// Filing folders into users' workspaces: the REGISTRY rows, the cache, the user's primary
// library, and entries found again.

#include "folders/folder_fixture.h"

#include "dm/server.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// The REGISTRY rows of a library under a record, as "NAME=DATA", in SYSTEM_ID order.
QStringList children(FolderHarness &f, const QString &library, qint32 record)
{
    QStringList result;
    // Properties hang off a record by ENTITYID, and because the result follows SYSTEM_ID order,
    // the comparisons below check the order of the properties as well as their values.
    for (const QVariantList &row : f.rows(library,
             u"SELECT NAME, DATA FROM %1 WHERE ENTITYID = ?1 ORDER BY SYSTEM_ID"_s.arg(
                 FolderHarness::table(library, "REGISTRY")),
             { record }))
        result << row[0].toString() + u'=' + row[1].toString();
    return result;
}

// Reads the SYSTEM_ID as a scalar, and the tests treat 0 as no such record. Records chain from the
// user's SYSTEM_ID to WORKSPACES, then to WS-workspace, then to WM plus the folder name.
qint32 recordId(FolderHarness &f, const QString &library, qint32 parent, const QString &name)
{
    return f.count(library,
        u"SELECT SYSTEM_ID FROM %1 WHERE ENTITYID = ?1 AND NAME = ?2"_s.arg(
            FolderHarness::table(library, "REGISTRY")),
        { parent, name });
}

// The total row count lets a test show that a call wrote nothing, or that a repair restored
// exactly the full set.
qint32 registryRows(FolderHarness &f, const QString &library)
{
    return f.count(
        library, u"SELECT COUNT(*) FROM %1"_s.arg(FolderHarness::table(library, "REGISTRY")));
}

TEST(AddToWorkspace, ANewUserGetsTheControlRecordTheWorkspaceAndTheEntry)
{
    FolderHarness f;
    const qint32 user = f.addUser(kMain, u"JSMITH"_s);
    // The arguments are the folder name, the folder number, the user, the workspace name and the
    // library the folder lives in.
    ASSERT_TRUE(f.engine.AddToWorkspace(u"Tax 2019"_s, 4711, u"JSMITH"_s, u"Clients"_s, kMain));

    // The control record hangs off the user's SYSTEM_ID in PEOPLE.
    const qint32 root = recordId(f, kMain, user, u"WORKSPACES"_s);
    ASSERT_NE(root, 0);
    EXPECT_EQ(f.value(kMain,
                   u"SELECT DATA FROM %1 WHERE SYSTEM_ID = ?1"_s.arg(
                       FolderHarness::table(kMain, "REGISTRY")),
                   { root })
                  .toString(),
        u"JSMITH Workspaces"_s);
    const qint32 workspace = recordId(f, kMain, root, u"WS-Clients"_s);
    ASSERT_NE(workspace, 0);
    const qint32 entry = recordId(f, kMain, workspace, u"WMTax 2019"_s);
    ASSERT_NE(entry, 0);
    // The workspace's own properties end with one WM-prefixed row per entry, mapping its record
    // name to the folder name.
    EXPECT_EQ(children(f, kMain, workspace),
        (QStringList { u"NAME=Clients"_s, u"DESCRIPTION=Clients-MAINLIB"_s, u"DATE=11/14/2020"_s,
            u"FAVORITE=0"_s, u"WM="_s, u"WMTax 2019=Tax 2019"_s }));
    // ORDERNUMBER is 1 for the first entry, LINKID holds the folder number, and DESCRIPTION joins
    // the name to the library.
    EXPECT_EQ(children(f, kMain, entry),
        (QStringList { u"NAME=Tax 2019"_s, u"DESCRIPTION=Tax 2019-MAINLIB"_s, u"ORDERNUMBER=1"_s,
            u"TYPE=FOLDER"_s, u"LINKID=4711"_s, u"LINKNAME=Tax 2019"_s, u"LIBRARY=MAINLIB"_s }));

    ASSERT_EQ(f.engine.workspaceCache().WorkspaceCacheCount(), 1);
    const WorkspaceCacheRow &cached = f.engine.workspaceCache().rows().front();
    EXPECT_EQ(cached.UserId, u"JSMITH"_s);
    EXPECT_EQ(cached.PrimaryLibrary, kMain);
    EXPECT_EQ(cached.UserSid, user);
    EXPECT_EQ(cached.RootRecord, root);
    EXPECT_EQ(cached.WorkspaceRecord, workspace);
    // The workspace name is cached upper-cased, which is why the differently cased "clients" below
    // still matches.
    EXPECT_EQ(cached.WorkspaceName, u"CLIENTS"_s);
}

TEST(AddToWorkspace, LaterEntriesFollowTheHighestOrderNumberAndRepeatsWriteNothing)
{
    FolderHarness f;
    f.addUser(kMain, u"JSMITH"_s);
    ASSERT_TRUE(f.engine.AddToWorkspace(u"First"_s, 101, u"JSMITH"_s, u"Clients"_s, kMain));
    ASSERT_TRUE(f.engine.AddToWorkspace(u"Second"_s, 102, u"JSMITH"_s, u"Clients"_s, kMain));
    // A removed entry leaves a gap; the next entry still follows the highest number.
    f.rows(kMain,
        u"UPDATE %1 SET DATA = '7' WHERE NAME = 'ORDERNUMBER' AND DATA = '2'"_s.arg(
            FolderHarness::table(kMain, "REGISTRY")));
    ASSERT_TRUE(f.engine.AddToWorkspace(u"Third"_s, 103, u"JSMITH"_s, u"Clients"_s, kMain));
    EXPECT_EQ(f.count(kMain,
                  u"SELECT MAX(CAST(DATA AS INT)) FROM %1 WHERE NAME = 'ORDERNUMBER'"_s.arg(
                      FolderHarness::table(kMain, "REGISTRY"))),
        8);

    const qint32 before = registryRows(f, kMain);
    f.h.clearLog();
    // The same folder number under different letter case counts as the existing entry: no rows are
    // added, and the log quotes the names as passed.
    EXPECT_TRUE(f.engine.AddToWorkspace(u"second"_s, 102, u"JSMITH"_s, u"clients"_s, kMain));
    EXPECT_EQ(registryRows(f, kMain), before);
    EXPECT_TRUE(f.h.plainLog().contains(
        u"Folder \"second\" already exists in workspace \"clients\" for user JSMITH"_s));
}

TEST(AddToWorkspace, ACachedWorkspaceSkipsEveryLookUp)
{
    FolderHarness f;
    f.addUser(kMain, u"JSMITH"_s);
    ASSERT_TRUE(f.engine.AddToWorkspace(u"First"_s, 101, u"JSMITH"_s, u"Clients"_s, kMain));
    f.h.clearLog();
    ASSERT_TRUE(f.engine.AddToWorkspace(u"Second"_s, 102, u"JSMITH"_s, u"Clients"_s, kMain));
    // After the first call fills the cache, none of the look-up statements for the remote library,
    // the user, the control record or the workspace may run again.
    const QString log = f.h.plainLog().join(u'\n');
    EXPECT_FALSE(log.contains(u"REMOTE_LIBRARIES"_s));
    EXPECT_FALSE(log.contains(u"FROM DOCSADM.PEOPLE"_s));
    EXPECT_FALSE(log.contains(u"UPPER(NAME) = 'WORKSPACES'"_s));
    EXPECT_FALSE(log.contains(u"LIKE 'WS%'"_s));
    EXPECT_EQ(f.engine.workspaceCache().WorkspaceCacheCount(), 1);
}

TEST(AddToWorkspace, TheEntryGoesToTheUsersPrimaryLibraryAndTheEntryLibraryComesBack)
{
    FolderHarness f;
    f.addUser(kMain, u"JSMITH"_s);
    const qint32 oracleUser = f.addUser(kOracle, u"JSMITH"_s);
    const qint32 oracleId = f.count(kMain,
        u"SELECT SYSTEM_ID FROM %1 WHERE LIBRARY_NAME = 'ORALIB'"_s.arg(
            FolderHarness::table(kMain, "REMOTE_LIBRARIES")));
    // PRIMARY_LIB holds the REMOTE_LIBRARIES SYSTEM_ID, here the Oracle library's.
    f.rows(kMain,
        u"UPDATE %1 SET PRIMARY_LIB = ?1 WHERE USER_ID = 'JSMITH'"_s.arg(
            FolderHarness::table(kMain, "PEOPLE")),
        { oracleId });

    ASSERT_TRUE(f.engine.AddToWorkspace(u"Tax"_s, 55, u"JSMITH"_s, u"Clients"_s, kMain));
    // Nothing lands in main: the control record hangs off the user's ID in the Oracle library, and
    // main is connected again afterwards.
    EXPECT_EQ(registryRows(f, kMain), 0);
    const qint32 root = recordId(f, kOracle, oracleUser, u"WORKSPACES"_s);
    EXPECT_NE(recordId(f, kOracle, root, u"WS-Clients"_s), 0);
    EXPECT_EQ(f.h.session.connection.Lib()->Name(), kMain);
    EXPECT_EQ(f.engine.workspaceCache().rows().front().PrimaryLibrary, kOracle);
}

TEST(AddToWorkspace, RefusalsAndFailures)
{
    FolderHarness f;
    f.addUser(kMain, u"JSMITH"_s);
    // The caption is set beforehand so the failing calls can be checked to leave it as it was.
    f.h.feedback.mainWindow.caption = u"Waiting for user input"_s;

    // An empty folder name, a zero folder number and an empty user are each refused with the same
    // error, three lines in all.
    EXPECT_FALSE(f.engine.AddToWorkspace(u""_s, 5, u"JSMITH"_s, u"W"_s, kMain));
    EXPECT_FALSE(f.engine.AddToWorkspace(u"Item"_s, 0, u"JSMITH"_s, u"W"_s, kMain));
    EXPECT_FALSE(f.engine.AddToWorkspace(u"Item"_s, 5, u""_s, u"W"_s, kMain));
    EXPECT_EQ(
        f.h.plainLog().count(u"Error: Unable to identify workspace or folder information"_s), 3);

    // A user the primary library does not know.
    f.h.clearLog();
    EXPECT_FALSE(f.engine.AddToWorkspace(u"Item"_s, 5, u"NOBODY"_s, u"W"_s, kMain));
    EXPECT_TRUE(f.h.plainLog().contains(
        u"Error: Unable to identify system_id for user NOBODY in library MAINLIB"_s));

    // No key for the workspace row: nothing more is written.
    f.h.clearLog();
    // Failing the next key request stops the call before even the control record is written, so no
    // REGISTRY rows appear.
    f.h.dm.server()->faults().failNextKey(-1);
    EXPECT_FALSE(f.engine.AddToWorkspace(u"Item"_s, 5, u"JSMITH"_s, u"W"_s, kMain));
    f.h.dm.server()->faults().clear();
    EXPECT_TRUE(f.h.plainLog().join(u'\n').contains(
        u"Error: Unable to retrieve System_ID for inserting new row - cannot continue."_s));
    EXPECT_EQ(registryRows(f, kMain), 0);
    EXPECT_EQ(f.h.feedback.mainWindow.caption, u"Waiting for user input"_s);
}

// A name with characters CleanText replaces is stored cleaned; a second run must find the
// workspace and the entry it wrote instead of writing them again.
TEST(AddToWorkspace, NamesWrittenCleanedAreFoundAgain)
{
    FolderHarness f;
    f.addUser(kMain, u"JSMITH"_s);
    // The names carry characters that CleanText replaces, so what is stored differs from what is
    // passed.
    ASSERT_TRUE(f.engine.AddToWorkspace(u"Café Müller"_s, 77, u"JSMITH"_s, u"Übersicht"_s, kMain));
    const qint32 rows = registryRows(f, kMain);

    // A new engine has an empty cache, so it has to find the cleaned workspace and entry through
    // the database.
    FolderEngine another(f.h.session); // a new run: an empty cache
    EXPECT_TRUE(another.AddToWorkspace(u"Café Müller"_s, 77, u"JSMITH"_s, u"Übersicht"_s, kMain));
    EXPECT_EQ(registryRows(f, kMain), rows);
}

TEST(AddToWorkspace, AnEntryOfTheSameNameForAnotherFolderIsAnotherEntry)
{
    FolderHarness f;
    f.addUser(kMain, u"JSMITH"_s);
    ASSERT_TRUE(f.engine.AddToWorkspace(u"Minutes"_s, 10, u"JSMITH"_s, u"Clients"_s, kMain));
    ASSERT_TRUE(f.engine.AddToWorkspace(u"Minutes"_s, 20, u"JSMITH"_s, u"Clients"_s, kMain));
    // The entry is told apart by folder number and library, not name, so all three calls add rows.
    // The third names the Oracle library but is still written to main, the user's primary library.
    ASSERT_TRUE(f.engine.AddToWorkspace(u"Minutes"_s, 10, u"JSMITH"_s, u"Clients"_s, kOracle));
    EXPECT_EQ(f.count(kMain,
                  u"SELECT COUNT(*) FROM %1 WHERE NAME = 'LINKID'"_s.arg(
                      FolderHarness::table(kMain, "REGISTRY"))),
        3);
    EXPECT_EQ(f.count(kMain,
                  u"SELECT COUNT(*) FROM %1 WHERE NAME = 'WMMinutes'"_s.arg(
                      FolderHarness::table(kMain, "REGISTRY"))),
        3);
}

// A failed statement of AddToWorkspace on either engine kind: a write that fails answers False
// after an "Error:" line, and a look-up that fails adds no second control record or workspace.
TEST(AddToWorkspace, AFailedStatementIsAFailure)
{
    // failing is text that picks out the statement made to fail, and line is the start of the
    // error it must log.
    const struct {
        const char *what;
        QString failing;
        QString line;
    } cases[] = {
        { "a property insert", u"'LINKID', "_s,
            u"Error: Unable to write the workspace property LINKID in library "_s },
        { "the control record look-up", u"UPPER(NAME) = 'WORKSPACES'"_s,
            u"Error: Unable to read the workspace control record for user JSMITH"_s },
        { "the workspace look-up", u"UPPER(NAME) LIKE 'WS%'"_s,
            u"Error: Unable to read the workspaces for user JSMITH"_s },
    };
    for (const QString &library : { kMain, kOracle }) {
        for (const auto &c : cases) {
            SCOPED_TRACE((library + u": "_s + QLatin1String(c.what)).toStdString());
            FolderHarness f;
            // Connecting first makes the library under test the one in use, so both engine kinds
            // are exercised.
            ASSERT_TRUE(f.h.session.connection.ConnectLibrary(library));
            f.addUser(library, u"JSMITH"_s);
            // The first run makes the control record and the workspace the look-ups find.
            ASSERT_TRUE(f.engine.AddToWorkspace(u"First"_s, 9, u"JSMITH"_s, u"Clients"_s, library));
            const qint32 before = registryRows(f, library);
            // From here a statement containing c.failing fails with the given error.
            f.h.dm.server()->faults().failExecute({ 1, 1105, u"Disk full"_s }, c.failing, 1);
            f.h.clearLog();

            // A fresh engine has an empty cache, so the look-ups actually run against the failing
            // statement.
            FolderEngine another(f.h.session);
            EXPECT_FALSE(
                another.AddToWorkspace(u"Minutes"_s, 10, u"JSMITH"_s, u"Clients"_s, library));
            const QStringList log = f.h.plainLog();
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString &line) {
                return line.startsWith(c.line);
            })) << log.join(u'\n').toStdString();
            // Exactly one control record and one workspace row must remain: a failed look-up must
            // not be taken as "none found" and create another.
            EXPECT_EQ(
                f.count(library,
                    u"SELECT COUNT(*) FROM %1 WHERE NAME IN ('WORKSPACES', 'WS-Clients')"_s.arg(
                        FolderHarness::table(library, "REGISTRY"))),
                2);
            // At least the same count, not equal, because the failing property insert can leave
            // earlier entry rows in place.
            EXPECT_GE(registryRows(f, library), before);
        }
    }
}

TEST(AddToWorkspace, ARunLeftShortIsCompleted)
{
    FolderHarness f;
    f.addUser(kMain, u"JSMITH"_s);
    ASSERT_TRUE(f.engine.AddToWorkspace(u"Minutes"_s, 10, u"JSMITH"_s, u"Clients"_s, kMain));
    const qint32 full = registryRows(f, kMain);
    // What an earlier run left when its inserts stopped half-way.
    f.rows(kMain,
        u"DELETE FROM %1 WHERE NAME IN ('FAVORITE', 'WM', 'ORDERNUMBER', 'LINKID', 'LIBRARY')"_s
            .arg(FolderHarness::table(kMain, "REGISTRY")));

    FolderEngine another(f.h.session);
    // The new engine finds the existing entry and inserts only the missing properties, bringing
    // the total back to full with LINKID 10.
    EXPECT_TRUE(another.AddToWorkspace(u"Minutes"_s, 10, u"JSMITH"_s, u"Clients"_s, kMain));
    EXPECT_EQ(registryRows(f, kMain), full);
    EXPECT_EQ(f.count(kMain,
                  u"SELECT DATA FROM %1 WHERE NAME = 'LINKID'"_s.arg(
                      FolderHarness::table(kMain, "REGISTRY"))),
        10);
}

} // namespace
} // namespace tarnwell::testing
