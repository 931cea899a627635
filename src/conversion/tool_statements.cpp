/*
 * Builds, as plain SQL text, the statements of two library tools: dropping, creating and checking
 * a trigger that files a document added to a folder as a component of the project made from that
 * folder, and clearing and rebuilding a test set of projects from the library's folders. Each
 * function only returns text, and the caller runs it. One offset from testProjectOffset must reach
 * all three rebuild statements: a folder with profile id N becomes project N + offset in PROJECT,
 * in SECURITY and in PROJECT_COMPONENTS. If the offsets differed, trustees and links would point
 * at no project.
 */
#include "conversion/tool_statements.h"

#include "services/sql_text.h"
#include "services/text_utils.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace tarnwell::tools {

namespace {

// Statements built from lists of lines are joined with CR LF, and the T-SQL trigger body also ends
// with one.
const QString crlf = u"\r\n"_s;

// The engine's function for the leading characters of a text.
QString substringFunction(int engine)
{
    // Any engine that sql::isOracle does not recognise gets SUBSTRING.
    return sql::isOracle(engine) ? u"SUBSTR"_s : u"SUBSTRING"_s;
}

// The folder profiles: profiles of the 'FOLDER' application.
QString folderApplication()
{
    // Returned in parentheses so that callers can put it directly after `APPLICATION =` as a
    // scalar comparison.
    return u"(SELECT SYSTEM_ID FROM "_s + sql::table(u"APPS"_s)
        + u" WHERE APPLICATION = 'FOLDER')"_s;
}

// The project's profile id is the SYSTEM_ID of the folder's profile; FOLDER_ITEM.PARENT is the
// folder's document number. The two are only equal in a library that numbers documents by their
// profile ids, so the trigger looks the profile up first.
QString parentProfileId(const QString &parent)
{
    return u"(SELECT SYSTEM_ID FROM "_s + sql::table(u"PROFILE"_s) + u" WHERE DOCNUMBER = "_s
        + parent + u')';
}

} // namespace

QString TriggerName()
{
    return u"FOLDER_ITEM_TO_PROJECT"_s;
}

QString transactSqlDropTrigger(const QString &owner)
{
    // The existence test runs before the drop, so the script also works when there is no trigger
    // yet. object_id gets the owner-qualified name as a text literal, because the runner adds the
    // owner only to table names.
    return QStringList {
        u"if exists (select * from sysobjects "_s,
        u"where id = object_id("_s + sql::text(owner + u'.' + TriggerName()) + u") "_s,
        u"and sysstat & 0xf = 8) "_s,
        u"drop trigger "_s + sql::table(TriggerName()),
    }
        .join(crlf);
}

QString transactSqlCreateTrigger(const QDateTime &createdAt)
{
    // MAX() as in the Oracle body: a folder two projects were converted into must not make the
    // subquery return two rows (error 512), which would refuse the filing itself.
    const QStringList returnBlock { u"BEGIN"_s, u"RETURN"_s, u"END"_s, QString() };
    QStringList lines {
        u"CREATE TRIGGER "_s + TriggerName() + u" ON "_s + sql::table(u"FOLDER_ITEM "_s),
        u"FOR INSERT AS "_s,
        QString(),
        u"/* CREATED ON "_s + createdAt.date().toString(u"yyyy/MM/dd") + u" at "_s
            + formatTime12(createdAt.time()) + u" */"_s,
        u"/* check value of @@rowcount */"_s,
        u"If @@rowcount <> 1 "_s,
    };
    // Returns at once unless exactly one row was inserted. The test must come first, before any
    // later statement resets @@rowcount, and the scalar subqueries on INSERTED below depend on
    // there being a single row.
    lines << returnBlock;
    lines << u"/* do not process if item is not a document*/"_s
          << u"IF (SELECT NODE_TYPE FROM INSERTED) NOT IN ('D', 'P') "_s << returnBlock;
    lines << u"/* Dont process other libraries */"_s << u"IF (SELECT LIBRARY FROM INSERTED) <> 0 "_s
          << returnBlock;
    lines << u"/* declare variables */"_s << u"DECLARE @DOCSID INT "_s
          << u"DECLARE @DOCNAME VARCHAR(255) "_s << u"DECLARE @PROJECT_ID INT "_s << QString();
    // The document's SYSTEM_ID comes from the inserted item's DOCNUMBER. The project is found
    // through the parent folder's profile, never by treating PARENT as a profile id.
    lines << u"SELECT @DOCSID = (SELECT SYSTEM_ID FROM "_s + sql::table(u"PROFILE"_s)
            + u" WHERE DOCNUMBER = (SELECT DOCNUMBER FROM INSERTED)) "_s
          << u"SELECT @DOCNAME = (SELECT DISPLAYNAME FROM INSERTED) "_s
          << u"SELECT @PROJECT_ID = (SELECT MAX(SYSTEM_ID) FROM "_s + sql::table(u"PROJECT"_s)
            + u" WHERE PROFILE_ID = "_s + parentProfileId(u"(SELECT PARENT FROM INSERTED)"_s)
            + u") "_s
          << QString();
    lines << u"/* Dont process if theres no matching project */"_s << u"IF @PROJECT_ID IS NULL "_s
          << returnBlock;
    // The description is cut to 60 characters here, while the Oracle body keeps up to 254.
    // COMP_ORDER is left NULL in both.
    lines << u"/* insert row into Project_Components */"_s
          << u"INSERT INTO "_s + sql::table(u"PROJECT_COMPONENTS "_s)
          << u"(DESCRIPTION, LIBRARY, TYPE, PROJECT_ID, LINK, COMP_ORDER) "_s
          << u"VALUES(SUBSTRING(@DOCNAME, 1, 60), 0, 'D', @PROJECT_ID, @DOCSID, NULL)"_s;
    return lines.join(crlf) + crlf;
}

