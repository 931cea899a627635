// Outer joins written in the WHERE clause: Oracle's "X.COL (+) = Y.COL" (X is the table whose rows
// may be missing) and T-SQL's "Y.COL *= X.COL" / "X.COL =* Y.COL" (the star marks the table whose
// rows are all kept). The comma join of the query becomes
//     FROM <kept tables>, ... LEFT JOIN <optional table> ON <its outer-join conditions> ...
// and the other conditions stay in the WHERE clause. On T-SQL a condition on the optional table
// alone (a restriction of the inner table) belongs to the join, as those engines apply it.
// The rewrite handles one query whose FROM clause is a plain list of tables and whose WHERE
// clause is made of conditions joined by AND (in parentheses or not); anything else with an
// outer-join mark is refused as a syntax error.

#include "dm/dialect_parts.h"

namespace dm::sql {

namespace {

struct Range {
    size_t begin = 0;
    size_t end = 0; // one past the last token
};

struct TableItem {
    Range tokens;
    QString exposed; // the alias, or the table name without its owner
    bool optional = false;
    std::vector<Tokens> on; // conditions of its LEFT JOIN
    std::vector<size_t> needs; // tables its conditions read besides itself
};

Failure refused(const QString &detail)
{
    return { SqlErrorKind::Syntax, detail };
}

bool isTransactSqlMark(const Token &k)
{
    return k.isOperator("*=") || k.isOperator("=*");
}

bool endsWhereClause(const Token &k)
{
    static const char *const words[] = { "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "EXCEPT",
        "MINUS", "LIMIT", "FOR", "CONNECT", "START", "WINDOW" };
    for (const char *w : words) {
        if (k.isWord(w))
            return true;
    }
    return false;
}

class OuterJoinRewrite {
public:
    OuterJoinRewrite(Tokens &tokens, Dialect dialect)
        : t(tokens)
        , oracle(!isTransactSql(dialect))
    {
        int level = 0;
        depth.reserve(t.size());
        for (const Token &k : t) {
            if (k.isOperator(")"))
                --level;
            depth.push_back(level);
            if (k.isOperator("("))
                ++level;
        }
    }

    Outcome run()
    {
        if (!hasMark(0, t.size()))
            return std::nullopt;
        if (Outcome f = findClauses())
            return f;
        if (Outcome f = readTables())
            return f;
        std::vector<Range> conditions;
        splitConjunction({ whereAt + 1, whereEnd }, conditions);
        std::vector<Range> rest;
        for (const Range &c : conditions) {
            if (c.begin >= c.end)
                return refused(join(t, whereAt, whereEnd));
            if (!hasMark(c.begin, c.end)) {
                rest.push_back(c);
                continue;
            }
            if (Outcome f = outerCondition(c))
                return f;
        }
        std::vector<Tokens> where;
        for (const Range &c : rest) {
            const int inner = oracle ? -1 : restrictionOf(c);
            if (inner >= 0)
                items[size_t(inner)].on.push_back(copy(c));
            else
                where.push_back(copy(c));
        }
        return rebuild(where);
    }

private:
    Tokens &t;
    bool oracle;
    std::vector<int> depth;
    size_t fromAt = 0, whereAt = 0, whereEnd = 0;
    std::vector<TableItem> items;

    bool hasMark(size_t begin, size_t end) const
    {
        for (size_t i = begin; i < end; ++i) {
            if (oracle ? isOracleOuterJoinMark(t, i) : isTransactSqlMark(t[i]))
                return true;
        }
        return false;
    }

    // A condition that is more than one comparison (OR, NOT, IN lists ...): Oracle refuses the
    // mark there (ORA-01719) and the T-SQL engines' meaning is not a plain LEFT JOIN.
    bool isCompound(const Range &r) const
    {
        static const char *const words[] = { "OR", "NOT", "AND", "IN", "EXISTS", "BETWEEN", "LIKE",
            "IS", "ANY", "ALL", "SOME", "CASE" };
        for (size_t i = r.begin; i < r.end; ++i) {
            for (const char *w : words) {
                if (t[i].isWord(w))
                    return true;
            }
        }
        return false;
    }

    bool hasSubquery(const Range &r) const
    {
        for (size_t i = r.begin; i < r.end; ++i) {
            if (t[i].isWord("SELECT"))
                return true;
        }
        return false;
    }

