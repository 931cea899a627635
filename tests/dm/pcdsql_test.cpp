/*
 * Exercises the DM SQL object through a fixture of four libraries of different engines, and each
 * test gets a fresh fixture with SetUp run on it. The object is used in a fixed order: Execute
 * sends one statement and, on success, leaves its result with row 1 current. ColumnValue reads
 * that row by 1-based column, NextRow and SetRow move through the rows, and ReleaseResults drops
 * the result. RowsProcessed, ErrorCode and ErrorText describe the last Execute, not earlier ones.
 * Faults are armed on the fixture's server or in the global fault list, then cleared or reset once
 * the case that needs them is done.
 */
#include "common/dm_fixture.h"
#include "dm/clock.h"
#include "dm/dm_objects.h"
#include "dm/pcdsql.h"

#include <gtest/gtest.h>

namespace {

using dm::PCDSQL;

using dmtest::why;

// One library of each kind; the SQL Server one holds three forms.
class PcdsqlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library's own form has a number below 101, so with it SQLLIB's FORMS then holds four
        // rows. Later tests count on that 4 and on 103's name being NULL.
        dm.exec("SQLLIB", "INSERT INTO DOCSADM.FORMS VALUES (101, 'A'), (102, 'B'), (103, NULL)");
    }

    // Each entry gives a library name, the engine code EngineCode reports and, optionally, the
    // owner of its tables and a dialect. ORALIB's tables sit under DOCS2, and ZEROLIB reports code
    // 0 while answering in the Oracle dialect.
    dmtest::DmFixture dm { { { "SQLLIB", 1 }, { "ORALIB", 2, "DOCS2" }, { "SYBLIB", 6 },
        { "ZEROLIB", 0, "DOCSADM", dm::Dialect::Oracle } } };
};

// Trace of the steps: the insert makes 101 to 104, so "> 102" changes 103 and 104 (2) and "> 100"
// changes all four (4). The SELECT and CREATE report 0 rather than the count before them, and an
// update that matches nothing reports 0.
TEST_F(PcdsqlTest, RowsProcessedCountsOnlyTheLastChange)
{
    auto sql = dm.sql("SQLLIB");
    const struct {
        const char *statement;
        qint32 rowsProcessed;
    } steps[] = {
        { "INSERT INTO DOCSADM.FORMS (SYSTEM_ID, FORM_NAME) VALUES (104, 'D')", 1 },
        { "UPDATE DOCSADM.FORMS SET FORM_NAME = 'X' WHERE SYSTEM_ID > 102", 2 },
        { "SELECT * FROM DOCSADM.FORMS", 0 },
        { "UPDATE DOCSADM.FORMS SET FORM_NAME = 'Y' WHERE SYSTEM_ID > 100", 4 },
        { "CREATE TABLE DOCSADM.EXTRA (SYSTEM_ID INT)", 0 },
        { "DELETE FROM DOCSADM.FORMS WHERE SYSTEM_ID = 104", 1 },
        { "UPDATE DOCSADM.FORMS SET FORM_NAME = 'Z' WHERE SYSTEM_ID = 999", 0 },
        { "DELETE FROM DOCSADM.FORMS WHERE SYSTEM_ID >= 102", 2 },
    };
    for (const auto &s : steps) {
        EXPECT_EQ(sql->Execute(s.statement), 0) << s.statement << why(*sql);
        EXPECT_EQ(sql->RowsProcessed(), s.rowsProcessed) << s.statement;
    }
    ASSERT_EQ(sql->Execute("UPDATE DOCSADM.FORMS SET FORM_NAME = 'W'"), 0);
    EXPECT_EQ(sql->RowsProcessed(), 2); // 101 and the library's own form
    // Text in the integer key fails, and a failed Execute resets RowsProcessed to 0 instead of
    // keeping the 2 of the update before it.
    EXPECT_NE(sql->Execute("UPDATE DOCSADM.FORMS SET SYSTEM_ID = 'text'"), 0);
    EXPECT_EQ(sql->RowsProcessed(), 0);
}

