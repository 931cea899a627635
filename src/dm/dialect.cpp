/*
 * Turns one statement written for Oracle, SQL Server or Sybase into the single SQLite statement
 * the library connection runs, or into a refusal. translate() tokenizes the text and sends trigger
 * texts to their own translator. It then handles semicolons and answers the T-SQL statements that
 * need no run (SET DATEFORMAT, SP_DBOPTION) straight from the context. Every other statement
 * passes through a fixed row of rewrites that edit the one token list in place. Any step that
 * fails ends the translation with only `error` and `errorDetail` set.
 */
#include "dm/dialect.h"

#include "dm/dialect_parts.h"

namespace dm {

namespace sql {

bool isComparison(const Token &token)
{
    static const char *const ops[] = { "=", "<>", "!=", "<", ">", "<=", ">=" };
    for (const char *op : ops) {
        if (token.isOperator(op))
            return true;
    }
    return false;
}

// True when the tokens at i, i+1 and i+2 are "(", "+" and ")"; the size test keeps i+2 inside the
// list.
bool isOracleOuterJoinMark(const Tokens &t, size_t i)
{
    return i + 2 < t.size() && t[i].isOperator("(") && t[i + 1].isOperator("+")
        && t[i + 2].isOperator(")");
}

// The refusal carries no statements, so nothing runs.
Translation failed(SqlErrorKind kind, const QString &detail)
{
    Translation t;
    t.error = kind;
    t.errorDetail = detail;
    return t;
}

namespace {

// A name or a value written as an argument of a T-SQL procedure or SET option.
std::optional<QString> argumentValue(const Token &t)
{
    // Accepts a string literal by its unquoted value or a name; numbers and operators are not
    // arguments.
    if (t.kind == TokenKind::String)
        return t.stringValue();
    if (t.isName())
        return t.name();
    return std::nullopt;
}

// "set dateformat mdy" / "dmy".
Translation setDateFormat(const Tokens &t)
{
    // Only exactly "SET DATEFORMAT x" is read; a quoted 'dmy' works too. Extra tokens are a syntax
    // error naming the whole statement.
    const std::optional<QString> value = t.size() == 3 ? argumentValue(t[2]) : std::nullopt;
    if (!value)
        return failed(SqlErrorKind::Syntax, join(t));
    const QString order = value->toLower();
    Translation out;
    if (order == u"mdy")
        out.newDateFormat = DateFormat::MonthDayYear;
    else if (order == u"dmy")
        out.newDateFormat = DateFormat::DayMonthYear;
    else
        return failed(SqlErrorKind::Other,
            QStringLiteral("SET DATEFORMAT date order '%1' is not supported.").arg(*value));
    return out;
}

// "SP_DBOPTION <database>,'QUOTED_IDENTIFIER'": the option's current setting.
Translation dbOption(const Tokens &t, size_t first, const TranslationContext &context)
{
    std::vector<QString> args;
    // Arguments sit at first, first+2, …, with a comma between each pair: in "EXEC SP_DBOPTION
    // pubs, 'quoted_identifier'" first is 2 and the arguments are at 2 and 4.
    for (size_t i = first; i < t.size(); i += 2) {
        const std::optional<QString> value = argumentValue(t[i]);
        if (!value || (i + 1 < t.size() && !t[i + 1].isOperator(",")))
            return failed(SqlErrorKind::Syntax, join(t));
        args.push_back(*value);
    }
    if (args.size() != 2)
        return failed(SqlErrorKind::Other,
            QStringLiteral("SP_DBOPTION with %1 argument(s) is not supported.").arg(args.size()));
    // With no database name in the context, any name is accepted.
    if (!context.databaseName.isEmpty()
        && args[0].compare(context.databaseName, Qt::CaseInsensitive) != 0)
        return failed(SqlErrorKind::InvalidObject, args[0]);
    // Underscores become blanks, so 'QUOTED_IDENTIFIER' and 'quoted identifier' match in any case.
    QString option = args[1].toLower();
    option.replace(u'_', u' ');
    if (option != u"quoted identifier")
        return failed(
            SqlErrorKind::Other, QStringLiteral("The option '%1' is not supported.").arg(args[1]));
    Translation out;
    out.syntheticRows = std::vector<QStringList> { { QStringLiteral("quoted identifier"),
        context.quotedIdentifier ? QStringLiteral("on") : QStringLiteral("off") } };
    return out;
}

// DATABASEPROPERTYEX('<database>', '<property>') (SQL Server): the library's database answers
// IsQuotedIdentifiersEnabled with 1 or 0; another database or property is NULL, as on the server.
Outcome databaseProperties(Tokens &t, const TranslationContext &context)
{
    // Each call is replaced in place by one token, so the loop goes on after it. The call must be
    // exactly DATABASEPROPERTYEX ( 'db' , 'prop' ), which puts the ")" at i+5.
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (!t[i].isWord("DATABASEPROPERTYEX") || !t[i + 1].isOperator("("))
            continue;
        const size_t close = closingParen(t, i + 1);
        if (close != i + 5 || t[i + 2].kind != TokenKind::String || !t[i + 3].isOperator(",")
            || t[i + 4].kind != TokenKind::String)
            return Failure { SqlErrorKind::Syntax, join(t, i, std::min(close + 1, t.size())) };
        const bool ours = context.databaseName.isEmpty()
            || t[i + 2].stringValue().compare(context.databaseName, Qt::CaseInsensitive) == 0;
        Token value = makeWord(QStringLiteral("NULL"));
        if (ours
            && t[i + 4].stringValue().compare(
                   QLatin1String("IsQuotedIdentifiersEnabled"), Qt::CaseInsensitive)
                == 0) {
            value.kind = TokenKind::Number;
            value.text = context.quotedIdentifier ? QStringLiteral("1") : QStringLiteral("0");
        }
        // Keeps the spacing the function name had, so join() lays out the statement as before.
        value.space = t[i].space;
        t[i] = value;
        t.erase(t.begin() + qsizetype(i) + 1, t.begin() + qsizetype(close) + 1);
    }
    return std::nullopt;
}

// INSERT INTO [owner.]table ...
bool insertsInto(const Tokens &t, const char *table)
{
    if (t.size() < 3 || !t[0].isWord("INSERT") || !t[1].isWord("INTO"))
        return false;
    // Skips "owner." pairs: for "INSERT INTO DOCSADM.FOLDER_ITEM" i moves from 2 to 4. i only
    // advances while i+2 is in range, so t[i] stays valid.
    size_t i = 2;
    while (i + 2 < t.size() && t[i].isName() && t[i + 1].isOperator("."))
        i += 2;
    return t[i].isNamed(table);
}

// Semicolons: Oracle refuses one in a single statement (ORA-00911); T-SQL accepts one at the end.
// A second statement is never run silently.
Outcome checkSemicolons(Tokens &t, Dialect dialect)
{
    // At the first ";", Oracle refuses at once. T-SQL allows only more semicolons after it and
    // cuts the statement there: "SELECT 1;;" becomes "SELECT 1", while "SELECT 1; SELECT 2" fails.
    for (size_t i = 0; i < t.size(); ++i) {
        if (!t[i].isOperator(";"))
            continue;
        if (!isTransactSql(dialect))
            return Failure { SqlErrorKind::Syntax, QStringLiteral(";") };
        for (size_t j = i + 1; j < t.size(); ++j) {
            if (!t[j].isOperator(";"))
                return Failure { SqlErrorKind::Syntax,
                    QStringLiteral("A second statement: %1").arg(join(t, j, t.size())) };
        }
        // A statement of only ";" becomes empty here and is refused below as empty.
        t.resize(i);
        break;
    }
    return std::nullopt;
}

} // namespace

} // namespace sql

