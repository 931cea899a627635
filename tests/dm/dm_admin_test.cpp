/*
 * Runs the dm-admin tool as a child process and checks each command's exit code, standard output
 * and standard error for init, libraries, sql, set and current. Each DmAdmin test builds its
 * installation under its own temporary folder through home(), so tests share no files, and init
 * has to run before libraries, sql, set or current can find anything there. A wrong command line
 * exits 2, while a well-formed one whose work fails exits 1. Beyond the normal runs, the tests
 * check that a damaged or unwritable installation is left exactly as it was, and that inits run at
 * the same time lose no library.
 */
#include "common/dm_fixture.h"
#include "dm/dm_objects.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using dmtest::ToolRun;

// Every tool run in this file goes through here; the returned ToolRun's exitCode, out and err are
// what the tests compare.
ToolRun dmAdmin(const QStringList &args)
{
    return dmtest::runDmAdmin(args, 30000);
}

// Each test gets its own QTemporaryDir, removed when the test ends. home() names a dm subfolder
// inside it, which the tests pass to init without creating it first.
class DmAdmin : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString home() const { return dir.path() + "/dm"; }
};

TEST_F(DmAdmin, InitBuildsAnInstallationThatLibrariesLists)
{
    // The first init creates the installation with one library and the --user value as its user.
    // The second init adds a library to the same folder.
    ToolRun r
        = dmAdmin({ "init", home(), "--library", "MAINLIB", "--engine", "1", "--user", "JSMITH" });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Engine 0 needs a --dialect (RefusesWrongUse shows it failing without one). The --owner DOCS2
    // is the schema this library's tables live under, as the later query on DOCS2.REMOTE_LIBRARIES
    // shows.
    r = dmAdmin({ "init", home(), "--library", "OraLib", "--engine", "0", "--dialect", "oracle",
        "--owner", "DOCS2" });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = dmAdmin({ "libraries", home() });
    EXPECT_EQ(r.exitCode, 0);
    // One line per library: its name and engine number, separated by a tab.
    EXPECT_EQ(r.out, "MAINLIB\t1\nOraLib\t0\n");

    // The library is named in lower case here and still finds MAINLIB. The --user given to init
    // became a PEOPLE row whose USER_ID and FULL_NAME both hold that value, with PRIMARY_LIB 0.
    r = dmAdmin(
        { "sql", home(), "mainlib", "SELECT USER_ID, FULL_NAME, PRIMARY_LIB FROM DOCSADM.PEOPLE" });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "JSMITH\tJSMITH\t0\n");
    // A library lists every library of the installation in REMOTE_LIBRARIES, itself included.
    // Ordered by SYSTEM_ID, OraLib's own row with owner DOCS2 comes first, then the earlier
    // MAINLIB with DOCSADM.
    r = dmAdmin({ "sql", home(), "OraLib",
        "SELECT LIBRARY_NAME, OWNER FROM DOCS2.REMOTE_LIBRARIES ORDER BY SYSTEM_ID" });
    EXPECT_EQ(r.out, "OraLib\tDOCS2\nMAINLIB\tDOCSADM\n");
}

TEST_F(DmAdmin, SqlPrintsRowsProcessedAndErrors)
{
    ASSERT_EQ(dmAdmin({ "init", home(), "--library", "LIB", "--engine", "1" }).exitCode, 0);
    // A statement that returns no rows prints a single line with the count of affected rows: the
    // four tuples of this INSERT give "4 row(s) processed".
    ToolRun r = dmAdmin({ "sql", home(), "LIB",
        "INSERT INTO DOCSADM.FORMS VALUES (900, 'two\tparts'), (901, NULL), "
        "(902, ''), (903, '\\N')" });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "4 row(s) processed\n");
    // Cells are escaped so that tab and newline stay the only separators. A tab inside text prints
    // as \t and NULL prints as \N. A real backslash is doubled, so the stored text \N prints as
    // \\N and stays distinct from NULL.
    r = dmAdmin({ "sql", home(), "LIB",
        "SELECT SYSTEM_ID, FORM_NAME FROM DOCSADM.FORMS WHERE SYSTEM_ID >= 900" });
    // NULL, an empty text and a text that reads \N are told apart.
    EXPECT_EQ(r.out, "900\ttwo\\tparts\n901\t\\N\n902\t\n903\t\\\\N\n");
    // What a library holds never reaches the terminal as an escape sequence.
    r = dmAdmin({ "sql", home(), "LIB",
        "UPDATE DOCSADM.FORMS SET FORM_NAME = 'a\x1B[2Jb\x7F\xC2\x9B\xE2\x80\xAE"
        "c' WHERE SYSTEM_ID = 900" });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = dmAdmin(
        { "sql", home(), "LIB", "SELECT FORM_NAME FROM DOCSADM.FORMS WHERE SYSTEM_ID = 900" });
    EXPECT_EQ(r.out, "a\\x1B[2Jb\\x7F\\x9B\\u202Ec\n");
    // A failing statement exits 1 and prints nothing on standard output. Standard error gets the
    // driver's error number and message, separated by a tab.
    r = dmAdmin({ "sql", home(), "LIB", "SELECT * FROM DOCSADM.NOSUCH" });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
        "208\t[DM][ODBC SQL Server Driver][SQL Server]Invalid object name "
        "'DOCSADM.NOSUCH'.\n");
    // Nor an error that echoes such a text.
    r = dmAdmin({ "sql", home(), "LIB",
        "SELECT FORM_NAME FROM DOCSADM.FORMS WHERE FORM_NAME = 'a\x1B[2Jb\x7F" });
    // The error message quotes part of the statement, and that quoted text is escaped the same way
    // as row values.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
        "102\t[DM][ODBC SQL Server Driver][SQL Server]Incorrect syntax near 'Unclosed "
        "quotation mark: 'a\\x1B[2Jb\\x7F'.\n");
    // An unknown library fails with exit 1, and the message names the library.
    r = dmAdmin({ "sql", home(), "NOLIB", "SELECT 1" });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("NOLIB")) << r.err.toStdString();
}