// Rows and columns are both 1-based, and Execute alone makes row 1 current: the first ColumnValue
// reads 101 with no NextRow before it.
TEST_F(PcdsqlTest, ResultIsReadByPositionRowByRow)
{
    auto sql = dm.sql("SQLLIB");
    ASSERT_EQ(sql->Execute("SELECT SYSTEM_ID, FORM_NAME FROM DOCSADM.FORMS WHERE SYSTEM_ID > 100 "
                           "ORDER BY SYSTEM_ID"),
        0)
        << why(*sql);
    EXPECT_EQ(sql->RowsReturned(), 3);
    EXPECT_EQ(sql->ColumnCount(), 2);
    // An integer column comes back as a QVariant of type Int, not as text.
    EXPECT_EQ(sql->ColumnValue(1).typeId(), QMetaType::Int);
    EXPECT_EQ(sql->ColumnValue(1).toInt(), 101);
    EXPECT_EQ(sql->ColumnValue(2).toString(), "A");
    // NextRow returns 1 when it moved to another row and 0 once it passes the last one. After that
    // no row is current, so reads give an invalid value.
    EXPECT_EQ(sql->NextRow(), 1);
    EXPECT_EQ(sql->ColumnValue(2).toString(), "B");
    EXPECT_EQ(sql->NextRow(), 1);
    // NULL is an empty value that reads as "" and as 0.
    EXPECT_FALSE(sql->ColumnValue(2).isValid());
    EXPECT_EQ(sql->ColumnValue(2).toString(), "");
    EXPECT_EQ(sql->ColumnValue(2).toInt(), 0);
    EXPECT_EQ(sql->NextRow(), 0);
    EXPECT_FALSE(sql->ColumnValue(1).isValid());
    // SetRow jumps to an absolute row and returns 0. Row 4 of a 3-row result is refused with a
    // nonzero result.
    EXPECT_EQ(sql->SetRow(2), 0);
    EXPECT_EQ(sql->ColumnValue(1).toInt(), 102);
    // With a row current, a column outside 1..ColumnCount raises DMError. With no current row, the
    // same read returns an empty value instead.
    EXPECT_THROW(sql->ColumnValue(3), dm::DMError);
    EXPECT_THROW(sql->ColumnValue(0), dm::DMError);
    EXPECT_NE(sql->SetRow(4), 0);
    // ReleaseResults drops the result, after which the counts read 0 and every read gives an
    // invalid value.
    EXPECT_EQ(sql->ReleaseResults(), 0);
    EXPECT_EQ(sql->RowsReturned(), 0);
    EXPECT_FALSE(sql->ColumnValue(1).isValid());
}

