/*
 * Runs SQL statements through the DM session's SQL object in the current library and logs each
 * one. RunSQL checks the session, the SQL object and the library name; execute then puts in the
 * schema owner, runs the statement and logs its rows, its error and the time it took. query copies
 * the returned rows into a block of values that the runner reuses for a later result once no
 * result holds it. exec reports the rows changed, and firstNumber and firstText take the first
 * column of the first row.
 */
#include "services/sql_runner.h"

#include "dm/dm_objects.h"
#include "dm/pcdsql.h"
#include "services/current_library.h"
#include "services/dm_session.h"
#include "services/feedback.h"
#include "services/session_services.h"
#include "services/setting_keys.h"
#include "services/settings_store.h"
#include "services/sql_text.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// The DM server interface cannot be loaded.
constexpr qint32 kServerInterfaceMissing = qint32(0x80010105);

// Logged line by line on each failure to load the server interface, and shown once per user by
// reportServerInterface.
QString serverInterfaceMessage()
{
    return u"Error: Cannot load the DM Server Interface. The DM server may not be started.\r\n"
           u"This is a known DM vendor issue described in SD012671. Use the REGSVR32.EXE utility "
           u"and register the PCDSERVERIFPS.DLL file in the following location:\r\n"
           u"C:\\PROGRAM FILES\\DMVENDOR\\DMSERVER\\PCDSERVERIFPS.DLL"_s;
}

// The database's message without the driver prefixes in front of it ("[DM][ODBC SQL Server
// Driver][SQL Server]Invalid object name ..."): a leading part up to a "]" is dropped as long as
// no apostrophe comes before that "]", so a quoted name holding "]" stays whole.
QString withoutDriverPrefixes(const QString &errorText)
{
    QString text = trimBlanks(errorText);
    for (;;) {
        const qsizetype bracket = text.indexOf(u']');
        if (bracket < 0)
            break;
        const qsizetype apostrophe = text.indexOf(u'\'');
        // An apostrophe before the "]" stops the stripping, so "[DM][ODBC SQL Server Driver][SQL
        // Server]Invalid object name 'a]b'." loses its three bracketed parts and keeps "Invalid
        // object name 'a]b'." whole.
        if (apostrophe >= 0 && apostrophe < bracket)
            break;
        text = trimBlanks(text.mid(bracket + 1));
    }
    return text;
}

// A column value as a number: a number as it is, anything else by its leading numeric part.
double numberOf(const QVariant &value)
{
    // Numeric column types convert directly; any other type, text included, goes by the leading
    // number of its string form.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble();
    default:
        return leadingNumber(value.toString());
    }
}

} // namespace

SqlRunner::SqlRunner(const SessionServices &services, DmSession &dm, const CurrentLibrary &current)
    : m_services(services)
    , m_dm(dm)
    , m_current(current)
{
}

// Returns nothing on success and an ErrorInfo on failure. An empty statement or a failed session
// check gives a default ErrorInfo with no details.
std::optional<ErrorInfo> SqlRunner::RunSQL(const QString &SQLText)
{
    if (SQLText.isEmpty())
        return ErrorInfo();
    if (!m_dm.CheckFusion(u"RunSQL"_s))
        return ErrorInfo();

    Feedback &feedback = m_services.feedback;
    // A lost SQL object is logged between dash lines, shown as a critical message and returned
    // with error number 0.
    if (!m_dm.pSQL()) {
        const QString message = u"Error: psql Object connection has been lost!"_s;
        feedback.WriteLog(dashLine());
        feedback.WriteLog(message);
        feedback.WriteLog(dashLine());
        feedback.ShowMessage(message, MessageStyle::Critical, feedback.AppTitle());
        return ErrorInfo { 0, QString(), message };
    }

    QString libraryName;
    // Reading the name can raise; a raise and a missing library both leave the name empty, which
    // is then reported as lost.
    try {
        if (dm::DMLibrary *lib = m_current.lib.get())
            libraryName = lib->Name();
    } catch (...) {
        libraryName.clear();
    }
    if (libraryName.isEmpty()) {
        const QString message = u"Error: Library Name appears to have been lost"_s;
        feedback.WriteLog(equalsLine());
        feedback.WriteLog(message);
        feedback.WriteLog(equalsLine());
        feedback.ShowMessage(message, MessageStyle::Critical, feedback.AppTitle());
        return ErrorInfo { 0, QString(), message };
    }

    return execute(libraryName, SQLText);
}

