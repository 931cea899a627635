// Expressions SQLite reads differently from the engines: scalar sub-queries that return several
// rows, and T-SQL's "+" between texts.

#include "common/dm_fixture.h"
#include "dm/pcdsql.h"

#include <gtest/gtest.h>

using namespace dm;

namespace {

using dmtest::why;

// One library of each engine with two people, a group, two profiles and a project.
class Expressions : public ::testing::Test {
protected:
    // Every library gets the same rows: people 10 and 11, profiles 20 and 21 that they wrote,
    // project 30 with no profile, and two SECURITY rows on thing 30. The subquery cases depend on
    // exactly these counts.
    void SetUp() override
    {
        for (const char *lib : { "SQLLIB", "SYBLIB", "ORALIB" })
            fixture.exec(lib, R"(
INSERT INTO DOCSADM.PEOPLE (SYSTEM_ID, USER_ID, FULL_NAME) VALUES (10, 'ANN', 'Ann Ames'),
    (11, 'BEN', 'Ben Bell');
INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST)
    VALUES (20, 200, 'Report', 10, 10), (21, 201, 'Memo', 11, 10);
INSERT INTO DOCSADM.PROJECT (SYSTEM_ID, DESCRIPTION, PROFILE_ID) VALUES (30, 'Alpha', NULL);
INSERT INTO DOCSADM.SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES (10, 255, 30),
    (11, 63, 30);
)");
    }

    // "!code" for a failure, "#n" for rows processed, else the rows joined by "\n".
    QString outcome(const char *lib, const QString &statement)
    {
        // A fresh SQL object for each call, so no session setting carries between cases. Changed
        // rows do carry over, because they stay in the fixture's libraries.
        auto sql = fixture.sql(lib);
        if (sql->Execute(statement) != 0)
            return "!" + QString::number(sql->ErrorCode());
        // A statement without result columns reports rows processed instead, so "#1" means one row
        // was changed.
        if (sql->ColumnCount() == 0)
            return "#" + QString::number(sql->RowsProcessed());
        return dmtest::rowsOf(*sql).join(u'\n');
    }

    dmtest::DmFixture fixture { { { "SQLLIB", 1 }, { "SYBLIB", 6 }, { "ORALIB", 2 } } };
};

// transactSql is the expected outcome on SQL Server and Sybase; oracle replaces it only when it
// isn't null. Both use outcome()'s "!code", "#rows" or joined-row form.
struct Case {
    const char *what;
    const char *sql;
    const char *transactSql; // on SQL Server and Sybase
    const char *oracle; // nullptr: the same
};

