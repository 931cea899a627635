// Outer joins in the WHERE clause, Oracle's (+) and T-SQL's *= / =*, run on a library.

#include "common/dm_fixture.h"
#include "dm/pcdsql.h"

#include <gtest/gtest.h>

using namespace dm;

namespace {

using dmtest::rowsOf;
using dmtest::why;

// The trustees of folder 500: a person, a group, and an ID that is neither (its row stays, with
// both names empty); folder 501's trustee must not show.
class OuterJoins : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *lib : { "SQLLIB", "SYBLIB", "ORALIB" }) {
            fixture.exec(lib,
                "INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, AUTHOR, TYPIST) "
                "VALUES (9050, 500, 1, 1), (9051, 501, 1, 1)");
            fixture.exec(lib,
                "INSERT INTO DOCSADM.PEOPLE (SYSTEM_ID, USER_ID) VALUES "
                "(9010, 'ALICE'), (9011, 'BOB')");
            fixture.exec(lib,
                "INSERT INTO DOCSADM.GROUPS (SYSTEM_ID, GROUP_ID) VALUES "
                "(9020, 'STAFF')");
            fixture.exec(lib,
                "INSERT INTO DOCSADM.SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) "
                "VALUES (9010, 255, 9050), (9020, 63, 9050), (9099, 7, 9050), "
                "(9011, 45, 9051)");
        }
    }

    // Runs a query on a library and returns its rows in order.
    QStringList query(const char *lib, const QString &statement)
    {
        auto sql = fixture.sql(lib);
        EXPECT_EQ(sql->Execute(statement), 0) << statement.toStdString() << " " << why(*sql);
        return rowsOf(*sql);
    }

    dmtest::DmFixture fixture { { { "SQLLIB", 1 }, { "SYBLIB", 6 }, { "ORALIB", 2 } } };
};

const QStringList allTrustees { "ALICE|<null>|255", "<null>|STAFF|63", "<null>|<null>|7" };

// The trustee query of security inheritance, as the system writes it for each engine.
QString trusteeQuery(const QString &outerJoin)
{
    return QStringLiteral("SELECT P.USER_ID, G.GROUP_ID, S.ACCESSRIGHTS FROM DOCSADM.SECURITY S, "
                          "DOCSADM.PEOPLE P, DOCSADM.GROUPS G, DOCSADM.PROFILE R WHERE "
                          "(P.SYSTEM_ID%1S.PERSONORGROUP AND G.SYSTEM_ID%1S.PERSONORGROUP AND "
                          "S.THING = R.SYSTEM_ID) AND R.DOCNUMBER = 500 ORDER BY 3 DESC")
        .arg(outerJoin);
}

// The same query with ANSI joins, as the SQL Server and Sybase kinds get it.
const QString ansiTrusteeQuery
    = "SELECT P.USER_ID, G.GROUP_ID, S.ACCESSRIGHTS FROM DOCSADM.SECURITY S INNER JOIN "
      "DOCSADM.PROFILE R ON S.THING = R.SYSTEM_ID LEFT OUTER JOIN DOCSADM.PEOPLE P ON "
      "P.SYSTEM_ID = S.PERSONORGROUP LEFT OUTER JOIN DOCSADM.GROUPS G ON G.SYSTEM_ID = "
      "S.PERSONORGROUP WHERE R.DOCNUMBER = 500 ORDER BY 3 DESC";

TEST_F(OuterJoins, TrusteeQueryKeepsRowsWithoutPersonOrGroup)
{
    EXPECT_EQ(query("ORALIB", trusteeQuery(" (+) = ")), allTrustees);
    EXPECT_EQ(query("SYBLIB", trusteeQuery(" =* ")), allTrustees);
    for (const char *lib : { "SQLLIB", "SYBLIB", "ORALIB" })
        EXPECT_EQ(query(lib, ansiTrusteeQuery), allTrustees) << lib;
}

