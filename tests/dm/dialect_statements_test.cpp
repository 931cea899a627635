// The statements the migration tool sends, written for each engine as the tool writes them, run
// through the SQL object on a SQL Server, a Sybase and an Oracle kind library holding the same
// rows: each is accepted and gives the engine's meaning (case rules, NULLs, dates, outer joins),
// and what the engine refuses fails.

#include "common/dm_fixture.h"
#include "dm/clock.h"
#include "dm/pcdsql.h"

#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dm;

namespace {

// One library as the statements see it. name and owner fill {LIB} and [OWNER], oracle picks the
// Oracle text and expectation, and engine is the text the library's DATABASE_ENGINE is expected to
// read.
struct Library {
    const char *name;
    const char *owner;
    bool oracle;
    const char *engine;
};

// SQLLIB and SYBLIB share an owner and the Transact-SQL forms; only ORALIB has an owner of its own
// and the Oracle forms. Names, owners and engine texts line up with the fixture's libraries below.
const Library libraries[] = { { "SQLLIB", "DOCSADM", false, "1" },
    { "SYBLIB", "DOCSADM", false, "6" }, { "ORALIB", "ORAOWN", true, "2" } };

// The pieces the tool writes differently per engine.
QString forEngine(QString sql, const Library &lib)
{
    const bool o = lib.oracle;
    // "exists:NAME" becomes the engine's own test for a table; mid(7) drops the seven-character
    // prefix, so "exists:PROFILE" tests PROFILE. Oracle counts ALL_TABLES rows by name, while the
    // other form looks up sysobjects by the object id of the owner-qualified name.
    if (sql.startsWith(u"exists:")) {
        const QString table = sql.mid(7);
        sql = o ? "SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = '" + table + "'"
                : "select count(*) from sysobjects \r\nwhere id = object_id('[OWNER]." + table
                + "') \r\nand sysstat & 0xf = 3 ";
    }
    // {TRUSTEES} and the exists text both contain [OWNER], so they must be expanded before [OWNER]
    // is replaced, or the placeholder would stay in the statement. The Oracle trustee query writes
    // its outer joins with (+), the other with LEFT OUTER JOIN. Both end at "R.DOCNUMBER = ", so a
    // case writes "{TRUSTEES}500" to append the folder's number.
    return sql
        .replace("{TRUSTEES}",
            o ? "SELECT P.USER_ID, G.GROUP_ID, S.ACCESSRIGHTS FROM [OWNER].SECURITY S, "
                "[OWNER].PEOPLE P, [OWNER].GROUPS G, [OWNER].PROFILE R WHERE (P.SYSTEM_ID (+) = "
                "S.PERSONORGROUP AND G.SYSTEM_ID (+) = S.PERSONORGROUP AND S.THING = R.SYSTEM_ID) "
                "AND R.DOCNUMBER = "
              : "SELECT P.USER_ID, G.GROUP_ID, S.ACCESSRIGHTS FROM [OWNER].SECURITY S INNER JOIN "
                "[OWNER].PROFILE R ON S.THING = R.SYSTEM_ID LEFT OUTER JOIN [OWNER].PEOPLE P ON "
                "P.SYSTEM_ID = S.PERSONORGROUP LEFT OUTER JOIN [OWNER].GROUPS G ON G.SYSTEM_ID = "
                "S.PERSONORGROUP WHERE R.DOCNUMBER = ")
        .replace("[OWNER]", lib.owner)
        .replace("{LIB}", lib.name)
        .replace("{NEXT}", o ? "\"NEXT\"" : "[NEXT]")
        .replace("{TODAY}", o ? "TO_DATE('2020-11-14', 'YYYY-MM-DD')" : "'20201114'")
        .replace("{DATE}", o ? "TO_DATE('2020-11-14', 'YYYY-MM-DD')" : "'20201114'")
        .replace("{TIME}", o ? "TO_DATE('14:05:09', 'HH24:MI:SS')" : "'14:05:09'")
        .replace("{DATETIME}",
            o ? "TO_DATE('2020-11-14 14:05:09', 'YYYY-MM-DD HH24:MI:SS')" : "'20201114 14:05:09'");
}

// The outcome as one text: "!code" for a failure, "#n" for rows processed, else the rows (columns
// joined by "|", NULL as "<null>"), sorted when the statement does not order them.
QString outcome(PCDSQL &sql, const QString &statement)
{
    // A failed Execute gives "!" and the engine's error code, e.g. "!900", before any result is
    // read.
    if (sql.Execute(statement) != 0)
        return "!" + QString::number(sql.ErrorCode());
    // No result columns means a change or a setting, reported by its row count: one updated row
    // gives "#1".
    if (sql.ColumnCount() == 0)
        return "#" + QString::number(sql.RowsProcessed());
    QStringList rows = dmtest::rowsOf(sql);
    // Results are released before the next statement runs on the same object.
    sql.ReleaseResults();
    // This is a plain substring test, so ORDER BY anywhere, even in a subquery, keeps rows as
    // returned. Without one, sorting makes the comparison independent of the engine's row order.
    if (!statement.contains("ORDER BY", Qt::CaseInsensitive))
        rows.sort();
    // One row gives no newline and no rows give an empty text.
    return rows.join(u'\n');
}

// One statement and its expected outcome() text for each engine family; the test fills {LIB},
// {ENGINE} and {DBOPTION} in an expectation before comparing.
struct Case {
    const char *what;
    const char *sql;
    const char *transactSql; // expected on SQL Server and Sybase
    // An empty text is not the same as nullptr: it expects outcome() to be empty, which a query
    // with columns but no rows gives.
    const char *oracle = nullptr; // expected on Oracle; nullptr: the same
};

// In order: the reads see the rows as seeded, the writes build on each other.
const Case cases[] = {
    // connection and per-library settings
    { "engine of the library",
        "SELECT DATABASE_ENGINE FROM [OWNER].REMOTE_LIBRARIES WHERE "
        "LIBRARY_NAME = '{LIB}'",
        "{ENGINE}" },
    { "owner of the library",
        "SELECT OWNER FROM [OWNER].REMOTE_LIBRARIES WHERE LIBRARY_NAME = '{LIB}'", "DOCSADM",
        "ORAOWN" },
    { "session date order", "set dateformat mdy", "#0", "!900" },
    // SQL Server 2012 removed the procedure; Sybase ASE still has it.
    { "quoted identifiers", "SP_DBOPTION {LIB},'QUOTED_IDENTIFIER'", "{DBOPTION}", "!900" },
    { "a table that exists", "exists:PROFILE", "1" },
    { "a table that does not", "exists:KEST_SETTINGS", "0" },
    { "root folders, NULLs last on Oracle",
        "SELECT DISPLAYNAME, DOCNUMBER FROM [OWNER].ROOT_OBJECT WHERE NODE_TYPE = 'F' ORDER BY "
        "DISPLAYNAME",
        "|500\nALICE Converted Projects|700", "ALICE Converted Projects|700\n<null>|500" },
    // folder look-ups
    { "sub-folder by name",
        "SELECT DOCNUMBER FROM [OWNER].FOLDER_ITEM WHERE PARENT = 500 AND NODE_TYPE = 'F' AND "
        "UPPER(DISPLAYNAME) = 'SUB' AND LIBRARY = (SELECT SYSTEM_ID FROM "
        "[OWNER].REMOTE_LIBRARIES WHERE LIBRARY_NAME = '{LIB}')",
        "501" },
    { "root folder by name",
        "SELECT DOCNUMBER FROM [OWNER].FOLDER WHERE DOCNUMBER IN (SELECT DOCNUMBER FROM "
        "[OWNER].PROFILE WHERE UPPER(DOCNAME) = 'ALICE CONVERTED PROJECTS' AND APPLICATION = "
        "(SELECT SYSTEM_ID FROM [OWNER].APPS WHERE APPLICATION = 'FOLDER') AND DOCNUMBER NOT IN "
        "(SELECT DOCNUMBER FROM [OWNER].FOLDER_ITEM WHERE NODE_TYPE = 'F' AND LIBRARY = (SELECT "
        "SYSTEM_ID FROM [OWNER].REMOTE_LIBRARIES WHERE LIBRARY_NAME = '{LIB}')))",
        "700" },
    { "user ID in another case", "SELECT COUNT(*) FROM [OWNER].PEOPLE WHERE USER_ID = 'alice'", "1",
        "0" },
    { "shared custom columns",
        "SELECT COLNAME, CMSTYPE FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'PROJECT' AND COLNAME IN "
        "(SELECT COLNAME FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'PROFILE') AND COLNAME NOT IN "
        "('SYSTEM_ID', 'DESCRIPTION')",
        "AMOUNT|4\nAT_TIME|2\nCLIENT|4\nDUE|8\nOPENED|1" },
    // filing and folder order
    { "item already filed",
        "SELECT COUNT(*) FROM [OWNER].FOLDER_ITEM WHERE DOCNUMBER = 600 AND PARENT = 500 AND "
        "LIBRARY = (SELECT SYSTEM_ID FROM [OWNER].REMOTE_LIBRARIES WHERE LIBRARY_NAME = '{LIB}')",
        "1" },
    { "last item of the chain",
        "SELECT SYSTEM_ID, DOCNUMBER FROM [OWNER].FOLDER_ITEM WHERE {NEXT} = 0 AND PARENT = 500",
        "9081|600" },
    { "folder items in display order",
        "SELECT SYSTEM_ID, DISPLAYNAME, {NEXT}, ISFIRST FROM [OWNER].FOLDER_ITEM WHERE PARENT = "
        "500 ORDER BY DISPLAYNAME",
        "9081|report|0|N\n9080|Sub|9081|Y", "9080|Sub|9081|Y\n9081|report|0|N" },
    { "profile exists", "SELECT COUNT(*) FROM [OWNER].PROFILE WHERE DOCNUMBER = 600", "1" },
    // security inheritance
    { "folder secured", "SELECT DEFAULT_RIGHTS FROM [OWNER].PROFILE WHERE DOCNUMBER = 500", "1" },
    { "trustees of the folder (outer joins)", "{TRUSTEES}500",
        "<null>|<null>|7\n<null>|STAFF|63\nALICE|<null>|255" },
    { "author and typist",
        "SELECT R.SYSTEM_ID, A.USER_ID, T.USER_ID, R.DEFAULT_RIGHTS FROM [OWNER].PROFILE R, "
        "[OWNER].PEOPLE A, [OWNER].PEOPLE T WHERE R.AUTHOR = A.SYSTEM_ID AND R.TYPIST = "
        "T.SYSTEM_ID AND R.DOCNUMBER = 500",
        "9050|ALICE|BOB|1" },
    // project conversion
    { "project trustees",
        "SELECT PERSONORGROUP, ACCESSRIGHTS FROM [OWNER].SECURITY WHERE ACCESSRIGHTS NOT IN (0, "
        "45) AND THING = 9001 ORDER BY PERSONORGROUP, ACCESSRIGHTS",
        "9010|255" },
    { "iconized", "SELECT ICONIZED FROM [OWNER].PROJECT WHERE SYSTEM_ID = 9001", "Y" },
    { "components, NULLs last on Oracle",
        "SELECT A.DOCNUMBER, A.DOCNAME, B.SYSTEM_ID, B.DESCRIPTION, P.TYPE FROM "
        "[OWNER].PROJECT_COMPONENTS P LEFT OUTER JOIN [OWNER].PROFILE A ON A.SYSTEM_ID = P.LINK "
        "LEFT OUTER JOIN [OWNER].PROJECT B ON B.SYSTEM_ID = P.LINK WHERE P.LIBRARY = 0 AND "
        "P.PROJECT_ID = 9001 ORDER BY B.SYSTEM_ID, A.DOCNUMBER",
        "600|Report|<null>|<null>|D\n<null>|<null>|9003|Gamma sub|P",
        "<null>|<null>|9003|Gamma sub|P\n600|Report|<null>|<null>|D" },
    { "converted parents",
        "SELECT A.DOCNUMBER FROM [OWNER].PROJECT P LEFT OUTER JOIN [OWNER].PROFILE A ON "
        "A.SYSTEM_ID = P.PROFILE_ID WHERE (P.PROFILE_ID <> 0 AND P.PROFILE_ID IS NOT NULL) AND "
        "P.SYSTEM_ID IN (SELECT PROJECT_ID FROM [OWNER].PROJECT_COMPONENTS WHERE LINK = 9003)",
        "500" },
    { "person owning a project",
        "SELECT P.USER_ID, S.ACCESSRIGHTS FROM [OWNER].SECURITY S, [OWNER].PEOPLE P WHERE "
        "P.SYSTEM_ID = S.PERSONORGROUP AND THING = 9001 ORDER BY ACCESSRIGHTS DESC",
        "ALICE|255\nBOB|45" },
    { "group owning a project",
        "SELECT G.GROUP_ID, S.ACCESSRIGHTS FROM [OWNER].SECURITY S, [OWNER].GROUPS G WHERE "
        "G.SYSTEM_ID = S.PERSONORGROUP AND THING = 9002 ORDER BY ACCESSRIGHTS DESC",
        "STAFF|63" },
    { "root folder of a user, name in another case",
        "SELECT DOCNUMBER FROM [OWNER].PROFILE WHERE DOCNAME = 'Alice Converted Projects' AND "
        "APPLICATION = (SELECT SYSTEM_ID FROM [OWNER].APPS WHERE APPLICATION = 'FOLDER')",
        "700", "" },
    { "unconverted sub-projects",
        "SELECT PC.DESCRIPTION, PC.LINK, RL.LIBRARY_NAME FROM [OWNER].PROJECT_COMPONENTS PC, "
        "[OWNER].PROJECT P, [OWNER].REMOTE_LIBRARIES RL WHERE RL.SYSTEM_ID = PC.LIBRARY AND "
        "P.SYSTEM_ID = PC.LINK AND (P.PROFILE_ID = 0 OR P.PROFILE_ID IS NULL) AND "
        "RL.LIBRARY_NAME = '{LIB}' AND PC.TYPE = 'P' AND PC.PROJECT_ID = 9001",
        "Gamma sub|9003|{LIB}" },
    // project tree
    { "users owning top-level projects",
        "SELECT P.USER_ID, P.SYSTEM_ID FROM [OWNER].PEOPLE P WHERE P.SYSTEM_ID IN (SELECT "
        "DISTINCT PERSONORGROUP FROM [OWNER].SECURITY S WHERE S.ACCESSRIGHTS IN (7, 63, 255) AND "
        "S.THING IN (SELECT SYSTEM_ID FROM [OWNER].PROJECT R WHERE (R.PROFILE_ID = 0 OR "
        "R.PROFILE_ID IS NULL) AND R.SYSTEM_ID NOT IN (SELECT DISTINCT LINK FROM "
        "[OWNER].PROJECT_COMPONENTS WHERE TYPE = 'P'))) ORDER BY P.USER_ID",
        "ALICE|9010" },
    { "groups owning top-level projects",
        "SELECT G.GROUP_ID, G.SYSTEM_ID FROM [OWNER].GROUPS G WHERE G.SYSTEM_ID IN (SELECT "
        "DISTINCT PERSONORGROUP FROM [OWNER].SECURITY S WHERE S.ACCESSRIGHTS IN (7, 63, 255) AND "
        "S.THING IN (SELECT SYSTEM_ID FROM [OWNER].PROJECT R WHERE (R.PROFILE_ID = 0 OR "
        "R.PROFILE_ID IS NULL) AND R.SYSTEM_ID NOT IN (SELECT DISTINCT LINK FROM "
        "[OWNER].PROJECT_COMPONENTS WHERE TYPE = 'P'))) ORDER BY G.GROUP_ID",
        "STAFF|9020" },
    { "a user's top-level projects",
        "SELECT DISTINCT P.DESCRIPTION, P.SYSTEM_ID FROM [OWNER].PROJECT P WHERE (P.PROFILE_ID = "
        "0 OR P.PROFILE_ID IS NULL) AND (P.SYSTEM_ID NOT IN (SELECT DISTINCT LINK FROM "
        "[OWNER].PROJECT_COMPONENTS WHERE TYPE = 'P')) AND (P.SYSTEM_ID IN (SELECT DISTINCT THING "
        "FROM [OWNER].SECURITY WHERE ACCESSRIGHTS IN (7, 63, 255) AND PERSONORGROUP = 9010)) "
        "ORDER BY P.DESCRIPTION",
        "Alpha|9001" },
    { "every top-level project",
        "SELECT DISTINCT P.DESCRIPTION, P.SYSTEM_ID FROM [OWNER].PROJECT P WHERE (P.PROFILE_ID = "
        "0 OR P.PROFILE_ID IS NULL) AND (P.SYSTEM_ID NOT IN (SELECT DISTINCT LINK FROM "
        "[OWNER].PROJECT_COMPONENTS WHERE TYPE = 'P')) ORDER BY P.DESCRIPTION",
        "Alpha|9001\nBeta|9002" },
    { "a trustee's sub-projects",
        "SELECT DISTINCT PC.DESCRIPTION, PC.LINK FROM [OWNER].PROJECT_COMPONENTS PC, "
        "[OWNER].PROJECT P, [OWNER].REMOTE_LIBRARIES RL WHERE RL.SYSTEM_ID = PC.LIBRARY AND "
        "PC.LINK = P.SYSTEM_ID AND (P.PROFILE_ID = 0 OR P.PROFILE_ID IS NULL) AND PC.TYPE = 'P' "
        "AND RL.LIBRARY_NAME = '{LIB}' AND PC.PROJECT_ID = 9001 AND (PC.LINK IN (SELECT DISTINCT "
        "THING FROM [OWNER].SECURITY WHERE (ACCESSRIGHTS BETWEEN 1 AND 255) AND PERSONORGROUP = "
        "9020)) ORDER BY PC.DESCRIPTION",
        "Gamma sub|9003" },
    // custom project columns
    { "link columns of projects",
        "SELECT COLNAME, FTBNAME, CMSTYPE, CMSKEY FROM [OWNER].DOCSCOLUMN WHERE CMSKEY IN ('F', "
        "'X') AND TBNAME = 'PROJECT' AND FTBNAME <> 'PROFILE' ORDER BY COLNAME",
        "CLIENT|CLIENTS|4|X" },
    { "code column of a lookup table",
        "SELECT COLNAME FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'CLIENTS' AND CMSKEY = 'C'",
        "CLIENT_ID" },
    { "values in use",
        "SELECT CLIENT_ID FROM [OWNER].CLIENTS WHERE SYSTEM_ID IN (SELECT DISTINCT CLIENT FROM "
        "[OWNER].PROJECT)",
        "Acme" },
    { "projects of a value, in another case",
        "SELECT P.DESCRIPTION, P.SYSTEM_ID FROM [OWNER].PROJECT P WHERE CLIENT IN (SELECT "
        "SYSTEM_ID FROM [OWNER].CLIENTS WHERE CLIENT_ID = 'ACME') AND (P.PROFILE_ID = 0 OR "
        "P.PROFILE_ID IS NULL) AND (P.SYSTEM_ID NOT IN (SELECT DISTINCT LINK FROM "
        "[OWNER].PROJECT_COMPONENTS WHERE TYPE = 'P')) ORDER BY P.DESCRIPTION",
        "Alpha|9001", "" },
    { "operator rights",
        "SELECT COUNT(*) FROM [OWNER].PEOPLEGROUPS PG WHERE PEOPLE_SYSTEM_ID = (SELECT SYSTEM_ID "
        "FROM [OWNER].PEOPLE WHERE USER_ID = 'OPERATOR') AND GROUPS_SYSTEM_ID IN (SELECT "
        "SYSTEM_ID FROM [OWNER].GROUPS WHERE UNIV_ACCESS = 255)",
        "1" },

    // --- changes
    { "migration mark",
        "UPDATE [OWNER].FOLDER SET PATH = 'TARNWELL MIGRATION' WHERE DOCNUMBER = 501", "#1" },
    { "folder profile",
        "UPDATE [OWNER].PROFILE SET DOCNAME = 'O''Brien Files', AUTHOR = (SELECT SYSTEM_ID FROM "
        "[OWNER].PEOPLE WHERE USER_ID = 'BOB'), TYPIST = (SELECT SYSTEM_ID FROM [OWNER].PEOPLE "
        "WHERE USER_ID = 'BOB'), DOCUMENTTYPE = (SELECT SYSTEM_ID FROM [OWNER].DOCUMENTTYPES "
        "WHERE TYPE_ID = 'FOLDER'), APPLICATION = (SELECT SYSTEM_ID FROM [OWNER].APPS WHERE "
        "APPLICATION = 'FOLDER') WHERE DOCNUMBER = 501",
        "#1" },
    { "name with an apostrophe found again",
        "SELECT DOCNAME, AUTHOR, TYPIST FROM [OWNER].PROFILE WHERE UPPER(DOCNAME) = 'O''BRIEN "
        "FILES'",
        "O'Brien Files|9011|9011" },
    { "root entry without a name: '' is NULL on Oracle",
        "UPDATE [OWNER].ROOT_OBJECT SET DISPLAYNAME = 'Plans' WHERE DISPLAYNAME = '' AND "
        "DOCNUMBER = 500",
        "#1", "#0" },
    { "custom values of each type",
        "UPDATE [OWNER].PROFILE SET OPENED = {DATE}, AT_TIME = {TIME}, DUE = {DATETIME}, AMOUNT = "
        "12 WHERE DOCNUMBER = 501",
        "#1" },
    { "custom values stored",
        "SELECT OPENED, AT_TIME, DUE, AMOUNT FROM [OWNER].PROFILE WHERE DOCNUMBER = 501",
        "2020-11-14 00:00:00|1900-01-01 14:05:09|2020-11-14 14:05:09|12",
        "2020-11-14 00:00:00|2020-11-01 14:05:09|2020-11-14 14:05:09|12" },
    { "author and typist rows",
        "INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT U.SYSTEM_ID, "
        "255, P.SYSTEM_ID FROM [OWNER].PEOPLE U, [OWNER].PROFILE P WHERE U.SYSTEM_ID IN (9010, "
        "9011) AND P.DOCNUMBER = 501",
        "#2" },
    { "no profile-level row to remove",
        "DELETE FROM [OWNER].SECURITY WHERE THING = (SELECT SYSTEM_ID FROM [OWNER].PROFILE WHERE "
        "DOCNUMBER = 501) AND PERSONORGROUP = 0",
        "#0" },
    { "secured", "UPDATE [OWNER].PROFILE SET DEFAULT_RIGHTS = 1 WHERE DOCNUMBER = 501", "#1" },
    { "profile-level row",
        "INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT 0, 1, "
        "SYSTEM_ID FROM [OWNER].PROFILE WHERE DOCNUMBER = 501",
        "#1" },
    { "today's activity of the operator",
        "DELETE FROM [OWNER].ACTIVITYLOG WHERE DOCNUMBER = 500 AND TYPIST = (SELECT SYSTEM_ID "
        "FROM [OWNER].PEOPLE WHERE USER_ID = 'OPERATOR') AND START_DATE = {TODAY}",
        "#1" },
    { "group trustee, ID in another case",
        "INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT SYSTEM_ID, 63, "
        "9060 FROM [OWNER].GROUPS WHERE GROUP_ID = 'staff'",
        "#1", "#0" },
    { "chain link",
        "UPDATE [OWNER].FOLDER_ITEM SET {NEXT} = 9080, ISFIRST = 'Y' WHERE SYSTEM_ID = 9081",
        "#1" },
    { "workspace date property kept as text",
        "INSERT INTO [OWNER].REGISTRY (TYPE, ENTITYSCOPE, DATATYPE, NAME, DATA, ENTITYID, "
        "SYSTEM_ID) VALUES('PROPERTY', 'REGISTRY', 'String', 'WSDATE', '11/14/2020', 9200, 9201)",
        "#1" },
    { "workspace property without a value",
        "INSERT INTO [OWNER].REGISTRY (TYPE, ENTITYSCOPE, DATATYPE, NAME, DATA, ENTITYID, "
        "SYSTEM_ID) VALUES('PROPERTY', 'REGISTRY', 'String', 'WSNOTE', '', 9200, 9202)",
        "#1" },
    { "workspace properties",
        "SELECT SYSTEM_ID, DATA FROM [OWNER].REGISTRY WHERE ENTITYID = 9200 AND UPPER(NAME) LIKE "
        "'WS%' AND UPPER(DATATYPE) = 'STRING'",
        "9201|11/14/2020\n9202|", "9201|11/14/2020\n9202|<null>" },
    { "LIKE follows the engine's case rule",
        "SELECT COUNT(*) FROM [OWNER].REGISTRY WHERE NAME LIKE 'ws%'", "2", "0" },
    { "activity of a converted project: T-SQL literals, refused by Oracle",
        "INSERT INTO [OWNER].ACTIVITYLOG (SYSTEM_ID, DOCNUMBER, ACTIVITY_TYPE, ACTIVITY_DESC, "
        "START_DATE, START_TIME, AUTHOR, TYPIST, APPLICATION) VALUES(9101, 501, 0, 'Converted "
        "from project O''Brien Files', '20201114', '14:05:09', 9010, 9010, 0)",
        "#1", "!1861" },
    { "activity stored",
        "SELECT START_DATE, START_TIME FROM [OWNER].ACTIVITYLOG WHERE SYSTEM_ID = 9101",
        "2020-11-14 00:00:00|1900-01-01 14:05:09", "" },
    { "folder reference",
        "UPDATE [OWNER].PROJECT SET PROFILE_ID = (SELECT SYSTEM_ID FROM [OWNER].PROFILE WHERE "
        "DOCNUMBER = 501) WHERE SYSTEM_ID = 9003",
        "#1" },
    { "read-only mark",
        "UPDATE [OWNER].SECURITY SET ACCESSRIGHTS = 45 WHERE THING = 9001 AND ACCESSRIGHTS > 45",
        "#1" },
    { "empty project's links",
        "DELETE FROM [OWNER].PROJECT_COMPONENTS WHERE TYPE = 'P' AND LINK = 9002 OR PROJECT_ID = "
        "9002",
        "#0" },
    { "test projects: SUBSTRING is T-SQL only",
        "INSERT INTO [OWNER].PROJECT (DESCRIPTION, ICONIZED, PROFILE_ID, SYSTEM_ID) SELECT "
        "SUBSTRING(DOCNAME, 1, 60), 'N', NULL, SYSTEM_ID + 1000000 FROM [OWNER].PROFILE WHERE "
        "APPLICATION = (SELECT SYSTEM_ID FROM [OWNER].APPS WHERE APPLICATION = 'FOLDER')",
        "#3", "!900" },
    { "test projects made",
        "SELECT SYSTEM_ID, DESCRIPTION FROM [OWNER].PROJECT WHERE SYSTEM_ID > 1000000 ORDER BY "
        "SYSTEM_ID",
        "1009050|Plans\n1009051|O'Brien Files\n1009070|ALICE Converted Projects", "" },
};

// Seeds the three fixture libraries with the same rows before each test and keeps a fixed clock in
// place while it runs.
class SystemStatements : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock goes in before seeding, so anything that reads the current time sees
        // 2020-11-14 14:05:09 throughout.
        dm::setClock(&clock);
        for (const Library &lib : libraries) {
            // SYBLIB takes the SqlServer dialect here; the dialect only chooses the CLIENTS column
            // definitions below.
            const Dialect dialect = lib.oracle ? Dialect::Oracle : Dialect::SqlServer;
            QString error;
            for (const char *table : { "PROFILE", "PROJECT" }) {
                // Both PROFILE and PROJECT get the same columns with the type codes that the
                // seeded DOCSCOLUMN rows record. That is why the "shared custom columns" case
                // lists each of them with the same CMSTYPE. An ASSERT failure here ends SetUp at
                // once.
                for (const auto &[column, type] : { std::pair { "OPENED", 1 }, { "AT_TIME", 2 },
                         { "DUE", 8 }, { "AMOUNT", 4 }, { "CLIENT", 4 } })
                    ASSERT_TRUE(fixture.db(lib.name).addColumn(table, column, type, &error))
                        << error.toStdString();
            }
            // As DM would store them: Oracle keeps no empty texts.
            const QString seed = QStringLiteral(R"(
INSERT INTO %1.PEOPLE (SYSTEM_ID, USER_ID, FULL_NAME) VALUES (9010, 'ALICE', 'Alice Archer'),
    (9011, 'BOB', 'Bob Baker');
INSERT INTO %1.GROUPS (SYSTEM_ID, GROUP_ID, UNIV_ACCESS) VALUES (9020, 'STAFF', 0);
INSERT INTO %1.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, APPLICATION, AUTHOR, TYPIST, DEFAULT_RIGHTS)
    SELECT 9050, 500, 'Plans', SYSTEM_ID, 9010, 9011, 1 FROM %1.APPS
    UNION ALL SELECT 9051, 501, 'Sub', SYSTEM_ID, 9010, 9010, 0 FROM %1.APPS
    UNION ALL SELECT 9070, 700, 'ALICE Converted Projects', SYSTEM_ID, 9010, 9010, 1 FROM %1.APPS;
INSERT INTO %1.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST, DEFAULT_RIGHTS)
    VALUES (9060, 600, 'Report', 9010, 9010, 0);
INSERT INTO %1.FOLDER (DOCNUMBER) VALUES (500), (501), (700);
INSERT INTO %1.FOLDER_ITEM (SYSTEM_ID, DOCNUMBER, PARENT, PARENT_LIBRARY, LIBRARY, NODE_TYPE,
    DISPLAYNAME, ISFIRST, "NEXT") VALUES (9080, 501, 500, 0, 0, 'F', 'Sub', 'Y', 9081),
    (9081, 600, 500, 0, 0, 'D', 'report', 'N', 0);
INSERT INTO %1.ROOT_OBJECT VALUES (700, 'ALICE Converted Projects', 'F'), (500, %2, 'F');
INSERT INTO %1.SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES (9010, 255, 9050),
    (9020, 63, 9050), (9099, 7, 9050), (9010, 255, 9001), (9011, 45, 9001), (9020, 63, 9002),
    (9020, 7, 9003);
INSERT INTO %1.PROJECT (SYSTEM_ID, DESCRIPTION, PROFILE_ID, ICONIZED, CLIENT) VALUES
    (9001, 'Alpha', NULL, 'Y', 9300), (9002, 'Beta', 0, 'N', NULL),
    (9003, 'Gamma sub', NULL, 'N', NULL), (9004, 'Done', 9050, 'N', NULL);
INSERT INTO %1.PROJECT_COMPONENTS (PROJECT_ID, LINK, TYPE, LIBRARY, DESCRIPTION, COMP_ORDER) VALUES
    (9001, 9060, 'D', 0, 'Report', 1), (9001, 9003, 'P', 0, 'Gamma sub', 2),
    (9004, 9003, 'P', 0, 'Gamma sub', 1);
INSERT INTO %1.ACTIVITYLOG (SYSTEM_ID, DOCNUMBER, ACTIVITY_TYPE, ACTIVITY_DESC, START_DATE,
    START_TIME, AUTHOR, TYPIST, APPLICATION) SELECT 9100, 500, 0, 'made', '2020-11-14 00:00:00',
    '1900-01-01 14:05:09', 9010, SYSTEM_ID, 0 FROM %1.PEOPLE WHERE USER_ID = 'OPERATOR';
INSERT INTO %1.DOCSCOLUMN (TBNAME, COLNAME, FTBNAME, CMSTYPE, CMSKEY) VALUES
    ('PROJECT', 'CLIENT', 'CLIENTS', 4, 'X'), ('PROFILE', 'CLIENT', 'CLIENTS', 4, 'X'),
    ('CLIENTS', 'CLIENT_ID', NULL, 0, 'C'), ('PROJECT', 'OPENED', NULL, 1, NULL),
    ('PROFILE', 'OPENED', NULL, 1, NULL), ('PROJECT', 'AT_TIME', NULL, 2, NULL),
    ('PROFILE', 'AT_TIME', NULL, 2, NULL), ('PROJECT', 'DUE', NULL, 8, NULL),
    ('PROFILE', 'DUE', NULL, 8, NULL), ('PROJECT', 'AMOUNT', NULL, 4, NULL),
    ('PROFILE', 'AMOUNT', NULL, 4, NULL);
CREATE TABLE %1.CLIENTS (%3, %4);
INSERT INTO %1.CLIENTS VALUES (9300, 'Acme');
)");
            // %1 is the owner, %2 the display name of root 500 and %3/%4 the CLIENTS columns in
            // the dialect's own form. The NULL on Oracle against '' elsewhere is what makes the
            // "root entry without a name" update hit one row or none. The ACTIVITYLOG insert takes
            // its typist from a PEOPLE row for 'OPERATOR' that the seed itself does not add.
            fixture.exec(lib.name,
                seed.arg(QString::fromLatin1(lib.owner),
                    lib.oracle ? QStringLiteral("NULL") : QStringLiteral("''"),
                    columnDefinition("SYSTEM_ID", ColumnType::Int, dialect),
                    columnDefinition("CLIENT_ID", ColumnType::Text, dialect)));
        }
    }
    // Unsetting the clock keeps the fixed time from reaching tests that run later.
    void TearDown() override { dm::setClock(nullptr); }

    // The date and time match the literals forEngine writes for {TODAY}, {DATE}, {TIME} and
    // {DATETIME}.
    dm::FixedClock clock { QDateTime(QDate(2020, 11, 14), QTime(14, 5, 9)) };
    // Each entry's engine number repeats as the engine text in the libraries table, and ORALIB's
    // owner matches ORAOWN there.
    dmtest::DmFixture fixture { { { "SQLLIB", 1 }, { "SYBLIB", 6 }, { "ORALIB", 2, "ORAOWN" } } };
};

