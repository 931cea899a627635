// The dialect gate: what an Oracle library refuses of the T-SQL forms and what SQL Server and
// Sybase refuse of the Oracle forms. Text literals never reach here as SQL (they are String
// tokens), so a document name holding "(+)" or "TO_DATE(" passes.

#include "dm/dialect_parts.h"

namespace dm::sql {

namespace {

bool isCall(const Tokens &t, size_t i, const char *function)
{
    return t[i].isWord(function) && i + 1 < t.size() && t[i + 1].isOperator("(");
}

Failure syntax(const QString &detail)
{
    return { SqlErrorKind::Syntax, detail };
}

Failure notEnded(const Token &k)
{
    return { SqlErrorKind::NotEnded, k.text };
}

// "AS" between a table (or a sub-query) and its alias in a FROM list or a join: Oracle reads no
// "AS" there.
Outcome checkTableAliases(const Tokens &t)
{
    for (size_t i = 0; i < t.size(); ++i) {
        if (!t[i].isWord("FROM") && !t[i].isWord("JOIN"))
            continue;
        const bool list = t[i].isWord("FROM");
        size_t k = i + 1;
        while (k < t.size()) {
            if (t[k].isOperator("(")) {
                k = closingParen(t, k) + 1;
            } else if (t[k].isName()) {
                ++k;
                while (k + 1 < t.size() && t[k].isOperator(".") && t[k + 1].isName())
                    k += 2;
            } else {
                break;
            }
            if (k < t.size() && t[k].isWord("AS"))
                return notEnded(t[k]);
            if (k < t.size() && t[k].kind == TokenKind::Word && !t[k].isOperator(","))
                ++k; // an alias (or the clause that follows, which ends the list below)
            if (!list || k >= t.size() || !t[k].isOperator(","))
                break;
            ++k;
        }
    }
    return std::nullopt;
}

// INSERT ... VALUES (...), (...): Oracle inserts one row of values per statement.
Outcome checkValueRows(const Tokens &t)
{
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (!t[i].isWord("VALUES") || !t[i + 1].isOperator("("))
            continue;
        const size_t close = closingParen(t, i + 1);
        if (close + 1 < t.size() && t[close + 1].isOperator(","))
            return notEnded(t[close + 1]);
    }
    return std::nullopt;
}

Outcome checkOracle(const Tokens &t)
{
    if (Outcome f = checkTableAliases(t))
        return f;
    if (Outcome f = checkValueRows(t))
        return f;
    if (t.size() >= 2 && t[0].isWord("SET") && t[1].isWord("DATEFORMAT"))
        return syntax(QStringLiteral("SET DATEFORMAT"));
    for (size_t i = 0; i < t.size(); ++i) {
        const Token &k = t[i];
        if (k.kind == TokenKind::QuotedName && k.bracketed)
            return syntax(k.text);
        if (k.isOperator("=*") || k.isOperator("*="))
            return syntax(k.text);
        if (!k.isName())
            continue;
        if (k.isNamed("SYSOBJECTS"))
            return Failure { SqlErrorKind::InvalidObject, k.text };
        if (k.isNamed("SP_DBOPTION"))
            return syntax(k.text);
        if (k.isWord("LIMIT"))
            return notEnded(k);
        if (isCall(t, i, "OBJECT_ID") || isCall(t, i, "SUBSTRING"))
            return syntax(k.text);
    }
    return std::nullopt;
}

Outcome checkTransactSql(const Tokens &t, Dialect dialect)
{
    for (size_t i = 0; i < t.size(); ++i) {
        const Token &k = t[i];
        if (isOracleOuterJoinMark(t, i))
            return syntax(QStringLiteral("(+)"));
        // SQL Server reads the old outer-join marks only at compatibility level 80, which no
        // current version offers; Sybase ASE still reads them.
        if (dialect == Dialect::SqlServer && (k.isOperator("=*") || k.isOperator("*=")))
            return Failure { SqlErrorKind::NonAnsiOuterJoin, k.text };
        // SQL Server limits rows with TOP or OFFSET ... FETCH only.
        if (dialect == Dialect::SqlServer && k.isWord("LIMIT"))
            return notEnded(k);
        if (!k.isName())
            continue;
        if (k.isNamed("ALL_TABLES"))
            return Failure { SqlErrorKind::InvalidObject, k.text };
        if (isCall(t, i, "TO_DATE") || isCall(t, i, "SUBSTR"))
            return syntax(k.text);
    }
    return std::nullopt;
}

// What only the embedded database understands: its own statements, catalogue and functions, and
// statement parameters, which the SQL object never binds (the database would read them as NULL).
Outcome checkEmbedded(const Tokens &t, Dialect dialect)
{
    static const char *const ownStatements[]
        = { "ATTACH", "DETACH", "VACUUM", "PRAGMA", "REINDEX" };
    for (const char *word : ownStatements) {
        if (t[0].isWord(word))
            return syntax(t[0].text);
    }
    for (size_t i = 0; i < t.size(); ++i) {
        const Token &k = t[i];
        if (k.kind == TokenKind::Variable || k.isOperator("?") || k.isOperator("$")
            || k.isOperator("#"))
            return syntax(k.text);
        // ":name" or ":1" is a bind variable; ":=" is its own token.
        if (k.isOperator(":") && i + 1 < t.size()
            && (t[i + 1].isName() || t[i + 1].kind == TokenKind::Number))
            return syntax(k.text + t[i + 1].text);
        if (k.isOperator("||") && isTransactSql(dialect))
            return syntax(QStringLiteral("|"));
        if (!k.isName())
            continue;
        const QString name = k.name();
        if (name.startsWith(QLatin1String("SQLITE_"))
            || name.startsWith(QLatin1String("PRAGMA_"))) {
            if (i + 1 < t.size() && t[i + 1].isOperator("("))
                return syntax(k.text);
            return Failure { SqlErrorKind::InvalidObject, k.text };
        }
    }
    return std::nullopt;
}

} // namespace

Outcome checkDialect(const Tokens &tokens, Dialect dialect)
{
    if (Outcome f = checkEmbedded(tokens, dialect))
        return f;
    return isTransactSql(dialect) ? checkTransactSql(tokens, dialect) : checkOracle(tokens);
}

} // namespace dm::sql