// One SQL object reads results of changing widths one after another: each value is read where its
// own result put it, and a released result leaves nothing behind.
TEST_F(PcdsqlTest, EachResultIsReadAtItsOwnWidth)
{
    // Sybase, where the database option comes back as rows the object makes itself.
    dm.exec("SYBLIB", "INSERT INTO DOCSADM.FORMS VALUES (101, 'A'), (102, 'B'), (103, NULL)");
    // The three rows added just before are the only ones over 100 here, so SYBLIB's FORMS holds
    // four rows like SQLLIB's.
    auto sql = dm.sql("SYBLIB");
    const struct {
        const char *statement;
        qint32 columns;
        QStringList rows;
    } results[] = {
        { "SELECT SYSTEM_ID, FORM_NAME, SYSTEM_ID * 2 FROM DOCSADM.FORMS WHERE SYSTEM_ID > 100 "
          "ORDER BY SYSTEM_ID",
            3, { "101|A|202", "102|B|204", "103|<null>|206" } },
        { "SELECT FORM_NAME FROM DOCSADM.FORMS WHERE SYSTEM_ID > 101 ORDER BY SYSTEM_ID", 1,
            { "B", "<null>" } },
        { "SP_DBOPTION SYBLIB,'QUOTED_IDENTIFIER'", 2, { "quoted identifier|on" } },
        { "SELECT SYSTEM_ID, FORM_NAME FROM DOCSADM.FORMS WHERE SYSTEM_ID = 0", 2, {} },
        { "UPDATE DOCSADM.FORMS SET FORM_NAME = FORM_NAME WHERE SYSTEM_ID > 100", 0, {} },
        { "SELECT count(*), max(SYSTEM_ID) FROM DOCSADM.FORMS WHERE SYSTEM_ID > 100", 2,
            { "3|103" } },
    };
    // The list runs twice. The first pass leaves each result in place until the next Execute
    // replaces it; the second calls ReleaseResults after each. In both, a narrower result must not
    // read values left by a wider one.
    for (const bool released : { false, true }) {
        for (const auto &r : results) {
            SCOPED_TRACE(r.statement);
            ASSERT_EQ(sql->Execute(r.statement), 0) << why(*sql);
            EXPECT_EQ(sql->ColumnCount(), r.columns);
            // rowsOf gives one string per row, with columns joined by '|' and NULL shown as
            // <null>.
            EXPECT_EQ(dmtest::rowsOf(*sql), r.rows);
            // Only results with rows are probed past their last column, because with no current
            // row an out-of-range read returns empty instead of raising.
            if (!r.rows.isEmpty()) {
                // Moving to the last row first checks the bound against the result's own width.
                // Column 4 raises on the 3-column result, and column 2 raises on the 1-column one.
                EXPECT_EQ(sql->SetRow(qint32(r.rows.size())), 0);
                EXPECT_THROW(sql->ColumnValue(r.columns + 1), dm::DMError);
            }
            if (released) {
                EXPECT_EQ(sql->ReleaseResults(), 0);
                EXPECT_EQ(sql->RowsReturned(), 0);
                EXPECT_EQ(sql->ColumnCount(), 0);
                // After a release even row 1 is refused, and NextRow reports no move.
                EXPECT_NE(sql->SetRow(1), 0);
                EXPECT_EQ(sql->NextRow(), 0);
                EXPECT_FALSE(sql->ColumnValue(1).isValid());
            }
        }
    }

    // A result larger than the room the object keeps, then a small one.
    const char *large = "SELECT a.SYSTEM_ID, h.SYSTEM_ID FROM DOCSADM.FORMS a, DOCSADM.FORMS b, "
                        "DOCSADM.FORMS c, DOCSADM.FORMS d, DOCSADM.FORMS e, DOCSADM.FORMS f, "
                        "DOCSADM.FORMS g, DOCSADM.FORMS h ORDER BY a.SYSTEM_ID, h.SYSTEM_ID";
    // Eight copies of the four-row table multiply to 4^8 = 65536 rows of two columns.
    ASSERT_EQ(sql->Execute(large), 0) << why(*sql);
    ASSERT_EQ(sql->RowsReturned(), 65536);
    // Ordered by a then h, the last row pairs the largest numbers, so its second column is 103.
    ASSERT_EQ(sql->SetRow(65536), 0);
    EXPECT_EQ(sql->ColumnValue(2).toInt(), 103);
    EXPECT_EQ(sql->ReleaseResults(), 0);
    EXPECT_FALSE(sql->ColumnValue(1).isValid());
    // The small two-row result read right after must match the first pass exactly, with nothing of
    // the large one left.
    ASSERT_EQ(sql->Execute(results[1].statement), 0) << why(*sql);
    EXPECT_EQ(dmtest::rowsOf(*sql), results[1].rows);
}

// A connection lost while a result is read: the read it hits raises, the reads before and after
// it give their values.
TEST_F(PcdsqlTest, ALostConnectionRaisesAtTheReadItHits)
{
    auto sql = dm.sql("SQLLIB");
    dm::SqlFaultInjection &faults = dm.server()->faults();
    const QStringList expected { "101", "A", "102", "B", "103", "<null>" };
    // hit counts reads in row order, two per row: 1 and 2 fall on both columns of the first row, 5
    // and 6 on those of the last.
    for (const int hit : { 1, 2, 5, 6 }) {
        SCOPED_TRACE(hit);
        ASSERT_EQ(sql->Execute("SELECT SYSTEM_ID, FORM_NAME FROM DOCSADM.FORMS WHERE SYSTEM_ID > "
                               "100 ORDER BY SYSTEM_ID"),
            0)
            << why(*sql);
        // Armed after Execute with hit - 1, the fault lets that many reads pass and raises on the
        // next one, which the catch checks through reads == hit.
        faults.raiseColumnValue(1, hit - 1);
        QStringList read;
        int reads = 0;
        for (qint32 row = 1; row <= 3; ++row) {
            // SetRow must still succeed on every row, even after a read has raised, so one lost
            // read does not end the result.
            ASSERT_EQ(sql->SetRow(row), 0);
            for (qint32 column = 1; column <= 2; ++column) {
                ++reads;
                try {
                    const QVariant v = sql->ColumnValue(column);
                    read << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
                } catch (const dm::DMError &e) {
                    EXPECT_EQ(reads, hit);
                    // The raised error carries the injected code, which tells it apart from an
                    // error of the engine.
                    EXPECT_EQ(e.number(), dm::injectedReadCode);
                    read << QStringLiteral("lost");
                }
            }
        }
        // expected lists the six values row by row. withLoss swaps only the hit-th value for
        // "lost", so every other read must still give its value.
        QStringList withLoss = expected;
        withLoss[hit - 1] = QStringLiteral("lost");
        EXPECT_EQ(read, withLoss);
    }
}

