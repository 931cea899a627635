/*
 * Builds the folder engine's statement texts against the tables named through sql::table: reading
 * and relinking folder item chains, counting and reading profiles, and reading, removing and
 * adding security rows. These functions only return text; the callers run it and read the results.
 */
#include "folders/folder_sql.h"

#include "services/sql_text.h"

using namespace Qt::StringLiterals;

namespace tarnwell::folder_sql {

namespace {

const QString kFolderItem = sql::table(u"FOLDER_ITEM"_s);
const QString kProfile = sql::table(u"PROFILE"_s);
const QString kSecurity = sql::table(u"SECURITY"_s);
const QString kPeople = sql::table(u"PEOPLE"_s);
const QString kGroups = sql::table(u"GROUPS"_s);

// Inserts one security row for each row of `source` that matches, with that row's SYSTEM_ID as the
// trustee; when no person or group matches, no row is inserted. `rights` goes in as written, so
// callers pass it through sql::number.
QString addTrustee(const QString &rights, qint64 systemId, const QString &source)
{
    return u"INSERT INTO "_s + kSecurity
        + u" (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT SYSTEM_ID, "_s + rights + u", "_s
        + sql::number(systemId) + u" FROM "_s + source;
}

} // namespace

QString chainHeads(qint32 parent)
{
    QString statement = u"SELECT SYSTEM_ID, PARENT, DISPLAYNAME, NODE_TYPE FROM "_s + kFolderItem
        + u" WHERE ISFIRST = "_s + sql::text(u"Y"_s);
    // Parent 0 drops the filter, giving every row with ISFIRST 'Y' in the library, the heads of
    // all chains.
    if (parent != 0)
        statement += u" AND PARENT = "_s + sql::number(parent);
    return statement + u" ORDER BY DISPLAYNAME"_s;
}

QString folderItems(const QString &nextColumn, qint64 parent)
{
    return u"SELECT SYSTEM_ID, DISPLAYNAME, "_s + nextColumn + u", ISFIRST FROM "_s + kFolderItem
        + u" WHERE PARENT = "_s + sql::number(parent) + u" ORDER BY DISPLAYNAME, SYSTEM_ID"_s;
}

QString relinkItem(const QString &nextColumn, qint64 next, bool isFirst, qint64 systemId)
{
    // Example: relinkItem(nextColumn, 57, true, 12) sets row 12's next column to 57 and its
    // ISFIRST to 'Y'; false writes 'N'.
    return u"UPDATE "_s + kFolderItem + u" SET "_s + nextColumn + u" = "_s + sql::number(next)
        + u", ISFIRST = "_s + sql::text(isFirst ? u"Y"_s : u"N"_s) + u" WHERE SYSTEM_ID = "_s
        + sql::number(systemId);
}

QString profileCount(qint32 docNumber)
{
    return u"SELECT COUNT(*) FROM "_s + kProfile + u" WHERE DOCNUMBER = "_s
        + sql::number(docNumber);
}

QString defaultRights(qint32 docNumber)
{
    return u"SELECT DEFAULT_RIGHTS FROM "_s + kProfile + u" WHERE DOCNUMBER = "_s
        + sql::number(docNumber);
}

QString folderTrustees(const QString &outerJoin, qint32 docNumber)
{
    // On the ANSI path, each security row on the folder's profile gives one row: a person trustee
    // has its USER_ID and a null GROUP_ID, a group trustee the reverse.
    const QString select = u"SELECT P.USER_ID, G.GROUP_ID, S.ACCESSRIGHTS FROM "_s + kSecurity;
    // SQL Server reads "=*" only at the compatibility level of its 2000 release, which current
    // versions no longer offer: the SQL Server and Sybase kinds get the ANSI join, which both
    // read (Sybase from ASE 12), with the same rows.
    if (outerJoin != sql::outerJoin(2))
        return select + u" S INNER JOIN "_s + kProfile
            + u" R ON S.THING = R.SYSTEM_ID LEFT OUTER JOIN "_s + kPeople
            + u" P ON P.SYSTEM_ID = S.PERSONORGROUP LEFT OUTER JOIN "_s + kGroups
            + u" G ON G.SYSTEM_ID = S.PERSONORGROUP WHERE R.DOCNUMBER = "_s
            + sql::number(docNumber);
    // Reached only when outerJoin equals sql::outerJoin(2): the connection's operator is placed
    // between P.SYSTEM_ID and S.PERSONORGROUP and between G.SYSTEM_ID and S.PERSONORGROUP, while
    // S.THING = R.SYSTEM_ID stays a plain join.
    return select + u" S, "_s + kPeople + u" P, "_s + kGroups + u" G, "_s + kProfile
        + u" R WHERE (P.SYSTEM_ID"_s + outerJoin + u"S.PERSONORGROUP AND G.SYSTEM_ID"_s + outerJoin
        + u"S.PERSONORGROUP AND S.THING = R.SYSTEM_ID) AND R.DOCNUMBER = "_s
        + sql::number(docNumber);
}

QString itemSecurityFacts(qint32 docNumber)
{
    // Plain joins to PEOPLE for both author and typist, so an item whose author or typist has no
    // PEOPLE row returns no row.
    return u"SELECT R.SYSTEM_ID, A.USER_ID, T.USER_ID, R.DEFAULT_RIGHTS FROM "_s + kProfile
        + u" R, "_s + kPeople + u" A, "_s + kPeople
        + u" T WHERE R.AUTHOR = A.SYSTEM_ID AND R.TYPIST = T.SYSTEM_ID AND R.DOCNUMBER = "_s
        + sql::number(docNumber);
}

QString enableDefaultRights(qint64 systemId)
{
    return u"UPDATE "_s + kProfile + u" SET DEFAULT_RIGHTS = 1 WHERE SYSTEM_ID = "_s
        + sql::number(systemId);
}

QString removeTrustees(qint64 systemId)
{
    // Removes every security row of the profile, not only inherited ones.
    return u"DELETE FROM "_s + kSecurity + u" WHERE THING = "_s + sql::number(systemId);
}

QString itemTrustees(qint64 systemId)
{
    return u"SELECT PERSONORGROUP, ACCESSRIGHTS FROM "_s + kSecurity + u" WHERE THING = "_s
        + sql::number(systemId);
}

QString addTrusteeRow(qint64 personOrGroup, qint64 rights, qint64 systemId)
{
    return u"INSERT INTO "_s + kSecurity + u" (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES ("_s
        + sql::number(personOrGroup) + u", "_s + sql::number(rights) + u", "_s
        + sql::number(systemId) + u")"_s;
}

QString addPersonTrustee(const QString &userId, qint64 rights, qint64 systemId)
{
    return addTrustee(
        sql::number(rights), systemId, kPeople + u" WHERE USER_ID = "_s + sql::text(userId));
}

QString addGroupTrustee(const QString &groupId, qint64 rights, qint64 systemId)
{
    return addTrustee(
        sql::number(rights), systemId, kGroups + u" WHERE GROUP_ID = "_s + sql::text(groupId));
}

} // namespace tarnwell::folder_sql
