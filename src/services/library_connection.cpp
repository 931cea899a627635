/*
 * Switches the session's current library. ConnectLibrary normalises the name and returns at once
 * when that library is already current after a completed switch. Otherwise connect runs its steps
 * in order: fill the cache of listed libraries once, find the name's row, take or look up the
 * schema owner, set and activate the DM library object, recreate and bind the SQL object, read the
 * engine and owner, apply the dialect, and finally apply the library's settings. Any step can stop
 * with a Step, which ConnectLibrary turns into the result. Most failures run commonFailureEnding,
 * which falls back to DM's current library, may restore the saved owner and drops a SQL object
 * bound elsewhere.
 */
#include "services/library_connection.h"

#include "dm/dm_objects.h"
#include "dm/pcdsql.h"
#include "services/dm_session.h"
#include "services/feedback.h"
#include "services/library_settings.h"
#include "services/session_services.h"
#include "services/sql_runner.h"
#include "services/sql_text.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

using namespace Qt::StringLiterals;

namespace tarnwell {

LibraryConnection::LibraryConnection(const SessionServices &services, DmSession &dm,
    CurrentLibrary &current, SqlRunner &sql, LibrarySettings &library)
    : m_services(services)
    , m_lines { services.feedback }
    , m_dm(dm)
    , m_current(current)
    , m_sql(sql)
    , m_library(library)
{
}

LibraryConnection::~LibraryConnection() = default;

// --- ConnectLibrary ------------------------------------------------------------------------------

bool LibraryConnection::ConnectLibrary(const QString &LibraryName)
{
    Feedback &feedback = m_services.feedback;
    // Returns before m_savedOwner is cleared, so the state left by the last switch is kept.
    if (!m_dm.CheckFusion(u"ConnectLibrary"_s))
        return false;

    // For example, " docs " becomes "DOCS". Every comparison below is made against this upper-case
    // form.
    const QString name = upperCase(trimBlanks(LibraryName));
    if (name.isEmpty()) {
        m_lines.log(u"Warning: Library name is blank - cannot change connection"_s);
        m_lines.separator();
        return false;
    }

    // Cleared so that commonFailureEnding restores an owner only when this switch saved one in
    // takeCachedOwner.
    m_savedOwner.clear();
    Step outcome = Step::CommonEnding;
    try {
        // After a failed switch the library object and the SQL object may not belong together:
        // only a switch that completed lets the same name return at once.
        if (m_current.lib && !m_switchFailed && upperCase(m_current.lib->Name()) == name)
            return true;
        outcome = connect(name);
    } catch (...) {
        // An exception thrown by any DM call inside connect is reported through TrappedError and
        // ends in the common failure path.
        outcome = trapped(TrappedError());
    }

    switch (outcome) {
    case Step::Done:
        m_switchFailed = false;
        return true;
    // A blank UserName skips commonFailureEnding. The switch is only marked failed, and a SQL
    // object not bound to Lib is dropped.
    case Step::Failed:
        keepSqlOnLib();
        return false;
    // Walking DM's library list threw. The message is logged and shown as a critical box (not
    // shown in unattended mode) before the common ending.
    case Step::LibraryList: {
        const QString message
            = u"Error: The LIBS object is not set - this indicates a problem with "
              u"how "_s
            + ProductName() + u" accesses the Fusion API on your computer"_s;
        feedback.WriteLog(message);
        feedback.ShowMessage(message, MessageStyle::Critical, feedback.AppTitle());
        return commonFailureEnding(name);
    }
    case Step::CommonEnding:
        break;
    }
    return commonFailureEnding(name);
}

LibraryConnection::Step LibraryConnection::connect(const QString &name)
{
    dm::DMLibraries *libs = m_dm.Libs();
    fillLibraryCache(libs);
    findCacheRow(name);
    // False only when the owner found cannot stand in a statement.
    if (!takeCachedOwner(name))
        return Step::CommonEnding;
    if (const std::optional<Step> stop = setLibObject(libs, name))
        return *stop;
    if (const std::optional<Step> stop = createSqlObject())
        return *stop;
    const QString libName = m_current.lib->Name();
    bindSqlObject(libName);
    if (const std::optional<Step> stop = readEngineAndOwner(libName))
        return *stop;
    if (const std::optional<Step> stop = applyDialect(libName))
        return *stop;

    // With no match in setLibObject, Lib keeps the previously current library. This check sends
    // that case to the common failure path.
    if (upperCase(libName) != name)
        return Step::CommonEnding;

    // An error from applying the library's settings is reported like a trapped one, and the switch
    // fails.
    if (const std::optional<ErrorInfo> lost = m_library.ApplyLibrarySettings())
        return trapped(*lost);

    m_lines.log(u"Connected to "_s + m_current.databaseEngineName + u" Library Object "_s + libName
        + u"."_s);
    m_lines.separator();
    return Step::Done;
}

// The cache of the run's libraries, built at the first switch.
void LibraryConnection::fillLibraryCache(dm::DMLibraries *libs)
{
    // While the count stays nonzero the cache is not rebuilt. A list of 3 libraries gives rows 0
    // to 3, with row 0 reserved for names that are not found. A count of 0 leaves a single row and
    // is retried at the next switch.
    if (m_current.libraryCount != 0)
        return;
    m_current.libraryCount = libs->Count();
    m_current.cache.assign(std::size_t(m_current.libraryCount) + 1, LibraryCacheRow {});
    for (int i = 1; i <= m_current.libraryCount; ++i) {
        // A library DM lists but cannot give (Nothing) keeps an empty row, as the walk in
        // setLibObject passes it over too.
        const auto lib = libs->Item(i);
        if (!lib)
            continue;
        m_current.cache[std::size_t(i)].Name = upperCase(lib->Name());
        m_library.PrimaryLibraryToolTip(*lib);
    }
}

void LibraryConnection::findCacheRow(const QString &name)
{
    // Row 0 stands for an unlisted name, so CurrentRow then reads and writes row 0.
    m_current.row = 0;
    for (std::size_t i = 1; i < m_current.cache.size(); ++i) {
        if (m_current.cache[i].Name == name) {
            m_current.row = i;
            break;
        }
    }
    if (m_current.row == 0) {
        m_lines.log(
            u"Warning: Unable to define library "_s + name + u" in requisite Library Array"_s);
        m_lines.separator();
    }
}

bool LibraryConnection::takeCachedOwner(const QString &name)
{
    // Saved before anything can change the owner, so commonFailureEnding can put it back.
    m_savedOwner = m_current.schemaOwner;
    m_ownerRefused = false;
    // A cached owner spares the REMOTE_LIBRARIES query. An empty one is looked up through
    // CheckSQLSettings, which sets m_ownerRefused when the owner it reads is refused.
    if (CurrentRow().Owner.isEmpty())
        CheckSQLSettings(name);
    else
        m_current.schemaOwner = CurrentRow().Owner;
    if (m_ownerRefused)
        return false;
    // Whatever owner results is cached in the row, so the next switch to this name reuses it.
    CurrentRow().Owner = m_current.schemaOwner;
    return true;
}

std::optional<LibraryConnection::Step> LibraryConnection::setLibObject(
    dm::DMLibraries *libs, const QString &name)
{
    m_lines.log(u"Connecting to library "_s + name);
    m_lines.separator();

    try {
        const int count = libs->Count();
        // DM's list is 1-based, as is the cache.
        for (int i = 1; i <= count; ++i) {
            const auto lib = libs->Item(i);
            if (lib && upperCase(lib->Name()) == name) {
                m_lines.log(u"Setting Lib object to "_s + lib->Name());
                // Lib is overwritten only on a match.
                m_current.lib = lib;
                m_lines.separator();
                break;
            }
        }
    } catch (...) {
        return Step::LibraryList;
    }

    if (!m_current.lib) {
        m_lines.log(u"Error: Unable to set LIB object - cannot continue"_s);
        m_lines.log(equalsLine());
        return Step::CommonEnding;
    }

    // Activated before its user name is checked.
    m_current.lib->Activate();
    if (trimBlanks(m_current.lib->UserName()).isEmpty()) {
        m_lines.log(u"Error: Library UserName not identified"_s);
        m_lines.separator();
        return Step::Failed;
    }
    m_library.IdentityLabels();
    return std::nullopt;
}

std::optional<LibraryConnection::Step> LibraryConnection::createSqlObject()
{
    // The old SQL object is released first, so a creation that fails leaves none.
    m_dm.ReleaseSqlObject();
    m_lines.log(u"Setting PCDClient.PCDSQL Object"_s);
    m_dm.CreateSqlObject();
    m_lines.separator();
    if (m_dm.pSQL())
        return std::nullopt;
    m_lines.log(equalsLine());
    m_lines.log(u"Error: Unable to set SQL object - cannot start "_s + ProductName());
    m_lines.log(equalsLine());
    // An empty ErrorInfo has number 0, which produces the unknown-error report.
    m_services.feedback.ReportError(ErrorInfo {});
    return Step::CommonEnding;
}

void LibraryConnection::bindSqlObject(const QString &libName)
{
    m_lines.log(u"Setting pSQL object"_s);
    m_dm.pSQL()->SetDST(m_dm.SecurityToken());
    m_lines.separator();
    m_lines.log(u"Setting pSQL library to "_s + libName);
    m_dm.BindSqlLibrary(libName);
    m_lines.separator();

    // An engine code of 0 means the SQL object did not give one; it is then read from
    // REMOTE_LIBRARIES below.
    m_current.databaseEngine = m_dm.pSQL()->EngineCode();
}

std::optional<LibraryConnection::Step> LibraryConnection::readEngineAndOwner(const QString &libName)
{
    // Once sqlIdentified is set, neither value is queried; the current ones are only logged.
    if (!m_current.sqlIdentified) {
        const QString where = u" WHERE LIBRARY_NAME = "_s + sql::text(libName);
        // An engine or owner that could not be read would give every later statement the wrong
        // dialect or table prefix: the switch fails instead.
        if (m_current.databaseEngine == 0) {
            const SqlLookup<double> engine = m_sql.firstNumber(
                u"SELECT DATABASE_ENGINE FROM "_s + sql::table(u"REMOTE_LIBRARIES"_s) + where);
            // A read that lostRead turns into an error is reported as trapped. One that merely is
            // not ok is logged as unread.
            if (const std::optional<ErrorInfo> lost = lostRead(engine))
                return trapped(*lost);
            if (!engine.ok)
                return unreadSetting(u"database engine"_s, libName);
            // The double is cast to qint32 (2.0 becomes 2). An empty value gives 0, which makes
            // applyDialect stop early.
            m_current.databaseEngine = qint32(engine.value.value_or(0));
        }
        m_lines.log(u"Identifying database owner using SQL"_s);
        m_lines.separator();
        const SqlLookup<QString> ownerRow
            = m_sql.firstText(u"SELECT OWNER FROM "_s + sql::table(u"REMOTE_LIBRARIES"_s) + where);
        if (const std::optional<ErrorInfo> lost = lostRead(ownerRow))
            return trapped(*lost);
        if (!ownerRow.ok)
            return unreadSetting(u"schema owner"_s, libName);
        // A blank owner leaves schemaOwner as takeCachedOwner set it.
        const QString owner = trimBlanks(ownerRow.value.value_or(QString()));
        if (!owner.isEmpty()) {
            if (!acceptOwner(owner, libName))
                return Step::CommonEnding;
            m_current.schemaOwner = owner;
            CurrentRow().Owner = owner;
        }
    }
    m_lines.log(u"SQL Database_Engine value is "_s + formatWhole(qint64(m_current.databaseEngine)));
    m_lines.separator();
    m_lines.log(u"SQL Database Owner is "_s + m_current.schemaOwner);
    m_lines.separator();
    return std::nullopt;
}

std::optional<LibraryConnection::Step> LibraryConnection::applyDialect(const QString &libName)
{
    m_current.databaseEngineName = sql::engineName(m_current.databaseEngine);
    // With engine 0 the name is still set, but outerJoin and nextColumn keep their earlier values
    // and no date format is sent.
    if (m_current.databaseEngine == 0)
        return std::nullopt;
    m_current.outerJoin = sql::outerJoin(m_current.databaseEngine);
    m_current.nextColumn = sql::nextColumn(m_current.databaseEngine);
    // Without it the library would read every date this system writes day first.
    if (!sql::isOracle(m_current.databaseEngine) && !m_sql.exec(u"set dateformat mdy"_s).ok) {
        m_lines.log(u"Error: Unable to set the date format of library "_s + libName
            + u" - cannot continue"_s);
        m_lines.separator();
        return Step::CommonEnding;
    }
    return std::nullopt;
}

LibraryConnection::Step LibraryConnection::trapped(const ErrorInfo &error)
{
    // The report ends with a line of 70 "=".
    m_services.feedback.ReportError(error);
    return Step::CommonEnding;
}

bool LibraryConnection::commonFailureEnding(const QString &name)
{
    m_lines.separator();
    ignoringFailure([&] {
        // After a failure, Lib follows whatever library DM holds current, not the one attempted.
        if (dm::DMApplication *fusion = m_dm.Fusion())
            m_current.lib = fusion->CurrentLibrary();
        if (m_current.lib) {
            const QString libName = m_current.lib->Name();
            // The saved owner is put back only when DM's current library is not the requested one.
            // For example, a failed switch from A to B that leaves Lib on A restores A's owner.
            if (upperCase(libName) != name) {
                m_lines.log(u"Error: Unable to set library object to "_s + name
                    + u" - library object set to "_s + libName);
                if (!m_savedOwner.isEmpty())
                    m_current.schemaOwner = m_savedOwner;
            }
        } else {
            m_lines.log(u"Error: Unable to set library object to "_s + name
                + u" - library object set to nothing"_s);
        }
    });
    m_lines.separator();
    keepSqlOnLib();
    return false;
}

// A failed switch may leave the SQL object bound to another library than Lib. That object is
// dropped: the next statement's session check creates one for Lib, and the next switch to Lib's
// library runs in full instead of returning at once.
void LibraryConnection::keepSqlOnLib()
{
    // This makes the next ConnectLibrary to the same name run in full.
    m_switchFailed = true;
    QString libName;
    ignoringFailure([&] {
        if (m_current.lib)
            libName = upperCase(m_current.lib->Name());
    });
    // Dropped when Lib has no name or when the SQL object's library differs from Lib's upper-case
    // name.
    if (m_dm.pSQL() && (libName.isEmpty() || m_dm.SqlLibrary() != libName))
        m_dm.ReleaseSqlObject();
}

LibraryConnection::Step LibraryConnection::unreadSetting(
    const QString &what, const QString &library)
{
    m_lines.log(u"Error: Unable to read the "_s + what + u" of library "_s + library
        + u" from REMOTE_LIBRARIES - cannot continue"_s);
    m_lines.separator();
    return Step::CommonEnding;
}

// The owner becomes every statement's table prefix, so a stored value that is not a plain name
// would rewrite the statements: it fails the switch instead.
bool LibraryConnection::acceptOwner(const QString &owner, const QString &library)
{
    if (sql::isPlainIdentifier(owner))
        return true;
    // Read by takeCachedOwner after CheckSQLSettings returns.
    m_ownerRefused = true;
    m_lines.log(u"Error: The schema owner of library "_s + library
        + u" in REMOTE_LIBRARIES is not a plain name - cannot connect to it"_s);
    m_lines.separator();
    return false;
}

// --- CheckSQLSettings ----------------------------------------------------------------------------

bool LibraryConnection::CheckSQLSettings(const QString &TargetLibrary)
{
    // The default owner is set first, even when the Fusion check then fails.
    if (m_current.schemaOwner.isEmpty())
        m_current.schemaOwner = QString::fromUtf16(DefaultSchemaOwner);
    if (!m_dm.CheckFusion(u"CheckSQLSettings"_s))
        return false;

    const auto trapped = [&](const ErrorInfo &error) {
        m_services.feedback.WriteFailure(u"CheckSQLSettings"_s, error);
        m_lines.separator();
        return false;
    };
    try {
        // With no Lib the owner stays as it was or becomes the default.
        if (!m_current.lib)
            return false;
        const QString libName = m_current.lib->Name();
        // This comparison is case sensitive. ConnectLibrary passes an upper-case name, so a Lib
        // named "Docs" still goes on to the query.
        if (libName == TargetLibrary)
            return true;

        m_lines.log(
            u"Checking SQL connection settings in "_s + libName + u" to "_s + TargetLibrary);
        m_lines.separator();

        SqlRunner &runner = m_sql;
        const QString current = upperCase(libName);
        const QString target = upperCase(TargetLibrary);
        bool found = false;
        QString owner;
        // One query fetches the rows of both the current and the target library.
        const SqlResult rows = runner.query(u"SELECT LIBRARY_NAME, OWNER FROM "_s
            + sql::table(u"REMOTE_LIBRARIES"_s) + u" WHERE LIBRARY_NAME IN ("_s + sql::text(libName)
            + u", "_s + sql::text(TargetLibrary) + u")"_s);
        // Logged through WriteFailure as "CheckSQLSettings:" followed by the error report.
        if (rows.readFailed())
            return trapped(rows.error());
        // A failed statement gave no results either: the owner stays as it was.
        if (rows.empty()) {
            m_lines.log(
                u"Error: Unable to obtain results from SQL statement in library "_s + libName);
            m_lines.separator();
            return false;
        }
        // Columns are 1-based. Blank names and the current library's own row are skipped. With Lib
        // "Docs" and target "DOCS", the only row equals current, so found stays false.
        for (const SqlRow &row : rows) {
            const QString rowName = upperCase(row.text(1));
            if (trimBlanks(rowName).isEmpty() || rowName == current)
                continue;
            if (rowName == target) {
                owner = trimBlanks(row.text(2));
                found = true;
            }
        }

        // Only logged: the call still returns true, with the owner unchanged.
        if (!found) {
            m_lines.log(u"Error: The library you are attempting to connect to ("_s + TargetLibrary
                + u") is not properly configured in the REMOTE_LIBRARIES table in your current "
                  u"library ("_s
                + libName + u")"_s);
            m_lines.separator();
        }
        // A target row with a blank owner keeps the current owner.
        if (!owner.isEmpty()) {
            if (!acceptOwner(owner, TargetLibrary))
                return false;
            m_current.schemaOwner = owner;
        }
        return true;
    } catch (...) {
        // Any exception from the DM or SQL calls is reported the same way and returns false.
        return trapped(TrappedError());
    }
}

} // namespace tarnwell
