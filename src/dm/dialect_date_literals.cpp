// Date values in statements: Oracle's TO_DATE(text, pattern) calls, and text literals that the
// engine reads as dates because they are compared with (=, <>, <, >, IN ...) or assigned to (SET,
// INSERT ... VALUES) a date or time column. Both become the stored form 'YYYY-MM-DD HH:MM:SS'.

#include "dm/clock.h"
#include "dm/dialect_dates.h"
#include "dm/dialect_parts.h"

#include <QHash>

namespace dm::sql {

namespace {

// An operator that makes the literal part of a larger expression.
bool isArithmetic(const Token &t)
{
    static const char *const ops[] = { "+", "-", "*", "/", "%", "||", "." };
    for (const char *op : ops) {
        if (t.isOperator(op))
            return true;
    }
    return false;
}

// Words after which a table name is not followed by an alias.
bool isClauseWord(const Token &t)
{
    static const char *const words[] = { "WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT",
        "EXCEPT", "MINUS", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "JOIN", "ON", "SET", "VALUES",
        "SELECT", "LIMIT", "OUTER", "NATURAL", "USING", "START", "CONNECT", "WITH" };
    for (const char *w : words) {
        if (t.isWord(w))
            return true;
    }
    return false;
}

// The tables a statement names (FROM, JOIN, UPDATE, INTO) and their aliases, upper case.
struct Scope {
    QStringList tables;
    QHash<QString, QString> aliases;

    explicit Scope(const Tokens &t)
    {
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i].isWord("FROM") || t[i].isWord("JOIN") || t[i].isWord("UPDATE")
                || t[i].isWord("INTO")) {
                i = readList(t, i + 1, t[i].isWord("FROM"));
            }
        }
    }

private:
    // One table reference ([owner.]table [[AS] alias]), and more after commas in a FROM list.
    size_t readList(const Tokens &t, size_t i, bool list)
    {
        while (i < t.size() && t[i].isName()) {
            QString table = t[i].name();
            ++i;
            while (i + 1 < t.size() && t[i].isOperator(".") && t[i + 1].isName()) {
                table = t[i + 1].name();
                i += 2;
            }
            tables << table;
            if (i < t.size() && t[i].isWord("AS"))
                ++i;
            if (i < t.size() && t[i].isName() && !isClauseWord(t[i]))
                aliases.insert(t[i++].name(), table);
            if (!list || i >= t.size() || !t[i].isOperator(","))
                break;
            ++i;
        }
        return i - 1;
    }
};

// The parts of a column reference (upper case) that ends at token `last`.
QStringList columnEndingAt(const Tokens &t, qsizetype last)
{
    QStringList parts;
    qsizetype i = last;
    while (i >= 0 && t[i].isName()) {
        parts.prepend(t[i].name());
        if (i >= 2 && t[i - 1].isOperator(".") && t[i - 2].isName())
            i -= 2;
        else
            break;
    }
    if (i > 0 && (t[i - 1].isOperator(".") || t[i - 1].isOperator(":")))
        return {};
    return parts;
}

// The parts of a column reference that starts at token `first` (not a function call).
QStringList columnStartingAt(const Tokens &t, size_t first)
{
    QStringList parts;
    size_t i = first;
    while (i < t.size() && t[i].isName()) {
        parts << t[i].name();
        if (i + 2 < t.size() && t[i + 1].isOperator(".") && t[i + 2].isName())
            i += 2;
        else
            break;
    }
    if (i + 1 < t.size() && (t[i + 1].isOperator("(") || t[i + 1].isOperator(".")))
        return {};
    return parts;
}

// A date the engine refuses: Oracle's own error when it named one, else the literal.
Failure dateRefused(const OracleDateError &why, const QString &literal)
{
    if (why.code == 0)
        return { SqlErrorKind::DateConversion, literal };
    return { SqlErrorKind::DateConversion,
        QStringLiteral("ORA-%1: %2").arg(why.code, 5, 10, QLatin1Char('0')).arg(why.text) };
}

