// The DM objects on the two kinds of library: the session and its libraries, the rows a save,
// an add and a remove leave, columns, trustees, parent folders, and injected faults.

#include "common/dm_objects_fixture.h"
#include "dm/pcdsql.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace dmtest;
using dm::DMFolder;
using dm::DMProfile;
using dm::faults::Call;
using dm::faults::Fault;
using dm::faults::Outcome;

// Found by argument-dependent lookup, this lets gtest print QString values in failure messages as
// quoted text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Only the first row is kept. An empty list is returned when there is no row, so the comparison
// fails plainly instead of indexing past the end.
QVariantList row(DmFixture &dm, const QString &lib, const QString &sql, const QVariantList &p = {})
{
    const auto rows = dm.rows(lib, sql, p);
    return rows.empty() ? QVariantList() : rows[0];
}

// The table name comes from table(lib, tableName). An empty where adds no WHERE clause, so the
// call counts every row of the table.
qint32 count(DmFixture &dm, const QString &lib, const char *tableName, const QString &where = {},
    const QVariantList &p = {})
{
    return dm
        .value(lib,
            QStringLiteral("SELECT COUNT(*) FROM %1 %2")
                .arg(table(lib, tableName), where.isEmpty() ? QString() : "WHERE " + where),
            p)
        .toInt();
}

// The FOLDER_ITEM rows of a folder as "display name:ISFIRST:next display name" in chain order.
QStringList chain(DmFixture &dm, const QString &lib, qint32 parent)
{
    QStringList out;
    // The self-join pairs each row with the row its NEXT points at. NEXT is quoted so SQL reads it
    // as a column name. The LEFT JOIN leaves the third part empty when NEXT names no row, so a
    // tail reads like "C:N:". Rows come in SYSTEM_ID order, and the links show the chain order.
    const auto rows = dm.rows(lib,
        QStringLiteral("SELECT a.DISPLAYNAME, a.ISFIRST, b.DISPLAYNAME FROM %1 "
                       "a LEFT JOIN %1 b ON b.SYSTEM_ID = a.\"NEXT\" WHERE "
                       "a.PARENT = ?1 ORDER BY a.SYSTEM_ID")
            .arg(table(lib, "FOLDER_ITEM")),
        { parent });
    for (const QVariantList &r : rows)
        out << QStringLiteral("%1:%2:%3").arg(r[0].toString(), r[1].toString(), r[2].toString());
    return out;
}

QStringList itemNames(const std::shared_ptr<DMFolder> &folder)
{
    QStringList names;
    auto items = folder->Items();
    // Collections here are numbered from 1 to Count.
    for (int i = 1; i <= items->Count(); ++i)
        names << items->Item(i)->Name();
    return names;
}

} // namespace

// --- the session
// ----------------------------------------------------------------------------------

TEST(DmSession, NoInstallationMeansNoObjects)
{
    QTemporaryDir empty;
    // Whether DM_HOME was set is kept apart from its value, so an unset variable can be restored
    // as unset rather than as empty.
    const bool hadHome = qEnvironmentVariableIsSet("DM_HOME");
    const QByteArray saved = qgetenv("DM_HOME");
    qputenv("DM_HOME", QFile::encodeName(empty.path()));
    // The reset comes before the factory calls so they read the empty folder now named by DM_HOME.
    // The reset at the end keeps that state out of later tests.
    dm::faults::reset();
    // None of the four factory classes yields an object without an installation.
    for (const char *cls :
        { dm::applicationClass, dm::sqlClass, dm::browserClass, dm::clientClass })
        EXPECT_EQ(dm::createObject(QLatin1String(cls)), nullptr) << cls;
    if (hadHome)
        qputenv("DM_HOME", saved);
    else
        qunsetenv("DM_HOME");
    dm::faults::reset();
}

// The factory makes nothing without a sound installation, and says why: the folder or file and
// what is wrong with it.
TEST(DmSession, CreationErrorSaysWhyThereIsNoObject)
{
    const QByteArray saved = qgetenv("DM_HOME");
    for (const DamagedInstallation &damage : damagedInstallations()) {
        SCOPED_TRACE(damage.name);
        QTemporaryDir folder;
        writeDamagedInstallation(folder.path(), damage);
        qputenv("DM_HOME", QFile::encodeName(folder.path()));
        // Reset for each damage, so the factory reads the newly written folder rather than a
        // session from the previous one.
        dm::faults::reset();
        EXPECT_EQ(dm::createObject(QLatin1String(dm::browserClass)), nullptr);
        EXPECT_TRUE(dm::creationError().contains(folder.path()))
            << dm::creationError().toStdString();
        EXPECT_TRUE(dm::creationError().contains(QString::fromUtf8(damage.reason)))
            << dm::creationError().toStdString();
    }
    qputenv("DM_HOME", saved);
    dm::faults::reset();

    // The fixture sets up a sound installation. An unknown class still yields nothing, and the
    // error names the class. A successful creation clears creationError, so it only ever describes
    // the latest failure.
    DmObjectsFixture f;
    EXPECT_EQ(dm::createObject("DOCSObjects.NoSuchClass"), nullptr);
    EXPECT_TRUE(dm::creationError().contains("DOCSObjects.NoSuchClass"));
    EXPECT_NE(dm::createObject(QLatin1String(dm::sqlClass)), nullptr);
    EXPECT_TRUE(dm::creationError().isEmpty());
}

// Activating a library logs in to it: a library whose database cannot be opened raises, and the
// session's current library stays what it was.
TEST(DmSession, ActivatingALibraryWhoseDatabaseCannotBeOpenedRaises)
{
    for (const DamagedLibrary &damage : damagedLibraries()) {
        SCOPED_TRACE(damage.name);
        DmObjectsFixture f;
        // This is the database path the installation gives ORALIB. damage.damage breaks that file,
        // and the error text must contain the same path.
        const QString path = f.app->server()->installation().libraryPath(
            *f.app->server()->installation().library(oraLib));
        damage.damage(path);
        try {
            f.library(oraLib)->Activate();
            ADD_FAILURE() << "no error raised";
        } catch (const dm::DMError &e) {
            // The error has the Database number, comes from DOCSObjects.Library, and names the
            // library, the path and the reason.
            EXPECT_EQ(e.number(), dm::dmerror::Database);
            EXPECT_EQ(e.source(), "DOCSObjects.Library");
            EXPECT_TRUE(e.description().contains("Cannot log in to the library ORALIB"))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(path)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(damage.reason)) << e.description().toStdString();
        }
        // After a failed Activate, mainLib is still current.
        EXPECT_EQ(f.app->CurrentLibrary()->Name(), mainLib);
        f.library(mainLib)->Activate();
    }
}

TEST(DmSession, LibrariesCurrentPrimaryAndProperties)
{
    DmObjectsFixture f;
    EXPECT_FALSE(f.app->DST().isEmpty());
    auto libs = f.app->Libraries();
    // Libraries are numbered 1 to Count in installation order. With two libraries, both 0 and 3
    // are out of range and raise DMError.
    ASSERT_EQ(libs->Count(), 2);
    EXPECT_EQ(libs->Item(1)->Name(), mainLib);
    EXPECT_EQ(libs->Item(2)->Name(), oraLib);
    // ORALIB carries the fixture's default user and primary group.
    EXPECT_EQ(libs->Item(2)->UserName(), "OPERATOR");
    EXPECT_EQ(libs->Item(2)->PrimaryGroup(), "ADMINISTRATORS");
    for (int bad : { 0, 3 })
        EXPECT_THROW(libs->Item(bad), dm::DMError) << bad;

    // The first library starts both current and primary. Activate changes only which library is
    // current.
    EXPECT_EQ(f.app->CurrentLibrary()->Name(), mainLib);
    EXPECT_EQ(f.app->PrimaryLibrary()->Name(), mainLib);
    EXPECT_TRUE(libs->Item(1)->IsPrimary());
    EXPECT_FALSE(libs->Item(2)->IsPrimary());
    libs->Item(2)->Activate();
    EXPECT_EQ(f.app->CurrentLibrary()->Name(), oraLib);

    // Four properties. A name lookup ignores case ("user.createfolder" finds User.CreateFolder),
    // and values come back typed, so CreateFolder is a bool.
    auto props = libs->Item(1)->Properties();
    ASSERT_EQ(props->Count(), 4);
    EXPECT_EQ(props->Item(1)->Name(), "User.ManageRootFolders");
    EXPECT_EQ(props->Item("user.createfolder")->Value().typeId(), QMetaType::Bool);
    EXPECT_TRUE(props->Item("User.CreateFolder")->Value().toBool());
    EXPECT_FALSE(props->Item("DOCSParms.UniqueDocNames")->Value().toBool());
    // An unknown key raises UnknownName from DOCSObjects.LibraryProperties instead of returning
    // nothing.
    try {
        props->Item("User.NoSuchRight");
        FAIL() << "an unknown key must raise";
    } catch (const dm::DMError &e) {
        EXPECT_EQ(e.number(), dm::dmerror::UnknownName);
        EXPECT_EQ(e.source(), "DOCSObjects.LibraryProperties");
    }
}

TEST(DmSession, APropertyTheConfigurationLeavesOutHasItsDefault)
{
    DmObjectsFixture f(true);
    QList<dm::LibraryProperty> *properties = nullptr;
    // This finds MAINLIB's configuration in the running server and keeps a pointer to its property
    // list. Edits through the pointer are seen by the next Properties() call without writing any
    // file.
    for (dm::LibraryConfig &config : f.dm.server()->installation().libraries())
        if (config.name == mainLib)
            properties = &config.properties;
    ASSERT_NE(properties, nullptr);

    *properties = { { "docsparms.uniquedocnames", true } };
    auto props = f.library(mainLib)->Properties();
    EXPECT_EQ(props->Count(), 4);
    EXPECT_TRUE(props->Item("DOCSParms.UniqueDocNames")->Value().toBool());
    EXPECT_TRUE(props->Item("User.CreateFolder")->Value().toBool());
    EXPECT_TRUE(props->Item("User.ManageRootFolders")->Value().toBool());

    // With nothing stored, every key falls back to its default: UniqueDocNames is false and
    // SaveToRemoteLibrary is true. An unknown key still raises.
    properties->clear();
    props = f.library(mainLib)->Properties();
    EXPECT_FALSE(props->Item("DOCSParms.UniqueDocNames")->Value().toBool());
    EXPECT_TRUE(props->Item("User.SaveToRemoteLibrary")->Value().toBool());
    EXPECT_THROW(props->Item("User.NoSuchRight"), dm::DMError);
}

