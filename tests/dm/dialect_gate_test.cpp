// The dialect gate, the T-SQL session statements and the engines' catalogues.

#include "common/dm_fixture.h"
#include "dm/pcdsql.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dm;

namespace {

// The two T-SQL engines. The tests that loop over this array expect the same verdict from SQL
// Server and from Sybase.
const Dialect transactSqlDialects[] = { Dialect::SqlServer, Dialect::Sybase };

// A statement paired with the error kind that translate must report for it when the statement is
// refused.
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

// What only the embedded database understands, refused in every dialect.
const GateCase embeddedOnly[] = {
    { "ATTACH DATABASE 'other.db' AS OTHER", SqlErrorKind::Syntax },
    { "attach 'other.db' as other", SqlErrorKind::Syntax },
    { "DETACH DATABASE DOCSADM", SqlErrorKind::Syntax },
    { "VACUUM", SqlErrorKind::Syntax },
    { "VACUUM DOCSADM INTO 'copy.db'", SqlErrorKind::Syntax },
    { "PRAGMA case_sensitive_like = OFF", SqlErrorKind::Syntax },
    { "REINDEX DOCSADM.PROFILE_UPPER_DOCNAME", SqlErrorKind::Syntax },
    { "SELECT name FROM DOCSADM.sqlite_master", SqlErrorKind::InvalidObject },
    { "SELECT COUNT(*) FROM sqlite_schema", SqlErrorKind::InvalidObject },
    { "SELECT sqlite_version()", SqlErrorKind::Syntax },
    { "SELECT name FROM pragma_table_info('PROFILE')", SqlErrorKind::Syntax },
    { "SELECT DOCNAME FROM DOCSADM.PROFILE WHERE DOCNUMBER = ?", SqlErrorKind::Syntax },
    { "SELECT DOCNAME FROM DOCSADM.PROFILE WHERE DOCNUMBER = ?1", SqlErrorKind::Syntax },
    { "SELECT DOCNAME FROM DOCSADM.PROFILE WHERE DOCNUMBER = :NUMBER", SqlErrorKind::Syntax },
    { "SELECT DOCNAME FROM DOCSADM.PROFILE WHERE DOCNUMBER = :1", SqlErrorKind::Syntax },
    { "SELECT DOCNAME FROM DOCSADM.PROFILE WHERE DOCNUMBER = @NUMBER", SqlErrorKind::Syntax },
    { "SELECT DOCNAME FROM DOCSADM.PROFILE WHERE DOCNUMBER = $NUMBER", SqlErrorKind::Syntax },
    { "SELECT @@ROWCOUNT", SqlErrorKind::Syntax },
};

using dmtest::why;

// Each of the three dialects must refuse every statement in embeddedOnly with its listed kind.
// Afterwards, the "||" operator is checked separately, because Oracle accepts it where the T-SQL
// dialects do not.
TEST(DialectGate, EveryDialectRefusesWhatOnlyTheEmbeddedDatabaseKnows)
{
    for (Dialect d : { Dialect::Oracle, Dialect::SqlServer, Dialect::Sybase }) {
        TranslationContext context;
        context.dialect = d;
        for (const GateCase &c : embeddedOnly) {
            // The trace names both the statement and the dialect, so a failure inside the nested
            // loops shows which pair broke.
            SCOPED_TRACE(std::string(c.sql) + " on " + dialectName(d).toStdString());
            const Translation t = translate(QString::fromUtf8(c.sql), context);
            EXPECT_EQ(t.error, c.kind);
            // An empty statement list means the refused text produces nothing that could be sent
            // to the engine.
            EXPECT_TRUE(t.statements.isEmpty());
        }
    }
    // "||" concatenates on Oracle; SQL Server and Sybase have no such operator.
    const QString concat = "SELECT DOCNAME || 'x' FROM DOCSADM.PROFILE";
    // One context is reused here, and only its dialect field is reassigned for each engine in the
    // loop below.
    TranslationContext context;
    context.dialect = Dialect::Oracle;
    // Oracle reports no error for the concatenation. The same text on either T-SQL dialect must
    // come back as a Syntax error.
    EXPECT_FALSE(translate(concat, context).error);
    for (Dialect d : transactSqlDialects) {
        context.dialect = d;
        EXPECT_EQ(translate(concat, context).error, SqlErrorKind::Syntax);
    }
}

// The gate decides before anything runs, whatever the library holds.
TEST(DialectGate, OracleRefusesTransactSqlForms)
{
    // No library is involved, so the refusal comes from translate alone, before anything runs.
    TranslationContext context;
    context.dialect = Dialect::Oracle;
    for (const GateCase &c : oracleRefuses) {
        SCOPED_TRACE(c.sql);
        const Translation t = translate(QString::fromUtf8(c.sql), context);
        EXPECT_EQ(t.error, c.kind);
        // A refusal must carry a readable detail message as well as its kind.
        EXPECT_FALSE(t.errorDetail.isEmpty());
        EXPECT_TRUE(t.statements.isEmpty());
    }
}

TEST(DialectGate, TransactSqlRefusesOracleForms)
{
    // A fresh context for each T-SQL dialect keeps settings from one pass out of the next.
    for (Dialect d : transactSqlDialects) {
        TranslationContext context;
        context.dialect = d;
        for (const GateCase &c : transactSqlRefuses) {
            SCOPED_TRACE(c.sql);
            const Translation t = translate(QString::fromUtf8(c.sql), context);
            EXPECT_EQ(t.error, c.kind);
            EXPECT_TRUE(t.statements.isEmpty());
        }
    }
}

// One library of each engine, each holding one profile.
class GatedLibraries : public ::testing::Test {
protected:
    // Each library gets exactly one PROFILE row, with DOCNUMBER 10. OneStatementOnly counts on
    // that single row, and LiteralsAreNotSql updates it by that number.
    void SetUp() override
    {
        for (const char *lib : { "SQLLIB", "SYBLIB", "ORALIB" })
            fixture.exec(lib,
                "INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, "
                "AUTHOR, TYPIST) VALUES (9001, 10, 'Report', 1, 1)");
    }