    // The query's FROM and WHERE clauses, at the statement's own level; every mark in the WHERE.
    Outcome findClauses()
    {
        size_t select = t.size();
        for (size_t i = 0; i < t.size() && select == t.size(); ++i) {
            if (depth[i] == 0 && t[i].isWord("SELECT"))
                select = i;
        }
        fromAt = whereAt = t.size();
        for (size_t i = select; i < t.size(); ++i) {
            if (depth[i] != 0)
                continue;
            if (fromAt == t.size() && t[i].isWord("FROM"))
                fromAt = i;
            else if (fromAt != t.size() && t[i].isWord("WHERE")) {
                whereAt = i;
                break;
            }
        }
        if (whereAt == t.size())
            return refused(QStringLiteral("An outer join outside the WHERE clause of a query"));
        whereEnd = t.size();
        for (size_t i = whereAt + 1; i < t.size(); ++i) {
            if (depth[i] < 0 || (depth[i] == 0 && endsWhereClause(t[i]))) {
                whereEnd = i;
                break;
            }
        }
        if (hasMark(0, whereAt) || hasMark(whereEnd, t.size()))
            return refused(QStringLiteral("An outer join outside the WHERE clause of a query"));
        return std::nullopt;
    }

    // The FROM list: [owner.]table [[AS] alias], separated by commas.
    Outcome readTables()
    {
        size_t i = fromAt + 1;
        while (i < whereAt) {
            TableItem item;
            item.tokens.begin = i;
            if (!t[i].isName())
                return refused(join(t, fromAt, whereAt));
            item.exposed = t[i++].name();
            while (i + 1 < whereAt && t[i].isOperator(".") && t[i + 1].isName()) {
                item.exposed = t[i + 1].name();
                i += 2;
            }
            if (i < whereAt && t[i].isWord("AS"))
                ++i;
            if (i < whereAt && t[i].isName()) {
                if (t[i].isWord("JOIN") || t[i].isWord("LEFT") || t[i].isWord("INNER")
                    || t[i].isWord("RIGHT") || t[i].isWord("CROSS") || t[i].isWord("FULL"))
                    return refused(join(t, fromAt, whereAt));
                item.exposed = t[i++].name();
            }
            item.tokens.end = i;
            items.push_back(std::move(item));
            if (i < whereAt && !t[i].isOperator(","))
                return refused(join(t, fromAt, whereAt));
            ++i;
        }
        return std::nullopt;
    }

    // The conditions of an AND chain, looking into parentheses that hold an AND chain themselves.
    void splitConjunction(Range r, std::vector<Range> &out) const
    {
        const int base = r.begin < t.size() ? depth[r.begin] : 0;
        bool inBetween = false;
        std::vector<size_t> ands;
        for (size_t i = r.begin; i < r.end; ++i) {
            if (depth[i] != base)
                continue;
            if (t[i].isWord("OR"))
                return out.push_back(r);
            if (t[i].isWord("BETWEEN"))
                inBetween = true;
            else if (t[i].isWord("AND")) {
                if (inBetween)
                    inBetween = false;
                else
                    ands.push_back(i);
            }
        }
        ands.push_back(r.end);
        size_t begin = r.begin;
        for (size_t end : ands) {
            const Range part { begin, end };
            begin = end + 1;
            if (part.begin < part.end && t[part.begin].isOperator("(")
                && closingParen(t, part.begin) == part.end - 1 && !hasSubquery(part))
                splitConjunction({ part.begin + 1, part.end - 1 }, out);
            else
                out.push_back(part);
        }
    }

