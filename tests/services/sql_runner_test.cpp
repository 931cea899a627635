/*
 * Tests the session's SQL runner against a harness that holds two libraries, one per dialect, and
 * checks the results it returns, the lines it logs and the message boxes it shows. StartedSession
 * builds that harness, starts it, connects to the chosen library and clears the start-up log, so
 * each test sees only what its own statements write. Faults are armed on the current server
 * through faults() before the call they target, and each arming serves the number of statements
 * given as its last argument. A test clears the log right before the call whose log it compares.
 */
#include "common/session_fixture.h"
#include "dm/dm_objects.h"
#include "dm/server.h"
#include "dm/sql_error.h"
#include "services/sql_text.h"

#include "dm/step_hook.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// Seventy dashes close each statement's report and frame the duration notice. The logs are
// compared line for line, so the length matters.
const QString kSeparator(70, u'-');

// The two kinds of library the runner must serve alike.
struct LibraryKind {
    // Library name, engine code and owner, in that order; the owner replaces the owner token in
    // every statement sent to this library.
    dmtest::LibrarySpec spec;
    // The name the runner writes in its "Executing ... SQL Instruction" line for this engine code.
    QString engineName;
};

// Builds a fresh pair on each call, so a test may loop over it without sharing state between
// libraries.
std::vector<LibraryKind> libraryKinds()
{
    // Engine code 1 is logged as MSSQL and 2 as Oracle, which matches the mapping that the text
    // helpers' tests check.
    return { { { u"MAINLIB"_s, 1, u"DOCSADM"_s }, u"MSSQL"_s },
        { { u"ORALIB"_s, 2, u"SCOTT"_s }, u"Oracle"_s } };
}

// A started session on MAINLIB (SQL Server, DOCSADM) with ORALIB (Oracle, SCOTT) beside it,
// connected to the library of `current`.
struct StartedSession {
    // The harness always holds both libraries; `current` only picks the one to connect to. Failing
    // to start throws, because an ASSERT in a constructor would only leave the constructor and let
    // the test go on with a half-made session. Google Test reports the uncaught exception as a
    // failure.
    explicit StartedSession(const dmtest::LibrarySpec &current = { u"MAINLIB"_s, 1 })
        : h({ { u"MAINLIB"_s, 1 }, { u"ORALIB"_s, 2, u"SCOTT"_s } })
    {
        // Short-circuits, so the library is connected only after the harness has started.
        if (!h.start() || !h.session.connection.ConnectLibrary(current.name))
            throw std::runtime_error("the session did not start");
        // Drops the start-up and connection lines so that log comparisons begin empty.
        h.clearLog();
    }
    SessionHarness h;
};

::dm::SqlFaultInjection &faults()
{
    // The faults belong to whichever server is current, so they act on the session that the test
    // has just started.
    return ::dm::currentServer()->faults();
}

// Runs every case in both dialects. It checks each outcome and the whole log: header, statement as
// sent, outcome lines, separator.
TEST(RunSQL, ReportsEachOutcomeInBothDialects)
{
    for (const LibraryKind &kind : libraryKinds()) {
        SCOPED_TRACE(kind.spec.name.toStdString());
        StartedSession s(kind.spec);
        SqlRunner &runner = s.h.session.sql;
        const QString lib = kind.spec.name;
        // Prefix shared by every success line. A row count, when there is one, follows it as "
        // with N row(s) returned." for a SELECT or " processed." for an UPDATE.
        const QString ok = u"SQL Instruction Executed Successfully on "_s + lib;

        const struct {
            QString statement;
            QStringList outcome;
            bool succeeded;
        } cases[] = {
            { u"SELECT LIBRARY_NAME FROM [OWNER].REMOTE_LIBRARIES ORDER BY LIBRARY_NAME"_s,
                { ok + u" with 2 row(s) returned."_s }, true },
            { u"UPDATE [owner].REMOTE_LIBRARIES SET DATABASE_NAME = DATABASE_NAME"_s,
                { ok + u" with 2 row(s) processed."_s }, true },
            { u"SELECT OWNER FROM [Owner].REMOTE_LIBRARIES WHERE SYSTEM_ID = -5"_s, { ok }, true },
            { u"select count(*) from [OWNER].REMOTE_LIBRARIES"_s,
                { ok + u" with 1 row(s) returned."_s, u"Results: 2"_s }, true },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.statement.toStdString());
            // Clears the log per case so that each comparison holds only that statement's lines.
            s.h.clearLog();
            EXPECT_EQ(runner.query(c.statement).ok(), c.succeeded);
            // The second line is the statement after the owner token is replaced, for example
            // "[OWNER]" becoming DOCSADM on MAINLIB, which is what the library actually ran.
            QStringList expected { u"Executing "_s + kind.engineName + u" SQL Instruction on "_s
                    + lib,
                sql::replaceOwner(c.statement, kind.spec.owner) };
            expected << c.outcome << kSeparator;
            EXPECT_EQ(s.h.plainLog(), expected);
        }

        // A failing statement is logged without the driver's prefixes and leaves no rows.
        s.h.clearLog();
        // Selects from a table that does not exist, so the library itself refuses the statement,
        // with no injected fault.
        const SqlResult failed = runner.query(u"SELECT X FROM [OWNER].NO_SUCH_TABLE"_s);
        EXPECT_FALSE(failed.ok());
        EXPECT_EQ(failed.rowCount(), 0);
        const QStringList log = s.h.plainLog();
        // Guards the index below. The error takes the outcome slot between the statement and the
        // separator.
        ASSERT_EQ(log.size(), 4);
        EXPECT_TRUE(log[2].startsWith(u"SQL Error #"_s)) << log[2].toStdString();
        EXPECT_TRUE(log[2].endsWith(u" encountered in library "_s + lib)) << log[2].toStdString();
        // No '[' left in the line shows that the driver's bracketed prefixes were stripped.
        EXPECT_FALSE(log[2].contains(u'[')) << log[2].toStdString();
    }
}

