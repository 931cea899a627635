#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

// Text rules shared by the whole system. A "blank" is the space character only: tabs, CR and LF
// are ordinary characters to every trimming helper here.
namespace tarnwell {

// The first `length` UTF-16 units of a text, one fewer when the last would be the first half of a
// character written as a surrogate pair: a cut never leaves half a character behind.
QString leftCharacters(const QString &text, qsizetype length);

// Removes leading and trailing spaces (only spaces).
QString trimBlanks(const QString &text);
QString trimLeadingBlanks(const QString &text);
QString trimTrailingBlanks(const QString &text);

// Upper-cases character by character, so the result has the length of the input and an offset
// into it is an offset into the input (QString::toUpper() turns "ß" into "SS").
QString upperCase(const QString &text);

// The number a text begins with: leading blanks, tabs and line ends are skipped, then an optional
// sign, digits, an optional decimal point with digits and an optional exponent are read; anything
// after them is ignored. 0 when the text does not begin with a number ("12abc" 12, "abc" 0); a
// number beyond the range of a double reads as infinite ("1e400").
double leadingNumber(const QString &text);

// A number in the "#0" format: at least one digit, no grouping, a leading "-" when negative;
// fractions round half away from zero.
QString formatWhole(qint64 value);
QString formatWhole(double value);
// A 32-bit number (a document number, a count) reads as the 64-bit one, not as a double.
inline QString formatWhole(qint32 value)
{
    return formatWhole(qint64(value));
}

// Date and time patterns used in logs, file names and SQL.
QString formatDateCompact(const QDate &date); // "YYYYMMDD"
QString formatDateIso(const QDate &date); // "YYYY-MM-DD"
// "hh:mm:ss" on the 12-hour clock, a blank and the locale's AM or PM text ("02:05:09 PM").
QString formatTime12(const QTime &time, const QLocale &locale = QLocale());
QString formatLongDate(const QDate &date, const QLocale &locale = QLocale());
QString formatLongTime(const QTime &time, const QLocale &locale = QLocale());

// A name between two double-quote characters, as log lines show folder, project and item names.
QString quoted(const QString &text);

// Prepares a name for a workspace or SQL literal: trims blanks, drops apostrophes at both ends
// (trimming again after each) and then every apostrophe left inside.
QString StripQuotes(const QString &inputText);

// Cleans a folder or workspace name for the library: characters U+00BE to U+00FF (ANSI codes 190
// to 255) replaced by "_", CR and LF each replaced by a blank, leading and trailing blanks removed.
// Apostrophes stay as they are: sql::cleanText makes the cleaned name an SQL literal.
QString cleanName(const QString &inputText);

// A text as a log line shows it (dm::visibleText, tabs kept): what it shows of a name can never
// start a line of its own, reverse the text after it, reach a terminal as an escape sequence or
// read as the escape of another character.
QString visibleControls(const QString &text);

} // namespace tarnwell
