/*
 * Checks what a library switch loads besides the connection: display labels and menu ticks, the
 * unique-names warning, the QUOTED_IDENTIFIER check, KEST_SETTINGS values, the root folder list
 * and TableExists. Most tests use a SQL Server MAINLIB and an Oracle ORALIB with their own user
 * and group. reconnectTo passes through ORALIB, because a request for the current library returns
 * at once. Only a real switch repeats the per-connection checks, and several tests count warnings
 * across such switches to show which checks are cached per run.
 */
#include "common/session_fixture.h"
#include "dm/dm_objects.h"
#include "dm/server.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// Used only to print the whole log when an expectation fails.
std::string joined(const QStringList &lines)
{
    return lines.join(u'\n').toStdString();
}

std::vector<dmtest::LibrarySpec> twoLibraries(bool quotedIdentifier = true)
{
    dmtest::LibrarySpec main { u"MAINLIB"_s, 1 };
    // Sets whether the simulated database reports QUOTED_IDENTIFIER as on, which the option check
    // then reads.
    main.quotedIdentifier = quotedIdentifier;
    dmtest::LibrarySpec oracle { u"ORALIB"_s, 2, u"SCOTT"_s };
    oracle.userId = u"SCOTTY"_s;
    oracle.primaryGroup = u"READERS"_s;
    return { main, oracle };
}

// Switches to ORALIB and back, so that the library is connected again for real.
void reconnectTo(SessionHarness &h, const QString &library)
{
    // Passing "ORALIB" as library would make the second call the current-library shortcut, so it
    // is called only with other libraries.
    ASSERT_TRUE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
    ASSERT_TRUE(h.session.connection.ConnectLibrary(library));
}

void reconnectMain(SessionHarness &h)
{
    reconnectTo(h, u"MAINLIB"_s);
}

TEST(LibraryDisplay, LabelsAndLibrariesMenuFollowTheCurrentLibrary)
{
    SessionHarness h(twoLibraries());
    // The menu entries are in mixed case; the ticks are keyed by menu index and must still follow
    // the upper-case library name.
    h.display.MNLibList = { u"MainLib"_s, u"oralib"_s };
    ASSERT_TRUE(h.start());
    EXPECT_EQ(h.display.LabelUserName, u"OPERATOR"_s);
    EXPECT_EQ(h.display.LabelPrimaryGroup, u"ADMINISTRATORS"_s);
    EXPECT_EQ(h.display.LabelLibraryName, u"MAINLIB"_s);
    EXPECT_EQ(h.display.MNLibListChecked, (QMap<int, bool> { { 0, true }, { 1, false } }));

    ASSERT_TRUE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
    EXPECT_EQ(h.display.LabelUserName, u"SCOTTY"_s);
    EXPECT_EQ(h.display.LabelPrimaryGroup, u"READERS"_s);
    EXPECT_EQ(h.display.LabelLibraryName, u"ORALIB"_s);
    EXPECT_EQ(h.display.MNLibListChecked, (QMap<int, bool> { { 0, false }, { 1, true } }));
    // The tooltip keeps its start-up text after the switch, while the labels follow ORALIB's user
    // and group.
    EXPECT_EQ(h.display.UserNameToolTip, u"OPERATOR primary library is MAINLIB"_s);
}

TEST(LibraryDisplay, UniqueNamesWarningShowsOnceWhileTheParameterStaysOn)
{
    SessionHarness h(twoLibraries());
    // The stored value is "-1" after a warning and "0" once the parameter is off, which arms the
    // warning again. The shown count traces this: 1 at start, still 1 on reconnect, still 1 when
    // off, then 2 when turned on again.
    h.setLibraryProperty(u"MAINLIB"_s, u"DOCSParms.UniqueDocNames"_s, true);
    const auto seen = [&h] {
        return h.settings.GetSetting(ProductName(), u"MAINLIB"_s, u"UniqueNameWarning"_s);
    };
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h.feedback.presenter.shown.size(), 1);
    EXPECT_EQ(h.feedback.presenter.shown[0].prompt,
        u"Warning: The library setting Unique Document Names is enabled. This will require "
        u"you to have unique folder names in order to use Tarnwell in library MAINLIB."_s);
    EXPECT_EQ(h.feedback.presenter.shown[0].buttons, 48);
    EXPECT_EQ(seen(), u"-1"_s);

    reconnectMain(h);
    EXPECT_EQ(h.feedback.presenter.shown.size(), 1);

    h.setLibraryProperty(u"MAINLIB"_s, u"DOCSParms.UniqueDocNames"_s, false);
    reconnectMain(h);
    EXPECT_EQ(h.feedback.presenter.shown.size(), 1);
    EXPECT_EQ(seen(), u"0"_s);

    h.setLibraryProperty(u"MAINLIB"_s, u"DOCSParms.UniqueDocNames"_s, true);
    reconnectMain(h);
    EXPECT_EQ(h.feedback.presenter.shown.size(), 2);
    // The other library never warned.
    EXPECT_EQ(h.settings.GetSetting(ProductName(), u"ORALIB"_s, u"UniqueNameWarning"_s), u"0"_s);
}