// An owner token inside a quoted value is data. It must reach the table as typed while the token
// outside quotes is still replaced.
TEST(RunSQL, OwnerInsideTextValuesReachesTheDatabaseUnchanged)
{
    StartedSession s({ u"ORALIB"_s, 2, u"SCOTT"_s });
    SqlRunner &runner = s.h.session.sql;
    const QString name = u"[owner] O'Brien [OWNER]"_s;
    // sql::text quotes the value and doubles its apostrophe, so the literal holds both owner
    // tokens unchanged.
    const SqlWrite update = runner.exec(u"UPDATE [OWNER].PEOPLE SET FULL_NAME = "_s
        + sql::text(name) + u" WHERE USER_ID = 'OPERATOR'"_s);
    ASSERT_TRUE(update.ok);
    EXPECT_EQ(update.rowsChanged, 1);
    // Reads straight from the library with the owner written out, bypassing the runner, so it sees
    // exactly what was stored.
    EXPECT_EQ(
        s.h.dm
            .value(u"ORALIB"_s, u"SELECT FULL_NAME FROM SCOTT.PEOPLE WHERE USER_ID = 'OPERATOR'"_s)
            .toString(),
        name);

    // Both owner tokens outside the literal are replaced, in two different cases. A count of 1
    // shows that the literal inside still matched the stored value.
    const SqlLookup<double> count = runner.firstNumber(
        u"SELECT COUNT(*) FROM [owner].PEOPLE, [Owner].GROUPS WHERE FULL_NAME = "_s
        + sql::text(name));
    EXPECT_TRUE(count.ok);
    EXPECT_EQ(count.value, 1);
}

// The injected return code is 7, and only the error code varies. With 0 or 9 the statement counts
// as a success, the "ignored" text is never logged, and the success line carries no row suffix.
TEST(RunSQL, CountsErrorCodesZeroAndNineAsSuccess)
{
    StartedSession s({ u"MAINLIB"_s, 1 });
    SqlRunner &runner = s.h.session.sql;
    for (const qint32 code : { 0, 9 }) {
        SCOPED_TRACE(code);
        // Arms one failure for the next statement that names REMOTE_LIBRARIES.
        faults().failExecute({ 7, code, u"ignored"_s }, u"REMOTE_LIBRARIES"_s, 1);
        s.h.clearLog();
        EXPECT_TRUE(runner.query(u"SELECT COUNT(*) FROM [OWNER].REMOTE_LIBRARIES"_s).ok());
        EXPECT_EQ(s.h.plainLog(),
            (QStringList { u"Executing MSSQL SQL Instruction on MAINLIB"_s,
                u"SELECT COUNT(*) FROM DOCSADM.REMOTE_LIBRARIES"_s,
                u"SQL Instruction Executed Successfully on MAINLIB."_s, kSeparator }));
    }
}

// The SQL object's error codes still describe the statement before one whose call raised.
TEST(RunSQL, AStatementWhoseCallRaisedHasFailed)
{
    StartedSession s({ u"MAINLIB"_s, 1 });
    SqlRunner &runner = s.h.session.sql;
    // A successful statement first leaves the SQL object's codes showing success. The failure
    // below must still be seen even though those codes are not updated.
    ASSERT_TRUE(runner.query(u"SELECT COUNT(*) FROM [OWNER].PEOPLE"_s).ok());
    // The trailing flags make the call raise instead of reporting through the codes, as the later
    // raised-statement case also shows.
    faults().failExecute({ 1, 4711, u"[DM]Connection reset"_s, false, true }, u"GROUPS"_s, 1);
    s.h.clearLog();

    const SqlResult failed = runner.query(u"SELECT GROUP_ID FROM [OWNER].GROUPS"_s);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.rowCount(), 0);
    // The logged description has the leading "[DM]" tag removed.
    EXPECT_EQ(s.h.plainLog(),
        (QStringList { u"Executing MSSQL SQL Instruction on MAINLIB"_s,
            u"SELECT GROUP_ID FROM DOCSADM.GROUPS"_s,
            u"SQL Error #4711 (Connection reset) encountered in library MAINLIB"_s, kSeparator }));
}

