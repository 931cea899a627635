/*
 * Builds the SQL text for filing an item into a folder and for clearing the activity rows a call
 * produced; each function only returns a statement and runs nothing. Numbers enter through
 * sql::number, texts through sql::text and table names through sql::table. The callers pair them:
 * lastItemRow gives a mark before an add, itemRowsAfter lists the rows past it and setItemNumber
 * rewrites a row's DOCNUMBER, while lastActivity gives the mark above which activityCleanup
 * deletes.
 */
#include "folders/filing_sql.h"

#include "services/sql_text.h"

using namespace Qt::StringLiterals;

namespace tarnwell::filing_sql {

QString filedCount(qint32 docNumber, qint32 parent, const QString &remoteLibrary)
{
    QString statement = u"SELECT COUNT(*) FROM "_s + sql::table(u"FOLDER_ITEM"_s)
        + u" WHERE DOCNUMBER = "_s + sql::number(docNumber) + u" AND PARENT = "_s
        + sql::number(parent);
    // An empty name adds no library filter, so rows of every library under the parent count; a
    // name limits the count to rows whose LIBRARY is that remote library's SYSTEM_ID.
    if (!remoteLibrary.isEmpty())
        statement += u" AND LIBRARY = (SELECT SYSTEM_ID FROM "_s + sql::table(u"REMOTE_LIBRARIES"_s)
            + u" WHERE LIBRARY_NAME = "_s + sql::text(remoteLibrary) + u')';
    return statement;
}

QString lastItemRow(qint32 parent)
{
    return u"SELECT MAX(SYSTEM_ID) FROM "_s + sql::table(u"FOLDER_ITEM"_s) + u" WHERE PARENT = "_s
        + sql::number(parent);
}

QString itemRowsAfter(qint32 parent, qint32 lastRow)
{
    return u"SELECT SYSTEM_ID, DOCNUMBER FROM "_s + sql::table(u"FOLDER_ITEM"_s)
        + u" WHERE PARENT = "_s + sql::number(parent) + u" AND SYSTEM_ID > "_s
        + sql::number(lastRow) + u" ORDER BY SYSTEM_ID"_s;
}

QString setItemNumber(qint32 docNumber, qint32 systemId)
{
    return u"UPDATE "_s + sql::table(u"FOLDER_ITEM"_s) + u" SET DOCNUMBER = "_s
        + sql::number(docNumber) + u" WHERE SYSTEM_ID = "_s + sql::number(systemId);
}

QString unnumberedItemRows(qint32 parent, const QString &remoteLibrary, const QString &displayName)
{
    return u"SELECT SYSTEM_ID FROM "_s + sql::table(u"FOLDER_ITEM"_s) + u" WHERE PARENT = "_s
        + sql::number(parent) + u" AND DOCNUMBER = 0 AND LIBRARY = (SELECT SYSTEM_ID FROM "_s
        + sql::table(u"REMOTE_LIBRARIES"_s) + u" WHERE LIBRARY_NAME = "_s + sql::text(remoteLibrary)
        + u") AND DISPLAYNAME = "_s + sql::text(displayName) + u" ORDER BY SYSTEM_ID"_s;
}

QString lastActivity(qint32 docNumber)
{
    return u"SELECT MAX(SYSTEM_ID) FROM "_s + sql::table(u"ACTIVITYLOG"_s)
        + u" WHERE DOCNUMBER = "_s + sql::number(docNumber);
}

QString activityCleanup(int engine, qint32 docNumber, const QString &operatorId, const QDate &today,
    qint32 lastActivity)
{
    // With lastActivity 0 every matching row of today goes; a NULL description is tested on its
    // own because NOT LIKE alone would keep such rows.
    return u"DELETE FROM "_s + sql::table(u"ACTIVITYLOG"_s) + u" WHERE DOCNUMBER = "_s
        + sql::number(docNumber) + u" AND TYPIST = ("_s + sql::personByUserId(operatorId)
        + u") AND START_DATE = "_s + sql::startDate(engine, today)
        + u" AND (ACTIVITY_DESC IS NULL OR ACTIVITY_DESC NOT LIKE "_s
        + sql::text(QString::fromUtf16(ConvertedFromProject) + u'%') + u')' + u" AND SYSTEM_ID > "_s
        + sql::number(lastActivity);
}

} // namespace tarnwell::filing_sql
