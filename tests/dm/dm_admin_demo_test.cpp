// `dm-admin demo`: the installation it makes, the rows its folders hold, and its determinism.

#include "dm/installation.h"
#include "dm/library_database.h"

#include "common/dm_fixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using dmtest::ToolRun;

// Every tool call in this file goes through here, so all of them use the same limit of 120000 that
// is passed to the fixture's runner.
ToolRun dmAdmin(const QStringList &args)
{
    return dmtest::runDmAdmin(args, 120000);
}

// A demo installation, made once for the tests that only read it.
class Demo {
public:
    // The default options ask for 300 projects of 4 documents each from seed 11. The constructor
    // runs the tool at once, so a test finds the outcome only in run.exitCode and run.err. The run
    // happens in the body, after dir is built as a member, so folder() already has a path to give.
    Demo(const QStringList &options
        = { "--projects", "300", "--documents-per-project", "4", "--seed", "11" })
    {
        run = dmAdmin(QStringList { "demo", folder() } + options);
    }
    // The installation goes into a "dm" subfolder that the tool must create itself. Everything the
    // demo wrote is removed with the temporary directory when the Demo is destroyed.
    QString folder() const { return dir.path() + "/dm"; }

    // Loads the installation from disk again on each call and opens the named library's database
    // with its own config. Returns nullptr when the installation does not load or lists no library
    // of that name.
    std::unique_ptr<dm::LibraryDatabase> open(const QString &library) const
    {
        const auto inst = dm::Installation::load(folder());
        if (!inst || !inst->library(library))
            return nullptr;
        return dm::LibraryDatabase::open(
            inst->libraryPath(*inst->library(library)), *inst->library(library));
    }

    QTemporaryDir dir;
    ToolRun run;
};

// Runs a query with no bound parameters and returns every row it gives. A failed query records a
// non-fatal failure that shows the error and the SQL, and the caller goes on with whatever rows
// were collected.
std::vector<QVariantList> rows(dm::LibraryDatabase &db, const QString &sql)
{
    std::vector<QVariantList> result;
    QString error;
    EXPECT_TRUE(db.query(sql, {}, &result, &error)) << error.toStdString() << "\n"
                                                    << sql.toStdString();
    return result;
}

// Gives the first column of the first row, or a null QVariant when there are no rows. A null
// QVariant reads as 0 through toInt(), so a query that yields nothing counts as zero.
QVariant value(dm::LibraryDatabase &db, const QString &sql)
{
    const auto r = rows(db, sql);
    return r.empty() ? QVariant() : r[0].value(0);
}

// A digest of the rows of the tables a seed decides.
QByteArray digest(dm::LibraryDatabase &db, const QString &owner)
{
    // Hashes every column of every row of five tables, one table after another. Each value is
    // written as text followed by the 0x1f separator, so the neighbours "1","23" and "12","3" give
    // different bytes. The ORDER BY of each query makes the hash depend on the contents alone and
    // not on the order the database returns rows in.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const char *sql : { "SELECT * FROM %1.PROJECT ORDER BY SYSTEM_ID",
             "SELECT * FROM %1.PROFILE ORDER BY SYSTEM_ID",
             "SELECT * FROM %1.SECURITY ORDER BY THING, PERSONORGROUP, ACCESSRIGHTS",
             "SELECT * FROM %1.PROJECT_COMPONENTS ORDER BY PROJECT_ID, COMP_ORDER",
             "SELECT * FROM %1.FOLDER_ITEM ORDER BY SYSTEM_ID" })
        for (const QVariantList &r : rows(db, QString::fromLatin1(sql).arg(owner)))
            for (const QVariant &v : r)
                hash.addData(v.toString().toUtf8() + '\x1f');
    // The result is the raw 32-byte SHA-256 digest, compared only for equality.
    return hash.result();
}

// These are the two libraries each test walks through. The owner is the schema put before every
// table name. rootFolders must be in alphabetical order, because the query orders by DISPLAYNAME
// and QStringList equality depends on order.
const struct {
    const char *name;
    const char *owner;
    QStringList rootFolders;
    bool ownNumbers; // document numbers of their own sequence, not the profiles' keys
} libraries[] = {
    { "CENTRAL", "DOCSADM", { "Client Matters", "Converted Projects", "Department Files" }, false },
    { "ARCHIVE", "ARCHADM", { "Archive Boxes", "Converted Projects" }, true },
};

// The named cases each library holds besides the projects asked for (CENTRAL's project cycle,
// ARCHIVE's name clash).
constexpr int centralCases = 15, archiveCases = 13;

// The function-local static is built on the first call and kept for the whole test program, so the
// read-only tests share one full demo run. Tests that need a fresh or different installation build
// their own Demo.
Demo &sharedDemo()
{
    static Demo demo;
    return demo;
}