// Each case is a command line, its expected exit code and a piece of text that standard error must
// contain. Exit 2 is for arguments that are themselves wrong. Exit 1 is for arguments that parse
// but whose work fails, such as engine 0 without a dialect, or a folder with no installation.
TEST_F(DmAdmin, RefusesWrongUse)
{
    const struct {
        QStringList args;
        int exitCode;
        const char *message;
    } cases[] = {
        { {}, 2, "usage" },
        { { "frobnicate" }, 2, "unknown command" },
        { { "init", "x", "--library", "L" }, 2, "--engine" },
        { { "init", "x", "--library", "L", "--engine", "one" }, 2, "whole number" },
        { { "init", "x", "--library", "L", "--engine", "1", "--dialect", "db2" }, 2, "dialect" },
        { { "init", "x", "--library", "L", "--engine", "0" }, 1, "dialect" },
        { { "init", "x", "--library", "L", "--engine", "1", "--colour", "red" }, 2, "--colour" },
        { { "libraries", "nowhere" }, 1, "No DM installation" },
        { { "sql", "x", "L" }, 2, "statement" },
    };
    for (const auto &c : cases) {
        QStringList args = c.args;
        // The second argument is always the installation folder, so it is made a path under the
        // temporary folder and no case touches the working directory. The empty list and the
        // one-word command have no second argument and are left as they are.
        if (args.size() > 1)
            args[1] = dir.filePath(args[1]);
        const ToolRun r = dmAdmin(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // None of the refused inits on x may leave an installation file behind, including the engine-0
    // case that got past argument parsing.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x/installation.json")));
}

TEST_F(DmAdmin, DamagedInstallationsAreRefusedWithTheReasonAndLeftAlone)
{
    // damagedInstallations() supplies, for each kind of damage, a name, the reason text the tool
    // must print and, for some, the installation.json content to write.
    for (const dmtest::DamagedInstallation &damage : dmtest::damagedInstallations()) {
        SCOPED_TRACE(damage.name);
        QTemporaryDir folder;
        dmtest::writeDamagedInstallation(folder.path(), damage);
        // The file list is taken before any command runs, so the final comparison proves that no
        // command created or removed a file.
        const QStringList before = QDir(folder.path()).entryList(QDir::Files);
        for (const QStringList &args : { QStringList { "libraries", folder.path() },
                 QStringList { "sql", folder.path(), "MAINLIB", "SELECT 1" } }) {
            // Both reading commands must fail with exit 1 and name both the folder and the
            // specific reason.
            const ToolRun r = dmAdmin(args);
            EXPECT_EQ(r.exitCode, 1) << args.first().toStdString();
            EXPECT_TRUE(r.err.contains(folder.path())) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(damage.reason)) << r.err.toStdString();
        }
        // Only damage that comes with JSON text can be compared byte for byte afterwards. The init
        // must fail with the same reason and leave that content unchanged.
        if (damage.json) {
            // Adding a library never overwrites a configuration it cannot read.
            const ToolRun r
                = dmAdmin({ "init", folder.path(), "--library", "OTHER", "--engine", "1" });
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.err.contains(damage.reason)) << r.err.toStdString();
            QFile json(QDir(folder.path()).filePath("installation.json"));
            ASSERT_TRUE(json.open(QIODevice::ReadOnly));
            EXPECT_EQ(json.readAll(), QByteArray(damage.json));
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), before);
    }
}