// In order: the failed changes leave the rows for the next cases as they were.
const Case subqueries[] = {
    { "one row", "SELECT (SELECT USER_ID FROM DOCSADM.PEOPLE WHERE SYSTEM_ID = 10)", "ANN",
        nullptr },
    { "no row is NULL", "SELECT (SELECT USER_ID FROM DOCSADM.PEOPLE WHERE SYSTEM_ID = 99)",
        "<null>", nullptr },
    { "several rows in the select list", "SELECT (SELECT USER_ID FROM DOCSADM.PEOPLE)", "!512",
        "!1427" },
    { "several rows compared",
        "SELECT DOCNAME FROM DOCSADM.PROFILE WHERE AUTHOR = (SELECT "
        "SYSTEM_ID FROM DOCSADM.PEOPLE)",
        "!512", "!1427" },
    { "several rows assigned",
        "UPDATE DOCSADM.PROJECT SET PROFILE_ID = (SELECT SYSTEM_ID FROM DOCSADM.PROFILE) WHERE "
        "SYSTEM_ID = 30",
        "!512", "!1427" },
    { "nothing was assigned", "SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE PROFILE_ID IS NULL", "1",
        nullptr },
    { "several rows in VALUES",
        "INSERT INTO DOCSADM.SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES ((SELECT "
        "SYSTEM_ID FROM DOCSADM.PEOPLE), 7, 30)",
        "!512", "!1427" },
    { "several rows for one outer row only",
        "SELECT P.DOCNAME, (SELECT S.PERSONORGROUP FROM DOCSADM.SECURITY S WHERE S.THING = "
        "P.SYSTEM_ID + 10) FROM DOCSADM.PROFILE P ORDER BY P.DOCNAME",
        "!512", "!1427" },
    { "correlated, one row each",
        "SELECT P.DOCNAME, (SELECT U.USER_ID FROM DOCSADM.PEOPLE U WHERE U.SYSTEM_ID = P.AUTHOR) "
        "FROM DOCSADM.PROFILE P ORDER BY P.DOCNAME",
        "Memo|BEN\nReport|ANN", nullptr },
    { "an aggregate is one row", "SELECT (SELECT MAX(SYSTEM_ID) FROM DOCSADM.PEOPLE)", "11",
        nullptr },
    { "one row of several after filtering",
        "UPDATE DOCSADM.PROJECT SET PROFILE_ID = (SELECT SYSTEM_ID FROM DOCSADM.PROFILE WHERE "
        "DOCNUMBER = 201) WHERE SYSTEM_ID = 30",
        "#1", nullptr },
    { "sets and tables take many rows",
        "SELECT COUNT(*) FROM DOCSADM.PEOPLE P, (SELECT THING FROM DOCSADM.SECURITY) S WHERE "
        "P.SYSTEM_ID IN (SELECT AUTHOR FROM DOCSADM.PROFILE) AND EXISTS (SELECT 1 FROM "
        "DOCSADM.PROFILE) AND P.SYSTEM_ID NOT IN (SELECT PERSONORGROUP FROM DOCSADM.SECURITY "
        "WHERE ACCESSRIGHTS = 7) AND S.THING IN (SELECT SYSTEM_ID FROM (SELECT SYSTEM_ID FROM "
        "DOCSADM.PROJECT) X)",
        "4", nullptr },
    { "rows of an INSERT",
        "INSERT INTO DOCSADM.SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT SYSTEM_ID, 7, "
        "31 FROM DOCSADM.PEOPLE WHERE SYSTEM_ID >= 10",
        "#2", nullptr },
    { "a row of values",
        "UPDATE DOCSADM.PROJECT SET (DESCRIPTION, ICONIZED) = (SELECT "
        "DOCNAME, 'Y' FROM DOCSADM.PROFILE WHERE DOCNUMBER = 200) WHERE "
        "SYSTEM_ID = 30",
        "#1", nullptr },
    { "nested, inner one row",
        "SELECT USER_ID FROM DOCSADM.PEOPLE WHERE SYSTEM_ID = (SELECT AUTHOR FROM DOCSADM.PROFILE "
        "WHERE SYSTEM_ID = (SELECT PROFILE_ID FROM DOCSADM.PROJECT WHERE SYSTEM_ID = 30))",
        "BEN", nullptr },
    { "nested, inner several rows",
        "SELECT USER_ID FROM DOCSADM.PEOPLE WHERE SYSTEM_ID = (SELECT AUTHOR FROM DOCSADM.PROFILE "
        "WHERE SYSTEM_ID = (SELECT LINK FROM DOCSADM.PROJECT_COMPONENTS UNION ALL SELECT 20 UNION "
        "ALL SELECT 21))",
        "!512", "!1427" },
};