TEST(DmAdminDemo, InstallationLibrariesAndRegistry)
{
    Demo &demo = sharedDemo();
    ASSERT_EQ(demo.run.exitCode, 0) << demo.run.err.toStdString();
    // The libraries command prints each library name, a tab and its number, one per line, with
    // CENTRAL first.
    EXPECT_EQ(dmAdmin({ "libraries", demo.folder() }).out, "CENTRAL\t1\nARCHIVE\t2\n");
    QFile registry(demo.folder() + "/registry.ini");
    ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(registry.readAll());
    // Both keys must appear in exactly this layout, with CRLF line ends: the section header
    // followed directly by the two value lines.
    for (const char *key : { "DMClient", "DM Extensions API" })
        EXPECT_TRUE(text.contains(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\DMVendor\\%1]\r\n"
                                                 "CurrentVersion=5.3.1\r\nPatchLevel=7")
                                      .arg(QLatin1String(key))))
            << text.toStdString();
    const auto inst = dm::Installation::load(demo.folder());
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->currentLibrary(), "CENTRAL");
    // Every configured library must use operator DMADMIN and carry six properties.
    for (const dm::LibraryConfig &lib : inst->libraries()) {
        EXPECT_EQ(lib.userId, "DMADMIN");
        EXPECT_EQ(lib.properties.size(), 6);
    }
}

TEST(DmAdminDemo, FoldersHoldTheRowsDmWrites)
{
    Demo &demo = sharedDemo();
    ASSERT_EQ(demo.run.exitCode, 0) << demo.run.err.toStdString();
    // Every check in this loop runs once per library, with the library's owner put in place of %1.
    for (const auto &lib : libraries) {
        auto db = demo.open(lib.name);
        ASSERT_TRUE(db) << lib.name;
        const QString o = QLatin1String(lib.owner);
        QStringList roots;
        // A root folder is a ROOT_OBJECT row of node type 'F' that also has a FOLDER row with the
        // same DOCNUMBER.
        for (const QVariantList &r : rows(*db,
                 QStringLiteral("SELECT r.DISPLAYNAME FROM %1.ROOT_OBJECT r JOIN %1.FOLDER f "
                                "ON f.DOCNUMBER = r.DOCNUMBER WHERE r.NODE_TYPE = 'F' ORDER BY "
                                "r.DISPLAYNAME")
                     .arg(o)))
            roots << r[0].toString();
        EXPECT_EQ(roots, lib.rootFolders) << lib.name;

        // Every folder: a 'FOLDER' profile numbered as the library numbers (the profile's key,
        // or in ARCHIVE a separate sequence), the operator's 255 row (but where the operator is
        // meant to lack control) with DEFAULT_RIGHTS 1, and the activity row of its creation.
        EXPECT_GT(value(*db, QStringLiteral("SELECT COUNT(*) FROM %1.FOLDER").arg(o)).toInt(), 8);
        // This counts the folders that break any rule, and the count must be zero. %2 is 1 for
        // CENTRAL and 0 for ARCHIVE. The comparison (p.SYSTEM_ID = p.DOCNUMBER) <> %2 therefore
        // flags a CENTRAL folder numbered apart from its key, and an ARCHIVE folder numbered by
        // it. Folders named 'Restricted Folder…' expect the operator at 63 instead of 255.
        EXPECT_EQ(
            value(*db,
                QStringLiteral("SELECT COUNT(*) FROM %1.FOLDER f JOIN %1.PROFILE p ON p.DOCNUMBER "
                               "= f.DOCNUMBER JOIN %1.APPS a ON a.SYSTEM_ID = p.APPLICATION JOIN "
                               "%1.DOCUMENTTYPES t ON t.SYSTEM_ID = p.DOCUMENTTYPE WHERE "
                               "a.APPLICATION <> 'FOLDER' OR t.TYPE_ID <> 'FOLDER' OR "
                               "(p.SYSTEM_ID = p.DOCNUMBER) <> %2 OR p.DEFAULT_RIGHTS <> 1 OR NOT "
                               "EXISTS (SELECT 1 FROM %1.SECURITY s JOIN %1.PEOPLE u ON "
                               "u.SYSTEM_ID = s.PERSONORGROUP WHERE s.THING = p.SYSTEM_ID AND "
                               "u.USER_ID = 'DMADMIN' AND s.ACCESSRIGHTS = (CASE WHEN p.DOCNAME "
                               "LIKE 'Restricted Folder%' THEN 63 ELSE 255 END)) OR NOT EXISTS "
                               "(SELECT 1 FROM %1.ACTIVITYLOG l WHERE l.DOCNUMBER = p.DOCNUMBER)")
                    .arg(o)
                    .arg(lib.ownNumbers ? 0 : 1)),
            0)
            << lib.name;
        // A folder with no profile or no application row drops out of the inner joins above and
        // would pass unseen. This count equals the plain folder count only when every folder has
        // both rows.
        EXPECT_EQ(
            value(*db,
                QStringLiteral("SELECT COUNT(*) FROM %1.FOLDER f JOIN %1.PROFILE p ON p.DOCNUMBER "
                               "= f.DOCNUMBER JOIN %1.APPS a ON a.SYSTEM_ID = p.APPLICATION")
                    .arg(o)),
            value(*db, QStringLiteral("SELECT COUNT(*) FROM %1.FOLDER").arg(o)));

        // Each folder's items form one chain: one head, every row reached, the last NEXT 0.
        const auto items = rows(*db,
            QStringLiteral("SELECT PARENT, SYSTEM_ID, ISFIRST, \"NEXT\" "
                           "FROM %1.FOLDER_ITEM ORDER BY PARENT")
                .arg(o));
        // Items are grouped per parent folder. next maps each row to its NEXT, and heads collects
        // the rows flagged ISFIRST 'Y'.
        QHash<qint32, QHash<qint32, qint32>> next; // parent -> row -> next
        QHash<qint32, QList<qint32>> heads;
        for (const QVariantList &r : items) {
            next[r[0].toInt()].insert(r[1].toInt(), r[3].toInt());
            if (r[2].toString() == "Y")
                heads[r[0].toInt()] << r[1].toInt();
        }
        // Without items the chain checks below would pass on nothing.
        ASSERT_FALSE(next.isEmpty());
        for (auto it = next.constBegin(); it != next.constEnd(); ++it) {
            // A parent with items but no head gives size 0, and one with two heads gives size 2;
            // both fail.
            ASSERT_EQ(heads.value(it.key()).size(), 1) << "folder " << it.key();
            int visited = 0;
            // The walk starts at the head and follows NEXT until it reaches 0. A NEXT that names a
            // row outside this folder fails the contains check on the next step, before that row
            // is counted.
            for (qint32 id = heads[it.key()][0]; id != 0; id = it->value(id, -1)) {
                ASSERT_TRUE(it->contains(id)) << "folder " << it.key();
                ++visited;
            }
            // Every row must be reached from the head. For example, rows 5, 7 and 9 chained 5→7→0
            // visit 2 of 3 and fail, because 9 is left off the chain.
            EXPECT_EQ(visited, it->size()) << "folder " << it.key();
        }

        // The key sequence continues after every row the demo numbered.
        EXPECT_GT(value(*db,
                      QStringLiteral("SELECT NEXT_VALUE FROM %1.STANDIN_KEYS WHERE KEY_NAME "
                                     "= 'SYSTEMKEY'")
                          .arg(o))
                      .toInt(),
            value(*db, QStringLiteral("SELECT max(SYSTEM_ID) FROM %1.PROFILE").arg(o)).toInt());
    }
    // CENTRAL's PARENT_FOLDER setting must hold the DOCNUMBER of its Converted Projects root
    // folder.
    auto central = demo.open("CENTRAL");
    EXPECT_EQ(value(*central,
                  "SELECT INT_VAL FROM DOCSADM.KEST_SETTINGS WHERE SUB_KEY = "
                  "'PARENT_FOLDER'"),
        value(*central,
            "SELECT DOCNUMBER FROM DOCSADM.ROOT_OBJECT WHERE DISPLAYNAME = "
            "'Converted Projects'"));
    // Documents of the Oracle library filed in a folder of the first one.
    EXPECT_EQ(value(*central,
                  "SELECT COUNT(*) FROM DOCSADM.FOLDER_ITEM i JOIN "
                  "DOCSADM.REMOTE_LIBRARIES r ON r.SYSTEM_ID = i.LIBRARY WHERE "
                  "r.LIBRARY_NAME = 'ARCHIVE' AND i.DOCNUMBER <> 0"),
        2);
    // ARCHIVE keeps no DOCSTABLE entry for KEST_SETTINGS, while CENTRAL's settings table is read
    // above.
    auto archive = demo.open("ARCHIVE");
    EXPECT_EQ(value(*archive,
                  "SELECT COUNT(*) FROM ARCHADM.DOCSTABLE WHERE TABLE_NAME = "
                  "'KEST_SETTINGS'"),
        0);
}