TEST_F(PcdsqlTest, NoCurrentRowReadsEmptyWithoutRaising)
{
    auto sql = dm.sql("SQLLIB");
    ASSERT_EQ(sql->Execute("SELECT FORM_NAME FROM DOCSADM.FORMS WHERE SYSTEM_ID = 0"), 0);
    EXPECT_EQ(sql->RowsReturned(), 0);
    EXPECT_EQ(sql->ColumnCount(), 1);
    // An empty result still has its column count. With no current row, any column, even 7 of 1,
    // reads an invalid value without raising.
    EXPECT_FALSE(sql->ColumnValue(1).isValid());
    EXPECT_FALSE(sql->ColumnValue(7).isValid());
    EXPECT_EQ(sql->NextRow(), 0);
    ASSERT_EQ(sql->Execute("SELECT FORM_NAME FROM DOCSADM.FORMS"), 0);
    // A failed Execute leaves no result behind: the rows of the successful SELECT before it are
    // gone too.
    ASSERT_NE(sql->Execute("SELECT FORM_NAME FROM DOCSADM.NOSUCH"), 0);
    EXPECT_EQ(sql->RowsReturned(), 0);
    EXPECT_FALSE(sql->ColumnValue(1).isValid());
}

TEST_F(PcdsqlTest, ASecondStatementIsAnErrorAndNothingRuns)
{
    auto sql = dm.sql("SQLLIB");
    EXPECT_NE(sql->Execute("DELETE FROM DOCSADM.FORMS WHERE SYSTEM_ID = 101; "
                           "DELETE FROM DOCSADM.FORMS WHERE SYSTEM_ID = 102"),
        0);
    // 102 is the syntax error code. The count stays 4, so the first DELETE did not run either.
    EXPECT_EQ(sql->ErrorCode(), 102) << why(*sql);
    EXPECT_EQ(dm.value("SQLLIB", "SELECT count(*) FROM DOCSADM.FORMS").toInt(), 4);
    // A text of only blanks holds no statement and is refused.
    EXPECT_NE(sql->Execute("   "), 0);
    // A trailing semicolon followed by a line comment and a line break still counts as one
    // statement. It deletes row 101, so RowsProcessed is 1.
    EXPECT_EQ(sql->Execute("DELETE FROM DOCSADM.FORMS WHERE SYSTEM_ID = 101; -- done\r\n"), 0)
        << why(*sql);
    EXPECT_EQ(sql->RowsProcessed(), 1);
}