TEST(LibraryDisplay, QuotedIdentifierIsCheckedOncePerRunOnTransactSqlLibraries)
{
    SessionHarness h(twoLibraries(false));
    ASSERT_TRUE(h.start());
    // The first check beeps once and shows one warning, and the cache row records "off".
    EXPECT_EQ(h.display.Beeps, 1);
    ASSERT_EQ(h.feedback.presenter.shown.size(), 1);
    EXPECT_EQ(h.feedback.presenter.shown[0].title, u"WARNING!"_s);
    EXPECT_EQ(h.feedback.presenter.shown[0].buttons, 48);
    EXPECT_EQ(h.feedback.presenter.shown[0].prompt,
        u"The SQL option 'QUOTED_IDENTIFIER' is set to 'OFF' in the database for library "
        u"MAINLIB!\r\n\r\nThis option must be turned ON by a user that is connected to the "
        u"SQL database as SA\r\nin order to be able to manipulate folders in Tarnwell "
        u"Migration for DM Libraries.\r\n\r\nThe syntax for this option (for library "
        u"MAINLIB) is:\r\nSP_DBOPTION MAINLIB, 'QUOTED_IDENTIFIER', 'ON'"_s);
    EXPECT_EQ(h.session.connection.LibraryCache()[1].QuotedIdentifier, u"off"_s);

    h.clearLog();
    // After a real reconnect there is no second beep and no QUOTED_IDENTIFIER statement, because
    // the cached row answers the check.
    reconnectMain(h);
    EXPECT_EQ(h.display.Beeps, 1);
    EXPECT_EQ(h.feedback.presenter.shown.size(), 1);
    EXPECT_FALSE(h.plainLog().join(u'\n').contains(u"QUOTED_IDENTIFIER"_s)) << joined(h.log());
    // An Oracle library is never asked.
    EXPECT_EQ(h.session.connection.LibraryCache()[2].QuotedIdentifier, u"2"_s);

    // A separate session whose option is on: no beep, no message, and the cache row records "on".
    SessionHarness on(twoLibraries(true));
    ASSERT_TRUE(on.start());
    EXPECT_EQ(on.display.Beeps, 0);
    EXPECT_TRUE(on.feedback.presenter.shown.isEmpty());
    EXPECT_EQ(on.session.connection.LibraryCache()[1].QuotedIdentifier, u"on"_s);
}

// SQL Server 2012 removed SP_DBOPTION (error 2812): the option is then read as a database
// property, with the same warning. Sybase has no such database option and is not asked.
TEST(LibraryDisplay, QuotedIdentifierOnCurrentServers)
{
    for (const bool on : { false, true }) {
        SCOPED_TRACE(on);
        SessionHarness h(twoLibraries(on));
        ASSERT_TRUE(h.start());
        const QStringList log = h.plainLog();
        // The property query must appear as exactly this log line, which shows the check was made
        // on both runs.
        EXPECT_TRUE(
            log.contains(u"SELECT DATABASEPROPERTYEX('MAINLIB', 'IsQuotedIdentifiersEnabled')"_s))
            << joined(log);
        EXPECT_EQ(h.feedback.presenter.shown.size(), on ? 0 : 1);
        EXPECT_EQ(h.display.Beeps, on ? 0 : 1);
        EXPECT_EQ(h.session.connection.LibraryCache()[1].QuotedIdentifier, on ? u"on"_s : u"off"_s);
    }

    dmtest::LibrarySpec sybase { u"SYBLIB"_s, 6 };
    sybase.quotedIdentifier = false;
    // Sybase is the start-up library here, and reconnectTo goes through ORALIB and back so that
    // SYBLIB is connected for real.
    SessionHarness h({ sybase, twoLibraries()[1] });
    ASSERT_TRUE(h.start());
    reconnectTo(h, u"SYBLIB"_s);
    const QStringList log = h.plainLog();
    EXPECT_EQ(log.filter(u"DB_OPTION"_s),
        QStringList { u"Skipping DB_OPTION 'QUOTED_IDENTIFIER' check in SYBLIB: Sybase has no such "
                      u"database option"_s })
        << joined(log);
    EXPECT_TRUE(log.filter(u"SP_DBOPTION"_s).isEmpty());
    EXPECT_TRUE(h.feedback.presenter.shown.isEmpty());
    // The Sybase row holds the engine number as text, as the Oracle row does, instead of "on" or
    // "off".
    EXPECT_EQ(h.session.connection.LibraryCache()[1].QuotedIdentifier, u"6"_s);
}

