/*
 * Checks LibraryConnection::ConnectLibrary against a simulated DM server that SessionHarness
 * builds from LibrarySpec lists. Each test runs h.start() for the start-up connection and may
 * first inject a fault or edit REMOTE_LIBRARIES. It then switches libraries and checks the
 * connection's accessors, the plain log, the display fields and the library the SQL object really
 * queries. clearLog before each switch keeps each step's expected lines apart from the start-up's.
 * libraryOfStatements cross-checks that statements run in the library Lib() names, not only that
 * the connection's state says so.
 */
#include "common/session_fixture.h"
#include "dm/dm_objects.h"
#include "dm/pcdsql.h"
#include "dm/server.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// Seventy dashes; a failed switch is expected to end its log with this line right after its
// message.
const QString kSeparator(70, u'-');

// The name of the library the SQL object really runs in, and the owner that reaches it.
QString libraryOfStatements(Session &session)
{
    // A failed or empty read gives an empty string, which never equals an expected library name,
    // so a lost SQL object fails the comparison instead of crashing the test.
    return session.sql
        .firstText(u"SELECT LIBRARY_NAME FROM [OWNER].REMOTE_LIBRARIES WHERE SYSTEM_ID = 0"_s)
        .value.value_or(QString());
}

// Matches a whole log line exactly; checks that need a substring join the log and use contains
// instead.
bool logHas(const QStringList &log, const QString &line)
{
    return log.contains(line);
}

// MAINLIB (SQL Server, DOCSADM, current), ORALIB (Oracle, SCOTT), SYBLIB (Sybase, SYBOWN) and
// ZEROLIB (reports engine 0, runs on SQL Server, ZOWN).
std::vector<dmtest::LibrarySpec> fourLibraries()
{
    // The order matters: the cache assertions index rows by it, so row 1 is MAINLIB and row 3 is
    // SYBLIB. ZEROLIB needs an explicit dialect because engine 0 alone does not say which server
    // it runs on.
    return { { u"MAINLIB"_s, 1 }, { u"ORALIB"_s, 2, u"SCOTT"_s }, { u"SYBLIB"_s, 6, u"SYBOWN"_s },
        { u"ZEROLIB"_s, 0, u"ZOWN"_s, ::dm::Dialect::SqlServer } };
}

TEST(ConnectLibrary, StartConnectsTheSessionsLibraryAndAsksTheDatabaseOnce)
{
    SessionHarness h(fourLibraries());
    ASSERT_TRUE(h.start());
    const LibraryConnection &c = h.session.connection;
    EXPECT_EQ(c.Lib()->Name(), u"MAINLIB"_s);
    EXPECT_EQ(c.DatabaseEngine(), 1);
    EXPECT_EQ(c.DatabaseEngineName(), u"MSSQL"_s);
    EXPECT_EQ(c.SchemaOwner(), u"DOCSADM"_s);
    EXPECT_TRUE(c.SqlIdentified());
    EXPECT_EQ(c.LibraryCount(), 4);
    // Five rows for four libraries, with the libraries in rows 1 to 4 in spec order.
    ASSERT_EQ(c.LibraryCache().size(), 5u);
    EXPECT_EQ(c.LibraryCache()[3].Name, u"SYBLIB"_s);
    EXPECT_EQ(c.LibraryCache()[1].Owner, u"DOCSADM"_s);
    const QStringList log = h.plainLog();
    EXPECT_TRUE(logHas(log, u"Identifying database owner using SQL"_s));
    // Engine 1 is expected to map to the name MSSQL and to the "set dateformat mdy" statement.
    EXPECT_TRUE(logHas(log, u"SQL Database_Engine value is 1"_s));
    EXPECT_TRUE(logHas(log, u"SQL Database Owner is DOCSADM"_s));
    EXPECT_TRUE(logHas(log, u"set dateformat mdy"_s));
    EXPECT_TRUE(logHas(log, u"Connected to MSSQL Library Object MAINLIB."_s));
    // The tooltip names the user and the primary library; a later test shows that switching does
    // not change it.
    EXPECT_EQ(h.display.UserNameToolTip, u"OPERATOR primary library is MAINLIB"_s);
}

