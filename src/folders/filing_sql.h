#pragma once

// The statements of filing an item into a folder, and the activity-log clean-up that filing and
// folder creation share. Built from typed values; texts through the one literal helper.

#include <QDate>
#include <QString>

namespace tarnwell::filing_sql {

// How many FOLDER_ITEM rows under the parent hold the item. `remoteLibrary`: the item's library
// name when only rows of that library count (a document from another library); empty otherwise.
QString filedCount(qint32 docNumber, qint32 parent, const QString &remoteLibrary = {});

// The parent's last row in the chain (SYSTEM_ID, DOCNUMBER), and the repair of its number.
QString lastChainRow(const QString &nextColumn, qint32 parent);
QString setItemNumber(qint32 docNumber, qint32 systemId);

// The description that marks the activity row the conversion writes for a converted project's
// folder; the clean-up never deletes it.
inline constexpr char16_t ConvertedFromProject[] = u"Converted from project ";

// Deletes today's activity rows of an item whose typist is the operator: the rows DM wrote for
// this tool's own steps. The row of the conversion itself stays.
QString activityCleanup(
    int engine, qint32 docNumber, const QString &operatorId, const QDate &today);

} // namespace tarnwell::filing_sql