// The option check only warns: when the database name or the option cannot be read the switch
// goes on without a warning, and the next real switch to the library asks again.
TEST(LibraryDisplay, AQuotedIdentifierCheckThatCannotReadIsMadeAgainLater)
{
    const struct {
        const char *what;
        QString failing;
        QString line;
    } cases[] = {
        { "database name", u"SELECT DATABASE_NAME"_s,
            u"Error: Unable to read the database name of library MAINLIB - the option "
            u"'QUOTED_IDENTIFIER' is not checked"_s },
        { "option", u"DATABASEPROPERTYEX"_s,
            u"Error: Unable to read the option 'QUOTED_IDENTIFIER' of library MAINLIB - it is "
            u"not checked"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SessionHarness h(twoLibraries(false));
        // Only the first matching statement fails; the later reconnect reading "off" shows that
        // the check was made again.
        h.dm.server()->faults().failExecute({ 1, 1105, u"Injected failure"_s }, c.failing, 1);
        ASSERT_TRUE(h.start());
        const QStringList log = h.plainLog();
        EXPECT_TRUE(log.contains(c.line)) << joined(log);
        // The option statement must not be sent with an empty database name after the name read
        // fails.
        EXPECT_TRUE(log.filter(u"SP_DBOPTION ''"_s).isEmpty()) << joined(log);
        EXPECT_EQ(h.display.Beeps, 0);
        EXPECT_TRUE(h.feedback.presenter.shown.isEmpty());
        // The cache row is left empty rather than set, which is what lets the next real switch ask
        // again.
        EXPECT_TRUE(h.session.connection.LibraryCache()[1].QuotedIdentifier.isEmpty());

        reconnectMain(h);
        EXPECT_EQ(h.display.Beeps, 1);
        EXPECT_EQ(h.session.connection.LibraryCache()[1].QuotedIdentifier, u"off"_s);
    }
}

TEST(LibrarySettings, SettingsTableValuesAreKeptAcrossALibraryWithoutTheTable)
{
    SessionHarness h(twoLibraries());
    ASSERT_TRUE(h.dm.db(u"MAINLIB"_s).createKestSettings());
    // Only the TARNWELL / SETTINGS row spelled exactly PARENT_FOLDER may give 77; the differently
    // cased key, the OTHER key and the ELSEWHERE master key must not be taken.
    h.dm.exec(u"MAINLIB"_s,
        u"INSERT INTO DOCSADM.KEST_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, CHAR_VAL, "
        u"INT_VAL) VALUES "
        u"('TARNWELL', 'SETTINGS', 'DEFAULT_WORKSPACE', 'Projects WS', 0), "
        u"('TARNWELL', 'SETTINGS', 'PARENT_FOLDER', NULL, 77), "
        u"('TARNWELL', 'SETTINGS', 'Parent_Folder', NULL, 5), "
        u"('TARNWELL', 'SETTINGS', 'OTHER', 'x', 1), "
        u"('ELSEWHERE', 'SETTINGS', 'PARENT_FOLDER', NULL, 99)"_s);
    ASSERT_TRUE(h.start());
    const LibrarySettings &settings = h.session.library;
    EXPECT_TRUE(settings.HasSettingsTable());
    EXPECT_EQ(settings.LibraryDefaultWorkspace(), u"Projects WS"_s);
    EXPECT_EQ(settings.RootFolderNumber(), 77);
    EXPECT_EQ(h.display.TextDefaultWorkspace, u"Projects WS"_s);
    // The cache records the settings-table check as "-1" for present and "0" for absent.
    EXPECT_EQ(h.session.connection.LibraryCache()[1].SettingsTable, u"-1"_s);

    ASSERT_TRUE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
    // ORALIB has no table, yet the values loaded from MAINLIB stay in place.
    EXPECT_FALSE(settings.HasSettingsTable());
    EXPECT_EQ(settings.LibraryDefaultWorkspace(), u"Projects WS"_s);
    EXPECT_EQ(settings.RootFolderNumber(), 77);
    EXPECT_EQ(h.session.connection.LibraryCache()[2].SettingsTable, u"0"_s);

    // Back in MAINLIB the table is known from the cache; a workspace setting wins over the
    // library's.
    h.settings.SaveSetting(ProductName(), u"General"_s, u"Default_Workspace"_s, u"Mine"_s);
    h.clearLog();
    ASSERT_TRUE(h.session.connection.ConnectLibrary(u"MAINLIB"_s));
    EXPECT_TRUE(settings.HasSettingsTable());
    // The check log line is absent because the table's presence comes from the cache.
    EXPECT_FALSE(h.plainLog().contains(u"Checking for KEST_SETTINGS Table in MAINLIB"_s));
    EXPECT_EQ(h.display.TextDefaultWorkspace, u"Mine"_s);
}

TEST(LibrarySettings, WithoutAnyWorkspaceValueTheBoxKeepsItsText)
{
    SessionHarness h(twoLibraries());
    // With no library or saved workspace value, the text already in the box must survive start-up.
    h.display.TextDefaultWorkspace = u"typed"_s;
    ASSERT_TRUE(h.start());
    EXPECT_EQ(h.display.TextDefaultWorkspace, u"typed"_s);
}

TEST(LibrarySettings, RootFolderListSelectsTheSavedEntry)
{
    const struct {
        QString saved;
        int selected;
    } cases[]
        = { { QString(), 0 }, { u"Beta [#12]"_s, 1 }, { u"beta [#12]"_s, 0 }, { u"Gone"_s, 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved.toStdString());
        SessionHarness h(twoLibraries());
        h.dm.exec(u"MAINLIB"_s,
            u"INSERT INTO DOCSADM.ROOT_OBJECT (DOCNUMBER, DISPLAYNAME, NODE_TYPE) "
            u"VALUES (12, 'Beta', 'F'), (5, 'Alpha', 'F'), (9, '', 'F'), "
            u"(7, 'Doc', 'D')"_s);
        if (!c.saved.isEmpty())
            h.settings.SaveSetting(ProductName(), u"General"_s, u"ComboRootFolder"_s, c.saved);
        ASSERT_TRUE(h.start());
        EXPECT_EQ(h.display.ComboRootFolder, (QStringList { u"Alpha [#5]"_s, u"Beta [#12]"_s }));
        EXPECT_EQ(h.display.ComboRootFolderIndex, c.selected);
        EXPECT_TRUE(h.display.PublicFolders);
        EXPECT_TRUE(h.display.ComboRootFolderEnabled);
    }
}

TEST(LibrarySettings, NoRootFoldersClearsPublicFolders)
{
    SessionHarness h(twoLibraries());
    ASSERT_TRUE(h.start());
    // With no root folders, the list holds a single marker entry, and both the public-folders flag
    // and the box are turned off.
    EXPECT_EQ(h.display.ComboRootFolder, QStringList { u"*** NO ROOT FOLDERS ***"_s });
    EXPECT_EQ(h.display.ComboRootFolderIndex, 0);
    EXPECT_FALSE(h.display.PublicFolders);
    EXPECT_FALSE(h.display.ComboRootFolderEnabled);
}

TEST(TableExists, AsksEachEngineItsOwnWay)
{
    // ZEROLIB is engine 0 on an Oracle dialect, and KEST_SETTINGS exists only in ORALIB and
    // ZEROLIB, so each engine's existence query gets one present and one absent answer.
    SessionHarness h({ { u"MAINLIB"_s, 1 }, { u"ORALIB"_s, 2, u"SCOTT"_s },
        { u"ZEROLIB"_s, 0, u"ZOWN"_s, ::dm::Dialect::Oracle } });
    for (const QString &library : { u"ORALIB"_s, u"ZEROLIB"_s })
        ASSERT_TRUE(h.dm.db(library).createKestSettings());
    ASSERT_TRUE(h.start());
    for (const QString &library : { u"MAINLIB"_s, u"ORALIB"_s, u"ZEROLIB"_s }) {
        SCOPED_TRACE(library.toStdString());
        ASSERT_TRUE(h.session.connection.ConnectLibrary(library));
        LibrarySettings &settings = h.session.library;
        EXPECT_TRUE(settings.TableExists(u"PROFILE"_s));
        EXPECT_FALSE(settings.TableExists(u"NO_SUCH_TABLE"_s));
        EXPECT_EQ(settings.TableExists(u"KEST_SETTINGS"_s), library != u"MAINLIB");
        EXPECT_EQ(settings.HasSettingsTable(), library != u"MAINLIB");
    }

    // A failing existence query counts as a missing table.
    ::dm::currentServer()->faults().failExecute({ 1, 4711, u"broken"_s }, u"ALL_TABLES"_s, 1);
    ASSERT_TRUE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
    EXPECT_FALSE(h.session.library.TableExists(u"PROFILE"_s));
}

} // namespace
} // namespace tarnwell::testing