// Each library runs every case in array order on one PCDSQL object, so writes carry forward within
// a library. For example, "folder profile" renames 501 to O'Brien Files, and the next case finds
// it by that name; "test projects made" then counts folders that earlier updates renamed.
// Reordering cases changes what later ones must expect.
TEST_F(SystemStatements, RunWithTheEnginesMeaning)
{
    for (const Library &lib : libraries) {
        auto sql = fixture.sql(lib.name);
        for (const Case &c : cases) {
            // Built per library, so [OWNER], {LIB} and the engine-specific pieces take that
            // library's values.
            const QString statement = forEngine(QString::fromUtf8(c.sql), lib);
            // Oracle uses its own expectation only when the case gives one; otherwise it expects
            // the same text as the Transact-SQL libraries.
            const char *expected = lib.oracle && c.oracle ? c.oracle : c.transactSql;
            EXPECT_EQ(outcome(*sql, statement).toStdString(),
                QString::fromUtf8(expected)
                    .replace("{LIB}", lib.name)
                    .replace("{ENGINE}", lib.engine)
                    .replace("{DBOPTION}",
                        std::string(lib.name) == "SQLLIB" ? "!2812" : "quoted identifier|on")
                    .toStdString())
                << lib.name << ": " << c.what << "\n  " << statement.toStdString() << "\n  "
                << sql->ErrorText().toStdString();
        }
    }
}

} // namespace