// The SQL object keeps what it prepared for a text; sent again after a change, the text means
// what it means then.
TEST_F(PcdsqlTest, ATextSentAgainMeansWhatItMeansNow)
{
    auto sql = dm.sql("SQLLIB");
    const char *forms = "SELECT * FROM DOCSADM.FORMS WHERE SYSTEM_ID = 101";
    ASSERT_EQ(sql->Execute(forms), 0) << why(*sql);
    // The column count of the first run, taken before the table changes.
    const qint32 columns = sql->ColumnCount();
    ASSERT_EQ(sql->Execute(forms), 0) << why(*sql);
    dm.exec("SQLLIB", "ALTER TABLE DOCSADM.FORMS ADD COLUMN EXTRA TEXT DEFAULT 'x'");
    ASSERT_EQ(sql->Execute(forms), 0) << why(*sql);
    EXPECT_EQ(sql->ColumnCount(), columns + 1) << "a column another connection added";
    // The added column is the last field of the row, and its default 'x' is filled in for the row
    // that already existed.
    EXPECT_EQ(dmtest::rowsOf(*sql).value(0).section(u'|', -1), "x");

    const char *table = "SELECT * FROM DOCSADM.SCRATCH";
    ASSERT_EQ(sql->Execute("CREATE TABLE DOCSADM.SCRATCH (A INT)"), 0) << why(*sql);
    ASSERT_EQ(sql->Execute(table), 0) << why(*sql);
    ASSERT_EQ(sql->Execute(table), 0) << why(*sql);
    ASSERT_EQ(sql->Execute("DROP TABLE DOCSADM.SCRATCH"), 0) << why(*sql);
    // The object itself dropped the table, and the text it ran twice before now fails with 208.
    EXPECT_NE(sql->Execute(table), 0) << "a table the SQL object dropped";
    EXPECT_EQ(sql->ErrorCode(), 208) << why(*sql);
    ASSERT_EQ(sql->Execute("CREATE TABLE DOCSADM.SCRATCH (A INT, B INT)"), 0) << why(*sql);
    ASSERT_EQ(sql->Execute("INSERT INTO DOCSADM.SCRATCH VALUES (1, 2)"), 0) << why(*sql);
    ASSERT_EQ(sql->Execute(table), 0) << why(*sql);
    // Made again with two columns, the same text returns both.
    EXPECT_EQ(dmtest::rowsOf(*sql), QStringList { "1|2" }) << "the table made again";

    // A failed statement is kept as well: it reports the same error again, then succeeds once
    // its cause is gone.
    const char *insert = "INSERT INTO DOCSADM.FORMS (SYSTEM_ID, FORM_NAME) VALUES (101, 'again')";
    // 101 already exists, so both attempts fail with 2627; the kept text reports the error again
    // on the second try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_NE(sql->Execute(insert), 0);
        EXPECT_EQ(sql->ErrorCode(), 2627) << why(*sql);
        EXPECT_TRUE(sql->ErrorText().contains("Cannot insert duplicate key")) << why(*sql);
    }
    // The delete runs outside the object. The kept insert then succeeds and changes one row.
    dm.exec("SQLLIB", "DELETE FROM DOCSADM.FORMS WHERE SYSTEM_ID = 101");
    EXPECT_EQ(sql->Execute(insert), 0) << why(*sql);
    EXPECT_EQ(sql->RowsProcessed(), 1);

    // A text of two statements is never kept as its first one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each attempt fails with 102, and row 102 is still there afterwards, so the DELETE never
        // ran on its own.
        EXPECT_NE(sql->Execute("DELETE FROM DOCSADM.FORMS WHERE SYSTEM_ID = 102; SELECT 1"), 0);
        EXPECT_EQ(sql->ErrorCode(), 102) << why(*sql);
    }
    EXPECT_EQ(dm.value("SQLLIB", "SELECT count(*) FROM DOCSADM.FORMS WHERE SYSTEM_ID = 102"), 1);
}

TEST_F(PcdsqlTest, ErrorsLookLikeTheEngines)
{
    const struct {
        const char *library;
        const char *statement;
        qint32 code;
        const char *text;
    } cases[] = {
        { "SQLLIB", "SELECT * FROM DOCSADM.X", 208,
            "[DM][ODBC SQL Server Driver][SQL Server]Invalid object name 'DOCSADM.X'." },
        { "SQLLIB", "SELECT * FROM OTHER.PROFILE", 208,
            "[DM][ODBC SQL Server Driver][SQL Server]Invalid object name 'OTHER.PROFILE'." },
        { "SYBLIB", "SELECT * FROM DOCSADM.X", 208,
            "[DM][ODBC Sybase Driver][Sybase]Invalid object name 'DOCSADM.X'." },
        { "ORALIB", "SELECT * FROM DOCS2.X", 942,
            "[DM][ODBC Oracle Driver][Oracle]ORA-00942: table or view does not exist" },
        { "SQLLIB", "SELECT NOPE FROM DOCSADM.FORMS", 207,
            "[DM][ODBC SQL Server Driver][SQL Server]Invalid column name 'NOPE'." },
        { "ORALIB", "SELECT NOPE FROM DOCS2.FORMS", 904,
            "[DM][ODBC Oracle Driver][Oracle]ORA-00904: \"NOPE\": invalid identifier" },
        { "SQLLIB", "SELECT FROM WHERE", 102, nullptr },
        { "SQLLIB", "INSERT INTO DOCSADM.FORMS VALUES (101, 'again')", 2627, nullptr },
        { "ORALIB", "INSERT INTO DOCS2.PEOPLE (SYSTEM_ID, USER_ID) VALUES (1, 'OPERATOR')", 1,
            nullptr },
        { "SQLLIB", "INSERT INTO DOCSADM.SECURITY (THING) VALUES (1)", 515,
            "[DM][ODBC SQL Server Driver][SQL Server]Cannot insert the value NULL into column "
            "'ACCESSRIGHTS', table 'SQLLIB.DOCSADM.SECURITY'; column does not allow nulls. INSERT "
            "fails." },
        { "ORALIB", "INSERT INTO DOCS2.SECURITY (THING) VALUES (1)", 1400,
            "[DM][ODBC Oracle Driver][Oracle]ORA-01400: cannot insert NULL into "
            "(\"DOCS2\".\"SECURITY\".\"ACCESSRIGHTS\")" },
        { "SQLLIB", "UPDATE DOCSADM.FORMS SET SYSTEM_ID = 3000000000", 8115, nullptr },
        { "SQLLIB", "INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID, START_DATE) VALUES (1, 'never')",
            241,
            "[DM][ODBC SQL Server Driver][SQL Server]Conversion failed when converting date and/or "
            "time from character string." },
        { "SQLLIB", "SELECT nosuchfunction(1)", 195, nullptr },
    };
    // Each case takes a new SQL object for its library, so no earlier error carries over.
    for (const auto &c : cases) {
        auto sql = dm.sql(c.library);
        EXPECT_NE(sql->Execute(c.statement), 0) << c.statement;
        EXPECT_EQ(sql->ErrorCode(), c.code) << c.statement << ": " << why(*sql);
        // For cases with a null text only the code is checked.
        if (c.text) {
            EXPECT_EQ(sql->ErrorText().toStdString(), c.text);
        }
        // A successful statement right after the failure must clear both the code and the text.
        // The owner is looked up so that ORALIB's table is read under DOCS2.
        EXPECT_EQ(sql->Execute(QString("SELECT count(*) FROM %1.FORMS")
                                   .arg(dm.server()->installation().library(c.library)->owner)),
            0);
        EXPECT_EQ(sql->ErrorCode(), 0);
        EXPECT_EQ(sql->ErrorText(), "");
    }
}

