/*
 * Builds the SQL text for a user's workspace records in the REGISTRY table. It covers finding the
 * user's primary library and root WORKSPACES record, listing and inserting workspaces and entries,
 * and inserting the PROPERTY rows that describe each record. The records form a tree through
 * ENTITYID, which holds the parent record's SYSTEM_ID, or the user's SID for the root. The caller
 * supplies every new SYSTEM_ID, and values are embedded through sql::number, sql::text or
 * sql::cleanText.
 */
#include "folders/workspace_sql.h"

#include "services/sql_text.h"
#include "services/text_utils.h"

using namespace Qt::StringLiterals;

namespace tarnwell::workspace_sql {

namespace {

// How many characters of a name the NAME column's prefix keeps.
constexpr qsizetype kNamePrefixLength = 13;

QString registry()
{
    return sql::table(u"REGISTRY"_s);
}

// dataLiteral and nameLiteral are inserted exactly as given, so callers pass them already quoted,
// while scope and dataType are quoted here. TYPE is always 'PROPERTY'.
QString insertRecord(qint32 id, const QString &dataLiteral, const QString &scope, qint32 entityId,
    const QString &nameLiteral, const QString &dataType)
{
    return u"INSERT INTO "_s + registry()
        + u" (SYSTEM_ID, DATA, TYPE, ENTITYSCOPE, ENTITYID, NAME, DATATYPE) VALUES("_s
        + sql::number(id) + u", "_s + dataLiteral + u", 'PROPERTY', "_s + sql::text(scope) + u", "_s
        + sql::number(entityId) + u", "_s + nameLiteral + u", "_s + sql::text(dataType) + u")"_s;
}

} // namespace

// The nested select takes PRIMARY_LIB from the PEOPLE row of userId and uses it as the SYSTEM_ID
// that picks the REMOTE_LIBRARIES name.
QString primaryLibrary(const QString &userId)
{
    return u"SELECT LIBRARY_NAME FROM "_s + sql::table(u"REMOTE_LIBRARIES"_s)
        + u" WHERE SYSTEM_ID = (SELECT PRIMARY_LIB FROM "_s + sql::table(u"PEOPLE"_s)
        + u" WHERE USER_ID = "_s + sql::text(userId) + u")"_s;
}

QString rootRecord(qint32 userSid)
{
    // NAME and DATATYPE are matched case-insensitively through UPPER, matching the 'WORKSPACES'
    // and 'SubTree' values written by insertRootRecord.
    return u"SELECT SYSTEM_ID FROM "_s + registry() + u" WHERE ENTITYID = "_s + sql::number(userSid)
        + u" AND UPPER(NAME) = 'WORKSPACES' AND UPPER(DATATYPE) = 'SUBTREE'"_s;
}

QString insertRootRecord(qint32 id, const QString &userId, qint32 userSid)
{
    // DATA is the user ID followed by " Workspaces"; for example, user ABC gives 'ABC Workspaces'.
    return insertRecord(id, sql::text(userId + u" Workspaces"_s), u"USER"_s, userSid,
        sql::text(u"WORKSPACES"_s), u"SubTree"_s);
}

QString workspaces(qint32 rootId)
{
    return u"SELECT SYSTEM_ID, DATA FROM "_s + registry() + u" WHERE ENTITYID = "_s
        + sql::number(rootId) + u" AND UPPER(NAME) LIKE 'WS%' AND UPPER(DATATYPE) = 'SUBTREE'"_s;
}

QString insertWorkspace(qint32 id, const QString &workspaceName, qint32 rootId)
{
    // NAME is "WS-" followed by the workspace name cut to 13 characters and then cleaned. Two
    // workspaces whose first 13 characters match therefore get the same NAME, and workspaces
    // matches any NAME that starts with WS.
    return insertRecord(id, sql::cleanText(workspaceName), u"REGISTRY"_s, rootId,
        sql::text(u"WS-"_s + cleanName(leftCharacters(workspaceName, kNamePrefixLength))),
        u"SubTree"_s);
}

QString entries(qint32 workspaceId)
{
    return u"SELECT SYSTEM_ID, DATA FROM "_s + registry()
        + u" WHERE UPPER(ENTITYSCOPE) = 'REGISTRY' AND UPPER(NAME) LIKE 'WM%' AND "
          u"UPPER(DATATYPE) = 'STRING' AND ENTITYID = "_s
        + sql::number(workspaceId);
}

QString insertEntry(qint32 id, const QString &itemName, qint32 workspaceId)
{
    // Entry names use "WM" with no hyphen, which is what the WM% filter in entries matches.
    return insertRecord(id, sql::cleanText(itemName), u"REGISTRY"_s, workspaceId,
        sql::text(u"WM"_s + cleanName(leftCharacters(itemName, kNamePrefixLength))), u"String"_s);
}

QString properties(qint32 recordId)
{
    return u"SELECT NAME, DATA FROM "_s + registry() + u" WHERE ENTITYID = "_s
        + sql::number(recordId) + u" AND UPPER(ENTITYSCOPE) = 'REGISTRY'"_s;
}

QString orderNumbers(qint32 workspaceId)
{
    // Selects ORDERNUMBER rows whose parent lies directly under the workspace, which are the
    // order-number properties of its entries.
    return u"SELECT DATA FROM "_s + registry() + u" WHERE UPPER(NAME) = 'ORDERNUMBER' "_s
        + u"AND ENTITYID IN (SELECT SYSTEM_ID FROM "_s + registry() + u" WHERE ENTITYID = "_s
        + sql::number(workspaceId) + u")"_s;
}

std::vector<Property> workspaceProperties(
    const QString &workspaceName, const QString &folderLibrary, const QDate &today)
{
    const QString name = cleanName(workspaceName);
    // DESCRIPTION is the cleaned name, a hyphen and the folder library. DATE comes from
    // sql::workspaceDate.
    return {
        { u"NAME"_s, u"String"_s, name },
        { u"DESCRIPTION"_s, u"String"_s, name + u'-' + folderLibrary },
        { u"DATE"_s, u"String"_s, sql::workspaceDate(today) },
        { u"FAVORITE"_s, u"Boolean"_s, u"0"_s },
        { u"WM"_s, u"String"_s, QString() },
    };
}

std::vector<Property> entryProperties(
    const QString &itemName, qint32 orderNumber, qint32 docNumber, const QString &folderLibrary)
{
    const QString name = cleanName(itemName);
    return {
        { u"NAME"_s, u"String"_s, name },
        { u"DESCRIPTION"_s, u"String"_s, name + u'-' + folderLibrary },
        { u"ORDERNUMBER"_s, u"String"_s, sql::number(orderNumber) },
        { u"TYPE"_s, u"String"_s, u"FOLDER"_s },
        { u"LINKID"_s, u"String"_s, sql::number(docNumber) },
        { u"LINKNAME"_s, u"String"_s, name },
        { u"LIBRARY"_s, u"String"_s, folderLibrary },
    };
}

QString insertProperty(qint32 id, const Property &property, qint32 recordId)
{
    // Every property value, numeric ones included, is quoted as text through sql::text.
    return u"INSERT INTO "_s + registry()
        + u" (TYPE, ENTITYSCOPE, DATATYPE, NAME, DATA, ENTITYID, SYSTEM_ID) VALUES('PROPERTY', "
          u"'REGISTRY', "_s
        + sql::text(property.dataType) + u", "_s + sql::text(property.name) + u", "_s
        + sql::text(property.data) + u", "_s + sql::number(recordId) + u", "_s + sql::number(id)
        + u")"_s;
}

} // namespace tarnwell::workspace_sql
