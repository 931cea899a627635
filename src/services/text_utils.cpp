/*
 * Implements the system's shared text rules: blank-only trimming, surrogate-aware cutting and
 * upper-casing, lenient number reading, fixed number, date and time formats, and the cleaning of
 * names for the library and for logs. The functions keep no state; trimBlanks is reused by
 * StripQuotes, cleanName and formatLongTime. upperCase keeps the text's length so that
 * sql::replaceOwner can index its upper-cased copy with offsets from the original.
 */
#include "services/text_utils.h"

#include "dm/visible_text.h"

#include <cmath>

namespace tarnwell {

namespace {

// Only U+0020 counts as a blank; tabs and line ends survive every trimming helper.
constexpr QChar kBlank = u' ';
constexpr QChar kApostrophe = u'\'';

} // namespace

QString trimLeadingBlanks(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == kBlank)
        ++start;
    return text.mid(start);
}

QString trimTrailingBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == kBlank)
        --end;
    return text.left(end);
}

QString leftCharacters(const QString &text, qsizetype length)
{
    if (length <= 0)
        return QString();
    // For the units a, high surrogate, low surrogate, b, a length of 2 would split the pair, so it
    // drops to 1 and gives "a".
    if (length < text.size() && text.at(length - 1).isHighSurrogate()
        && text.at(length).isLowSurrogate())
        --length;
    return text.left(length);
}

QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // An all-blank text leaves start equal to end and yields an empty string.
    while (start < end && text.at(start) == kBlank)
        ++start;
    while (end > start && text.at(end - 1) == kBlank)
        --end;
    return text.mid(start, end - start);
}

QString upperCase(const QString &text)
{
    QString result = text;
    QChar *data = result.data();
    const qsizetype size = result.size();
    for (qsizetype i = 0; i < size; ++i) {
        // A pair is upper-cased as one code point and written back only when the result still
        // needs two units; otherwise the pair stays as it was, so the length never changes.
        if (data[i].isHighSurrogate() && i + 1 < size && data[i + 1].isLowSurrogate()) {
            const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(data[i], data[i + 1]));
            if (QChar::requiresSurrogates(upper)) {
                data[i] = QChar(QChar::highSurrogate(upper));
                data[i + 1] = QChar(QChar::lowSurrogate(upper));
            }
            ++i;
            continue;
        }
        // QChar::toUpper maps one unit to one, so "ß" stays "ß" instead of becoming "SS".
        data[i] = data[i].toUpper();
    }
    return result;
}

double leadingNumber(const QString &text)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size
        && (text.at(i) == kBlank || text.at(i) == u'\t' || text.at(i) == u'\r'
            || text.at(i) == u'\n'))
        ++i;
    const qsizetype start = i;
    const auto isDigit
        = [&](qsizetype at) { return at < size && text.at(at) >= u'0' && text.at(at) <= u'9'; };

    if (i < size && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    // The count covers digits on both sides of the point, so ".5" reads 0.5 while "." and "-" read
    // 0.
    qsizetype digits = 0;
    while (isDigit(i)) {
        ++i;
        ++digits;
    }
    if (i < size && text.at(i) == u'.') {
        ++i;
        while (isDigit(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;

    qsizetype end = i;
    // An exponent is taken only when digits follow it: "2e" and "2e+" read 2, "2e3" reads 2000.
    if (i < size && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype e = i + 1;
        if (e < size && (text.at(e) == u'+' || text.at(e) == u'-'))
            ++e;
        if (isDigit(e)) {
            while (isDigit(e))
                ++e;
            end = e;
        }
    }

    QString number = text.mid(start, end - start);
    // "7." is converted as "7".
    if (number.endsWith(u'.'))
        number.chop(1);
    // A number too large for a double reads as infinite (toDouble says so, and fails); one too
    // small reads as 0.
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok || std::isinf(value) ? value : 0.0;
}

QString formatWhole(qint64 value)
{
    return QString::number(value);
}

QString formatWhole(double value)
{
    // Comparing with 0.0 also catches -0.0, so -0.4 prints "0" rather than "-0"; 2.5 prints "3"
    // and -2.5 "-3".
    const double rounded = std::round(value); // half away from zero
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 0);
}

QString formatDateCompact(const QDate &date)
{
    return date.toString(QStringLiteral("yyyyMMdd"));
}

QString formatDateIso(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString formatTime12(const QTime &time, const QLocale &locale)
{
    // Hour 0 shows as 12 AM and hour 13 as 01 PM.
    int hour = time.hour() % 12;
    if (hour == 0)
        hour = 12;
    const QString designator = time.hour() < 12 ? locale.amText() : locale.pmText();
    return QStringLiteral("%1:%2:%3 %4")
        .arg(hour, 2, 10, QChar(u'0'))
        .arg(time.minute(), 2, 10, QChar(u'0'))
        .arg(time.second(), 2, 10, QChar(u'0'))
        .arg(designator);
}

QString formatLongDate(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, QLocale::LongFormat);
}

QString formatLongTime(const QTime &time, const QLocale &locale)
{
    // The locale's long time format names the time zone ("t"); a workstation's long time shows
    // the time of day only, so the zone is left out (quoted literal text is kept as it is).
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString withoutZone;
    bool quoted = false;
    for (const QChar c : format) {
        // An apostrophe toggles quoting, so a "t" inside a quoted literal is kept.
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        withoutZone += c;
    }
    // simplified() closes the gap the zone leaves, so "HH:mm:ss t" becomes "HH:mm:ss".
    return trimBlanks(locale.toString(time, withoutZone.simplified()));
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

QString StripQuotes(const QString &inputText)
{
    QString text = trimBlanks(inputText);
    if (text.isEmpty())
        return text;
    // Blanks are trimmed after each removed apostrophe: "' 'Bob's'" loses both outer apostrophes
    // to give "Bob's", and the inner one is then removed, leaving "Bobs".
    while (text.startsWith(kApostrophe))
        text = trimBlanks(text.mid(1));
    while (text.endsWith(kApostrophe))
        text = trimBlanks(text.left(text.size() - 1));
    text.remove(kApostrophe);
    return text;
}

QString cleanName(const QString &inputText)
{
    QString result = trimBlanks(inputText);
    for (QChar &c : result) {
        const char16_t code = c.unicode();
        // In Windows-1252, ANSI 190..255 are exactly U+00BE..U+00FF.
        if (code >= 0x00BE && code <= 0x00FF)
            c = u'_';
        else if (code == u'\r' || code == u'\n')
            c = kBlank;
    }
    // Trimmed again because CR and LF at either end have just become blanks: "Plan\r\n" gives
    // "Plan".
    return trimBlanks(result);
}

QString visibleControls(const QString &text)
{
    return dm::visibleText(text, dm::Tabs::Kept);
}

} // namespace tarnwell
