/*
 * Builds the SQL text fragments that library statements are assembled from: apostrophe-quoted
 * literals, engine-specific date, time, outer-join and column fragments, and the "[OWNER]" table
 * prefix that replaceOwner later swaps for the schema owner. Every dialect choice goes through
 * isOracle, so engine 0 takes the SQL Server forms, except in tableExistsStatement, which queries
 * DOCSTABLE for it. Statement builders such as personByUserId combine table() with text(), so each
 * embedded value is quoted the same way.
 */
#include "services/sql_text.h"

#include "services/text_utils.h"

using namespace Qt::StringLiterals;

namespace tarnwell::sql {

namespace {

// Dates are written with numbers only and four-digit years: Oracle reads a month's name in the
// session's date language, which the client's settings choose, and a two-digit year in the
// century its rounding picks; SQL Server and Sybase read the unseparated year, month and day the
// same way under every date format and language.
constexpr char16_t oracleDateMask[] = u"YYYY-MM-DD";

QString oracleDate(const QDate &day)
{
    return day.toString(u"yyyy-MM-dd");
}

QString transactSqlDate(const QDate &day)
{
    return day.toString(u"yyyyMMdd");
}

// The value is pasted in unescaped; every caller in this file passes digits, hyphens, colons and
// blanks from QDate/QTime formatting, e.g. "2020-11-14" with "YYYY-MM-DD" gives
// TO_DATE('2020-11-14', 'YYYY-MM-DD').
QString toDate(const QString &value, const char16_t *pattern)
{
    return u"TO_DATE('"_s + value + u"', '"_s + QString::fromUtf16(pattern) + u"')"_s;
}

QString quoted(const QString &value)
{
    return u'\'' + value + u'\'';
}

} // namespace

QString replaceOwner(const QString &statement, const QString &owner)
{
    static const QString placeholder = QString::fromUtf16(OwnerPlaceholder);
    // The placeholder is searched for in an upper-cased copy so it matches in any letter case;
    // upperCase keeps the length, so offset i in the copy is offset i in the statement.
    const QString upper = upperCase(statement);
    QString result;
    result.reserve(statement.size() + 16);
    bool inLiteral = false;
    qsizetype i = 0;
    while (i < statement.size()) {
        const QChar c = statement.at(i);
        if (c == u'\'') {
            // A doubled apostrophe inside a literal leaves it and enters it again at once.
            inLiteral = !inLiteral;
        } else if (!inLiteral && c == u'['
            && QStringView(upper).sliced(i).startsWith(placeholder)) {
            // With owner LIB, "SELECT * FROM [owner].T WHERE X = '[OWNER]'" becomes "SELECT * FROM
            // LIB.T WHERE X = '[OWNER]'"; i then skips the seven placeholder characters.
            result += owner;
            i += placeholder.size();
            continue;
        }
        result += c;
        ++i;
    }
    return result;
}

bool isPlainIdentifier(const QString &name)
{
    // Only ASCII letters count, so "_a9" passes while "Ä1" and "9a" fail.
    const auto letter
        = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
    if (name.isEmpty() || !letter(name.front()))
        return false;
    for (const QChar c : name) {
        if (!letter(c) && !(c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

QString table(const QString &name)
{
    return QString::fromUtf16(OwnerPlaceholder) + u'.' + name;
}

QString personByUserId(const QString &userId)
{
    return u"SELECT SYSTEM_ID FROM "_s + table(u"PEOPLE"_s) + u" WHERE USER_ID = "_s + text(userId);
}

// "O'Brien" becomes 'O''Brien'.
QString text(const QString &value)
{
    QString doubled = value;
    doubled.replace(u'\'', u"''"_s);
    return quoted(doubled);
}

QString cleanText(const QString &rawName)
{
    return text(cleanName(rawName));
}

QString upperNameIn(const QString &column, const QString &rawName)
{
    // Both forms are upper-cased before quoting; when cleaning changes nothing a plain equality is
    // written, otherwise e.g. "Plan¾" gives UPPER(NAME) IN ('PLAN¾', 'PLAN_').
    const QString given = text(upperCase(rawName));
    const QString cleaned = text(upperCase(cleanName(rawName)));
    if (given == cleaned)
        return u"UPPER("_s + column + u") = "_s + given;
    return u"UPPER("_s + column + u") IN ("_s + given + u", "_s + cleaned + u')';
}

QString number(qint64 value)
{
    return formatWhole(value);
}

bool isOracle(int engine)
{
    // Codes 2 and 5 both count as Oracle; every other code, 0 included, falls through to the
    // Transact-SQL fragments below.
    return engine == 2 || engine == 5;
}

QString outerJoin(int engine)
{
    // Both operators carry their own surrounding blanks, so the caller places them directly
    // between two column names.
    return isOracle(engine) ? u" (+) = "_s : u" =* "_s;
}

QString nextColumn(int engine)
{
    return isOracle(engine) ? u"\"NEXT\""_s : u"[NEXT]"_s;
}

QString engineName(int engine)
{
    if (engine == 0)
        return u"*Unknown*"_s;
    if (isOracle(engine))
        return u"Oracle"_s;
    // Any non-zero code that is neither Oracle nor 6 is named MSSQL.
    return engine == 6 ? u"Sybase"_s : u"MSSQL"_s;
}

QString startDate(int engine, const QDate &day)
{
    // Gives the same text as dateValue.
    return dateValue(engine, day);
}

QString dateValue(int engine, const QDate &day)
{
    if (isOracle(engine))
        return toDate(oracleDate(day), oracleDateMask);
    // This quoted is the file's own apostrophe helper, not the double-quote one of text_utils: 14
    // November 2020 gives '20201114'.
    return quoted(transactSqlDate(day));
}

QString timeValue(int engine, const QTime &time)
{
    const QString value = time.toString(u"HH:mm:ss");
    // 14:05:09 gives TO_DATE('14:05:09', 'HH24:MI:SS') on Oracle and '14:05:09' elsewhere.
    return isOracle(engine) ? toDate(value, u"HH24:MI:SS") : quoted(value);
}

QString dateTimeValue(int engine, const QDateTime &moment)
{
    const QString time = moment.time().toString(u"HH:mm:ss");
    if (isOracle(engine))
        return toDate(oracleDate(moment.date()) + u' ' + time, u"YYYY-MM-DD HH24:MI:SS");
    return quoted(transactSqlDate(moment.date()) + u' ' + time);
}

QString workspaceDate(const QDate &day)
{
    return day.toString(u"MM/dd/yyyy");
}

QString tableExistsStatement(int engine, const QString &owner, const QString &tableName)
{
    // The Oracle query matches the name alone in ALL_TABLES, without the owner, and compares it
    // exactly, so the caller supplies it in upper case.
    if (isOracle(engine))
        return u"SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = "_s + text(tableName);
    if (engine != 0)
        return u"select count(*) from sysobjects \r\nwhere id = object_id("_s
            + text(owner + u'.' + tableName) + u") \r\nand sysstat & 0xf = 3 "_s;
    // With engine 0 the owner comes from the "[OWNER]" prefix, and both sides are upper-cased, so
    // the letter case of the stored name does not matter.
    return u"SELECT COUNT(*) FROM "_s + table(u"DOCSTABLE"_s) + u" WHERE UPPER(TABLE_NAME) = "_s
        + text(upperCase(tableName));
}

QString newKeyError()
{
    // The two lines are separated by CR LF inside one string.
    return u"Error: Unable to retrieve System_ID for inserting new row - cannot continue.\r\n"
           u"(Note: If you are using Windows XP, this is a known DM vendor issue described in "
           u"SD017875)"_s;
}

} // namespace tarnwell::sql