// Every init reads, changes and writes installation.json and the other libraries: run at the
// same time on one installation, none may lose another's library.
TEST_F(DmAdmin, ConcurrentInitsKeepEveryLibrary)
{
    // FIRST exists before the six inits start, so every concurrent run reads, extends and rewrites
    // the same installation.
    ASSERT_EQ(dmAdmin({ "init", home(), "--library", "FIRST", "--engine", "1" }).exitCode, 0);
    std::vector<std::unique_ptr<QProcess>> runs;
    QStringList expected { "FIRST\t1" };
    for (int i = 1; i <= 6; ++i) {
        const QString name = QStringLiteral("LIB%1").arg(i);
        expected << name + "\t1";
        runs.push_back(std::make_unique<QProcess>());
        // QProcess::start returns without waiting, so the six inits overlap. dmAdmin is not used
        // here because it returns only a finished run.
        runs.back()->start(QCoreApplication::applicationDirPath() + "/dm-admin",
            { "init", home(), "--library", name, "--engine", "1" });
    }
    for (auto &run : runs) {
        // QProcess measures the timeout in milliseconds, so each init gets up to two minutes.
        ASSERT_TRUE(run->waitForFinished(120000));
        EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
    }
    // Only the set of libraries is compared, not the order in which they are listed, so both lists
    // are sorted first.
    QStringList listed = dmAdmin({ "libraries", home() }).out.split('\n', Qt::SkipEmptyParts);
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    // Each library knows every other one exactly once.
    for (const QString &line : expected) {
        const QString library = line.section('\t', 0, 0);
        // There are 7 libraries: FIRST plus LIB1 to LIB6. Each library must list all 7, and equal
        // plain and distinct counts mean none is listed twice.
        const ToolRun r = dmAdmin({ "sql", home(), library,
            "SELECT COUNT(*), COUNT(DISTINCT LIBRARY_NAME) FROM "
            "DOCSADM.REMOTE_LIBRARIES" });
        EXPECT_EQ(r.out, "7\t7\n") << library.toStdString();
    }
    // Once every init has finished, no lock file may remain beside installation.json.
    EXPECT_FALSE(QFileInfo::exists(home() + "/installation.json.lock"));
}

// Every file of a folder with the digest of its content.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // Hidden files are included so that a leftover lock or temporary file shows up as a
    // difference. A file that cannot be opened is left out of the map.
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(
                name, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

// installation.json that cannot be replaced (an immutable file; root ignores permissions) makes
// the last step of init fail, after the other libraries were told about the new one.
TEST_F(DmAdmin, FailedInitLeavesEveryFileAsItWas)
{
    // Two libraries exist first, so the failing init has others to tell about THREE before it
    // tries to replace installation.json.
    ASSERT_EQ(dmAdmin({ "init", home(), "--library", "ONE", "--engine", "1" }).exitCode, 0);
    ASSERT_EQ(dmAdmin({ "init", home(), "--library", "TWO", "--engine", "2" }).exitCode, 0);
    const QString json = home() + "/installation.json";
    // chattr needs file system support and privileges. When it fails, the test is skipped rather
    // than failed.
    const auto immutable = [&](bool on) {
        return QProcess::execute("chattr", { on ? "+i" : "-i", json }) == 0;
    };
    if (!immutable(true))
        GTEST_SKIP() << "cannot make a file immutable here";
    const QMap<QString, QByteArray> before = snapshot(home());
    ToolRun r;
    // init is run twice, and r keeps the second run. A second attempt after a failure must also
    // fail and still leave the snapshot equal.
    for (int attempt = 0; attempt < 2; ++attempt)
        r = dmAdmin({ "init", home(), "--library", "THREE", "--engine", "1" });
    // The flag is cleared whatever happened, since QTemporaryDir cannot remove an immutable file.
    immutable(false);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("installation.json")) << r.err.toStdString();
    EXPECT_EQ(snapshot(home()), before);

    // Once the file is writable again, the same init succeeds. ONE and TWO must each list THREE
    // exactly once, so the failed attempts left behind no row that would now be duplicated.
    ASSERT_EQ(dmAdmin({ "init", home(), "--library", "THREE", "--engine", "1" }).exitCode, 0);
    for (const char *library : { "ONE", "TWO" }) {
        r = dmAdmin({ "sql", home(), library,
            "SELECT COUNT(*) FROM DOCSADM.REMOTE_LIBRARIES WHERE LIBRARY_NAME = 'THREE'" });
        EXPECT_EQ(r.out, "1\n") << library << r.err.toStdString();
    }
}

