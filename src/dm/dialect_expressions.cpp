// Expressions whose meaning SQLite gives differently from the engines: a scalar sub-query that
// returns several rows (SQLite takes the first, the engines fail) and T-SQL's "+" between texts
// (SQLite adds them as numbers, SQL Server and Sybase concatenate). Both become calls of the
// library's engine functions (engine_functions.h).

#include "dm/dialect_parts.h"
#include "dm/engine_functions.h"

#include <optional>

namespace dm::sql {

namespace {

// Keywords after which an expression starts: a "+" or "-" after them is a sign, and they end an
// operand that is read backwards.
bool introducesExpression(const Token &k)
{
    static const char *const words[] = { "SELECT", "WHERE", "AND", "OR", "NOT", "SET", "ON", "WHEN",
        "THEN", "ELSE", "BY", "IS", "LIKE", "BETWEEN", "CASE", "DISTINCT", "HAVING", "RETURN", "IN",
        "EXISTS", "TOP", "ALL", "ANY", "SOME", "VALUES", "ESCAPE", "AS", "FROM", "JOIN", "UNION",
        "INTERSECT", "EXCEPT", "MINUS", "WITH", "INTO", "UPDATE", "DELETE", "INSERT" };
    for (const char *w : words) {
        if (k.isWord(w))
            return true;
    }
    return false;
}

// A token that can end an operand, so that a "+" or "-" after it is a binary operator.
bool endsOperand(const Token &k)
{
    switch (k.kind) {
    case TokenKind::Number:
    case TokenKind::String:
    case TokenKind::QuotedName:
    case TokenKind::Variable:
        return true;
    case TokenKind::Word:
        return !introducesExpression(k);
    case TokenKind::Operator:
        return k.isOperator(")");
    }
    return false;
}

bool isSign(const Token &k)
{
    return k.isOperator("+") || k.isOperator("-") || k.isOperator("~");
}

bool isMultiplicative(const Token &k)
{
    return k.isOperator("*") || k.isOperator("/") || k.isOperator("%");
}

// The token that balances the one at `from` (which `opens` or `closes`, by the direction),
// looking forward (step 1) or backward (step -1): "(" and ")", or CASE and END.
template<class Opens, class Closes>
std::optional<size_t> balancing(const Tokens &t, size_t from, int step, Opens opens, Closes closes)
{
    int depth = 0;
    for (qsizetype i = qsizetype(from); i >= 0 && i < qsizetype(t.size()); i += step) {
        if (step > 0 ? opens(t[size_t(i)]) : closes(t[size_t(i)]))
            ++depth;
        else if ((step > 0 ? closes(t[size_t(i)]) : opens(t[size_t(i)])) && --depth == 0)
            return size_t(i);
    }
    return std::nullopt;
}

bool isOpenParen(const Token &k)
{
    return k.isOperator("(");
}

bool isCloseParen(const Token &k)
{
    return k.isOperator(")");
}

bool isCase(const Token &k)
{
    return k.isWord("CASE");
}

bool isEnd(const Token &k)
{
    return k.isWord("END");
}

// First token of the operand (a primary with its signs) whose last token is `end`.
std::optional<size_t> primaryStart(const Tokens &t, size_t end)
{
    size_t start = end;
    const Token &k = t[end];
    if (k.isOperator(")")) {
        const auto open = balancing(t, end, -1, isOpenParen, isCloseParen);
        if (!open)
            return std::nullopt;
        start = *open;
        if (start > 0 && t[start - 1].isName() && !introducesExpression(t[start - 1]))
            --start; // a function call
    } else if (k.isWord("END")) {
        const auto begin = balancing(t, end, -1, isCase, isEnd);
        if (!begin)
            return std::nullopt;
        start = *begin;
    } else if (!endsOperand(k)) {
        return std::nullopt;
    }
    // owner.table.column or owner.function(...)
    while (start >= 2 && t[start - 1].isOperator(".") && t[start - 2].isName())
        start -= 2;
    while (start > 0 && isSign(t[start - 1]) && (start == 1 || !endsOperand(t[start - 2])))
        --start;
    return start;
}

// Last token of the operand (signs and a primary) that begins at `begin`.
std::optional<size_t> primaryEnd(const Tokens &t, size_t begin)
{
    size_t i = begin;
    while (i < t.size() && isSign(t[i]))
        ++i;
    if (i >= t.size())
        return std::nullopt;
    if (t[i].isOperator("(")) {
        const size_t close = closingParen(t, i);
        return close < t.size() ? std::optional<size_t>(close) : std::nullopt;
    }
    if (t[i].isWord("CASE"))
        return balancing(t, i, 1, isCase, isEnd);
    if (!endsOperand(t[i]) || t[i].isOperator(")"))
        return std::nullopt;
    while (i + 2 < t.size() && t[i + 1].isOperator(".") && t[i + 2].isName())
        i += 2;
    if (t[i].isName() && i + 1 < t.size() && t[i + 1].isOperator("(")) {
        const size_t close = closingParen(t, i + 1);
        return close < t.size() ? std::optional<size_t>(close) : std::nullopt;
    }
    return i;
}

// The left operand of the binary operator at `op`: the terms before it at the same level, as
// "+" and "-" group from the left ("a - b + c" adds c to a - b).
std::optional<size_t> leftOperandStart(const Tokens &t, size_t op)
{
    if (op == 0)
        return std::nullopt;
    size_t end = op - 1;
    for (;;) {
        const auto start = primaryStart(t, end);
        if (!start)
            return std::nullopt;
        const size_t s = *start;
        const bool binaryBefore = s >= 2 && (isMultiplicative(t[s - 1]) || t[s - 1].isOperator("-"))
            && endsOperand(t[s - 2]);
        if (!binaryBefore)
            return s;
        end = s - 2;
    }
}

// The right operand of the binary operator at `op`: one term, with the factors "*", "/" and "%"
// that bind closer than "+".
std::optional<size_t> rightOperandEnd(const Tokens &t, size_t op)
{
    auto end = primaryEnd(t, op + 1);
    while (end && *end + 2 < t.size() && isMultiplicative(t[*end + 1]))
        end = primaryEnd(t, *end + 2);
    return end;
}

// Keywords that begin a clause: looking back from a comma, the first one says which list it is in.
bool beginsClause(const Token &k)
{
    static const char *const words[]
        = { "SELECT", "WHERE", "SET", "VALUES", "HAVING", "BY", "ON", "FROM", "JOIN" };
    for (const char *w : words) {
        if (k.isWord(w))
            return true;
    }
    return false;
}

// Whether the comma at `comma` separates the tables of a FROM list.
bool inFromList(const Tokens &t, size_t comma)
{
    int depth = 0;
    for (size_t k = comma; k-- > 0;) {
        if (t[k].isOperator(")")) {
            ++depth;
        } else if (t[k].isOperator("(")) {
            if (depth == 0)
                return false;
            --depth;
        } else if (depth == 0 && beginsClause(t[k])) {
            return t[k].isWord("FROM") || t[k].isWord("JOIN");
        }
    }
    return false;
}

// Whether the sub-query opened by the '(' at `open` stands where one value is read, rather than
// as a set (IN, EXISTS, ANY ...), a table (FROM, JOIN, a FROM list) or the rows of an INSERT.
bool readsOneValue(const Tokens &t, size_t open)
{
    if (open == 0)
        return false; // the whole statement in parentheses
    const Token &before = t[open - 1];
    static const char *const setWords[] = { "IN", "EXISTS", "ANY", "ALL", "SOME", "FROM", "JOIN",
        "UNION", "INTERSECT", "EXCEPT", "MINUS", "AS" };
    for (const char *w : setWords) {
        if (before.isWord(w))
            return false;
    }
    if (before.isOperator(","))
        return !inFromList(t, open - 1);
    // "(A, B) = (SELECT A, B ...)": a row of values, read by the engine as such.
    if (isComparison(before) && open >= 2 && t[open - 2].isOperator(")"))
        return false;
    if (before.isOperator("("))
        return readsOneValue(t, open - 1);
    if (before.isName()) {
        // INSERT INTO [owner.]table (SELECT ...)
        size_t k = open - 1;
        while (k >= 2 && t[k - 1].isOperator(".") && t[k - 2].isName())
            k -= 2;
        if (k >= 1 && t[k - 1].isWord("INTO"))
            return false;
    }
    return true;
}

Tokens wordsAndMarks(std::initializer_list<const char *> texts)
{
    Tokens out;
    for (const char *text : texts) {
        const QString s = QString::fromLatin1(text);
        out.push_back(s.front().isLetter() || s.front() == u'_' ? makeWord(s) : makeOperator(s));
    }
    return out;
}

} // namespace

void checkScalarSubqueries(Tokens &t)
{
    int made = 0;
    // From the end, so that the positions of the sub-queries still to come stay as they are.
    for (size_t i = t.size(); i-- > 0;) {
        if (!t[i].isOperator("(") || i + 1 >= t.size()
            || !(t[i + 1].isWord("SELECT") || t[i + 1].isWord("WITH")) || !readsOneValue(t, i))
            continue;
        const size_t close = closingParen(t, i);
        if (close >= t.size())
            continue; // SQLite reports the parenthesis that is not closed
        // (WITH dm_scalarN(dm_value) AS (<sub-query>) SELECT dm_single_row(dm_value) FROM
        // dm_scalarN)
        const QString name = QStringLiteral("dm_scalar%1").arg(++made);
        Tokens tail
            = wordsAndMarks({ ")", "SELECT", singleRowFunction, "(", "dm_value", ")", "FROM" });
        tail.push_back(makeWord(name));
        t.insert(t.begin() + qsizetype(close), tail.begin(), tail.end());
        Tokens head { makeWord(QStringLiteral("WITH")), makeWord(name) };
        const Tokens rest = wordsAndMarks({ "(", "dm_value", ")", "AS", "(" });
        head.insert(head.end(), rest.begin(), rest.end());
        t.insert(t.begin() + qsizetype(i) + 1, head.begin(), head.end());
    }
}

void transactSqlPlus(Tokens &t)
{
    for (size_t i = 1; i < t.size(); ++i) {
        if (!t[i].isOperator("+") || !endsOperand(t[i - 1]))
            continue; // a sign, not an addition
        const auto begin = leftOperandStart(t, i);
        const auto end = rightOperandEnd(t, i);
        if (!begin || !end)
            continue; // not an expression the engine would read either: SQLite reports it
        // left + right  ->  dm_tsql_plus(left, right)
        Token call = makeWord(QString::fromLatin1(transactSqlPlusFunction));
        call.space = t[*begin].space;
        Tokens replacement { call, makeOperator(QStringLiteral("(")) };
        replacement.insert(
            replacement.end(), t.begin() + qsizetype(*begin), t.begin() + qsizetype(i));
        replacement[2].space.clear();
        replacement.push_back(makeOperator(QStringLiteral(",")));
        replacement.back().space.clear();
        replacement.insert(
            replacement.end(), t.begin() + qsizetype(i) + 1, t.begin() + qsizetype(*end) + 1);
        replacement.push_back(makeOperator(QStringLiteral(")")));
        replacement.back().space.clear();
        t.erase(t.begin() + qsizetype(*begin), t.begin() + qsizetype(*end) + 1);
        t.insert(t.begin() + qsizetype(*begin), replacement.begin(), replacement.end());
        i = *begin; // go on after the call's name: a later "+" may take the call as its left side
    }
}

} // namespace dm::sql