namespace {

// The system's statements over the demo installation's named cases, where the result depends on
// them: a converted project, a cycle, a shared sub-project, components in the other library, a
// group-only project, read-only trustees, the unique-name clash, the lookup chain and its NULLs,
// values and users with apostrophes and accented letters, workspaces, ids of the other library.
// A statement's result is checked by a list of "|"-separated checks:
//   rows:<text>  the rows as outcome() gives them    count:<n>  that many rows
//   has:<text>   a row's first column is this        lacks:<text>  no row's first column is
//   !<code>      the engine's error
struct DemoStatement {
    // The label shown in the failure trace, together with the library, statement, result and error
    // text.
    const char *what;
    const char *library; // nullptr: both
    const char *sql;
    // The check list for the Transact-SQL library. ARCHIVE-only entries leave it empty, because
    // ARCHIVE is the Oracle library and reads the oracle list instead.
    const char *transactSql;
    const char *oracle = nullptr; // nullptr: the same
};

// Placeholders such as {PRJ:name} in a statement or a check are looked up in the library database
// itself, so the checks hold whatever ids the generated data has. Every entry is a query, so the
// order of entries does not affect their results.
const DemoStatement demoStatements[] = {
    { "every unconverted top-level project", nullptr,
        "SELECT DISTINCT P.DESCRIPTION, P.SYSTEM_ID FROM [OWNER].PROJECT P WHERE (P.PROFILE_ID = "
        "0 OR P.PROFILE_ID IS NULL) AND (P.SYSTEM_ID NOT IN (SELECT DISTINCT LINK FROM "
        "[OWNER].PROJECT_COMPONENTS WHERE TYPE = 'P')) ORDER BY P.DESCRIPTION",
        "has:Two Parents - First|has:Two Parents - Second|has:Group Only Project|has:No Trustee "
        "Above 45|has:Remote Components Only|has:O'Brien Façade Survey ¾|lacks:Already "
        "Converted Project|lacks:Shared Sub-project (two parents)|lacks:Sub-project of a "
        "Converted Project|lacks:Cycle A (contains Cycle B)|lacks:Cycle B (contains Cycle A)" },
    { "the cycle's entry is top-level", "CENTRAL",
        "SELECT DISTINCT P.DESCRIPTION, P.SYSTEM_ID FROM [OWNER].PROJECT P WHERE (P.PROFILE_ID = "
        "0 OR P.PROFILE_ID IS NULL) AND (P.SYSTEM_ID NOT IN (SELECT DISTINCT LINK FROM "
        "[OWNER].PROJECT_COMPONENTS WHERE TYPE = 'P')) ORDER BY P.DESCRIPTION",
        "has:Cycle Entry" },
    { "a sub-project under each of its two parents", nullptr,
        "SELECT DISTINCT PC.DESCRIPTION, PC.LINK FROM [OWNER].PROJECT_COMPONENTS PC, "
        "[OWNER].PROJECT P, [OWNER].REMOTE_LIBRARIES RL WHERE RL.SYSTEM_ID = PC.LIBRARY AND "
        "PC.LINK = P.SYSTEM_ID AND (P.PROFILE_ID = 0 OR P.PROFILE_ID IS NULL) AND PC.TYPE = 'P' "
        "AND RL.LIBRARY_NAME = '{LIB}' AND PC.PROJECT_ID IN ({PRJ:Two Parents - First}, "
        "{PRJ:Two Parents - Second}) ORDER BY PC.DESCRIPTION",
        "rows:Shared Sub-project (two parents)|{PRJ:Shared Sub-project (two parents)}" },
    { "each project of the cycle lists the other", "CENTRAL",
        "SELECT PC.DESCRIPTION, PC.LINK, RL.LIBRARY_NAME FROM [OWNER].PROJECT_COMPONENTS PC, "
        "[OWNER].PROJECT P, [OWNER].REMOTE_LIBRARIES RL WHERE RL.SYSTEM_ID = PC.LIBRARY AND "
        "P.SYSTEM_ID = PC.LINK AND (P.PROFILE_ID = 0 OR P.PROFILE_ID IS NULL) AND "
        "RL.LIBRARY_NAME = '{LIB}' AND PC.TYPE = 'P' AND PC.PROJECT_ID IN ({PRJ:Cycle A "
        "(contains Cycle B)}, {PRJ:Cycle B (contains Cycle A)})",
        "count:2|has:Cycle A (contains Cycle B)|has:Cycle B (contains Cycle A)" },
    { "a converted project's unconverted sub-project", nullptr,
        "SELECT PC.DESCRIPTION, PC.LINK, RL.LIBRARY_NAME FROM [OWNER].PROJECT_COMPONENTS PC, "
        "[OWNER].PROJECT P, [OWNER].REMOTE_LIBRARIES RL WHERE RL.SYSTEM_ID = PC.LIBRARY AND "
        "P.SYSTEM_ID = PC.LINK AND (P.PROFILE_ID = 0 OR P.PROFILE_ID IS NULL) AND "
        "RL.LIBRARY_NAME = '{LIB}' AND PC.TYPE = 'P' AND PC.PROJECT_ID = {PRJ:Already Converted "
        "Project}",
        "rows:Sub-project of a Converted Project|{PRJ:Sub-project of a Converted Project}|{LIB}" },
    { "... whose parent's folder it is filed under", nullptr,
        "SELECT A.DOCNUMBER FROM [OWNER].PROJECT P LEFT OUTER JOIN [OWNER].PROFILE A ON "
        "A.SYSTEM_ID = P.PROFILE_ID WHERE (P.PROFILE_ID <> 0 AND P.PROFILE_ID IS NOT NULL) AND "
        "P.SYSTEM_ID IN (SELECT PROJECT_ID FROM [OWNER].PROJECT_COMPONENTS WHERE LINK = "
        "{PRJ:Sub-project of a Converted Project})",
        "rows:{FOLDER:Already Converted Project}" },
    { "a converted project is already marked read-only", nullptr,
        "SELECT PERSONORGROUP, ACCESSRIGHTS FROM [OWNER].SECURITY WHERE ACCESSRIGHTS NOT IN (0, "
        "45) AND THING = {PRJ:Already Converted Project} ORDER BY PERSONORGROUP, ACCESSRIGHTS",
        "count:0" },
    { "its owner's root folder is found by name", nullptr,
        "SELECT DOCNUMBER FROM [OWNER].PROFILE WHERE DOCNAME = '{AUTHOR:Already Converted "
        "Project} Converted Projects' AND APPLICATION = (SELECT SYSTEM_ID FROM [OWNER].APPS "
        "WHERE APPLICATION = 'FOLDER')",
        "count:1" },
    { "the trustee of a project without any right above 45", nullptr,
        "SELECT PERSONORGROUP, ACCESSRIGHTS FROM [OWNER].SECURITY WHERE ACCESSRIGHTS NOT IN (0, "
        "45) AND THING = {PRJ:No Trustee Above 45} ORDER BY PERSONORGROUP, ACCESSRIGHTS",
        "count:1" },
    { "a project whose components are all in the other library is empty here", nullptr,
        "SELECT A.DOCNUMBER, A.DOCNAME, B.SYSTEM_ID, B.DESCRIPTION, P.TYPE FROM "
        "[OWNER].PROJECT_COMPONENTS P LEFT OUTER JOIN [OWNER].PROFILE A ON A.SYSTEM_ID = P.LINK "
        "LEFT OUTER JOIN [OWNER].PROJECT B ON B.SYSTEM_ID = P.LINK WHERE P.LIBRARY = 0 AND "
        "P.PROJECT_ID = {PRJ:Remote Components Only} ORDER BY B.SYSTEM_ID, A.DOCNUMBER",
        "count:0" },
    { "... and an id of the other library finds no look-alike here", nullptr,
        "SELECT COUNT(*) FROM [OWNER].PROFILE WHERE SYSTEM_ID IN (SELECT LINK FROM "
        "[OWNER].PROJECT_COMPONENTS WHERE LIBRARY <> 0) OR DOCNUMBER IN (SELECT LINK FROM "
        "[OWNER].PROJECT_COMPONENTS WHERE LIBRARY <> 0)",
        "rows:0" },
    { "no person owns the group-only project", nullptr,
        "SELECT P.USER_ID, S.ACCESSRIGHTS FROM [OWNER].SECURITY S, [OWNER].PEOPLE P WHERE "
        "P.SYSTEM_ID = S.PERSONORGROUP AND THING = {PRJ:Group Only Project} ORDER BY "
        "ACCESSRIGHTS DESC",
        "count:0" },
    { "its groups do", nullptr,
        "SELECT G.GROUP_ID, S.ACCESSRIGHTS FROM [OWNER].SECURITY S, [OWNER].GROUPS G WHERE "
        "G.SYSTEM_ID = S.PERSONORGROUP AND THING = {PRJ:Group Only Project} ORDER BY "
        "ACCESSRIGHTS DESC",
        "rows:RECORDS|255\nALL_STAFF|7" },
    { "the clash with a profile of the project's name, in any case", "ARCHIVE",
        "SELECT COUNT(*) FROM [OWNER].PROFILE WHERE UPPER(DOCNAME) = 'NAME CLASH - HARBOUR LEASE'",
        "", "rows:1" },
    { "... and with the owner's name added", "ARCHIVE",
        "SELECT COUNT(*) FROM [OWNER].PROFILE WHERE UPPER(DOCNAME) = UPPER('Name Clash - Harbour "
        "Lease ({OWNER:Name Clash - Harbour Lease})')",
        "", "rows:1" },
    { "custom project columns: Oracle's NULLs fall out of <>", nullptr,
        "SELECT COLNAME, FTBNAME, CMSTYPE, CMSKEY FROM [OWNER].DOCSCOLUMN WHERE CMSKEY IN ('F', "
        "'X') AND TBNAME = 'PROJECT' AND FTBNAME <> 'PROFILE' ORDER BY COLNAME",
        "rows:CLIENT|CLIENTS|4|F\nDEPARTMENT|DEPARTMENTS|4|F\nMATTER_TYPE|MATTER_TYPES|4|F\n"
        "OFFICE|OFFICES|4|F" },
    { "a lookup table with its code column only", nullptr,
        "SELECT COLNAME, FTBNAME, CMSTYPE, CMSKEY FROM [OWNER].DOCSCOLUMN WHERE TBNAME = "
        "'MATTER_TYPES' AND CMSKEY IN ('C', 'X') ORDER BY CMSKEY",
        "rows:MATTER_TYPE_ID||0|C", "rows:MATTER_TYPE_ID|<null>|0|C" },
    { "the first link of the chain", nullptr,
        "SELECT COLNAME, FTBNAME, CMSTYPE, CMSKEY FROM [OWNER].DOCSCOLUMN WHERE TBNAME = "
        "'OFFICES' AND CMSKEY IN ('C', 'X') ORDER BY CMSKEY",
        "rows:OFFICE_ID||0|C\nREGION|REGIONS|4|X",
        "rows:OFFICE_ID|<null>|0|C\nREGION|REGIONS|4|X" },
    { "the second", nullptr,
        "SELECT COLNAME, FTBNAME, CMSTYPE, CMSKEY FROM [OWNER].DOCSCOLUMN WHERE TBNAME = "
        "'REGIONS' AND CMSKEY IN ('C', 'X') ORDER BY CMSKEY",
        "rows:REGION_ID||0|C\nREGION_NAME||0|X",
        "rows:REGION_ID|<null>|0|C\nREGION_NAME|<null>|0|X" },
    { "a region drills down to its offices", nullptr,
        "SELECT COLNAME, TBNAME, CMSTYPE, CMSKEY FROM [OWNER].DOCSCOLUMN WHERE FTBNAME = 'REGIONS' "
        "AND CMSKEY = 'X' ORDER BY COLNAME",
        "rows:REGION|OFFICES|4|X" },
    { "lookup values in use, apostrophes and accents kept", nullptr,
        "SELECT MATTER_TYPE_ID FROM [OWNER].MATTER_TYPES WHERE SYSTEM_ID IN (SELECT DISTINCT "
        "MATTER_TYPE FROM [OWNER].PROJECT WHERE (PROFILE_ID = 0 OR PROFILE_ID IS NULL)) ORDER BY "
        "MATTER_TYPE_ID",
        "has:Owner's Claim|has:Zoë's Review" },
    { "the projects of a value with an apostrophe", nullptr,
        "SELECT P.DESCRIPTION, P.SYSTEM_ID FROM [OWNER].PROJECT P WHERE MATTER_TYPE IN (SELECT "
        "SYSTEM_ID FROM [OWNER].MATTER_TYPES WHERE MATTER_TYPE_ID = 'Owner''s Claim') AND "
        "(P.PROFILE_ID = 0 OR P.PROFILE_ID IS NULL) AND (P.SYSTEM_ID NOT IN (SELECT DISTINCT LINK "
        "FROM [OWNER].PROJECT_COMPONENTS WHERE TYPE = 'P')) ORDER BY P.DESCRIPTION",
        "has:O'Brien Façade Survey ¾" },
    { "a batch user with an apostrophe", nullptr,
        "SELECT DISTINCT P.DESCRIPTION, P.SYSTEM_ID FROM [OWNER].PROJECT P WHERE (P.PROFILE_ID = "
        "0 OR P.PROFILE_ID IS NULL) AND (P.SYSTEM_ID NOT IN (SELECT DISTINCT LINK FROM "
        "[OWNER].PROJECT_COMPONENTS WHERE TYPE = 'P')) AND (P.SYSTEM_ID IN (SELECT DISTINCT THING "
        "FROM [OWNER].SECURITY WHERE ACCESSRIGHTS > 63 AND PERSONORGROUP = (SELECT SYSTEM_ID FROM "
        "[OWNER].PEOPLE WHERE USER_ID = 'O''REILLY'))) ORDER BY P.DESCRIPTION",
        "rows:O'Brien Façade Survey ¾|{PRJ:O'Brien Façade Survey ¾}" },
    { "a user ID with accents in another case", nullptr,
        "SELECT COUNT(*) FROM [OWNER].PEOPLE WHERE USER_ID = 'müller'", "rows:1", "rows:0" },
    { "the operator's trustee row on the restricted folder", nullptr,
        "{TRUSTEES}{FOLDER:Restricted Folder (operator without control)} AND P.USER_ID = "
        "'DMADMIN'",
        "rows:DMADMIN|<null>|63" },
    { "a user's workspaces", nullptr,
        "SELECT SYSTEM_ID, DATA FROM [OWNER].REGISTRY WHERE ENTITYID = {WSROOT} AND UPPER(NAME) "
        "LIKE 'WS%' AND UPPER(DATATYPE) = 'SUBTREE'",
        "count:2|has:{WS:Migrated Projects}|has:{WS:My Folders}" },
    { "the test projects' names cut at 60 characters", nullptr,
        "SELECT SUBSTRING(DOCNAME, 1, 60) FROM [OWNER].PROFILE WHERE APPLICATION = (SELECT "
        "SYSTEM_ID FROM [OWNER].APPS WHERE APPLICATION = 'FOLDER') ORDER BY 1",
        "has:Long Folder Name - Correspondence with the Regulator about t", "!900" },
};

// Generates a demo installation with dmadmin in a temporary directory and starts a server on it
// only when generation succeeded. The test checks exitCode and server before using either.
class DemoInstallation {
public:
    DemoInstallation()
    {
        run = dmtest::runDmAdmin({ "demo", folder(), "--projects", "60", "--documents-per-project",
            "2", "--seed", "5" });
        // A failed generation leaves server null, and the test reports dmadmin's error output from
        // run.err.
        if (run.exitCode == 0)
            server = Server::start(folder());
    }
    // The installation sits in a subfolder of the temporary directory, which QTemporaryDir removes
    // when the object goes.
    QString folder() const { return dir.path() + "/dm"; }