TEST(DmAdminDemo, ProjectsTrusteesAndLookups)
{
    Demo &demo = sharedDemo();
    ASSERT_EQ(demo.run.exitCode, 0) << demo.run.err.toStdString();
    auto db = demo.open("CENTRAL");
    // count runs one query and reads its single number as an int.
    auto count = [&](const char *sql) { return value(*db, QLatin1String(sql)).toInt(); };
    auto archive = demo.open("ARCHIVE");
    // Both libraries together must hold the projects asked for plus the named cases of each: 300 +
    // 15 + 13 = 328.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DOCSADM.PROJECT")
            + value(*archive, "SELECT COUNT(*) FROM ARCHADM.PROJECT").toInt(),
        300 + centralCases + archiveCases);
    // Nested and shared sub-projects, empty and iconized projects.
    EXPECT_GT(count("SELECT COUNT(*) FROM DOCSADM.PROJECT_COMPONENTS WHERE TYPE = 'P'"), 20);
    // A sub-project linked from more than one component row is shared between projects.
    EXPECT_GT(count("SELECT COUNT(*) FROM (SELECT LINK FROM DOCSADM.PROJECT_COMPONENTS WHERE TYPE "
                    "= 'P' GROUP BY LINK HAVING COUNT(*) > 1)"),
        0);
    // A sub-project that itself has sub-projects shows that nesting reaches at least two levels.
    EXPECT_GT(count("SELECT COUNT(*) FROM DOCSADM.PROJECT_COMPONENTS c JOIN "
                    "DOCSADM.PROJECT_COMPONENTS d ON d.PROJECT_ID = c.LINK AND d.TYPE = 'P' WHERE "
                    "c.TYPE = 'P'"),
        0);
    // Projects with no component rows at all are the empty ones.
    EXPECT_GT(count("SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE SYSTEM_ID NOT IN (SELECT "
                    "PROJECT_ID FROM DOCSADM.PROJECT_COMPONENTS)"),
        0);
    EXPECT_GT(count("SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE ICONIZED = 'Y'"), 0);
    // More than one project must be converted, that is, carry a nonzero PROFILE_ID.
    EXPECT_GT(count("SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE PROFILE_ID <> 0"), 1);
    // Trustees at the rights the system reads; every unconverted top-level project but the one
    // named for it has its owner.
    EXPECT_EQ(rows(*db,
                  "SELECT DISTINCT s.ACCESSRIGHTS FROM DOCSADM.SECURITY s JOIN "
                  "DOCSADM.PROJECT p ON p.SYSTEM_ID = s.THING ORDER BY 1"),
        std::vector<QVariantList>({ { 7 }, { 45 }, { 63 }, { 255 } }));
    // Top-level means the project is never linked as a sub-project. Sub-projects are exempt from
    // the owner rule, and so is the one project whose description names the case.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM DOCSADM.PROJECT p WHERE p.SYSTEM_ID NOT IN (SELECT LINK "
              "FROM DOCSADM.PROJECT_COMPONENTS WHERE TYPE = 'P') AND NOT EXISTS (SELECT 1 "
              "FROM DOCSADM.SECURITY s WHERE s.THING = p.SYSTEM_ID AND s.ACCESSRIGHTS = 255) "
              "AND (p.PROFILE_ID IS NULL OR p.PROFILE_ID = 0) AND p.DESCRIPTION <> 'No Trustee "
              "Above 45'"),
        0);
    // Documents with their own author and typist, some secured.
    EXPECT_GT(count("SELECT COUNT(*) FROM DOCSADM.PROFILE WHERE AUTHOR <> TYPIST"), 0);
    // Secured documents are profiles with DEFAULT_RIGHTS 1 that are not folders. The folder rule
    // above would make folders alone satisfy this without the NOT EXISTS.
    EXPECT_GT(count("SELECT COUNT(*) FROM DOCSADM.PROFILE p WHERE DEFAULT_RIGHTS = 1 AND NOT "
                    "EXISTS (SELECT 1 FROM DOCSADM.FOLDER f WHERE f.DOCNUMBER = p.DOCNUMBER)"),
        0);
    // Custom project columns that point to lookup tables, and their values.
    EXPECT_EQ(rows(*db,
                  "SELECT COLNAME, FTBNAME FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'PROJECT' "
                  "AND CMSKEY IN ('F', 'X') ORDER BY COLNAME"),
        std::vector<QVariantList>({ { "CLIENT", "CLIENTS" }, { "DEPARTMENT", "DEPARTMENTS" },
            { "MATTER_TYPE", "MATTER_TYPES" }, { "OFFICE", "OFFICES" } }));
    // Every project's CLIENT must match a row in CLIENTS. A NULL CLIENT matches none and would be
    // counted here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DOCSADM.PROJECT p WHERE NOT EXISTS (SELECT 1 FROM "
                    "DOCSADM.CLIENTS c WHERE c.SYSTEM_ID = p.CLIENT)"),
        0);
    EXPECT_GT(count("SELECT COUNT(*) FROM DOCSADM.DIVISIONS"), 0);
    // The Oracle kind library holds NULL where the other holds an empty text.
    EXPECT_GT(count("SELECT COUNT(*) FROM DOCSADM.DOCSCOLUMN WHERE FTBNAME = ''"), 0);
    // ARCHIVE may hold no empty text in either column; the next check shows it holds NULL there
    // instead.
    EXPECT_EQ(value(*archive,
                  "SELECT COUNT(*) FROM ARCHADM.DOCSCOLUMN WHERE FTBNAME = '' OR "
                  "CMSKEY = ''")
                  .toInt(),
        0);
    EXPECT_GT(
        value(*archive, "SELECT COUNT(*) FROM ARCHADM.DOCSCOLUMN WHERE FTBNAME IS NULL").toInt(),
        0);
}