// Bracketed driver tags at the start are removed together with the surrounding blanks. Removal
// stops at the first text that does not begin with '[', so a ']' inside a quoted name survives.
// When nothing is left, the parenthesised description is left out.
TEST(RunSQL, StripsDriverPrefixesUpToAQuotedName)
{
    StartedSession s({ u"MAINLIB"_s, 1 });
    SqlRunner &runner = s.h.session.sql;
    const struct {
        QString errorText;
        QString line;
    } cases[] = {
        { u"  [DM][ODBC SQL Server Driver] [SQL Server]Invalid object name 'X'.  "_s,
            u"SQL Error #4711 (Invalid object name 'X'.) encountered in library MAINLIB"_s },
        { u"[A]Bad name 'a]b' here"_s,
            u"SQL Error #4711 (Bad name 'a]b' here) encountered in library MAINLIB"_s },
        { u"[A][B]"_s, u"SQL Error #4711 encountered in library MAINLIB"_s },
        { u"   "_s, u"SQL Error #4711 encountered in library MAINLIB"_s },
        { u"plain"_s, u"SQL Error #4711 (plain) encountered in library MAINLIB"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.errorText.toStdString());
        // Arms one failure per case, so each query below consumes it.
        faults().failExecute({ 1, 4711, c.errorText }, u"GROUPS"_s, 1);
        s.h.clearLog();
        EXPECT_FALSE(runner.query(u"SELECT GROUP_ID FROM [OWNER].GROUPS"_s).ok());
        const QStringList log = s.h.plainLog();
        // Four lines: header, statement, error line, separator.
        ASSERT_EQ(log.size(), 4);
        EXPECT_EQ(log[2], c.line);
    }

    // The line is not an error line: with verbose logging off it is not written.
    s.h.feedback.verbose.verbose = false;
    faults().failExecute({ 1, 4711, u"x"_s }, u"GROUPS"_s, 1);
    s.h.clearLog();
    runner.query(u"SELECT GROUP_ID FROM [OWNER].GROUPS"_s);
    EXPECT_TRUE(s.h.log().isEmpty());
}

TEST(RunSQL, ShowsTheServerInterfaceMessageOncePerUser)
{
    StartedSession s({ u"MAINLIB"_s, 1 });
    SqlRunner &runner = s.h.session.sql;
    // The constant exceeds the qint32 range, so the conversion wraps it to the negative code the
    // SQL object reports.
    const qint32 missing = qint32(0x80010105);
    const QString first = u"Error: Cannot load the DM Server Interface. The DM server may not be "
                          u"started."_s;
    // By the error code, then by the return code with another error code.
    faults().failExecute({ 1, missing, {} }, u"GROUPS"_s, 1);
    // The trigger here is the error code field (the second one).
    EXPECT_FALSE(runner.query(u"SELECT GROUP_ID FROM [OWNER].GROUPS"_s).ok());
    ASSERT_EQ(s.h.feedback.presenter.shown.size(), 1);
    const auto &box = s.h.feedback.presenter.shown.first();
    EXPECT_EQ(box.buttons, 16);
    // The first sentence is followed by further guidance lines joined with "\r\n" in one prompt.
    EXPECT_EQ(box.prompt,
        first
            + u"\r\nThis is a known DM vendor issue described in SD012671. Use the "
              u"REGSVR32.EXE utility and register the PCDSERVERIFPS.DLL file in the "
              u"following location:\r\nC:\\PROGRAM FILES\\DMVENDOR\\DMSERVER\\"
              u"PCDSERVERIFPS.DLL"_s);
    // Showing the box stores "-1" under this setting, and the runner reads that setting to show
    // the box only once.
    EXPECT_EQ(s.h.settings.GetSetting(ProductName(), u"Warning"_s, u"RegisterAPI"_s), u"-1"_s);

    s.h.clearLog();
    // The same code now comes in the return code field, with another error code, and is still
    // recognised.
    faults().failExecute({ missing, 55, {} }, u"PEOPLE"_s, 1);
    EXPECT_FALSE(runner.query(u"SELECT USER_ID FROM [OWNER].PEOPLE"_s).ok());
    // Still a single box: the stored setting suppresses a second one.
    EXPECT_EQ(s.h.feedback.presenter.shown.size(), 1);
    // The first sentence is still logged even though no box is shown.
    EXPECT_TRUE(s.h.plainLog().contains(first)) << s.h.plainLog().join(u'\n').toStdString();

    // Removing the setting shows it again.
    s.h.settings.SaveSetting(ProductName(), u"Warning"_s, u"RegisterAPI"_s, u"0"_s);
    faults().failExecute({ 1, missing, {} }, u"GROUPS"_s, 1);
    runner.query(u"SELECT GROUP_ID FROM [OWNER].GROUPS"_s);
    EXPECT_EQ(s.h.feedback.presenter.shown.size(), 2);
}

TEST(RunSQL, NoticesStatementsThatTakeWholeSeconds)
{
    StartedSession s({ u"MAINLIB"_s, 1 });
    SqlRunner &runner = s.h.session.sql;
    // 14:05:09 plus 75 seconds crosses two minute boundaries.
    faults().delayExecute(s.h.feedback.clock, 75, u"GROUPS"_s, 1);
    s.h.clearLog();
    runner.query(u"SELECT GROUP_ID FROM [OWNER].GROUPS"_s);
    const QStringList log = s.h.plainLog();
    ASSERT_GE(log.size(), 3);
    // The notice comes last in the report, framed by two separators.
    EXPECT_EQ(log.mid(log.size() - 3),
        (QStringList {
            kSeparator, u"Notice: Execution took 75 second(s) to complete"_s, kSeparator }));

    s.h.clearLog();
    runner.query(u"SELECT GROUP_ID FROM [OWNER].GROUPS"_s);
    // Without the delay the same statement takes no whole second, so no notice is written.
    EXPECT_FALSE(s.h.plainLog().join(u'\n').contains(u"Notice:"_s));
}