    // Three libraries, one per engine. Tests reach each of them by these names.
    dmtest::DmFixture fixture { { { "SQLLIB", 1 }, { "SYBLIB", 6 }, { "ORALIB", 2 } } };
};

// Each dialect's own forms of the gated constructs run.
TEST_F(GatedLibraries, OwnFormsRun)
{
    // Execute returns 0 on success. The why() text is appended only to explain a failure.
    auto oracle = fixture.sql("ORALIB");
    for (const char *sql : { "SELECT \"NEXT\" FROM DOCSADM.FOLDER_ITEM",
             "SELECT SUBSTR(DOCNAME, 1, 3) FROM DOCSADM.PROFILE",
             "SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = 'PROFILE'" })
        EXPECT_EQ(oracle->Execute(sql), 0) << sql << why(*oracle);
    for (const char *lib : { "SQLLIB", "SYBLIB" }) {
        auto sql = fixture.sql(lib);
        // Both T-SQL libraries must accept bracketed and double-quoted identifiers, a trailing
        // semicolon, and a sysobjects query split by CRLF line breaks with trailing spaces.
        for (const char *statement :
            { "SELECT [NEXT] FROM DOCSADM.FOLDER_ITEM", "SELECT \"NEXT\" FROM DOCSADM.FOLDER_ITEM",
                "SELECT SUBSTRING(DOCNAME, 1, 3) FROM DOCSADM.PROFILE;",
                "select count(*) from sysobjects\r\nwhere id = "
                "object_id('DOCSADM.PROFILE') \r\nand sysstat & 0xf = 3 " })
            EXPECT_EQ(sql->Execute(statement), 0) << lib << statement << why(*sql);
    }
}

// Text literals are values: whatever they hold passes untouched on either dialect.
TEST_F(GatedLibraries, LiteralsAreNotSql)
{
    // The value holds a sample of the constructs the gate refuses or rewrites, plus comment
    // openers and a quote. Finding it back unchanged shows the gate treats the literal's contents
    // as data.
    const QString value
        = "It's (+) =* *= [x] TO_DATE( SUBSTR( SUBSTRING( sysobjects ALL_TABLES "
          "object_id( ; set dateformat dmy -- /* ? :x @y $z || ATTACH sqlite_master";
    // Doubling each quote keeps the value one literal. For example, It's becomes 'It''s' in the
    // statement text.
    const QString sql = "UPDATE DOCSADM.PROFILE SET DOCNAME = '" + QString(value).replace("'", "''")
        + "' WHERE DOCNUMBER = 10";
    for (Dialect d : { Dialect::Oracle, Dialect::SqlServer, Dialect::Sybase }) {
        TranslationContext context;
        context.dialect = d;
        // Every dialect must return the UPDATE unchanged, as its only statement.
        EXPECT_EQ(translate(sql, context).statements, QStringList { sql });
    }
    for (const char *lib : { "SQLLIB", "SYBLIB", "ORALIB" }) {
        auto pcd = fixture.sql(lib);
        // ASSERT stops here on failure, since reading the value back after a failed update would
        // mean nothing.
        ASSERT_EQ(pcd->Execute(sql), 0) << why(*pcd);
        // The read-back compares with the unescaped value, so the doubled quote must have been
        // stored as a single one.
        EXPECT_EQ(fixture.value(lib, "SELECT DOCNAME FROM DOCSADM.PROFILE").toString(), value);
    }
}

// What current servers refuse and accept, each with its own error: "=*" only on Sybase, LIMIT not
// on SQL Server or Oracle, several rows of VALUES and "AS" before a table's alias not on Oracle;
// TO_DATE's language argument and the unseparated T-SQL date everywhere they belong.
TEST_F(GatedLibraries, WhatCurrentServersRefuse)
{
    // For each statement there is one expected error code per engine, where 0 means accepted. The
    // cases cover the gaps named in the comment above, each with that engine's own code.
    const struct {
        const char *sql;
        int sqlServer, sybase, oracle; // error codes, 0: accepted
    } cases[] = {
        { "SELECT P.DOCNAME FROM DOCSADM.PROFILE P, DOCSADM.PEOPLE U WHERE P.AUTHOR =* U.SYSTEM_ID",
            4147, 0, 900 },
        { "SELECT DOCNAME FROM DOCSADM.PROFILE LIMIT 1", 102, 0, 933 },
        { "SELECT DOCNAME FROM DOCSADM.PROFILE WHERE DOCNUMBER = 10 ORDER BY DOCNAME LIMIT 1", 102,
            0, 933 },
        { "INSERT INTO DOCSADM.PEOPLE (SYSTEM_ID, USER_ID) VALUES (9101, 'A1'), (9102, 'A2')", 0, 0,
            933 },
        { "INSERT INTO DOCSADM.PEOPLE (SYSTEM_ID, USER_ID) VALUES (9103, 'A3')", 0, 0, 0 },
        { "SELECT P.DOCNAME FROM DOCSADM.PROFILE AS P", 0, 0, 933 },
        { "SELECT P.DOCNAME FROM DOCSADM.PEOPLE U, DOCSADM.PROFILE AS P WHERE P.AUTHOR = 1", 0, 0,
            933 },
        { "SELECT P.DOCNAME FROM DOCSADM.PROFILE P JOIN DOCSADM.PEOPLE AS U ON U.SYSTEM_ID = "
          "P.AUTHOR",
            0, 0, 933 },
        { "SELECT X.N FROM (SELECT DOCNAME AS N FROM DOCSADM.PROFILE) AS X", 0, 0, 933 },
        { "SELECT P.DOCNAME AS NAME FROM DOCSADM.PROFILE P", 0, 0, 0 },
        { "SELECT X.N FROM (SELECT DOCNAME AS N FROM DOCSADM.PROFILE) X", 0, 0, 0 },
        { "SELECT COUNT(*) FROM DOCSADM.ACTIVITYLOG WHERE START_DATE = '20201114'", 0, 0, 1861 },
        { "SELECT COUNT(*) FROM DOCSADM.ACTIVITYLOG WHERE START_DATE = TO_DATE('14-Nov-2020', "
          "'DD-MON-YYYY', 'NLS_DATE_LANGUAGE = AMERICAN')",
            102, 102, 0 },
    };
    for (const auto &c : cases) {
        // The first element is spelled as std::pair so the braced list deduces one element type,
        // which the structured binding then splits into lib and code.
        for (const auto &[lib, code] : { std::pair { "SQLLIB", c.sqlServer },
                 { "SYBLIB", c.sybase }, { "ORALIB", c.oracle } }) {
            SCOPED_TRACE(std::string(lib) + ": " + c.sql);
            auto sql = fixture.sql(lib);
            EXPECT_EQ(sql->Execute(c.sql), code) << why(*sql);
            // For Oracle's 933, the whole error text is checked as well, including the driver
            // prefix.
            if (code == 933) {
                EXPECT_EQ(sql->ErrorText(),
                    "[DM][ODBC Oracle Driver][Oracle]ORA-00933: SQL command not properly ended");
            }
        }
    }
}

// Refused statements change nothing: no file is made, the library stays as it was.
TEST_F(GatedLibraries, NoFileOutsideTheInstallation)
{
    // The paths sit in a temporary directory outside any library, and the directory is removed
    // when this object goes out of scope.
    QTemporaryDir elsewhere;
    const QString attached = elsewhere.filePath("attached.db");
    const QString copy = elsewhere.filePath("copy.db");
    for (const char *lib : { "SQLLIB", "SYBLIB", "ORALIB" }) {
        auto sql = fixture.sql(lib);
        for (const QString &statement :
            { "ATTACH DATABASE '" + attached + "' AS X", "VACUUM DOCSADM INTO '" + copy + "'",
                QStringLiteral("PRAGMA DOCSADM.journal_mode = DELETE") }) {
            // Each statement must fail on every engine, as shown by the non-zero return.
            EXPECT_NE(sql->Execute(statement), 0) << lib << " " << statement.toStdString();
            // The code depends on the engine: 900 for the Oracle library, 102 for the two T-SQL
            // libraries.
            EXPECT_EQ(sql->ErrorCode(), std::string(lib) == "ORALIB" ? 900 : 102);
        }
        // These checks run after each library's statements, so a file created by any one library
        // fails the test.
        EXPECT_FALSE(QFileInfo::exists(attached));
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(fixture.value(lib, "PRAGMA DOCSADM.journal_mode").toString(), "wal");
    }
}

// Both comments hold forms that the SQL Server gate refuses, so success shows that comment text is
// skipped.
TEST_F(GatedLibraries, CommentsAreNotSql)
{
    auto sql = fixture.sql("SQLLIB");
    EXPECT_EQ(
        sql->Execute("SELECT COUNT(*) /* TO_DATE( (+) */ FROM DOCSADM.PROFILE -- ALL_TABLES"), 0)
        << why(*sql);
}

// A second statement is an error, never run nor dropped silently.
TEST_F(GatedLibraries, OneStatementOnly)
{
    for (const char *lib : { "SQLLIB", "ORALIB" }) {
        auto sql = fixture.sql(lib);
        // The statement as a whole must fail. The count of 1 afterwards proves the DELETE after
        // the semicolon never ran.
        EXPECT_NE(sql->Execute("SELECT 1; DELETE FROM DOCSADM.PROFILE"), 0);
        EXPECT_EQ(fixture.value(lib, "SELECT COUNT(*) FROM DOCSADM.PROFILE").toInt(), 1);
    }
    auto sqlServer = fixture.sql("SQLLIB");
    // A single trailing semicolon, even with spaces around it, is accepted on SQL Server.
    EXPECT_EQ(sqlServer->Execute("SELECT 1 ; "), 0) << why(*sqlServer);
    // Oracle refuses even a closing semicolon in a single statement.
    auto oracle = fixture.sql("ORALIB");
    EXPECT_NE(oracle->Execute("SELECT 1;"), 0);
}

// An unclosed string, bracket, quoted identifier or block comment is a Syntax error, and so is
// empty or whitespace-only text.
TEST(DialectGate, BrokenTextIsASyntaxError)
{
    // The context stays at its default dialect.
    TranslationContext context;
    for (const char *sql :
        { "SELECT 'open", "SELECT [open", "SELECT \"open", "SELECT 1 /* open", "", "  \r\n " }) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(translate(QString::fromUtf8(sql), context).error, SqlErrorKind::Syntax);
    }
}