TEST(DmSession, PickerBrowserClientAndSqlObject)
{
    DmObjectsFixture f;
    // With no picker installed, PickLibrary acts as if the user cancelled.
    EXPECT_EQ(f.app->PickLibrary(), nullptr); // no picker: cancelled
    QStringList offered;
    // The picker is offered the library names in order and answers with a 0-based index, so 1
    // picks ORALIB.
    dm::setLibraryPicker([&](const QStringList &names) -> std::optional<int> {
        offered = names;
        return 1;
    });
    EXPECT_EQ(f.app->PickLibrary()->Name(), oraLib);
    EXPECT_EQ(offered, QStringList({ mainLib, oraLib }));
    // An empty optional is a cancel, and PickLibrary returns nullptr again.
    dm::setLibraryPicker([](const QStringList &) { return std::optional<int>(); });
    EXPECT_EQ(f.app->PickLibrary(), nullptr);

    auto client = dm::createObject<dm::DMClient>(QLatin1String(dm::clientClass));
    auto browser = dm::createObject<dm::DMBrowser>(QLatin1String(dm::browserClass));
    ASSERT_TRUE(client && browser);
    // These three calls are checked only through faults::recordedCalls, in order and with their
    // arguments.
    f.app->SetParentWindow(42);
    browser->Start(client, nullptr);
    client->Terminate();
    EXPECT_EQ(dm::faults::recordedCalls(),
        QStringList(
            { "DMApplication.SetParentWindow 42", "DMBrowser.Start", "DMClient.Terminate" }));
    EXPECT_EQ(dm::createObject("DOCSObjects.NoSuchClass"), nullptr);

    // The SQL object of the factory accepts the session's token and sees the objects' rows.
    auto sql = dm::createObject<dm::PCDSQL>(QLatin1String(dm::sqlClass));
    ASSERT_TRUE(sql);
    sql->SetDST(f.app->DST());
    sql->SetLibrary(mainLib);
    auto folder = f.newFolder(mainLib, "Seen by SQL");
    ASSERT_EQ(
        sql->Execute(QStringLiteral("SELECT DOCNAME FROM DOCSADM.PROFILE WHERE DOCNUMBER = %1")
                         .arg(folder->DocNumber())),
        0)
        << sql->ErrorText().toStdString();
    EXPECT_EQ(sql->ColumnValue(1).toString(), "Seen by SQL");
}

// --- saving a new folder
// --------------------------------------------------------------------------

struct SaveCase {
    QString library;
    // When true, the SEPARATE_DOCNUMBERS policy gives documents their own numbers apart from
    // SYSTEM_ID, so a row that holds the wrong one of the two shows.
    bool separateDocNumbers;
};

class NewFolderSave : public ::testing::TestWithParam<SaveCase> { };

TEST_P(NewFolderSave, WritesTheRowsDmWrites)
{
    const SaveCase c = GetParam();
    DmObjectsFixture f;
    const qint32 author = f.addUser(c.library, "JSMITH");
    // With the policy, the first number given out is 500000 while SYSTEM_ID keeps its own sequence
    // (checked right after the save).
    if (c.separateDocNumbers)
        f.setPolicy(c.library, "SEPARATE_DOCNUMBERS", 500000);
    // This is the operator's SYSTEM_ID, expected below as the only trustee and as the activity
    // row's typist.
    const qint32 operatorId = f.dm.value(c.library,
                                      "SELECT SYSTEM_ID FROM " + table(c.library, "PEOPLE")
                                          + " WHERE USER_ID = 'OPERATOR'")
                                  .toInt();

    auto folder = f.library(c.library)->NewFolder();
    ASSERT_TRUE(folder);
    // A new folder has no number until it is saved.
    EXPECT_EQ(folder->DocNumber(), 0);
    folder->SetTitle("Client Files");
    folder->SetName("Client Files");
    // The column values are user ids as text, and columns are found regardless of case
    // ("typist_id"). The save stores the user's SYSTEM_ID, which is why the query below expects
    // author in both places.
    folder->Columns()->Item("AUTHOR_ID")->SetValue("JSMITH");
    folder->Columns()->Item("typist_id")->SetValue("JSMITH");
    folder->SetPublic(true);
    // Save returns false on failure, with LastError describing the error.
    ASSERT_TRUE(folder->Save(3)) << folder->LastError().ErrorText().toStdString();
    const qint32 number = folder->DocNumber();
    ASSERT_NE(number, 0);
    const qint32 sid = f.systemId(c.library, number);
    if (c.separateDocNumbers) {
        EXPECT_EQ(number, 500000);
        EXPECT_NE(sid, number);
    } else {
        EXPECT_EQ(sid, number);
    }

    // The joins turn the stored ids back into names: the application and document type FOLDER, and
    // the form STANDARD_PROFILE. DEFAULT_RIGHTS is expected to be 1.
    const QVariantList p = row(f.dm, c.library,
        "SELECT p.DOCNAME, p.AUTHOR, p.TYPIST, a.APPLICATION, t.TYPE_ID, f.FORM_NAME, "
        "p.DEFAULT_RIGHTS FROM "
            + table(c.library, "PROFILE") + " p LEFT JOIN " + table(c.library, "APPS")
            + " a ON a.SYSTEM_ID = p.APPLICATION LEFT JOIN " + table(c.library, "DOCUMENTTYPES")
            + " t ON t.SYSTEM_ID = p.DOCUMENTTYPE LEFT JOIN " + table(c.library, "FORMS")
            + " f ON f.SYSTEM_ID = p.FORM WHERE p.DOCNUMBER = ?1",
        { number });
    EXPECT_EQ(p,
        QVariantList(
            { "Client Files", author, author, "FOLDER", "FOLDER", "STANDARD_PROFILE", 1 }));
    EXPECT_EQ(count(f.dm, c.library, "FOLDER", "DOCNUMBER = ?1", { number }), 1);
    // SECURITY is keyed by SYSTEM_ID, not by the document number. The only row gives the operator
    // rights 255.
    EXPECT_EQ(f.dm.rows(c.library,
                  "SELECT PERSONORGROUP, ACCESSRIGHTS FROM " + table(c.library, "SECURITY")
                      + " WHERE THING = ?1",
                  { sid }),
        std::vector<QVariantList>({ { operatorId, 255 } }));
    // A public folder gets a ROOT_OBJECT row carrying its name and node type F.
    EXPECT_EQ(row(f.dm, c.library,
                  "SELECT DISPLAYNAME, NODE_TYPE FROM " + table(c.library, "ROOT_OBJECT")
                      + " WHERE DOCNUMBER = ?1",
                  { number }),
        QVariantList({ "Client Files", "F" }));
    // The activity row records the operator as typist and the column's user as author.
    EXPECT_EQ(row(f.dm, c.library,
                  "SELECT START_DATE, TYPIST, AUTHOR FROM " + table(c.library, "ACTIVITYLOG")
                      + " WHERE DOCNUMBER = ?1",
                  { number }),
        QVariantList({ "2020-11-14 00:00:00", operatorId, author }));

    // Saving again updates the same profile.
    folder->SetName("Client Files 2");
    // A second save keeps the number and updates the same PROFILE row. FOLDER and ROOT_OBJECT
    // still hold one row each.
    ASSERT_TRUE(folder->Save(3));
    EXPECT_EQ(folder->DocNumber(), number);
    EXPECT_EQ(count(f.dm, c.library, "PROFILE", "DOCNAME LIKE 'Client Files%'"), 1);
    EXPECT_EQ(count(f.dm, c.library, "FOLDER"), 1);
    EXPECT_EQ(count(f.dm, c.library, "ROOT_OBJECT"), 1);
    EXPECT_EQ(f.library(c.library)->OpenProfile(number)->Name(), "Client Files 2");

    // Made private, the root folder entry goes.
    folder->SetPublic(false);
    // After the folder is made private and saved, its ROOT_OBJECT row is gone.
    ASSERT_TRUE(folder->Save(2));
    EXPECT_EQ(count(f.dm, c.library, "ROOT_OBJECT"), 0);
}

// Each engine is tried with and without separate numbering.
INSTANTIATE_TEST_SUITE_P(BothEnginesBothNumberings, NewFolderSave,
    ::testing::Values(SaveCase { mainLib, false }, SaveCase { mainLib, true },
        SaveCase { oraLib, false }, SaveCase { oraLib, true }));

TEST(NewFolderPolicies, WithoutCreatorSecurityAndActivityRows)
{
    DmObjectsFixture f;
    // Both policies are turned off. There is then no creator SECURITY row and no activity row, and
    // DEFAULT_RIGHTS reads 0 instead of the 1 seen above.
    f.setPolicy(mainLib, "CREATOR_SECURITY", 0);
    f.setPolicy(mainLib, "ACTIVITY_LOG", 0);
    auto folder = f.newFolder(mainLib, "Quiet");
    const qint32 sid = f.systemId(mainLib, folder->DocNumber());
    EXPECT_EQ(count(f.dm, mainLib, "SECURITY", "THING = ?1", { sid }), 0);
    EXPECT_EQ(f.dm.value(mainLib, "SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE SYSTEM_ID = ?1",
                  { sid }),
        0);
    EXPECT_EQ(count(f.dm, mainLib, "ACTIVITYLOG"), 0);
    EXPECT_EQ(count(f.dm, mainLib, "ROOT_OBJECT"), 0); // Public never set
}