// The workstation's time moving on by an hour during a statement (summer time begins, the time is
// set) is no time the statement took.
TEST(RunSQL, TimesStatementsWithoutTheLocalTime)
{
    StartedSession s({ u"MAINLIB"_s, 1 });
    dm::FixedClock &clock = s.h.feedback.clock;
    // The step hook is global and runs during the statement's steps. Each call moves the
    // workstation clock an hour ahead, a jump that must not count as time the statement took.
    dm::faults::setStepHook([&clock] { clock.set(clock.now().addSecs(3600)); });
    s.h.clearLog();
    s.h.session.sql.query(u"SELECT GROUP_ID FROM [OWNER].GROUPS"_s);
    // Cleared right after the call so that the global hook cannot touch later statements or tests.
    dm::faults::setStepHook({});
    EXPECT_FALSE(s.h.plainLog().join(u'\n').contains(u"Notice:"_s))
        << s.h.plainLog().join(u'\n').toStdString();
}

TEST(RunSQL, EmptyStatementDoesNothing)
{
    // Nothing has started, so any statement that got past the empty check would fail the session
    // check and show a box.
    SessionHarness h; // not started: a session check would fail and ask
    // An empty statement is rejected before the session check, so nothing is logged and no box is
    // asked.
    EXPECT_FALSE(h.session.sql.query(QString()).ok());
    EXPECT_TRUE(h.log().isEmpty());
    EXPECT_TRUE(h.feedback.presenter.shown.isEmpty());
}

// Each early exit returns a not-ok result. The no-session path logs an error and asks one
// question, and the lost-library path shows its message in a box framed by '=' lines in the log.
TEST(RunSQL, EarlyExitsReturnFalse)
{
    {
        SCOPED_TRACE("no session");
        SessionHarness h;
        // The question is answered No. The empty processEnd statuses below show that this answer
        // records no process end.
        h.feedback.presenter.defaultAnswer = MessageResult::No;
        EXPECT_FALSE(h.session.sql.query(u"SELECT 1 FROM [OWNER].GROUPS"_s).ok());
        EXPECT_TRUE(h.plainLog().contains(u"Error: Fusion object is not set for RunSQL"_s));
        EXPECT_EQ(h.feedback.presenter.shown.size(), 1);
        EXPECT_TRUE(h.processEnd.statuses.isEmpty());
    }
    {
        SCOPED_TRACE("no current library");
        StartedSession s({ u"MAINLIB"_s, 1 });
        // Drops the current library while the session stays started, so only the library check
        // fails.
        s.h.session.current.lib.reset();
        EXPECT_FALSE(s.h.session.sql.query(u"SELECT 1 FROM [OWNER].GROUPS"_s).ok());
        const QString message = u"Error: Library Name appears to have been lost"_s;
        EXPECT_EQ(s.h.plainLog(), (QStringList { QString(70, u'='), message, QString(70, u'=') }));
        ASSERT_EQ(s.h.feedback.presenter.shown.size(), 1);
        EXPECT_EQ(s.h.feedback.presenter.shown.first().prompt, message);
        EXPECT_EQ(s.h.feedback.presenter.shown.first().buttons, 16);
    }
}

TEST(RunSQL, RecreatesALostSqlObjectForTheCurrentLibrary)
{
    StartedSession s({ u"ORALIB"_s, 2, u"SCOTT"_s });
    // Releases the session's SQL object. The next look-up has to create it again and point it at
    // the current library before it runs.
    s.h.session.dm.ReleaseSqlObject();
    EXPECT_EQ(
        s.h.session.sql
            .firstText(u"SELECT LIBRARY_NAME FROM [OWNER].REMOTE_LIBRARIES WHERE SYSTEM_ID = 0"_s)
            .value,
        u"ORALIB"_s);
    // The engine stays Oracle (2), because the recreated object was set to ORALIB and not to the
    // default library.
    EXPECT_EQ(s.h.session.connection.DatabaseEngine(), 2);
    const QStringList log = s.h.plainLog();
    // The first six lines are the recreation steps, each followed by a separator, before the
    // statement's own report.
    EXPECT_EQ(log.mid(0, 6),
        (QStringList { u"CheckFusion is Re-Setting PCDClient.PCDSQL Object"_s, kSeparator,
            u"Setting pSQL DST for RunSQL"_s, kSeparator,
            u"Setting pSQL library to ORALIB for RunSQL"_s, kSeparator }));
}

