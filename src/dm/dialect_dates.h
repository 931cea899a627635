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
// leaves out takes Oracle's default: the current year and month, day 1, midnight. Month names are
// read in `language`, the session's date language (NLS_DATE_LANGUAGE: AMERICAN, ENGLISH or
// GERMAN; empty is AMERICAN). Nothing (with the engine's error in *why) when the engine refuses
// the pattern, the language or the value.
std::optional<QString> oracleDate(const QString &value, const QString &pattern, const QDate &today,
    OracleDateError *why = nullptr, const QString &language = QString());

// The date language a TO_DATE call's third argument names ("NLS_DATE_LANGUAGE = GERMAN", in any
// case, the name optionally between double quotes); nothing when Oracle refuses the argument.
std::optional<QString> nlsDateLanguage(const QString &argument);

// The default date language of an Oracle session.
inline constexpr char16_t oracleDefaultDateLanguage[] = u"AMERICAN";

// The default date format of an Oracle session, for a bare literal read as a date.
inline constexpr char16_t oracleDefaultDateFormat[] = u"DD-MON-RR";

// A T-SQL date literal: MM/DD/YYYY (DD/MM/YYYY under "set dateformat dmy") or YYYY/MM/DD
// (YYYY/DD/MM under dmy, as SQL Server reads a datetime), with /, - or . between the parts, or
// the unseparated YYYYMMDD (the same under every date format), and optionally a time
// HH:MM[:SS] with AM or PM; or a time alone, on 1900-01-01. Years 1753 to 9999.
std::optional<QString> transactSqlDate(const QString &value, DateFormat format);

} // namespace dm::sql