// As a row trigger, its WHEN clause does the node type and library filtering, so the body runs
// only for matching rows and reads :NEW directly. Because an aggregate always returns one row,
// MAX() also turns a missing profile or project into NULL instead of a no-data error.
QString oracleCreateTrigger()
{
    // MAX() rather than an exact fetch: a folder that two projects were converted into (two
    // projects of one name and owner share their folder) must not make filing into it fail.
    return u"CREATE OR REPLACE TRIGGER "_s + sql::table(TriggerName()) + crlf
        + u"AFTER INSERT ON "_s + sql::table(u"FOLDER_ITEM"_s) + u' ' + u"FOR EACH ROW "_s
        + u"WHEN ((NEW.NODE_TYPE IN ('D', 'P')) AND (NEW.LIBRARY = 0)) "_s + u"DECLARE "_s
        + u"DOCSID NUMBER; "_s + u"PROJECT_ID NUMBER; "_s + u"BEGIN "_s
        + u"SELECT MAX(SYSTEM_ID) INTO PROJECT_ID FROM "_s + sql::table(u"PROJECT"_s)
        + u" WHERE PROFILE_ID = "_s + parentProfileId(u":NEW.PARENT"_s) + u"; "_s
        + u"IF PROJECT_ID IS NULL THEN RETURN; END IF; "_s
        + u"SELECT MAX(SYSTEM_ID) INTO DOCSID FROM "_s + sql::table(u"PROFILE"_s)
        + u" WHERE DOCNUMBER = :NEW.DOCNUMBER; "_s + u"INSERT INTO "_s
        + sql::table(u"PROJECT_COMPONENTS "_s)
        + u"(DESCRIPTION, LIBRARY, TYPE, PROJECT_ID, LINK, COMP_ORDER) "_s
        + u"VALUES (SUBSTR(:NEW.DISPLAYNAME, 1, 254), 0, 'D', PROJECT_ID, DOCSID, NULL); "_s
        + u"END; "_s;
}

QString triggerCheck(int engine, const QString &owner)
{
    if (sql::isOracle(engine)) {
        // The create names the owner without quotes, so Oracle keeps it in upper case.
        return u"SELECT COUNT(*) FROM ALL_OBJECTS WHERE OWNER = "_s + sql::text(upperCase(owner))
            + u" AND OBJECT_NAME = "_s + sql::text(TriggerName())
            + u" AND OBJECT_TYPE = 'TRIGGER' AND STATUS = 'VALID'"_s;
    }
    // On SQL Server and Sybase the check is the drop script's own existence test, turned into a
    // count.
    return QStringList {
        u"Select Count(*) from sysobjects "_s,
        u"where id = object_id("_s + sql::text(owner + u'.' + TriggerName()) + u") "_s,
        u"and sysstat & 0xf = 8 "_s,
    }
        .join(crlf);
}