// The dialect fragments are what each engine reads: dates, times and date-times are stored as the
// values they stand for, the day compared with START_DATE finds the row, and the outer join and
// the NEXT column run as written.
TEST(RunSQL, DialectFragmentsRunInEitherDialect)
{
    const QDate day(2020, 11, 4);
    const QTime time(14, 5, 9);
    for (const LibraryKind &kind : libraryKinds()) {
        SCOPED_TRACE(kind.spec.name.toStdString());
        StartedSession s(kind.spec);
        SqlRunner &runner = s.h.session.sql;
        const LibraryConnection &c = s.h.session.connection;
        // The connection's engine code picks the dialect for every fragment below.
        const int engine = c.DatabaseEngine();
        // Fails the expectation with the log attached when a statement does not run, and returns
        // the result so a call can be chained.
        const auto run = [&](const QString &statement) {
            SqlResult result = runner.query(statement);
            EXPECT_TRUE(result.ok()) << s.h.plainLog().join(u'\n').toStdString();
            return result;
        };

        // Row 77 gets a date and a time from separate fragments. Row 78 gets a whole date-time in
        // START_DATE.
        run(u"INSERT INTO [OWNER].ACTIVITYLOG (SYSTEM_ID, DOCNUMBER, START_DATE, START_TIME) "
            u"VALUES (1, 77, "_s
            + sql::dateValue(engine, day) + u", "_s + sql::timeValue(engine, time) + u")"_s);
        run(u"INSERT INTO [OWNER].ACTIVITYLOG (SYSTEM_ID, DOCNUMBER, START_DATE) VALUES (2, 78, "_s
            + sql::dateTimeValue(engine, QDateTime(day, time)) + u")"_s);
        // Reads one column as text straight from the library, binding the document number to ?1,
        // so the stored value is seen without the runner.
        const auto stored = [&](const QString &column, int docNumber) {
            return s.h.dm
                .value(kind.spec.name,
                    u"SELECT "_s + column + u" FROM "_s + kind.spec.owner
                        + u".ACTIVITYLOG WHERE DOCNUMBER = ?1"_s,
                    { docNumber })
                .toString();
        };
        // Only the date prefix and the time suffix are checked, because the engines render the
        // rest of these values differently.
        EXPECT_TRUE(stored(u"START_DATE"_s, 77).startsWith(u"2020-11-04"_s));
        EXPECT_TRUE(stored(u"START_TIME"_s, 77).endsWith(u"14:05:09"_s));
        EXPECT_TRUE(stored(u"START_DATE"_s, 78).startsWith(u"2020-11-04"_s));

        // On the day itself both rows match, including row 78 whose date-time is later that day;
        // on the next day neither does.
        for (const auto &[compared, count] :
            { std::pair { day, 2 }, std::pair { day.addDays(1), 0 } }) {
            EXPECT_EQ(run(u"SELECT COUNT(*) FROM [OWNER].ACTIVITYLOG WHERE START_DATE >= "_s
                          + sql::startDate(engine, compared))
                          .firstNumber(),
                count);
        }

        // Empties the group memberships directly, so every person row comes back from the outer
        // join with no group.
        s.h.dm.exec(kind.spec.name, u"DELETE FROM "_s + kind.spec.owner + u".PEOPLEGROUPS"_s);
        // SQL Server no longer reads "=*": the T-SQL kinds' outer joins are written the ANSI way.
        const SqlResult joined = run(u"SELECT P.USER_ID, G.GROUPS_SYSTEM_ID FROM "_s
            + (sql::isOracle(engine)
                    ? u"[OWNER].PEOPLE P, [OWNER].PEOPLEGROUPS G WHERE G.PEOPLE_SYSTEM_ID"_s
                        + c.OuterJoin() + u"P.SYSTEM_ID"_s
                    : u"[OWNER].PEOPLE P LEFT OUTER JOIN [OWNER].PEOPLEGROUPS G ON "
                      u"G.PEOPLE_SYSTEM_ID = P.SYSTEM_ID"_s));
        ASSERT_GT(joined.rowCount(), 0);
        // Column 2 is G.GROUPS_SYSTEM_ID. With no matching group it is null, and it reads back as
        // empty text.
        EXPECT_TRUE(joined.row(0).text(2).isEmpty());
        // The statement only has to run, which shows that the engine accepts the NEXT column as
        // quoted for it.
        run(u"SELECT F."_s + c.NextColumn() + u" FROM [OWNER].FOLDER_ITEM F"_s);
    }
}

TEST(SqlQuery, OwnsItsRowsAndTellsAFailedStatementFromAnEmptyAnswer)
{
    for (const LibraryKind &kind : libraryKinds()) {
        SCOPED_TRACE(kind.spec.name.toStdString());
        StartedSession s(kind.spec);
        SqlRunner &runner = s.h.session.sql;

        // Two libraries, read in name order, so the row order below is fixed.
        const SqlResult rows = runner.query(u"SELECT LIBRARY_NAME, SYSTEM_ID FROM "
                                            u"[OWNER].REMOTE_LIBRARIES ORDER BY LIBRARY_NAME"_s);
        ASSERT_TRUE(rows.ok());
        ASSERT_EQ(rows.rowCount(), 2);
        QStringList names;
        for (const SqlRow &row : rows)
            names << row.text(1);
        EXPECT_EQ(names, (QStringList { u"MAINLIB"_s, u"ORALIB"_s }));
        // Columns are counted from 1. Column 3 is past the two selected, and it reads as 0 for a
        // number and as a null string for text.
        EXPECT_EQ(rows.row(1).number(3), 0);
        EXPECT_EQ(rows.row(0).columnCount(), 2);
        EXPECT_EQ(rows.row(0).text(3), QString());
        EXPECT_EQ(rows.firstText(), u"MAINLIB"_s);
        // The SQL object's result was released once the rows were read.
        EXPECT_EQ(s.h.session.dm.pSQL()->RowsReturned(), 0);

        const SqlResult none
            = runner.query(u"SELECT OWNER FROM [OWNER].REMOTE_LIBRARIES WHERE SYSTEM_ID = -5"_s);
        EXPECT_TRUE(none.ok());
        // A statement that ran but matched nothing is ok and empty, and firstNumber gives no
        // value.
        EXPECT_TRUE(none.empty());
        EXPECT_EQ(none.firstNumber(), std::nullopt);

        const SqlResult failed = runner.query(u"SELECT X FROM [OWNER].NO_SUCH_TABLE"_s);
        EXPECT_FALSE(failed.ok());
        // A failed statement is also empty, so callers must check ok() to tell it from an empty
        // answer.
        EXPECT_TRUE(failed.empty());
        EXPECT_TRUE(failed.rows().empty());

        EXPECT_FALSE(runner.query(QString()).ok());
    }
}

