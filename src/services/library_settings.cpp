/*
 * Carries out the per-library part of a library switch: ApplyLibrarySettings ticks the current
 * library in the Libraries menu, gives the unique-names warning, checks the quoted-identifier
 * option, reads KEST_SETTINGS, fills the root-folder combo and shows the default workspace, in
 * that order. The current library's cache row keeps the QuotedIdentifier and SettingsTable results
 * between switches, so each is only worked out again while it is empty. A read step that returns
 * an error through lostRead stops the sequence there; a statement that merely fails only skips its
 * own step. The display is optional, and each display call here is guarded by a null check.
 */
#include "services/library_settings.h"

#include "dm/dm_objects.h"
#include "dm/pcdsql.h"
#include "services/current_library.h"
#include "services/feedback.h"
#include "services/library_display.h"
#include "services/session_services.h"
#include "services/setting_keys.h"
#include "services/settings_store.h"
#include "services/sql_runner.h"
#include "services/sql_text.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

using namespace Qt::StringLiterals;

namespace tarnwell {

LibrarySettings::LibrarySettings(
    const SessionServices &services, CurrentLibrary &current, SqlRunner &sql)
    : m_services(services)
    , m_current(current)
    , m_sql(sql)
{
}

bool LibrarySettings::TableExists(const QString &TableName)
{
    Feedback &feedback = m_services.feedback;
    // Every error path of TableExists goes through this: the error is reported and the table
    // counts as missing.
    const auto trapped = [&](const ErrorInfo &error) {
        feedback.ReportError(error);
        return false;
    };
    try {
        dm::DMLibrary *lib = m_current.lib.get();
        if (!lib)
            return trapped(ObjectNotSetError(u"TableExists"_s));
        feedback.WriteLog(u"Checking for "_s + TableName + u" Table in "_s + lib->Name());
        feedback.WriteLog(dashLine());

        SqlRunner &runner = m_sql;
        // A failed existence query counts as a missing table.
        const SqlResult count = runner.query(
            sql::tableExistsStatement(m_current.databaseEngine, m_current.schemaOwner, TableName));
        // A lost read is reported; a statement that only failed is not, and falls through to false
        // below.
        if (count.readFailed())
            return trapped(count.error());
        // False when the statement failed, the count is 0 or no number can be read; a count of 1
        // gives true.
        return count && count.firstNumber().value_or(0) > 0;
    } catch (...) {
        // Any exception becomes a TrappedError, which is reported, and the answer is false.
        return trapped(TrappedError());
    }
}

void LibrarySettings::PrimaryLibraryToolTip(dm::DMLibrary &library)
{
    LibraryDisplay *display = m_services.display;
    if (display && library.IsPrimary())
        display->setLabelUserNameToolTip(
            library.UserName() + u" primary library is "_s + library.Name());
}

void LibrarySettings::IdentityLabels()
{
    LibraryDisplay *display = m_services.display;
    dm::DMLibrary *lib = m_current.lib.get();
    if (!display || !lib)
        return;
    display->setLabelUserName(lib->UserName());
    display->setLabelPrimaryGroup(lib->PrimaryGroup());
    display->setLabelLibraryName(lib->Name());
}

std::optional<ErrorInfo> LibrarySettings::ApplyLibrarySettings()
{
    LibraryDisplay *display = m_services.display;
    // Expects a current library: unlike IdentityLabels, nothing here checks m_current.lib.
    const QString libName = m_current.lib->Name();

    if (display) {
        // Names compare upper-cased, so a menu item "Docs" is ticked for library "DOCS"; every
        // item that does not match is cleared.
        const QString current = upperCase(libName);
        const QStringList names = display->MNLibListNames();
        for (int i = 0; i < names.size(); ++i)
            display->setMNLibListChecked(i, upperCase(names.at(i)) == current);
    }

    checkUniqueNames(libName);

    // Any non-empty value (an engine number or an option value) skips the check; an empty one
    // leaves it to run on this switch.
    if (m_current.currentRow().QuotedIdentifier.isEmpty()) {
        if (std::optional<ErrorInfo> lost = checkQuotedIdentifier(libName))
            return lost;
    }

    {
        LibraryCacheRow &row = m_current.currentRow();
        // The cached text is "-1" or "0" from an earlier switch; any leading number other than 0
        // means the table is there.
        if (!row.SettingsTable.isEmpty())
            m_hasSettingsTable = leadingNumber(row.SettingsTable) != 0;
        else
            m_hasSettingsTable = TableExists(u"KEST_SETTINGS"_s);
        // Written back so that the next switch to this library needs no existence query.
        m_current.currentRow().SettingsTable = m_hasSettingsTable ? u"-1"_s : u"0"_s;
    }

    if (m_hasSettingsTable) {
        if (std::optional<ErrorInfo> lost = readSettingsTable())
            return lost;
    }

    // Only reached when no read was lost; an earlier lost read returns before this flag is set.
    m_current.sqlIdentified = true;

    if (std::optional<ErrorInfo> lost = fillRootFolders())
        return lost;
    showDefaultWorkspace();
    return std::nullopt;
}

// The unique-document-names warning: shown when the library's parameter is on and was not on when
// the library was last seen.
void LibrarySettings::checkUniqueNames(const QString &libName)
{
    Feedback &feedback = m_services.feedback;
    SettingsStore &settings = m_services.settings;
    const QString key = settings::UniqueNameWarning;

    // The flag saved on the last visit, "0" when never saved. A warning is shown only when it goes
    // from off to on: stored "-1" with the parameter on gives no message.
    const QString seen = settings.GetSetting(ProductName(), libName, key, u"0"_s);
    const bool enabled
        = m_current.lib->Properties()->Item(u"DOCSParms.UniqueDocNames"_s)->Value().toBool();
    if (enabled && leadingNumber(seen) == 0)
        feedback.ShowMessage(u"Warning: The library setting Unique Document Names is enabled. "
                             u"This will require you to have unique folder names in order to use "
                             u"Tarnwell in library "_s
                + libName + u"."_s,
            MessageStyle::Exclamation, feedback.AppTitle());
    // Saving the current state means that turning the parameter off and on again warns once more.
    settings.SaveSetting(ProductName(), libName, key, enabled ? u"-1"_s : u"0"_s);
}

// Leaves in the cache row's QuotedIdentifier what was found; Oracle and engine 6 store the engine
// number instead, which marks the row as checked without a query.
std::optional<ErrorInfo> LibrarySettings::checkQuotedIdentifier(const QString &libName)
{
    const qint32 engine = m_current.databaseEngine;
    if (sql::isOracle(engine)) {
        m_current.currentRow().QuotedIdentifier = formatWhole(qint64(engine));
        return std::nullopt;
    }

    Feedback &feedback = m_services.feedback;
    // Sybase ASE has no quoted-identifier database option (it is a setting of each session).
    if (engine == 6) {
        feedback.WriteLog(u"Skipping DB_OPTION 'QUOTED_IDENTIFIER' check in "_s + libName
            + u": Sybase has no such database option"_s);
        m_current.currentRow().QuotedIdentifier = formatWhole(qint64(engine));
        return std::nullopt;
    }
    SqlRunner &runner = m_sql;
    feedback.WriteLog(u"Checking DB_OPTION 'QUOTED_IDENTIFIER' in "_s + libName);
    // The check only warns: when a statement fails the switch goes on, and the value stays unset
    // so that the next switch to the library checks again.
    const SqlLookup<QString> database = runner.firstText(u"SELECT DATABASE_NAME FROM "_s
        + sql::table(u"REMOTE_LIBRARIES"_s) + u" WHERE LIBRARY_NAME = "_s + sql::text(libName));
    // A lost read ends the switch; a failed statement (ok false) is only logged, leaves the row
    // unset and lets the switch go on.
    if (std::optional<ErrorInfo> lost = lostRead(database))
        return lost;
    if (!database.ok) {
        feedback.WriteLog(u"Error: Unable to read the database name of library "_s + libName
            + u" - the option 'QUOTED_IDENTIFIER' is not checked"_s);
        return std::nullopt;
    }
    // With no matching row the database name is empty and is still used in the statements below.
    const QString databaseName = database.value.value_or(QString());

    QString option;
    QString value;
    const SqlResult dbOption
        = runner.query(u"SP_DBOPTION "_s + sql::text(databaseName) + u",'QUOTED_IDENTIFIER'"_s);
    if (std::optional<ErrorInfo> lost = lostRead(dbOption))
        return lost;
    // Three cases: rows came back, so the first two columns are the option name and its value; no
    // rows, so option stays empty and nothing is warned; the statement failed, so the database
    // property is read instead.
    if (dbOption && !dbOption.empty()) {
        option = dbOption.row(0).text(1);
        value = dbOption.row(0).text(2);
    } else if (!dbOption) {
        // SQL Server 2012 removed SP_DBOPTION: the option is then read as a database property
        // (1 on, 0 off, NULL for a database the server does not know).
        const SqlLookup<QString> enabled = runner.firstText(u"SELECT DATABASEPROPERTYEX("_s
            + sql::text(databaseName) + u", 'IsQuotedIdentifiersEnabled')"_s);
        if (std::optional<ErrorInfo> lost = lostRead(enabled))
            return lost;
        if (!enabled.ok) {
            feedback.WriteLog(u"Error: Unable to read the option 'QUOTED_IDENTIFIER' of library "_s
                + libName + u" - it is not checked"_s);
            return std::nullopt;
        }
        // NULL or an empty answer leaves option empty, so no warning follows; "1" reads as "on",
        // any other text as "off".
        if (enabled.found() && !enabled.value->isEmpty()) {
            option = u"quoted identifier"_s;
            value = *enabled.value == u"1" ? u"on"_s : u"off"_s;
        }
    }
    // Warns only when the option name contains QUOTED and its value is not ON ignoring case, e.g.
    // "off".
    if (upperCase(option).contains(u"QUOTED"_s) && upperCase(value) != u"ON"_s) {
        if (LibraryDisplay *display = m_services.display)
            display->Beep();
        feedback.ShowMessage(u"The SQL option 'QUOTED_IDENTIFIER' is set to '"_s + upperCase(value)
                + u"' in the database for library "_s + libName + u"!\r\n\r\n"_s
                + u"This option must be turned ON by a user that is connected to the SQL database "
                  u"as SA\r\nin order to be able to manipulate folders in "_s
                + ProductName() + u".\r\n\r\nThe syntax for this option (for library "_s + libName
                + u") is:\r\nSP_DBOPTION "_s + databaseName + u", 'QUOTED_IDENTIFIER', 'ON'"_s,
            MessageStyle::Exclamation, u"WARNING!"_s);
    }
    // An empty value here keeps the check pending for the next switch to this library.
    m_current.currentRow().QuotedIdentifier = value;
    return std::nullopt;
}

std::optional<ErrorInfo> LibrarySettings::readSettingsTable()
{
    // A failed query has no rows: the values of the library before stay.
    const SqlResult rows = m_sql.query(u"SELECT SUB_KEY, CHAR_VAL, INT_VAL FROM "_s
        + sql::table(u"KEST_SETTINGS"_s) + u" WHERE MASTER_KEY = "_s + sql::text(u"TARNWELL"_s)
        + u" AND SECTION_KEY = "_s + sql::text(u"SETTINGS"_s));
    if (std::optional<ErrorInfo> lost = lostRead(rows))
        return lost;
    // Columns are 1-based: 1 SUB_KEY, 2 CHAR_VAL, 3 INT_VAL. Sub keys compare case-sensitively,
    // unknown ones are ignored, and when a key appears in several rows the last row wins.
    for (const SqlRow &row : rows) {
        const QString subKey = row.text(1);
        if (subKey == u"DEFAULT_WORKSPACE")
            m_libraryDefaultWorkspace = row.text(2);
        else if (subKey == u"PARENT_FOLDER")
            m_rootFolderNumber = qint32(row.number(3));
    }
    return std::nullopt;
}

std::optional<ErrorInfo> LibrarySettings::fillRootFolders()
{
    SettingsStore &settings = m_services.settings;
    LibraryDisplay *display = m_services.display;
    SqlRunner &runner = m_sql;

    // The user's last combo choice, matched below against the full entry text.
    const QString saved
        = settings.GetSetting(ProductName(), settings::General, settings::ComboRootFolder);
    QStringList entries;
    // A failed query lists no root folder, as an empty table does.
    const SqlResult rows
        = runner.query(u"SELECT DISPLAYNAME, DOCNUMBER FROM "_s + sql::table(u"ROOT_OBJECT"_s)
            + u" WHERE NODE_TYPE = "_s + sql::text(u"F"_s) + u" ORDER BY DISPLAYNAME"_s);
    if (std::optional<ErrorInfo> lost = lostRead(rows))
        return lost;
    // Also taken when the query failed; note that rows whose names are all blank leave entries
    // empty, which selects nothing.
    if (!rows.empty()) {
        for (const SqlRow &row : rows) {
            const QString name = row.text(1);
            if (!trimBlanks(name).isEmpty())
                entries << name + u" [#"_s + formatWhole(row.number(2)) + u"]"_s;
        }
    } else {
        entries << u"*** NO ROOT FOLDERS ***"_s;
        if (display)
            display->setCheckPublicFolders(false);
    }

    // With saved "Legal [#12]" at index 2 the combo selects 2; a saved text not in the list
    // (exact, case-sensitive match) falls back to the first entry.
    int selected = entries.isEmpty() ? -1 : 0;
    if (!saved.isEmpty()) {
        const int match = int(entries.indexOf(saved));
        if (match >= 0)
            selected = match;
    }
    if (display)
        display->setComboRootFolderEntries(entries, selected);
    return std::nullopt;
}

void LibrarySettings::showDefaultWorkspace()
{
    const QString workspace = m_services.settings.GetSetting(
        ProductName(), settings::General, settings::DefaultWorkspace);
    LibraryDisplay *display = m_services.display;
    if (!display)
        return;
    // Must follow fillRootFolders, which may just have cleared the public-folders box and so
    // disables the combo here.
    display->setComboRootFolderEnabled(display->CheckPublicFolders());
    // The user's stored workspace wins over the library's; with both empty the text box is left as
    // it was.
    if (!workspace.isEmpty())
        display->setTextDefaultWorkspace(workspace);
    else if (!m_libraryDefaultWorkspace.isEmpty())
        display->setTextDefaultWorkspace(m_libraryDefaultWorkspace);
}

} // namespace tarnwell
