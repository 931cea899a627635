#pragma once

// The library database conventions: how every statement of the system writes table names, text
// and number values, and the fragments that differ between the database engines. Statements are
// assembled from these helpers only; nobody pastes apostrophes or dialect fragments by hand.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace tarnwell::sql {

// The placeholder every statement writes before a table name; the SQL runner puts the current
// library's schema owner in its place.
inline constexpr char16_t OwnerPlaceholder[] = u"[OWNER]";

// The statement with every "[OWNER]" outside its text literals, in any letter case, replaced by
// the owner. A placeholder inside a literal is part of a value and stays as it is.
QString replaceOwner(const QString &statement, const QString &owner);

// Whether a name can stand in a statement unquoted: a letter or "_", then letters, digits and "_".
// The one rule for the schema owner and for every table and column name read from a library's
// data dictionary, so a column the tree offers is one whose values a folder receives.
bool isPlainIdentifier(const QString &name);

// "[OWNER]." followed by the table name.
QString table(const QString &name);

// The SYSTEM_ID of the person of that USER_ID in PEOPLE: a statement of its own, or, between
// brackets, the value of a condition.
QString personByUserId(const QString &userId);

// A text value as an SQL literal: between apostrophes, every apostrophe inside doubled. Every text
// value written into a statement goes through this (or cleanText below): it is the one place
// where apostrophes are doubled.
QString text(const QString &value);

// A folder or workspace name as an SQL literal: the name cleaned by cleanName, its apostrophes
// doubled, between apostrophes.
QString cleanText(const QString &rawName);

// The condition that the upper-cased column holds the name in either form a library may hold it
// in: as given to DM, or as the fix-ups wrote it (cleaned by cleanName).
QString upperNameIn(const QString &column, const QString &rawName);

// A whole number without separators ("#0").
QString number(qint64 value);

// Engine codes: 2 or 5 Oracle, 6 Sybase, any other non-zero value SQL Server, 0 not determined.
bool isOracle(int engine);

// The outer-join operator and the quoted NEXT column of FOLDER_ITEM for a known engine (non-zero
// code). The connection keeps the previous library's fragments when the engine is 0.
QString outerJoin(int engine);
QString nextColumn(int engine);

// The engine's name in log lines: "Oracle", "Sybase", "MSSQL" or "*Unknown*" for 0.
QString engineName(int engine);

// Date values in the form each engine reads whatever the session's date language and format:
// "TO_DATE('2020-11-14', 'YYYY-MM-DD')" on Oracle, "'20201114'" on the other engines, always
// with four-digit years. Engine 0 takes the SQL Server form.
// A day compared with ACTIVITYLOG.START_DATE.
QString startDate(int engine, const QDate &day);
// Custom column values: date (CMSTYPE 1), time (2), date and time (8; "TO_DATE('2020-11-14
// 14:05:09', 'YYYY-MM-DD HH24:MI:SS')" or "'20201114 14:05:09'").
QString dateValue(int engine, const QDate &day);
QString timeValue(int engine, const QTime &time);
QString dateTimeValue(int engine, const QDateTime &moment);
// The date property of a workspace row, the same text for every engine ("11/14/2020"; not quoted).
QString workspaceDate(const QDate &day);

// The statement that counts the tables of the given name (upper case, no owner) in the current
// library: ALL_TABLES on Oracle, sysobjects on the other engines, DOCSTABLE when the engine is 0.
// The SQL runner leaves "[OWNER]" inside text literals alone, so the owner-qualified name that
// object_id() takes is written with the schema owner itself.
QString tableExistsStatement(int engine, const QString &owner, const QString &tableName);

// The key name for new SYSTEM_ID values, and the two-line error logged when no key came back.
inline constexpr char16_t SystemKeyName[] = u"SYSTEMKEY";
QString newKeyError();

} // namespace tarnwell::sql