// ok says whether the statement ran, and found() whether a row came back. A missing table is not
// ok, while a matching-nothing SELECT is ok but not found.
TEST(SqlLookup, KeepsAFailedStatementApartFromNoRow)
{
    for (const LibraryKind &kind : libraryKinds()) {
        SCOPED_TRACE(kind.spec.name.toStdString());
        StartedSession s(kind.spec);
        SqlRunner &runner = s.h.session.sql;
        const struct {
            const char *name;
            QString statement;
            bool ok;
            std::optional<double> number;
        } cases[] = {
            { "a row", u"SELECT COUNT(*) FROM [OWNER].REMOTE_LIBRARIES"_s, true, 2.0 },
            { "no row", u"SELECT SYSTEM_ID FROM [OWNER].REMOTE_LIBRARIES WHERE SYSTEM_ID = -5"_s,
                true, std::nullopt },
            { "a failed statement", u"SELECT SYSTEM_ID FROM [OWNER].NO_SUCH_TABLE"_s, false,
                std::nullopt },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const SqlLookup<double> number = runner.firstNumber(c.statement);
            EXPECT_EQ(number.ok, c.ok);
            EXPECT_EQ(number.value, c.number);
            EXPECT_EQ(number.found(), c.number.has_value());
            // firstText runs the same statement, and its value is present exactly when the number
            // is.
            const SqlLookup<QString> text = runner.firstText(c.statement);
            EXPECT_EQ(text.ok, c.ok);
            EXPECT_EQ(text.value.has_value(), c.number.has_value());
        }

        // An injected failure of a statement that would have found its row.
        faults().failExecute({ 1, 4711, u"Deadlock"_s }, u"REMOTE_LIBRARIES"_s, 1);
        const SqlLookup<QString> failed = runner.firstText(
            u"SELECT LIBRARY_NAME FROM [OWNER].REMOTE_LIBRARIES WHERE SYSTEM_ID = 0"_s);
        EXPECT_FALSE(failed.ok);
        EXPECT_FALSE(failed.found());
    }
}

TEST(SqlExec, GivesTheOutcomeAndTheRowsChanged)
{
    for (const LibraryKind &kind : libraryKinds()) {
        SCOPED_TRACE(kind.spec.name.toStdString());
        StartedSession s(kind.spec);
        SqlRunner &runner = s.h.session.sql;

        // Setting a column to itself still counts both matched rows as changed.
        const SqlWrite both
            = runner.exec(u"UPDATE [OWNER].REMOTE_LIBRARIES SET DATABASE_NAME = DATABASE_NAME"_s);
        EXPECT_TRUE(both.ok);
        EXPECT_EQ(both.rowsChanged, 2);

        const SqlWrite none = runner.exec(u"UPDATE [OWNER].REMOTE_LIBRARIES SET DATABASE_NAME = "
                                          u"DATABASE_NAME WHERE SYSTEM_ID = -5"_s);
        EXPECT_TRUE(none.ok);
        EXPECT_EQ(none.rowsChanged, 0);

        // A failed write reports 0 rows changed, not a partial count.
        faults().failExecute({ 1, 1105, u"Disk full"_s }, u"REMOTE_LIBRARIES"_s, 1);
        const SqlWrite failed
            = runner.exec(u"UPDATE [OWNER].REMOTE_LIBRARIES SET DATABASE_NAME = DATABASE_NAME"_s);
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.rowsChanged, 0);
    }

    // The unstarted session fails its check. exec answers not-ok after the question is answered
    // No.
    SessionHarness h; // not started: the session check fails
    h.feedback.presenter.defaultAnswer = MessageResult::No;
    EXPECT_FALSE(h.session.sql.exec(u"DELETE FROM [OWNER].GROUPS"_s).ok);
}

