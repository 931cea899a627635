#pragma once

// SQL functions that give a library connection the engines' meaning where SQLite's differs. The
// dialect translation writes calls of them into the statements it passes on.

#include <sqlite3.h>

namespace dm {

// dm_single_row(value): an aggregate over the rows of a scalar sub-query. No row gives NULL, one
// row its value, a second row fails with singleRowMessage (SQL Server 512, ORA-01427), where
// SQLite would quietly take the first.
inline constexpr const char *singleRowFunction = "dm_single_row";
inline constexpr const char *singleRowMessage = "dm: a scalar sub-query returned more than one row";

// dm_tsql_plus(a, b): "+" of SQL Server and Sybase. Two texts are concatenated; a number beside a
// text reads the text as a number of its kind (SQL Server's conversion error 245 when it is not
// one); NULL on either side gives NULL; two 32-bit integers whose sum does not fit fail with the
// arithmetic overflow error 8115. The error texts are the engine's own.
inline constexpr const char *transactSqlPlusFunction = "dm_tsql_plus";

// Registers both on a connection; false when SQLite refuses.
bool registerEngineFunctions(sqlite3 *db);

} // namespace dm
