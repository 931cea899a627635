/*
 * Turns failures into the error codes and texts the library's engine would report. Oracle
 * libraries get "ORA-nnnnn: text", and SQL Server and Sybase libraries get numbered messages, each
 * behind its dialect's driver prefix. engineError maps an abstract error kind to those codes.
 * engineErrorFromSqlite reads SQLite's message and extended result code, trying message patterns
 * first, then the constraint code, then busy or locked; otherwise it passes SQLite's text through
 * as the generic error 20000 or 50000.
 */
#include "dm/sql_error.h"

#include "dm/engine_functions.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace dm {

namespace {

QString prefix(Dialect dialect)
{
    // SqlServer and any dialect not listed share the SQL Server prefix.
    switch (dialect) {
    case Dialect::Oracle:
        return QStringLiteral("[DM][ODBC Oracle Driver][Oracle]");
    case Dialect::Sybase:
        return QStringLiteral("[DM][ODBC Sybase Driver][Sybase]");
    case Dialect::SqlServer:
        break;
    }
    return QStringLiteral("[DM][ODBC SQL Server Driver][SQL Server]");
}

EngineError transactSql(Dialect dialect, qint32 code, const QString &text)
{
    return { code, prefix(dialect) + text };
}

EngineError oracle(qint32 code, const QString &text)
{
    // The code is zero-padded to five digits after the prefix, so 942 gives "ORA-00942: table or
    // view does not exist".
    return { code,
        prefix(Dialect::Oracle) + QStringLiteral("ORA-%1: ").arg(code, 5, 10, QLatin1Char('0'))
            + text };
}

// "OWNER.TABLE.COLUMN" pieces of SQLite's constraint messages ("NOT NULL constraint failed:
// PROFILE.AUTHOR").
QString afterColon(const QString &message)
{
    // The last ": " is used, so "NOT NULL constraint failed: PROFILE.AUTHOR" gives
    // "PROFILE.AUTHOR". A message without one gives an empty string.
    const int colon = message.lastIndexOf(QLatin1String(": "));
    return colon < 0 ? QString() : message.mid(colon + 2).trimmed();
}

// The last word of a statement, for "Incorrect syntax near" at its end.
QString lastToken(const QString &sql)
{
    // simplified() collapses runs of whitespace, so "SELECT *\n FROM" gives "FROM". Blank SQL
    // gives an empty string.
    const QStringList words = sql.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.last();
}

bool isUpdate(const QString &sql)
{
    // Leading whitespace and case are ignored. Every other statement counts as an insert in the
    // NOT NULL messages.
    return sql.trimmed().startsWith(QLatin1String("UPDATE"), Qt::CaseInsensitive);
}

} // namespace

EngineError engineError(Dialect dialect, SqlErrorKind kind, const QString &detail)
{
    if (dialect == Dialect::Oracle) {
        switch (kind) {
        case SqlErrorKind::Syntax:
            return oracle(900, QStringLiteral("invalid SQL statement"));
        case SqlErrorKind::InvalidObject:
            return oracle(942, QStringLiteral("table or view does not exist"));
        case SqlErrorKind::DateConversion: {
            // The date reading names the engine's own error where it knows it.
            static const QRegularExpression own(QStringLiteral("^ORA-(\\d{5}): (.*)$"));
            // A detail such as "ORA-01858: some text" keeps its number 1858 and its text. The
            // pattern needs exactly five digits and ": "; otherwise ORA-01861 is reported.
            if (const auto m = own.match(detail); m.hasMatch())
                return oracle(m.captured(1).toInt(), m.captured(2));
            return oracle(1861, QStringLiteral("literal does not match format string"));
        }
        case SqlErrorKind::NoSuchProcedure:
            return oracle(6550,
                QStringLiteral("line 1, column 7:\nPLS-00201: identifier '%1' must "
                               "be declared")
                    .arg(detail));
        case SqlErrorKind::ObjectExists:
            return oracle(955, QStringLiteral("name is already used by an existing object"));
        // A non-ANSI outer join gets the same ORA-00900 text as a syntax error, and neither one
        // quotes the detail.
        case SqlErrorKind::NonAnsiOuterJoin:
            return oracle(900, QStringLiteral("invalid SQL statement"));
        case SqlErrorKind::NotEnded:
            return oracle(933, QStringLiteral("SQL command not properly ended"));
        case SqlErrorKind::Other:
            break;
        }
        // Other, and any kind not listed, becomes the user-defined ORA-20000 with the detail as
        // its text.
        return oracle(20000, detail);
    }
    switch (kind) {
    // SQL Server and Sybase report a statement that is not properly ended with the same error 102
    // as a syntax error, quoting the detail as the token.
    case SqlErrorKind::Syntax:
    case SqlErrorKind::NotEnded:
        return transactSql(dialect, 102, QStringLiteral("Incorrect syntax near '%1'.").arg(detail));
    case SqlErrorKind::InvalidObject:
        return transactSql(dialect, 208, QStringLiteral("Invalid object name '%1'.").arg(detail));
    case SqlErrorKind::DateConversion:
        return transactSql(dialect, 241,
            QStringLiteral("Conversion failed when converting date and/or time "
                           "from character string."));
    case SqlErrorKind::NoSuchProcedure:
        return transactSql(
            dialect, 2812, QStringLiteral("Could not find stored procedure '%1'.").arg(detail));
    case SqlErrorKind::ObjectExists:
        return transactSql(dialect, 2714,
            QStringLiteral("There is already an object named '%1' in the database.").arg(detail));
    case SqlErrorKind::NonAnsiOuterJoin:
        return transactSql(dialect, 4147,
            QStringLiteral("The query uses non-ANSI outer join operators (\"*=\" or "
                           "\"=*\"). To run this query without modification, please "
                           "set the compatibility level for current database to 80, "
                           "using the SET COMPATIBILITY_LEVEL option of ALTER "
                           "DATABASE. It is strongly recommended to rewrite the "
                           "query using ANSI outer join operators (LEFT OUTER JOIN, "
                           "RIGHT OUTER JOIN). In the future versions of SQL Server, "
                           "non-ANSI join operators will not be supported even in "
                           "backward-compatibility modes."));
    case SqlErrorKind::Other:
        break;
    }
    // Other becomes the user-defined error 50000 with the detail as its whole text.
    return transactSql(dialect, 50000, detail);
}

