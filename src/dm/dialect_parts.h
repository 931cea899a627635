#pragma once

// The pieces of the dialect translation (dialect.cpp puts them together). Each works on the
// tokens of one statement and either changes them or says why the engine would refuse it.

#include "dm/dialect.h"
#include "dm/sql_tokens.h"

namespace dm::sql {

struct Failure {
    SqlErrorKind kind = SqlErrorKind::Syntax;
    QString detail;
};

// Nothing when the step went well.
using Outcome = std::optional<Failure>;

// A comparison operator: = <> != < > <= >=.
bool isComparison(const Token &token);
// Oracle's outer-join mark "(+)" starting at token i.
bool isOracleOuterJoinMark(const Tokens &tokens, size_t i);

// The dialect gate: constructs of the other dialect that the library's engine refuses, and what
// only the embedded database understands (its own statements, catalogue and functions, statement
// parameters, and "||" on the T-SQL kinds).
Outcome checkDialect(const Tokens &tokens, Dialect dialect);

// A scalar sub-query that returns more than one row fails, as on the engines: each one is wrapped
// so that its value goes through the library's single-row check.
void checkScalarSubqueries(Tokens &tokens);

// T-SQL's "+": texts are concatenated, numbers added (a text beside a number is read as one).
// Each binary "+" becomes a call of the library's T-SQL addition.
void transactSqlPlus(Tokens &tokens);

// Oracle's NULLs: an empty text literal is NULL; ORDER BY sorts NULLs last when ascending and
// first when descending.
void applyOracleNulls(Tokens &tokens, const TranslationContext &context);

// Date values: Oracle TO_DATE calls, and text literals compared with or assigned to a date or
// time column, become the stored form 'YYYY-MM-DD HH:MM:SS'.
Outcome translateDates(Tokens &tokens, const TranslationContext &context);

// Oracle "(+)" and T-SQL "*=" / "=*" outer joins in a comma join become LEFT JOINs.
Outcome rewriteOuterJoins(Tokens &tokens, Dialect dialect);

// The folder-to-project trigger statements (and anything else that begins like a trigger or a
// T-SQL IF statement).
bool isTriggerStatement(const Tokens &tokens);
Translation translateTrigger(const Tokens &tokens, const TranslationContext &context);

Translation failed(SqlErrorKind kind, const QString &detail);

} // namespace dm::sql
