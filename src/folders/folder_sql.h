#pragma once

// The folder engine's statements, built from typed values: numbers through sql::number, text
// through the one literal helper, dialect fragments as the library connection holds them.

#include <QString>

namespace tarnwell::folder_sql {

// --- Folder item order ---------------------------------------------------------------------------

// The chain heads (rows with ISFIRST 'Y') of one folder, or of every folder when `parent` is 0.
QString chainHeads(qint32 parent);
// The items of one folder in display order; items of equal names in SYSTEM_ID order, so that
// every sort of the same rows gives the same chain. `nextColumn`: NEXT as the engine quotes it.
QString folderItems(const QString &nextColumn, qint64 parent);
// Relinks one item.
QString relinkItem(const QString &nextColumn, qint64 next, bool isFirst, qint64 systemId);

// --- Profile checks ------------------------------------------------------------------------------

QString profileCount(qint32 docNumber);

// --- Security inheritance ------------------------------------------------------------------------

QString defaultRights(qint32 docNumber);
// The folder's trustees: user ID or group ID beside the rights of each of its security rows.
// `outerJoin`: the engine's outer-join operator, as the library connection holds it; Oracle's
// "(+)" is written into the query, every other kind gets an ANSI LEFT OUTER JOIN.
QString folderTrustees(const QString &outerJoin, qint32 docNumber);
// The item's SYSTEM_ID, author's and typist's USER_ID, and DEFAULT_RIGHTS.
QString itemSecurityFacts(qint32 docNumber);
QString enableDefaultRights(qint64 systemId);
QString removeTrustees(qint64 systemId);
// The item's security rows: trustee and rights.
QString itemTrustees(qint64 systemId);
QString addTrusteeRow(qint64 personOrGroup, qint64 rights, qint64 systemId);
// A security row on the item for the person or the group of that ID, when the library knows it.
QString addPersonTrustee(const QString &userId, qint64 rights, qint64 systemId);
QString addGroupTrustee(const QString &groupId, qint64 rights, qint64 systemId);

} // namespace tarnwell::folder_sql