// A connection lost while the rows are read: the result is not ok at once and carries the SQL
// object's error; the count stands, no row is handed out and nothing raises later.
TEST(SqlQuery, ARowReadThatRaisesMakesTheResultNotOk)
{
    StartedSession s({ u"MAINLIB"_s, 1 });
    SqlRunner &runner = s.h.session.sql;
    const auto expectReadError = [](const ErrorInfo &error) {
        // The injected read fails with this code, and the error's source names the SQL object.
        EXPECT_EQ(error.number, dm::injectedReadCode);
        EXPECT_EQ(error.source, u"PCDClient.PCDSQL"_s);
        EXPECT_TRUE(error.description.contains(u"connection"_s)) << error.description.toStdString();
    };

    // Makes the first column-value read raise.
    faults().raiseColumnValue(1);
    const SqlResult result = runner.query(u"SELECT LIBRARY_NAME FROM [OWNER].REMOTE_LIBRARIES"_s);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.readFailed());
    expectReadError(result.error());
    // The row count the statement reported is kept, yet no row is handed out and firstText gives
    // nothing.
    EXPECT_EQ(result.rowCount(), 2);
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(result.rows().empty());
    EXPECT_EQ(result.firstText(), std::nullopt);
    // The SQL object's result is released even when the read failed.
    EXPECT_EQ(s.h.session.dm.pSQL()->RowsReturned(), 0);

    // The same when the connection is lost at a later value (2 rows of 2 columns: 4 reads), also
    // in a copy; a loss after the last value leaves the rows whole.
    const QString both
        = u"SELECT LIBRARY_NAME, SYSTEM_ID FROM [OWNER].REMOTE_LIBRARIES ORDER BY LIBRARY_NAME"_s;
    // Two rows of two columns make four value reads. A raise armed after hit minus 1 good reads
    // fails the read for hits 2 to 4, while hit 5 comes after the last value and leaves the rows
    // whole.
    for (const int hit : { 2, 3, 4, 5 }) {
        SCOPED_TRACE(hit);
        faults().raiseColumnValue(1, hit - 1);
        const SqlResult read = runner.query(both);
        // Drops a fault that never fired (hit 5), so that it cannot strike the next statement.
        faults().clear();
        // The copy must carry the same failure state, error and rows as the result it was copied
        // from.
        const SqlResult copy = read;
        EXPECT_EQ(copy.rowCount(), 2);
        EXPECT_EQ(copy.ok(), hit > 4);
        if (hit <= 4) {
            expectReadError(copy.error());
            EXPECT_TRUE(copy.rows().empty());
        } else {
            EXPECT_EQ(copy.row(1).text(1), u"ORALIB"_s);
        }
        EXPECT_EQ(s.h.session.dm.pSQL()->RowsReturned(), 0);
    }

    // A look-up whose row cannot be read fails with the read's error.
    faults().raiseColumnValue(1);
    // A look-up reads its one value the same way, so the raise makes it fail with readFailed set.
    const SqlLookup<QString> lookup
        = runner.firstText(u"SELECT LIBRARY_NAME FROM [OWNER].REMOTE_LIBRARIES"_s);
    EXPECT_FALSE(lookup.ok);
    EXPECT_TRUE(lookup.readFailed);
    EXPECT_FALSE(lookup.found());
    expectReadError(lookup.error);
}

// A refused statement carries the engine's number and text, so a caller tells it from a lost
// connection; a statement that succeeds carries none.
TEST(SqlResults, CarryTheEnginesErrorOfAFailedStatement)
{
    StartedSession s({ u"MAINLIB"_s, 1 });
    SqlRunner &runner = s.h.session.sql;
    const QString select = u"SELECT LIBRARY_NAME FROM [OWNER].REMOTE_LIBRARIES"_s;
    const QString update = u"UPDATE [OWNER].REMOTE_LIBRARIES SET DATABASE_NAME = DATABASE_NAME"_s;

    // Three armed failures, one for each of the query, the look-up and the write below.
    faults().failExecute({ 1, 4711, u"Deadlock"_s }, u"REMOTE_LIBRARIES"_s, 3);
    const SqlResult result = runner.query(select);
    const SqlLookup<QString> lookup = runner.firstText(select);
    const SqlWrite write = runner.exec(update);
    for (const ErrorInfo &error : { result.error(), lookup.error, write.error }) {
        EXPECT_EQ(error.number, 4711);
        EXPECT_EQ(error.description, u"Deadlock"_s);
    }
    // readFailed stays false. An engine refusal is kept apart from a read that lost the
    // connection.
    EXPECT_FALSE(result.readFailed());
    EXPECT_FALSE(lookup.readFailed);

    // Raised by the SQL object instead of reported: its error all the same.
    faults().failExecute({ 1, 4712, u"Lock timeout"_s, false, true }, u"REMOTE_LIBRARIES"_s, 1);
    const SqlResult raised = runner.query(select);
    EXPECT_FALSE(raised.ok());
    EXPECT_EQ(raised.error().number, 4712);
    EXPECT_EQ(raised.error().description, u"Lock timeout"_s);

    // No fault is armed now, so the statement succeeds with error number 0 and an empty
    // description.
    const SqlResult fine = runner.query(select);
    EXPECT_TRUE(fine.ok());
    EXPECT_EQ(fine.error().number, 0);
    EXPECT_TRUE(fine.error().description.isEmpty());
}

// The columns of every row of a result, joined by "|".
QStringList rowTexts(const SqlResult &result)
{
    // Walks every row and every 1-based column up to columnCount.
    QStringList rows;
    for (const SqlRow &row : result) {
        QStringList columns;
        for (int column = 1; column <= row.columnCount(); ++column)
            columns << row.text(column);
        rows << columns.join(u'|');
    }
    return rows;
}

