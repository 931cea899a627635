// Date values as the engines read them, and date values in statements run on a library.

#include "common/dm_fixture.h"
#include "dm/dialect_dates.h"
#include "dm/pcdsql.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dm;

namespace {

using dmtest::why;

// Fixed reference day for the Oracle reader's defaults; the DateStatements clock also starts on
// it, at 14:05:09. A value that gives only a time takes the first of this month, so "13:05:09"
// under HH24:MI:SS is stored as 2020-11-01 13:05:09.
const QDate today(2020, 11, 14);

TEST(OracleDate, ReadsThePatternElements)
{
    // Each row pairs a value with a TO_DATE mask and the text the engine would store, as
    // "yyyy-MM-dd HH:mm:ss". The RR rows trace the two-digit year window against the 2020
    // reference day: 20 gives 2020, 49 gives 2049 and 50 gives 1950.
    const struct {
        const char *value;
        const char *pattern;
        const char *stored; // nullptr: the engine refuses it
    } cases[] = {
        { "14-NOV-2020", "DD-MON-RRRR", "2020-11-14 00:00:00" },
        { "14-Nov-2020", "DD-MON-YYYY", "2020-11-14 00:00:00" },
        { "14-nov-20", "DD-MON-RR", "2020-11-14 00:00:00" },
        { "14-NOV-49", "DD-MON-RRRR", "2049-11-14 00:00:00" },
        { "14-NOV-50", "DD-MON-RR", "1950-11-14 00:00:00" },
        { "14-NOV-99", "DD-MON-RR", "1999-11-14 00:00:00" },
        { "1-JAN-2021", "DD-MON-YYYY", "2021-01-01 00:00:00" },
        { "14-NOVEMBER-2020", "DD-MON-YYYY", "2020-11-14 00:00:00" },
        { "14/NOV/2020", "DD-MON-YYYY", "2020-11-14 00:00:00" },
        { "29-FEB-2020", "dd-mon-rrrr", "2020-02-29 00:00:00" },
        { "14-NOV-20 13:05:09", "DD-MON-RR HH24:MI:SS", "2020-11-14 13:05:09" },
        // A time alone takes the first day of the current month.
        { "13:05:09", "HH24:MI:SS", "2020-11-01 13:05:09" },
        { "00:00:00", "HH24:MI:SS", "2020-11-01 00:00:00" },
        { "31-FEB-2020", "DD-MON-YYYY", nullptr },
        { "29-FEB-2021", "DD-MON-YYYY", nullptr },
        { "14-XYZ-2020", "DD-MON-YYYY", nullptr },
        { "14-11-2020", "DD-MON-YYYY", nullptr },
        { "24:00:00", "HH24:MI:SS", nullptr },
        { "12:60:00", "HH24:MI:SS", nullptr },
        { "12:00:60", "HH24:MI:SS", nullptr },
        { "14-NOV-2020 10:00:00", "DD-MON-YYYY", nullptr },
        { "2020/11/14", "DD-MON-RR", nullptr },
        { "14-NOV-2020", "DD-MM-YYYY", nullptr },
        { "14-NOV-2020", "DD-MON-YYYY-YYYY", nullptr },
        // Any mask of the documented elements, in any order and with any separators.
        { "2020-11-14", "YYYY-MM-DD", "2020-11-14 00:00:00" },
        { "11/14/2020", "MM/DD/YYYY", "2020-11-14 00:00:00" },
        { "14.11.20", "DD.MM.RR", "2020-11-14 00:00:00" },
        { "20201114130509", "YYYYMMDDHH24MISS", "2020-11-14 13:05:09" },
        { "11/14/2020 01:05:09 PM", "MM/DD/YYYY HH:MI:SS AM", "2020-11-14 13:05:09" },
        { "11/14/2020 12:05:09 AM", "MM/DD/YYYY HH12:MI:SS PM", "2020-11-14 00:05:09" },
        { "11/14/2020 12:05 P.M.", "MM/DD/YYYY HH12:MI A.M.", "2020-11-14 12:05:00" },
        { "2020 NOV 14 09:30", "YYYY MON DD HH24:MI", "2020-11-14 09:30:00" },
        { "14-NOV-2020 9:05:09 am", "DD-MON-YYYY HH:MI:SS PM", "2020-11-14 09:05:09" },
    };
    // Every case uses the same reference day. SCOPED_TRACE tags a failure with its value and mask,
    // so the failing table row can be found.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.pattern);
        const auto stored = sql::oracleDate(c.value, c.pattern, today);
        // For a refusal the optional must be empty. The streamed message dereferences it, but
        // gtest evaluates that message only when the check fails, which means only when a value
        // was unexpectedly returned.
        if (c.stored)
            EXPECT_EQ(stored, QString::fromLatin1(c.stored));
        else
            EXPECT_FALSE(stored) << stored->toStdString();
    }
}

