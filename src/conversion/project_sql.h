#pragma once

// The statements of the project conversion and the list runner, each built by one small function
// from typed values. Table names carry the owner placeholder; text values go through the one
// literal helper.

#include <QDateTime>
#include <QList>
#include <QString>

namespace tarnwell::projectsql {

// --- one project ------------------------------------------------------------------------------

// The project's ICONIZED flag and the DOCNUMBER of the profile its PROFILE_ID names (NULL when
// it names none); no row when the project does not exist.
QString projectState(qint32 projectSid);
// Profiles of any kind whose name equals the folder name, letter case ignored.
QString nameCount(const QString &folderName);
// Folders filed directly in `rootFolder` under that name that no project claims as its folder:
// what an earlier, unfinished attempt at a project left behind.
QString unclaimedFolderCount(qint32 rootFolder, const QString &folderName);
// The project's trustees that are not marked read-only, lowest rights first for each trustee.
QString projectTrustees(qint32 projectSid);
// Components of the project in this library: document number and name, sub-project id and
// description, TYPE, the sub-project's PROFILE_ID and the LINK. A row of one TYPE never picks up
// the other table's columns.
QString projectComponents(qint32 projectSid);
// Components of the project that live in other libraries.
QString remoteComponentCount(qint32 projectSid);
// The three deletions of an empty project, in order.
QString deleteProjectSecurity(qint32 projectSid);
QString deleteProjectComponents(qint32 projectSid);
QString deleteProject(qint32 projectSid);
// The folder of a converted sub-project: DOCNUMBER and DOCNAME of the profile its PROFILE_ID
// names.
QString profileByRowId(qint32 profileId);
// The folders in this library that hold `folder` and are root folders of the conversion: the
// given owner's root folder or any folder named "<trustee> Converted Projects".
QString rootFoldersHolding(qint32 folder, qint32 rootFolder);
// USER_ID and FULL_NAME of a person.
QString personById(qint32 systemId);
// 1 when the SYSTEM_ID is a person (not a group) of this library.
QString personCount(qint32 systemId);
QString insertActivity(qint32 key, qint32 folder, const QString &folderName, qint32 author,
    int engine, const QDateTime &now);
// The folders that hold any of the given folders as a sub-folder in this library.
QString parentFolders(const QList<qint32> &folders);
// Folders of the converted projects that hold the project as a sub-project in this library.
QString convertedParentFolders(qint32 projectSid);
QString markConverted(qint32 folder, qint32 projectSid);
QString markReadOnly(qint32 projectSid);
// Takes the folder reference back when the rights could not be lowered.
QString unmarkConverted(qint32 projectSid);

// --- what an interrupted attempt left -------------------------------------------------------

// The highest DOCNUMBER of any profile in the library.
QString highestDocNumber();
// Folders named `folderName` (letter case ignored), as DM wrote the name or as the fix-ups cleaned
// it, numbered above `floor` that no project has as its own.
QString unclaimedFoldersAbove(const QString &folderName, qint32 floor);
// The name under which `folder` is filed in `parent`, when no project has it as its own.
QString filedFolderName(qint32 folder, qint32 parent);
// The projects that hold the project as a sub-project in this library, each with its PROFILE_ID.
QString holdingProjects(qint32 projectSid);
// The project's "Converted from project" activity rows on its folder.
QString convertedActivityCount(qint32 folder, const QString &folderName);

// --- the list ---------------------------------------------------------------------------------

QString userOwners(qint32 projectSid);
QString groupOwners(qint32 projectSid);
QString rootFolderByName(const QString &owner);
// " Converted Projects": the owner's root folder is the owner's ID followed by this.
QString rootFolderName(const QString &owner);

} // namespace tarnwell::projectsql