// RAISE(ABORT, ...) is SQLite trigger syntax and fails the INSERT with the given message. The code
// is taken from that message: ORA-01422 gives 1422, the subquery text gives 512, and "something
// else" gives 50000.
TEST_F(PcdsqlTest, ErrorsRaisedByTriggersKeepTheEnginesNumber)
{
    const struct {
        const char *library;
        const char *owner;
        const char *message;
        qint32 code;
    } cases[] = {
        { "ORALIB", "DOCS2", "ORA-01422: exact fetch returns more than requested number of rows",
            1422 },
        { "SQLLIB", "DOCSADM", "Subquery returned more than 1 value. This is not permitted.", 512 },
        { "SQLLIB", "DOCSADM", "something else", 50000 },
    };
    for (const auto &c : cases) {
        dm.exec(c.library,
            QString("CREATE TRIGGER %1.FAILS AFTER INSERT ON FORMS BEGIN "
                    "SELECT RAISE(ABORT, '%2'); END")
                .arg(c.owner, c.message));
        auto sql = dm.sql(c.library);
        EXPECT_NE(sql->Execute(QString("INSERT INTO %1.FORMS VALUES (500, 'x')").arg(c.owner)), 0);
        EXPECT_EQ(sql->ErrorCode(), c.code) << why(*sql);
        // The message stands at the end of the text, after the engine's "[DM][ODBC ..." prefix.
        EXPECT_TRUE(sql->ErrorText().endsWith(c.message)) << why(*sql);
        EXPECT_TRUE(sql->ErrorText().startsWith("[DM][ODBC ")) << why(*sql);
        // Dropping the trigger lets the next SQLLIB case create one of the same name.
        dm.exec(c.library, QString("DROP TRIGGER %1.FAILS").arg(c.owner));
    }
}