EngineError engineErrorFromSqlite(Dialect dialect, int extendedCode, const QString &message,
    const QString &sql, const QString &owner, const QString &databaseName)
{
    // The checks run in order and the first match wins, so a message pattern beats the extended
    // code, and the single-row subquery message is taken whatever the code is.
    const bool ora = dialect == Dialect::Oracle;
    static const QRegularExpression pattern(
        QStringLiteral("^(no such table|no such column|no such function|no such trigger|"
                       "no such index|no such view): (.*)$"));
    static const QRegularExpression near(QStringLiteral("^near \"(.*)\": syntax error$"));
    static const QRegularExpression unrecognized(QStringLiteral("^unrecognized token: \"(.*)\"$"));
    static const QRegularExpression exists(
        QStringLiteral("^(?:table|index|trigger|view) (.*) already exists$"));

    // The engine functions' own failures.
    if (message == QLatin1String(singleRowMessage))
        return ora ? oracle(1427, QStringLiteral("single-row subquery returns more than one row"))
                   : transactSql(dialect, 512,
                       QStringLiteral("Subquery returned more than 1 value. This is not "
                                      "permitted when the subquery follows =, !=, <, <= , "
                                      ">, >= or when the subquery is used as an "
                                      "expression."));
    // For SQL Server and Sybase these messages already have the engine's wording and pass through
    // with codes 245 and 8115. For an Oracle library they go on to the later checks.
    if (!ora && message.startsWith(QLatin1String("Conversion failed when converting the varchar")))
        return transactSql(dialect, 245, message);
    if (!ora && message.startsWith(QLatin1String("Arithmetic overflow error")))
        return transactSql(dialect, 8115, message);

    // For "no such column: p.AUTHOR", Oracle gives ORA-00904 "\"P.AUTHOR\": invalid identifier".
    // SQL Server and Sybase give 207 with only the part after the last dot, "AUTHOR".
    if (const auto m = pattern.match(message); m.hasMatch()) {
        const QString what = m.captured(1);
        const QString name = m.captured(2);
        if (what == QLatin1String("no such table") || what == QLatin1String("no such view"))
            return engineError(dialect, SqlErrorKind::InvalidObject, name);
        if (what == QLatin1String("no such column"))
            return ora
                ? oracle(904, QStringLiteral("\"%1\": invalid identifier").arg(name.toUpper()))
                : transactSql(dialect, 207,
                    QStringLiteral("Invalid column name '%1'.")
                        .arg(name.section(QLatin1Char('.'), -1)));
        if (what == QLatin1String("no such function"))
            return ora
                ? oracle(904, QStringLiteral("\"%1\": invalid identifier").arg(name.toUpper()))
                : transactSql(dialect, 195,
                    QStringLiteral("'%1' is not a recognized built-in function "
                                   "name.")
                        .arg(name));
        if (what == QLatin1String("no such trigger"))
            return ora
                ? oracle(4080, QStringLiteral("trigger '%1' does not exist").arg(name.toUpper()))
                : transactSql(dialect, 3701,
                    QStringLiteral("Cannot drop the trigger '%1', because it does "
                                   "not exist or you do not have permission.")
                        .arg(name));
        // Only "no such index" reaches this line. Oracle reports 1418 without the name.
        return ora ? oracle(1418, QStringLiteral("specified index does not exist"))
                   : transactSql(dialect, 3701,
                       QStringLiteral("Cannot drop the index '%1', because it does not "
                                      "exist or you do not have permission.")
                           .arg(name));
    }
    // A message such as `near "FROM": syntax error` passes FROM on as the token, which Oracle's
    // text then drops.
    if (const auto m = near.match(message); m.hasMatch())
        return engineError(dialect, SqlErrorKind::Syntax, m.captured(1));
    if (const auto m = unrecognized.match(message); m.hasMatch())
        return engineError(dialect, SqlErrorKind::Syntax, m.captured(1));
    // Input that ends too early is reported near its last word, for example "FROM" for "SELECT *
    // FROM".
    if (message == QLatin1String("incomplete input"))
        return engineError(dialect, SqlErrorKind::Syntax, lastToken(sql));
    // "table PROFILE already exists" gives ObjectExists for PROFILE, which is error 2714 or
    // ORA-00955.
    if (const auto m = exists.match(message); m.hasMatch())
        return engineError(dialect, SqlErrorKind::ObjectExists, m.captured(1));

    const QString where = afterColon(message); // TABLE.COLUMN, or the check constraint's name
    // The first dot splits table from column: "PROFILE.AUTHOR" gives PROFILE and AUTHOR. A check
    // constraint's name has no dot, so its column is empty.
    const QString table = where.section(QLatin1Char('.'), 0, 0);
    const QString column = where.section(QLatin1Char('.'), 1);
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        // With owner OWNER and where PROFILE.ID, Oracle says "unique constraint (OWNER.PROFILE.ID)
        // violated". The others name where as the constraint and OWNER.PROFILE as the object.
        if (ora)
            return oracle(
                1, QStringLiteral("unique constraint (%1.%2) violated").arg(owner, where));
        return transactSql(dialect, 2627,
            QStringLiteral("Violation of UNIQUE KEY constraint '%1'. Cannot insert "
                           "duplicate key in object '%2.%3'.")
                .arg(where, owner, table));
    case SQLITE_CONSTRAINT_NOTNULL:
        if (ora) {
            // The owner is upper-cased, but table and column keep SQLite's case. An UPDATE gives
            // ORA-01407 and anything else gives ORA-01400.
            const QString target
                = QStringLiteral("(\"%1\".\"%2\".\"%3\")").arg(owner.toUpper(), table, column);
            return isUpdate(sql)
                ? oracle(1407, QStringLiteral("cannot update %1 to NULL").arg(target))
                : oracle(1400, QStringLiteral("cannot insert NULL into %1").arg(target));
        }
        // The table is named as database.owner.table, and the last word is UPDATE or INSERT,
        // chosen by the same prefix test.
        return transactSql(dialect, 515,
            QStringLiteral("Cannot insert the value NULL into column '%1', table "
                           "'%2.%3.%4'; column does not allow nulls. %5 fails.")
                .arg(column, databaseName, owner, table,
                    isUpdate(sql) ? QStringLiteral("UPDATE") : QStringLiteral("INSERT")));
    case SQLITE_CONSTRAINT_CHECK:
        // Constraint names starting DMINT_ report a number too large for the column, and names
        // starting DMDATE_ report a bad date. Any other check falls through to the busy test and
        // then to the generic error with SQLite's text.
        if (where.startsWith(QLatin1String("DMINT_")))
            return ora ? oracle(1438,
                       QStringLiteral("value larger than specified precision "
                                      "allowed for this column"))
                       : transactSql(dialect, 8115,
                           QStringLiteral("Arithmetic overflow error converting "
                                          "expression to data type int."));
        if (where.startsWith(QLatin1String("DMDATE_")))
            return engineError(dialect, SqlErrorKind::DateConversion, QString());
        break;
    case SQLITE_CONSTRAINT_TRIGGER: {
        // A stand-in trigger raised the engine's own message.
        static const QRegularExpression oraNumber(QStringLiteral("^ORA-(\\d{5}): "));
        // An Oracle library takes the number from a message that starts with "ORA-" and five
        // digits, and keeps the whole message after the prefix. Other trigger messages fall
        // through.
        if (const auto m = oraNumber.match(message); ora && m.hasMatch())
            return { m.captured(1).toInt(), prefix(dialect) + message };
        if (!ora && message.startsWith(QLatin1String("Subquery returned more than 1 value")))
            return transactSql(dialect, 512, message);
        break;
    }
    case SQLITE_CONSTRAINT_DATATYPE:
        // A value of the wrong type for the column reads as an invalid number (ORA-01722) or as a
        // failed varchar-to-int conversion (245).
        return ora ? oracle(1722, QStringLiteral("invalid number"))
                   : transactSql(dialect, 245,
                       QStringLiteral("Conversion failed when converting the varchar "
                                      "value to data type int."));
    default:
        break;
    }
    // Masking with 0xFF reduces an extended code to its primary code, so every extended busy or
    // locked code, such as SQLITE_BUSY_SNAPSHOT, counts here.
    if ((extendedCode & 0xFF) == SQLITE_BUSY || (extendedCode & 0xFF) == SQLITE_LOCKED)
        return ora
            ? oracle(54,
                QStringLiteral("resource busy and acquire with NOWAIT specified or "
                               "timeout expired"))
            : transactSql(dialect, 1222, QStringLiteral("Lock request time out period exceeded."));
    // Anything unmatched keeps SQLite's own message as the text of error 20000 or 50000.
    return engineError(dialect, SqlErrorKind::Other, message);
}

} // namespace dm
