// Oracle's ORDER BY sorts NULLs last (first when descending), which the translation says for each
// term; a term that can never be NULL goes without it, so that an index can give the order.

#include "common/dm_fixture.h"
#include "dm/dialect.h"
#include "dm/pcdsql.h"

#include <gtest/gtest.h>

namespace {

using dm::Dialect;
using dm::TranslationContext;

TEST(OracleNulls, OnlyATermThatCanNeverBeNullGoesWithoutThem)
{
    const struct {
        const char *sql;
        const char *orderBy; // the translation from its ORDER BY on
    } cases[] = {
        // FOLDER_ITEM.SYSTEM_ID is declared NOT NULL, its other columns are not.
        { "SELECT SYSTEM_ID, DISPLAYNAME FROM DOCS2.FOLDER_ITEM WHERE PARENT = 7 ORDER BY "
          "DISPLAYNAME, SYSTEM_ID",
            "ORDER BY DISPLAYNAME NULLS LAST, SYSTEM_ID" },
        { "SELECT SYSTEM_ID FROM FOLDER_ITEM ORDER BY SYSTEM_ID DESC", "ORDER BY SYSTEM_ID DESC" },
        { "SELECT I.SYSTEM_ID FROM DOCS2.FOLDER_ITEM I ORDER BY I.SYSTEM_ID ASC",
            "ORDER BY I.SYSTEM_ID ASC" },
        { "SELECT DISTINCT FOLDER_ITEM.SYSTEM_ID FROM DOCS2.FOLDER_ITEM GROUP BY PARENT ORDER BY "
          "FOLDER_ITEM.SYSTEM_ID",
            "ORDER BY FOLDER_ITEM.SYSTEM_ID" },
        { "SELECT SYSTEM_ID FROM DOCS2.FOLDER_ITEM ORDER BY DOCNUMBER",
            "ORDER BY DOCNUMBER NULLS LAST" },
        { "SELECT SYSTEM_ID FROM DOCS2.FOLDER_ITEM ORDER BY SYSTEM_ID + 0",
            "ORDER BY SYSTEM_ID + 0 NULLS LAST" },
        { "SELECT SYSTEM_ID FROM OTHER.FOLDER_ITEM ORDER BY SYSTEM_ID",
            "ORDER BY SYSTEM_ID NULLS LAST" },
        { "SELECT SYSTEM_ID FROM DOCS2.PROFILE ORDER BY SYSTEM_ID",
            "ORDER BY SYSTEM_ID NULLS LAST" },
        // An output column of that name comes first.
        { "SELECT \"NEXT\" AS SYSTEM_ID FROM DOCS2.FOLDER_ITEM ORDER BY SYSTEM_ID",
            "ORDER BY SYSTEM_ID NULLS LAST" },
        { "SELECT SYSTEM_ID, \"NEXT\" system_id FROM DOCS2.FOLDER_ITEM ORDER BY SYSTEM_ID",
            "ORDER BY SYSTEM_ID NULLS LAST" },
        { "SELECT \"NEXT\" 'SYSTEM_ID' FROM DOCS2.FOLDER_ITEM ORDER BY SYSTEM_ID",
            "ORDER BY SYSTEM_ID NULLS LAST" },
        { "SELECT (SELECT MAX(SYSTEM_ID) FROM DOCS2.FOLDER_ITEM WHERE 1 = 0) SYSTEM_ID FROM "
          "DOCS2.FOLDER_ITEM ORDER BY SYSTEM_ID",
            "ORDER BY SYSTEM_ID NULLS LAST" },
        // The column of a table on the outer side of a join, or of another part of the statement.
        { "SELECT B.SYSTEM_ID FROM DOCS2.FOLDER_ITEM A, DOCS2.FOLDER_ITEM B WHERE A.\"NEXT\" = "
          "B.SYSTEM_ID(+) ORDER BY B.SYSTEM_ID",
            "ORDER BY B.SYSTEM_ID NULLS LAST" },
        { "SELECT B.SYSTEM_ID FROM DOCS2.FOLDER_ITEM A LEFT OUTER JOIN DOCS2.FOLDER_ITEM B ON "
          "B.SYSTEM_ID = A.\"NEXT\" ORDER BY B.SYSTEM_ID",
            "ORDER BY B.SYSTEM_ID NULLS LAST" },
        { "SELECT SYSTEM_ID FROM DOCS2.FOLDER_ITEM UNION SELECT \"NEXT\" FROM DOCS2.FOLDER_ITEM "
          "ORDER BY SYSTEM_ID",
            "ORDER BY SYSTEM_ID NULLS LAST" },
        { "SELECT SYSTEM_ID FROM (SELECT SYSTEM_ID FROM DOCS2.FOLDER_ITEM) ORDER BY SYSTEM_ID",
            "ORDER BY SYSTEM_ID NULLS LAST" },
        { "SELECT PARENT FROM DOCS2.FOLDER_ITEM WHERE SYSTEM_ID IN (SELECT SYSTEM_ID FROM "
          "DOCS2.FOLDER_ITEM ORDER BY SYSTEM_ID)",
            "ORDER BY SYSTEM_ID NULLS LAST)" },
    };
    TranslationContext context;
    context.dialect = Dialect::Oracle;
    context.owner = QStringLiteral("DOCS2");
    context.notNullColumn = [](const QString &schema, const QString &table, const QString &column) {
        return (schema.isEmpty() || schema == QLatin1String("DOCS2"))
            && table == QLatin1String("FOLDER_ITEM") && column == QLatin1String("SYSTEM_ID");
    };
    for (const auto &c : cases) {
        const dm::Translation t = dm::translate(QString::fromLatin1(c.sql), context);
        ASSERT_EQ(t.statements.size(), 1) << c.sql;
        const QString sent = t.statements[0];
        EXPECT_EQ(sent.mid(sent.lastIndexOf(QLatin1String("ORDER BY"))).toStdString(), c.orderBy)
            << c.sql;
    }
}

// Whether a column can be NULL is read from the library as it is now: a table made again with the
// column nullable sorts its NULLs last, through the same statement text.
TEST(OracleNulls, FollowTheTableAsItIsNow)
{
    dmtest::DmFixture dm { { { "ORALIB", 2, "DOCS2" } } };
    auto sql = dm.sql("ORALIB");
    const QString statement
        = QStringLiteral("SELECT SYSTEM_ID FROM DOCS2.NUMBERS ORDER BY SYSTEM_ID");
    dm.exec("ORALIB",
        "CREATE TABLE DOCS2.NUMBERS (SYSTEM_ID INT NOT NULL); INSERT INTO DOCS2.NUMBERS VALUES "
        "(2), (1)");
    ASSERT_EQ(sql->Execute(statement), 0) << dmtest::why(*sql);
    EXPECT_EQ(dmtest::rowsOf(*sql), (QStringList { "1", "2" }));
    sql->ReleaseResults();
    dm.exec("ORALIB",
        "DROP TABLE DOCS2.NUMBERS; CREATE TABLE DOCS2.NUMBERS (SYSTEM_ID INT); INSERT INTO "
        "DOCS2.NUMBERS VALUES (NULL), (1)");
    ASSERT_EQ(sql->Execute(statement), 0) << dmtest::why(*sql);
    EXPECT_EQ(dmtest::rowsOf(*sql), (QStringList { "1", "<null>" }));
}

} // namespace