struct FailedSaveCase {
    const char *what;
    // Passed to the fixture, and paired with the expected DuplicateName in the case list.
    bool uniqueNames;
    QString name;
    QString author;
    qint32 error; // 0: the save succeeds
};

class FailedSave : public ::testing::TestWithParam<FailedSaveCase> { };

// A document named "Annual Report" exists before each case, so the duplicate cases have a name to
// clash with.
TEST_P(FailedSave, ReportsTheDmErrorAndWritesNothing)
{
    const FailedSaveCase c = GetParam();
    DmObjectsFixture f(c.uniqueNames);
    f.addDocument(mainLib, "Annual Report", f.addUser(mainLib, "JSMITH"));
    const qint32 profiles = count(f.dm, mainLib, "PROFILE");

    auto folder = f.library(mainLib)->NewFolder();
    folder->SetName(c.name);
    if (!c.author.isEmpty())
        folder->Columns()->Item("AUTHOR_ID")->SetValue(c.author);
    const bool saved = folder->Save(3);
    // The save's result, its LastError number and the expected error must all agree.
    EXPECT_EQ(saved, c.error == 0);
    EXPECT_EQ(folder->LastError().ErrorNumber(), c.error);
    // A failed save leaves no number, no extra PROFILE row and no activity row, but always an
    // error text.
    if (c.error != 0) {
        EXPECT_EQ(folder->DocNumber(), 0);
        EXPECT_EQ(count(f.dm, mainLib, "PROFILE"), profiles);
        EXPECT_EQ(count(f.dm, mainLib, "ACTIVITYLOG"), 0);
        EXPECT_FALSE(folder->LastError().ErrorText().isEmpty());
    }
}

// The cases are named by index because gtest allows only letters, digits and underscores in
// parameter names. "ANNUAL report" clashes with "Annual Report" when names must be unique, so the
// comparison ignores case.
INSTANTIATE_TEST_SUITE_P(Cases, FailedSave,
    ::testing::Values(
        FailedSaveCase { "unknown author", false, "New", "NOBODY", dm::dmerror::UnknownUser },
        FailedSaveCase { "unique, same name in another case", true, "ANNUAL report", {},
            dm::dmerror::DuplicateName },
        FailedSaveCase { "unique, new name", true, "Annual Report 2", {}, 0 },
        FailedSaveCase { "not unique, same name", false, "Annual Report", {}, 0 }),
    [](const auto &info) { return std::to_string(info.index); });

// A new profile stores the rows its mapped columns name, each in its own column, the operator
// and 'FOLDER' where none is named; the first value in column order that names no row fails it.
TEST(NewProfile, StoresTheRowsItsColumnsName)
{
    DmObjectsFixture f;
    const qint32 smith = f.addUser(mainLib, "JSMITH");
    const qint32 jones = f.addUser(mainLib, "MJONES");
    // The new type and application get fixed SYSTEM_IDs 700 and 710, so the expected rows can name
    // them.
    f.dm.exec(mainLib,
        "INSERT INTO DOCSADM.DOCUMENTTYPES (SYSTEM_ID, TYPE_ID) VALUES (700, 'MEMO'); "
        "INSERT INTO DOCSADM.APPS (SYSTEM_ID, APPLICATION) VALUES (710, 'WORD')");
    // These are the ids a save falls back on: the operator named in the library's configuration,
    // and the FOLDER document type and FOLDER application.
    const QVariantList defaults = row(f.dm, mainLib,
        "SELECT (SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = ?1), (SELECT SYSTEM_ID "
        "FROM DOCSADM.DOCUMENTTYPES WHERE TYPE_ID = 'FOLDER'), (SELECT SYSTEM_ID FROM "
        "DOCSADM.APPS WHERE APPLICATION = 'FOLDER')",
        { f.dm.db(mainLib).config().userId });
    const QVariant op = defaults[0], folderType = defaults[1], folderApp = defaults[2];
    const struct {
        const char *what;
        // Column and value pairs, set in this order before the save.
        std::vector<std::pair<const char *, const char *>> named;
        QVariantList stored; // AUTHOR, TYPIST, DOCUMENTTYPE, APPLICATION
        qint32 error;
        // Text the error must contain. It is empty for success, and every text contains the empty
        // string.
        const char *errorNames;
    } cases[] = {
        { "nothing named", {}, { op, op, folderType, folderApp }, 0, "" },
        { "every one named",
            { { "AUTHOR_ID", "JSMITH" }, { "TYPIST_ID", "MJONES" }, { "TYPE_ID", "MEMO" },
                { "APP_ID", "WORD" } },
            { smith, jones, 700, 710 }, 0, "" },
        { "the typist alone", { { "TYPIST_ID", "MJONES" } }, { op, jones, folderType, folderApp },
            0, "" },
        { "an unknown typist and type", { { "TYPE_ID", "NOTHING" }, { "TYPIST_ID", "NOBODY" } }, {},
            dm::dmerror::UnknownUser, "TYPIST_ID 'NOBODY'" },
        { "an unknown application", { { "AUTHOR_ID", "JSMITH" }, { "APP_ID", "NOTHING" } }, {},
            dm::dmerror::UnknownValue, "APP_ID 'NOTHING'" },
    };
    // In the fourth case TYPE_ID is set before TYPIST_ID, yet the error names the typist.
    // TYPIST_ID comes before TYPE_ID in column order, and the first failing value in that order
    // decides the error.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto folder = f.library(mainLib)->NewFolder();
        folder->SetName(c.what);
        for (const auto &[column, value] : c.named)
            folder->Columns()->Item(column)->SetValue(value);
        EXPECT_EQ(folder->Save(3), c.error == 0);
        EXPECT_EQ(folder->LastError().ErrorNumber(), c.error);
        EXPECT_TRUE(folder->LastError().ErrorText().contains(c.errorNames))
            << folder->LastError().ErrorText().toStdString();
        if (c.error == 0) {
            // The stored values are ids, not the names that were set: the operator and FOLDER ids
            // where nothing was named.
            EXPECT_EQ(row(f.dm, mainLib,
                          "SELECT AUTHOR, TYPIST, DOCUMENTTYPE, APPLICATION FROM DOCSADM.PROFILE "
                          "WHERE DOCNUMBER = ?1",
                          { folder->DocNumber() }),
                c.stored);
        }
    }
}

// --- filing and contents
// --------------------------------------------------------------------------

// Run with DOCNUMBER = SYSTEM_ID and with separate numbers, so that rows written with the
// SYSTEM_ID where the number belongs show.
class Filing : public ::testing::TestWithParam<bool> { };

TEST_P(Filing, AppendsAtTheTailOneRowPerItem)
{
    const bool separate = GetParam();
    DmObjectsFixture f;
    // Folders are numbered from 800000. The documents get the numbers 900001 and 900002, passed to
    // addDocument.
    if (separate)
        f.setPolicy(mainLib, "SEPARATE_DOCNUMBERS", 800000);
    const qint32 author = f.addUser(mainLib, "JSMITH");
    // A trigger that counts the rows inserted, as an installed FOLDER_ITEM trigger would see them.
    f.dm.exec(mainLib,
        "CREATE TABLE DOCSADM.INSERTS (N INT); CREATE TRIGGER DOCSADM.COUNT_INSERTS "
        "AFTER INSERT ON FOLDER_ITEM BEGIN INSERT INTO INSERTS VALUES (1); END");
    auto lib = f.library(mainLib);
    auto folder = f.newFolder(mainLib, "Matter");
    auto sub = f.newFolder(mainLib, "Correspondence");
    const qint32 docA = f.addDocument(mainLib, "Zeta memo", author, separate ? 900001 : 0);
    const qint32 docB = f.addDocument(mainLib, "Alpha memo", author, separate ? 900002 : 0);
    // This checks the setup: the subfolder's number differs from its SYSTEM_ID exactly when
    // separate numbering is on.
    ASSERT_EQ(sub->DocNumber() != f.systemId(mainLib, sub->DocNumber()), separate);

    EXPECT_TRUE(folder->AddDocument(lib->OpenProfile(docA)));
    EXPECT_TRUE(folder->Save(3));
    // The first item is the head (ISFIRST Y), and its empty third part means it links to nothing.
    EXPECT_EQ(chain(f.dm, mainLib, folder->DocNumber()), QStringList({ "Zeta memo:Y:" }));

    // Items wait for the save; two items in one save, then a third.
    EXPECT_TRUE(folder->AddSubfolder(sub));
    EXPECT_TRUE(folder->AddDocument(lib->OpenProfile(docB)));
    // Only the row from the first save exists so far.
    EXPECT_EQ(count(f.dm, mainLib, "FOLDER_ITEM"), 1);
    ASSERT_TRUE(folder->Save(3));
    EXPECT_EQ(chain(f.dm, mainLib, folder->DocNumber()),
        QStringList(
            { "Zeta memo:Y:Correspondence", "Correspondence:N:Alpha memo", "Alpha memo:N:" }));
    // The trigger saw 3 inserts for the 3 rows now present. Linking the old tail to the new items
    // changed it in place rather than writing it again.
    EXPECT_EQ(f.dm.value(mainLib, "SELECT COUNT(*) FROM DOCSADM.INSERTS"), 3);
    // DOCNUMBER holds each item's number, not its SYSTEM_ID, which the separate-numbering run
    // tells apart. NODE_TYPE is D for a document and F for a folder. LIBRARY and PARENT_LIBRARY
    // are 0 because everything is in the same library.
    EXPECT_EQ(f.dm.rows(mainLib,
                  "SELECT DOCNUMBER, NODE_TYPE, PARENT_LIBRARY, LIBRARY FROM "
                  "DOCSADM.FOLDER_ITEM WHERE PARENT = ?1 ORDER BY SYSTEM_ID",
                  { folder->DocNumber() }),
        std::vector<QVariantList>(
            { { docA, "D", 0, 0 }, { sub->DocNumber(), "F", 0, 0 }, { docB, "D", 0, 0 } }));
    EXPECT_EQ(itemNames(folder), QStringList({ "Zeta memo", "Correspondence", "Alpha memo" }));

    // A closed folder's unsaved additions are dropped.
    auto again = lib->OpenFolder(folder->DocNumber());
    EXPECT_TRUE(again->AddDocument(lib->OpenProfile(docA)));
    again->Close();
    EXPECT_EQ(count(f.dm, mainLib, "FOLDER_ITEM"), 3);
    // Saving a closed folder raises instead of returning false.
    EXPECT_THROW(again->Save(3), dm::DMError);

    // An unsaved item cannot be added.
    EXPECT_FALSE(folder->AddSubfolder(lib->NewFolder()));
    // The refused add reports NotSaved through LastError and returns false.
    EXPECT_EQ(folder->LastError().ErrorNumber(), dm::dmerror::NotSaved);
}

