/*
 * Loads the installation in a folder, opens each library's database and runs a fixed set of
 * queries, plus one query for each custom profile column. Each result row becomes a
 * "library|kind|cell|…" line. Subqueries replace the keys in a row with the names of what they
 * point to, so the lines depend on content and not on the numbers handed out. The lines of all
 * libraries are sorted together at the end. A load, open or query failure throws
 * std::runtime_error with the error text; for a failed query, the kind comes first.
 */
#include "common/library_dump.h"

#include "dm/installation.h"
#include "dm/library_database.h"

#include <stdexcept>
#include <vector>

namespace dmtest {

namespace {

QString cell(const QVariant &value)
{
    // A missing or NULL value prints as "<null>", so it cannot be mistaken for an empty text, such
    // as an unset PATH against a PATH of "".
    return value.isValid() && !value.isNull() ? value.toString() : QStringLiteral("<null>");
}

} // namespace

QStringList canonicalDump(const QString &folder)
{
    QString error;
    const auto installation = dm::Installation::load(folder, &error);
    if (!installation)
        throw std::runtime_error(error.toStdString());
    QStringList lines;
    for (const dm::LibraryConfig &library : installation->libraries()) {
        auto db = dm::LibraryDatabase::open(installation->libraryPath(library), library, &error);
        if (!db)
            throw std::runtime_error(error.toStdString());
        // The owner in double quotes with a trailing dot; owner DOCSADM gives "DOCSADM"., which is
        // put before every table name as %1.
        const QString o = QStringLiteral("\"%1\".").arg(library.owner);
        // A profile by its name and kind; a trustee by its ID.
        const QString name = QStringLiteral("(SELECT DOCNAME FROM %1PROFILE WHERE DOCNUMBER = %2)");
        // Tries PEOPLE first, then GROUPS with a "group " prefix, and otherwise prints "nobody "
        // and the raw key. For example, key 42 found in neither table gives "nobody 42". A key
        // found in both tables prints as the user.
        const QString trustee = QStringLiteral(
            "coalesce((SELECT USER_ID FROM %1PEOPLE WHERE SYSTEM_ID = %2), (SELECT 'group ' || "
            "GROUP_ID FROM %1GROUPS WHERE SYSTEM_ID = %2), 'nobody ' || %2)");
        // Each entry pairs a kind, which becomes the second field of its lines, with its query. %2
        // and %3 are the name or trustee subqueries, filled in for the column they look up. The
        // profile query also counts the FOLDER rows of each document, so a document with two
        // folder rows shows 2.
        std::vector<std::pair<QString, QString>> queries = {
            { QStringLiteral("profile"),
                QStringLiteral(
                    "SELECT P.DOCNAME, (SELECT APPLICATION FROM %1APPS WHERE SYSTEM_ID = "
                    "P.APPLICATION), (SELECT TYPE_ID FROM %1DOCUMENTTYPES WHERE SYSTEM_ID = "
                    "P.DOCUMENTTYPE), %2, %3, P.DEFAULT_RIGHTS, (SELECT PATH FROM "
                    "%1FOLDER F WHERE F.DOCNUMBER = P.DOCNUMBER), (SELECT count(*) FROM "
                    "%1FOLDER F WHERE F.DOCNUMBER = P.DOCNUMBER) FROM %1PROFILE P")
                    .arg(o, trustee.arg(o, QStringLiteral("P.AUTHOR")),
                        trustee.arg(o, QStringLiteral("P.TYPIST"))) },
            { QStringLiteral("folder without profile"),
                QStringLiteral("SELECT F.PATH FROM %1FOLDER F WHERE NOT EXISTS (SELECT 1 FROM "
                               "%1PROFILE P WHERE P.DOCNUMBER = F.DOCNUMBER)")
                    .arg(o) },
            { QStringLiteral("item"),
                QStringLiteral(
                    "SELECT %2, I.DISPLAYNAME, I.NODE_TYPE, %3, I.ISFIRST, (SELECT "
                    "N.DISPLAYNAME FROM %1FOLDER_ITEM N WHERE N.SYSTEM_ID = I.\"NEXT\"), "
                    "(SELECT LIBRARY_NAME FROM %1REMOTE_LIBRARIES WHERE SYSTEM_ID = "
                    "I.LIBRARY), (SELECT LIBRARY_NAME FROM %1REMOTE_LIBRARIES WHERE "
                    "SYSTEM_ID = I.PARENT_LIBRARY) FROM %1FOLDER_ITEM I")
                    .arg(o, name.arg(o, QStringLiteral("I.PARENT")),
                        name.arg(o, QStringLiteral("I.DOCNUMBER"))) },
            { QStringLiteral("root"),
                QStringLiteral("SELECT %2, R.DISPLAYNAME, R.NODE_TYPE FROM %1ROOT_OBJECT R")
                    .arg(o, name.arg(o, QStringLiteral("R.DOCNUMBER"))) },
            { QStringLiteral("security"),
                QStringLiteral("SELECT coalesce((SELECT 'profile ' || DOCNAME FROM %1PROFILE WHERE "
                               "SYSTEM_ID = S.THING), (SELECT 'project ' || DESCRIPTION FROM "
                               "%1PROJECT WHERE SYSTEM_ID = S.THING), 'nothing'), %2, "
                               "S.ACCESSRIGHTS FROM %1SECURITY S")
                    .arg(o, trustee.arg(o, QStringLiteral("S.PERSONORGROUP"))) },
            { QStringLiteral("project"),
                QStringLiteral("SELECT J.DESCRIPTION, CASE WHEN coalesce(J.PROFILE_ID, 0) = 0 THEN "
                               "'unconverted' ELSE coalesce((SELECT DOCNAME FROM %1PROFILE WHERE "
                               "SYSTEM_ID = J.PROFILE_ID), 'no profile') END, J.ICONIZED FROM "
                               "%1PROJECT J")
                    .arg(o) },
            { QStringLiteral("component"),
                QStringLiteral("SELECT (SELECT DESCRIPTION FROM %1PROJECT WHERE SYSTEM_ID = "
                               "C.PROJECT_ID), C.TYPE, CASE C.TYPE WHEN 'P' THEN (SELECT "
                               "DESCRIPTION FROM %1PROJECT WHERE SYSTEM_ID = C.LINK) ELSE (SELECT "
                               "DOCNAME FROM %1PROFILE WHERE SYSTEM_ID = C.LINK) END, C.LIBRARY, "
                               "C.DESCRIPTION FROM %1PROJECT_COMPONENTS C")
                    .arg(o) },
            { QStringLiteral("activity"),
                QStringLiteral("SELECT %2, A.ACTIVITY_TYPE, A.ACTIVITY_DESC, %3, %4, (SELECT "
                               "APPLICATION FROM %1APPS WHERE SYSTEM_ID = A.APPLICATION) FROM "
                               "%1ACTIVITYLOG A")
                    .arg(o, name.arg(o, QStringLiteral("A.DOCNUMBER")),
                        trustee.arg(o, QStringLiteral("A.AUTHOR")),
                        trustee.arg(o, QStringLiteral("A.TYPIST"))) },
            // A workspace entry by its names; the number of the folder it links to (which may
            // live in another library) is left out, its name is in the entry.
            { QStringLiteral("registry"),
                QStringLiteral(
                    "SELECT R.TYPE, R.ENTITYSCOPE, R.NAME, R.DATATYPE, CASE WHEN R.NAME = "
                    "'LINKID' THEN '<number>' ELSE R.DATA END, (SELECT E.NAME FROM "
                    "%1REGISTRY E WHERE E.SYSTEM_ID = R.ENTITYID) FROM %1REGISTRY R")
                    .arg(o) },
        };
        // A library's own profile columns, each value by its profile's name: the values filing
        // passes between folders and their items (an empty text and a numeric 0 are no value).
        std::vector<QVariantList> custom;
        // Upper-casing, trimming and DISTINCT mean that a column listed twice, or in mixed case,
        // gets only one query.
        if (!db->query(QStringLiteral("SELECT DISTINCT upper(trim(COLNAME)) FROM %1DOCSCOLUMN "
                                      "WHERE upper(TBNAME) = 'PROFILE'")
                           .arg(o),
                {}, &custom, &error))
            throw std::runtime_error(error.toStdString());
        for (const QVariantList &column : custom) {
            const QString name = column.value(0).toString();
            // The column name is put in both as a quoted literal and as a quoted identifier, so
            // each line reads profile name, column name, value.
            queries.emplace_back(QStringLiteral("value"),
                QStringLiteral("SELECT DOCNAME, '%2', \"%2\" FROM %1PROFILE WHERE coalesce(\"%2\", "
                               "'') NOT IN ('', 0)")
                    .arg(o, name));
        }
        // Each line is the library name, the kind and then the row's cells in query order, joined
        // with "|". For example, a security row reads "MAINLIB|security|profile Memo|JDOE|255".
        for (const auto &[kind, sql] : queries) {
            std::vector<QVariantList> rows;
            if (!db->query(sql, {}, &rows, &error))
                throw std::runtime_error((kind + QStringLiteral(": ") + error).toStdString());
            for (const QVariantList &row : rows) {
                QStringList cells { library.name, kind };
                for (const QVariant &value : row)
                    cells << cell(value);
                lines << cells.join(QLatin1Char('|'));
            }
        }
    }
    // Sorting after every library is read makes the result independent of query and row order. A
    // duplicated row still gives two equal lines.
    lines.sort();
    return lines;
}

} // namespace dmtest
