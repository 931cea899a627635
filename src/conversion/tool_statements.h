#pragma once

// The statements of the two library tools: the folder-to-project trigger and the test set of
// projects rebuilt from a library's folders. Each is built from typed values; table names carry
// "[OWNER]." for the SQL runner, and a name the engine reads inside a text literal carries the
// schema owner itself (the runner leaves literals alone).

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarnwell::tools {

// The one name the trigger always has.
QString TriggerName();

// --- Folder-to-project trigger -----------------------------------------------------------------

// SQL Server and Sybase: drops an existing trigger; the test and the drop both name it under the
// owner, where the create puts it, whatever the login's default schema is.
QString transactSqlDropTrigger(const QString &owner);
// SQL Server and Sybase: the statement trigger, stamped with the moment of its creation.
QString transactSqlCreateTrigger(const QDateTime &createdAt);
// Oracle: the row trigger, created or replaced.
QString oracleCreateTrigger();
// The count of triggers of that name under the owner: 1 when it exists (and, on Oracle, compiled).
QString triggerCheck(int engine, const QString &owner);

// --- Test environment ----------------------------------------------------------------------------

// The offset between a folder's profile id and its rebuilt project's id: 1,000,000 while every id
// in use is below it, otherwise the smallest power of ten above the largest id. Nothing when the
// rebuilt ids would not fit in 32 bits.
std::optional<qint64> testProjectOffset(qint64 largestIdInUse);

// The folders of the library counted, with the rebuild's own text function applied to their names,
// so a library whose engine refuses the rebuild fails here, before anything is deleted.
QString folderCount(int engine);
// The largest SYSTEM_ID of a table.
QString largestId(const QString &table);
// The deletes of every project, its trustee rows first.
QStringList clearProjects();
// The rebuild: one unconverted project per folder, the folders' trustees on the projects, and one
// sub-project link per folder filed in a folder of this library.
QString rebuildProjects(int engine, qint64 offset);
QString rebuildTrustees(qint64 offset);
QString rebuildComponents(int engine, qint64 offset);

} // namespace tarnwell::tools