INSTANTIATE_TEST_SUITE_P(DocNumberPolicy, Filing, ::testing::Bool());

// An Oracle library stores what DM writes empty as NULL; a SQL Server library keeps ''.
TEST(EmptyTexts, DmRowsHoldNullOnOracle)
{
    DmObjectsFixture f;
    for (const QString &libName : { mainLib, oraLib }) {
        SCOPED_TRACE(libName.toStdString());
        const bool oracle = libName == oraLib;
        auto lib = f.library(libName);
        const qint32 author = f.addUser(libName, "JSMITH");
        // A document whose name is empty text.
        const qint32 unnamed = f.addDocument(libName, "", author);
        // A public folder without a name, holding a document without a name.
        auto folder = lib->NewFolder();
        // The folder is saved public without a name, so its ROOT_OBJECT entry gets an empty
        // DISPLAYNAME, and the folder item gets one from the nameless document.
        folder->SetPublic(true);
        ASSERT_TRUE(folder->Save(3)) << folder->LastError().ErrorText().toStdString();
        ASSERT_TRUE(folder->AddDocument(lib->OpenProfile(unnamed)));
        ASSERT_TRUE(folder->Save(3)) << folder->LastError().ErrorText().toStdString();
        const QVariantList number { folder->DocNumber() };
        // Only on oraLib are these rows NULL. On mainLib they hold '', and the IS NULL count is 0.
        EXPECT_EQ(
            count(f.dm, libName, "ROOT_OBJECT", "DOCNUMBER = ?1 AND DISPLAYNAME IS NULL", number),
            oracle ? 1 : 0);
        EXPECT_EQ(
            count(f.dm, libName, "FOLDER_ITEM", "PARENT = ?1 AND DISPLAYNAME IS NULL", number),
            oracle ? 1 : 0);
        // So the system's "DISPLAYNAME = ''" finds the nameless root entry on SQL Server only.
        auto sql = f.dm.sql(libName);
        // RowsProcessed reports the rows the UPDATE changed: 1 on mainLib, and 0 on oraLib because
        // NULL never equals ''.
        ASSERT_EQ(sql->Execute(QStringLiteral("UPDATE %1 SET DISPLAYNAME = 'Named' WHERE "
                                              "DISPLAYNAME = '' AND DOCNUMBER = %2")
                                   .arg(table(libName, "ROOT_OBJECT"))
                                   .arg(folder->DocNumber())),
            0)
            << why(*sql);
        EXPECT_EQ(sql->RowsProcessed(), oracle ? 0 : 1);
    }
}

// A saved folder "Box" holding the documents A, B and C, in that order; nullptr when not saved.
std::shared_ptr<dm::DMFolder> boxOfThree(DmObjectsFixture &f, const QString &libName)
{
    const qint32 author = f.addUser(libName, "JSMITH");
    auto lib = f.library(libName);
    auto folder = f.newFolder(libName, "Box");
    // All three are filed in one save, in the order A, B and C, so A is the head.
    for (const char *name : { "A", "B", "C" })
        folder->AddDocument(lib->OpenProfile(f.addDocument(libName, name, author)));
    // Returning nullptr lets callers ASSERT_TRUE on the result.
    return folder->Save(3) ? folder : nullptr;
}

struct RemoveCase {
    // The 1-based position in Items() to remove.
    int position;
    QStringList chainAfter;
};

class FolderListRemove : public ::testing::TestWithParam<RemoveCase> { };

TEST_P(FolderListRemove, DeletesAtOnceAndRelinks)
{
    const RemoveCase c = GetParam();
    DmObjectsFixture f;
    auto folder = boxOfThree(f, oraLib);
    ASSERT_TRUE(folder);

    auto items = folder->Items();
    // Remove deletes the row at once, without a Save, and repairs the links. Removing position 1
    // makes B the head (B:Y:C), and removing position 2 points A at C.
    items->Remove(c.position);
    EXPECT_EQ(items->Count(), 2);
    EXPECT_EQ(chain(f.dm, oraLib, folder->DocNumber()), c.chainAfter);
    EXPECT_THROW(items->Remove(3), dm::DMError); // the positions behind moved up
}

INSTANTIATE_TEST_SUITE_P(HeadMiddleTail, FolderListRemove,
    ::testing::Values(RemoveCase { 1, { "B:Y:C", "C:N:" } }, RemoveCase { 2, { "A:Y:C", "C:N:" } },
        RemoveCase { 3, { "A:Y:B", "B:N:" } }));

// An entry whose row changed after the list was read: removing it reads that row as it is now.
TEST(FolderListRemove, TakesTheRowAsItIsNow)
{
    // Each case changes a row after Items() has read the list, then removes a position. A head
    // marked " y " still counts as the head, so B becomes the head. If A no longer heads the
    // chain, B is not promoted. B's current NEXT of 0 is copied into A. A deleted row or a row
    // moved to another folder raises and changes nothing.
    const struct {
        const char *what;
        const char *change; // on FOLDER_ITEM rows A, B and C (A -> B -> C); %1 the table
        int position;
        bool removed;
        QStringList chainAfter;
        int rowsNamedB; // anywhere in the library
    } cases[] = {
        { "a head marked in lower case with blanks",
            "UPDATE %1 SET ISFIRST = ' y ' WHERE "
            "DISPLAYNAME = 'A'",
            1, true, { "B:Y:C", "C:N:" }, 1 },
        { "a row that no longer heads the chain",
            "UPDATE %1 SET ISFIRST = 'N' WHERE DISPLAYNAME = 'A'", 1, true, { "B:N:C", "C:N:" },
            1 },
        { "a row relinked", "UPDATE %1 SET \"NEXT\" = 0 WHERE DISPLAYNAME = 'B'", 2, true,
            { "A:Y:", "C:N:" }, 0 },
        { "a row deleted", "DELETE FROM %1 WHERE DISPLAYNAME = 'B'", 2, false, { "A:Y:", "C:N:" },
            0 },
        { "a row moved to another folder",
            "UPDATE %1 SET PARENT = PARENT + 1000 WHERE "
            "DISPLAYNAME = 'B'",
            2, false, { "A:Y:B", "C:N:" }, 1 },
    };
    for (const auto &c : cases) {
        DmObjectsFixture f;
        auto folder = boxOfThree(f, mainLib);
        ASSERT_TRUE(folder);
        auto items = folder->Items();
        // The change runs after Items() read the list, so the list still holds the rows as they
        // were.
        f.dm.exec(mainLib, QString::fromLatin1(c.change).arg(table(mainLib, "FOLDER_ITEM")));
        try {
            // Remove reads the row again and works from its current ISFIRST and NEXT. It raises
            // when the row no longer exists under this folder.
            items->Remove(c.position);
            EXPECT_TRUE(c.removed) << c.what;
            EXPECT_EQ(items->Count(), 2) << c.what;
        } catch (const dm::DMError &e) {
            EXPECT_FALSE(c.removed) << c.what;
            EXPECT_EQ(e.description(),
                QStringLiteral("The item is no longer in folder #%1").arg(folder->DocNumber()))
                << c.what;
            // After a refused remove, the list still counts all three entries.
            EXPECT_EQ(items->Count(), 3) << c.what;
        }
        EXPECT_EQ(chain(f.dm, mainLib, folder->DocNumber()), c.chainAfter) << c.what;
        // A row moved to another folder still exists, and A still points at it, so one B row
        // remains.
        EXPECT_EQ(count(f.dm, mainLib, "FOLDER_ITEM", "DISPLAYNAME = 'B'"), c.rowsNamedB) << c.what;
    }
}

class RemoteFiling : public ::testing::TestWithParam<bool> { };

