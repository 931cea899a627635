#pragma once

// Reading date and time texts as the engines read them. Every result is the stored form
// 'YYYY-MM-DD HH:MM:SS'; nothing means the engine would refuse the text (a conversion error).

#include "dm/dialect.h"

#include <QDate>
#include <QString>
#include <optional>

namespace dm::sql {

// Oracle's TO_DATE(value, pattern) with the pattern elements DD, MON, RR, RRRR, YYYY, HH24, MI and
// SS (any other character of the pattern is a separator). Oracle's lenient matching: a separator
// matches any run of punctuation or blanks, MON also takes the full month name, RR and RRRR take
// two digits (00-49 20xx, 50-99 19xx) or four. An element the value leaves out takes Oracle's
// default: the current year and month, day 1, midnight.
std::optional<QString> oracleDate(const QString &value, const QString &pattern, const QDate &today);

// The default date format of an Oracle session, for a bare literal read as a date.
inline constexpr char16_t oracleDefaultDateFormat[] = u"DD-MON-RR";

// A T-SQL date literal: MM/DD/YYYY (DD/MM/YYYY under "set dateformat dmy") or YYYY/MM/DD
// (YYYY/DD/MM under dmy, as SQL Server reads a datetime), with /, - or . between the parts, and
// optionally a time HH:MM[:SS] with AM or PM; or a time alone, on 1900-01-01. Years 1753 to 9999.
std::optional<QString> transactSqlDate(const QString &value, DateFormat format);

} // namespace dm::sql
