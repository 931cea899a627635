/*
 * Builds the text of each conversion statement by joining fixed clauses with table names from
 * sql::table, numbers from sql::number and the text helpers; nothing here runs a query. Some
 * statements must agree with each other. insertActivity and convertedActivityCount build the same
 * description. markReadOnly writes the rights value that projectTrustees leaves out. markConverted
 * sets the PROFILE_ID that the unclaimed-folder queries test.
 */
#include "conversion/project_sql.h"
#include "folders/filing_sql.h"

#include "services/sql_text.h"
#include "services/text_utils.h"

using namespace Qt::StringLiterals;

namespace tarnwell::projectsql {

namespace {

QString n(qint64 value)
{
    return sql::number(value);
}

QString t(const QString &name)
{
    return sql::table(name);
}

} // namespace

QString projectState(qint32 projectSid)
{
    // The outer join keeps the project's row when PROFILE_ID names no profile, so an unconverted
    // project still yields one row, with DOCNUMBER NULL.
    return u"SELECT P.ICONIZED, A.DOCNUMBER FROM "_s + t(u"PROJECT"_s) + u" P LEFT OUTER JOIN "_s
        + t(u"PROFILE"_s) + u" A ON A.SYSTEM_ID = P.PROFILE_ID WHERE P.SYSTEM_ID = "_s
        + n(projectSid);
}

QString nameCount(const QString &folderName)
{
    // The name is upper-cased here and DOCNAME in SQL, so "Budget" and "BUDGET" count as the same
    // name.
    return u"SELECT COUNT(*) FROM "_s + t(u"PROFILE"_s) + u" WHERE UPPER(DOCNAME) = "_s
        + sql::text(upperCase(folderName));
}

QString unclaimedFolderCount(qint32 rootFolder, const QString &folderName)
{
    // A folder counts only while no project's PROFILE_ID points at its profile; once markConverted
    // claims it, it drops out.
    return u"SELECT COUNT(*) FROM "_s + t(u"FOLDER_ITEM"_s) + u" F WHERE F.PARENT = "_s
        + n(rootFolder) + u" AND F.NODE_TYPE = 'F' AND UPPER(F.DISPLAYNAME) = "_s
        + upperCase(sql::cleanText(folderName)) + u" AND NOT EXISTS (SELECT A.SYSTEM_ID FROM "_s
        + t(u"PROFILE"_s) + u" A, "_s + t(u"PROJECT"_s)
        + u" P WHERE A.DOCNUMBER = F.DOCNUMBER AND P.PROFILE_ID = A.SYSTEM_ID)"_s;
}

QString projectTrustees(qint32 projectSid)
{
    // Rows lowered to 45 by markReadOnly drop out here. The ordering groups each trustee's rows
    // with the lowest rights first.
    return u"SELECT PERSONORGROUP, ACCESSRIGHTS FROM "_s + t(u"SECURITY"_s)
        + u" WHERE ACCESSRIGHTS NOT IN (0, 45) AND THING = "_s + n(projectSid)
        + u" ORDER BY PERSONORGROUP, ACCESSRIGHTS"_s;
}

QString projectComponents(qint32 projectSid)
{
    // The TYPE tests sit in the ON clauses, not in WHERE, so a 'D' row keeps NULL project columns
    // and a 'P' row keeps NULL profile columns instead of being dropped.
    return u"SELECT A.DOCNUMBER, A.DOCNAME, B.SYSTEM_ID, B.DESCRIPTION, P.TYPE, B.PROFILE_ID, P.LINK FROM "_s
        + t(u"PROJECT_COMPONENTS"_s) + u" P LEFT OUTER JOIN "_s + t(u"PROFILE"_s)
        + u" A ON A.SYSTEM_ID = P.LINK AND P.TYPE = 'D' LEFT OUTER JOIN "_s + t(u"PROJECT"_s)
        + u" B ON B.SYSTEM_ID = P.LINK AND P.TYPE = 'P' WHERE P.LIBRARY = 0 AND P.PROJECT_ID = "_s
        + n(projectSid) + u" ORDER BY B.SYSTEM_ID, A.DOCNUMBER"_s;
}

QString remoteComponentCount(qint32 projectSid)
{
    return u"SELECT COUNT(*) FROM "_s + t(u"PROJECT_COMPONENTS"_s) + u" WHERE PROJECT_ID = "_s
        + n(projectSid) + u" AND LIBRARY <> 0"_s;
}

QString deleteProjectSecurity(qint32 projectSid)
{
    return u"DELETE FROM "_s + t(u"SECURITY"_s) + u" WHERE THING = "_s + n(projectSid);
}

// AND binds tighter than OR, so among this library's rows this removes both the rows that list the
// project under another project and the rows of its own components. For project 7 that is (TYPE
// 'P', LINK 7) and (PROJECT_ID 7).
QString deleteProjectComponents(qint32 projectSid)
{
    // Rows of other libraries name projects of those libraries: never this one.
    return u"DELETE FROM "_s + t(u"PROJECT_COMPONENTS"_s)
        + u" WHERE LIBRARY = 0 AND (TYPE = 'P' AND LINK = "_s + n(projectSid)
        + u" OR PROJECT_ID = "_s + n(projectSid) + u")"_s;
}

QString deleteProject(qint32 projectSid)
{
    return u"DELETE FROM "_s + t(u"PROJECT"_s) + u" WHERE SYSTEM_ID = "_s + n(projectSid);
}

QString profileByRowId(qint32 profileId)
{
    // Looks up by SYSTEM_ID, the key that PROJECT.PROFILE_ID holds, not by DOCNUMBER.
    return u"SELECT DOCNUMBER, DOCNAME FROM "_s + t(u"PROFILE"_s) + u" WHERE SYSTEM_ID = "_s
        + n(profileId);
}

QString rootFoldersHolding(qint32 folder, qint32 rootFolder)
{
    // rootFolderName of an empty owner is just the suffix, so the pattern is "%" plus the
    // upper-cased suffix and matches any name ending in it, such as "JSMITH CONVERTED PROJECTS".
    // DISTINCT returns each parent once.
    return u"SELECT DISTINCT F.PARENT FROM "_s + t(u"FOLDER_ITEM"_s) + u" F, "_s + t(u"PROFILE"_s)
        + u" A WHERE F.DOCNUMBER = "_s + n(folder)
        + u" AND F.NODE_TYPE = 'F' AND A.DOCNUMBER = F.PARENT AND (F.PARENT = "_s + n(rootFolder)
        + u" OR UPPER(A.DOCNAME) LIKE "_s + sql::text(u"%"_s + upperCase(rootFolderName(QString())))
        + u")"_s;
}

QString personById(qint32 systemId)
{
    return u"SELECT USER_ID, FULL_NAME FROM "_s + t(u"PEOPLE"_s) + u" WHERE SYSTEM_ID = "_s
        + n(systemId);
}

QString personCount(qint32 systemId)
{
    return u"SELECT COUNT(*) FROM "_s + t(u"PEOPLE"_s) + u" WHERE SYSTEM_ID = "_s + n(systemId);
}

QString insertActivity(qint32 key, qint32 folder, const QString &folderName, qint32 author,
    int engine, const QDateTime &now)
{
    // The caller supplies the SYSTEM_ID key. The author fills both AUTHOR and TYPIST, and the date
    // and time are written in the given engine's form.
    return u"INSERT INTO "_s + t(u"ACTIVITYLOG"_s)
        + u" (SYSTEM_ID, DOCNUMBER, ACTIVITY_TYPE, ACTIVITY_DESC, START_DATE, START_TIME, AUTHOR, "
          u"TYPIST, APPLICATION) VALUES("_s
        + n(key) + u", "_s + n(folder) + u", 0, "_s
        + sql::text(QString::fromUtf16(filing_sql::ConvertedFromProject) + folderName) + u", "_s
        + sql::dateValue(engine, now.date()) + u", "_s + sql::timeValue(engine, now.time())
        + u", "_s + n(author) + u", "_s + n(author) + u", 0)"_s;
}

QString parentFolders(const QList<qint32> &folders)
{
    // Each id becomes one entry of the IN list: {12, 40} gives "IN (12, 40)".
    QStringList numbers;
    for (qint32 folder : folders)
        numbers << n(folder);
    return u"SELECT DISTINCT PARENT FROM "_s + t(u"FOLDER_ITEM"_s)
        + u" WHERE NODE_TYPE = 'F' AND DOCNUMBER IN ("_s + numbers.join(u", "_s) + u")"_s;
}

QString convertedParentFolders(qint32 projectSid)
{
    // The PROFILE_ID test keeps only holding projects that are already converted.
    return u"SELECT A.DOCNUMBER FROM "_s + t(u"PROJECT"_s) + u" P LEFT OUTER JOIN "_s
        + t(u"PROFILE"_s)
        + u" A ON A.SYSTEM_ID = P.PROFILE_ID WHERE (P.PROFILE_ID <> 0 AND P.PROFILE_ID IS NOT "
          u"NULL) AND P.SYSTEM_ID IN (SELECT PROJECT_ID FROM "_s
        + t(u"PROJECT_COMPONENTS"_s) + u" WHERE TYPE = 'P' AND LIBRARY = 0 AND LINK = "_s
        + n(projectSid) + u")"_s;
}

QString markConverted(qint32 folder, qint32 projectSid)
{
    // The subquery turns the folder's DOCNUMBER into its profile SYSTEM_ID; when no such profile
    // exists it yields NULL and the project stays unmarked.
    return u"UPDATE "_s + t(u"PROJECT"_s) + u" SET PROFILE_ID = (SELECT SYSTEM_ID FROM "_s
        + t(u"PROFILE"_s) + u" WHERE DOCNUMBER = "_s + n(folder) + u") WHERE SYSTEM_ID = "_s
        + n(projectSid);
}

QString markReadOnly(qint32 projectSid)
{
    // Only rights above 45 are lowered; lower rights stay as they are.
    return u"UPDATE "_s + t(u"SECURITY"_s) + u" SET ACCESSRIGHTS = 45 WHERE THING = "_s
        + n(projectSid) + u" AND ACCESSRIGHTS > 45"_s;
}

QString unmarkConverted(qint32 projectSid)
{
    // A NULL PROFILE_ID matches no profile, so the unclaimed-folder queries see the folder as
    // unclaimed again.
    return u"UPDATE "_s + t(u"PROJECT"_s) + u" SET PROFILE_ID = NULL WHERE SYSTEM_ID = "_s
        + n(projectSid);
}

QString userOwners(qint32 projectSid)
{
    return u"SELECT P.USER_ID, S.ACCESSRIGHTS FROM "_s + t(u"SECURITY"_s) + u" S, "_s
        + t(u"PEOPLE"_s) + u" P WHERE P.SYSTEM_ID = S.PERSONORGROUP AND THING = "_s + n(projectSid)
        + u" ORDER BY ACCESSRIGHTS DESC"_s;
}

QString groupOwners(qint32 projectSid)
{
    return u"SELECT G.GROUP_ID, S.ACCESSRIGHTS FROM "_s + t(u"SECURITY"_s) + u" S, "_s
        + t(u"GROUPS"_s) + u" G WHERE G.SYSTEM_ID = S.PERSONORGROUP AND THING = "_s + n(projectSid)
        + u" ORDER BY ACCESSRIGHTS DESC"_s;
}

QString rootFolderName(const QString &owner)
{
    return owner + u" Converted Projects"_s;
}

QString highestDocNumber()
{
    return u"SELECT MAX(DOCNUMBER) FROM "_s + t(u"PROFILE"_s);
}

QString unclaimedFoldersAbove(const QString &folderName, qint32 floor)
{
    // Only FOLDER profiles numbered above floor count: with floor 5000, folder 4999 is ignored.
    return u"SELECT A.DOCNUMBER FROM "_s + t(u"PROFILE"_s) + u" A WHERE A.DOCNUMBER > "_s + n(floor)
        + u" AND "_s + sql::upperNameIn(u"A.DOCNAME"_s, folderName)
        + u" AND A.APPLICATION = (SELECT SYSTEM_ID FROM "_s + t(u"APPS"_s)
        + u" WHERE APPLICATION = 'FOLDER') AND NOT EXISTS (SELECT P.SYSTEM_ID FROM "_s
        + t(u"PROJECT"_s) + u" P WHERE P.PROFILE_ID = A.SYSTEM_ID) ORDER BY A.DOCNUMBER"_s;
}

QString filedFolderName(qint32 folder, qint32 parent)
{
    // Returns no row once a project claims the folder, so a name found here belongs to an
    // unfinished attempt.
    return u"SELECT F.DISPLAYNAME FROM "_s + t(u"FOLDER_ITEM"_s) + u" F WHERE F.DOCNUMBER = "_s
        + n(folder) + u" AND F.PARENT = "_s + n(parent)
        + u" AND F.NODE_TYPE = 'F' AND NOT EXISTS (SELECT P.SYSTEM_ID FROM "_s + t(u"PROJECT"_s)
        + u" P, "_s + t(u"PROFILE"_s)
        + u" A WHERE A.DOCNUMBER = F.DOCNUMBER AND P.PROFILE_ID = A.SYSTEM_ID)"_s;
}

QString holdingProjects(qint32 projectSid)
{
    // A NULL or 0 PROFILE_ID marks a holding project that is not yet converted. The caller gets it
    // to decide.
    return u"SELECT PC.PROJECT_ID, P.PROFILE_ID FROM "_s + t(u"PROJECT_COMPONENTS"_s) + u" PC, "_s
        + t(u"PROJECT"_s)
        + u" P WHERE P.SYSTEM_ID = PC.PROJECT_ID AND PC.TYPE = 'P' AND PC.LIBRARY = 0 AND PC.LINK = "_s
        + n(projectSid);
}

QString convertedActivityCount(qint32 folder, const QString &folderName)
{
    // Plain equality with the text insertActivity writes, so the two descriptions must be built
    // identically.
    return u"SELECT COUNT(*) FROM "_s + t(u"ACTIVITYLOG"_s) + u" WHERE DOCNUMBER = "_s + n(folder)
        + u" AND ACTIVITY_TYPE = 0 AND ACTIVITY_DESC = "_s
        + sql::text(QString::fromUtf16(filing_sql::ConvertedFromProject) + folderName);
}

QString rootFolderByName(const QString &owner)
{
    // Exact DOCNAME equality, unlike the upper-cased comparisons above, limited to FOLDER
    // profiles.
    return u"SELECT DOCNUMBER FROM "_s + t(u"PROFILE"_s) + u" WHERE DOCNAME = "_s
        + sql::text(rootFolderName(owner)) + u" AND APPLICATION = (SELECT SYSTEM_ID FROM "_s
        + t(u"APPS"_s) + u" WHERE APPLICATION = 'FOLDER')"_s;
}

} // namespace tarnwell::projectsql