TEST_F(Expressions, ScalarSubqueryOfSeveralRowsFails)
{
    for (const char *lib : { "SQLLIB", "SYBLIB", "ORALIB" }) {
        const bool oracle = std::string(lib) == "ORALIB";
        // Cases run in array order on one library. The successful UPDATE sets project 30's profile
        // to 21; the nested case then follows profile 21 to author 11 and gets BEN. A failed
        // several-row UPDATE leaves PROFILE_ID NULL, which "nothing was assigned" confirms.
        for (const Case &c : subqueries) {
            // The ternary picks Oracle's own expectation only where one is given, so the error
            // cases differ (512 against 1427) while row results are shared.
            const char *expected = oracle && c.oracle ? c.oracle : c.transactSql;
            EXPECT_EQ(outcome(lib, QString::fromUtf8(c.sql)).toStdString(), expected)
                << lib << ": " << c.what;
        }
    }
    // The numeric code alone is checked in the loop. Here the SQL Server message's opening is
    // checked as well, and Oracle's message in full.
    auto sql = fixture.sql("SQLLIB");
    EXPECT_NE(sql->Execute("SELECT (SELECT USER_ID FROM DOCSADM.PEOPLE)"), 0);
    EXPECT_TRUE(sql->ErrorText().startsWith("[DM][ODBC SQL Server Driver][SQL Server]Subquery "
                                            "returned more than 1 value."))
        << why(*sql);
    auto oracle = fixture.sql("ORALIB");
    EXPECT_NE(oracle->Execute("SELECT (SELECT USER_ID FROM DOCSADM.PEOPLE)"), 0);
    EXPECT_EQ(oracle->ErrorText(),
        "[DM][ODBC Oracle Driver][Oracle]ORA-01427: single-row subquery returns more than one row");
}

// Cases run in order: the UPDATE appends " (copy)" to profile 200, and the last case reads that
// back. A numeric text beside a number adds, so '5' + 3 gives 8. 2147483647 + 1 passes the 32-bit
// integer range and is expected to fail with 8115.
const Case additions[] = {
    { "two texts", "SELECT 'a' + 'b'", "ab", nullptr },
    { "three texts", "SELECT 'a' + 'b' + 'c'", "abc", nullptr },
    { "a column and a text",
        "SELECT P.DOCNAME + ' (' + U.USER_ID + ')' FROM DOCSADM.PROFILE P, DOCSADM.PEOPLE U "
        "WHERE U.SYSTEM_ID = P.AUTHOR ORDER BY P.DOCNAME",
        "Memo (BEN)\nReport (ANN)", nullptr },
    { "numbers add",
        "SELECT SYSTEM_ID + 1000000 FROM DOCSADM.PEOPLE WHERE SYSTEM_ID >= 10 ORDER BY 1",
        "1000010\n1000011", nullptr },
    { "a number text beside a number", "SELECT '5' + 3", "8", nullptr },
    { "a text that is no number", "SELECT 'five' + 3", "!245", nullptr },
    { "NULL", "SELECT NULL + 'a'", "<null>", nullptr },
    { "factors first", "SELECT 1 + 2 * 3, (1 + 2) * 3, 10 - 2 + 3, -1 + 2, 2 * 3 + 1", "7|9|11|1|7",
        nullptr },
    { "calls, cases and sub-queries",
        "SELECT UPPER(DOCNAME) + CASE WHEN AUTHOR = 10 THEN '!' ELSE '?' END + (SELECT USER_ID "
        "FROM DOCSADM.PEOPLE WHERE SYSTEM_ID = 11) FROM DOCSADM.PROFILE ORDER BY 1",
        "MEMO?BEN\nREPORT!BEN", nullptr },
    { "an overflowing sum", "SELECT 2147483647 + 1", "!8115", nullptr },
    { "written into a column",
        "UPDATE DOCSADM.PROFILE SET DOCNAME = DOCNAME + ' (copy)' WHERE DOCNUMBER = 200", "#1",
        nullptr },
    { "and read back", "SELECT DOCNAME FROM DOCSADM.PROFILE WHERE DOCNUMBER = 200", "Report (copy)",
        nullptr },
};

TEST_F(Expressions, TransactSqlPlusConcatenatesTexts)
{
    // Only the T-SQL libraries are run, since "+" between texts is their reading; ORALIB is not
    // checked here.
    for (const char *lib : { "SQLLIB", "SYBLIB" }) {
        for (const Case &c : additions)
            EXPECT_EQ(outcome(lib, QString::fromUtf8(c.sql)).toStdString(), c.transactSql)
                << lib << ": " << c.what;
    }
    // The literal stays a literal.
    EXPECT_EQ(outcome("SQLLIB", "SELECT 'a + b'").toStdString(), "a + b");
}

} // namespace
