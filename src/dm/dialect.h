#pragma once

// Translation of the SQL the migration tool sends (written for Oracle, SQL Server or Sybase) into
// SQLite, with the meaning the named engine would give it. The pass-through object (pcdsql.h)
// calls translate() for every statement before it runs it on the library's connection.

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace dm {

enum class Dialect { Oracle, SqlServer, Sybase };

inline bool isTransactSql(Dialect d)
{
    return d != Dialect::Oracle;
}

// The kind of a library column for date handling: ACTIVITYLOG.START_DATE is a Date,
// ACTIVITYLOG.START_TIME a Time, custom PROFILE/PROJECT columns by their DOCSCOLUMN.CMSTYPE
// (1 Date, 2 Time, 8 DateTime).
enum class ColumnKind { Other, Date, Time, DateTime };

// The order of day and month in T-SQL date literals ("set dateformat mdy" / "dmy").
enum class DateFormat { MonthDayYear, DayMonthYear };

// What went wrong, as the engine would classify it; pcdsql.cpp turns it into the engine's own
// error code and text.
enum class SqlErrorKind {
    Syntax, // 102 / ORA-00900-ish: unknown or gated construct, unmappable trigger text
    InvalidObject, // 208 / ORA-00942: no such table or view
    DateConversion, // 241 / ORA-01861, or the ORA- error the date reading names in the detail
    NoSuchProcedure, // 2812 / ORA-06550
    ObjectExists, // 2714 / ORA-00955: a T-SQL trigger whose name exists
    NonAnsiOuterJoin, // 4147: "*=" or "=*" on SQL Server (Sybase still reads them)
    NotEnded, // 102 / ORA-00933: a clause the engine does not know where it reads one
    Other,
};

struct TranslationContext {
    Dialect dialect = Dialect::SqlServer;
    QString owner; // the schema owner the library is attached under, e.g. "DOCSADM"
    QString databaseName; // for SP_DBOPTION
    bool quotedIdentifier = true;
    DateFormat dateFormat = DateFormat::MonthDayYear;
    // Kind of TABLE.COLUMN (both upper-case, table without owner).
    std::function<ColumnKind(const QString &table, const QString &column)> columnKind;
    // Whether SCHEMA.TABLE.COLUMN (upper case; no schema: the table the name finds) is declared
    // NOT NULL. Unset: no column is known to be.
    std::function<bool(const QString &schema, const QString &table, const QString &column)>
        notNullColumn;
    QDate today; // for Oracle's defaults (a time alone is on the first day of the current
                 // month); invalid: currentDate()
    // Today's date where `today` is not set, read only when a translation needs it. Empty (or
    // unset): the date of dm::clock().
    std::function<QDate()> currentDate;
    // The default schema of the database login the DM server connects with: a T-SQL object name
    // written without an owner is looked for there. Empty (or unset): the schema owner.
    std::function<QString()> loginSchema;
    // The date language of an Oracle session (NLS_DATE_LANGUAGE), in which month names are read:
    // the library's policy DATE_LANGUAGE. Empty (or unset): AMERICAN.
    std::function<QString()> dateLanguage;
};

struct Translation {
    // The SQLite statements to run, in order, as one unit; the result of the last is the result.
    QStringList statements;
    // "set dateformat ...": the new date format of the pass-through object; no statement runs.
    std::optional<DateFormat> newDateFormat;
    // A result made up by the stand-in itself (SP_DBOPTION): rows of text values.
    std::optional<std::vector<QStringList>> syntheticRows;
    // INSERT INTO [owner.]FOLDER_ITEM: a trigger on the table may fire.
    bool insertsFolderItems = false;
    // Set when the statement is rejected; nothing runs.
    std::optional<SqlErrorKind> error;
    QString errorDetail; // the offending object, literal or construct
};

// The folder-to-project trigger texts are recognised by their structure (layout, letter case and
// comments do not matter; "[OWNER]." may be left out). The PL/SQL body must be one of these two:
//   SELECT SYSTEM_ID INTO PROJECT_ID FROM [OWNER].PROJECT WHERE PROFILE_ID = <parent>;
//   BEGIN SELECT SYSTEM_ID INTO DOCSID FROM [OWNER].PROFILE WHERE DOCNUMBER = :NEW.DOCNUMBER;
//   EXCEPTION WHEN NO_DATA_FOUND THEN DOCSID := NULL; END;
//   INSERT INTO [OWNER].PROJECT_COMPONENTS (DESCRIPTION, LIBRARY, TYPE, PROJECT_ID, LINK,
//   COMP_ORDER) VALUES (SUBSTR(:NEW.DISPLAYNAME, 1, 254), 0, 'D', PROJECT_ID, DOCSID, NULL);
//   EXCEPTION WHEN NO_DATA_FOUND THEN NULL;
// or
//   SELECT MAX(SYSTEM_ID) INTO PROJECT_ID FROM [OWNER].PROJECT WHERE PROFILE_ID = <parent>;
//   IF PROJECT_ID IS NULL THEN RETURN; END IF;
//   SELECT MAX(SYSTEM_ID) INTO DOCSID FROM [OWNER].PROFILE WHERE DOCNUMBER = :NEW.DOCNUMBER;
//   INSERT INTO ... (the same insert);
// between "BEGIN" and the closing "END;", where <parent> is :NEW.PARENT or
// (SELECT SYSTEM_ID FROM [OWNER].PROFILE WHERE DOCNUMBER = :NEW.PARENT); the T-SQL text compares
// PROFILE_ID with (SELECT PARENT FROM INSERTED) or with the same mapping of it. Any other trigger
// text is refused as a syntax error.
Translation translate(const QString &sql, const TranslationContext &context);

// Registers the dialect's catalogue on a library connection: ALL_TABLES and ALL_OBJECTS (Oracle),
// sysobjects and object_id() (T-SQL kinds), as temporary views and functions over the schema
// attached as owner. object_id() looks for a name without an owner in the login's default schema
// (the library's policy LOGIN_SCHEMA).
// Returns false (with sqlite's message in *error) when registration fails.
bool installCatalogue(sqlite3 *db, Dialect dialect, const QString &owner, QString *error);

} // namespace dm
