#pragma once

// Reading date and time texts as the engines read them. Every result is the stored form
// 'YYYY-MM-DD HH:MM:SS'; nothing means the engine would refuse the text (a conversion error).

#include "dm/dialect.h"

#include <QDate>
#include <QString>
#include <optional>

namespace dm::sql {

// The error Oracle gives for a value or a pattern TO_DATE refuses: ORA-<code>: <text>.
struct OracleDateError {
    int code = 0;
    QString text;
};

// Oracle's TO_DATE(value, pattern) with the pattern elements YYYY, RRRR, RR, MM, MON, DD, HH (the
// same as HH12), HH12, HH24, MI, SS and the meridian AM, PM, A.M. or P.M.; any character that is
// not a letter or digit is a separator. Oracle's lenient matching: a separator matches any run of
// punctuation or blanks, MON also takes the full month name, RR and RRRR take two digits (00-49
// 20xx, 50-99 19xx) or four, a meridian element reads AM, PM, A.M. or P.M. An element the value
// leaves out takes Oracle's default: the current year and month, day 1, midnight. Nothing (with the
// engine's error in *why) when the engine refuses the pattern or the value.
std::optional<QString> oracleDate(const QString &value, const QString &pattern, const QDate &today,
    OracleDateError *why = nullptr);

// The default date format of an Oracle session, for a bare literal read as a date.
inline constexpr char16_t oracleDefaultDateFormat[] = u"DD-MON-RR";

// A T-SQL date literal: MM/DD/YYYY (DD/MM/YYYY under "set dateformat dmy") or YYYY/MM/DD
// (YYYY/DD/MM under dmy, as SQL Server reads a datetime), with /, - or . between the parts, and
// optionally a time HH:MM[:SS] with AM or PM; or a time alone, on 1900-01-01. Years 1753 to 9999.
std::optional<QString> transactSqlDate(const QString &value, DateFormat format);

} // namespace dm::sql
