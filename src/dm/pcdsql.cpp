#include "dm/pcdsql.h"

#include "dm/clock.h"
#include "dm/sql_tokens.h"
#include "dm/step_hook.h"

namespace dm {

namespace {

// The statement that reads a policy's CHAR_VAL from a library's STANDIN_POLICIES.
QString policyStatement(LibraryDatabase &db, const QString &policyName)
{
    return QStringLiteral("SELECT CHAR_VAL FROM %1.STANDIN_POLICIES WHERE POLICY_NAME = '%2' "
                          "ORDER BY rowid LIMIT 1")
        .arg(sql::quotedName(db.config().owner), policyName);
}

QString firstTrimmedText(const std::vector<QVariantList> &rows)
{
    return rows.empty() ? QString() : rows[0].value(0).toString().trimmed();
}

// The policy LOGIN_SCHEMA of a library: the default schema of the login the DM server connects
// with, when it is not the schema owner.
QString loginSchema(LibraryDatabase &db)
{
    std::vector<QVariantList> rows;
    db.query(policyStatement(db, QStringLiteral("LOGIN_SCHEMA")), {}, &rows);
    return firstTrimmedText(rows);
}

// The policy DATE_LANGUAGE of a library: the date language of its Oracle sessions, as the
// client's language settings would give it.
QString dateLanguage(LibraryDatabase &db)
{
    std::vector<QVariantList> rows;
    db.configurationQuery(policyStatement(db, QStringLiteral("DATE_LANGUAGE")), {}, &rows);
    return firstTrimmedText(rows);
}

} // namespace

std::unique_ptr<PCDSQL> PCDSQL::create(std::shared_ptr<Server> server)
{
    if (!server)
        return nullptr;
    return std::make_unique<PCDSQL>(std::move(server));
}

PCDSQL::PCDSQL(std::shared_ptr<Server> server)
    : m_server(std::move(server))
{
}

qint32 PCDSQL::SetDST(const QString &token)
{
    m_token = token;
    return 0;
}

qint32 PCDSQL::SetLibrary(const QString &libraryName)
{
    m_libraryName = libraryName;
    return 0;
}

qint32 PCDSQL::EngineCode() const
{
    const LibraryConfig *config = m_server->installation().library(m_libraryName);
    return config ? config->engineCode : 0;
}

void PCDSQL::fail(qint32 code, const QString &text)
{
    m_errorCode = code;
    m_errorText = text;
    m_rowsProcessed = 0;
    ReleaseResults();
}

qint32 PCDSQL::Execute(const QString &sql)
{
    faults::atStep();
    SqlFaultInjection &faults = m_server->faults();
    faults.applyDelay(sql);
    if (const auto failure = faults.takeExecuteFailure(sql)) {
        if (failure->raises)
            throw DMError(failure->errorCode, QLatin1String(sqlClass), failure->errorText);
        if (failure->runsStatement) {
            execute(sql);
            m_errorCode = failure->errorCode;
            m_errorText = failure->errorText;
        } else {
            fail(failure->errorCode, failure->errorText);
        }
        return failure->result;
    }
    return execute(sql);
}

qint32 PCDSQL::execute(const QString &sql)
{
    ReleaseResults();
    m_errorCode = 0;
    m_errorText.clear();
    m_rowsProcessed = 0;

    if (!m_server->isValidToken(m_token)) {
        fail(notLoggedInCode,
            QStringLiteral("[DM]Not logged in: the security token is missing or not valid."));
        return m_errorCode;
    }
    if (m_libraryName.isEmpty()) {
        fail(libraryErrorCode, QStringLiteral("[DM]No library is set for the SQL object."));
        return m_errorCode;
    }
    QString reason;
    LibraryDatabase *db = m_server->library(m_libraryName, &reason);
    if (!db) {
        fail(libraryErrorCode, QStringLiteral("[DM]") + reason);
        return m_errorCode;
    }
    const LibraryConfig &config = db->config();

    const Translation translation = translated(*db, sql);
    if (translation.error) {
        fail(engineError(config.dialect, *translation.error, translation.errorDetail));
        return m_errorCode;
    }
    if (translation.newDateFormat) {
        m_dateFormat = *translation.newDateFormat;
        return 0;
    }
    if (translation.syntheticRows) {
        // As wide as the widest row; a shorter row reads empty past its end.
        const std::vector<QStringList> &rows = *translation.syntheticRows;
        for (const QStringList &row : rows)
            m_columnCount = std::max(m_columnCount, qint32(row.size()));
        for (const QStringList &row : rows) {
            for (const QString &v : row)
                m_cells.emplace_back(v);
            m_cells.resize(m_cells.size() + size_t(m_columnCount - row.size()));
        }
        m_rowCount = qint32(rows.size());
        m_current = m_rowCount == 0 ? -1 : 0;
        return 0;
    }
    if (!run(*db, translation, sql))
        return m_errorCode;
    // A table made or changed here gets Oracle's NULL for empty texts like every other table.
    if (!isTransactSql(config.dialect)) {
        // The first word alone: splitting a long statement into all its words cost more.
        const QStringView text = QStringView(translation.statements.first()).trimmed();
        const QString verb = text.left(text.indexOf(u' ')).toString().toUpper();
        if (verb == QLatin1String("CREATE") || verb == QLatin1String("ALTER")) {
            QString error;
            if (!db->refreshEmptyTextRules(&error)) {
                fail(engineError(config.dialect, SqlErrorKind::Other, error));
                return m_errorCode;
            }
        }
    }
    m_current = m_rowCount == 0 ? -1 : 0;
    return 0;
}

Translation PCDSQL::translated(LibraryDatabase &db, const QString &sql)
{
    const LibraryConfig &config = db.config();
    // The configuration is checked at most once for the statement, however often it is read.
    const LibraryDatabase::ConfigurationReads together(db);

    // The same statement texts come again and again (a look-up per item, per folder, per owner):
    // each is translated once and kept with everything its translation depends on.
    const auto kept = m_translations.constFind(sql);
    if (kept != m_translations.constEnd() && kept->library == config.name
        && kept->dialect == config.dialect && kept->owner == config.owner
        && kept->databaseName == config.databaseName
        && kept->quotedIdentifier == config.quotedIdentifier && kept->dateFormat == m_dateFormat
        && (!kept->configuration || kept->configuration == db.configurationGeneration())
        && (!kept->today.isValid() || kept->today == clock().now().date()))
        return kept->translation;

    bool readConfiguration = false;
    QDate today;
    TranslationContext context;
    context.dialect = config.dialect;
    context.owner = config.owner;
    context.databaseName = config.databaseName;
    context.quotedIdentifier = config.quotedIdentifier;
    context.dateFormat = m_dateFormat;
    context.columnKind = [&db, &readConfiguration](const QString &table, const QString &column) {
        if (table == QLatin1String("PROFILE") || table == QLatin1String("PROJECT"))
            readConfiguration = true; // custom columns: DOCSCOLUMN
        return db.columnKind(table, column);
    };
    context.notNullColumn = [&db, &readConfiguration](const QString &schema, const QString &table,
                                const QString &column) {
        readConfiguration = true; // the schema
        return db.notNullColumn(schema, table, column);
    };
    context.loginSchema = [&db, &readConfiguration] {
        readConfiguration = true;
        return loginSchema(db);
    };
    context.dateLanguage = [&db, &readConfiguration] {
        readConfiguration = true;
        return dateLanguage(db);
    };
    context.currentDate = [&today] {
        if (!today.isValid())
            today = clock().now().date();
        return today;
    };
    Translation translation = translate(sql, context);

    KeptTranslation keep { config.name, config.dialect, config.owner, config.databaseName,
        config.quotedIdentifier, m_dateFormat, std::nullopt, today, translation };
    if (readConfiguration) {
        keep.configuration = db.configurationGeneration();
        if (!keep.configuration)
            return translation; // a change of the configuration is not committed yet
    }
    // Texts with values written into them seldom repeat: a full store starts over.
    constexpr qsizetype largestStore = 4096;
    if (m_translations.size() >= largestStore)
        m_translations.clear();
    m_translations.insert(sql, std::move(keep));
    return translation;
}

bool PCDSQL::run(LibraryDatabase &db, const Translation &translation, const QString &original)
{
    const LibraryConfig &config = db.config();
    const QStringList &statements = translation.statements;
    if (statements.isEmpty()) {
        fail(engineError(config.dialect, SqlErrorKind::Syntax, QString()));
        return false;
    }
    // SQL Server and Sybase fire a trigger once per statement, and the folder-to-project trigger
    // returns at once unless the statement inserted exactly one folder item (@@rowcount 1).
    // SQLite's trigger fires for each row: after an insert of several items their component rows
    // are taken back.
    const QString components = sql::quotedName(config.owner) + QLatin1String(".PROJECT_COMPONENTS");
    std::optional<qint64> lastComponent;
    if (isTransactSql(config.dialect) && translation.insertsFolderItems) {
        std::vector<QVariantList> rows;
        QString error;
        if (!db.query(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(components), {},
                &rows, &error)) {
            fail(engineError(config.dialect, SqlErrorKind::Other, error));
            return false;
        }
        lastComponent = rows.at(0).value(0).toLongLong();
    }
    if (statements.size() == 1 && !lastComponent)
        return runOne(db, statements.first(), true, original);

    // Several statements stand for one: all of them or none.
    sqlite3 *handle = db.handle();
    auto rollBack = [handle] {
        sqlite3_exec(
            handle, "ROLLBACK TO pcdsql_unit; RELEASE pcdsql_unit", nullptr, nullptr, nullptr);
        return false;
    };
    sqlite3_exec(handle, "SAVEPOINT pcdsql_unit", nullptr, nullptr, nullptr);
    for (qsizetype i = 0; i < statements.size(); ++i) {
        if (!runOne(db, statements[i], i == statements.size() - 1, original))
            return rollBack();
    }
    if (lastComponent && m_rowsProcessed > 1
        && !db.query(QStringLiteral("DELETE FROM %1 WHERE rowid > ?1").arg(components),
            { *lastComponent }, nullptr)) {
        fail(engineErrorFromSqlite(config.dialect, sqlite3_extended_errcode(handle),
            lastError(handle), original, config.owner, config.databaseName));
        return rollBack();
    }
    if (sqlite3_exec(handle, "RELEASE pcdsql_unit", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(engineErrorFromSqlite(config.dialect, sqlite3_extended_errcode(handle),
            lastError(handle), original, config.owner, config.databaseName));
        return rollBack();
    }
    return true;
}

bool PCDSQL::runOne(
    LibraryDatabase &db, const QString &statement, bool keepResult, const QString &original)
{
    sqlite3 *handle = db.handle();
    const LibraryConfig &config = db.config();
    auto sqliteFailure = [&] {
        fail(engineErrorFromSqlite(config.dialect, sqlite3_extended_errcode(handle),
            lastError(handle), original, config.owner, config.databaseName));
        return false;
    };

    // The same texts come again and again (a look-up per item, per folder): each is parsed once
    // per connection and kept.
    StatementStore &store = db.sqlObjectStatements();
    const QByteArray text = statement.toUtf8();
    Statement fresh;
    sqlite3_stmt *stmt = store.find(text);
    if (!stmt) {
        const char *tail = nullptr;
        if (fresh.prepare(handle, text, 0, &tail) != SQLITE_OK)
            return sqliteFailure();
        if (!fresh) { // nothing but blanks and comments
            fail(engineError(config.dialect, SqlErrorKind::Syntax, QString()));
            return false;
        }
        // A second statement in the same text is an error, never silently dropped.
        const char *end = text.constData() + text.size();
        while (tail && tail < end) {
            Statement next;
            const char *rest = tail;
            const int rc = next.prepare(handle, QByteArrayView(rest, end - rest), 0, &tail);
            if (rc != SQLITE_OK || next) {
                const QString second = QString::fromUtf8(rest, int(end - rest)).trimmed();
                fail(engineError(
                    config.dialect, SqlErrorKind::Syntax, second.section(QLatin1Char(' '), 0, 0)));
                return false;
            }
            if (tail == rest)
                break;
        }
        stmt = store.keep(text, fresh);
    }
    // Reset however the run ends: a statement left part-way would hold the library's read lock.
    const StatementRun run(stmt);

    const sqlite3_int64 changesBefore = sqlite3_total_changes64(handle);
    // Only the last statement of a unit keeps its rows, and nothing else is kept while it runs.
    m_cells.clear();
    qint32 rowCount = 0;
    int rowWidth = 0; // the statement's columns while it steps
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!keepResult)
            continue;
        if (rowCount++ == 0)
            rowWidth = sqlite3_column_count(stmt);
        for (int column = 0; column < rowWidth; ++column)
            m_cells.push_back(columnValue(stmt, column));
    }
    if (rc != SQLITE_DONE)
        return sqliteFailure();
    // sqlite3_changes() keeps the count of an earlier change across queries and DDL; only a
    // statement that changed rows has a count of its own.
    const bool changed = sqlite3_total_changes64(handle) != changesBefore;
    const bool readOnly = sqlite3_stmt_readonly(stmt);
    // Read after the steps: a kept statement prepared again for a changed table may have gained
    // or lost columns.
    const int columns = rowCount > 0 ? rowWidth : sqlite3_column_count(stmt);
    if (keepResult) {
        m_rowsProcessed = (!readOnly && changed) ? qint32(sqlite3_changes64(handle)) : 0;
        m_columnCount = columns;
        m_rowCount = rowCount;
    }
    return true;
}