TEST(ConnectLibrary, SwitchesCarryEachLibrarysOwnerEngineAndDialect)
{
    SessionHarness h(fourLibraries());
    ASSERT_TRUE(h.start());
    LibraryConnection &c = h.session.connection;

    // All steps run in order on one session, so an engine-0 step expects the fragments of the step
    // before it. For example, ZeroLib after ORALIB keeps " (+) = " and "\"NEXT\"", while zerolib
    // after SYBLIB keeps " =* " and "[NEXT]". ownerLookedUp is true only on the first visit to
    // each non-main library. dateFormat is true on every visit to engines 1 and 6, so it is not
    // cached.
    const struct {
        QString request;
        QString library;
        qint32 engine;
        QString engineName;
        QString owner;
        QString outerJoin;
        QString nextColumn;
        bool dateFormat;
        bool ownerLookedUp;
    } steps[] = {
        { u" oralib "_s, u"ORALIB"_s, 2, u"Oracle"_s, u"SCOTT"_s, u" (+) = "_s, u"\"NEXT\""_s,
            false, true },
        // Engine 0 keeps the fragments of the library before it.
        { u"ZeroLib"_s, u"ZEROLIB"_s, 0, u"*Unknown*"_s, u"ZOWN"_s, u" (+) = "_s, u"\"NEXT\""_s,
            false, true },
        { u"SYBLIB"_s, u"SYBLIB"_s, 6, u"Sybase"_s, u"SYBOWN"_s, u" =* "_s, u"[NEXT]"_s, true,
            true },
        { u"zerolib"_s, u"ZEROLIB"_s, 0, u"*Unknown*"_s, u"ZOWN"_s, u" =* "_s, u"[NEXT]"_s, false,
            false },
        { u"MainLib"_s, u"MAINLIB"_s, 1, u"MSSQL"_s, u"DOCSADM"_s, u" =* "_s, u"[NEXT]"_s, true,
            false },
        { u"ORALIB"_s, u"ORALIB"_s, 2, u"Oracle"_s, u"SCOTT"_s, u" (+) = "_s, u"\"NEXT\""_s, false,
            false },
    };
    for (const auto &s : steps) {
        // Requests differ in case and padding (" oralib ", "ZeroLib"), so each step also checks
        // that the name is trimmed and upper-cased before the lookup.
        SCOPED_TRACE(s.request.toStdString());
        h.clearLog();
        ASSERT_TRUE(c.ConnectLibrary(s.request));
        const QStringList log = h.plainLog();
        EXPECT_EQ(c.Lib()->Name(), s.library);
        EXPECT_EQ(c.DatabaseEngine(), s.engine);
        EXPECT_EQ(c.DatabaseEngineName(), s.engineName);
        EXPECT_EQ(c.SchemaOwner(), s.owner);
        EXPECT_EQ(c.OuterJoin(), s.outerJoin);
        EXPECT_EQ(c.NextColumn(), s.nextColumn);
        EXPECT_EQ(logHas(log, u"set dateformat mdy"_s), s.dateFormat);
        // The settings line carries more text after this phrase, so it is matched as a substring
        // of the joined log.
        EXPECT_EQ(log.join(u'\n').contains(u"Checking SQL connection settings"_s), s.ownerLookedUp);
        // Only the first switch of the run asks the library's own database.
        EXPECT_FALSE(logHas(log, u"Identifying database owner using SQL"_s));
        EXPECT_TRUE(logHas(log, u"Connecting to library "_s + s.library));
        EXPECT_EQ(h.display.LabelLibraryName, s.library);
        // The label and the SQL object's own library must both follow the switch, not just the
        // connection's fields.
        EXPECT_EQ(libraryOfStatements(h.session), s.library);
    }
}