TEST_F(PcdsqlTest, RunsOnlyUnderAValidTokenInTheBoundLibrary)
{
    auto server = dm.server();
    // Made straight from the server, the object has no token yet, so Execute fails with
    // notLoggedInCode and NextKey returns 0.
    auto sql = PCDSQL::create(server);
    ASSERT_TRUE(sql);
    sql->SetLibrary("SQLLIB");
    const QString statement = "SELECT count(*) FROM DOCSADM.FORMS";
    EXPECT_NE(sql->Execute(statement), 0);
    EXPECT_EQ(sql->ErrorCode(), dm::notLoggedInCode);
    EXPECT_EQ(sql->NextKey("SYSTEMKEY"), 0);
    // A token the server never issued is refused too.
    sql->SetDST("made-up");
    EXPECT_NE(sql->Execute(statement), 0);

    const QString token = server->logIn();
    sql->SetDST(token);
    EXPECT_EQ(sql->Execute(statement), 0) << why(*sql);
    // The token never appears in the error text, neither after success nor after the failure that
    // follows logOut.
    EXPECT_FALSE(sql->ErrorText().contains(token));
    server->logOut(token);
    EXPECT_NE(sql->Execute(statement), 0);
    EXPECT_FALSE(sql->ErrorText().contains(token));

    sql->SetDST(server->logIn());
    // An unknown library fails with a nonzero ErrorCode while EngineCode stays 0.
    sql->SetLibrary("NOLIB");
    EXPECT_NE(sql->Execute(statement), 0);
    EXPECT_NE(sql->ErrorCode(), 0);
    EXPECT_EQ(sql->EngineCode(), 0);
    // The name is taken in any case; the session's current library does not matter.
    server->installation().setCurrentLibrary("ORALIB");
    // "sqllib" is matched to SQLLIB regardless of case. The bound library, not the session's
    // current ORALIB, is the one used, and its FORMS holds 4 rows.
    sql->SetLibrary("sqllib");
    EXPECT_EQ(sql->Execute(statement), 0) << why(*sql);
    EXPECT_EQ(sql->ColumnValue(1).toInt(), 4);
}

// The fixture's SQL objects and the factory's objects talk to one server: a token of either
// serves both.
TEST_F(PcdsqlTest, FixtureAndFactoryShareTheServer)
{
    // The application object is made through the factory by its class name.
    auto app = dm::createObject<dm::DMApplication>(dm::applicationClass);
    ASSERT_TRUE(app);
    EXPECT_EQ(dm.server(), dm::currentServer());
    auto sql = dm.sql("SQLLIB");
    // The fixture's SQL object accepts the application's token.
    sql->SetDST(app->DST());
    EXPECT_EQ(sql->Execute("SELECT count(*) FROM DOCSADM.FORMS"), 0) << why(*sql);
    // The factory's PCDSQL, given a token from the fixture's server, runs in the same SQLLIB.
    auto made = dm::createObject<PCDSQL>(dm::sqlClass);
    ASSERT_TRUE(made);
    made->SetDST(dm.server()->logIn());
    made->SetLibrary("SQLLIB");
    EXPECT_EQ(made->Execute("SELECT count(*) FROM DOCSADM.FORMS"), 0) << why(*made);
}

TEST_F(PcdsqlTest, EngineCodeIsTheConfiguredOne)
{
    const std::pair<const char *, qint32> cases[]
        = { { "SQLLIB", 1 }, { "ORALIB", 2 }, { "SYBLIB", 6 }, { "ZEROLIB", 0 } };
    // EngineCode reports the number set in the fixture, even 0.
    for (const auto &[library, code] : cases)
        EXPECT_EQ(dm.sql(library)->EngineCode(), code) << library;
    // A library reporting 0 still speaks its real dialect.
    auto sql = dm.sql("ZEROLIB");
    // 942 is the Oracle missing-table code, where SQL Server reports 208.
    EXPECT_NE(sql->Execute("SELECT * FROM DOCSADM.X"), 0);
    EXPECT_EQ(sql->ErrorCode(), 942);
}

TEST_F(PcdsqlTest, NextKeyLeavesTheResultAlone)
{
    auto sql = dm.sql("SQLLIB");
    ASSERT_EQ(sql->Execute("UPDATE DOCSADM.FORMS SET FORM_NAME = 'Q' WHERE SYSTEM_ID < 103"), 0);
    ASSERT_EQ(sql->Execute("SELECT SYSTEM_ID FROM DOCSADM.FORMS ORDER BY SYSTEM_ID"), 0);
    // Row 1 is current after Execute, so NextRow moves to row 2. That is 101, because the
    // library's own form sorts first.
    ASSERT_EQ(sql->NextRow(), 1);
    // The new key is positive, and no FORMS row uses it yet.
    const qint32 key = sql->NextKey("SYSTEMKEY");
    EXPECT_GT(key, 0);
    EXPECT_EQ(dm.value("SQLLIB", "SELECT count(*) FROM DOCSADM.FORMS WHERE SYSTEM_ID = ?1", { key })
                  .toInt(),
        0);
    // NextKey neither moved the row nor dropped the result: it still reads 101 and still has 4
    // rows.
    EXPECT_EQ(sql->ColumnValue(1).toInt(), 101);
    EXPECT_EQ(sql->RowsReturned(), 4);
    // An unknown key name yields 0.
    EXPECT_EQ(sql->NextKey("OTHERKEY"), 0);
}