// set and current change what a DM session of the installation sees: the library's properties,
// the operator and the operator's group, and the current library.
TEST(DmAdminSet, ShapesWhatTheSessionSees)
{
    // The fixture installs MAINLIB and ORALIB, with engine numbers 1 and 2.
    dmtest::DmFixture dm { { { "MAINLIB", 1 }, { "ORALIB", 2 } } };
    // O''HARA is the SQL quoting of a name containing a single quote. These rows give set a user
    // and a group that ORALIB knows, so no warning is expected.
    dm.exec("ORALIB",
        "INSERT INTO DOCSADM.PEOPLE (SYSTEM_ID, USER_ID) VALUES (900, 'O''HARA'); "
        "INSERT INTO DOCSADM.GROUPS (SYSTEM_ID, GROUP_ID) VALUES (901, 'CLERKS')");
    // The library is named in lower case. Only the first = splits a property, so Custom.Note gets
    // the text a=b. The texts false and TRUE are read back below as the booleans false and true.
    ToolRun r = dmAdmin({ "set", dm.folder(), "oralib", "--property", "User.CreateFolder=false",
        "--property", "DOCSParms.UniqueDocNames=TRUE", "--property", "Custom.Note=a=b", "--user",
        "O'HARA", "--group", "CLERKS" });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    // current makes ORALIB the library a new session starts in.
    r = dmAdmin({ "current", dm.folder(), "ORALIB" });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    dm::faults::reset(); // a new session reads the installation again
    // The application object is created after the reset, so it reads what dm-admin wrote.
    auto app = dm::createObject<dm::DMApplication>(QLatin1String(dm::applicationClass));
    ASSERT_TRUE(app) << dm::creationError().toStdString();
    auto lib = app->CurrentLibrary();
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->Name(), "ORALIB");
    EXPECT_EQ(lib->UserName(), "O'HARA");
    EXPECT_EQ(lib->PrimaryGroup(), "CLERKS");
    auto properties = lib->Properties();
    EXPECT_EQ(properties->Item(QStringLiteral("User.CreateFolder"))->Value(), QVariant(false));
    EXPECT_EQ(
        properties->Item(QStringLiteral("DOCSParms.UniqueDocNames"))->Value(), QVariant(true));
    EXPECT_EQ(properties->Item(QStringLiteral("Custom.Note"))->Value(), QVariant("a=b"));
    // The other library keeps its own.
    const auto inst = dm::Installation::load(dm.folder());
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->library("MAINLIB")->userId, "OPERATOR");
    EXPECT_EQ(inst->library("MAINLIB")->properties, dm::defaultLibraryProperties());

    // A user the library does not know is set, with a warning.
    r = dmAdmin({ "set", dm.folder(), "MAINLIB", "--user", "NOBODY" });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("warning: library MAINLIB has no user NOBODY"))
        << r.err.toStdString();
    // The unknown user is stored anyway, so the warning does not stop the change.
    EXPECT_EQ(dm::Installation::load(dm.folder())->library("MAINLIB")->userId, "NOBODY");
    dm::faults::reset();
}

TEST_F(DmAdmin, SetAndCurrentRefuseWrongUse)
{
    // installation.json must exist before the cases run, so its bytes can be taken and compared at
    // the end.
    ASSERT_EQ(dmAdmin({ "init", home(), "--library", "LIB", "--engine", "1" }).exitCode, 0);
    const struct {
        QStringList args;
        int exitCode;
        const char *message;
    } cases[] = {
        { { "set", "HOME", "LIB" }, 2, "--property, --user or --group" },
        { { "set", "HOME" }, 2, "DIR and LIBRARY" },
        { { "set", "HOME", "LIB", "--property", "NOVALUE" }, 2, "NAME=VALUE" },
        { { "set", "HOME", "LIB", "--property", "=1" }, 2, "NAME=VALUE" },
        { { "set", "HOME", "LIB", "--user" }, 2, "needs a value" },
        { { "set", "HOME", "LIB", "--colour", "red" }, 2, "--colour" },
        { { "set", "HOME", "NOLIB", "--user", "X" }, 1, "no library NOLIB" },
        { { "set", "NOWHERE", "LIB", "--user", "X" }, 1, "No DM installation" },
        { { "current", "HOME" }, 2, "DIR and LIBRARY" },
        { { "current", "HOME", "NOLIB" }, 1, "no library NOLIB" },
        { { "current", "NOWHERE", "LIB" }, 1, "No DM installation" },
    };
    // The bytes are read after init, so the check at the end proves that no refused set or current
    // changed the file.
    QFile file(home() + "/installation.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    file.close();
    for (const auto &c : cases) {
        QStringList args = c.args;
        // HOME stands for the installed folder. Any other word, such as NOWHERE, becomes a path
        // under the temporary folder that does not exist.
        args[1] = args[1] == "HOME" ? home() : dir.filePath(args[1]);
        const ToolRun r = dmAdmin(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), json);
    // A refused command on a missing folder must not create that folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("NOWHERE")));
}

} // namespace
