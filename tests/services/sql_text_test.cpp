/*
 * Checks the sql helpers that build statement text without a session: quoting values, replacing
 * the owner token, the identifier rule, dialect fragments and date literals chosen by engine code,
 * table-exists statements and the new-key error text. Each test compares the returned string with
 * the exact text expected.
 */
#include "services/sql_text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

// Every apostrophe is doubled and the whole value is enclosed in single quotes, so an empty value
// becomes two quotes.
TEST(SqlText, TextLiteralDoublesEveryApostrophe)
{
    const struct {
        QString value;
        QString literal;
    } cases[] = {
        { u""_s, u"''"_s },
        { u"Smith"_s, u"'Smith'"_s },
        { u"O'Brien"_s, u"'O''Brien'"_s },
        { u"'"_s, u"''''"_s },
        { u"a''b'"_s, u"'a''''b'''"_s },
        { u"x' OR '1'='1"_s, u"'x'' OR ''1''=''1'"_s },
        { u"[OWNER]"_s, u"'[OWNER]'"_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(sql::text(c.value), c.literal) << c.value.toStdString();
}

// The owner token is matched in any letter case and replaced only outside single-quoted literals.
// A doubled apostrophe keeps the scan inside the literal, an unclosed token is left alone, and an
// empty statement stays empty.
TEST(SqlText, OwnerReplacedOutsideLiteralsInAnyCase)
{
    const struct {
        QString statement;
        QString expected;
    } cases[] = {
        { u"SELECT * FROM [OWNER].PROFILE"_s, u"SELECT * FROM SCOTT.PROFILE"_s },
        { u"select * from [owner].a, [Owner].b"_s, u"select * from SCOTT.a, SCOTT.b"_s },
        { u"[OWNER].X[OWNER]"_s, u"SCOTT.XSCOTT"_s },
        { u"SELECT 1 FROM [OWNER].P WHERE N = '[owner] x'"_s,
            u"SELECT 1 FROM SCOTT.P WHERE N = '[owner] x'"_s },
        { u"UPDATE [OWNER].P SET N = 'it''s [OWNER]' WHERE K = [OWNER].F"_s,
            u"UPDATE SCOTT.P SET N = 'it''s [OWNER]' WHERE K = SCOTT.F"_s },
        { u"SELECT  FROM [OWNER].P"_s, u"SELECT  FROM SCOTT.P"_s },
        { u"[OWNER"_s, u"[OWNER"_s },
        { u""_s, u""_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(sql::replaceOwner(c.statement, u"SCOTT"_s), c.expected)
            << c.statement.toStdString();
    // The inserted owner is not searched again.
    EXPECT_EQ(sql::replaceOwner(u"[OWNER].P"_s, u"[OWNER]"_s), u"[OWNER].P"_s);
}

// cleanText trims the outer blanks, turns CR and LF into a space each, and doubles apostrophes
// once. The test expects the accented letter to become an underscore while the one-half sign
// stays. A bare line break or a null string gives two quotes.
TEST(SqlText, CleanTextLiteralDoublesOnce)
{
    const struct {
        QString raw;
        QString literal;
    } cases[] = {
        { u" O'Brien's\r\nfolder "_s, u"'O''Brien''s  folder'"_s },
        { u"'quoted'"_s, u"'''quoted'''"_s },
        { u" ' "_s, u"''''"_s },
        { u"Caf\u00E9 \u00BD"_s, u"'Caf_ \u00BD'"_s },
        { u"\r\n"_s, u"''"_s },
        { QString(), u"''"_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(sql::cleanText(c.raw), c.literal) << c.raw.toStdString();
}

// One rule for every table, column and owner name written into a statement unquoted, so a custom
// column the tree offers is one whose values a folder also receives.
TEST(SqlText, PlainIdentifiersAreLettersDigitsAndUnderscores)
{
    for (const QString &name :
        { u"CLIENT"_s, u"CLIENT_ID"_s, u"_X1"_s, u"client_id"_s, u"matter"_s })
        EXPECT_TRUE(sql::isPlainIdentifier(name)) << name.toStdString();
    for (const QString &name : { u""_s, u"1ABC"_s, u"1ST"_s, u"A B"_s, u"A;B"_s, u"A'B"_s, u"A.B"_s,
             u"A-B"_s, u"A)"_s, u"X)"_s, u"X;DROP TABLE PROFILE"_s, u"A$B#C"_s, u"CLIENT#"_s,
             u"CLIENT$ID"_s, u"\u00C9TAT"_s })
        EXPECT_FALSE(sql::isPlainIdentifier(name)) << name.toStdString();
}

TEST(SqlText, PersonByUserId)
{
    // The user id is quoted with its apostrophe doubled, and the table keeps the owner token for
    // the runner to replace.
    EXPECT_EQ(sql::personByUserId(u"O'NEIL"_s),
        u"SELECT SYSTEM_ID FROM [OWNER].PEOPLE WHERE USER_ID = 'O''NEIL'"_s);
}

TEST(SqlText, TableAndNumber)
{
    // table() prefixes the owner token, and number() writes plain decimal text up to the qint32
    // maximum.
    EXPECT_EQ(sql::table(u"PROFILE"_s), u"[OWNER].PROFILE"_s);
    EXPECT_EQ(sql::number(0), u"0"_s);
    EXPECT_EQ(sql::number(-1234567), u"-1234567"_s);
    EXPECT_EQ(sql::number(2147483647), u"2147483647"_s);
}

TEST(SqlText, DialectFragmentsByEngine)
{
    const struct {
        int engine;
        bool oracle;
        const char16_t *outerJoin;
        const char16_t *next;
        const char16_t *name;
    } cases[] = {
        { 2, true, u" (+) = ", u"\"NEXT\"", u"Oracle" },
        { 5, true, u" (+) = ", u"\"NEXT\"", u"Oracle" },
        { 6, false, u" =* ", u"[NEXT]", u"Sybase" },
        { 1, false, u" =* ", u"[NEXT]", u"MSSQL" },
        { 3, false, u" =* ", u"[NEXT]", u"MSSQL" },
        { -7, false, u" =* ", u"[NEXT]", u"MSSQL" },
        { 0, false, u" =* ", u"[NEXT]", u"*Unknown*" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.engine);
        EXPECT_EQ(sql::isOracle(c.engine), c.oracle);
        EXPECT_EQ(sql::outerJoin(c.engine), QString::fromUtf16(c.outerJoin));
        EXPECT_EQ(sql::nextColumn(c.engine), QString::fromUtf16(c.next));
        EXPECT_EQ(sql::engineName(c.engine), QString::fromUtf16(c.name));
    }
}

// Dates in forms that every session reads alike, whatever its date language and format, with
// the century written out.
TEST(SqlText, DateValuesByEngine)
{
    const QDate day(2020, 11, 4);
    const QTime time(14, 5, 9);
    const QDateTime moment(day, time);
    const struct {
        int engine;
        const char16_t *startDate;
        const char16_t *date;
        const char16_t *time;
        const char16_t *dateTime;
    } cases[] = {
        { 2, u"TO_DATE('2020-11-04', 'YYYY-MM-DD')", u"TO_DATE('2020-11-04', 'YYYY-MM-DD')",
            u"TO_DATE('14:05:09', 'HH24:MI:SS')",
            u"TO_DATE('2020-11-04 14:05:09', 'YYYY-MM-DD HH24:MI:SS')" },
        { 5, u"TO_DATE('2020-11-04', 'YYYY-MM-DD')", u"TO_DATE('2020-11-04', 'YYYY-MM-DD')",
            u"TO_DATE('14:05:09', 'HH24:MI:SS')",
            u"TO_DATE('2020-11-04 14:05:09', 'YYYY-MM-DD HH24:MI:SS')" },
        { 6, u"'20201104'", u"'20201104'", u"'14:05:09'", u"'20201104 14:05:09'" },
        { 1, u"'20201104'", u"'20201104'", u"'14:05:09'", u"'20201104 14:05:09'" },
        { 0, u"'20201104'", u"'20201104'", u"'14:05:09'", u"'20201104 14:05:09'" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.engine);
        EXPECT_EQ(sql::startDate(c.engine, day), QString::fromUtf16(c.startDate));
        EXPECT_EQ(sql::dateValue(c.engine, day), QString::fromUtf16(c.date));
        EXPECT_EQ(sql::timeValue(c.engine, time), QString::fromUtf16(c.time));
        EXPECT_EQ(sql::dateTimeValue(c.engine, moment), QString::fromUtf16(c.dateTime));
    }
    // The workspace date is month/day/year with a four-digit year whatever the engine.
    EXPECT_EQ(sql::workspaceDate(day), u"11/04/2020"_s);
}

// Years far from now, such as 1945 and 2051, must keep all four digits in both dialects so that no
// two-digit year can be read into the wrong century.
TEST(SqlText, DatesKeepTheirCentury)
{
    const QTime time(8, 30, 0);
    const struct {
        QDate day;
        const char16_t *oracle;
        const char16_t *transactSql;
    } cases[] = {
        { QDate(1945, 6, 1), u"TO_DATE('1945-06-01 08:30:00', 'YYYY-MM-DD HH24:MI:SS')",
            u"'19450601 08:30:00'" },
        { QDate(2051, 1, 31), u"TO_DATE('2051-01-31 08:30:00', 'YYYY-MM-DD HH24:MI:SS')",
            u"'20510131 08:30:00'" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(sql::dateTimeValue(2, QDateTime(c.day, time)), QString::fromUtf16(c.oracle));
        EXPECT_EQ(sql::dateTimeValue(1, QDateTime(c.day, time)), QString::fromUtf16(c.transactSql));
        EXPECT_EQ(sql::dateValue(2, c.day),
            u"TO_DATE('"_s + c.day.toString(u"yyyy-MM-dd") + u"', 'YYYY-MM-DD')"_s);
    }
}

TEST(SqlText, DatesIgnoreTheWorkstationLocale)
{
    // A default-constructed QLocale is the current default, kept so it can be restored.
    const QLocale previous;
    // Changes the process-wide default locale so that locale-aware formatting would produce
    // different text.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString oracle = sql::dateTimeValue(2, QDateTime(QDate(2021, 3, 1), QTime(16, 0, 0)));
    const QString transactSql = sql::startDate(1, QDate(2021, 3, 1));
    // Restored before the checks, so the rest of the run uses the previous default locale.
    QLocale::setDefault(previous);
    EXPECT_EQ(oracle, u"TO_DATE('2021-03-01 16:00:00', 'YYYY-MM-DD HH24:MI:SS')"_s);
    EXPECT_EQ(transactSql, u"'20210301'"_s);
}

TEST(SqlText, TableExistsStatementByEngine)
{
    // Oracle looks the name up in ALL_TABLES and does not use the owner.
    EXPECT_EQ(sql::tableExistsStatement(2, u"SCOTT"_s, u"KEST_SETTINGS"_s),
        u"SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = 'KEST_SETTINGS'"_s);
    // MSSQL and Sybase (6) pass owner.table to object_id inside a quoted literal, so an apostrophe
    // in the name is doubled.
    EXPECT_EQ(sql::tableExistsStatement(1, u"DOCSADM"_s, u"KEST_SETTINGS"_s),
        u"select count(*) from sysobjects \r\nwhere id = object_id('DOCSADM.KEST_SETTINGS') "
        u"\r\nand sysstat & 0xf = 3 "_s);
    // Code 0 counts in DOCSTABLE through the owner token and upper-cases the table name.
    EXPECT_EQ(sql::tableExistsStatement(0, u"DOCSADM"_s, u"kest_settings"_s),
        u"SELECT COUNT(*) FROM [OWNER].DOCSTABLE WHERE UPPER(TABLE_NAME) = "
        u"'KEST_SETTINGS'"_s);
    EXPECT_EQ(sql::tableExistsStatement(6, u"DOCSADM"_s, u"A'B"_s),
        u"select count(*) from sysobjects \r\nwhere id = object_id('DOCSADM.A''B') "
        u"\r\nand sysstat & 0xf = 3 "_s);
}

TEST(SqlText, NewKeyErrorHasTwoLines)
{
    // The message is one string whose two lines are joined by "\r\n", and the runner's log shows
    // them as two separate lines.
    const QStringList lines = sql::newKeyError().split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0],
        u"Error: Unable to retrieve System_ID for inserting new row - cannot continue."_s);
    EXPECT_EQ(lines[1],
        u"(Note: If you are using Windows XP, this is a known DM vendor issue "
        u"described in SD017875)"_s);
}

} // namespace
} // namespace tarnwell
