/*
 * Exercises an installation's configuration. Installation saves its libraries and current library
 * to installation.json in a folder. load reads them back, refusing a missing, truncated, damaged
 * or non-regular file with a message that says what is wrong. createLibrary adds a library file
 * and its entry, seeds its base rows and each library's rows about the others, and leaves files as
 * they were when it refuses a request. InstallationLock keeps two writers of one folder apart, and
 * dialectForEngine maps engine codes to dialects. The CreateLibrary fixture reloads the saved
 * installation for each query.
 */
#include "common/dm_fixture.h"
#include "dm/installation.h"
#include "dm/library_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using dm::Dialect;

TEST(Installation, SavesAndLoadsEveryFieldInOrder)
{
    QTemporaryDir dir;
    dm::Installation inst(dir.path());
    dm::LibraryConfig a;
    a.name = "MainLib";
    a.file = "mainlib.sqlite";
    a.engineCode = 0;
    a.dialect = Dialect::Sybase;
    a.owner = "OWNR";
    a.databaseName = "MAINDB";
    a.userId = "JSMITH";
    a.primaryGroup = "STAFF";
    a.primary = true;
    a.quotedIdentifier = false;
    // Properties keep their order: the load below finds %RETENTION at index 1, still an integer.
    a.properties
        = { { "%PROFILE_FORM", QVariant("STANDARD_PROFILE") }, { "%RETENTION", QVariant(30) } };
    dm::LibraryConfig b;
    b.name = "ALib";
    b.file = "alib.sqlite";
    b.engineCode = 5;
    b.dialect = Dialect::Oracle;
    inst.libraries() = { a, b };
    // The second library is made current, so the load checks the stored choice itself.
    inst.setCurrentLibrary("ALib");
    QString error;
    ASSERT_TRUE(inst.save(&error)) << error.toStdString();

    const auto loaded = dm::Installation::load(dir.path(), &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    ASSERT_EQ(loaded->libraries().size(), 2);
    EXPECT_EQ(loaded->libraries()[0].name, "MainLib");
    EXPECT_EQ(loaded->libraries()[0].properties[1].value.toInt(), 30);
    // Equal to the records saved, including b's fields left at their defaults.
    EXPECT_TRUE(loaded->libraries()[0] == a);
    EXPECT_TRUE(loaded->libraries()[1] == b);
    EXPECT_EQ(loaded->currentLibrary(), "ALib");
    // Look-ups by name ignore case, so mainlib and ALIB find MainLib and ALib, and an unknown name
    // gives null.
    EXPECT_EQ(loaded->library("mainlib"), &loaded->libraries()[0]);
    EXPECT_EQ(loaded->library("nolib"), nullptr);
    // libraryPath joins the installation folder with the library's file name.
    EXPECT_EQ(
        loaded->libraryPath(*loaded->library("ALIB")), QDir(dir.path()).filePath("alib.sqlite"));
}

TEST(Installation, MissingOrDamagedConfigurationIsNoInstallation)
{
    QTemporaryDir dir;
    QString error;
    // First a folder that does not exist, then one that exists but holds no installation.json.
    // Both fail.
    EXPECT_FALSE(dm::Installation::load(dir.path() + "/none", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(dm::Installation::load(dir.path(), &error));

    QFile file(QDir(dir.path()).filePath("installation.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // JSON cut off mid-object. The message must name the file that failed to parse.
    file.write("{ \"libraries\": [ {\"name\": ");
    file.close();
    error.clear();
    EXPECT_FALSE(dm::Installation::load(dir.path(), &error));
    EXPECT_TRUE(error.contains("installation.json")) << error.toStdString();
}

TEST(Installation, AConfigurationThatIsNoRegularFileIsRefusedWithWhatItIs)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("installation.json");
    // Nobody writes to it: reading it would never end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QString error;
    // load reports the kind of file in the same words readRegularFile uses, instead of trying to
    // read it.
    EXPECT_FALSE(dm::Installation::load(dir.path(), &error));
    EXPECT_EQ(error, path + " is a FIFO (named pipe), not a regular file");
}

TEST(Installation, DamagedConfigurationIsRefusedWithWhatIsWrong)
{
    // Each damaged sample gets a folder of its own. The message must name that folder and the
    // sample's stated reason.
    for (const dmtest::DamagedInstallation &damage : dmtest::damagedInstallations()) {
        SCOPED_TRACE(damage.name);
        QTemporaryDir dir;
        dmtest::writeDamagedInstallation(dir.path(), damage);
        QString error;
        EXPECT_FALSE(dm::Installation::load(dir.path(), &error));
        EXPECT_TRUE(error.contains(dir.path())) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(damage.reason))) << error.toStdString();
    }
}

TEST(Installation, AbsentValuesTakeTheirDefaults)
{
    QTemporaryDir dir;
    // Only a name and a file are given. Everything else takes its default, and the database name
    // falls back to the library's own name.
    dmtest::writeDamagedInstallation(dir.path(),
        { "Minimal", "{ \"libraries\": [ { \"name\": \"MAINLIB\", \"file\": \"m.sqlite\" } ] }",
            "" });
    QString error;
    const auto inst = dm::Installation::load(dir.path(), &error);
    ASSERT_TRUE(inst) << error.toStdString();
    const dm::LibraryConfig &lib = inst->libraries().at(0);
    EXPECT_EQ(lib.engineCode, 1);
    EXPECT_EQ(lib.dialect, Dialect::SqlServer);
    EXPECT_EQ(lib.owner, "DOCSADM");
    EXPECT_EQ(lib.databaseName, "MAINLIB");
    EXPECT_TRUE(lib.quotedIdentifier);
    EXPECT_TRUE(inst->currentLibrary().isEmpty());
}

TEST(Installation, ASecondWriterWaitsForTheLockThenFailsWithWhoHoldsIt)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("new");
    // The folder does not exist yet, and the first lock still succeeds.
    dm::InstallationLock first(folder);
    QString error;
    ASSERT_TRUE(first.lock(&error)) << error.toStdString();
    dm::InstallationLock second(folder);
    // Both locks belong to this process, so the holder named in the message is this process's own
    // id. The 200 bounds how long the second lock waits before it gives up.
    EXPECT_FALSE(second.lock(&error, 200));
    EXPECT_TRUE(error.contains(folder + " is being changed by another process"))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QString::number(QCoreApplication::applicationPid())))
        << error.toStdString();
}