// Each path the demo is meant to reach, one query each, counting what holds it.
struct DemoCase {
    // This text is printed with a failure, together with the library name.
    const char *what;
    const char *library; // nullptr: both
    const char *sql; // %1 the owner
    // The minimum the query's single number must reach.
    int atLeast = 1;
};

// Each query returns one number that must reach atLeast. Several of them multiply subcounts, so
// the product is zero unless every part is present. The case for the two named users subtracts 1
// from their distinct count: with both users holding a project it gives 2 − 1 = 1 and passes, and
// with one user it gives 0 and fails. The '& 128' tests look for the operator's rights with that
// bit clear.
const DemoCase demoCases[] = {
    { "converted projects: PROFILE_ID names a marked folder, no right above 45", nullptr,
        "SELECT COUNT(*) FROM %1.PROJECT p JOIN %1.PROFILE f ON f.SYSTEM_ID = p.PROFILE_ID JOIN "
        "%1.FOLDER d ON d.DOCNUMBER = f.DOCNUMBER WHERE d.PATH = 'TARNWELL MIGRATION' AND NOT "
        "EXISTS (SELECT 1 FROM %1.SECURITY s WHERE s.THING = p.SYSTEM_ID AND s.ACCESSRIGHTS > "
        "45) AND EXISTS (SELECT 1 FROM %1.SECURITY s WHERE s.THING = p.SYSTEM_ID)",
        2 },
    { "their folders in the owner's Converted Projects folder", nullptr,
        "SELECT COUNT(*) FROM %1.PROJECT p JOIN %1.PROFILE f ON f.SYSTEM_ID = p.PROFILE_ID JOIN "
        "%1.FOLDER_ITEM i ON i.DOCNUMBER = f.DOCNUMBER AND i.NODE_TYPE = 'F' JOIN %1.PROFILE r "
        "ON r.DOCNUMBER = i.PARENT JOIN %1.PEOPLE u ON r.DOCNAME = u.USER_ID || ' Converted "
        "Projects' AND u.SYSTEM_ID = f.AUTHOR",
        2 },
    { "unconverted projects beside them", nullptr,
        "SELECT COUNT(*) FROM %1.PROJECT WHERE PROFILE_ID IS NULL OR PROFILE_ID = 0", 10 },
    { "a sub-project of a converted project", nullptr,
        "SELECT COUNT(*) FROM %1.PROJECT_COMPONENTS c JOIN %1.PROJECT up ON up.SYSTEM_ID = "
        "c.PROJECT_ID JOIN %1.PROJECT sub ON sub.SYSTEM_ID = c.LINK WHERE c.TYPE = 'P' AND "
        "up.PROFILE_ID <> 0 AND (sub.PROFILE_ID IS NULL OR sub.PROFILE_ID = 0)" },
    { "a sub-project with two parents", nullptr,
        "SELECT COUNT(*) FROM (SELECT LINK FROM %1.PROJECT_COMPONENTS WHERE TYPE = 'P' GROUP BY "
        "LINK HAVING COUNT(DISTINCT PROJECT_ID) > 1)" },
    { "projects that contain each other", "CENTRAL",
        "SELECT COUNT(*) FROM %1.PROJECT_COMPONENTS a JOIN %1.PROJECT_COMPONENTS b ON b.PROJECT_ID "
        "= a.LINK AND b.LINK = a.PROJECT_ID WHERE a.TYPE = 'P' AND b.TYPE = 'P'" },
    { "components in the other library", nullptr,
        "SELECT COUNT(*) FROM %1.PROJECT_COMPONENTS c JOIN %1.REMOTE_LIBRARIES r ON r.SYSTEM_ID = "
        "c.LIBRARY WHERE c.LIBRARY <> 0 AND c.TYPE = 'D'",
        3 },
    { "a project whose only components are in the other library", nullptr,
        "SELECT COUNT(*) FROM %1.PROJECT p WHERE EXISTS (SELECT 1 FROM %1.PROJECT_COMPONENTS c "
        "WHERE c.PROJECT_ID = p.SYSTEM_ID AND c.LIBRARY <> 0) AND NOT EXISTS (SELECT 1 FROM "
        "%1.PROJECT_COMPONENTS c WHERE c.PROJECT_ID = p.SYSTEM_ID AND c.LIBRARY = 0)" },
    { "group trustees of projects", nullptr,
        "SELECT COUNT(*) FROM %1.SECURITY s JOIN %1.GROUPS g ON g.SYSTEM_ID = s.PERSONORGROUP "
        "JOIN %1.PROJECT p ON p.SYSTEM_ID = s.THING",
        2 },
    { "a project only groups hold", nullptr,
        "SELECT COUNT(*) FROM %1.PROJECT p WHERE EXISTS (SELECT 1 FROM %1.SECURITY s JOIN "
        "%1.GROUPS g ON g.SYSTEM_ID = s.PERSONORGROUP WHERE s.THING = p.SYSTEM_ID AND "
        "s.ACCESSRIGHTS = 255) AND NOT EXISTS (SELECT 1 FROM %1.SECURITY s JOIN %1.PEOPLE u ON "
        "u.SYSTEM_ID = s.PERSONORGROUP WHERE s.THING = p.SYSTEM_ID)" },
    { "an unconverted project without any trustee above 45", nullptr,
        "SELECT COUNT(*) FROM %1.PROJECT p WHERE (p.PROFILE_ID IS NULL OR p.PROFILE_ID = 0) AND "
        "EXISTS (SELECT 1 FROM %1.SECURITY s WHERE s.THING = p.SYSTEM_ID) AND NOT EXISTS (SELECT "
        "1 FROM %1.SECURITY s WHERE s.THING = p.SYSTEM_ID AND s.ACCESSRIGHTS > 45)" },
    { "folder items the operator cannot control", nullptr,
        "SELECT COUNT(*) FROM %1.FOLDER_ITEM i JOIN %1.PROFILE d ON d.DOCNUMBER = i.DOCNUMBER JOIN "
        "%1.SECURITY s ON s.THING = d.SYSTEM_ID JOIN %1.PEOPLE u ON u.SYSTEM_ID = "
        "s.PERSONORGROUP WHERE i.LIBRARY = 0 AND d.DEFAULT_RIGHTS = 1 AND u.USER_ID = 'DMADMIN' "
        "AND (s.ACCESSRIGHTS & 128) = 0" },
    { "a folder the operator cannot control", nullptr,
        "SELECT COUNT(*) FROM %1.FOLDER f JOIN %1.PROFILE p ON p.DOCNUMBER = f.DOCNUMBER JOIN "
        "%1.SECURITY s ON s.THING = p.SYSTEM_ID JOIN %1.PEOPLE u ON u.SYSTEM_ID = "
        "s.PERSONORGROUP WHERE u.USER_ID = 'DMADMIN' AND (s.ACCESSRIGHTS & 128) = 0" },
    { "a project column whose lookup table has no 'X' column", nullptr,
        "SELECT COUNT(*) FROM %1.DOCSCOLUMN c WHERE c.TBNAME = 'PROJECT' AND c.CMSKEY IN ('F', "
        "'X') AND EXISTS (SELECT 1 FROM %1.DOCSCOLUMN k WHERE k.TBNAME = c.FTBNAME AND k.CMSKEY = "
        "'C') AND NOT EXISTS (SELECT 1 FROM %1.DOCSCOLUMN x WHERE x.TBNAME = c.FTBNAME AND "
        "x.CMSKEY = 'X')" },
    { "a lookup chain two levels deep", nullptr,
        "SELECT COUNT(*) FROM %1.DOCSCOLUMN c JOIN %1.DOCSCOLUMN l1 ON l1.TBNAME = c.FTBNAME AND "
        "l1.CMSKEY = 'X' JOIN %1.DOCSCOLUMN l2 ON l2.TBNAME = l1.FTBNAME AND l2.CMSKEY = 'X' "
        "WHERE c.TBNAME = 'PROJECT' AND c.CMSKEY IN ('F', 'X')" },
    { "time and date-time project columns with values", nullptr,
        "SELECT COUNT(*) FROM %1.PROJECT WHERE MATTER_TIME IS NOT NULL AND REVIEWED_AT IS NOT "
        "NULL AND EXISTS (SELECT 1 FROM %1.DOCSCOLUMN WHERE TBNAME = 'PROJECT' AND COLNAME = "
        "'MATTER_TIME' AND CMSTYPE = 2) AND EXISTS (SELECT 1 FROM %1.DOCSCOLUMN WHERE TBNAME = "
        "'PROJECT' AND COLNAME = 'REVIEWED_AT' AND CMSTYPE = 8)",
        10 },
    { "custom values with an apostrophe and characters 190 to 255", nullptr,
        "SELECT (SELECT COUNT(*) FROM %1.PROJECT WHERE REFERENCE LIKE '%''%' AND REFERENCE GLOB "
        "'*[¾-ÿ]*') * (SELECT COUNT(*) FROM %1.MATTER_TYPES WHERE MATTER_TYPE_ID LIKE '%''%' AND "
        "MATTER_TYPE_ID GLOB '*[¾-ÿ]*')" },
    { "user IDs and full names with an apostrophe and characters 190 to 255", nullptr,
        "SELECT (SELECT COUNT(*) FROM %1.PEOPLE WHERE USER_ID LIKE '%''%') * (SELECT COUNT(*) FROM "
        "%1.PEOPLE WHERE USER_ID GLOB '*[¾-ÿ]*') * (SELECT COUNT(*) FROM %1.PEOPLE WHERE "
        "FULL_NAME LIKE '%''%' AND FULL_NAME GLOB '*[¾-ÿ]*')" },
    { "projects of those users", nullptr,
        "SELECT COUNT(DISTINCT u.USER_ID) - 1 FROM %1.SECURITY s JOIN %1.PEOPLE u ON u.SYSTEM_ID "
        "= s.PERSONORGROUP JOIN %1.PROJECT p ON p.SYSTEM_ID = s.THING WHERE u.USER_ID IN "
        "('O''REILLY', 'MÜLLER') AND s.ACCESSRIGHTS = 255" },
    { "users' workspace roots", nullptr,
        "SELECT COUNT(*) FROM %1.REGISTRY r JOIN %1.PEOPLE u ON u.SYSTEM_ID = r.ENTITYID WHERE "
        "r.NAME = 'WORKSPACES' AND r.DATATYPE = 'SubTree' AND r.ENTITYSCOPE = 'USER' AND r.DATA = "
        "u.USER_ID || ' Workspaces' AND u.PRIMARY_LIB = 0",
        2 },
    { "workspaces with their five properties and an entry with its seven", nullptr,
        "SELECT COUNT(*) FROM %1.REGISTRY w JOIN %1.REGISTRY e ON e.ENTITYID = w.SYSTEM_ID AND "
        "e.NAME LIKE 'WM%' AND e.DATATYPE = 'String' WHERE w.NAME LIKE 'WS-%' AND (SELECT "
        "COUNT(*) FROM %1.REGISTRY p WHERE p.ENTITYID = w.SYSTEM_ID AND p.NAME IN ('NAME', "
        "'DESCRIPTION', 'DATE', 'FAVORITE', 'WM')) = 5 AND (SELECT COUNT(*) FROM %1.REGISTRY p "
        "WHERE p.ENTITYID = e.SYSTEM_ID) = 7 AND EXISTS (SELECT 1 FROM %1.REGISTRY p JOIN "
        "%1.FOLDER f ON f.DOCNUMBER = CAST(p.DATA AS INT) WHERE p.ENTITYID = e.SYSTEM_ID AND "
        "p.NAME = 'LINKID')" },
    { "a project named like profiles, in the library that demands unique names", "ARCHIVE",
        "SELECT COUNT(*) FROM %1.PROJECT p JOIN %1.SECURITY s ON s.THING = p.SYSTEM_ID AND "
        "s.ACCESSRIGHTS = 255 JOIN %1.PEOPLE u ON u.SYSTEM_ID = s.PERSONORGROUP WHERE EXISTS "
        "(SELECT 1 FROM %1.PROFILE d WHERE upper(d.DOCNAME) = upper(p.DESCRIPTION)) AND EXISTS "
        "(SELECT 1 FROM %1.PROFILE d WHERE upper(d.DOCNAME) = upper(p.DESCRIPTION || ' (' || "
        "u.USER_ID || ')'))" },
    { "documents of a project with trustee rows but no security of their own", nullptr,
        "SELECT COUNT(*) FROM %1.PROFILE d JOIN %1.PROJECT_COMPONENTS c ON c.LINK = d.SYSTEM_ID "
        "AND c.TYPE = 'D' JOIN %1.PROJECT p ON p.SYSTEM_ID = c.PROJECT_ID WHERE "
        "d.DEFAULT_RIGHTS = 0 AND EXISTS (SELECT 1 FROM %1.SECURITY s WHERE s.THING = "
        "d.SYSTEM_ID)" },
    { "a folder and a project named longer than 60 characters", nullptr,
        "SELECT (SELECT COUNT(*) FROM %1.FOLDER f JOIN %1.PROFILE p ON p.DOCNUMBER = f.DOCNUMBER "
        "WHERE length(p.DOCNAME) > 60) * (SELECT COUNT(*) FROM %1.PROJECT WHERE "
        "length(DESCRIPTION) > 60)" },
    { "column flags in use", nullptr,
        "SELECT (SELECT COUNT(*) FROM %1.STANDIN_POLICIES WHERE POLICY_NAME = 'SKIP_COLUMN') * "
        "(SELECT COUNT(*) FROM %1.STANDIN_POLICIES WHERE POLICY_NAME = 'OVERWRITE_COLUMN')" },
    { "the operator's profile defaults", nullptr,
        "SELECT COUNT(*) FROM %1.STANDIN_PROFILE_DEFAULTS d JOIN %1.PEOPLE u ON u.SYSTEM_ID = "
        "d.PEOPLE_SYSTEM_ID WHERE u.USER_ID = 'DMADMIN'" },
    { "document numbers of their own sequence", "ARCHIVE",
        "SELECT COUNT(*) FROM %1.PROFILE p WHERE p.DOCNUMBER <> p.SYSTEM_ID AND EXISTS (SELECT 1 "
        "FROM %1.STANDIN_POLICIES WHERE POLICY_NAME = 'SEPARATE_DOCNUMBERS') AND NOT EXISTS "
        "(SELECT 1 FROM %1.PROFILE q WHERE q.SYSTEM_ID = p.DOCNUMBER)",
        100 },
};