qint32 PCDSQL::SetRow(qint32 row)
{
    if (row < 1 || row > m_rowCount) {
        m_current = -1;
        return 1;
    }
    m_current = row - 1;
    return 0;
}

QVariant PCDSQL::ColumnValue(qint32 column) const
{
    if (m_server->faults().takeColumnValueRaise())
        throw DMError(injectedReadCode, QLatin1String(sqlClass),
            QStringLiteral("[DM]The connection to the database was lost while reading "
                           "a result."));
    if (m_current < 0 || m_current >= m_rowCount)
        return QVariant();
    if (column < 1 || column > m_columnCount)
        throw DMError(badArgumentCode, QLatin1String(sqlClass),
            QStringLiteral("Column %1 is out of range (the result has %2 columns).")
                .arg(column)
                .arg(m_columnCount));
    return m_cells[size_t(m_current) * size_t(m_columnCount) + size_t(column - 1)];
}

qint32 PCDSQL::NextRow()
{
    if (m_current < 0)
        return 0;
    if (++m_current >= m_rowCount) {
        m_current = -1;
        return 0;
    }
    return 1;
}

qint32 PCDSQL::ReleaseResults()
{
    // The room of a large result is not kept for ever.
    constexpr size_t keptCells = 1 << 16;
    if (m_cells.capacity() > keptCells)
        std::vector<QVariant>().swap(m_cells);
    else
        m_cells.clear();
    m_rowCount = 0;
    m_columnCount = 0;
    m_current = -1;
    return 0;
}

qint32 PCDSQL::NextKey(const QString &keyName)
{
    if (m_server->faults().takeNextKeyFailure())
        return 0;
    if (keyName.compare(QLatin1String("SYSTEMKEY"), Qt::CaseInsensitive) != 0
        || !m_server->isValidToken(m_token))
        return 0;
    LibraryDatabase *db = m_server->library(m_libraryName);
    return db ? db->nextKey() : 0;
}

} // namespace dm
