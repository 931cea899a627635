#pragma once

// The statements of folder creation: the searches for a folder of a name, and the fix-ups that
// complete a new folder's profile, security and custom data. Built from typed values; every text
// through the one literal helper, names through cleanName where the library stores them cleaned.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tarnwell::creation_sql {

// A folder item of that name under the parent, in the library whose REMOTE_LIBRARIES id the
// parent row carries. Only folder items count: a document of that name is not the folder.
QString folderUnderParent(qint32 parent, const QString &folderLibrary, const QString &name);
// The same search as the library's own rows see it: items of the library itself.
QString subFolder(qint32 parent, const QString &folderLibrary, const QString &name);
// The condition, added to either look-up, that leaves out a folder another project than
// `projectSid` already has as its own (its PROFILE_ID).
QString notClaimedByOtherProject(qint32 projectSid);
// A folder profile of that name, in either form the library may hold it in, filed as no folder
// item of the library.
QString unfiledRootFolder(const QString &currentLibrary, const QString &name);

QString peopleCount(const QString &userId);

QString migrationMark(qint32 docNumber);
QString publicRootProfile(qint32 docNumber, const QString &name, const QString &owner);
QString publicRootDisplayName(qint32 docNumber, const QString &name);
QString removeRootObject(qint32 docNumber);

// The parent's profile values that a sub-folder takes over.
struct ParentProfile {
    QString storageType;
    QString path;
    qint32 retention = 0;
    qint32 author = 0;
    qint32 typist = 0;
    qint32 form = 0;
    qint32 documentType = 0;
};
QString parentProfile(qint32 parent);
QString formId(const QString &formName);
// `parent` nothing: the parent gave no profile row (only the name, form and marks are written);
// the storage, path, retention, people and type are written only when the parent names author,
// typist or type.
QString subFolderProfile(
    qint32 docNumber, const QString &name, qint32 form, const std::optional<ParentProfile> &parent);

// The custom columns PROJECT and PROFILE share (COLNAME, CMSTYPE).
QString sharedCustomColumns();
// One row of the listed columns: of a project, or of a folder's profile.
QString projectValues(const QStringList &columns, qint32 projectSid);
QString profileValues(const QStringList &columns, qint32 docNumber);

// One custom column's assignment (" = " and the literal) for the engine, or nothing when the
// value cannot be read as the column's date or time. `now`: the client clock, for empty dates
// and times.
struct CustomColumn {
    QString name;
    int cmsType = 0;
    QString value;
};
std::optional<QString> customAssignment(
    int engine, const CustomColumn &column, const QDateTime &now);
QString customColumnsUpdate(qint32 docNumber, const QStringList &assignments);

// Security rows of a folder.
QString securityRows(qint32 docNumber); // PERSONORGROUP, ACCESSRIGHTS
QString authorTypistSecurity(qint32 docNumber, qint32 author, qint32 typist);
QString removeProfileLevelRow(qint32 docNumber);
QString markSecured(qint32 docNumber);
QString profileLevelSecurity(qint32 docNumber, qint32 level);
QString removeTrustee(qint32 docNumber, qint32 personOrGroup);
QString addTrustee(qint32 docNumber, qint32 personOrGroup, qint32 rights);

// A new folder that failed after DM saved it: whether it is filed as a folder item, and the
// statements that remove it again, children first.
QString filedCount(qint32 docNumber);
QStringList removeFolder(qint32 docNumber);

} // namespace tarnwell::creation_sql