Translation translate(const QString &sql, const TranslationContext &context)
{
    using namespace sql;
    QString why;
    std::optional<Tokens> tokens = tokenize(sql, &why);
    if (!tokens)
        return failed(SqlErrorKind::Syntax, why);
    Tokens &t = *tokens;
    // Trigger texts are checked before semicolons because their bodies hold them.
    if (isTriggerStatement(t))
        return translateTrigger(t, context);
    if (Outcome f = checkSemicolons(t, context.dialect))
        return failed(f->kind, f->detail);
    if (t.empty())
        return failed(SqlErrorKind::Syntax, QStringLiteral("Empty statement."));
    if (Outcome f = checkDialect(t, context.dialect))
        return failed(f->kind, f->detail);

    if (isTransactSql(context.dialect)) {
        if (t.size() >= 2 && t[0].isWord("SET") && t[1].isWord("DATEFORMAT"))
            return setDateFormat(t);
        // Allows an optional EXEC/EXECUTE before the procedure name; the size test covers a bare
        // "EXEC".
        const size_t call = t[0].isWord("EXEC") || t[0].isWord("EXECUTE") ? 1 : 0;
        if (call < t.size() && t[call].isNamed("SP_DBOPTION")) {
            // SQL Server 2012 removed the procedure; Sybase ASE still has it.
            if (context.dialect == Dialect::SqlServer)
                return failed(SqlErrorKind::NoSuchProcedure, t[call].text);
            return dbOption(t, call + 1, context);
        }
    }
    if (context.dialect == Dialect::SqlServer) {
        // Only SQL Server rewrites DATABASEPROPERTYEX; on Sybase the call is left as written.
        if (Outcome f = databaseProperties(t, context))
            return failed(f->kind, f->detail);
    }
    if (!isTransactSql(context.dialect))
        applyOracleNulls(t, context);
    if (Outcome f = translateDates(t, context))
        return failed(f->kind, f->detail);
    if (Outcome f = rewriteOuterJoins(t, context.dialect))
        return failed(f->kind, f->detail);
    if (isTransactSql(context.dialect))
        transactSqlPlus(t);
    checkScalarSubqueries(t);

    // The FOLDER_ITEM test reads the rewritten tokens, the same text that will run.
    Translation out;
    out.statements << join(t);
    out.insertsFolderItems = insertsInto(t, "FOLDER_ITEM");
    return out;
}

} // namespace dm