TEST_P(RemoteFiling, ItemOfAnotherLibraryAndParentFoldersEverywhere)
{
    const bool zeroPolicy = GetParam();
    DmObjectsFixture f;
    // With the REMOTE_ITEM_DOCNUMBER_ZERO policy set in mainLib, an item from another library is
    // stored there with DOCNUMBER 0.
    if (zeroPolicy)
        f.setPolicy(mainLib, "REMOTE_ITEM_DOCNUMBER_ZERO", 1);
    const qint32 doc = f.addDocument(oraLib, "Remote memo", f.addUser(oraLib, "JSMITH"));
    auto oracle = f.library(oraLib);
    auto local = f.newFolder(oraLib, "Local box");
    // The same ORALIB document goes into a folder in ORALIB and into a folder in MAINLIB.
    auto remote = f.newFolder(mainLib, "Main box");
    ASSERT_TRUE(local->AddDocument(oracle->OpenProfile(doc)));
    ASSERT_TRUE(local->Save(3));
    ASSERT_TRUE(remote->AddDocument(oracle->OpenProfile(doc)));
    ASSERT_TRUE(remote->Save(3));

    // MAINLIB's REMOTE_LIBRARIES id for ORALIB is what its FOLDER_ITEM.LIBRARY holds for the
    // remote item.
    const qint32 oraId = f.dm.value(mainLib,
                                 "SELECT SYSTEM_ID FROM DOCSADM.REMOTE_LIBRARIES "
                                 "WHERE LIBRARY_NAME = 'ORALIB'")
                             .toInt();
    ASSERT_NE(oraId, 0);
    EXPECT_EQ(
        row(f.dm, mainLib,
            "SELECT DOCNUMBER, LIBRARY, DISPLAYNAME FROM DOCSADM.FOLDER_ITEM WHERE PARENT = ?1",
            { remote->DocNumber() }),
        QVariantList({ zeroPolicy ? 0 : doc, oraId, "Remote memo" }));

    // Every folder of the installation that holds the item, library by library.
    auto parents = oracle->OpenProfile(doc)->ParentFolders();
    QStringList found;
    for (int i = 1; i <= parents->Count(); ++i)
        found << QStringLiteral("%1 %2 %3")
                     .arg(parents->Item(i)->Library()->Name(), parents->Item(i)->Name())
                     .arg(parents->Item(i)->DocNumber());
    QStringList expected;
    if (!zeroPolicy)
        expected << QStringLiteral("MAINLIB Main box %1").arg(remote->DocNumber());
    expected << QStringLiteral("ORALIB Local box %1").arg(local->DocNumber());
    EXPECT_EQ(found, expected);
    auto contents = remote->Items();
    ASSERT_EQ(contents->Count(), 1);
    // The item is resolved through its LIBRARY column to ORALIB, not to the folder's own library.
    EXPECT_EQ(contents->Item(1)->Library()->Name(), oraLib);
}

INSTANTIATE_TEST_SUITE_P(DocNumberPolicy, RemoteFiling, ::testing::Bool());

// --- closing
// -------------------------------------------------------------------------------------

// A folder is also its own profile: closing the profile leaves the folder's number and library
// readable (a caller that files into a folder reads them after closing its profile view); the
// object takes no further work.
TEST(Closing, NumberAndLibraryStayReadable)
{
    DmObjectsFixture f;
    auto box = f.newFolder(oraLib, "Box");
    auto folder = f.library(oraLib)->OpenFolder(box->DocNumber());
    // Close is called through the DMProfile view of the same object.
    std::shared_ptr<DMProfile> profile = folder;
    profile->Close();
    EXPECT_EQ(folder->DocNumber(), box->DocNumber());
    ASSERT_TRUE(folder->Library());
    EXPECT_EQ(folder->Library()->Name(), oraLib);
    // Any other work after Close raises, here reading the columns.
    EXPECT_THROW(folder->Columns(), dm::DMError);
}

// --- opening, columns
// -----------------------------------------------------------------------------

TEST(Opening, ProfilesFoldersAndUnknownNumbers)
{
    DmObjectsFixture f;
    auto lib = f.library(mainLib);
    const qint32 doc = f.addDocument(mainLib, "Memo", f.addUser(mainLib, "JSMITH"));
    auto folder = f.newFolder(mainLib, "Box");
    // Unknown numbers give nullptr instead of raising.
    EXPECT_EQ(lib->OpenProfile(999999), nullptr);
    EXPECT_EQ(lib->OpenFolder(999999), nullptr);
    EXPECT_EQ(lib->OpenFolder(doc), nullptr); // a document is not a folder
    EXPECT_EQ(lib->OpenProfile(doc)->DocNumber(), doc);
    auto asProfile = lib->OpenProfile(folder->DocNumber());
    // A folder's number opened as a profile yields an object that is also a DMFolder.
    EXPECT_NE(std::dynamic_pointer_cast<DMFolder>(asProfile), nullptr);
    EXPECT_EQ(f.library(oraLib)->OpenProfile(doc), nullptr); // numbers belong to a library
    // With no FORM in the row, FormName is empty text.
    EXPECT_EQ(lib->OpenProfile(doc)->FormName(), ""); // the row names no form

    // An object opened after an SQL change reads the current row.
    f.dm.exec(mainLib,
        "UPDATE DOCSADM.PROFILE SET DOCNAME = 'Renamed' WHERE DOCNUMBER = " + QString::number(doc));
    // Each OpenProfile reads the row again, so the SQL rename shows.
    EXPECT_EQ(lib->OpenProfile(doc)->Name(), "Renamed");
}

TEST(Columns, ByNameAndPositionValuesAndDefaults)
{
    DmObjectsFixture f;
    auto &db = f.dm.db(mainLib);
    // The columns are added to the table and registered in DOCSCOLUMN. Type() later reports the
    // CMSTYPE given here: 4 for CLIENT and 1 for MATTER_DATE.
    ASSERT_TRUE(db.addColumn("PROFILE", "CLIENT", 4));
    ASSERT_TRUE(db.addColumn("PROFILE", "MATTER_DATE", 1));
    f.dm.exec(mainLib,
        "INSERT INTO DOCSADM.DOCSCOLUMN (TBNAME, COLNAME, CMSTYPE) VALUES "
        "('PROFILE', 'CLIENT', 4), ('PROFILE', 'MATTER_DATE', 1)");
    const qint32 operatorId
        = f.dm.value(mainLib, "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'OPERATOR'")
              .toInt();
    // These are the operator's default values. ?1 is used twice and bound once. CLIENT's default
    // is the text '7'.
    f.dm.rows(mainLib,
        "INSERT INTO DOCSADM.STANDIN_PROFILE_DEFAULTS VALUES (?1, 'ABSTRACT', "
        "'From defaults'), (?1, 'CLIENT', '7')",
        { operatorId });
    // ABSTRACT is marked to skip and CLIENT to overwrite, as the flag checks below show.
    f.setPolicy(mainLib, "SKIP_COLUMN", 0, "ABSTRACT");
    f.setPolicy(mainLib, "OVERWRITE_COLUMN", 0, "CLIENT");
    dm::faults::reset(); // the new columns: a fresh server
    // A fresh application object, made after the reset, so it sees the new columns.
    f.app = dm::createObject<dm::DMApplication>(QLatin1String(dm::applicationClass));

    auto folder = f.library(mainLib)->NewFolder();
    auto columns = folder->Columns();
    QStringList names;
    for (int i = 1; i <= columns->Count(); ++i)
        names << columns->Item(i)->Name();
    // The standard columns come first, then the custom columns in the order added. That makes 10,
    // so Item(11) raises.
    EXPECT_EQ(names,
        QStringList({ "DOCNAME", "AUTHOR_ID", "TYPIST_ID", "TYPE_ID", "APP_ID", "ABSTRACT",
            "DESCRIPTION", "SECURITY", "CLIENT", "MATTER_DATE" }));
    // $DEFAULT_RIGHTS is found by name but is not among the positions. SECURITY is found in lower
    // case.
    EXPECT_EQ(columns->Item("$DEFAULT_RIGHTS")->Type(), 4);
    EXPECT_EQ(columns->Item("security")->Type(), 4);
    EXPECT_EQ(columns->Item("CLIENT")->Type(), 4);
    EXPECT_EQ(columns->Item("MATTER_DATE")->Type(), 1);
    EXPECT_EQ(columns->Item("DOCNAME")->Type(), 0);
    EXPECT_TRUE(columns->Item("ABSTRACT")->SkipFlag());
    EXPECT_FALSE(columns->Item("ABSTRACT")->OverwriteFlag());
    EXPECT_TRUE(columns->Item("CLIENT")->OverwriteFlag());
    EXPECT_THROW(columns->Item("NO_SUCH_COLUMN"), dm::DMError);
    EXPECT_THROW(columns->Item(11), dm::DMError);

    // Empty reads "" for text and 0 for numbers.
    EXPECT_EQ(columns->Item("ABSTRACT")->Value(), QVariant(QString()));
    EXPECT_EQ(columns->Item("CLIENT")->Value(), QVariant(0));
    // Text that is not a number is refused by SetValue on a number column, before any save.
    EXPECT_THROW(columns->Item("CLIENT")->SetValue("seven"), dm::DMError);

    // SetDefaults fills ABSTRACT with 'From defaults' and CLIENT with 7, from the text '7'.
    // DESCRIPTION has no default and is stored as NULL.
    columns->SetDefaults();
    folder->SetName("With defaults");
    columns->Item("MATTER_DATE")->SetValue("2019-03-01 00:00:00");
    ASSERT_TRUE(folder->Save(3)) << folder->LastError().ErrorText().toStdString();
    EXPECT_EQ(row(f.dm, mainLib,
                  "SELECT ABSTRACT, CLIENT, MATTER_DATE, DESCRIPTION FROM DOCSADM.PROFILE WHERE "
                  "DOCNUMBER = ?1",
                  { folder->DocNumber() }),
        QVariantList({ "From defaults", 7, "2019-03-01 00:00:00", QVariant() }));

    // The values of an opened profile, the mapped ones through their tables.
    auto opened = f.library(mainLib)->OpenFolder(folder->DocNumber())->Columns();
    EXPECT_EQ(opened->Item("AUTHOR_ID")->Value(), "OPERATOR");
    EXPECT_EQ(opened->Item("APP_ID")->Value(), "FOLDER");
    EXPECT_EQ(opened->Item("TYPE_ID")->Value(), "FOLDER");
    EXPECT_EQ(opened->Item("CLIENT")->Value(), 7);
    EXPECT_EQ(opened->Item("$DEFAULT_RIGHTS")->Value(), 1);
    EXPECT_EQ(opened->Item("DESCRIPTION")->Value(), QVariant(QString()));

    // An update writes the changed columns only.
    opened->Item("CLIENT")->SetValue(0);
    // These changes to opened are never saved. reopened is a separate object that changes only
    // CLIENT, so its save writes 9 and the unknown TYPE_ID set on opened does not get in the way.
    opened->Item("TYPE_ID")->SetValue("NO_SUCH_TYPE");
    auto reopened = f.library(mainLib)->OpenFolder(folder->DocNumber());
    reopened->Columns()->Item("CLIENT")->SetValue(9);
    ASSERT_TRUE(reopened->Save(3));
    EXPECT_EQ(f.dm.value(mainLib, "SELECT CLIENT FROM DOCSADM.PROFILE WHERE DOCNUMBER = ?1",
                  { folder->DocNumber() }),
        9);
}

