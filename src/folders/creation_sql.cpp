/*
 * Builds the SQL texts that find, create, describe and secure folders in the library's tables;
 * each function only returns statement text, written through the sql:: helpers, and runs nothing.
 * The lookups return DOCNUMBERs. The updates then fill the new folder's PROFILE row, optionally
 * from the parent's row read by parentProfile and from the custom columns that PROJECT and PROFILE
 * share. The SECURITY statements add and remove trustee rows tied to the profile's SYSTEM_ID. The
 * private readers turn date and time texts into values with fixed formats before they are written.
 */
#include "folders/creation_sql.h"

#include "services/sql_text.h"
#include "services/text_utils.h"

using namespace Qt::StringLiterals;

namespace tarnwell::creation_sql {

namespace {

// SECURITY.THING is compared with a profile's SYSTEM_ID, so statements keyed by a document number
// go through this sub-select, which yields no row once the PROFILE row is gone.
QString profileRow(qint32 docNumber)
{
    return u"(SELECT SYSTEM_ID FROM "_s + sql::table(u"PROFILE"_s) + u" WHERE DOCNUMBER = "_s
        + sql::number(docNumber) + u')';
}

QString person(const QString &userId)
{
    return u'(' + sql::personByUserId(userId) + u')';
}

// nameCondition is spliced in as written, so callers pass a condition whose values are already
// quoted.
QString remoteLibrary(const QString &nameCondition)
{
    return u"(SELECT SYSTEM_ID FROM "_s + sql::table(u"REMOTE_LIBRARIES"_s) + u" WHERE "_s
        + nameCondition + u')';
}

// The upper-case literal a stored name is compared with: the cleaned form, as the fix-ups and DM
// write it (cleaning first, so a letter whose capital CleanText would keep is not compared in a
// form that was never stored).
QString upperCleanName(const QString &name)
{
    return sql::text(upperCase(cleanName(name)));
}

// The text before (or after) the value's first blank, trimmed; the whole value without a blank.
QString datePart(const QString &value)
{
    // For "2020-01-02 10:30" the date part is "2020-01-02" and the time part is "10:30". Without a
    // blank both give the whole value, so a lone time still reaches readTime.
    const qsizetype blank = value.indexOf(u' ');
    return blank < 0 ? value : trimBlanks(value.left(blank));
}

QString timePart(const QString &value)
{
    const qsizetype blank = value.indexOf(u' ');
    return blank < 0 ? value : trimBlanks(value.mid(blank + 1));
}

// Dates and times as the library's own results and the usual written forms give them; never
// the workstation's locale, so the same text means the same day on every workstation.
std::optional<QDate> readDate(const QString &text)
{
    // The first format that parses wins, so the month-first forms read "03/04/2020" as March 4.
    // The C locale supplies the English month names for MMM.
    for (const char16_t *format : { u"yyyy-MM-dd", u"yyyy/MM/dd", u"MM/dd/yyyy", u"M/d/yyyy",
             u"yyyy-M-d", u"yyyy/M/d", u"dd-MMM-yyyy", u"d-MMM-yyyy", u"dd-MMM-yy" }) {
        QDate date = QLocale::c().toDate(text, QString::fromUtf16(format));
        if (date.isValid()) {
            // A two-digit year read as before 1950 is moved a century on, so 1930 becomes 2030
            // while 1975 stays.
            if (QStringView(format).endsWith(u"-yy") && date.year() < 1950)
                date = date.addYears(100);
            return date;
        }
    }
    return std::nullopt;
}

std::optional<QTime> readTime(const QString &text)
{
    // Twenty-four-hour forms are tried before the AM/PM ones; "10:30 PM" matches only h:mm AP.
    for (const char16_t *format :
        { u"HH:mm:ss", u"H:mm:ss", u"HH:mm", u"H:mm", u"h:mm:ss AP", u"h:mm AP" }) {
        const QTime time = QLocale::c().toTime(text, QString::fromUtf16(format));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

std::optional<QDateTime> readDateTime(const QString &text)
{
    const QString trimmed = trimBlanks(text);
    const std::optional<QDate> date = readDate(datePart(trimmed));
    if (!date)
        return std::nullopt;
    // A date without a time means midnight. A time that is present but unreadable fails the whole
    // value rather than falling back to midnight.
    if (!trimmed.contains(u' '))
        return QDateTime(*date, QTime(0, 0));
    const std::optional<QTime> time = readTime(timePart(trimmed));
    if (!time)
        return std::nullopt;
    return QDateTime(*date, *time);
}

} // namespace

QString folderUnderParent(qint32 parent, const QString &folderLibrary, const QString &name)
{
    // Matches a folder item by parent and cleaned, upper-cased display name, with the parent's
    // library compared by its upper-cased name.
    return u"SELECT DOCNUMBER FROM "_s + sql::table(u"FOLDER_ITEM"_s) + u" WHERE PARENT = "_s
        + sql::number(parent) + u" AND PARENT_LIBRARY = "_s
        + remoteLibrary(u"UPPER(LIBRARY_NAME) = "_s + sql::text(upperCase(folderLibrary)))
        + u" AND NODE_TYPE = 'F' AND UPPER(DISPLAYNAME) = "_s + upperCleanName(name);
}

QString subFolder(qint32 parent, const QString &folderLibrary, const QString &name)
{
    // Unlike folderUnderParent, this checks the item's own LIBRARY and compares the library name
    // exactly as given.
    return u"SELECT DOCNUMBER FROM "_s + sql::table(u"FOLDER_ITEM"_s) + u" WHERE PARENT = "_s
        + sql::number(parent) + u" AND NODE_TYPE = 'F' AND UPPER(DISPLAYNAME) = "_s
        + upperCleanName(name) + u" AND LIBRARY = "_s
        + remoteLibrary(u"LIBRARY_NAME = "_s + sql::text(folderLibrary));
}

QString notClaimedByOtherProject(qint32 projectSid)
{
    // Returns a fragment beginning with " AND" for a query over FOLDER_ITEM, which it refers to by
    // name. It drops items whose profile belongs to a project other than projectSid; items of that
    // project, or of no project, stay.
    return u" AND NOT EXISTS (SELECT P.SYSTEM_ID FROM "_s + sql::table(u"PROJECT"_s) + u" P, "_s
        + sql::table(u"PROFILE"_s)
        + u" A WHERE A.DOCNUMBER = FOLDER_ITEM.DOCNUMBER AND P.PROFILE_ID = A.SYSTEM_ID AND "
          u"P.SYSTEM_ID <> "_s
        + sql::number(projectSid) + u')';
}

QString unfiledRootFolder(const QString &currentLibrary, const QString &name)
{
    // A root candidate is a FOLDER-application profile with the given name that is not filed as a
    // folder item in the current library.
    return u"SELECT DOCNUMBER FROM "_s + sql::table(u"FOLDER"_s)
        + u" WHERE DOCNUMBER IN (SELECT DOCNUMBER FROM "_s + sql::table(u"PROFILE"_s) + u" WHERE "_s
        + sql::upperNameIn(u"DOCNAME"_s, name) + u" AND APPLICATION = (SELECT SYSTEM_ID FROM "_s
        + sql::table(u"APPS"_s)
        + u" WHERE APPLICATION = 'FOLDER') AND DOCNUMBER NOT IN (SELECT DOCNUMBER FROM "_s
        + sql::table(u"FOLDER_ITEM"_s) + u" WHERE NODE_TYPE = 'F' AND LIBRARY = "_s
        + remoteLibrary(u"LIBRARY_NAME = "_s + sql::text(currentLibrary)) + u"))"_s;
}

QString peopleCount(const QString &userId)
{
    return u"SELECT COUNT(*) FROM "_s + sql::table(u"PEOPLE"_s) + u" WHERE USER_ID = "_s
        + sql::text(userId);
}

QString migrationMark(qint32 docNumber)
{
    return u"UPDATE "_s + sql::table(u"FOLDER"_s)
        + u" SET PATH = 'TARNWELL MIGRATION' WHERE DOCNUMBER = "_s + sql::number(docNumber);
}

QString publicRootProfile(qint32 docNumber, const QString &name, const QString &owner)
{
    return u"UPDATE "_s + sql::table(u"PROFILE"_s) + u" SET DOCNAME = "_s + sql::cleanText(name)
        + u", AUTHOR = "_s + person(owner) + u", TYPIST = "_s + person(owner)
        + u", DOCUMENTTYPE = (SELECT SYSTEM_ID FROM "_s + sql::table(u"DOCUMENTTYPES"_s)
        + u" WHERE TYPE_ID = 'FOLDER'), APPLICATION = (SELECT SYSTEM_ID FROM "_s
        + sql::table(u"APPS"_s) + u" WHERE APPLICATION = 'FOLDER') WHERE DOCNUMBER = "_s
        + sql::number(docNumber);
}

QString publicRootDisplayName(qint32 docNumber, const QString &name)
{
    // Fills the display name only where it is blank, so a name already set is left as it is.
    return u"UPDATE "_s + sql::table(u"ROOT_OBJECT"_s) + u" SET DISPLAYNAME = "_s
        + sql::cleanText(name) + u" WHERE DISPLAYNAME = '' AND DOCNUMBER = "_s
        + sql::number(docNumber);
}

QString removeRootObject(qint32 docNumber)
{
    return u"DELETE FROM "_s + sql::table(u"ROOT_OBJECT"_s) + u" WHERE DOCNUMBER = "_s
        + sql::number(docNumber);
}

QString parentProfile(qint32 parent)
{
    return u"SELECT STORAGETYPE, PATH, RETENTION, AUTHOR, TYPIST, FORM, DOCUMENTTYPE FROM "_s
        + sql::table(u"PROFILE"_s) + u" WHERE DOCNUMBER = "_s + sql::number(parent);
}

QString formId(const QString &formName)
{
    return u"SELECT SYSTEM_ID FROM "_s + sql::table(u"FORMS"_s) + u" WHERE FORM_NAME = "_s
        + sql::text(formName);
}

QString subFolderProfile(
    qint32 docNumber, const QString &name, qint32 form, const std::optional<ParentProfile> &parent)
{
    QString statement = u"UPDATE "_s + sql::table(u"PROFILE"_s) + u" SET DOCNAME = "_s
        + sql::cleanText(name) + u", ABSTRACT = "_s
        + sql::text(cleanName(name) + u" folder created"_s) + u", FORM = "_s + sql::number(form)
        + u", FULLTEXT = 'Y'"_s;
    // The parent's storage, path, retention, people and type are copied only when its row was read
    // and at least one of author, typist or document type is non-zero. Otherwise those columns
    // keep what the new profile already holds.
    if (parent && (parent->author != 0 || parent->typist != 0 || parent->documentType != 0)) {
        statement += u", STORAGETYPE = "_s + sql::text(parent->storageType) + u", PATH = "_s
            + sql::text(parent->path) + u", RETENTION = "_s + sql::number(parent->retention)
            + u", AUTHOR = "_s + sql::number(parent->author) + u", TYPIST = "_s
            + sql::number(parent->typist) + u", DOCUMENTTYPE = "_s
            + sql::number(parent->documentType);
    }
    return statement + u", EMAIL_SENT = NULL, EMAIL_RECEIVED = NULL WHERE DOCNUMBER = "_s
        + sql::number(docNumber);
}

QString sharedCustomColumns()
{
    const QString docsColumn = sql::table(u"DOCSCOLUMN"_s);
    // The shared custom columns are those DOCSCOLUMN lists for both PROJECT and PROFILE, apart
    // from SYSTEM_ID and DESCRIPTION.
    return u"SELECT COLNAME, CMSTYPE FROM "_s + docsColumn
        + u" WHERE TBNAME = 'PROJECT' AND COLNAME IN (SELECT COLNAME FROM "_s + docsColumn
        + u" WHERE TBNAME = 'PROFILE') AND COLNAME NOT IN ('SYSTEM_ID', 'DESCRIPTION')"_s;
}

QString projectValues(const QStringList &columns, qint32 projectSid)
{
    // Column names are joined as given, unquoted, so the same list read from PROJECT and from
    // PROFILE gives the values in matching order.
    return u"SELECT "_s + columns.join(u", "_s) + u" FROM "_s + sql::table(u"PROJECT"_s)
        + u" WHERE SYSTEM_ID = "_s + sql::number(projectSid);
}

QString profileValues(const QStringList &columns, qint32 docNumber)
{
    return u"SELECT "_s + columns.join(u", "_s) + u" FROM "_s + sql::table(u"PROFILE"_s)
        + u" WHERE DOCNUMBER = "_s + sql::number(docNumber);
}

std::optional<QString> customAssignment(
    int engine, const CustomColumn &column, const QDateTime &now)
{
    // The typed cases read the trimmed value, and an empty value takes the moment now. The result
    // is nullopt when the text cannot be read as the column's type.
    const QString value = trimBlanks(column.value);
    switch (column.cmsType) {
    // Type 4 keeps the text's leading number, written whole.
    case 4:
        return u" = "_s + formatWhole(leadingNumber(value));
    case 2: {
        // Time and date columns read only the relevant half, so "2020-01-02 10:30" gives 10:30 for
        // a time column and 2020-01-02 for a date column.
        const std::optional<QTime> time = value.isEmpty() ? now.time() : readTime(timePart(value));
        if (!time)
            return std::nullopt;
        return u" = "_s + sql::timeValue(engine, *time);
    }
    case 1: {
        const std::optional<QDate> date = value.isEmpty() ? now.date() : readDate(datePart(value));
        if (!date)
            return std::nullopt;
        return u" = "_s + sql::dateValue(engine, *date);
    }
    case 8: {
        const std::optional<QDateTime> moment = value.isEmpty() ? now : readDateTime(value);
        if (!moment)
            return std::nullopt;
        return u" = "_s + sql::dateTimeValue(engine, *moment);
    }
    default:
        // Any other type is written as text from the untrimmed value.
        return u" = "_s + sql::text(column.value);
    }
}

QString customColumnsUpdate(qint32 docNumber, const QStringList &assignments)
{
    return u"UPDATE "_s + sql::table(u"PROFILE"_s) + u" SET "_s + assignments.join(u", "_s)
        + u" WHERE DOCNUMBER = "_s + sql::number(docNumber);
}

QString securityRows(qint32 docNumber)
{
    return u"SELECT PERSONORGROUP, ACCESSRIGHTS FROM "_s + sql::table(u"SECURITY"_s)
        + u" WHERE THING = "_s + profileRow(docNumber);
}

QString authorTypistSecurity(qint32 docNumber, qint32 author, qint32 typist)
{
    const QString security = sql::table(u"SECURITY"_s);
    // With one person, a single row is inserted. Otherwise the join with PEOPLE gives one row per
    // id found there, so an id missing from PEOPLE gets no row. Both forms grant 255.
    if (author == typist)
        return u"INSERT INTO "_s + security + u" (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT "_s
            + sql::number(typist) + u", 255, SYSTEM_ID FROM "_s + sql::table(u"PROFILE"_s)
            + u" WHERE DOCNUMBER = "_s + sql::number(docNumber);
    return u"INSERT INTO "_s + security
        + u" (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT U.SYSTEM_ID, 255, P.SYSTEM_ID FROM "_s
        + sql::table(u"PEOPLE"_s) + u" U, "_s + sql::table(u"PROFILE"_s)
        + u" P WHERE U.SYSTEM_ID IN ("_s + sql::number(author) + u", "_s + sql::number(typist)
        + u") AND P.DOCNUMBER = "_s + sql::number(docNumber);
}

QString removeProfileLevelRow(qint32 docNumber)
{
    // The PERSONORGROUP 0 row is the one profileLevelSecurity inserts.
    return u"DELETE FROM "_s + sql::table(u"SECURITY"_s) + u" WHERE THING = "_s
        + profileRow(docNumber) + u" AND PERSONORGROUP = 0"_s;
}

QString markSecured(qint32 docNumber)
{
    return u"UPDATE "_s + sql::table(u"PROFILE"_s) + u" SET DEFAULT_RIGHTS = 1 WHERE DOCNUMBER = "_s
        + sql::number(docNumber);
}

QString profileLevelSecurity(qint32 docNumber, qint32 level)
{
    return addTrustee(docNumber, 0, level);
}

QString removeTrustee(qint32 docNumber, qint32 personOrGroup)
{
    return u"DELETE FROM "_s + sql::table(u"SECURITY"_s) + u" WHERE PERSONORGROUP = "_s
        + sql::number(personOrGroup) + u" AND THING = "_s + profileRow(docNumber);
}

QString addTrustee(qint32 docNumber, qint32 personOrGroup, qint32 rights)
{
    return u"INSERT INTO "_s + sql::table(u"SECURITY"_s)
        + u" (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT "_s + sql::number(personOrGroup) + u", "_s
        + sql::number(rights) + u", SYSTEM_ID FROM "_s + sql::table(u"PROFILE"_s)
        + u" WHERE DOCNUMBER = "_s + sql::number(docNumber);
}

QString filedCount(qint32 docNumber)
{
    // Counts the entries that file this document as a folder item.
    return u"SELECT COUNT(*) FROM "_s + sql::table(u"FOLDER_ITEM"_s) + u" WHERE DOCNUMBER = "_s
        + sql::number(docNumber) + u" AND NODE_TYPE = 'F'"_s;
}

QStringList removeFolder(qint32 docNumber)
{
    const QString number = sql::number(docNumber);
    // SECURITY goes first because its THING is found through the PROFILE row, which the last
    // statement deletes; run after it, the security delete would match nothing.
    return {
        u"DELETE FROM "_s + sql::table(u"SECURITY"_s) + u" WHERE THING = "_s
            + profileRow(docNumber),
        u"DELETE FROM "_s + sql::table(u"ACTIVITYLOG"_s) + u" WHERE DOCNUMBER = "_s + number,
        u"DELETE FROM "_s + sql::table(u"ROOT_OBJECT"_s) + u" WHERE DOCNUMBER = "_s + number,
        u"DELETE FROM "_s + sql::table(u"FOLDER"_s) + u" WHERE DOCNUMBER = "_s + number,
        u"DELETE FROM "_s + sql::table(u"PROFILE"_s) + u" WHERE DOCNUMBER = "_s + number,
    };
}

} // namespace tarnwell::creation_sql