std::optional<ErrorInfo> SqlRunner::execute(const QString &libraryName, const QString &sqlText)
{
    Feedback &feedback = m_services.feedback;
    dm::PCDSQL &pSQL = *m_dm.pSQL();
    dm::Clock &clock = m_services.clock;

    // Results of the statement before are let go first; a failure to release them is passed over.
    ignoringFailure([&] { pSQL.ReleaseResults(); });
    // Whole seconds, so that elapsed time is counted as a clock of one-second steps would count it.
    const qint64 start = clock.steadyMilliseconds() / 1000;

    // The statement with the owner put in is what is logged and run.
    const QString statement = sql::replaceOwner(sqlText, m_current.schemaOwner);
    feedback.WriteLog(
        u"Executing "_s + m_current.databaseEngineName + u" SQL Instruction on "_s + libraryName);
    feedback.WriteLog(statement);

    // Starts at -1, so a raise in Execute leaves it nonzero and leads into the error branch.
    qint32 returnCode = -1;
    std::optional<ErrorInfo> raised;
    try {
        returnCode = pSQL.Execute(statement);
    } catch (...) {
        raised = TrappedError();
    }

    const QString success = u"SQL Instruction Executed Successfully on "_s + libraryName;
    std::optional<ErrorInfo> failure;
    // Processed rows are logged in preference to returned ones; returned rows make row 1 current.
    if (returnCode == 0) {
        ignoringFailure([&] {
            const qint64 processed = pSQL.RowsProcessed();
            const qint64 returned = pSQL.RowsReturned();
            if (processed != 0) {
                feedback.WriteLog(success + u" with "_s + formatWhole(std::llabs(processed))
                    + u" row(s) processed."_s);
            } else if (returned != 0) {
                feedback.WriteLog(success + u" with "_s + formatWhole(std::llabs(returned))
                    + u" row(s) returned."_s);
                pSQL.SetRow(1);
            } else {
                feedback.WriteLog(success);
            }
        });
        // Only a statement that begins exactly with this text in upper case logs its first column,
        // e.g. "select count(*) from X" giving "Results: 42".
        if (upperCase(statement).startsWith(u"SELECT COUNT(*)"_s)) {
            ignoringFailure([&] {
                feedback.WriteLog(u"Results: "_s + formatWhole(numberOf(pSQL.ColumnValue(1))));
            });
        }
    } else {
        qint32 errorCode = 0;
        QString errorText;
        if (raised) {
            // The SQL object's error codes still describe the statement before: the statement
            // failed with the error it raised.
            errorCode = raised->number;
            errorText = raised->description;
        } else {
            ignoringFailure([&] {
                errorCode = pSQL.ErrorCode();
                errorText = pSQL.ErrorText();
            });
        }
        // Without a raise, error code 0 or 9 is logged as a success and no failure is returned.
        if (!raised && (errorCode == 0 || errorCode == 9)) {
            feedback.WriteLog(success + u"."_s);
        } else if (errorCode == kServerInterfaceMissing || returnCode == kServerInterfaceMissing) {
            failure = raised ? *raised : ErrorInfo { errorCode, QString(), errorText };
            reportServerInterface();
        } else {
            failure = raised ? *raised : ErrorInfo { errorCode, QString(), errorText };
            // For error 123 with "[DM][SQL Server]Bad name 'X'." this logs "SQL Error #123 (Bad
            // name 'X'.) encountered in library L".
            QString line = u"SQL Error #"_s + formatWhole(qint64(errorCode));
            const QString message = withoutDriverPrefixes(errorText);
            if (!message.isEmpty())
                line += u" ("_s + message + u")"_s;
            line += u" encountered in library "_s + libraryName;
            feedback.WriteLog(line);
        }
    }

    // Both ends are whole seconds, so a run from 9.9 s to 10.1 s counts as 1 second; nothing is
    // logged when the count is 0.
    const qint64 seconds = clock.steadyMilliseconds() / 1000 - start;
    if (seconds > 0) {
        feedback.WriteLog(dashLine());
        feedback.WriteLog(
            u"Notice: Execution took "_s + formatWhole(seconds) + u" second(s) to complete"_s);
    }
    feedback.WriteLog(dashLine());
    return failure;
}

void SqlRunner::reportServerInterface()
{
    Feedback &feedback = m_services.feedback;
    SettingsStore &settings = m_services.settings;
    const QString message = serverInterfaceMessage();
    feedback.WriteLogLines(message);

    // The message box is shown only while the stored flag reads as 0 (its default) and "-1" is
    // saved after it; both shown stores return a saved value at once, so later failures in the run
    // only log.
    if (leadingNumber(
            settings.GetSetting(ProductName(), settings::Warning, settings::RegisterApi, u"0"_s))
        == 0) {
        feedback.ShowMessage(message, MessageStyle::Critical, feedback.AppTitle());
        settings.SaveSetting(ProductName(), settings::Warning, settings::RegisterApi, u"-1"_s);
    }
}

double SqlRow::number(int column) const
{
    // Columns count from 1; a column outside the row reads like an empty value.
    return has(column) ? numberOf(m_values[column - 1]) : numberOf(QVariant());
}

const std::vector<SqlRow> &SqlResult::rows() const &
{
    static const std::vector<SqlRow> none;
    // A result without a block gives one shared empty list.
    return m_rows ? m_rows->rows : none;
}

