#pragma once

// The statements of the workspace rows (REGISTRY): built from typed values, every text through
// the one literal helper. Names that CleanText cleans are passed raw and cleaned here.

#include <QDate>
#include <QString>

namespace tarnwell::workspace_sql {

// The primary library of a user, by name, looked up in the current library.
QString primaryLibrary(const QString &userId);

// The user's WorkspaceRootRecord, and its insert.
QString rootRecord(qint32 userSid);
QString insertRootRecord(qint32 id, const QString &userId, qint32 userSid);

// The workspaces of a user (SYSTEM_ID, DATA), and the insert of one.
QString workspaces(qint32 rootId);
QString insertWorkspace(qint32 id, const QString &workspaceName, qint32 rootId);

// The entries of a workspace (SYSTEM_ID, DATA), and the insert of one.
QString entries(qint32 workspaceId);
QString insertEntry(qint32 id, const QString &itemName, qint32 workspaceId);

// The property rows of a workspace or an entry (NAME, DATA).
QString properties(qint32 recordId);

// The ORDERNUMBER values of a workspace's entries.
QString orderNumbers(qint32 workspaceId);

// One property row: NAME, DATATYPE and DATA as they are written (DATA already in its final form,
// not yet a literal).
struct Property {
    QString name;
    QString dataType;
    QString data;
};

// The five property rows of a workspace and the seven of an entry, in the order they are written.
std::vector<Property> workspaceProperties(
    const QString &workspaceName, const QString &folderLibrary, const QDate &today);
std::vector<Property> entryProperties(
    const QString &itemName, qint32 orderNumber, qint32 docNumber, const QString &folderLibrary);

QString insertProperty(qint32 id, const Property &property, qint32 recordId);

} // namespace tarnwell::workspace_sql
