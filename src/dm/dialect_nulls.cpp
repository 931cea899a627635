// Oracle's NULLs where SQLite differs: an empty text literal is NULL, and ORDER BY puts NULLs last
// in ascending and first in descending order (SQLite does the opposite unless told).

#include "dm/dialect_parts.h"

#include <algorithm>

namespace dm::sql {

namespace {

// Words that end an ORDER BY list at its own level.
bool endsOrderBy(const Token &k)
{
    static const char *const words[]
        = { "LIMIT", "OFFSET", "FETCH", "FOR", "UNION", "INTERSECT", "MINUS", "EXCEPT" };
    for (const char *w : words) {
        if (k.isWord(w))
            return true;
    }
    return k.isOperator(";");
}

// '' is NULL, except beside || where Oracle leaves the other operand as it is.
void emptyTextIsNull(Tokens &t)
{
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != TokenKind::String || t[i].text != u"''")
            continue;
        if ((i > 0 && t[i - 1].isOperator("||")) || (i + 1 < t.size() && t[i + 1].isOperator("||")))
            continue;
        Token null = makeWord(QStringLiteral("NULL"));
        null.space = t[i].space;
        t[i] = std::move(null);
    }
}

// The statement's own ORDER BY terms that name a column declared NOT NULL of the one table it
// reads: such a value is never NULL, so where NULLs sort changes nothing for them, and leaving it
// unsaid lets an index give the order. Only a plain SELECT of one table (no join, no compound, no
// output column under the column's name) is looked at; anything else keeps every term as it is.
class NeverNullTerms {
public:
    NeverNullTerms(const Tokens &t, const TranslationContext &context)
        : t(t)
        , context(context)
    {
        if (!context.notNullColumn || t.empty() || !t[0].isWord("SELECT"))
            return;
        int depth = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i].isOperator("("))
                ++depth;
            else if (t[i].isOperator(")"))
                --depth;
            else if (depth != 0)
                continue;
            else if (t[i].isWord("UNION") || t[i].isWord("INTERSECT") || t[i].isWord("MINUS")
                || t[i].isWord("EXCEPT"))
                return;
            else if (t[i].isWord("FROM") && from == 0)
                from = i;
            else if (i + 1 < t.size() && t[i].isWord("ORDER") && t[i + 1].isWord("BY"))
                orderBy = i;
        }
        if (from == 0 || orderBy == 0 || !readTable(from + 1))
            from = 0;
    }

    // Whether the term [begin, end) of the ORDER BY at `orderByAt` (its direction left out) can
    // never be NULL.
    bool neverNull(size_t orderByAt, size_t begin, size_t end) const
    {
        if (from == 0 || orderByAt != orderBy)
            return false;
        size_t columnAt = begin;
        if (end == begin + 3 && t[begin].isName() && t[begin + 1].isOperator(".")) {
            const QString qualifier = t[begin].name();
            if (qualifier != table && qualifier != alias)
                return false;
            columnAt = begin + 2;
        } else if (end != begin + 1) {
            return false;
        }
        if (!t[columnAt].isName())
            return false;
        const QString column = t[columnAt].name();
        return !mayBeOutputName(column) && context.notNullColumn(schema, table, column);
    }

private:
    const Tokens &t;
    const TranslationContext &context;
    size_t from = 0; // 0: not a statement whose terms are looked at
    size_t orderBy = 0;
    QString schema;
    QString table;
    QString alias;

    // [schema.]table [[AS] alias], then the end or the next clause of a one-table SELECT.
    bool readTable(size_t i)
    {
        if (i >= t.size() || !t[i].isName())
            return false;
        table = t[i++].name();
        if (i + 1 < t.size() && t[i].isOperator(".") && t[i + 1].isName()) {
            schema = table;
            table = t[i + 1].name();
            i += 2;
        }
        if (i < t.size() && t[i].isWord("AS"))
            ++i;
        static const char *const nextClause[] = { "WHERE", "GROUP", "ORDER" };
        auto ends = [&](size_t k) {
            return k == t.size()
                || std::any_of(std::begin(nextClause), std::end(nextClause),
                    [&](const char *w) { return t[k].isWord(w); });
        };
        if (!ends(i) && t[i].isName())
            alias = t[i++].name();
        return ends(i);
    }

    // Whether an output column may be named `column` by anything but the column itself, standing
    // alone ([table.]column): ORDER BY takes an output column's name before a table's column.
    bool mayBeOutputName(const QString &column) const
    {
        for (size_t k = 1; k < from; ++k) {
            const bool named = (t[k].isName() && t[k].name() == column)
                || (t[k].kind == TokenKind::String && t[k].stringValue().toUpper() == column);
            if (!named)
                continue;
            size_t start = k;
            if (k >= 3 && t[k - 1].isOperator(".") && t[k - 2].isName())
                start = k - 2;
            const Token &before = t[start - 1];
            const bool itemStart = start == 1 || before.isOperator(",") || before.isWord("DISTINCT")
                || before.isWord("ALL") || before.isWord("SELECT");
            const bool itemEnd = k + 1 == from || t[k + 1].isOperator(",");
            if (t[k].kind == TokenKind::String || !itemStart || !itemEnd)
                return true;
        }
        return false;
    }
};

void nullsInOrderBy(Tokens &t, const TranslationContext &context)
{
    const NeverNullTerms neverNull(t, context);
    std::vector<std::pair<size_t, bool>> ends; // end of a term, and whether it sorts descending
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (!t[i].isWord("ORDER") || !t[i + 1].isWord("BY"))
            continue;
        int depth = 0;
        size_t begin = i + 2;
        for (size_t k = begin; k <= t.size(); ++k) {
            const bool last = k == t.size() || (depth == 0 && endsOrderBy(t[k]))
                || (depth == 0 && t[k].isOperator(")"));
            if (last || (depth == 0 && t[k].isOperator(","))) {
                const bool explicitNulls = k >= begin + 2 && t[k - 2].isWord("NULLS");
                const bool descending = k > begin && t[k - 1].isWord("DESC");
                const bool direction = k > begin && (descending || t[k - 1].isWord("ASC"));
                if (k > begin && !explicitNulls
                    && !neverNull.neverNull(i, begin, direction ? k - 1 : k))
                    ends.emplace_back(k, descending);
                begin = k + 1;
                if (last)
                    break;
                continue;
            }
            if (t[k].isOperator("("))
                ++depth;
            else if (t[k].isOperator(")"))
                --depth;
        }
    }
    std::sort(ends.begin(), ends.end());
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
        const Token words[] = { makeWord(QStringLiteral("NULLS")),
            makeWord(it->second ? QStringLiteral("FIRST") : QStringLiteral("LAST")) };
        t.insert(t.begin() + qsizetype(it->first), std::begin(words), std::end(words));
    }
}

} // namespace

void applyOracleNulls(Tokens &tokens, const TranslationContext &context)
{
    emptyTextIsNull(tokens);
    nullsInOrderBy(tokens, context);
}

} // namespace dm::sql