// A padded, lower-case name of the library already current must take the shortcut: it returns
// true, writes nothing and keeps the same SQL object pointer.
TEST(ConnectLibrary, TheCurrentLibraryReturnsAtOnce)
{
    SessionHarness h(fourLibraries());
    ASSERT_TRUE(h.start());
    ::dm::PCDSQL *sqlObject = h.session.dm.pSQL();
    h.clearLog();
    EXPECT_TRUE(h.session.connection.ConnectLibrary(u"  mainlib"_s));
    // Uses the raw log rather than plainLog, so not even an unformatted line may appear.
    EXPECT_TRUE(h.log().isEmpty());
    EXPECT_EQ(h.session.dm.pSQL(), sqlObject);
}

// Switches to ORALIB first so the test can show that a blank request does not fall back to
// MAINLIB.
TEST(ConnectLibrary, BlankNameChangesNothing)
{
    SessionHarness h(fourLibraries());
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
    ::dm::PCDSQL *sqlObject = h.session.dm.pSQL();
    // A null string and a whitespace-only string must both be refused, with exactly the warning
    // and the separator.
    for (const QString &name : { QString(), u"    "_s }) {
        h.clearLog();
        EXPECT_FALSE(h.session.connection.ConnectLibrary(name));
        EXPECT_EQ(h.plainLog(),
            (QStringList {
                u"Warning: Library name is blank - cannot change connection"_s, kSeparator }));
        EXPECT_EQ(h.session.connection.Lib()->Name(), u"ORALIB"_s);
        EXPECT_EQ(h.session.connection.SchemaOwner(), u"SCOTT"_s);
        EXPECT_EQ(h.session.dm.pSQL(), sqlObject);
    }
}

// The unknown name appears upper-cased (NOPE) in both messages, and the error names the library
// that stays current.
TEST(ConnectLibrary, UnknownNameFailsAndKeepsTheCurrentLibrary)
{
    SessionHarness h(fourLibraries());
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
    h.clearLog();
    EXPECT_FALSE(h.session.connection.ConnectLibrary(u"nope"_s));
    const QStringList log = h.plainLog();
    EXPECT_TRUE(
        logHas(log, u"Warning: Unable to define library NOPE in requisite Library Array"_s));
    EXPECT_TRUE(logHas(log,
        u"Error: Unable to set library object to NOPE - library object set "
        u"to ORALIB"_s));
    EXPECT_EQ(h.session.connection.Lib()->Name(), u"ORALIB"_s);
    EXPECT_EQ(h.session.connection.SchemaOwner(), u"SCOTT"_s);
    EXPECT_EQ(libraryOfStatements(h.session), u"ORALIB"_s);
    // The current library stays fully usable after the failure, so asking for it again succeeds.
    EXPECT_TRUE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
}

// After a switch that failed with the new library already current, statements must still run in
// the library Lib names, and asking for that library again must really connect it.
TEST(ConnectLibrary, FailedSwitchNeverRunsStatementsInAnotherLibrary)
{
    SessionHarness h(fourLibraries());
    ASSERT_TRUE(h.start());
    LibraryConnection &c = h.session.connection;

    using namespace ::dm::faults;
    // Makes the UserName call give nothing for ORALIB, so the switch fails after Lib already
    // points at ORALIB.
    injectFault({ Call::UserName, Outcome::Nothing, u"ORALIB"_s, 0, 1 });
    h.clearLog();
    EXPECT_FALSE(c.ConnectLibrary(u"ORALIB"_s));
    // mid takes only the last two lines, because earlier lines of the partial switch are not fixed
    // by this test.
    EXPECT_EQ(h.plainLog().mid(h.plainLog().size() - 2),
        (QStringList { u"Error: Library UserName not identified"_s, kSeparator }));
    ASSERT_EQ(c.Lib()->Name(), u"ORALIB"_s);
    EXPECT_EQ(libraryOfStatements(h.session), u"ORALIB"_s);

    h.clearLog();
    // This request must take the full path, not the current-library shortcut: the log must show it
    // connecting, and the Oracle fragments must be loaded.
    EXPECT_TRUE(c.ConnectLibrary(u"oralib"_s));
    EXPECT_TRUE(logHas(h.plainLog(), u"Connecting to library ORALIB"_s));
    EXPECT_EQ(c.DatabaseEngineName(), u"Oracle"_s);
    EXPECT_EQ(c.OuterJoin(), u" (+) = "_s);
    EXPECT_EQ(libraryOfStatements(h.session), u"ORALIB"_s);
}