std::optional<double> SqlResult::firstNumber() const
{
    // nullopt only when there are no rows; otherwise the first column of the first row.
    if (rows().empty())
        return std::nullopt;
    return row(0).number(1);
}

std::optional<QString> SqlResult::firstText() const
{
    if (rows().empty())
        return std::nullopt;
    return row(0).text(1);
}

// A failure in RunSQL returns at once with its error and without releasing results. After success
// the result is ok even when the SQL object is gone, with no rows.
SqlResult SqlRunner::query(const QString &statement)
{
    SqlResult result;
    if (std::optional<ErrorInfo> failure = RunSQL(statement)) {
        result.m_error = std::move(*failure);
        return result;
    }
    result.m_ok = true;
    dm::PCDSQL *pSQL = m_dm.pSQL();
    if (!pSQL)
        return result;
    try {
        result.m_rowCount = pSQL->RowsReturned();
        const qint32 columns = std::max(pSQL->ColumnCount(), 0);
        // Rows are read only when some are returned and SetRow(1) returns 0; the loop reads the
        // current row first and stops when NextRow returns 0.
        if (result.m_rowCount > 0 && pSQL->SetRow(1) == 0) {
            std::shared_ptr<SqlResult::Rows> rows = spareRows();
            // Values lie flat, row by row: with 3 columns, row r begins at index r*3, so row 2
            // begins at 6.
            rows->values.reserve(std::size_t(result.m_rowCount) * std::size_t(columns));
            std::size_t read = 0;
            do {
                for (qint32 column = 1; column <= columns; ++column)
                    rows->values.push_back(pSQL->ColumnValue(column));
                ++read;
            } while (pSQL->NextRow() != 0);
            // The rows point into the values, so they are made once every value is in place.
            rows->rows.reserve(read);
            for (std::size_t r = 0; r < read; ++r)
                rows->rows.push_back(
                    SqlRow(rows->values.data() + r * std::size_t(columns), columns));
            // A block grown far past the usual results is not kept for ever.
            constexpr std::size_t keptValues = 1 << 16;
            // A block of at most 65536 values is kept for the next query; a larger one goes with
            // its last result.
            if (rows->values.capacity() <= keptValues)
                m_spareRows = rows;
            result.m_rows = std::move(rows);
        }
    } catch (...) {
        // The SQL object raises when the connection is lost while the rows are read.
        result.m_ok = false;
        // Marks a raise during the read, as against a failed statement; rows read before it are
        // not returned.
        result.m_readFailed = true;
        result.m_error = TrappedError();
    }
    // Results are released after a read failure too.
    ignoringFailure([&] { pSQL->ReleaseResults(); });
    return result;
}

std::shared_ptr<SqlResult::Rows> SqlRunner::spareRows()
{
    // The block is reused only when the runner holds the sole reference to it; clearing keeps its
    // capacity, and moving it out leaves the runner without a spare until query keeps one again.
    if (m_spareRows && m_spareRows.use_count() == 1) {
        // No result holds the block any more; what its last holders did with it happened before
        // they let it go.
        std::atomic_thread_fence(std::memory_order_acquire);
        m_spareRows->values.clear();
        m_spareRows->rows.clear();
        return std::move(m_spareRows);
    }
    return std::make_shared<SqlResult::Rows>();
}

// rowsChanged is read only after success; results are released whenever the SQL object exists, on
// failure too.
SqlWrite SqlRunner::exec(const QString &statement)
{
    SqlWrite write;
    if (std::optional<ErrorInfo> failure = RunSQL(statement))
        write.error = std::move(*failure);
    else
        write.ok = true;
    if (dm::PCDSQL *pSQL = m_dm.pSQL()) {
        if (write.ok)
            ignoringFailure([&] { write.rowsChanged = pSQL->RowsProcessed(); });
        ignoringFailure([&] { pSQL->ReleaseResults(); });
    }
    return write;
}

SqlLookup<double> SqlRunner::firstNumber(const QString &statement)
{
    const SqlResult result = query(statement);
    // Carries ok, the value (nullopt without rows), the error and whether the read failed.
    return { result.ok(), result.firstNumber(), result.error(), result.readFailed() };
}

SqlLookup<QString> SqlRunner::firstText(const QString &statement)
{
    const SqlResult result = query(statement);
    return { result.ok(), result.firstText(), result.error(), result.readFailed() };
}

qint32 SqlRunner::NewSystemKey()
{
    dm::PCDSQL *pSQL = m_dm.pSQL();
    // 0 comes both from a missing SQL object and from a failed NextKey; either way the key error
    // is logged and the caller gets 0.
    const qint32 key = pSQL ? pSQL->NextKey(QString::fromUtf16(sql::SystemKeyName)) : 0;
    if (key == 0)
        m_services.feedback.WriteLogLines(sql::newKeyError());
    return key;
}

} // namespace tarnwell
