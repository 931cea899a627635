#pragma once

// The statements of filing an item into a folder, and the activity-log clean-up that filing and
// folder creation share. Built from typed values; texts through the one literal helper.

#include <QDate>
#include <QString>

namespace tarnwell::filing_sql {

// How many FOLDER_ITEM rows under the parent hold the item. `remoteLibrary`: the item's library
// name when only rows of that library count (a document from another library); empty otherwise.
QString filedCount(qint32 docNumber, qint32 parent, const QString &remoteLibrary = {});

// The largest SYSTEM_ID of the parent's rows, taken before an add; the rows under the parent
// added after it (SYSTEM_ID, DOCNUMBER), oldest first; and the repair of a row's number.
QString lastItemRow(qint32 parent);
QString itemRowsAfter(qint32 parent, qint32 lastRow);
QString setItemNumber(qint32 docNumber, qint32 systemId);
// The parent's rows of an item from the library `remoteLibrary` that DM wrote without the item's
// number (DOCNUMBER 0) under that display name, oldest first: a repair that failed left them.
QString unnumberedItemRows(qint32 parent, const QString &remoteLibrary, const QString &displayName);

// The description that marks the activity row the conversion writes for a converted project's
// folder; the clean-up never deletes it.
inline constexpr char16_t ConvertedFromProject[] = u"Converted from project ";

// The largest SYSTEM_ID of an item's activity rows: a mark taken before a call writes anything.
QString lastActivity(qint32 docNumber);

// Deletes today's activity rows of an item whose typist is the operator and that came after the
// mark `lastActivity`: the rows DM wrote for this call's own steps, not what the operator did
// before. The row of the conversion itself stays.
QString activityCleanup(int engine, qint32 docNumber, const QString &operatorId, const QDate &today,
    qint32 lastActivity);

} // namespace tarnwell::filing_sql