TEST(ConnectLibrary, MissingSqlObjectFailsTheSwitch)
{
    SessionHarness h(fourLibraries());
    ASSERT_TRUE(h.start());
    using namespace ::dm::faults;
    // Creating the SQL object gives nothing, so the switch fails and pSQL stays null afterwards.
    injectFault({ Call::Create, Outcome::Nothing, u"PCDClient.PCDSQL"_s, 0, 1 });
    h.clearLog();
    EXPECT_FALSE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
    const QStringList log = h.plainLog();
    EXPECT_TRUE(logHas(log,
        u"Error: Unable to set SQL object - cannot start Tarnwell Migration "
        u"for DM Libraries"_s));
    EXPECT_TRUE(logHas(log, u"Error: An unknown error occurred during this task!"_s));
    EXPECT_EQ(h.session.dm.pSQL(), nullptr);
    // The session check of the next statement gives Lib's library a new SQL object.
    EXPECT_EQ(h.session.connection.Lib()->Name(), u"ORALIB"_s);
    // Although pSQL is null, the next statement must still reach ORALIB, the library Lib names.
    EXPECT_EQ(libraryOfStatements(h.session), u"ORALIB"_s);
}

TEST(ConnectLibrary, ErrorWhileWalkingTheLibrariesIsShownAndRestoresTheOwner)
{
    SessionHarness h(fourLibraries());
    ASSERT_TRUE(h.start());
    using namespace ::dm::faults;
    // Makes reading an item of the library collection raise an error, which must end the switch.
    injectFault({ Call::LibrariesItem, Outcome::Raise, {}, 0, 1 });
    h.clearLog();
    EXPECT_FALSE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
    const QString message = u"Error: The LIBS object is not set - this indicates a problem with "
                            u"how Tarnwell Migration for DM Libraries accesses the Fusion API on "
                            u"your computer"_s;
    // The error is both shown once through the presenter and logged. Lib and the owner must go
    // back to MAINLIB and DOCSADM, with statements running there too.
    ASSERT_EQ(h.feedback.presenter.shown.size(), 1);
    EXPECT_EQ(h.feedback.presenter.shown.first().prompt, message);
    EXPECT_EQ(h.feedback.presenter.shown.first().buttons, 16);
    const QStringList log = h.plainLog();
    EXPECT_TRUE(logHas(log, message));
    EXPECT_TRUE(logHas(log,
        u"Error: Unable to set library object to ORALIB - library object set "
        u"to MAINLIB"_s));
    EXPECT_EQ(h.session.connection.Lib()->Name(), u"MAINLIB"_s);
    EXPECT_EQ(h.session.connection.SchemaOwner(), u"DOCSADM"_s);
    EXPECT_EQ(libraryOfStatements(h.session), u"MAINLIB"_s);
}