class DateLiterals {
public:
    DateLiterals(Tokens &tokens, const TranslationContext &context)
        : t(tokens)
        , context(context)
    {
    }

    Outcome run()
    {
        if (!context.columnKind)
            return convertCalls();
        std::vector<bool> dated(t.size(), false);
        markInsertValues(dated);
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i].kind == TokenKind::String && (dated[i] || comparedWithDateColumn(i))) {
                if (Outcome f = convertLiteral(i))
                    return f;
            }
        }
        return convertCalls();
    }

private:
    Tokens &t;
    const TranslationContext &context;
    mutable std::optional<Scope> scopeOfStatement; // made when first needed
    std::optional<QString> language;

    const Scope &scope() const
    {
        if (!scopeOfStatement)
            scopeOfStatement.emplace(t);
        return *scopeOfStatement;
    }

    // Oracle's defaults for the parts a date leaves out come from today's date.
    QDate today() const
    {
        if (context.today.isValid())
            return context.today;
        return context.currentDate ? context.currentDate() : dm::clock().now().date();
    }

    bool oracle() const { return !isTransactSql(context.dialect); }

    // The session's date language, read once per statement when a date needs it.
    const QString &sessionLanguage()
    {
        if (!language)
            language = context.dateLanguage ? context.dateLanguage() : QString();
        return *language;
    }

    bool isDateColumn(const QStringList &parts) const
    {
        if (parts.isEmpty())
            return false;
        const QString &column = parts.back();
        if (parts.size() >= 2) {
            const QString &qualifier = parts[parts.size() - 2];
            return context.columnKind(scope().aliases.value(qualifier, qualifier), column)
                != ColumnKind::Other;
        }
        for (const QString &table : scope().tables) {
            if (context.columnKind(table, column) != ColumnKind::Other)
                return true;
        }
        return false;
    }

    bool comparedWithDateColumn(size_t i) const
    {
        const bool standsAloneAfter = i + 1 >= t.size() || !isArithmetic(t[i + 1]);
        const bool standsAloneBefore = i == 0 || !isArithmetic(t[i - 1]);
        // column <op> 'text'
        if (i >= 2 && isComparison(t[i - 1]) && standsAloneAfter
            && isDateColumn(columnEndingAt(t, qsizetype(i) - 2)))
            return true;
        // 'text' <op> column
        if (i + 2 < t.size() && isComparison(t[i + 1]) && standsAloneBefore
            && isDateColumn(columnStartingAt(t, i + 2)))
            return true;
        // column [NOT] IN ('text', ...)
        if (i == 0 || !(t[i - 1].isOperator("(") || t[i - 1].isOperator(",")) || i + 1 >= t.size()
            || !(t[i + 1].isOperator(")") || t[i + 1].isOperator(",")))
            return false;
        qsizetype open = qsizetype(i) - 1;
        while (open >= 0 && !t[open].isOperator("(")) {
            if (t[open].isOperator(")"))
                return false; // not a plain list of values
            --open;
        }
        return open >= 2 && t[open - 1].isWord("IN")
            && isDateColumn(columnEndingAt(t, open - (t[open - 2].isWord("NOT") ? 3 : 2)));
    }

    // INSERT INTO table (columns) VALUES (values)[, (values) ...]: the literals that stand alone
    // in a date column's position.
    void markInsertValues(std::vector<bool> &dated) const
    {
        if (t.size() < 4 || !t[0].isWord("INSERT") || !t[1].isWord("INTO"))
            return;
        size_t i = 2;
        QString table;
        while (i < t.size() && t[i].isName()) {
            table = t[i].name();
            if (i + 1 < t.size() && t[i + 1].isOperator("."))
                i += 2;
            else
                break;
        }
        if (++i >= t.size() || !t[i].isOperator("("))
            return;
        QList<ColumnKind> kinds;
        const size_t close = closingParen(t, i);
        for (size_t k = i + 1; k < close; k += 2) {
            if (!t[k].isName())
                return;
            kinds << context.columnKind(table, t[k].name());
        }
        i = close + 1;
        if (i >= t.size() || !t[i].isWord("VALUES"))
            return;
        for (++i; i < t.size() && t[i].isOperator("("); i += 2) {
            const size_t end = closingParen(t, i);
            int position = 0;
            size_t start = i + 1;
            int depth = 0;
            for (size_t k = i + 1; k <= end && k < t.size(); ++k) {
                if (t[k].isOperator("("))
                    ++depth;
                else if (t[k].isOperator(")") && depth > 0)
                    --depth;
                else if (depth == 0 && (t[k].isOperator(",") || k == end)) {
                    if (k == start + 1 && t[start].kind == TokenKind::String
                        && position < kinds.size() && kinds[position] != ColumnKind::Other)
                        dated[start] = true;
                    ++position;
                    start = k + 1;
                }
            }
            i = end;
            if (i + 1 >= t.size() || !t[i + 1].isOperator(","))
                break;
        }
    }

    Token dateToken(const std::optional<QString> &value, const QString &space) const
    {
        Token out = value ? makeString(*value) : makeWord(QStringLiteral("NULL"));
        out.space = space;
        return out;
    }

    // A literal the engine reads as a date: Oracle with its session format, T-SQL with the
    // session's date order.
    Outcome convertLiteral(size_t i)
    {
        const QString value = t[i].stringValue();
        std::optional<QString> date;
        OracleDateError why;
        if (oracle()) // an empty literal is NULL there and never comes here
            date = oracleDate(value, QString::fromUtf16(oracleDefaultDateFormat), today(), &why,
                sessionLanguage());
        else
            date = transactSqlDate(value, context.dateFormat);
        if (!date)
            return dateRefused(why, t[i].text);
        t[i] = dateToken(date, t[i].space);
        return std::nullopt;
    }

    // TO_DATE('text'[, 'pattern'[, 'NLS_DATE_LANGUAGE = language']]) on Oracle libraries.
    Outcome convertCalls()
    {
        if (oracle() == false)
            return std::nullopt;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (!t[i].isWord("TO_DATE") || !t[i + 1].isOperator("("))
                continue;
            const size_t close = closingParen(t, i + 1);
            if (close >= t.size()) // the call is never closed
                return Failure { SqlErrorKind::Syntax, join(t, i, t.size()) };
            const size_t args = close - i - 2;
            const bool oneArg = args == 1;
            const bool withPattern = (args == 3 || args == 5) && t[i + 3].isOperator(",")
                && t[i + 4].kind == TokenKind::String;
            const bool withLanguage = withPattern && args == 5 && t[i + 5].isOperator(",")
                && t[i + 6].kind == TokenKind::String;
            const Token &value = t[i + 2];
            const bool readable = value.kind == TokenKind::String || value.isWord("NULL");
            if (!(oneArg || (withPattern && args == 3) || withLanguage) || !readable)
                return Failure { SqlErrorKind::Syntax, join(t, i, close + 1) };
            std::optional<QString> callLanguage;
            if (withLanguage) {
                callLanguage = nlsDateLanguage(t[i + 6].stringValue());
                if (!callLanguage)
                    return dateRefused(
                        { 12702,
                            QStringLiteral("invalid NLS parameter string used in SQL function") },
                        join(t, i, close + 1));
            }
            std::optional<QString> date;
            const QString text = value.kind == TokenKind::String ? value.stringValue() : QString();
            if (!text.isEmpty()) {
                const QString pattern = withPattern ? t[i + 4].stringValue()
                                                    : QString::fromUtf16(oracleDefaultDateFormat);
                OracleDateError why;
                date = oracleDate(
                    text, pattern, today(), &why, callLanguage ? *callLanguage : sessionLanguage());
                if (!date)
                    return dateRefused(why, join(t, i, close + 1));
            }
            t[i] = dateToken(date, t[i].space);
            t.erase(t.begin() + qsizetype(i) + 1, t.begin() + qsizetype(close) + 1);
        }
        return std::nullopt;
    }
};

} // namespace

Outcome translateDates(Tokens &tokens, const TranslationContext &context)
{
    return DateLiterals(tokens, context).run();
}

} // namespace dm::sql
