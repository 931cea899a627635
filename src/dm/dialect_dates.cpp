#include "dm/dialect_dates.h"

#include <QRegularExpression>
#include <array>

namespace dm::sql {

namespace {

QString stored(int year, int month, int day, int hour, int minute, int second)
{
    return QString::asprintf(
        "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

constexpr std::array<const char *, 12> monthNames = { "JANUARY", "FEBRUARY", "MARCH", "APRIL",
    "MAY", "JUNE", "JULY", "AUGUST", "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER" };

// 1 to 12 for an English month name or its three-letter abbreviation (any case), else 0.
int monthNumber(const QString &word)
{
    const QString upper = word.toUpper();
    for (int m = 0; m < 12; ++m) {
        const QLatin1String name(monthNames[m]);
        if (upper == name || (upper.size() == 3 && name.startsWith(upper)))
            return m + 1;
    }
    return 0;
}

enum class Element { Day, Month, Year, RoundYear, Hour, Minute, Second };

struct PatternElement {
    const char *text;
    Element element;
    int width; // digits it reads at most
};

// Longest first, so RRRR is not read as RR RR.
constexpr std::array<PatternElement, 8> patternElements = { {
    { "RRRR", Element::RoundYear, 4 },
    { "YYYY", Element::Year, 4 },
    { "HH24", Element::Hour, 2 },
    { "MON", Element::Month, 0 },
    { "DD", Element::Day, 2 },
    { "RR", Element::RoundYear, 4 },
    { "MI", Element::Minute, 2 },
    { "SS", Element::Second, 2 },
} };

bool isSeparator(QChar c)
{
    return !c.isLetterOrNumber();
}

} // namespace

std::optional<QString> oracleDate(const QString &value, const QString &pattern, const QDate &today)
{
    const QString format = pattern.toUpper();
    int year = today.year(), month = today.month(), day = 1, hour = 0, minute = 0, second = 0;
    bool seen[7] = {};
    qsizetype v = 0;
    auto skipSeparators = [&] {
        while (v < value.size() && isSeparator(value[v]))
            ++v;
    };

    qsizetype p = 0;
    while (p < format.size()) {
        if (isSeparator(format[p])) {
            while (p < format.size() && isSeparator(format[p]))
                ++p;
            skipSeparators();
            continue;
        }
        const PatternElement *element = nullptr;
        for (const PatternElement &e : patternElements) {
            if (QStringView(format).mid(p).startsWith(QLatin1String(e.text))) {
                element = &e;
                break;
            }
        }
        if (!element)
            return std::nullopt; // ORA-01821: date format not recognized
        p += qsizetype(qstrlen(element->text));
        const int slot = int(element->element);
        if (seen[slot])
            return std::nullopt; // ORA-01810 and the like: an element given twice
        seen[slot] = true;

        skipSeparators();
        if (v >= value.size())
            continue; // the value ends early: the element keeps its default

        if (element->element == Element::Month) {
            qsizetype end = v;
            while (end < value.size() && value[end].isLetter())
                ++end;
            month = monthNumber(value.mid(v, end - v));
            if (month == 0)
                return std::nullopt; // ORA-01843: not a valid month
            v = end;
            continue;
        }
        qsizetype end = v;
        while (end < value.size() && end - v < element->width && value[end] >= u'0'
            && value[end] <= u'9')
            ++end;
        if (end == v)
            return std::nullopt; // ORA-01858: a non-numeric character where a numeric was expected
        const int number = value.mid(v, end - v).toInt();
        const bool twoDigits = end - v <= 2;
        v = end;
        switch (element->element) {
        case Element::Day:
            day = number;
            break;
        case Element::Year:
            year = number;
            break;
        case Element::RoundYear:
            year = twoDigits ? (number < 50 ? 2000 + number : 1900 + number) : number;
            break;
        case Element::Hour:
            hour = number;
            break;
        case Element::Minute:
            minute = number;
            break;
        case Element::Second:
            second = number;
            break;
        case Element::Month:
            break;
        }
    }
    while (v < value.size() && value[v].isSpace())
        ++v;
    if (v < value.size())
        return std::nullopt; // ORA-01830: date format picture ends before converting entire input
    if (year < 1 || year > 9999 || !QDate(year, month, day).isValid() || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;
    return stored(year, month, day, hour, minute, second);
}

std::optional<QString> transactSqlDate(const QString &value, DateFormat format)
{
    static const QRegularExpression literal(
        QStringLiteral(R"(^\s*(?:([0-9]{1,4})([/.-])([0-9]{1,2})\2([0-9]{1,4})(?=\s|$))?\s*)"
                       R"((?:([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?\s*([AaPp][Mm])?)?\s*$)"));
    const QRegularExpressionMatch m = literal.match(value);
    if (!m.hasMatch() || (!m.hasCaptured(1) && !m.hasCaptured(5)))
        return std::nullopt;

    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (m.hasCaptured(1)) {
        int a, b;
        if (m.capturedLength(1) == 4) { // year first
            year = m.captured(1).toInt();
            a = m.captured(3).toInt();
            b = m.captured(4).toInt();
            if (m.capturedLength(4) > 2)
                return std::nullopt;
        } else if (m.capturedLength(4) == 4) {
            a = m.captured(1).toInt();
            b = m.captured(3).toInt();
            year = m.captured(4).toInt();
            if (m.capturedLength(1) > 2)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        month = format == DateFormat::MonthDayYear ? a : b;
        day = format == DateFormat::MonthDayYear ? b : a;
        if (year < 1753 || !QDate(year, month, day).isValid())
            return std::nullopt;
    }
    if (m.hasCaptured(5)) {
        hour = m.captured(5).toInt();
        minute = m.captured(6).toInt();
        second = m.hasCaptured(7) ? m.captured(7).toInt() : 0;
        if (m.hasCaptured(8)) {
            if (hour > 12)
                return std::nullopt;
            const bool pm = m.captured(8).startsWith(u'P', Qt::CaseInsensitive);
            hour = hour % 12 + (pm ? 12 : 0);
        }
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }
    return stored(year, month, day, hour, minute, second);
}

} // namespace dm::sql