// SQL Server reads "=*" and "*=" only at compatibility level 80, which no current version offers.
TEST_F(OuterJoins, SqlServerRefusesTheOldMarks)
{
    auto sql = fixture.sql("SQLLIB");
    for (const QString &statement :
        { trusteeQuery(" =* "),
            trusteeQuery(" (+) = ")
                .replace("P.SYSTEM_ID (+) = S.PERSONORGROUP", "S.PERSONORGROUP *= P.SYSTEM_ID")
                .replace("G.SYSTEM_ID (+) = S.PERSONORGROUP", "S.PERSONORGROUP *= G.SYSTEM_ID") }) {
        SCOPED_TRACE(statement.toStdString());
        EXPECT_NE(sql->Execute(statement), 0);
        EXPECT_EQ(sql->ErrorCode(), 4147);
        EXPECT_TRUE(sql->ErrorText().startsWith(
            "[DM][ODBC SQL Server Driver][SQL Server]The query uses non-ANSI outer join operators"))
            << why(*sql);
    }
}

TEST_F(OuterJoins, OtherWritingsOfTheSameJoin)
{
    const QString select = "SELECT P.USER_ID, G.GROUP_ID, S.ACCESSRIGHTS FROM ";
    const QString order = " ORDER BY 3 DESC";
    const struct {
        const char *lib;
        const char *rest; // FROM list and WHERE clause
    } cases[] = {
        // The optional tables first in the FROM list; the mark on the right-hand side.
        { "ORALIB",
            "DOCSADM.PEOPLE P, DOCSADM.GROUPS G, DOCSADM.SECURITY S, DOCSADM.PROFILE R "
            "WHERE S.PERSONORGROUP = P.SYSTEM_ID(+) AND S.PERSONORGROUP = G.SYSTEM_ID ( + ) "
            "AND S.THING = R.SYSTEM_ID AND R.DOCNUMBER = 500" },
        // T-SQL's left form: the star on the side whose rows are kept.
        { "SYBLIB",
            "DOCSADM.SECURITY S, DOCSADM.PEOPLE P, DOCSADM.GROUPS G, DOCSADM.PROFILE R "
            "WHERE S.PERSONORGROUP *= P.SYSTEM_ID AND S.PERSONORGROUP*=G.SYSTEM_ID "
            "AND ((S.THING = R.SYSTEM_ID) AND R.DOCNUMBER BETWEEN 500 AND 500)" },
        // Qualified with the owner and the table name.
        { "SYBLIB",
            "DOCSADM.SECURITY, DOCSADM.PEOPLE P, DOCSADM.GROUPS G, DOCSADM.PROFILE R "
            "WHERE P.SYSTEM_ID =* DOCSADM.SECURITY.PERSONORGROUP AND G.SYSTEM_ID =* "
            "SECURITY.PERSONORGROUP AND SECURITY.THING = R.SYSTEM_ID AND R.DOCNUMBER = 500" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rest);
        QString statement = select + QString::fromLatin1(c.rest) + order;
        if (QByteArray(c.rest).startsWith("DOCSADM.SECURITY,"))
            statement.replace("S.ACCESSRIGHTS", "SECURITY.ACCESSRIGHTS");
        EXPECT_EQ(query(c.lib, statement), allTrustees);
    }
}