// On both T-SQL dialects, SET DATEFORMAT produces no statement to run. It returns the new session
// date order in newDateFormat instead, accepting either letter case and a quoted argument.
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
        // An order not in the table above is refused with Other, while a missing argument is a
        // Syntax error.
        EXPECT_EQ(translate("set dateformat ymd", context).error, SqlErrorKind::Other);
        EXPECT_EQ(translate("set dateformat", context).error, SqlErrorKind::Syntax);
    }
}

// Sybase's sp_dboption is answered by translate itself, as synthetic rows built from
// context.quotedIdentifier. Both call spellings must give the same row, and 'dmdb' matches DMDB
// despite the case difference.
TEST(DbOption, ReportsQuotedIdentifier)
{
    {
        TranslationContext context;
        context.dialect = Dialect::Sybase;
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
        // Another database name is InvalidObject, an option other than quoted identifier is Other,
        // and a missing comma is Syntax.
        EXPECT_EQ(translate("SP_DBOPTION OTHERDB,'QUOTED_IDENTIFIER'", context).error,
            SqlErrorKind::InvalidObject);
        EXPECT_EQ(translate("SP_DBOPTION DMDB,'ANSI_NULLS'", context).error, SqlErrorKind::Other);
        EXPECT_EQ(
            translate("SP_DBOPTION DMDB 'QUOTED_IDENTIFIER'", context).error, SqlErrorKind::Syntax);
    }
}

