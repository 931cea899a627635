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

void nullsInOrderBy(Tokens &t)
{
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
                if (k > begin && !explicitNulls)
                    ends.emplace_back(k, t[k - 1].isWord("DESC"));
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

void applyOracleNulls(Tokens &tokens)
{
    emptyTextIsNull(tokens);
    nullsInOrderBy(tokens);
}

} // namespace dm::sql