std::optional<qint64> testProjectOffset(qint64 largestIdInUse)
{
    // Worked example: a largest id of 2,500,000 raises the offset to 10,000,000, and 12,500,000
    // fits, so 10,000,000 is returned. An id of exactly 1,000,000 also gives 10,000,000, since the
    // offset must be strictly above it. A largest id of 1,500,000,000 reaches 10,000,000,000, and
    // the function returns nothing.
    qint64 offset = 1000000;
    while (offset <= largestIdInUse)
        offset *= 10;
    // A negative or zero largest id counts as 0, so an empty table gives 1,000,000.
    if (offset + std::max<qint64>(largestIdInUse, 0) > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return offset;
}

QString folderCount(int engine)
{
    // MAX over the cut names makes the engine apply its substring function to every folder name,
    // just as rebuildProjects will.
    return u"SELECT COUNT(*), MAX("_s + substringFunction(engine) + u"(DOCNAME, 1, 60)) FROM "_s
        + sql::table(u"PROFILE"_s) + u" WHERE APPLICATION = "_s + folderApplication();
}

QString largestId(const QString &table)
{
    return u"SELECT MAX(SYSTEM_ID) FROM "_s + sql::table(table);
}

QStringList clearProjects()
{
    // SECURITY is cleared first because its rows are found through PROJECT. If PROJECT were
    // emptied earlier, the projects' trustee rows would no longer match and would stay behind.
    return {
        u"DELETE FROM "_s + sql::table(u"SECURITY"_s) + u" WHERE THING IN (SELECT SYSTEM_ID FROM "_s
            + sql::table(u"PROJECT"_s) + u')',
        u"DELETE FROM "_s + sql::table(u"PROJECT_COMPONENTS"_s),
        u"DELETE FROM "_s + sql::table(u"PROJECT"_s),
    };
}

QString rebuildProjects(int engine, qint64 offset)
{
    // Example: a folder profile with SYSTEM_ID 4321 and offset 1,000,000 becomes project
    // 1,004,321. Its PROFILE_ID is NULL, which the tree's unconverted test accepts.
    return u"INSERT INTO "_s + sql::table(u"PROJECT"_s)
        + u" (DESCRIPTION, ICONIZED, PROFILE_ID, SYSTEM_ID) SELECT "_s + substringFunction(engine)
        + u"(DOCNAME, 1, 60), 'N', NULL, SYSTEM_ID + "_s + sql::number(offset) + u" FROM "_s
        + sql::table(u"PROFILE"_s) + u" WHERE APPLICATION = "_s + folderApplication();
}

QString rebuildTrustees(qint64 offset)
{
    // Copies each folder's trustee rows with THING shifted by the same offset, so each rebuilt
    // project gets its folder's people and rights.
    return u"INSERT INTO "_s + sql::table(u"SECURITY"_s)
        + u" (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT PERSONORGROUP, ACCESSRIGHTS, THING + "_s
        + sql::number(offset) + u" FROM "_s + sql::table(u"SECURITY"_s)
        + u" WHERE THING IN (SELECT SYSTEM_ID FROM "_s + sql::table(u"PROFILE"_s)
        + u" WHERE APPLICATION = "_s + folderApplication() + u')';
}

QString rebuildComponents(int engine, qint64 offset)
{
    const QString plus = u" + "_s + sql::number(offset);
    // Each folder filed in another folder of this library (node type F, library 0) becomes one
    // sub-project link. LINK is the filed folder's project and PROJECT_ID is its parent folder's
    // project, both shifted by the offset. TYPE P and LIBRARY 0 are the values
    // subProjectsStatement reads back.
    return u"INSERT INTO "_s + sql::table(u"PROJECT_COMPONENTS"_s)
        + u" (DESCRIPTION, LINK, PROJECT_ID, TYPE, LIBRARY) SELECT "_s + substringFunction(engine)
        + u"(FI.DISPLAYNAME, 1, 60), P1.SYSTEM_ID"_s + plus + u", P2.SYSTEM_ID"_s + plus
        + u", 'P', 0 FROM "_s + sql::table(u"FOLDER_ITEM FI, "_s) + sql::table(u"PROFILE P1, "_s)
        + sql::table(u"PROFILE P2 "_s)
        + u"WHERE FI.NODE_TYPE = 'F' AND FI.LIBRARY = 0 AND FI.DOCNUMBER = P1.DOCNUMBER AND "_s
          u"FI.PARENT = P2.DOCNUMBER"_s;
}

} // namespace tarnwell::tools