// SQL Server 2012 removed SP_DBOPTION; DATABASEPROPERTYEX reads the option there.
TEST(DbOption, SqlServerReadsQuotedIdentifierAsADatabaseProperty)
{
    // A second library created with quoted identifiers off, so that DATABASEPROPERTYEX can be
    // shown reporting 0.
    dmtest::LibrarySpec off { "OFFLIB", 1 };
    off.quotedIdentifier = false;
    dmtest::DmFixture fixture { { { "SQLLIB", 1 }, off } };
    auto sql = fixture.sql("SQLLIB");
    for (const char *statement : { "SP_DBOPTION SQLLIB,'QUOTED_IDENTIFIER'",
             "exec sp_dboption 'SQLLIB', 'quoted identifier'" }) {
        // SQL Server answers error 2812. The message names the procedure exactly as the statement
        // spelled it.
        EXPECT_EQ(sql->Execute(statement), 2812) << statement;
        // section(']', -1) keeps only the text after the last bracket, which drops the driver and
        // server prefix.
        EXPECT_EQ(sql->ErrorText().section(']', -1).toStdString(),
            QStringLiteral("Could not find stored procedure '%1'.")
                .arg(QString::fromLatin1(statement).section(' ', 0, 0).startsWith("exec")
                        ? "sp_dboption"
                        : "SP_DBOPTION")
                .toStdString());
    }
    // Database name and property name match regardless of case. An unknown database or an
    // unsupported property yields NULL, which rowsOf shows as "<null>".
    const struct {
        const char *arguments;
        const char *value; // as text; "<null>" for NULL
    } cases[] = {
        { "'SQLLIB', 'IsQuotedIdentifiersEnabled'", "1" },
        { "'sqllib', 'isquotedidentifiersenabled'", "1" },
        { "'OTHERDB', 'IsQuotedIdentifiersEnabled'", "<null>" },
        { "'SQLLIB', 'IsAnsiNullsEnabled'", "<null>" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_EQ(sql->Execute(QStringLiteral("SELECT DATABASEPROPERTYEX(%1)").arg(c.arguments)), 0)
            << why(*sql);
        EXPECT_EQ(dmtest::rowsOf(*sql), QStringList { QString::fromLatin1(c.value) });
    }
    // A column passed as the database argument is refused.
    EXPECT_NE(sql->Execute("SELECT DATABASEPROPERTYEX(DOCNAME, 'IsQuotedIdentifiersEnabled') FROM "
                           "DOCSADM.PROFILE"),
        0);

    auto offSql = fixture.sql("OFFLIB");
    ASSERT_EQ(
        offSql->Execute("SELECT DATABASEPROPERTYEX('OFFLIB', 'IsQuotedIdentifiersEnabled')"), 0)
        << why(*offSql);
    // The library created with quoted identifiers off reports 0 rather than 1.
    EXPECT_EQ(dmtest::rowsOf(*offSql), QStringList { "0" });
}

TEST_F(GatedLibraries, SysobjectsFindsTablesAndTriggersOfTheOwner)
{
    for (const char *lib : { "SQLLIB", "SYBLIB" }) {
        // The trigger is created directly through the fixture, so sysobjects must list it without
        // any translation step.
        fixture.exec(lib, "CREATE TRIGGER DOCSADM.T1 AFTER INSERT ON PEOPLE BEGIN SELECT 1; END");
        auto sql = fixture.sql(lib);
        const struct {
            const char *name;
            int kind;
            int count;
        } cases[] = {
            { "DOCSADM.PROFILE", 3, 1 },
            { "PROFILE", 3, 1 },
            { "[DOCSADM].[PROFILE]", 3, 1 },
            { "docsadm.profile", 3, 1 },
            { "OTHER.PROFILE", 3, 0 },
            { "DOCSADM.KEST_SETTINGS", 3, 0 },
            { "DOCSADM.T1", 8, 1 },
            { "T1", 3, 0 },
        };
        // The owner-qualified, bare, bracketed and lower-case names all find PROFILE with kind 3.
        // Another owner or an absent table finds nothing. The trigger counts only with kind 8, so
        // bare T1 with kind 3 gives 0.
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(lib) + " " + c.name);
            ASSERT_EQ(sql->Execute(QStringLiteral("select count(*) from sysobjects \r\nwhere id = "
                                                  "object_id('%1') \r\nand sysstat & 0xf = %2 ")
                                       .arg(c.name)
                                       .arg(c.kind)),
                0)
                << why(*sql);
            // Column 1 holds the count from the query above.
            EXPECT_EQ(sql->ColumnValue(1).toInt(), c.count);
        }
        // The type column reads TR for the trigger and U for the user table.
        ASSERT_EQ(sql->Execute("SELECT type FROM sysobjects WHERE name = 'T1'"), 0);
        EXPECT_EQ(sql->ColumnValue(1).toString(), "TR");
        ASSERT_EQ(sql->Execute("SELECT type FROM sysobjects WHERE name = 'PROFILE'"), 0);
        EXPECT_EQ(sql->ColumnValue(1).toString(), "U");
    }
}

// The library's owner is given as LIBOWNER, and ALL_TABLES must report that name in its OWNER
// column.
TEST(Catalogue, AllTablesListsTheOwnersTables)
{
    dmtest::DmFixture fixture { { { "ORALIB", 2, "LIBOWNER" } } };
    auto sql = fixture.sql("ORALIB");
    const QString count = "SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = 'KEST_SETTINGS'";
    ASSERT_EQ(sql->Execute(count), 0) << why(*sql);
    // KEST_SETTINGS does not exist yet, so the count is 0. It becomes 1 after createKestSettings,
    // which shows the catalogue is read as the library is now.
    EXPECT_EQ(sql->ColumnValue(1).toInt(), 0);
    QString error;
    ASSERT_TRUE(fixture.db("ORALIB").createKestSettings(&error)) << error.toStdString();
    ASSERT_EQ(sql->Execute(count), 0) << why(*sql);
    EXPECT_EQ(sql->ColumnValue(1).toInt(), 1);
    ASSERT_EQ(sql->Execute("SELECT OWNER FROM ALL_TABLES WHERE TABLE_NAME = 'PROFILE'"), 0);
    EXPECT_EQ(sql->ColumnValue(1).toString(), "LIBOWNER");
}

} // namespace