TEST_F(PcdsqlTest, KeepsNoReadTransactionOpenBetweenCalls)
{
    auto sql = dm.sql("SQLLIB");
    // The result is not released before the checkpoint runs.
    ASSERT_EQ(sql->Execute("SELECT * FROM DOCSADM.FORMS"), 0);
    dm.exec("SQLLIB", "INSERT INTO DOCSADM.FORMS VALUES (200, 'new')");
    // A full checkpoint needs every reader gone.
    const auto result = dm.rows("SQLLIB", "PRAGMA DOCSADM.wal_checkpoint(TRUNCATE)");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0][0].toInt(), 0) << "a reader blocked the checkpoint";
    ASSERT_EQ(sql->Execute("SELECT count(*) FROM DOCSADM.FORMS"), 0);
    // Count 5 includes row 200, written by another connection.
    EXPECT_EQ(sql->ColumnValue(1).toInt(), 5);
}

TEST_F(PcdsqlTest, InjectedFaults)
{
    // Creation fails at the factory, once.
    dm::faults::reset();
    dm::faults::injectFault(
        { dm::faults::Call::Create, dm::faults::Outcome::Nothing, dm::sqlClass, 0, 1 });
    // The first creation fails as injected and the second succeeds, so the fault is spent after
    // one call.
    EXPECT_FALSE(dm::createObject<PCDSQL>(dm::sqlClass));
    EXPECT_TRUE(dm::createObject<PCDSQL>(dm::sqlClass));
    dm::faults::reset();

    auto server = dm.server();
    dm::SqlFaultInjection &faults = server->faults();
    auto sql = dm.sql("SQLLIB");
    const qint32 notLoaded = qint32(0x80010105);
    // The fault matches "delete" whatever its case and fires once. The SELECT runs normally, the
    // DELETE returns 5 and removes nothing (the count stays 4), and the next DELETE runs.
    faults.failExecute(
        { .result = 5, .errorCode = notLoaded, .errorText = "not loaded" }, "delete", 1);
    EXPECT_EQ(sql->Execute("SELECT count(*) FROM DOCSADM.FORMS"), 0);
    EXPECT_EQ(sql->Execute("DELETE FROM DOCSADM.FORMS"), 5);
    EXPECT_EQ(sql->ErrorCode(), notLoaded);
    // The code is kept as a negative 32-bit value.
    EXPECT_LT(sql->ErrorCode(), 0);
    EXPECT_EQ(sql->ErrorText(), "not loaded");
    EXPECT_EQ(dm.value("SQLLIB", "SELECT count(*) FROM DOCSADM.FORMS").toInt(), 4);
    EXPECT_EQ(sql->Execute("DELETE FROM DOCSADM.FORMS WHERE SYSTEM_ID = 101"), 0) << "only once";

    // Error code 9 with the statement run: the caller counts it as done.
    faults.failExecute({ .result = 1, .errorCode = 9, .errorText = {}, .runsStatement = true });
    // Execute returns 1 with code 9, yet the statement ran: the count reads 3, because 101 was
    // deleted above.
    EXPECT_EQ(sql->Execute("SELECT count(*) FROM DOCSADM.FORMS"), 1);
    EXPECT_EQ(sql->ErrorCode(), 9);
    EXPECT_EQ(sql->ColumnValue(1).toInt(), 3);
    faults.clear();

    // Two NextKey calls fail with 0, and the third returns a key.
    faults.failNextKey(2);
    EXPECT_EQ(sql->NextKey("SYSTEMKEY"), 0);
    EXPECT_EQ(sql->NextKey("SYSTEMKEY"), 0);
    EXPECT_GT(sql->NextKey("SYSTEMKEY"), 0);

    dm::FixedClock clock;
    dm::setClock(&clock);
    const QDateTime start = clock.now();
    // The delay applies only to statements matching "UPDATE" and moves the fixed clock on by 7
    // seconds.
    faults.delayExecute(clock, 7, "UPDATE");
    EXPECT_EQ(sql->Execute("SELECT 1"), 0);
    EXPECT_EQ(clock.now(), start);
    EXPECT_EQ(sql->Execute("UPDATE DOCSADM.FORMS SET FORM_NAME = 'x'"), 0);
    EXPECT_EQ(start.secsTo(clock.now()), 7);
    // The fixed clock is unset before it goes out of scope.
    dm::setClock(nullptr);
}

} // namespace