// DM may list a library it cannot give: the cache keeps an empty row for it instead of the run
// ending at start-up, and the library is still found among the libraries once DM gives it.
TEST(ConnectLibrary, LibraryDmCannotGiveLeavesAnEmptyCacheRow)
{
    SessionHarness h(fourLibraries());
    using namespace ::dm::faults;
    // The fault is injected before start, so the cache is built while DM fails to give one
    // library.
    injectFault({ Call::LibrariesItem, Outcome::Nothing, {}, 2, 1 });
    ASSERT_TRUE(h.start());
    const LibraryConnection &c = h.session.connection;
    ASSERT_EQ(c.LibraryCache().size(), 5u);
    EXPECT_EQ(c.LibraryCache()[1].Name, u"MAINLIB"_s);
    // The row in ORALIB's position stays empty, but its neighbours are filled, so one missing
    // library does not shift the others.
    EXPECT_TRUE(c.LibraryCache()[2].Name.isEmpty());
    EXPECT_EQ(c.LibraryCache()[3].Name, u"SYBLIB"_s);

    h.clearLog();
    // The switch still succeeds; it only warns that the library could not be placed in the array.
    EXPECT_TRUE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
    EXPECT_TRUE(logHas(
        h.plainLog(), u"Warning: Unable to define library ORALIB in requisite Library Array"_s));
    EXPECT_EQ(c.SchemaOwner(), u"SCOTT"_s);
    EXPECT_EQ(libraryOfStatements(h.session), u"ORALIB"_s);
}

TEST(ConnectLibrary, FirstSwitchOnEngineZeroReadsTheEngineFromTheDatabase)
{
    // A single engine-0 library on SQL Server: start-up must read the real engine from its own
    // REMOTE_LIBRARIES row, which gives 1 and therefore the MSSQL fragments.
    SessionHarness h({ { u"ZEROLIB"_s, 0, u"DOCSADM"_s, ::dm::Dialect::SqlServer } });
    ASSERT_TRUE(h.start());
    EXPECT_EQ(h.session.connection.DatabaseEngine(), 1);
    EXPECT_EQ(h.session.connection.DatabaseEngineName(), u"MSSQL"_s);
    EXPECT_EQ(h.session.connection.NextColumn(), u"[NEXT]"_s);
    const QStringList log = h.plainLog();
    EXPECT_TRUE(logHas(log,
        u"SELECT DATABASE_ENGINE FROM DOCSADM.REMOTE_LIBRARIES WHERE "
        u"LIBRARY_NAME = 'ZEROLIB'"_s));
    EXPECT_TRUE(logHas(log, u"SQL Database_Engine value is 1"_s));
    EXPECT_TRUE(logHas(log, u"set dateformat mdy"_s));
}

// The owner read from REMOTE_LIBRARIES becomes the prefix of every table in every statement: one
// that is not a plain name fails the switch, whether it comes from the library's own row (the
// start-up's switch) or from the current library's row for the target.
TEST(ConnectLibrary, StoredOwnerThatIsNotAPlainNameFailsTheSwitch)
{
    // These owners are not plain names because they contain statement text, a space, brackets, a
    // leading digit or a non-ASCII letter.
    const QString hostile[] = { u"DOCSADM.PEOPLE WHERE 1=0; --"_s, u"DOCS ADM"_s, u"[DOCSADM]"_s,
        u"1DOCS"_s, u"DÖCS"_s };
    const QString refused
        = u"Error: The schema owner of library %1 in REMOTE_LIBRARIES is not a plain name - "
          u"cannot connect to it"_s;
    const std::vector<dmtest::LibrarySpec> libraries
        = { { u"MAINLIB"_s, 1 }, { u"ORALIB"_s, 2, u"SCOTT"_s } };
    for (const QString &owner : hostile) {
        SCOPED_TRACE(owner.toStdString());
        {
            SessionHarness h(libraries);
            // The first block corrupts the library's own row (SYSTEM_ID 0), so start-up itself
            // must fail and keep the default owner.
            h.dm.rows(u"MAINLIB"_s,
                u"UPDATE DOCSADM.REMOTE_LIBRARIES SET OWNER = ?1 WHERE SYSTEM_ID = 0"_s, { owner });
            EXPECT_FALSE(h.start());
            const QStringList log = h.plainLog();
            EXPECT_TRUE(logHas(log, refused.arg(u"MAINLIB"_s))) << log.join(u'\n').toStdString();
            EXPECT_FALSE(logHas(log, u"Connected to MSSQL Library Object MAINLIB."_s));
            EXPECT_EQ(h.session.connection.SchemaOwner(), u"DOCSADM"_s);
            // The owner followed by a dot never appears in the log, which shows it was never used
            // as a table prefix in a logged statement.
            EXPECT_FALSE(log.join(u'\n').contains(owner + u'.')) << log.join(u'\n').toStdString();
        }
        {
            SessionHarness h(libraries);
            // The second block corrupts ORALIB's row in MAINLIB's table, so only the later switch
            // is refused and MAINLIB stays fully current.
            h.dm.rows(u"MAINLIB"_s,
                u"UPDATE DOCSADM.REMOTE_LIBRARIES SET OWNER = ?1 WHERE LIBRARY_NAME = 'ORALIB'"_s,
                { owner });
            ASSERT_TRUE(h.start());
            h.clearLog();
            EXPECT_FALSE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
            const QStringList log = h.plainLog();
            EXPECT_TRUE(logHas(log, refused.arg(u"ORALIB"_s))) << log.join(u'\n').toStdString();
            EXPECT_EQ(h.session.connection.Lib()->Name(), u"MAINLIB"_s);
            EXPECT_EQ(h.session.connection.SchemaOwner(), u"DOCSADM"_s);
            EXPECT_EQ(libraryOfStatements(h.session), u"MAINLIB"_s);
            EXPECT_FALSE(log.join(u'\n').contains(owner + u'.')) << log.join(u'\n').toStdString();
        }
    }
}

