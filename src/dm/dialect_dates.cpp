/*
 * Reads date and time texts the way Oracle's TO_DATE and T-SQL read them, and writes each accepted
 * value with `stored`. `oracleDate` works in two passes. First it turns the pattern into steps:
 * runs of separators, or elements from the longest-first table. It refuses an unknown or repeated
 * element before looking at the value. Then it walks the value with those steps, filling fields
 * that start from defaults taken from `today`, and checks their ranges at the end.
 * `nlsDateLanguage` only extracts a language name; `dateLanguage` resolves that name against the
 * two-entry table. `transactSqlDate` matches one regular expression and uses `DateFormat` to order
 * month and day.
 */
#include "dm/dialect_dates.h"

#include <QRegularExpression>
#include <array>
#include <vector>

namespace dm::sql {

namespace {

// Zero-padded fixed widths: callers keep year within 1 to 9999, so the year always takes four
// digits. For example, year 5 becomes "0005".
QString stored(int year, int month, int day, int hour, int minute, int second)
{
    return QString::asprintf(
        "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

// A date language: its names (as NLS_DATE_LANGUAGE gives them) and its months' full names and
// the abbreviations MON reads, upper case.
struct DateLanguage {
    std::array<const char16_t *, 2> names; // a second name or nullptr
    std::array<const char16_t *, 12> months;
    std::array<const char16_t *, 12> abbreviations;
};

// Order matters: entry 0 is the language an empty name selects. Several abbreviations such as MAY
// and APR appear in both languages.
const std::array<DateLanguage, 2> dateLanguages = { {
    { { u"AMERICAN", u"ENGLISH" },
        { u"JANUARY", u"FEBRUARY", u"MARCH", u"APRIL", u"MAY", u"JUNE", u"JULY", u"AUGUST",
            u"SEPTEMBER", u"OCTOBER", u"NOVEMBER", u"DECEMBER" },
        { u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN", u"JUL", u"AUG", u"SEP", u"OCT", u"NOV",
            u"DEC" } },
    { { u"GERMAN", nullptr },
        { u"JANUAR", u"FEBRUAR", u"M\u00C4RZ", u"APRIL", u"MAI", u"JUNI", u"JULI", u"AUGUST",
            u"SEPTEMBER", u"OKTOBER", u"NOVEMBER", u"DEZEMBER" },
        { u"JAN", u"FEB", u"MRZ", u"APR", u"MAI", u"JUN", u"JUL", u"AUG", u"SEP", u"OKT", u"NOV",
            u"DEZ" } },
} };

// Returns null for an unknown name; `oracleDate` turns that into ORA-12705.
const DateLanguage *dateLanguage(const QString &name)
{
    // Trimmed and upper-cased, so " german " finds the second entry.
    const QString upper = name.trimmed().toUpper();
    if (upper.isEmpty())
        return &dateLanguages[0];
    for (const DateLanguage &language : dateLanguages) {
        // The nullptr second name is skipped, so it never matches.
        for (const char16_t *known : language.names) {
            if (known && upper == QStringView(known))
                return &language;
        }
    }
    return nullptr;
}

// 1 to 12 for a month's name or abbreviation in the language (any case), else 0.
int monthNumber(const QString &word, const DateLanguage &language)
{
    const QString upper = word.toUpper();
    for (int m = 0; m < 12; ++m) {
        // Both the full name and the abbreviation count, so "march" and "MAR" both give 3 in
        // AMERICAN.
        if (upper == QStringView(language.months[size_t(m)])
            || upper == QStringView(language.abbreviations[size_t(m)]))
            return m + 1;
    }
    return 0;
}

enum class Element {
    Day,
    Month,
    MonthName,
    Year,
    RoundYear,
    Hour24,
    Hour12,
    Minute,
    Second,
    Meridian
};

struct PatternElement {
    const char *text;
    Element element;
    // MonthName and Meridian have width 0 because they are read as letters, not digits. RR has
    // width 4 so that it can also take a four-digit year.
    int width; // digits it reads at most
};

// Longest first, so that RRRR is not read as RR RR, nor HH24 as HH.
constexpr std::array<PatternElement, 15> patternElements = { {
    { "RRRR", Element::RoundYear, 4 },
    { "YYYY", Element::Year, 4 },
    { "HH24", Element::Hour24, 2 },
    { "HH12", Element::Hour12, 2 },
    { "A.M.", Element::Meridian, 0 },
    { "P.M.", Element::Meridian, 0 },
    { "MON", Element::MonthName, 0 },
    { "AM", Element::Meridian, 0 },
    { "PM", Element::Meridian, 0 },
    { "HH", Element::Hour12, 2 },
    { "DD", Element::Day, 2 },
    { "RR", Element::RoundYear, 4 },
    { "MM", Element::Month, 2 },
    { "MI", Element::Minute, 2 },
    { "SS", Element::Second, 2 },
} };

// Spaces, "-", "/", ":" and "." all separate. In a mask, "A.M." is still read whole, because its
// leading letter sends the scan to the element table first.
bool isSeparator(QChar c)
{
    return !c.isLetterOrNumber();
}

// What a value holds for one kind of element; two elements of one kind clash.
enum class Slot { Day, Month, Year, Hour, Minute, Second, Meridian, Count };

// Meridian falls out of the switch into the last return. As a result, AM and PM share one slot,
// and so do HH12 and HH24.
Slot slotOf(Element e)
{
    switch (e) {
    case Element::Day:
        return Slot::Day;
    case Element::Month:
    case Element::MonthName:
        return Slot::Month;
    case Element::Year:
    case Element::RoundYear:
        return Slot::Year;
    case Element::Hour24:
    case Element::Hour12:
        return Slot::Hour;
    case Element::Minute:
        return Slot::Minute;
    case Element::Second:
        return Slot::Second;
    case Element::Meridian:
        break;
    }
    return Slot::Meridian;
}

// The engine's error when one kind of element is given twice.
OracleDateError givenTwice(Slot slot)
{
    // Day, minute, second and meridian repeats all fall to the generic ORA-01810.
    switch (slot) {
    case Slot::Year:
        return { 1812, QStringLiteral("year may only be specified once") };
    case Slot::Month:
        return { 1816, QStringLiteral("month may only be specified once") };
    case Slot::Hour:
        return { 1813, QStringLiteral("hour may only be specified once") };
    default:
        break;
    }
    return { 1810, QStringLiteral("format code appears twice") };
}

} // namespace

std::optional<QString> nlsDateLanguage(const QString &argument)
{
    // Group 1 captures an optional quote, and \1 requires the same quote to close the name. The
    // name is letters and spaces only. For example, "nls_date_language = 'german'" yields GERMAN.
    // The name is not checked against known languages here; `dateLanguage` does that later.
    static const QRegularExpression setting(
        QStringLiteral(R"(^\s*NLS_DATE_LANGUAGE\s*=\s*(["']?)([A-Za-z][A-Za-z ]*?)\1\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = setting.match(argument);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(2).trimmed().toUpper();
}

std::optional<QString> oracleDate(const QString &value, const QString &pattern, const QDate &today,
    OracleDateError *why, const QString &language)
{
    // Sets *why only when the caller passed one, so every error path is a single return.
    auto refuse = [why](int code, const char *text) -> std::optional<QString> {
        if (why)
            *why = { code, QString::fromLatin1(text) };
        return std::nullopt;
    };
    // Only the mask is upper-cased here; month names and meridians in the value are compared
    // case-insensitively where they are read.
    const QString format = pattern.toUpper();

    // The mask first: an unknown or repeated element is refused whatever the value holds.
    struct Step {
        const PatternElement *element; // nullptr: a run of separators
    };
    std::vector<Step> steps;
    bool seen[int(Slot::Count)] = {};
    bool twelveHours = false, twentyFourHours = false;
    // Each run of separators becomes one null step. For example, "DD-MON-RR" gives five steps:
    // element, separator, element, separator, element.
    for (qsizetype p = 0; p < format.size();) {
        if (isSeparator(format[p])) {
            while (p < format.size() && isSeparator(format[p]))
                ++p;
            steps.push_back({ nullptr });
            continue;
        }
        const PatternElement *element = nullptr;
        for (const PatternElement &e : patternElements) {
            // The first match wins, which is why the table lists longer elements first: "HH24"
            // must be tried before "HH".
            if (QStringView(format).mid(p).startsWith(QLatin1String(e.text))) {
                element = &e;
                break;
            }
        }
        if (!element)
            return refuse(1821, "date format not recognized");
        p += qsizetype(qstrlen(element->text));
        const Slot slot = slotOf(element->element);
        if (seen[int(slot)]) {
            const OracleDateError twice = givenTwice(slot);
            if (why)
                *why = twice;
            return std::nullopt;
        }
        seen[int(slot)] = true;
        // Remembered so that the 12-hour conversion at the end runs only when the mask has HH or
        // HH12.
        twelveHours = twelveHours || element->element == Element::Hour12;
        twentyFourHours = twentyFourHours || element->element == Element::Hour24;
        steps.push_back({ element });
    }
    // HH24 with a meridian is refused. HH12 without a meridian is allowed and reads as AM.
    if (twentyFourHours && seen[int(Slot::Meridian)])
        return refuse(1818, "'HH24' precludes use of meridian indicator");
    // The language is checked only after the mask, so a bad mask reports its own error first.
    const DateLanguage *months = dateLanguage(language);
    if (!months)
        return refuse(12705, "Cannot access NLS data files or invalid environment specified");

    // Oracle's defaults: today's year and month, day 1, midnight.
    int year = today.year(), month = today.month(), day = 1, hour = 0, minute = 0, second = 0;
    bool afternoon = false;
    qsizetype v = 0;
    // Called before every step, so separators in the value are skipped even where the mask has
    // none. For example, "01 JAN 24" reads with "DDMONRR".
    auto skipSeparators = [&] {
        while (v < value.size() && isSeparator(value[v]))
            ++v;
    };
    for (const Step &step : steps) {
        skipSeparators();
        if (!step.element)
            continue;
        // A short value such as "15-JAN" against "DD-MON-RR" keeps today's year.
        if (v >= value.size())
            continue; // the value ends early: the element keeps its default
        const Element element = step.element->element;
        if (element == Element::MonthName) {
            qsizetype end = v;
            // Consumes letters only; the word must then match a month in the chosen language.
            while (end < value.size() && value[end].isLetter())
                ++end;
            if (end == v) // digits where the month's name belongs
                return refuse(1861, "literal does not match format string");
            month = monthNumber(value.mid(v, end - v), *months);
            if (month == 0)
                return refuse(1843, "not a valid month");
            v = end;
            continue;
        }
        if (element == Element::Meridian) {
            // AM, PM, A.M. or P.M., whichever the mask names.
            const QString rest = value.mid(v, 4).toUpper();
            qsizetype length = 0;
            if (rest.startsWith(QLatin1String("A.M.")) || rest.startsWith(QLatin1String("P.M.")))
                length = 4;
            else if (rest.startsWith(QLatin1String("AM")) || rest.startsWith(QLatin1String("PM")))
                length = 2;
            if (length == 0)
                return refuse(1855, "AM/A.M. or PM/P.M. required");
            afternoon = rest.startsWith(u'P');
            v += length;
            continue;
        }
        qsizetype end = v;
        // Reads at most the element's width. For example, DD on "123" takes "12" and leaves "3"
        // for the next step.
        while (end < value.size() && end - v < step.element->width && value[end] >= u'0'
            && value[end] <= u'9')
            ++end;
        if (end == v)
            return refuse(1858, "a non-numeric character was found where a numeric was expected");
        const int number = value.mid(v, end - v).toInt();
        // Only RR and RRRR use this flag.
        const bool twoDigits = end - v <= 2;
        v = end;
        switch (element) {
        case Element::Day:
            day = number;
            break;
        case Element::Month:
            if (number < 1 || number > 12)
                return refuse(1843, "not a valid month");
            month = number;
            break;
        case Element::Year:
            year = number;
            break;
        case Element::RoundYear:
            // Two digits are windowed: "24" gives 2024 and "75" gives 1975. Three or four digits
            // are taken as written, so "075" gives year 75.
            year = twoDigits ? (number < 50 ? 2000 + number : 1900 + number) : number;
            break;
        case Element::Hour24:
            if (number > 23)
                return refuse(1850, "hour must be between 0 and 23");
            hour = number;
            break;
        case Element::Hour12:
            if (number < 1 || number > 12)
                return refuse(1849, "hour must be between 1 and 12");
            hour = number;
            break;
        case Element::Minute:
            if (number > 59)
                return refuse(1851, "minutes must be between 0 and 59");
            minute = number;
            break;
        case Element::Second:
            if (number > 59)
                return refuse(1852, "seconds must be between 0 and 59");
            second = number;
            break;
        case Element::MonthName:
        case Element::Meridian:
            break;
        }
    }
    // Trailing blanks are allowed; any other leftover text is ORA-01830.
    while (v < value.size() && value[v].isSpace())
        ++v;
    if (v < value.size())
        return refuse(1830, "date format picture ends before converting entire input string");
    // Rejects year 0, for example RRRR read from "0000".
    if (year < 1 || year > 9999)
        return refuse(1841, "(full) year must be between -4713 and +9999, and not be 0");
    // The month's first day checks the year-month pair, then the day is checked against that
    // month's length. For example, day 31 in month 4 is refused.
    if (day < 1 || !QDate(year, month, 1).isValid() || day > QDate(year, month, 1).daysInMonth())
        return refuse(1847, "day of month must be between 1 and last day of month");
    // Maps 12 to 0, then adds 12 for PM: 12 AM gives 0, 12 PM gives 12, and 3 PM gives 15.
    if (twelveHours)
        hour = hour % 12 + (afternoon ? 12 : 0);
    return stored(year, month, day, hour, minute, second);
}

std::optional<QString> transactSqlDate(const QString &value, DateFormat format)
{
    // Groups 1 to 4 hold a separated date, where \2 forces the same separator twice. Group 5 holds
    // eight unseparated digits. Groups 6 to 9 hold hour, minute, optional seconds and AM/PM.
    static const QRegularExpression literal(
        QStringLiteral(R"(^\s*(?:([0-9]{1,4})([/.-])([0-9]{1,2})\2([0-9]{1,4})(?=\s|$))?)"
                       R"((?:([0-9]{8})(?=\s|$))?\s*)"
                       R"((?:([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?\s*([AaPp][Mm])?)?\s*$)"));
    const QRegularExpressionMatch m = literal.match(value);
    // Both date forms together, or no date and no time, are refused. An empty text matches the
    // pattern but lands in the second case.
    if (!m.hasMatch() || (m.hasCaptured(1) && m.hasCaptured(5))
        || (!m.hasCaptured(1) && !m.hasCaptured(5) && !m.hasCaptured(6)))
        return std::nullopt;

    // A time given alone takes these date parts.
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (m.hasCaptured(5)) { // unseparated: year, month and day under every date format
        const QString digits = m.captured(5);
        year = digits.left(4).toInt();
        month = digits.mid(4, 2).toInt();
        day = digits.mid(6, 2).toInt();
        if (year < 1753 || !QDate(year, month, day).isValid())
            return std::nullopt;
    } else if (m.hasCaptured(1)) {
        int a, b;
        // Either the first part or the last part must have four digits, and the other end at most
        // two. A two-digit year such as "1/2/03" reaches the final else branch.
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
        // With a = 12 and b = 3, MonthDayYear gives month 12, day 3; the other order gives month
        // 3, day 12.
        month = format == DateFormat::MonthDayYear ? a : b;
        day = format == DateFormat::MonthDayYear ? b : a;
        // Years before 1753 are refused, matching the header's range.
        if (year < 1753 || !QDate(year, month, day).isValid())
            return std::nullopt;
    }
    if (m.hasCaptured(6)) {
        hour = m.captured(6).toInt();
        minute = m.captured(7).toInt();
        second = m.hasCaptured(8) ? m.captured(8).toInt() : 0;
        if (m.hasCaptured(9)) {
            // With AM or PM the hour must be 0 to 12. 12 AM becomes 0, and 7 PM becomes 19.
            if (hour > 12)
                return std::nullopt;
            const bool pm = m.captured(9).startsWith(u'P', Qt::CaseInsensitive);
            hour = hour % 12 + (pm ? 12 : 0);
        }
        // Checked after the meridian conversion, so a 24-hour "23:59" passes while "24:00" fails.
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }
    return stored(year, month, day, hour, minute, second);
}

} // namespace dm::sql
