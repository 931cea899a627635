// The dialect gate, the T-SQL session statements and the engines' catalogues.

#include "dialect_scratch.h"

#include <gtest/gtest.h>

using namespace dm;
using dm::test::ScratchLibrary;

namespace {

const Dialect transactSqlDialects[] = { Dialect::SqlServer, Dialect::Sybase };

struct GateCase {
    const char *sql;
    SqlErrorKind kind;
};

// T-SQL forms an Oracle library refuses.
const GateCase oracleRefuses[] = {
    { "SELECT [NEXT] FROM DOCSADM.FOLDER_ITEM", SqlErrorKind::Syntax },
    { "SELECT P.USER_ID FROM DOCSADM.PEOPLE P, DOCSADM.SECURITY S "
      "WHERE P.SYSTEM_ID =* S.PERSONORGROUP",
        SqlErrorKind::Syntax },
    { "SELECT P.USER_ID FROM DOCSADM.PEOPLE P, DOCSADM.SECURITY S "
      "WHERE S.PERSONORGROUP *= P.SYSTEM_ID",
        SqlErrorKind::Syntax },
    { "set dateformat mdy", SqlErrorKind::Syntax },
    { "SP_DBOPTION DMDB,'QUOTED_IDENTIFIER'", SqlErrorKind::Syntax },
    { "select count(*) from sysobjects where sysstat & 0xf = 3", SqlErrorKind::InvalidObject },
    { "SELECT COUNT(*) FROM DOCSADM.PROFILE WHERE SYSTEM_ID = object_id('DOCSADM.PROFILE')",
        SqlErrorKind::Syntax },
    { "SELECT SUBSTRING(DOCNAME, 1, 60) FROM DOCSADM.PROFILE", SqlErrorKind::Syntax },
};

// Oracle forms a SQL Server or Sybase library refuses.
const GateCase transactSqlRefuses[] = {
    { "SELECT P.USER_ID FROM DOCSADM.PEOPLE P, DOCSADM.SECURITY S "
      "WHERE P.SYSTEM_ID (+) = S.PERSONORGROUP",
        SqlErrorKind::Syntax },
    { "DELETE FROM DOCSADM.ACTIVITYLOG WHERE START_DATE = TO_DATE('14-NOV-2020', 'DD-MON-RRRR')",
        SqlErrorKind::Syntax },
    { "SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = 'PROFILE'", SqlErrorKind::InvalidObject },
    { "SELECT SUBSTR(DOCNAME, 1, 60) FROM DOCSADM.PROFILE", SqlErrorKind::Syntax },
};

TEST(DialectGate, OracleRefusesTransactSqlForms)
{
    ScratchLibrary lib(Dialect::Oracle);
    for (const GateCase &c : oracleRefuses) {
        SCOPED_TRACE(c.sql);
        const auto r = lib.run(QString::fromUtf8(c.sql));
        ASSERT_TRUE(r.error);
        EXPECT_EQ(*r.error, c.kind);
        EXPECT_FALSE(r.translation.errorDetail.isEmpty());
    }
}

TEST(DialectGate, TransactSqlRefusesOracleForms)
{
    for (Dialect d : transactSqlDialects) {
        ScratchLibrary lib(d);
        for (const GateCase &c : transactSqlRefuses) {
            SCOPED_TRACE(c.sql);
            const auto r = lib.run(QString::fromUtf8(c.sql));
            ASSERT_TRUE(r.error);
            EXPECT_EQ(*r.error, c.kind);
        }
    }
}

// Each dialect's own forms run (the ones SQLite takes as they stand).
TEST(DialectGate, OwnFormsRun)
{
    ScratchLibrary oracle(Dialect::Oracle);
    oracle.exec("INSERT INTO DOCSADM.PROFILE VALUES (1, 10, 'Report', 0)");
    for (const char *sql : { "SELECT \"NEXT\" FROM DOCSADM.FOLDER_ITEM",
             "SELECT SUBSTR(DOCNAME, 1, 3) FROM DOCSADM.PROFILE",
             "SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = 'PROFILE'" }) {
        SCOPED_TRACE(sql);
        const auto r = oracle.run(QString::fromUtf8(sql));
        EXPECT_TRUE(r.ok()) << r.sqliteError.toStdString();
    }
    for (Dialect d : transactSqlDialects) {
        ScratchLibrary lib(d);
        lib.exec("INSERT INTO DOCSADM.PROFILE VALUES (1, 10, 'Report', 0)");
        for (const char *sql :
            { "SELECT [NEXT] FROM DOCSADM.FOLDER_ITEM", "SELECT \"NEXT\" FROM DOCSADM.FOLDER_ITEM",
                "SELECT SUBSTRING(DOCNAME, 1, 3) FROM DOCSADM.PROFILE;",
                "select count(*) from sysobjects\r\nwhere id = "
                "object_id('DOCSADM.PROFILE') \r\nand sysstat & 0xf = 3 " }) {
            SCOPED_TRACE(sql);
            const auto r = lib.run(QString::fromUtf8(sql));
            EXPECT_TRUE(r.ok()) << r.sqliteError.toStdString();
        }
    }
}

// Text literals are values: whatever they hold passes untouched on either dialect.
TEST(DialectGate, LiteralsAreNotSql)
{
    const QString sql = QStringLiteral(
        "UPDATE DOCSADM.PROFILE SET DOCNAME = 'It''s (+) =* [x] TO_DATE( SUBSTR( sysobjects "
        "ALL_TABLES object_id( ; set dateformat dmy -- /*' WHERE DOCNUMBER = 10");
    for (Dialect d : { Dialect::Oracle, Dialect::SqlServer, Dialect::Sybase }) {
        ScratchLibrary lib(d);
        lib.exec("INSERT INTO DOCSADM.PROFILE VALUES (1, 10, 'Report', 0)");
        const auto r = lib.run(sql);
        ASSERT_TRUE(r.ok()) << r.sqliteError.toStdString();
        EXPECT_EQ(r.translation.statements, QStringList { sql });
        EXPECT_EQ(lib.rows("SELECT DOCNAME FROM DOCSADM.PROFILE")[0][0],
            "It's (+) =* [x] TO_DATE( SUBSTR( sysobjects ALL_TABLES object_id( ; set "
            "dateformat dmy -- /*");
    }
}

TEST(DialectGate, CommentsAreNotSql)
{
    ScratchLibrary lib(Dialect::SqlServer);
    const auto r = lib.run("SELECT COUNT(*) /* TO_DATE( (+) */ FROM DOCSADM.PROFILE -- ALL_TABLES");
    EXPECT_TRUE(r.ok()) << r.sqliteError.toStdString();
}

TEST(DialectGate, OneStatementOnly)
{
    ScratchLibrary sqlServer(Dialect::SqlServer);
    EXPECT_EQ(sqlServer.run("SELECT 1; DELETE FROM DOCSADM.PROFILE").error, SqlErrorKind::Syntax);
    EXPECT_TRUE(sqlServer.run("SELECT 1 ; ").ok());
    ScratchLibrary oracle(Dialect::Oracle);
    EXPECT_EQ(oracle.run("SELECT 1; DELETE FROM DOCSADM.PROFILE").error, SqlErrorKind::Syntax);
    // Oracle refuses even a closing semicolon in a single statement.
    EXPECT_EQ(oracle.run("SELECT 1;").error, SqlErrorKind::Syntax);
}

TEST(DialectGate, BrokenTextIsASyntaxError)
{
    ScratchLibrary lib(Dialect::SqlServer);
    for (const char *sql : { "SELECT 'open", "SELECT [open", "SELECT 1 /* open", "", "  \r\n " }) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(lib.run(QString::fromUtf8(sql)).error, SqlErrorKind::Syntax);
    }
}