    // The FROM item a qualifier names, or -1.
    int itemNamed(const QString &qualifier) const
    {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].exposed == qualifier)
                return int(i);
        }
        return -1;
    }

    // The FROM item a column reference ending at `last` belongs to (X.COL, OWNER.X.COL), or -1.
    int itemOfColumnAt(size_t last) const
    {
        if (last < 2 || !t[last].isName() || !t[last - 1].isOperator(".") || !t[last - 2].isName())
            return -1;
        return itemNamed(t[last - 2].name());
    }

    // The FROM items whose columns a range reads.
    std::vector<size_t> tablesRead(size_t begin, size_t end) const
    {
        std::vector<size_t> read;
        for (size_t i = begin; i < end; ++i) {
            const bool column
                = i + 1 >= end || !(t[i + 1].isOperator(".") || t[i + 1].isOperator("("));
            const int item = column ? itemOfColumnAt(i) : -1;
            if (item >= 0 && std::find(read.begin(), read.end(), size_t(item)) == read.end())
                read.push_back(size_t(item));
        }
        return read;
    }

    Tokens copy(const Range &r) const
    {
        return Tokens(t.begin() + qsizetype(r.begin), t.begin() + qsizetype(r.end));
    }

    Outcome outerCondition(const Range &c)
    {
        const QString text = join(t, c.begin, c.end);
        if (hasSubquery(c) || isCompound(c))
            return refused(text);
        const int base = depth[c.begin];
        size_t op = c.end;
        for (size_t i = c.begin; i < c.end; ++i) {
            const bool comparison = oracle ? isComparison(t[i]) : isTransactSqlMark(t[i]);
            if (depth[i] == base && comparison) {
                if (op != c.end)
                    return refused(text);
                op = i;
            }
        }
        if (op == c.end)
            return refused(text);

        Tokens condition;
        int optional = -1;
        Range kept;
        if (oracle) {
            bool before = false, after = false;
            for (size_t i = c.begin; i < c.end; ++i) {
                if (!isOracleOuterJoinMark(t, i)) {
                    condition.push_back(t[i]);
                    continue;
                }
                const int item = i > c.begin ? itemOfColumnAt(i - 1) : -1;
                if (item < 0 || (optional >= 0 && optional != item))
                    return refused(text);
                optional = item;
                (i < op ? before : after) = true;
                i += 2;
            }
            if (before && after)
                return refused(text); // both sides marked
            kept = before ? Range { op + 1, c.end } : Range { c.begin, op };
        } else {
            const bool rightOptional = t[op].isOperator("*=");
            const Range side = rightOptional ? Range { op + 1, c.end } : Range { c.begin, op };
            kept = rightOptional ? Range { c.begin, op } : Range { op + 1, c.end };
            const std::vector<size_t> read = tablesRead(side.begin, side.end);
            if (read.size() != 1)
                return refused(text);
            optional = int(read.front());
            condition = copy(c);
            condition[op - c.begin] = makeOperator(QStringLiteral("="));
            condition[op - c.begin].space = t[op].space;
        }
        TableItem &item = items[size_t(optional)];
        for (size_t need : tablesRead(kept.begin, kept.end)) {
            if (need == size_t(optional))
                return refused(text);
            if (std::find(item.needs.begin(), item.needs.end(), need) == item.needs.end())
                item.needs.push_back(need);
        }
        item.optional = true;
        item.on.push_back(std::move(condition));
        return std::nullopt;
    }

    // T-SQL: the optional table a condition without a mark restricts alone, or -1.
    int restrictionOf(const Range &c) const
    {
        if (hasSubquery(c))
            return -1;
        const std::vector<size_t> read = tablesRead(c.begin, c.end);
        return read.size() == 1 && items[read.front()].optional ? int(read.front()) : -1;
    }

    static void appendCondition(Tokens &out, const Tokens &condition)
    {
        out.push_back(makeOperator(QStringLiteral("(")));
        Tokens::const_iterator first = condition.begin();
        Token lead = *first;
        lead.space.clear();
        out.push_back(lead);
        out.insert(out.end(), first + 1, condition.end());
        Token close = makeOperator(QStringLiteral(")"));
        close.space.clear();
        out.push_back(close);
    }

    Outcome rebuild(const std::vector<Tokens> &where)
    {
        std::vector<size_t> order;
        std::vector<bool> placed(items.size(), false);
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].optional) {
                order.push_back(i);
                placed[i] = true;
            }
        }
        if (order.empty())
            return refused(QStringLiteral("Every table of the query is outer-joined"));
        const size_t kept = order.size();
        while (order.size() < items.size()) {
            bool progress = false;
            for (size_t i = 0; i < items.size(); ++i) {
                if (placed[i])
                    continue;
                const auto &needs = items[i].needs;
                if (std::all_of(needs.begin(), needs.end(), [&](size_t n) { return placed[n]; })) {
                    order.push_back(i);
                    placed[i] = true;
                    progress = true;
                    break;
                }
            }
            if (!progress) // ORA-01416: two tables cannot be outer-joined to each other
                return refused(QStringLiteral("Tables outer-joined to each other"));
        }

        Tokens out(t.begin(), t.begin() + qsizetype(fromAt) + 1);
        for (size_t n = 0; n < order.size(); ++n) {
            const TableItem &item = items[order[n]];
            if (n > 0 && n < kept) {
                Token comma = makeOperator(QStringLiteral(","));
                comma.space.clear();
                out.push_back(comma);
            }
            if (n >= kept) {
                out.push_back(makeWord(QStringLiteral("LEFT")));
                out.push_back(makeWord(QStringLiteral("JOIN")));
            }
            Tokens table = copy(item.tokens);
            table.front().space = QStringLiteral(" ");
            out.insert(out.end(), table.begin(), table.end());
            if (n >= kept) {
                out.push_back(makeWord(QStringLiteral("ON")));
                for (size_t c = 0; c < item.on.size(); ++c) {
                    if (c > 0)
                        out.push_back(makeWord(QStringLiteral("AND")));
                    appendCondition(out, item.on[c]);
                }
            }
        }
        for (size_t c = 0; c < where.size(); ++c) {
            out.push_back(makeWord(c == 0 ? QStringLiteral("WHERE") : QStringLiteral("AND")));
            appendCondition(out, where[c]);
        }
        out.insert(out.end(), t.begin() + qsizetype(whereEnd), t.end());
        t = std::move(out);
        return std::nullopt;
    }
};

} // namespace

Outcome rewriteOuterJoins(Tokens &tokens, Dialect dialect)
{
    return OuterJoinRewrite(tokens, dialect).run();
}

} // namespace dm::sql