TEST(Installation, DialectFollowsTheEngineCode)
{
    const struct {
        qint32 engine;
        std::optional<Dialect> dialect;
    } cases[] = { { 2, Dialect::Oracle }, { 5, Dialect::Oracle }, { 6, Dialect::Sybase },
        { 1, Dialect::SqlServer }, { 3, Dialect::SqlServer }, { 0, std::nullopt } };
    // Engine codes 2 and 5 give Oracle, 6 gives Sybase, and 1 and 3 give SQL Server. 0 has no
    // dialect, which is why createLibrary needs a dialect given with it.
    for (const auto &c : cases)
        EXPECT_EQ(dm::dialectForEngine(c.engine), c.dialect) << c.engine;
}

class CreateLibrary : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString error;

    // Clears error first, so any message comes from this call. The user named here gets a PEOPLE
    // row in the new library.
    bool create(const QString &name, qint32 engine, std::optional<Dialect> dialect = {},
        const QString &owner = "DOCSADM")
    {
        dm::NewLibrary lib;
        lib.name = name;
        lib.engineCode = engine;
        lib.dialect = dialect;
        lib.owner = owner;
        lib.userId = "OPERATOR";
        error.clear();
        return dm::createLibrary(dir.path(), lib, &error);
    }
    // Reloads the saved installation on every call, so the query sees the library as it is on
    // disk.
    std::vector<QVariantList> rows(const QString &library, const QString &sql)
    {
        const auto inst = dm::Installation::load(dir.path());
        const dm::LibraryConfig *config = inst->library(library);
        auto db = dm::LibraryDatabase::open(inst->libraryPath(*config), *config);
        std::vector<QVariantList> result;
        EXPECT_TRUE(db->query(sql, {}, &result, &error)) << error.toStdString();
        return result;
    }
};