TEST(DmAdminDemo, HoldsEveryNamedCase)
{
    Demo &demo = sharedDemo();
    ASSERT_EQ(demo.run.exitCode, 0) << demo.run.err.toStdString();
    for (const auto &lib : libraries) {
        auto db = demo.open(lib.name);
        ASSERT_TRUE(db);
        for (const DemoCase &c : demoCases) {
            // A case tied to one library is skipped for the other, and a nullptr library runs for
            // both.
            if (c.library && std::string(c.library) != lib.name)
                continue;
            // fromUtf8 keeps the non-ASCII characters in the GLOB ranges and names. arg fills each
            // %1, while the LIKE patterns '%''%' are left alone because no digit follows their %.
            const QString sql = QString::fromUtf8(c.sql).arg(QLatin1String(lib.owner));
            EXPECT_GE(value(*db, sql).toInt(), c.atLeast) << lib.name << ": " << c.what;
        }
    }
    // No key of one library names a row of the other: ARCHIVE's keys lie above CENTRAL's.
    const QString keys = "SELECT %2(SYSTEM_ID) FROM (SELECT SYSTEM_ID FROM %1.PROFILE UNION ALL "
                         "SELECT SYSTEM_ID FROM %1.PROJECT UNION ALL SELECT SYSTEM_ID FROM "
                         "%1.PEOPLE UNION ALL SELECT SYSTEM_ID FROM %1.GROUPS UNION ALL SELECT "
                         "SYSTEM_ID FROM %1.APPS UNION ALL SELECT SYSTEM_ID FROM %1.FORMS UNION "
                         "ALL SELECT DOCNUMBER FROM %1.PROFILE)";
    // One arg call with two strings fills %1 with the owner and %2 with max or min. The union
    // covers keys of six tables and also the DOCNUMBER of every profile.
    const qint64 centralLargest
        = value(*demo.open("CENTRAL"), keys.arg("DOCSADM", "max")).toLongLong();
    const qint64 archiveSmallest
        = value(*demo.open("ARCHIVE"), keys.arg("ARCHADM", "min")).toLongLong();
    // ARCHIVE's smallest key must exceed CENTRAL's largest by more than a million, so no key of
    // one library can be taken for a row of the other.
    EXPECT_GT(archiveSmallest, centralLargest + 1000000);
}