// A row is never copied out of its result, and a temporary result hands out no row: a row read
// through a reference can only show values its result still holds.
template<typename R>
concept HandsOutARow = requires(R &&r)
{
    // std::forward keeps R's value category, so the call is tried on an rvalue for a non-reference
    // R.
    std::forward<R>(r).row(0);
};
template<typename R>
concept HandsOutRows = requires(R &&r)
{
    std::forward<R>(r).rows();
    std::forward<R>(r).begin();
    std::forward<R>(r).end();
};
// A row and rows can be taken from a result held by const reference.
static_assert(HandsOutARow<const SqlResult &> && HandsOutRows<const SqlResult &>);
// A temporary result, const or not, hands out no row, so a row cannot outlive the result it points
// into.
static_assert(!HandsOutARow<SqlResult> && !HandsOutARow<const SqlResult>);
static_assert(!HandsOutRows<SqlResult> && !HandsOutRows<const SqlResult>);
// Rows cannot be copied or assigned, so they exist only inside a result.
static_assert(!std::is_copy_constructible_v<SqlRow> && !std::is_copy_assignable_v<SqlRow>);

// A result, its copies and a result moved elsewhere keep the rows as they were read, whatever
// the runner reads or changes next and whichever of them goes first.
TEST(SqlQuery, CopiesOfAResultKeepItsRowsPastLaterStatements)
{
    StartedSession s;
    SqlRunner &runner = s.h.session.sql;
    const QString wide = u"SELECT LIBRARY_NAME, SYSTEM_ID, OWNER FROM [OWNER].REMOTE_LIBRARIES "
                         u"ORDER BY LIBRARY_NAME"_s;
    // Held in a unique_ptr so that the original can be destroyed while its copy and the moved-to
    // result are still used.
    auto first = std::make_unique<SqlResult>(runner.query(wide));
    const QStringList asRead = rowTexts(*first);
    ASSERT_EQ(asRead.size(), 2);
    // Two separators mean all three selected columns were read.
    ASSERT_EQ(asRead[0].count(u'|'), 2);

    const SqlResult copy = *first;
    // Assigns over a result that already holds rows, so the move must replace them fully.
    SqlResult moved = runner.query(u"SELECT SYSTEM_ID FROM [OWNER].REMOTE_LIBRARIES"_s);
    moved = std::move(*first);
    first.reset();
    // Changes OWNER in both rows after they were read. SqlWrite converts to bool here, and its
    // truth is checked by the assertion.
    ASSERT_TRUE(runner.exec(u"UPDATE [OWNER].REMOTE_LIBRARIES SET OWNER = 'CHANGED'"_s));
    const QString owners = u"SELECT OWNER FROM [OWNER].REMOTE_LIBRARIES ORDER BY LIBRARY_NAME"_s;
    const SqlResult narrow = runner.query(owners);
    const SqlResult again = runner.query(wide);

    EXPECT_EQ(rowTexts(copy), asRead);
    EXPECT_EQ(rowTexts(moved), asRead);
    EXPECT_TRUE(moved.ok());
    EXPECT_EQ(moved.rowCount(), 2);
    EXPECT_EQ(rowTexts(narrow), (QStringList { u"CHANGED"_s, u"CHANGED"_s }));
    // The rows read again show the new owner, so they differ from the rows kept in the copies.
    EXPECT_NE(rowTexts(again), asRead);
    EXPECT_EQ(again.row(1).columnCount(), 3);
    EXPECT_EQ(narrow.row(1).columnCount(), 1);
    // Column 2 of a one-column row is past the end, so it reads as a null string and as 0.
    EXPECT_EQ(narrow.row(1).text(2), QString());
    EXPECT_EQ(narrow.row(1).number(2), 0);

    // Results let go of, one after another, each narrower or wider than the one before.
    for (const QString &statement : { wide, owners, wide }) {
        const SqlResult read = runner.query(statement);
        EXPECT_EQ(rowTexts(read), statement == wide ? rowTexts(again) : rowTexts(narrow));
    }
}

TEST(NewSystemKey, GivesUnusedKeysAndLogsTheKeyErrorOnZero)
{
    StartedSession s;
    SqlRunner &runner = s.h.session.sql;
    // Two keys in a row must be positive and distinct.
    const qint32 first = runner.NewSystemKey();
    const qint32 second = runner.NewSystemKey();
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    // Neither key is already a SYSTEM_ID in PEOPLE, checked straight in the library.
    EXPECT_EQ(s.h.dm
                  .value(u"MAINLIB"_s,
                      u"SELECT COUNT(*) FROM DOCSADM.PEOPLE WHERE SYSTEM_ID IN (?1, ?2)"_s,
                      { first, second })
                  .toInt(),
        0);
    // Getting a key writes nothing to the log.
    EXPECT_TRUE(s.h.log().isEmpty());

    // The next key request fails, so NewSystemKey returns 0 and logs the two lines of
    // sql::newKeyError.
    faults().failNextKey(1);
    EXPECT_EQ(runner.NewSystemKey(), 0);
    EXPECT_EQ(s.h.plainLog(),
        (QStringList { u"Error: Unable to retrieve System_ID for inserting new row - cannot "
                       u"continue."_s,
            u"(Note: If you are using Windows XP, this is a known DM vendor issue "
            u"described in SD017875)"_s }));
}

} // namespace
} // namespace tarnwell::testing