    // Members are destroyed in reverse order, so the server pointer is released before the
    // directory is removed.
    QTemporaryDir dir;
    dmtest::ToolRun run;
    std::shared_ptr<Server> server;
};

// The value a placeholder of a demo statement stands for, read from the library directly.
QString placeholder(LibraryDatabase &db, const QString &kind, const QString &name)
{
    // Each kind maps to a query with the owner as %1 and the name bound to ?1; the value is the
    // first column of the first row.
    const QString o = db.config().owner;
    const QHash<QString, QString> sql {
        { "PRJ", "SELECT SYSTEM_ID FROM %1.PROJECT WHERE DESCRIPTION = ?1" },
        { "OWNER",
            "SELECT u.USER_ID FROM %1.PROJECT p JOIN %1.SECURITY s ON s.THING = p.SYSTEM_ID JOIN "
            "%1.PEOPLE u ON u.SYSTEM_ID = s.PERSONORGROUP WHERE p.DESCRIPTION = ?1 ORDER BY "
            "s.ACCESSRIGHTS DESC" },
        { "FOLDER",
            "SELECT f.DOCNUMBER FROM %1.FOLDER f JOIN %1.PROFILE p ON p.DOCNUMBER = f.DOCNUMBER "
            "WHERE p.DOCNAME = ?1 OR p.SYSTEM_ID = (SELECT PROFILE_ID FROM %1.PROJECT WHERE "
            "DESCRIPTION = ?1)" },
        { "WSROOT",
            "SELECT ENTITYID FROM %1.REGISTRY WHERE DATA = 'My Folders' AND NAME LIKE 'WS-%'" },
        { "WS", "SELECT SYSTEM_ID FROM %1.REGISTRY WHERE DATA = ?1 AND NAME LIKE 'WS-%'" },
        // The owner of a converted project, whose rights are all 45 now: its folder's author.
        { "AUTHOR",
            "SELECT u.USER_ID FROM %1.PROJECT p JOIN %1.PROFILE f ON f.SYSTEM_ID = p.PROFILE_ID "
            "JOIN %1.PEOPLE u ON u.SYSTEM_ID = f.AUTHOR WHERE p.DESCRIPTION = ?1" },
    };
    std::vector<QVariantList> rows;
    QString error;
    // A failed query or an empty result fails the test but still returns, and the mark is then
    // replaced by an empty text.
    EXPECT_TRUE(db.query(sql.value(kind).arg(o), { name }, &rows, &error)) << error.toStdString();
    EXPECT_FALSE(rows.empty()) << kind.toStdString() << ":" << name.toStdString();
    // Only the first row counts: for OWNER, the ORDER BY puts the trustee with the highest rights
    // first.
    return rows.empty() ? QString() : rows[0].value(0).toString();
}

// Replaces each {KIND:name} mark with its looked-up value. Matching starts again from the
// beginning after every replacement, because the replaced text shifts later positions.
QString resolve(QString text, LibraryDatabase &db, bool forSql)
{
    // The colon is optional, so {WSROOT} matches with no name; a name runs up to the first closing
    // brace.
    static const QRegularExpression mark(
        QStringLiteral("\\{(PRJ|OWNER|AUTHOR|FOLDER|WSROOT|WS):?([^}]*)\\}"));
    for (QRegularExpressionMatch m = mark.match(text); m.hasMatch(); m = mark.match(text)) {
        QString value = placeholder(db, m.captured(1), m.captured(2));
        // In SQL the value lands inside a quoted literal, so quotes are doubled: a user ID
        // O'REILLY becomes O''REILLY. Checks compare raw values and pass forSql as false.
        if (forSql)
            value.replace("'", "''");
        text.replace(m.capturedStart(), m.capturedLength(), value);
    }
    return text;
}

// Runs each demo statement on each demo library and applies its checks to the text that outcome()
// gives.
TEST(SystemStatementsOnTheDemo, ReachItsNamedCases)
{
    // Static, so the demo is generated and the server started only once per process, and reused if
    // the test is repeated.
    static DemoInstallation demo;
    ASSERT_EQ(demo.run.exitCode, 0) << demo.run.err.toStdString();
    ASSERT_TRUE(demo.server);
    // CENTRAL takes the Transact-SQL forms; ARCHIVE is the Oracle library, with ARCHADM as its
    // owner.
    const Library demoLibraries[]
        = { { "CENTRAL", "DOCSADM", false, "1" }, { "ARCHIVE", "ARCHADM", true, "2" } };
    for (const Library &lib : demoLibraries) {
        // The library's own database serves placeholder look-ups, outside the PCDSQL path under
        // test.
        LibraryDatabase *db = demo.server->library(lib.name);
        ASSERT_TRUE(db);
        // Each library gets its own logged-in PCDSQL object set to that library.
        auto sql = PCDSQL::create(demo.server);
        sql->SetDST(demo.server->logIn());
        sql->SetLibrary(lib.name);
        for (const DemoStatement &c : demoStatements) {
            // Entries bound to the other library are skipped.
            if (c.library && std::string(c.library) != lib.name)
                continue;
            // forEngine expands [OWNER], {LIB} and {TRUSTEES} first, and resolve then fills the
            // placeholders for SQL. For the restricted-folder entry, that gives the trustee query,
            // the folder's number and the trailing AND clause.
            const QString statement = resolve(forEngine(QString::fromUtf8(c.sql), lib), *db, true);
            const QString result = outcome(*sql, statement);
            const QString checks
                = QString::fromUtf8(lib.oracle && c.oracle ? c.oracle : c.transactSql)
                      .replace("{LIB}", lib.name);
            // has and lacks read this list. An error or count result becomes a one-item list
            // holding its whole text.
            QStringList firstColumn;
            for (const QString &row : result.split(u'\n'))
                firstColumn << row.section(u'|', 0, 0);
            // A check runs to the next "|" that starts another check.
            static const QRegularExpression split(
                QStringLiteral("\\|(?=(rows|count|has|lacks):|!)"));
            // SkipEmptyParts means an empty check list runs no checks at all.
            for (const QString &check : checks.split(split, Qt::SkipEmptyParts)) {
                // Only the first colon separates the kind from its value, so values keep any
                // colons of their own. "!900" has no colon and is recognised by its leading "!".
                const QString kind = check.section(u':', 0, 0);
                // Check values are resolved too, but without quote doubling, because they are
                // compared with the raw result text.
                const QString want = resolve(check.section(u':', 1), *db, false);
                SCOPED_TRACE(std::string(lib.name) + ": " + c.what + "\n  "
                    + statement.toStdString() + "\n  " + result.toStdString() + "\n  "
                    + sql->ErrorText().toStdString());
                // An error check compares the whole outcome with the check text, e.g. "!900".
                if (check.startsWith(u'!'))
                    EXPECT_EQ(result, check);
                else if (kind == "rows")
                    EXPECT_EQ(result, want);
                else if (kind == "count")
                    EXPECT_EQ(result.isEmpty() ? 0 : result.count(u'\n') + 1, want.toInt());
                else if (kind == "has")
                    EXPECT_TRUE(firstColumn.contains(want)) << want.toStdString();
                else if (kind == "lacks")
                    EXPECT_FALSE(firstColumn.contains(want)) << want.toStdString();
                else
                    ADD_FAILURE() << "unknown check " << check.toStdString();
            }
        }
    }
}

} // namespace