// The columns of a form without a list of its own in a library without custom columns.
const QStringList standardFormColumns = { "DOCNAME", "AUTHOR_ID", "TYPIST_ID", "TYPE_ID", "APP_ID",
    "ABSTRACT", "DESCRIPTION", "SECURITY" };

// A form's column set is kept from profile to profile, and built again once the library's
// configuration changed, by another connection or by the session's own SQL object.
TEST(Columns, FollowTheConfigurationOnceItChanges)
{
    DmObjectsFixture f;
    auto sql = f.dm.sql(mainLib);
    // ASSERT inside the lambda ends only the lambda, and the failure is still recorded.
    auto execute = [&](const char *statement) {
        ASSERT_EQ(sql->Execute(statement), 0) << statement << why(*sql);
    };
    const struct {
        const char *name;
        std::function<void()> change;
        QStringList columns;
        bool abstractSkipped;
    } steps[] = {
        { "as made", [] {}, standardFormColumns, false },
        { "a custom column, by another connection",
            [&] {
                ASSERT_TRUE(f.dm.db(mainLib).addColumn("PROFILE", "CLIENT", 4));
                f.dm.exec(mainLib,
                    "INSERT INTO DOCSADM.DOCSCOLUMN (TBNAME, COLNAME, CMSTYPE) "
                    "VALUES ('PROFILE', 'CLIENT', 4)");
            },
            standardFormColumns + QStringList { "CLIENT" }, false },
        { "a policy, by the SQL object",
            [&] {
                execute("INSERT INTO DOCSADM.STANDIN_POLICIES (POLICY_NAME, INT_VAL, CHAR_VAL) "
                        "VALUES ('SKIP_COLUMN', 0, 'ABSTRACT')");
            },
            standardFormColumns + QStringList { "CLIENT" }, true },
        { "the form's own list, by the SQL object",
            [&] {
                // These insert the form's own columns for the lowest form id. The expected list
                // shows that new folders use that form, ABSTRACT before CLIENT.
                for (const char *statement :
                    { "INSERT INTO DOCSADM.STANDIN_FORM_COLUMNS (FORM, COLUMN_NAME, COLUMN_ORDER) "
                      "SELECT MIN(SYSTEM_ID), 'ABSTRACT', 1 FROM DOCSADM.FORMS",
                        "INSERT INTO DOCSADM.STANDIN_FORM_COLUMNS (FORM, COLUMN_NAME, "
                        "COLUMN_ORDER) SELECT MIN(SYSTEM_ID), 'CLIENT', 2 FROM DOCSADM.FORMS" })
                    execute(statement);
            },
            { "ABSTRACT", "CLIENT" }, true },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // Each step's change builds on those before it.
        step.change();
        // The first read must see the change, and the second read must give the same set.
        for (int time = 0; time < 2; ++time) {
            auto columns = f.library(mainLib)->NewFolder()->Columns();
            QStringList names;
            for (int i = 1; i <= columns->Count(); ++i)
                names << columns->Item(i)->Name();
            EXPECT_EQ(names, step.columns);
            // ABSTRACT is in every step's list, and only the policy step marks it skipped.
            EXPECT_EQ(columns->Item("ABSTRACT")->SkipFlag(), step.abstractSkipped);
        }
    }
}

// An opened profile has the columns of its form as the configuration stands when it is opened,
// with their values and its trustees: changed by another connection or by the session's own SQL
// object, with a column read before gone from the table, or of a form no profile had before.
TEST(Columns, OfAnOpenedProfileFollowTheConfiguration)
{
    DmObjectsFixture f;
    auto sql = f.dm.sql(mainLib);
    auto execute = [&](const QString &statement) {
        ASSERT_EQ(sql->Execute(statement), 0) << statement.toStdString() << why(*sql);
    };
    const qint32 user = f.addUser(mainLib, "JSMITH");
    const qint32 doc = f.addDocument(mainLib, "Memo", user);
    // One SECURITY row, so every step expects exactly one trustee.
    f.addSecurity(mainLib, f.systemId(mainLib, doc), user, 63);
    // The document gets an ABSTRACT and the lowest form id, the form later steps add columns to.
    f.dm.exec(mainLib,
        QStringLiteral("UPDATE DOCSADM.PROFILE SET ABSTRACT = 'Summary', FORM = (SELECT "
                       "MIN(SYSTEM_ID) FROM DOCSADM.FORMS) WHERE DOCNUMBER = %1")
            .arg(doc));
    const struct {
        const char *name;
        std::function<void()> change;
        QStringList columns;
        // With no type or application named, the values are empty text. SECURITY reads 0.
        QVariantList values; // of the columns, in their order
    } steps[] = {
        { "as made", [] {}, standardFormColumns,
            { "Memo", "JSMITH", "JSMITH", QString(), QString(), "Summary", QString(), 0 } },
        { "a custom column, by another connection",
            [&] {
                ASSERT_TRUE(f.dm.db(mainLib).addColumn("PROFILE", "CLIENT", 4));
                f.dm.exec(mainLib,
                    "INSERT INTO DOCSADM.DOCSCOLUMN (TBNAME, COLNAME, CMSTYPE) VALUES "
                    "('PROFILE', 'CLIENT', 4); UPDATE DOCSADM.PROFILE SET CLIENT = 7");
            },
            standardFormColumns + QStringList { "CLIENT" },
            { "Memo", "JSMITH", "JSMITH", QString(), QString(), "Summary", QString(), 0, 7 } },
        { "the form's own list, by the SQL object",
            [&] {
                // The form's own list is keyed by the profile's FORM, with CLIENT first, then
                // ABSTRACT.
                execute("INSERT INTO DOCSADM.STANDIN_FORM_COLUMNS (FORM, COLUMN_NAME, "
                        "COLUMN_ORDER) SELECT FORM, 'CLIENT', 1 FROM DOCSADM.PROFILE");
                execute("INSERT INTO DOCSADM.STANDIN_FORM_COLUMNS (FORM, COLUMN_NAME, "
                        "COLUMN_ORDER) SELECT FORM, 'ABSTRACT', 2 FROM DOCSADM.PROFILE");
            },
            { "CLIENT", "ABSTRACT" }, { 7, "Summary" } },
        { "a column read before, gone from the table by another connection",
            [&] {
                // The STANDIN_FORM_COLUMNS row for CLIENT remains, yet the dropped column leaves
                // the form's list.
                f.dm.exec(mainLib,
                    "DELETE FROM DOCSADM.DOCSCOLUMN WHERE COLNAME = 'CLIENT'; ALTER TABLE "
                    "DOCSADM.PROFILE DROP COLUMN CLIENT");
            },
            { "ABSTRACT" }, { "Summary" } },
        { "a form no profile had before",
            [&] {
                // Form 900 is new to every profile, so its one-column list is built on the first
                // open.
                f.dm.exec(mainLib,
                    "INSERT INTO DOCSADM.FORMS (SYSTEM_ID, FORM_NAME) VALUES (900, 'BRIEF'); "
                    "INSERT INTO DOCSADM.STANDIN_FORM_COLUMNS (FORM, COLUMN_NAME, COLUMN_ORDER) "
                    "VALUES (900, 'AUTHOR_ID', 1); UPDATE DOCSADM.PROFILE SET FORM = 900");
            },
            { "AUTHOR_ID" }, { "JSMITH" } },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        for (int time = 0; time < 2; ++time) {
            // The profile is opened again each time, so each open uses the configuration as it
            // stands.
            auto profile = f.library(mainLib)->OpenProfile(doc);
            ASSERT_TRUE(profile);
            auto columns = profile->Columns();
            QStringList names;
            QVariantList values;
            for (int i = 1; i <= columns->Count(); ++i) {
                names << columns->Item(i)->Name();
                values << columns->Item(i)->Value();
            }
            EXPECT_EQ(names, step.columns);
            EXPECT_EQ(values, step.values);
            EXPECT_EQ(profile->Name(), "Memo");
            EXPECT_EQ(profile->Trustees()->Count(), 1);
        }
    }
}

// --- trustees
// -------------------------------------------------------------------------------------

struct LookupCase {
    QString library;
    qint32 rights;
    QString lookup;
    // Whether Lookup returns an entry.
    bool found;
    // Expected CanControlAccess. Among the rights tried, only 255 gives it.
    bool control;
};

class TrusteeLookup : public ::testing::TestWithParam<LookupCase> { };

TEST_P(TrusteeLookup, DirectEntriesAndControlRight)
{
    const LookupCase c = GetParam();
    DmObjectsFixture f;
    const qint32 user = f.addUser(c.library, "JSMITH");
    const qint32 group = f.addGroup(c.library, "LITIGATION");
    const qint32 doc = f.addDocument(c.library, "Memo", user);
    f.addSecurity(c.library, f.systemId(c.library, doc), user, c.rights);
    f.addSecurity(c.library, f.systemId(c.library, doc), group, 255);
    // PERSONORGROUP 0 is not a trustee, so Count is 2: the user and the group.
    f.addSecurity(c.library, f.systemId(c.library, doc), 0, 1); // profile-level row

    auto trustees = f.library(c.library)->OpenProfile(doc)->Trustees();
    EXPECT_EQ(trustees->Count(), 2);
    // Lookup finds user entries only, not groups. The name comparison ignores case on mainLib and
    // is exact on oraLib.
    auto entry = trustees->Lookup(c.lookup);
    ASSERT_EQ(entry != nullptr, c.found);
    if (entry) {
        EXPECT_EQ(entry->CanControlAccess(), c.control);
    }
}