TEST(SetDateFormat, ChangesTheSessionOrderOnTransactSql)
{
    for (Dialect d : transactSqlDialects) {
        TranslationContext context;
        context.dialect = d;
        const struct {
            const char *sql;
            DateFormat format;
        } cases[] = { { "set dateformat mdy", DateFormat::MonthDayYear },
            { "SET DATEFORMAT DMY", DateFormat::DayMonthYear },
            { "set dateformat 'dmy'", DateFormat::DayMonthYear } };
        for (const auto &c : cases) {
            const Translation t = translate(QString::fromUtf8(c.sql), context);
            ASSERT_FALSE(t.error) << c.sql;
            EXPECT_EQ(t.newDateFormat, c.format);
            EXPECT_TRUE(t.statements.isEmpty());
        }
        EXPECT_EQ(translate("set dateformat ymd", context).error, SqlErrorKind::Other);
        EXPECT_EQ(translate("set dateformat", context).error, SqlErrorKind::Syntax);
    }
}

TEST(DbOption, ReportsQuotedIdentifier)
{
    for (Dialect d : transactSqlDialects) {
        TranslationContext context;
        context.dialect = d;
        context.databaseName = "DMDB";
        for (bool on : { true, false }) {
            context.quotedIdentifier = on;
            for (const char *sql : { "SP_DBOPTION DMDB,'QUOTED_IDENTIFIER'",
                     "exec sp_dboption 'dmdb', 'quoted identifier'" }) {
                const Translation t = translate(QString::fromUtf8(sql), context);
                ASSERT_FALSE(t.error) << sql;
                ASSERT_TRUE(t.syntheticRows);
                const std::vector<QStringList> expected { { "quoted identifier",
                    on ? "on" : "off" } };
                EXPECT_EQ(*t.syntheticRows, expected);
            }
        }
        EXPECT_EQ(translate("SP_DBOPTION OTHERDB,'QUOTED_IDENTIFIER'", context).error,
            SqlErrorKind::InvalidObject);
        EXPECT_EQ(translate("SP_DBOPTION DMDB,'ANSI_NULLS'", context).error, SqlErrorKind::Other);
        EXPECT_EQ(
            translate("SP_DBOPTION DMDB 'QUOTED_IDENTIFIER'", context).error, SqlErrorKind::Syntax);
    }
}