TEST(DmAdminDemo, SameSeedSameInstallation)
{
    Demo &first = sharedDemo();
    ASSERT_EQ(first.run.exitCode, 0) << first.run.err.toStdString();
    // This builds a second demo with the same default seed 11 in its own temporary folder. It must
    // match the shared demo table by table. other changes only the seed to 12, and its digest must
    // differ from the shared one.
    Demo again;
    ASSERT_EQ(again.run.exitCode, 0) << again.run.err.toStdString();
    Demo other({ "--projects", "300", "--documents-per-project", "4", "--seed", "12" });
    ASSERT_EQ(other.run.exitCode, 0) << other.run.err.toStdString();
    for (const auto &lib : libraries) {
        const QString owner = QLatin1String(lib.owner);
        // Takes the shared demo's digest for this library as the value the other two demos are
        // compared against.
        const QByteArray expected = digest(*first.open(lib.name), owner);
        EXPECT_EQ(digest(*again.open(lib.name), owner), expected) << lib.name;
        EXPECT_NE(digest(*other.open(lib.name), owner), expected) << lib.name;
    }
}

TEST(DmAdminDemo, RefusesWrongUseAndExistingInstallations)
{
    QTemporaryDir dir;
    const QString home = dir.path() + "/dm";
    // Each malformed command must exit 2: a missing folder, an option without a value, a count
    // that is not a number, an unknown option, and a negative seed.
    for (const QStringList &args :
        { QStringList { "demo" }, QStringList { "demo", home, "--projects" },
            QStringList { "demo", home, "--projects", "many" },
            QStringList { "demo", home, "--size", "3" },
            QStringList { "demo", home, "--seed", "-1" } })
        EXPECT_EQ(dmAdmin(args).exitCode, 2) << args.join(' ').toStdString();
    // Even with zero projects a full installation is made. A second demo into the same folder
    // exits 1, and libraries still lists both libraries of the first, so the first was left in
    // place.
    ASSERT_EQ(dmAdmin({ "demo", home, "--projects", "0" }).exitCode, 0);
    const ToolRun again = dmAdmin({ "demo", home });
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("already holds a DM installation")) << again.err.toStdString();
    EXPECT_EQ(dmAdmin({ "libraries", home }).out, "CENTRAL\t1\nARCHIVE\t2\n");

    // A file where the folder should be, or above it, is named as the cause.
    const QString file = dir.path() + "/file";
    // This creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    // Both the file itself and a path beneath it must fail with exit code 1, and the message must
    // name the file's path.
    for (const QString &target : { file, file + "/dm" }) {
        const ToolRun onFile = dmAdmin({ "demo", target });
        EXPECT_EQ(onFile.exitCode, 1);
        EXPECT_TRUE(onFile.err.contains(file + " is a file, not a folder"))
            << onFile.err.toStdString();
    }
}