TEST_F(CreateLibrary, HoldsTheBaseRowsAndKnowsTheOtherLibraries)
{
    ASSERT_TRUE(create("MAINLIB", 1)) << error.toStdString();
    // Engine 0 with an explicit Oracle dialect. The REMOTE_LIBRARIES rows below show it stored
    // with engine code 2.
    ASSERT_TRUE(create("OraLib", 0, Dialect::Oracle, "DOCS2")) << error.toStdString();

    const auto inst = dm::Installation::load(dir.path());
    ASSERT_TRUE(inst);
    ASSERT_EQ(inst->libraries().size(), 2);
    EXPECT_TRUE(inst->libraries()[0].primary);
    EXPECT_FALSE(inst->libraries()[1].primary);
    EXPECT_EQ(inst->currentLibrary(), "MAINLIB");
    EXPECT_EQ(inst->libraries()[1].dialect, Dialect::Oracle);
    EXPECT_EQ(inst->libraries()[1].owner, "DOCS2");

    // Each library has its own row 0 and a row for the other, with the actual engine code.
    auto remote = rows("OraLib",
        "SELECT SYSTEM_ID, LIBRARY_NAME, DATABASE_ENGINE, OWNER "
        "FROM DOCS2.REMOTE_LIBRARIES ORDER BY SYSTEM_ID");
    ASSERT_EQ(remote.size(), 2u);
    EXPECT_EQ(remote[0], (QVariantList { 0, "OraLib", 2, "DOCS2" }));
    EXPECT_EQ(remote[1].mid(1), (QVariantList { "MAINLIB", 1, "DOCSADM" }));
    // The identifier OraLib gives MAINLIB, which must be the operator's PRIMARY_LIB there.
    const QVariant mainInOra = remote[1][0];
    remote = rows("MAINLIB",
        "SELECT SYSTEM_ID, LIBRARY_NAME FROM DOCSADM.REMOTE_LIBRARIES "
        "ORDER BY SYSTEM_ID");
    ASSERT_EQ(remote.size(), 2u);
    EXPECT_EQ(remote[0], (QVariantList { 0, "MAINLIB" }));
    EXPECT_EQ(remote[1][1], "OraLib");
    EXPECT_GT(remote[1][0].toInt(), 0);

    // The operator's primary library is MAINLIB: 0 there, MAINLIB's identifier in OraLib.
    EXPECT_EQ(rows("MAINLIB", "SELECT PRIMARY_LIB FROM DOCSADM.PEOPLE WHERE USER_ID = 'OPERATOR'"),
        (std::vector<QVariantList> { { 0 } }));
    EXPECT_EQ(rows("OraLib", "SELECT PRIMARY_LIB FROM DOCS2.PEOPLE WHERE USER_ID = 'OPERATOR'"),
        (std::vector<QVariantList> { { mainInOra } }));

    // A single row of four counts: one FOLDER application, one FOLDER document type, one form, and
    // one group with UNIV_ACCESS 255 that the operator belongs to.
    const auto base = rows("MAINLIB",
        "SELECT (SELECT count(*) FROM DOCSADM.APPS WHERE APPLICATION = 'FOLDER'), "
        "(SELECT count(*) FROM DOCSADM.DOCUMENTTYPES WHERE TYPE_ID = 'FOLDER'), "
        "(SELECT count(*) FROM DOCSADM.FORMS), "
        "(SELECT count(*) FROM DOCSADM.PEOPLE p JOIN DOCSADM.PEOPLEGROUPS pg ON "
        "pg.PEOPLE_SYSTEM_ID = p.SYSTEM_ID JOIN DOCSADM.GROUPS g ON g.SYSTEM_ID = "
        "pg.GROUPS_SYSTEM_ID WHERE p.USER_ID = 'OPERATOR' AND g.UNIV_ACCESS = 255)");
    EXPECT_EQ(base, (std::vector<QVariantList> { { 1, 1, 1, 1 } }));
}

TEST_F(CreateLibrary, RejectsBadRequestsAndKeepsWhatExists)
{
    ASSERT_TRUE(create("MAINLIB", 1)) << error.toStdString();
    // The configuration as the successful create left it, compared byte for byte after the
    // refusals below.
    const QByteArray before = [&] {
        QFile f(QDir(dir.path()).filePath("installation.json"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    // Library names clash regardless of case.
    EXPECT_FALSE(create("mainlib", 2));
    EXPECT_TRUE(error.contains("already exists")) << error.toStdString();
    EXPECT_FALSE(create("ZEROLIB", 0));
    EXPECT_TRUE(error.contains("dialect")) << error.toStdString();
    // A name that reaches outside the folder, and an owner with a blank and a semicolon, are both
    // refused.
    EXPECT_FALSE(create("../escape", 1));
    EXPECT_FALSE(create("BADOWNER", 1, {}, "DOCS ADM; DROP"));

    QFile f(QDir(dir.path()).filePath("installation.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // Only the first library's file exists. Its name is the library name in lower case plus
    // .sqlite, and no refused request left a file behind.
    EXPECT_EQ(QDir(dir.path()).entryList({ "*.sqlite" }), QStringList { "mainlib.sqlite" });
}

// SQLite's side files ("-journal" the longest) must fit the usual limit of 255 bytes to a
// file name; a name too long is refused before any file is made.
TEST_F(CreateLibrary, NameTooLongForItsFilesIsRefusedBeforeAnyFileIsMade)
{
    // 240 characters plus .sqlite (7) plus -journal (8) make 255, right at the limit. 241 makes
    // 256 and is refused.
    const struct {
        qsizetype length;
        bool accepted;
    } cases[] = { { 240, true }, { 241, false }, { 300, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        QTemporaryDir fresh;
        dm::NewLibrary lib;
        lib.name = QString(c.length, u'L');
        lib.userId = "OPERATOR";
        EXPECT_EQ(dm::createLibrary(fresh.path(), lib, &error), c.accepted) << error.toStdString();
        if (!c.accepted) {
            EXPECT_TRUE(error.contains("too long")) << error.toStdString();
            // The name is refused before anything is written, so not even installation.json
            // appears.
            EXPECT_TRUE(QDir(fresh.path()).isEmpty());
        }
    }
}

TEST(DmFixture, PointsDmHomeAtItsInstallationAndRestoresIt)
{
    // Set beforehand, so the restore afterwards can be seen.
    qputenv("DM_HOME", "/somewhere/else");
    {
        dmtest::DmFixture dm({ { "LIB1" }, { "LIB2", 2 } });
        EXPECT_EQ(qgetenv("DM_HOME"), QFile::encodeName(dm.folder()));
        // LIB2 holds a row for itself and one for LIB1, hence two.
        EXPECT_EQ(dm.value("LIB2", "SELECT count(*) FROM DOCSADM.REMOTE_LIBRARIES").toInt(), 2);
    }
    EXPECT_EQ(qgetenv("DM_HOME"), "/somewhere/else");
    qunsetenv("DM_HOME");
}

} // namespace