// A condition on the optional table alone: Oracle applies it after the join unless it carries the
// mark; the T-SQL engines apply it as part of the outer join.
TEST_F(OuterJoins, RestrictionsOnTheOptionalTable)
{
    const QString base = "SELECT P.USER_ID, S.ACCESSRIGHTS FROM DOCSADM.SECURITY S, "
                         "DOCSADM.PEOPLE P WHERE S.THING = 9050 AND %1 ORDER BY 2 DESC";
    const QStringList joined { "ALICE|255", "<null>|63", "<null>|7" };
    EXPECT_EQ(
        query("ORALIB", base.arg("P.SYSTEM_ID (+) = S.PERSONORGROUP AND P.USER_ID = 'ALICE'")),
        QStringList { "ALICE|255" });
    EXPECT_EQ(
        query("ORALIB", base.arg("P.SYSTEM_ID (+) = S.PERSONORGROUP AND P.USER_ID (+) = 'ALICE'")),
        joined);
    EXPECT_EQ(
        query("ORALIB", base.arg("P.SYSTEM_ID (+) = S.PERSONORGROUP AND P.USER_ID (+) = 'BOB'")),
        (QStringList { "<null>|255", "<null>|63", "<null>|7" }));
    EXPECT_EQ(query("SYBLIB", base.arg("P.SYSTEM_ID =* S.PERSONORGROUP AND P.USER_ID = 'ALICE'")),
        joined);
}

// What the rewrite cannot turn into LEFT JOINs fails as a syntax error, never runs otherwise.
TEST(OuterJoinRefusals, UnmappableFormsAreSyntaxErrors)
{
    const QString from = "SELECT P.USER_ID FROM DOCSADM.SECURITY S, DOCSADM.PEOPLE P ";
    const struct {
        Dialect dialect;
        const char *rest;
    } cases[] = {
        { Dialect::Oracle, "WHERE P.SYSTEM_ID (+) = S.PERSONORGROUP OR S.THING = 1" },
        { Dialect::Oracle, "WHERE (P.SYSTEM_ID (+) = S.PERSONORGROUP OR S.THING = 1) AND 1 = 1" },
        { Dialect::Oracle, "WHERE P.SYSTEM_ID (+) = S.PERSONORGROUP (+)" },
        { Dialect::Oracle,
            "WHERE P.SYSTEM_ID (+) = S.PERSONORGROUP AND S.THING (+) = P.SYSTEM_ID" },
        { Dialect::Oracle, "WHERE SYSTEM_ID (+) = S.PERSONORGROUP" },
        { Dialect::Oracle, "WHERE X.SYSTEM_ID (+) = S.PERSONORGROUP" },
        { Dialect::Oracle, "WHERE P.SYSTEM_ID (+) = S.PERSONORGROUP AND S.THING (+) = 1" },
        { Dialect::Oracle, "WHERE NOT P.SYSTEM_ID (+) = S.PERSONORGROUP" },
        { Dialect::Oracle,
            "WHERE EXISTS (SELECT 1 FROM DOCSADM.GROUPS G WHERE G.SYSTEM_ID (+) = "
            "S.PERSONORGROUP)" },
        { Dialect::Oracle,
            "JOIN DOCSADM.GROUPS G ON 1 = 1 WHERE P.SYSTEM_ID (+) = S.PERSONORGROUP" },
        { Dialect::Oracle, "WHERE S.THING = 1 GROUP BY P.SYSTEM_ID (+)" },
        { Dialect::Oracle, "WHERE S.THING = 1 AND AND P.SYSTEM_ID (+) = S.PERSONORGROUP" },
        { Dialect::Sybase, "WHERE P.SYSTEM_ID =* S.PERSONORGROUP OR S.THING = 1" },
        { Dialect::Sybase, "WHERE P.SYSTEM_ID + S.THING =* S.PERSONORGROUP" },
        { Dialect::Sybase,
            "WHERE P.SYSTEM_ID =* S.PERSONORGROUP AND S.PERSONORGROUP =* P.SYSTEM_ID" },
        { Dialect::Sybase, "WHERE P.SYSTEM_ID =* S.PERSONORGROUP AND P.SYSTEM_ID *= S.THING" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rest);
        TranslationContext context;
        context.dialect = c.dialect;
        const Translation t = translate(from + QString::fromLatin1(c.rest), context);
        EXPECT_EQ(t.error, SqlErrorKind::Syntax) << t.statements.join(";").toStdString();
    }
}

} // namespace