INSTANTIATE_TEST_SUITE_P(Rights, TrusteeLookup,
    ::testing::Values(LookupCase { mainLib, 255, "JSMITH", true, true },
        LookupCase { mainLib, 63, "JSMITH", true, false },
        LookupCase { mainLib, 45, "JSMITH", true, false },
        LookupCase { mainLib, 7, "JSMITH", true, false },
        LookupCase { mainLib, 255, "jsmith", true, true }, // SQL Server: any case
        LookupCase { oraLib, 255, "jsmith", false, false }, // Oracle: exact
        LookupCase { mainLib, 255, "LITIGATION", false, false }, // groups: no entry
        LookupCase { mainLib, 255, "NOBODY", false, false }));

class TrusteeWriteBack : public ::testing::TestWithParam<bool> { };

TEST_P(TrusteeWriteBack, SavedListReplacesTheRows)
{
    const bool refresh = GetParam();
    DmObjectsFixture f;
    const qint32 user = f.addUser(mainLib, "JSMITH");
    const qint32 other = f.addUser(mainLib, "MJONES");
    const qint32 doc = f.addDocument(mainLib, "Memo", user);
    const qint32 sid = f.systemId(mainLib, doc);
    f.addSecurity(mainLib, sid, user, 255);

    auto profile = f.library(mainLib)->OpenProfile(doc);
    auto trustees = profile->Trustees();
    f.addSecurity(mainLib, sid, other, 63); // SQL adds a trustee while the profile is open
    // Refresh reads the SECURITY rows again, bringing in the trustee added by SQL.
    if (refresh)
        trustees->Refresh();
    EXPECT_EQ(trustees->Count(), refresh ? 2 : 1);
    profile->SetFlags(16);
    // Marked modified, the trustee list is written back by the save, and the rows become exactly
    // the list. Without Refresh, the row added by SQL is removed.
    trustees->SetModified(true);
    ASSERT_TRUE(profile->Save(3));
    EXPECT_EQ(f.dm.rows(mainLib,
                  "SELECT PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = ?1 "
                  "ORDER BY PERSONORGROUP",
                  { sid }),
        refresh ? std::vector<QVariantList>({ { user, 255 }, { other, 63 } })
                : std::vector<QVariantList>({ { user, 255 } }));
    // SetFlags records its argument in the call log.
    EXPECT_TRUE(dm::faults::recordedCalls().contains("DMProfile.SetFlags 16"));
}

INSTANTIATE_TEST_SUITE_P(RefreshOrNot, TrusteeWriteBack, ::testing::Bool());

// --- injected faults
// ------------------------------------------------------------------------------

TEST(Faults, SessionLevel)
{
    DmObjectsFixture f;
    // The third field limits the fault to sqlClass and the last field to one call, as the next two
    // creations show.
    dm::faults::injectFault({ Call::Create, Outcome::Nothing, dm::sqlClass, 0, 1 });
    EXPECT_EQ(dm::createObject(QLatin1String(dm::sqlClass)), nullptr);
    EXPECT_NE(dm::createObject(QLatin1String(dm::sqlClass)), nullptr); // once only
    // Given only a call, the fault has no limit: this creation fails, and DST stays blank on every
    // later read.
    dm::faults::injectFault({ Call::Create });
    EXPECT_EQ(dm::createObject(QLatin1String(dm::applicationClass)), nullptr);

    EXPECT_FALSE(f.app->DST().isEmpty());
    dm::faults::injectFault({ Call::DST });
    EXPECT_TRUE(f.app->DST().isEmpty()); // read live: blank from now on
    EXPECT_TRUE(f.app->DST().isEmpty());

    // Zero gives an empty collection, whereas Nothing gives no collection at all.
    dm::faults::injectFault({ Call::Libraries, Outcome::Zero, {}, 0, 1 });
    EXPECT_EQ(f.app->Libraries()->Count(), 0);
    dm::faults::injectFault({ Call::Libraries, Outcome::Nothing, {}, 0, 1 });
    EXPECT_EQ(f.app->Libraries(), nullptr);
    dm::faults::injectFault({ Call::CurrentLibrary, Outcome::Nothing, {}, 0, 1 });
    EXPECT_EQ(f.app->CurrentLibrary(), nullptr);

    auto libs = f.app->Libraries();
    // The fourth field matches the item's position. Item(1) raises once and then answers normally,
    // while Item(2) gives nothing.
    dm::faults::injectFault({ Call::LibrariesItem, Outcome::Nothing, {}, 2, 1 });
    dm::faults::injectFault({ Call::LibrariesItem, Outcome::Raise, {}, 1, 1 });
    EXPECT_THROW(libs->Item(1), dm::DMError);
    EXPECT_EQ(libs->Item(1)->Name(), mainLib);
    EXPECT_EQ(libs->Item(2), nullptr);

    // The library filter is written in lower case and still matches ORALIB only, so mainLib keeps
    // its user.
    dm::faults::injectFault({ Call::UserName, Outcome::Nothing, "oralib" });
    EXPECT_EQ(f.library(mainLib)->UserName(), "OPERATOR");
    EXPECT_EQ(f.library(oraLib)->UserName(), "");
}

TEST(Faults, OpeningAndCreating)
{
    DmObjectsFixture f;
    auto lib = f.library(mainLib);
    auto folder = f.newFolder(mainLib, "Box");
    const qint32 number = folder->DocNumber();
    // Each fault is limited to mainLib and one call, and each of the three calls must return
    // nullptr.
    for (Call call : { Call::NewFolder, Call::OpenProfile, Call::OpenFolder }) {
        dm::faults::injectFault({ call, Outcome::Nothing, mainLib, 0, 1 });
        const bool nothing = call == Call::NewFolder ? lib->NewFolder() == nullptr
            : call == Call::OpenProfile              ? lib->OpenProfile(number) == nullptr
                                                     : lib->OpenFolder(number) == nullptr;
        EXPECT_TRUE(nothing) << int(call);
    }
    // Zero still returns an object, but its number reads 0.
    dm::faults::injectFault({ Call::OpenProfile, Outcome::Zero, {}, 0, 1 });
    EXPECT_EQ(lib->OpenProfile(number)->DocNumber(), 0);
    dm::faults::injectFault({ Call::OpenFolder, Outcome::Zero, {}, 0, 1 });
    EXPECT_EQ(lib->OpenFolder(number)->DocNumber(), 0);

    // A new folder whose number stays 0: the save says True and writes nothing.
    dm::faults::injectFault({ Call::NewFolder, Outcome::Zero, {}, 0, 1 });
    auto zero = lib->NewFolder();
    zero->SetName("Never numbered");
    EXPECT_TRUE(zero->Save(3));
    EXPECT_EQ(zero->DocNumber(), 0);
    EXPECT_EQ(count(f.dm, mainLib, "PROFILE", "DOCNAME = 'Never numbered'"), 0);
}

struct SaveFaultCase {
    Call call;
    Outcome outcome;
    bool result;
    qint32 errorNumber;
};

class SaveAndAddFaults : public ::testing::TestWithParam<SaveFaultCase> { };