// What Oracle refuses, with its own error.
TEST(OracleDate, RefusesWithTheEnginesError)
{
    // Each refused row names the bare number expected in OracleDateError::code. Driver messages
    // show the same number with the ORA- prefix and zero padding, for example 1847 as ORA-01847.
    const struct {
        const char *value;
        const char *pattern;
        int code;
    } cases[] = {
        { "14-NOV-2020", "DD-MON-YYYY Q", 1821 },
        { "14-11-2020", "DD-MM-YYYY-DD", 1810 },
        { "14-11-2020", "DD-MM-YYYY RR", 1812 },
        { "14-11-2020", "DD-MM-MON", 1816 },
        { "10 10", "HH HH24", 1813 },
        { "10:00 AM", "HH24:MI AM", 1818 },
        { "31-02-2020", "DD-MM-YYYY", 1847 },
        { "00-02-2020", "DD-MM-YYYY", 1847 },
        { "14-13-2020", "DD-MM-YYYY", 1843 },
        { "14-XYZ-2020", "DD-MON-YYYY", 1843 },
        { "2020/11/14", "DD-MON-RR", 1861 },
        { "AB-11-2020", "DD-MM-YYYY", 1858 },
        { "14-11-0000", "DD-MM-YYYY", 1841 },
        { "24:00", "HH24:MI", 1850 },
        { "13:00", "HH12:MI", 1849 },
        { "00:00 AM", "HH:MI AM", 1849 },
        { "10:60", "HH24:MI", 1851 },
        { "10:00:60", "HH24:MI:SS", 1852 },
        { "10:00 XM", "HH:MI AM", 1855 },
        { "14-11-2020 10", "DD-MM-YYYY", 1830 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.pattern);
        // A fresh error object for each case, so a code left by an earlier case can't satisfy the
        // check. Every refusal must also carry a non-empty text beside its code.
        sql::OracleDateError why;
        EXPECT_FALSE(sql::oracleDate(c.value, c.pattern, today, &why));
        EXPECT_EQ(why.code, c.code) << why.text.toStdString();
        EXPECT_FALSE(why.text.isEmpty());
    }
}

// Month names are read in the session's date language; numbers in every language.
TEST(OracleDate, ReadsMonthNamesInTheSessionLanguage)
{
    // The language column is the session's date language. An empty one reads English month names:
    // "Dec" is accepted and "DEZ" is refused with 1843. Numeric masks ignore the language, but an
    // unknown language such as KLINGON refuses even those, with 12705. `code` stays 0 on accepted
    // rows.
    const struct {
        const char *value;
        const char *pattern;
        const char *language;
        const char *stored; // nullptr: refused with `code`
        int code = 0;
    } cases[] = {
        { "14-Dec-2026", "DD-MON-YYYY", "", "2026-12-14 00:00:00" },
        { "14-Dec-2026", "DD-MON-YYYY", "american", "2026-12-14 00:00:00" },
        { "14-DECEMBER-2026", "DD-MON-YYYY", "ENGLISH", "2026-12-14 00:00:00" },
        { "14-Dec-2026", "DD-MON-YYYY", "GERMAN", nullptr, 1843 },
        { "14-DEZ-2026", "DD-MON-YYYY", "GERMAN", "2026-12-14 00:00:00" },
        { "01-M\u00e4rz-2026", "DD-MON-YYYY", "German", "2026-03-01 00:00:00" },
        { "01-MRZ-2026", "DD-MON-YYYY", "GERMAN", "2026-03-01 00:00:00" },
        { "14-DEZ-2026", "DD-MON-YYYY", "", nullptr, 1843 },
        { "2026-12-14", "YYYY-MM-DD", "GERMAN", "2026-12-14 00:00:00" },
        { "1945-06-01 08:30:00", "YYYY-MM-DD HH24:MI:SS", "GERMAN", "1945-06-01 08:30:00" },
        { "2026-12-14", "YYYY-MM-DD", "KLINGON", nullptr, 12705 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.pattern + " / " + c.language);
        sql::OracleDateError why;
        // Value and language go through fromUtf8 so the non-ASCII German March name reaches the
        // reader intact; the mask stays a plain Latin-1 pointer.
        const auto stored = sql::oracleDate(
            QString::fromUtf8(c.value), c.pattern, today, &why, QString::fromUtf8(c.language));
        if (c.stored) {
            EXPECT_EQ(stored, QString::fromLatin1(c.stored));
        } else {
            EXPECT_FALSE(stored) << stored->toStdString();
            // Only refused rows check the code; on accepted rows `why` is never read.
            EXPECT_EQ(why.code, c.code) << why.text.toStdString();
        }
    }
}

