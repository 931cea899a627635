#pragma once

// Errors of the SQL pass-through object as the named engine reports them: SQL Server and Sybase
// native codes (208, 102, 241, ...) with the driver's prefix, Oracle's ORA- numbers and texts.

#include "dm/dialect.h"

#include <QString>

namespace dm {

struct EngineError {
    qint32 code = 0;
    QString text;
};

// Codes of the DM layer itself, outside any database (read as signed 32-bit numbers).
inline constexpr qint32 notLoggedInCode = qint32(0x80040E4D);
inline constexpr qint32 libraryErrorCode = qint32(0x80004005);
inline constexpr qint32 badArgumentCode = qint32(0x80070057);
// A read of a result that a test made fail.
inline constexpr qint32 injectedReadCode = qint32(0x80004005);

// The engine's error for a kind the translator reports; `detail` is the offending object,
// literal or construct.
EngineError engineError(Dialect dialect, SqlErrorKind kind, const QString &detail);

// The engine's error for a failure SQLite reported while preparing or running `sql`.
// `owner` and `databaseName` complete object names the way the engine prints them.
EngineError engineErrorFromSqlite(Dialect dialect, int extendedCode, const QString &message,
    const QString &sql, const QString &owner, const QString &databaseName);

} // namespace dm