TEST_P(SaveAndAddFaults, ReachTheCaller)
{
    const SaveFaultCase c = GetParam();
    DmObjectsFixture f;
    auto lib = f.library(mainLib);
    auto folder = f.newFolder(mainLib, "Box");
    auto sub = f.newFolder(mainLib, "Sub");
    const qint32 profiles = count(f.dm, mainLib, "PROFILE");
    // Every case injects a one-call fault on mainLib, carrying error number 77 and the text
    // "Injected".
    dm::faults::injectFault({ c.call, c.outcome, mainLib, 0, 1, 77, "Injected" });

    bool result = false;
    std::shared_ptr<DMProfile> target = folder;
    // ProfileSave and FolderSave are each tried on a new folder. AddDocument is given sub, a
    // folder, as the document. Any other call uses AddSubfolder.
    switch (c.call) {
    case Call::ProfileSave:
        target = lib->NewFolder();
        result = target->Save(3);
        break;
    case Call::FolderSave: {
        auto fresh = lib->NewFolder();
        result = fresh->Save(3);
        target = fresh;
        break;
    }
    case Call::AddDocument:
        result = folder->AddDocument(sub);
        break;
    default:
        result = folder->AddSubfolder(sub);
        break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(target->LastError().ErrorNumber(), c.errorNumber);
    // Only the new folders must be left without a number. folder keeps the number it already had.
    if (target != folder) {
        EXPECT_EQ(target->DocNumber(), 0);
    }
    // Whatever the outcome, even TrueWithZero reporting success, no PROFILE row is added.
    EXPECT_EQ(count(f.dm, mainLib, "PROFILE"), profiles);
    // After a refused add, the folder's save files nothing, so the refused item was never queued.
    if (c.call == Call::AddDocument || c.call == Call::AddSubfolder) {
        ASSERT_TRUE(folder->Save(3));
        EXPECT_EQ(count(f.dm, mainLib, "FOLDER_ITEM"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SaveAndAddFaults,
    ::testing::Values(SaveFaultCase { Call::ProfileSave, Outcome::FalseWithError, false, 77 },
        SaveFaultCase { Call::ProfileSave, Outcome::FalseWithoutError, false, 0 },
        SaveFaultCase { Call::ProfileSave, Outcome::TrueWithZero, true, 0 },
        SaveFaultCase { Call::FolderSave, Outcome::FalseWithError, false, 77 },
        SaveFaultCase { Call::FolderSave, Outcome::FalseWithoutError, false, 0 },
        SaveFaultCase { Call::FolderSave, Outcome::TrueWithZero, true, 0 },
        SaveFaultCase { Call::AddDocument, Outcome::FalseWithError, false, 77 },
        SaveFaultCase { Call::AddDocument, Outcome::FalseWithoutError, false, 0 },
        SaveFaultCase { Call::AddSubfolder, Outcome::FalseWithError, false, 77 },
        SaveFaultCase { Call::AddSubfolder, Outcome::FalseWithoutError, false, 0 }));

// The folder save of a folder whose profile is already saved (a new folder's profile save, then
// its folder save): "True with DocNumber 0" leaves the object without a number.
TEST(Faults, FolderSaveTrueWithZeroAfterTheProfileSave)
{
    DmObjectsFixture f;
    auto folder = f.library(mainLib)->NewFolder();
    folder->SetName("Box");
    // The save through DMProfile gives the folder a number before the fault applies.
    ASSERT_TRUE(std::static_pointer_cast<DMProfile>(folder)->Save(3));
    ASSERT_NE(folder->DocNumber(), 0);
    dm::faults::injectFault({ Call::FolderSave, Outcome::TrueWithZero, {}, 0, 1 });
    EXPECT_TRUE(folder->Save(3));
    EXPECT_EQ(folder->DocNumber(), 0);
    EXPECT_EQ(folder->LastError().ErrorNumber(), 0);
}

TEST(Faults, CallsThatRaise)
{
    DmObjectsFixture f;
    const qint32 user = f.addUser(mainLib, "JSMITH");
    const qint32 doc = f.addDocument(mainLib, "Memo", user);
    f.addSecurity(mainLib, f.systemId(mainLib, doc), user, 255);
    auto lib = f.library(mainLib);
    auto folder = f.newFolder(mainLib, "Box");
    folder->AddDocument(lib->OpenProfile(doc));
    ASSERT_TRUE(folder->Save(3));
    auto profile = lib->OpenProfile(doc);
    auto entry = profile->Trustees()->Lookup("JSMITH");
    ASSERT_TRUE(entry);

    // Each fault raises once with 91 and "Injected". The action must raise exactly that error, and
    // its second run must not raise.
    auto raises = [](Call call, const std::function<void()> &action) {
        dm::faults::injectFault({ call, Outcome::Raise, {}, 0, 1, 91, "Injected" });
        try {
            action();
            ADD_FAILURE() << "no error for call " << int(call);
        } catch (const dm::DMError &e) {
            EXPECT_EQ(e.number(), 91);
            EXPECT_EQ(e.description(), "Injected");
        }
        action(); // once only
    };
    raises(Call::TrusteesLookup, [&] { profile->Trustees()->Lookup("JSMITH"); });
    raises(Call::CanControlAccess, [&] { entry->CanControlAccess(); });
    raises(Call::DefaultRights, [&] { profile->Columns()->Item("$DEFAULT_RIGHTS")->Value(); });
    // Remove raised the first time and removed the only item the second time, leaving no
    // FOLDER_ITEM row.
    raises(Call::FolderListRemove, [&] { folder->Items()->Remove(1); });
    EXPECT_EQ(count(f.dm, mainLib, "FOLDER_ITEM"), 0);
}

namespace {

// A folder's save appends its new items after the end of the chain that starts at its first head,
// however the rows already there are linked.
struct AppendCase {
    const char *what;
    const char *relink; // on FOLDER_ITEM rows A, B and C (A -> B -> C); %1 the table
    QStringList chainAfter;
};

class FolderAppend : public ::testing::TestWithParam<AppendCase> { };

TEST_P(FolderAppend, FollowsTheFirstHeadsChain)
{
    const AppendCase c = GetParam();
    DmObjectsFixture f;
    auto folder = boxOfThree(f, mainLib);
    ASSERT_TRUE(folder);
    // An empty relink leaves the chain as boxOfThree wrote it.
    if (*c.relink)
        f.dm.exec(mainLib, QString::fromLatin1(c.relink).arg(table(mainLib, "FOLDER_ITEM")));

    // The user boxOfThree added, found again by its user id.
    const qint32 author = f.dm.value(mainLib,
                                  QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE "
                                                 "USER_ID = 'JSMITH'")
                                      .arg(table(mainLib, "PEOPLE")))
                              .toInt();
    folder->AddDocument(f.library(mainLib)->OpenProfile(f.addDocument(mainLib, "New", author)));
    ASSERT_TRUE(folder->Save(3));
    EXPECT_EQ(chain(f.dm, mainLib, folder->DocNumber()), c.chainAfter) << c.what;
}

// A cycle from C back to A ends at C, and C is pointed at New. A link to no row ends the chain at
// B, so New follows B and C is left out. With B as the head pointing to A, New follows A. With no
// head, New is written but nothing links to it.
INSTANTIATE_TEST_SUITE_P(Links, FolderAppend,
    ::testing::Values(AppendCase { "intact", "", { "A:Y:B", "B:N:C", "C:N:New", "New:N:" } },
        AppendCase { "a cycle back to the head",
            "UPDATE %1 SET \"NEXT\" = (SELECT SYSTEM_ID FROM %1 WHERE DISPLAYNAME = 'A') "
            "WHERE DISPLAYNAME = 'C'",
            { "A:Y:B", "B:N:C", "C:N:New", "New:N:" } },
        AppendCase { "a link to no row", "UPDATE %1 SET \"NEXT\" = 999999 WHERE DISPLAYNAME = 'B'",
            { "A:Y:B", "B:N:New", "C:N:", "New:N:" } },
        AppendCase { "the head further on, marked in lower case with a blank",
            "UPDATE %1 SET ISFIRST = 'N' WHERE DISPLAYNAME = 'A'; UPDATE %1 SET ISFIRST = ' y', "
            "\"NEXT\" = (SELECT SYSTEM_ID FROM %1 WHERE DISPLAYNAME = 'A') WHERE DISPLAYNAME = 'B'",
            { "A:N:New", "B: y:A", "C:N:", "New:N:" } },
        AppendCase {
            "no head", "UPDATE %1 SET ISFIRST = 'N'", { "A:N:B", "B:N:C", "C:N:", "New:N:" } }));

// A folder's save with no item to file leaves its folder items unread, however many it holds.
TEST(FolderSave, WithNothingToFileReadsNoFolderItem)
{
    DmObjectsFixture f;
    auto folder = boxOfThree(f, mainLib);
    ASSERT_TRUE(folder);
    QStringList statements;
    // SQLITE_TRACE_STMT calls the lambda with each statement's SQL text, and the context pointer
    // is the local list.
    sqlite3_trace_v2(
        f.app->database(*f.library(mainLib)).handle(), SQLITE_TRACE_STMT,
        [](unsigned, void *list, void *, void *text) {
            static_cast<QStringList *>(list)->append(QString::fromUtf8(static_cast<char *>(text)));
            return 0;
        },
        &statements);
    folder->SetName("Box of three");
    ASSERT_TRUE(folder->Save(3));
    // The trace is removed before the checks and before statements leaves scope, since the
    // callback holds its address.
    sqlite3_trace_v2(f.app->database(*f.library(mainLib)).handle(), 0, nullptr, nullptr);
    // The rename wrote an UPDATE, but no statement mentions FOLDER_ITEM.
    EXPECT_FALSE(statements.filter("UPDATE").isEmpty()); // the name was saved
    EXPECT_TRUE(statements.filter("FOLDER_ITEM").isEmpty()) << statements.join('\n').toStdString();
}

// A save is one unit: a savepoint holds its statements together where it writes more than one,
// while one UPDATE of its columns, or whether it is public alone, is whole by itself.
TEST(FolderSave, HoldsMoreThanOneStatementTogether)
{
    // savepoint tells whether the save must open the savepoint named dm_object. Only a rename
    // together with a change of public, or a filing, writes more than one statement.
    const struct {
        const char *what;
        std::function<void(DMFolder &)> change;
        bool savepoint;
        QString nameAfter;
        bool publicAfter;
    } cases[] = {
        { "a new name", [](DMFolder &folder) { folder.SetName("Renamed"); }, false, "Renamed",
            false },
        { "made public", [](DMFolder &folder) { folder.SetPublic(true); }, false, "Box", true },
        { "a new name, made public",
            [](DMFolder &folder) {
                folder.SetName("Renamed");
                folder.SetPublic(true);
            },
            true, "Renamed", true },
        { "a document filed", [](DMFolder &folder) { folder.AddDocument(folder.Items()->Item(1)); },
            true, "Box", false },
    };
    for (const auto &c : cases) {
        DmObjectsFixture f;
        auto folder = boxOfThree(f, mainLib);
        ASSERT_TRUE(folder);
        QStringList statements;
        sqlite3 *handle = f.app->database(*f.library(mainLib)).handle();
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_STMT,
            [](unsigned, void *list, void *, void *text) {
                static_cast<QStringList *>(list)->append(
                    QString::fromUtf8(static_cast<char *>(text)));
                return 0;
            },
            &statements);
        c.change(*folder);
        EXPECT_TRUE(folder->Save(3)) << c.what;
        // The trace is removed before the checks, because statements goes out of scope at the end
        // of each loop pass.
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        // The savepoint is found by its text in the traced statements.
        EXPECT_EQ(!statements.filter("SAVEPOINT dm_object").isEmpty(), c.savepoint)
            << c.what << ":\n"
            << statements.join('\n').toStdString();
        EXPECT_EQ(row(f.dm, mainLib,
                      QStringLiteral("SELECT DOCNAME FROM %1 WHERE DOCNUMBER = ?1")
                          .arg(table(mainLib, "PROFILE")),
                      { folder->DocNumber() })
                      .value(0)
                      .toString(),
            c.nameAfter)
            << c.what;
        EXPECT_EQ(count(f.dm, mainLib, "ROOT_OBJECT", "DOCNUMBER = ?1", { folder->DocNumber() }),
            c.publicAfter ? 1 : 0)
            << c.what;
    }
}

} // namespace