TEST(OracleDate, ReadsTheLanguageOfAThirdArgument)
{
    // nlsDateLanguage reads the third TO_DATE argument. The key must be NLS_DATE_LANGUAGE in any
    // case, with optional spaces around "=" and optional single or double quotes around the value,
    // which comes back upper-cased. An empty value, another NLS key or a bare language name gives
    // no language.
    const struct {
        const char *argument;
        const char *language; // nullptr: refused
    } cases[] = {
        { "NLS_DATE_LANGUAGE = AMERICAN", "AMERICAN" },
        { "nls_date_language=german", "GERMAN" },
        { "  NLS_DATE_LANGUAGE = \"ENGLISH\" ", "ENGLISH" },
        { "NLS_DATE_LANGUAGE = 'GERMAN'", "GERMAN" },
        { "NLS_DATE_LANGUAGE = ", nullptr },
        { "NLS_LANGUAGE = GERMAN", nullptr },
        { "GERMAN", nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        const auto language = sql::nlsDateLanguage(QString::fromUtf8(c.argument));
        if (c.language)
            EXPECT_EQ(language, QString::fromLatin1(c.language));
        else
            EXPECT_FALSE(language) << language->toStdString();
    }
}

TEST(TransactSqlDate, ReadsTheSessionOrder)
{
    const DateFormat mdy = DateFormat::MonthDayYear;
    const DateFormat dmy = DateFormat::DayMonthYear;
    // Each row reads a literal under one session date order. A time alone is stored on 1900-01-01,
    // not on a day drawn from today. The eight-digit form is always year, month, day, so
    // "20201114" stores alike under mdy and dmy. Two-digit years, an ISO "T" and mixed separators
    // are refused.
    const struct {
        const char *value;
        DateFormat format;
        const char *stored; // nullptr: conversion error
    } cases[] = {
        { "11/14/2020", mdy, "2020-11-14 00:00:00" },
        { "2020/11/14", mdy, "2020-11-14 00:00:00" },
        { "11-14-2020", mdy, "2020-11-14 00:00:00" },
        { "11.14.2020", mdy, "2020-11-14 00:00:00" },
        { "2020-11-14 13:05:09", mdy, "2020-11-14 13:05:09" },
        { "2020/11/14 01:05:09 PM", mdy, "2020-11-14 13:05:09" },
        { "11/14/2020 12:05:09 am", mdy, "2020-11-14 00:05:09" },
        { "1/2/2021", mdy, "2021-01-02 00:00:00" },
        { "14/11/2020", dmy, "2020-11-14 00:00:00" },
        // Under dmy, SQL Server reads a year-first datetime as year, day, month.
        { "2020/14/11", dmy, "2020-11-14 00:00:00" },
        // A time alone is on 1900-01-01.
        { "13:05:09", mdy, "1900-01-01 13:05:09" },
        { "02:30:15 PM", mdy, "1900-01-01 14:30:15" },
        { "12:00:00 PM", dmy, "1900-01-01 12:00:00" },
        { "9:15", mdy, "1900-01-01 09:15:00" },
        // Unseparated, the year, month and day under every date format.
        { "20201114", mdy, "2020-11-14 00:00:00" },
        { "20201114", dmy, "2020-11-14 00:00:00" },
        { "19450601 08:30:00", dmy, "1945-06-01 08:30:00" },
        { "20510131 01:05:09 PM", mdy, "2051-01-31 13:05:09" },
        { "20201131", mdy, nullptr },
        { "17000101", mdy, nullptr },
        { "2020111", mdy, nullptr },
        { "11/14/2020 20201114", mdy, nullptr },
        { "14/11/2020", mdy, nullptr },
        { "11/14/2020", dmy, nullptr },
        { "2020/11/14", dmy, nullptr },
        { "14-NOV-2020", mdy, nullptr },
        { "11/14/20", mdy, nullptr },
        { "02/30/2020", mdy, nullptr },
        { "01/01/1700", mdy, nullptr },
        { "11/14-2020", mdy, nullptr },
        { "2020-11-14T13:05:09", mdy, nullptr },
        { "11/14/2020 24:00:00", mdy, nullptr },
        { "13:00:00 PM", mdy, nullptr },
        { "10:61", mdy, nullptr },
        { "", mdy, nullptr },
        { "today", mdy, nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // transactSqlDate takes no reference day: the T-SQL rows never depend on today, since
        // their time-only default is fixed.
        const auto stored = sql::transactSqlDate(c.value, c.format);
        if (c.stored)
            EXPECT_EQ(stored, QString::fromLatin1(c.stored));
        else
            EXPECT_FALSE(stored) << stored->toStdString();
    }
}

// One library of each engine, with a custom date-time column on PROFILE and PROJECT.
class DateStatements : public ::testing::Test {
protected:
    // The fixed clock must be installed before any statement is translated, so readings of today
    // see 14:05:09 on the reference day. TearDown removes it because the clock is a member and is
    // destroyed with the test object.
    void SetUp() override
    {
        dm::setClock(&clock);
        // Each library gets the same setup: a DUE column of type 8 on PROFILE and PROJECT,
        // DOCSCOLUMN rows giving both the same CMSTYPE 8, and project 9001, the target of the
        // UPDATE cases below.
        for (const char *lib : { "SQLLIB", "SYBLIB", "ORALIB" }) {
            QString error;
            for (const char *table : { "PROFILE", "PROJECT" })
                ASSERT_TRUE(fixture.db(lib).addColumn(table, "DUE", 8, &error))
                    << error.toStdString();
            fixture.exec(lib,
                "INSERT INTO DOCSADM.DOCSCOLUMN (TBNAME, COLNAME, CMSTYPE) "
                "VALUES ('PROJECT', 'DUE', 8), ('PROFILE', 'DUE', 8)");
            fixture.exec(lib,
                "INSERT INTO DOCSADM.PROJECT (SYSTEM_ID, DESCRIPTION) "
                "VALUES (9001, 'Plans')");
        }
    }
    void TearDown() override { dm::setClock(nullptr); }

    // Reads one column of activity row 9100, which each statement test inserts, as text. Dates are
    // therefore compared as "yyyy-MM-dd HH:mm:ss" strings.
    QString stored(const char *lib, const char *column)
    {
        return fixture
            .value(lib,
                QStringLiteral("SELECT %1 FROM DOCSADM.ACTIVITYLOG WHERE SYSTEM_ID = 9100")
                    .arg(column))
            .toString();
    }

    // The clock starts at 14:05:09 on the reference day. The translation test advances it by 40
    // days to move it into another month.
    dm::FixedClock clock { QDateTime(today, QTime(14, 5, 9)) };
    dmtest::DmFixture fixture { { { "SQLLIB", 1 }, { "SYBLIB", 6 }, { "ORALIB", 2 } } };
};

// The activity row of a converted project: today's date and time as T-SQL literals; the day
// found again with the month-first form.
TEST_F(DateStatements, TransactSqlLiteralsAreStoredAndFoundAgain)
{
    // The session order is set to mdy first, so the month-first literals below read as November
    // 14.
    for (const char *lib : { "SQLLIB", "SYBLIB" }) {
        SCOPED_TRACE(lib);
        auto sql = fixture.sql(lib);
        ASSERT_EQ(sql->Execute("set dateformat mdy"), 0) << why(*sql);
        // START_DATE and START_TIME are converted: the time alone lands on 1900-01-01. The same
        // date written inside ACTIVITY_DESC, a text column, is stored exactly as written.
        ASSERT_EQ(sql->Execute("INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID, DOCNUMBER, "
                               "ACTIVITY_TYPE, ACTIVITY_DESC, START_DATE, START_TIME, AUTHOR, "
                               "TYPIST, APPLICATION) VALUES(9100, 500, 0, 'Converted from project "
                               "11/14/2020', '2020/11/14', '02:05:09 PM', 1, 1, 0)"),
            0)
            << why(*sql);
        EXPECT_EQ(stored(lib, "START_DATE"), "2020-11-14 00:00:00");
        EXPECT_EQ(stored(lib, "START_TIME"), "1900-01-01 14:05:09");
        EXPECT_EQ(stored(lib, "ACTIVITY_DESC"), "Converted from project 11/14/2020");

        // The literal must be converted wherever it meets START_DATE: on either side of "=",
        // inside an IN list, with <>, and with or without the alias A. Each form counts the one
        // row.
        for (const char *where : { "A.START_DATE = '11/14/2020'", "'11/14/2020' = START_DATE",
                 "START_DATE IN ('01/01/2020', '11/14/2020')", "A.START_DATE <> '11/15/2020'" }) {
            ASSERT_EQ(sql->Execute(QStringLiteral("SELECT COUNT(*) FROM DOCSADM.ACTIVITYLOG A "
                                                  "WHERE %1")
                                       .arg(where)),
                0)
                << where << why(*sql);
            EXPECT_EQ(sql->ColumnValue(1).toInt(), 1) << where;
        }
        // Under dmy the day-first form finds the row, while the month-first form fails with 241.
        // Because that DELETE fails, the row survives for the mdy DELETE after it, which must
        // remove exactly one row through the fully qualified column name.
        ASSERT_EQ(sql->Execute("set dateformat dmy"), 0);
        ASSERT_EQ(sql->Execute("SELECT COUNT(*) FROM DOCSADM.ACTIVITYLOG WHERE START_DATE = "
                               "'14/11/2020'"),
            0)
            << why(*sql);
        EXPECT_EQ(sql->ColumnValue(1).toInt(), 1);
        // The month-first form is now a conversion error, as on the engine.
        EXPECT_EQ(
            sql->Execute("DELETE FROM DOCSADM.ACTIVITYLOG WHERE START_DATE = '11/14/2020'"), 241);
        ASSERT_EQ(sql->Execute("set dateformat mdy"), 0);
        ASSERT_EQ(sql->Execute("DELETE FROM DOCSADM.ACTIVITYLOG WHERE DOCNUMBER = 500 AND "
                               "DOCSADM.ACTIVITYLOG.START_DATE = '11/14/2020'"),
            0)
            << why(*sql);
        EXPECT_EQ(sql->RowsProcessed(), 1);
    }
}

TEST_F(DateStatements, TransactSqlCustomColumnValues)
{
    for (const char *lib : { "SQLLIB", "SYBLIB" }) {
        SCOPED_TRACE(lib);
        auto sql = fixture.sql(lib);
        // DESCRIPTION is plain text and keeps "2020/11/14" as written. DUE is registered as a
        // custom column and stores the converted value. The concatenation checks both at once:
        // "2020-11-14 13:05:09" followed by "2020/11/14".
        ASSERT_EQ(sql->Execute("UPDATE DOCSADM.PROJECT SET DESCRIPTION = '2020/11/14', "
                               "DUE = '2020/11/14 13:05:09' WHERE SYSTEM_ID = 9001"),
            0)
            << why(*sql);
        EXPECT_EQ(fixture.value(lib, "SELECT DUE || DESCRIPTION FROM DOCSADM.PROJECT").toString(),
            "2020-11-14 13:05:092020/11/14");
        // An Oracle-style literal in a T-SQL date column is refused. ErrorCode then reports 241
        // for the failed Execute.
        EXPECT_NE(sql->Execute("UPDATE DOCSADM.PROJECT SET DUE = '14-NOV-2020' WHERE "
                               "SYSTEM_ID = 9001"),
            0);
        EXPECT_EQ(sql->ErrorCode(), 241) << why(*sql);
    }
}

TEST_F(DateStatements, OracleDatesAreStoredAndFoundAgain)
{
    auto sql = fixture.sql("ORALIB");
    // Oracle's time-only TO_DATE takes the first of the clock's month, so START_TIME is 2020-11-01
    // 14:05:09 rather than T-SQL's 1900-01-01.
    ASSERT_EQ(sql->Execute("INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID, DOCNUMBER, START_DATE, "
                           "START_TIME) VALUES (9100, 500, TO_DATE('14-NOV-2020', 'DD-MON-RRRR'), "
                           "TO_DATE('14:05:09', 'HH24:MI:SS'))"),
        0)
        << why(*sql);
    EXPECT_EQ(stored("ORALIB", "START_DATE"), "2020-11-14 00:00:00");
    EXPECT_EQ(stored("ORALIB", "START_TIME"), "2020-11-01 14:05:09");

    // A bare literal is read with the session's DD-MON-RR format.
    for (const char *where : { "START_DATE = TO_DATE('14-Nov-2020', 'DD-MON-RRRR')",
             "START_DATE = '14-NOV-20'", "START_DATE IN ('14-NOV-20')" }) {
        // Each form must count the row: TO_DATE with a mixed-case month, a bare two-digit-year
        // literal read through the session mask, and the same literal inside IN.
        ASSERT_EQ(
            sql->Execute(
                QStringLiteral("SELECT COUNT(*) FROM DOCSADM.ACTIVITYLOG WHERE %1").arg(where)),
            0)
            << where << why(*sql);
        EXPECT_EQ(sql->ColumnValue(1).toInt(), 1) << where;
    }
    // The T-SQL forms are conversion errors on Oracle.
    EXPECT_NE(sql->Execute("DELETE FROM DOCSADM.ACTIVITYLOG WHERE START_DATE = '11/14/2020'"), 0);
    // This UPDATE has no WHERE clause, but the conversion fails before any row could change.
    EXPECT_NE(sql->Execute("UPDATE DOCSADM.PROJECT SET DUE = '2020/11/14 13:05:09'"), 0);
    // 31 November fails the day-of-month check. The error text and code stay on the SQL object for
    // the next two checks to read.
    EXPECT_NE(sql->Execute("SELECT TO_DATE('31-NOV-2020', 'DD-MON-RRRR') FROM DOCSADM.PROJECT"), 0);
    EXPECT_EQ(sql->ErrorText(),
        "[DM][ODBC Oracle Driver][Oracle]ORA-01847: day of month must be between 1 and last day "
        "of month");
    EXPECT_EQ(sql->ErrorCode(), 1847);
    // Execute returns the error code itself, 1861. That is the same code oracleDate gives for a
    // value that doesn't fit its mask, here the session's DD-MON-RR.
    EXPECT_EQ(sql->Execute("SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE DUE = '14-11-2020'"), 1861);

    // Masks of the documented elements other than the system's own.
    ASSERT_EQ(sql->Execute("UPDATE DOCSADM.PROJECT SET DUE = TO_DATE('11/14/2020 01:05:09 PM', "
                           "'MM/DD/YYYY HH:MI:SS AM') WHERE SYSTEM_ID = 9001"),
        0)
        << why(*sql);
    // PM moves 01:05:09 to 13:05:09 under the HH and AM elements.
    EXPECT_EQ(fixture.value("ORALIB", "SELECT DUE FROM DOCSADM.PROJECT").toString(),
        "2020-11-14 13:05:09");

    ASSERT_EQ(sql->Execute("UPDATE DOCSADM.PROJECT SET DUE = TO_DATE('14-NOV-20 13:05:09', "
                           "'DD-MON-RR HH24:MI:SS') WHERE SYSTEM_ID = 9001"),
        0)
        << why(*sql);
    EXPECT_EQ(fixture.value("ORALIB", "SELECT DUE FROM DOCSADM.PROJECT").toString(),
        "2020-11-14 13:05:09");
    // Oracle's empty text is NULL.
    ASSERT_EQ(sql->Execute("UPDATE DOCSADM.PROJECT SET DUE = '' WHERE SYSTEM_ID = 9001"), 0)
        << why(*sql);
    // An empty literal is stored as NULL on Oracle, so the read-back value is invalid rather than
    // an empty text.
    EXPECT_FALSE(fixture.value("ORALIB", "SELECT DUE FROM DOCSADM.PROJECT").isValid());
}

// The date language a library's policy gives its Oracle sessions: month names of another language
// fail as on a client set to it, numeric masks and a call that names its language do not.
TEST_F(DateStatements, OracleSessionsReadMonthNamesInTheLibrarysLanguage)
{
    auto sql = fixture.sql("ORALIB");
    // The %1 slot takes a TO_DATE call, and the count is never checked. Each statement therefore
    // succeeds or fails on the date conversion alone.
    const QString select = "SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE %1 IS NOT NULL";
    const char *american = "TO_DATE('14-Dec-2026', 'DD-MON-RRRR')";
    ASSERT_EQ(sql->Execute(select.arg(american)), 0) << why(*sql);

    // The DATE_LANGUAGE policy row, added through another connection, changes the existing SQL
    // object's next statement without reconnecting.
    fixture.exec("ORALIB",
        "INSERT INTO DOCSADM.STANDIN_POLICIES (POLICY_NAME, CHAR_VAL) "
        "VALUES ('DATE_LANGUAGE', 'GERMAN')");
    EXPECT_EQ(sql->Execute(select.arg(american)), 1843);
    EXPECT_EQ(sql->ErrorText(), "[DM][ODBC Oracle Driver][Oracle]ORA-01843: not a valid month");
    // A bare literal with an English month follows the session language as well and fails with
    // 1843.
    EXPECT_EQ(sql->Execute("SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE DUE = '14-DEC-26'"), 1843);
    // These succeed under GERMAN: the German month name, numeric masks with and without a time,
    // and a third argument that names AMERICAN for that one call.
    for (const char *date :
        { "TO_DATE('14-Dez-2026', 'DD-MON-RRRR')", "TO_DATE('2026-12-14', 'YYYY-MM-DD')",
            "TO_DATE('2026-12-14 13:05:09', 'YYYY-MM-DD HH24:MI:SS')",
            "TO_DATE('14-Dec-2026', 'DD-MON-YYYY', 'NLS_DATE_LANGUAGE = AMERICAN')" }) {
        SCOPED_TRACE(date);
        EXPECT_EQ(sql->Execute(select.arg(date)), 0) << why(*sql);
    }
    // An unknown language named in the third argument gives 12705, and an NLS key other than
    // NLS_DATE_LANGUAGE gives 12702.
    EXPECT_EQ(sql->Execute(select.arg(
                  "TO_DATE('14-Dec-2026', 'DD-MON-YYYY', 'NLS_DATE_LANGUAGE = KLINGON')")),
        12705);
    EXPECT_EQ(
        sql->Execute(select.arg("TO_DATE('14-Dec-2026', 'DD-MON-YYYY', 'NLS_SORT = BINARY')")),
        12702);

    // A language no Oracle knows: every date read fails.
    fixture.exec("ORALIB",
        "UPDATE DOCSADM.STANDIN_POLICIES SET CHAR_VAL = 'KLINGON' WHERE POLICY_NAME = "
        "'DATE_LANGUAGE'");
    // With an unknown policy language even a numeric mask fails with 12705, as oracleDate does for
    // KLINGON.
    EXPECT_EQ(sql->Execute(select.arg("TO_DATE('2026-12-14', 'YYYY-MM-DD')")), 12705);
}

// The SQL object keeps a statement's translation; the same text sent again after something its
// translation depends on changed means what it means now.
TEST_F(DateStatements, TheSameTextAfterAChangeIsTranslatedAfresh)
{
    for (const char *lib : { "SQLLIB", "ORALIB" }) {
        QString error;
        // NOTE and REMARK get no DOCSCOLUMN row here, so at first they compare as plain text. Two
        // of the cases below register them as date columns.
        for (const char *column : { "NOTE", "REMARK" })
            ASSERT_TRUE(fixture.db(lib).addColumn("PROJECT", column, 0, &error))
                << error.toStdString();
        // DUE is set to 14:05:09 on the first of the reference month, that is 2020-11-01 14:05:09.
        // This is what TO_DATE('14:05:09', 'HH24:MI:SS') yields until the clock moves.
        fixture.exec(lib,
            QStringLiteral("UPDATE DOCSADM.PROJECT SET NOTE = '2020-11-14 00:00:00', "
                           "REMARK = '2020-11-14 00:00:00', "
                           "DUE = '%1' WHERE SYSTEM_ID = 9001")
                .arg(QDate(today.year(), today.month(), 1).toString("yyyy-MM-dd 14:05:09")));
        // START_DATE 2020-01-02 matches '01/02/2020' under mdy. Under dmy the same literal reads
        // as 1 February, which is why the date format case drops from 1 to 0.
        fixture.exec(lib,
            "INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID, DOCNUMBER, START_DATE) "
            "VALUES (9100, 500, '2020-01-02 00:00:00')");
    }
    // Registers a PROJECT column in DOCSCOLUMN with CMSTYPE 1. Afterwards NOTE = '2020/11/14'
    // turns into a date comparison and matches the stored '2020-11-14 00:00:00', which the plain
    // text comparison did not.
    const QString isADate = "INSERT INTO DOCSADM.DOCSCOLUMN (TBNAME, COLNAME, CMSTYPE) "
                            "VALUES ('PROJECT', '%1', 1)";
    // Each case runs its statement twice before the change and once after. codeBefore and
    // codeAfter are Execute results, and the counts are checked only where that code is 0. A
    // different result after the change shows the kept translation was not reused.
    const struct {
        const char *name;
        const char *library;
        const char *statement;
        std::function<void(PCDSQL &)> change;
        qint32 codeBefore;
        int countBefore;
        qint32 codeAfter;
        int countAfter;
    } cases[] = {
        { "the date format", "SQLLIB",
            "SELECT COUNT(*) FROM DOCSADM.ACTIVITYLOG WHERE START_DATE = '01/02/2020'",
            [](PCDSQL &sql) { ASSERT_EQ(sql.Execute("set dateformat dmy"), 0); }, 0, 1, 0, 0 },
        { "a custom date column, added by another connection", "SQLLIB",
            "SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE NOTE = '2020/11/14'",
            [&](PCDSQL &) { fixture.exec("SQLLIB", isADate.arg("NOTE")); }, 0, 0, 0, 1 },
        { "a custom date column, added by the SQL object", "SQLLIB",
            "SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE REMARK = '2020/11/14'",
            [&](PCDSQL &sql) { ASSERT_EQ(sql.Execute(isADate.arg("REMARK")), 0) << why(sql); }, 0,
            0, 0, 1 },
        { "the date language", "ORALIB",
            "SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE TO_DATE('14-Dez-2026', 'DD-MON-RRRR') "
            "IS NOT NULL",
            [&](PCDSQL &) {
                // Before this row the session's default language doesn't know "Dez", so the
                // statement fails with 1843. With GERMAN in effect it succeeds and counts the
                // project.
                fixture.exec("ORALIB",
                    "INSERT INTO DOCSADM.STANDIN_POLICIES (POLICY_NAME, CHAR_VAL) "
                    "VALUES ('DATE_LANGUAGE', 'GERMAN')");
            },
            1843, 0, 0, 1 },
        { "today's month, for a time alone", "ORALIB",
            "SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE DUE = TO_DATE('14:05:09', 'HH24:MI:SS')",
            [&](PCDSQL &) { clock.advanceSeconds(40 * 24 * 3600); }, 0, 1, 0, 0 },
        { "the library", "SQLLIB", "SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE '' IS NULL",
            [](PCDSQL &sql) { ASSERT_EQ(sql.SetLibrary("ORALIB"), 0); }, 0, 0, 0, 1 },
    };
    // In the clock case, 40 days after 2020-11-14 is 2020-12-24, so the time alone becomes
    // 2020-12-01 14:05:09 and stops matching DUE. In the library case, '' IS NULL is false under
    // T-SQL and true once SetLibrary moves the same object to ORALIB.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto sql = fixture.sql(c.library);
        // The second run before the change is answered from the kept translation and must give the
        // same result as the first.
        for (int time = 0; time < 2; ++time) {
            ASSERT_EQ(sql->Execute(c.statement), c.codeBefore) << why(*sql);
            if (c.codeBefore == 0) {
                EXPECT_EQ(sql->ColumnValue(1).toInt(), c.countBefore);
            }
        }
        // A failed ASSERT inside a change lambda returns only from the lambda; the statement after
        // the change still runs.
        c.change(*sql);
        ASSERT_EQ(sql->Execute(c.statement), c.codeAfter) << why(*sql);
        if (c.codeAfter == 0) {
            EXPECT_EQ(sql->ColumnValue(1).toInt(), c.countAfter);
        }
    }
}

// The unseparated form is read alike under either date order, with its century, on both T-SQL
// kinds.
TEST_F(DateStatements, TransactSqlUnseparatedDatesUnderEveryDateFormat)
{
    for (const char *lib : { "SQLLIB", "SYBLIB" }) {
        for (const char *order : { "mdy", "dmy" }) {
            SCOPED_TRACE(std::string(lib) + " " + order);
            auto sql = fixture.sql(lib);
            // A new SQL object for each library and order, so the order set here is the only one
            // in effect.
            ASSERT_EQ(sql->Execute(QStringLiteral("set dateformat %1").arg(order)), 0);
            // Each literal is written into DUE and then used in a WHERE on the same column. Both
            // must agree under either order, with the four-digit year kept as written, for 1945 as
            // for 2051.
            for (const auto &[literal, stored] :
                { std::pair { "'19450601 08:30:00'", "1945-06-01 08:30:00" },
                    std::pair { "'20510131 23:59:59'", "2051-01-31 23:59:59" },
                    std::pair { "'20201114'", "2020-11-14 00:00:00" } }) {
                ASSERT_EQ(sql->Execute(QStringLiteral("UPDATE DOCSADM.PROJECT SET DUE = %1 WHERE "
                                                      "SYSTEM_ID = 9001")
                                           .arg(literal)),
                    0)
                    << why(*sql);
                EXPECT_EQ(fixture.value(lib, "SELECT DUE FROM DOCSADM.PROJECT").toString(), stored);
                ASSERT_EQ(sql->Execute(QStringLiteral("SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE "
                                                      "DUE = %1")
                                           .arg(literal)),
                    0);
                EXPECT_EQ(sql->ColumnValue(1).toInt(), 1);
            }
        }
    }
}

// A TO_DATE over anything but literals is not read by the stand-in: refused, never run as text.
TEST(OracleDate, OnlyLiteralArgumentsAreRead)
{
    // translate is called directly with an Oracle context and the reference day. No library or SQL
    // object is involved.
    TranslationContext context;
    context.dialect = Dialect::Oracle;
    context.today = today;
    // A TO_DATE whose value is a column can't be converted during translation. The call is refused
    // as a syntax error and is never passed through as text.
    const Translation t = translate(
        "SELECT COUNT(*) FROM DOCSADM.PROJECT WHERE DUE = TO_DATE(DESCRIPTION, 'DD-MON-RR')",
        context);
    EXPECT_EQ(t.error, SqlErrorKind::Syntax);
    // A one-argument TO_DATE uses the session mask DD-MON-RR, and the whole call becomes the
    // stored text literal.
    const Translation ok = translate("SELECT TO_DATE('14-NOV-20') FROM DOCSADM.PROJECT", context);
    ASSERT_FALSE(ok.error);
    EXPECT_EQ(ok.statements, QStringList { "SELECT '2020-11-14 00:00:00' FROM DOCSADM.PROJECT" });
}

// A call cut short or empty is a syntax error, whatever is left of the statement.
TEST(OracleDate, UnfinishedCallsAreSyntaxErrors)
{
    TranslationContext context;
    context.dialect = Dialect::Oracle;
    context.today = today;
    // The inputs stop at each point of a call: after the opening parenthesis, inside empty
    // parentheses, after the value, after the comma, and before the closing parenthesis. Each must
    // give a syntax error.
    for (const char *sql : { "SELECT TO_DATE(", "SELECT TO_DATE()", "SELECT TO_DATE('14-NOV-20'",
             "SELECT TO_DATE('14-NOV-20', ", "SELECT TO_DATE('14-NOV-20', 'DD-MON-RR'" }) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(translate(QString::fromLatin1(sql), context).error, SqlErrorKind::Syntax);
    }
}

} // namespace