TEST(Catalogue, SysobjectsFindsTablesAndTriggersOfTheOwner)
{
    for (Dialect d : transactSqlDialects) {
        ScratchLibrary lib(d);
        lib.exec("CREATE TRIGGER DOCSADM.T1 AFTER INSERT ON PEOPLE BEGIN SELECT 1; END");
        const struct {
            const char *name;
            int kind;
            const char *count;
        } cases[] = {
            { "DOCSADM.PROFILE", 3, "1" },
            { "PROFILE", 3, "1" },
            { "[DOCSADM].[PROFILE]", 3, "1" },
            { "docsadm.profile", 3, "1" },
            { "OTHER.PROFILE", 3, "0" },
            { "DOCSADM.KEST_SETTINGS", 3, "0" },
            { "DOCSADM.T1", 8, "1" },
            { "T1", 3, "0" },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const auto r = lib.run(QStringLiteral("select count(*) from sysobjects \r\nwhere id = "
                                                  "object_id('%1') \r\nand sysstat & 0xf = %2 ")
                                       .arg(c.name)
                                       .arg(c.kind));
            ASSERT_TRUE(r.ok()) << r.sqliteError.toStdString();
            EXPECT_EQ(r.rows[0][0], c.count);
        }
        EXPECT_EQ(lib.rows("SELECT type FROM sysobjects WHERE name = 'T1'")[0][0], "TR");
        EXPECT_EQ(lib.rows("SELECT type FROM sysobjects WHERE name = 'PROFILE'")[0][0], "U");
    }
}

TEST(Catalogue, AllTablesListsTheOwnersTables)
{
    ScratchLibrary lib(Dialect::Oracle, "LIBOWNER");
    const QString count = "SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = 'KEST_SETTINGS'";
    EXPECT_EQ(lib.run(count).rows[0][0], "0");
    lib.exec("CREATE TABLE LIBOWNER.KEST_SETTINGS (MASTER_KEY TEXT)");
    EXPECT_EQ(lib.run(count).rows[0][0], "1");
    EXPECT_EQ(lib.run("SELECT OWNER FROM ALL_TABLES WHERE TABLE_NAME = 'PROFILE'").rows[0][0],
        "LIBOWNER");
}

} // namespace