// A demo never takes a file it did not make: one of its own names already there stops it, and a
// file of any other name stays beside the installation.
TEST(DmAdminDemo, FilesAlreadyInTheFolderSurvive)
{
    // refused marks the names the demo writes itself; any other name must be left beside a new
    // installation.
    const struct {
        const char *file;
        bool refused;
    } cases[] = {
        { "central.sqlite", true },
        { "archive.sqlite", true },
        { "registry.ini", true },
        { "central.sqlite-wal", true }, // SQLite would take it as part of the new library
        { "notes.txt", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir dir;
        QFile unrelated(dir.filePath(c.file));
        ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
        unrelated.write("not the demo's");
        unrelated.close();

        // Five projects keep each of these runs short.
        const ToolRun r = dmAdmin({ "demo", dir.path(), "--projects", "5" });
        EXPECT_EQ(r.exitCode, c.refused ? 1 : 0) << r.err.toStdString();
        if (c.refused) {
            EXPECT_TRUE(r.err.contains(c.file)) << r.err.toStdString();
            // When refused, the folder holds only the file that was there before, so the demo
            // wrote nothing at all.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                QStringList { c.file });
        }
        // In either outcome the file must still hold exactly what was written before the run.
        ASSERT_TRUE(unrelated.open(QIODevice::ReadOnly));
        EXPECT_EQ(unrelated.readAll(), "not the demo's");
    }
}

// The demo is killed while it fills its libraries: the folder holds no installation, and a new
// demo builds one.
TEST(DmAdminDemo, KilledRunLeavesNoInstallationAndARerunWorks)
{
    QTemporaryDir dir;
    QProcess run;
    // This starts the tool directly from beside the test binary. The project count is large enough
    // that the run is still filling its libraries when it is killed.
    run.start(QCoreApplication::applicationDirPath() + "/dm-admin",
        { "demo", dir.path(), "--projects", "10000000" });
    ASSERT_TRUE(run.waitForStarted());
    // Turns true as soon as any .sqlite file appears anywhere under the folder, which shows the
    // libraries are being written.
    const auto libraryFileMade = [&] {
        QDirIterator files(dir.path(), { "*.sqlite" }, QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext();
    };
    QDeadlineTimer deadline(60000);
    // Polls in steps of 5 ms until a library file appears, 60 seconds pass, or the process ends.
    while (!libraryFileMade() && !deadline.hasExpired() && run.state() == QProcess::Running)
        run.waitForFinished(5);
    // A process that is still running shows the kill below interrupts it mid-fill, rather than
    // after it had finished or failed.
    ASSERT_EQ(run.state(), QProcess::Running) << run.readAllStandardError().toStdString();
    run.kill();
    run.waitForFinished();

    // The killed run must leave no installation.json, and libraries must then fail with exit code
    // 1.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("installation.json")));
    EXPECT_EQ(dmAdmin({ "libraries", dir.path() }).exitCode, 1);
    // A rerun in the same folder, on top of whatever the killed run left, must build a full
    // installation with both libraries.
    const ToolRun again = dmAdmin({ "demo", dir.path(), "--projects", "5" });
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(dmAdmin({ "libraries", dir.path() }).out, "CENTRAL\t1\nARCHIVE\t2\n");
}

} // namespace