// A start-up whose engine, owner or date format could not be established does not go on with a
// guess: every later statement would carry the wrong dialect, table prefix or date order.
TEST(ConnectLibrary, AStatementThatFailsWhileConnectingFailsTheSwitch)
{
    // Each case fails one statement that start-up needs, so a wrong dialect, table prefix or date
    // order cannot be carried forward.
    const struct {
        const char *what;
        dmtest::LibrarySpec library;
        QString failing;
        QString line;
    } cases[] = {
        { "engine", { u"ZEROLIB"_s, 0, u"DOCSADM"_s, ::dm::Dialect::SqlServer },
            u"SELECT DATABASE_ENGINE"_s,
            u"Error: Unable to read the database engine of library ZEROLIB from "
            u"REMOTE_LIBRARIES - cannot continue"_s },
        { "owner", { u"MAINLIB"_s, 1 }, u"SELECT OWNER FROM"_s,
            u"Error: Unable to read the schema owner of library MAINLIB from REMOTE_LIBRARIES - "
            u"cannot continue"_s },
        { "date format", { u"MAINLIB"_s, 1 }, u"set dateformat mdy"_s,
            u"Error: Unable to set the date format of library MAINLIB - cannot continue"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SessionHarness h({ c.library });
        // Every statement that starts with the failing text returns the injected server error for
        // this session.
        h.dm.server()->faults().failExecute({ 1, 1105, u"Injected failure"_s }, c.failing);
        EXPECT_FALSE(h.start());
        const QStringList log = h.plainLog();
        EXPECT_TRUE(logHas(log, c.line)) << log.join(u'\n').toStdString();
        // No "Connected to" line may appear, and SqlIdentified stays false, so later code cannot
        // treat the half-started session as connected.
        EXPECT_TRUE(log.filter(u"Connected to "_s).isEmpty()) << log.join(u'\n').toStdString();
        EXPECT_FALSE(h.session.connection.SqlIdentified());
    }
}

// A connection lost while the switch reads its library's values ends the switch with the SQL
// object's error, as a raised error ends it, never as a statement that failed; only the settings
// table's existence check reports it and goes on without the table.
TEST(ConnectLibrary, ARowReadThatFailsWhileConnectingEndsTheSwitchWithTheEnginesError)
{
    // Only the settings-table existence check may survive a lost read; every other read in the
    // list must end start-up.
    const dmtest::LibrarySpec main { u"MAINLIB"_s, 1 };
    const struct {
        const char *what;
        dmtest::LibrarySpec library;
        QString statement;
        bool connects;
    } cases[] = {
        { "engine", { u"MAINLIB"_s, 0, u"DOCSADM"_s, ::dm::Dialect::SqlServer },
            u"SELECT DATABASE_ENGINE FROM"_s, false },
        { "owner", main, u"SELECT OWNER FROM"_s, false },
        { "database name", main, u"SELECT DATABASE_NAME FROM"_s, false },
        { "database property", main, u"SELECT DATABASEPROPERTYEX("_s, false },
        { "database option", { u"MAINLIB"_s, 1, u"DOCSADM"_s, ::dm::Dialect::Sybase },
            u"SP_DBOPTION"_s, false },
        { "settings table", main, u"select count(*) from sysobjects"_s, true },
        { "settings", main, u"SELECT SUB_KEY, CHAR_VAL, INT_VAL FROM"_s, false },
        { "root folders", main, u"SELECT DISPLAYNAME, DOCNUMBER FROM"_s, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SessionHarness h({ c.library });
        // The settings table, a settings row and a root folder are created so that the later reads
        // in the list are actually reached.
        ASSERT_TRUE(h.dm.db(u"MAINLIB"_s).createKestSettings());
        h.dm.exec(u"MAINLIB"_s,
            u"INSERT INTO DOCSADM.KEST_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, CHAR_VAL, "
            u"INT_VAL) VALUES ('TARNWELL', 'SETTINGS', 'PARENT_FOLDER', NULL, 77)"_s);
        h.dm.exec(u"MAINLIB"_s,
            u"INSERT INTO DOCSADM.ROOT_OBJECT (DOCNUMBER, DISPLAYNAME, NODE_TYPE) "
            u"VALUES (12, 'Beta', 'F')"_s);
        bool connected = false;
        {
            // The connection loss lasts for this scope only; statements() == 1 shows the targeted
            // statement was hit exactly once.
            const LostReadOn lost(h, c.statement);
            connected = h.start();
            EXPECT_EQ(lost.statements(), 1);
        }

        EXPECT_EQ(connected, c.connects);
        const QStringList log = h.plainLog();
        EXPECT_GE(lostReadReport(log), 0);
        // No "Error: Unable to" line may appear, which separates this path from the
        // failed-statement path of the previous test.
        EXPECT_TRUE(log.filter(u"Error: Unable to"_s).isEmpty()) << log.join(u'\n').toStdString();
        EXPECT_EQ(
            !log.filter(u"Connected to MSSQL Library Object MAINLIB."_s).isEmpty(), c.connects);
        if (c.connects) {
            // When start-up goes on, it does so as though the settings table were missing.
            EXPECT_FALSE(h.session.library.HasSettingsTable());
        }
    }
}

// SYBLIB's row is deleted from MAINLIB's REMOTE_LIBRARIES, so the current library cannot give the
// owner for the target.
TEST(CheckSQLSettings, UnknownTargetKeepsTheOwner)
{
    SessionHarness h(fourLibraries());
    h.dm.exec(
        u"MAINLIB"_s, u"DELETE FROM DOCSADM.REMOTE_LIBRARIES WHERE LIBRARY_NAME = 'SYBLIB'"_s);
    ASSERT_TRUE(h.start());
    h.clearLog();
    // The result is not checked; the test is only about the logged error and the owner being kept.
    h.session.connection.ConnectLibrary(u"SYBLIB"_s);
    EXPECT_TRUE(logHas(h.plainLog(),
        u"Error: The library you are attempting to connect to (SYBLIB) is not "
        u"properly configured in the REMOTE_LIBRARIES table in your current "
        u"library (MAINLIB)"_s));
    EXPECT_EQ(h.session.connection.SchemaOwner(), u"DOCSADM"_s);
    // The cached owner for SYBLIB stays DOCSADM rather than being replaced with an empty value.
    EXPECT_EQ(h.session.connection.LibraryCache()[3].Owner, u"DOCSADM"_s);
}

} // namespace
} // namespace tarnwell::testing
