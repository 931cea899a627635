#include "services/sql_text.h"

#include "services/text_utils.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace tarnwell::sql {

namespace {

// Oracle reads month abbreviations in its own (English) date language, whatever the workstation's
// locale, so the "MMM" of the Oracle patterns always comes from the C locale.
QString oracleDay(const QDate &day)
{
    return QLocale::c().toString(day, u"dd-MMM-yyyy");
}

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

QString number(qint64 value)
{
    return formatWhole(value);
}

bool isOracle(int engine)
{
    return engine == 2 || engine == 5;
}

QString outerJoin(int engine)
{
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
    return engine == 6 ? u"Sybase"_s : u"MSSQL"_s;
}

QString startDate(int engine, const QDate &day)
{
    if (isOracle(engine))
        return toDate(oracleDay(day), u"DD-MON-RRRR");
    return quoted(day.toString(u"MM/dd/yyyy"));
}

QString dateValue(int engine, const QDate &day)
{
    if (isOracle(engine))
        return toDate(oracleDay(day), u"DD-MON-RRRR");
    return quoted(day.toString(u"yyyy/MM/dd"));
}

QString timeValue(int engine, const QTime &time)
{
    const QString value = time.toString(u"HH:mm:ss");
    return isOracle(engine) ? toDate(value, u"HH24:MI:SS") : quoted(value);
}

QString dateTimeValue(int engine, const QDateTime &moment)
{
    if (isOracle(engine))
        return toDate(
            QLocale::c().toString(moment, u"dd-MMM-yy HH:mm:ss"), u"DD-MON-RR HH24:MI:SS");
    return quoted(moment.toString(u"yyyy/MM/dd HH:mm:ss"));
}

QString workspaceDate(const QDate &day)
{
    return day.toString(u"MM/dd/yyyy");
}

QString tableExistsStatement(int engine, const QString &owner, const QString &tableName)
{
    if (isOracle(engine))
        return u"SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = "_s + text(tableName);
    if (engine != 0)
        return u"select count(*) from sysobjects \r\nwhere id = object_id("_s
            + text(owner + u'.' + tableName) + u") \r\nand sysstat & 0xf = 3 "_s;
    return u"SELECT COUNT(*) FROM "_s + table(u"DOCSTABLE"_s) + u" WHERE UPPER(TABLE_NAME) = "_s
        + text(upperCase(tableName));
}

QString newKeyError()
{
    return u"Error: Unable to retrieve System_ID for inserting new row - cannot continue.\r\n"
           u"(Note: If you are using Windows XP, this is a known DM vendor issue described in "
           u"SD017875)"_s;
}

} // namespace tarnwell::sql
