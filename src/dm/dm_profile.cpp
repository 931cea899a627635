// Profiles and folders of the DM object model, with their columns, trustees and contents, and the
// rows the DM server writes when they are saved.

#include "dm/clock.h"
#include "dm/dm_objects.h"
#include "dm/dm_objects_detail.h"
#include "dm/sql_tokens.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>

namespace dm {

namespace detail {

namespace {

// Policies of a library (STANDIN_POLICIES.POLICY_NAME), each with its default when absent:
// a separate DOCNUMBER sequence starting at INT_VAL (default: DOCNUMBER = SYSTEM_ID),
constexpr const char *separateDocNumbersPolicy = "SEPARATE_DOCNUMBERS";
// a SECURITY row (operator, 255) and DEFAULT_RIGHTS 1 for a new profile, unless INT_VAL is 0,
constexpr const char *creatorSecurityPolicy = "CREATOR_SECURITY";
// an ACTIVITYLOG row for a new profile, unless INT_VAL is 0,
constexpr const char *activityLogPolicy = "ACTIVITY_LOG";
// FOLDER_ITEM rows of items from another library written with DOCNUMBER 0 when INT_VAL is 1,
constexpr const char *remoteItemZeroPolicy = "REMOTE_ITEM_DOCNUMBER_ZERO";
// and the column flags: CHAR_VAL names a column whose SkipFlag or OverwriteFlag is True.
constexpr const char *skipColumnPolicy = "SKIP_COLUMN";
constexpr const char *overwriteColumnPolicy = "OVERWRITE_COLUMN";

// Library property read by uniqueNamesRequired(): the first property whose name matches this
// case-insensitively decides, by its boolean value, whether insertNew() refuses a DOCNAME that
// PROFILE already holds.
constexpr const char *uniqueNamesProperty = "DOCSParms.UniqueDocNames";
// A column name that is never listed. formColumns() adds it last to every column set and maps it
// to PROFILE.DEFAULT_RIGHTS. DMColumn::Value() checks it by name before reading a DefaultRights
// fault.
constexpr const char *defaultRightsColumn = "$DEFAULT_RIGHTS";
// Column type code. For this code readable() gives 0 for an empty value, and setColumn() parses
// and range-checks a 32-bit integer. The saves also write an empty value of this type as it
// stands, not as NULL.
constexpr int numericType = 4;

// Activity-log row of a new profile.
constexpr int createdActivityType = 2;
constexpr const char *createdActivityText = "Profile created";

using dm::sql::quotedName;

// The columns whose value names a row of another table: PROFILE.<profileColumn> holds the
// SYSTEM_ID of the <table> row whose <key> is the value; a value no row has fails with `unknown`.
struct MappedColumn {
    // Upper-case DM column name as a form lists it; formColumns() matches form names against it
    // with an exact comparison.
    const char *name;
    ColumnDef::Source source;
    const char *profileColumn;
    const char *table;
    const char *key;
    // Error number that knownId() raises when the text matches no row: UnknownUser for AUTHOR_ID
    // and TYPIST_ID, UnknownValue for TYPE_ID and APP_ID.
    qint32 unknown;
};

// Both lookups scan this table linearly: mappedColumn() by source and formColumns() by name. Every
// other column is a plain PROFILE column with Source::Profile.
constexpr MappedColumn mappedColumns[] = {
    { "AUTHOR_ID", ColumnDef::Source::Author, "AUTHOR", "PEOPLE", "USER_ID", dmerror::UnknownUser },
    { "TYPIST_ID", ColumnDef::Source::Typist, "TYPIST", "PEOPLE", "USER_ID", dmerror::UnknownUser },
    { "TYPE_ID", ColumnDef::Source::DocumentType, "DOCUMENTTYPE", "DOCUMENTTYPES", "TYPE_ID",
        dmerror::UnknownValue },
    { "APP_ID", ColumnDef::Source::Application, "APPLICATION", "APPS", "APPLICATION",
        dmerror::UnknownValue },
};

// Returns the entry whose source matches, or nullptr. Callers take nullptr to mean a plain PROFILE
// column that needs no lookup in another table.
const MappedColumn *mappedColumn(ColumnDef::Source source)
{
    for (const MappedColumn &m : mappedColumns)
        if (m.source == source)
            return &m;
    return nullptr; // Source::Profile
}

// Invalid, null and empty-text variants all count as empty. A numeric 0 does not, because its text
// is "0".
bool isEmptyValue(const QVariant &v)
{
    return !v.isValid() || v.isNull() || v.toString().isEmpty();
}

// The column set of a profile form: the form's rows in STANDIN_FORM_COLUMNS (COLUMN_NAME the DM
// column, PROPERTY_NAME the PROFILE column when it differs), or the standard set followed by the
// library's custom PROFILE columns (DOCSCOLUMN). "$DEFAULT_RIGHTS" comes last and is not listed.
std::vector<ColumnDef> formColumns(const LibrarySql &sql, qint32 formId)
{
    // Kept for the whole function, so that the four configuration reads below share one
    // ConfigurationReads scope.
    const LibraryDatabase::ConfigurationReads together(sql.db());
    QHash<QString, bool> profileColumns; // upper-case name -> INT storage
    for (const QVariantList &row : sql.configurationRows(
             QStringLiteral("SELECT upper(name), upper(type) FROM pragma_table_info('PROFILE', "
                            "?1)"),
             { sql.config().owner }))
        profileColumns.insert(row[0].toString(), row[1].toString() == QLatin1String("INT"));
    // CMSTYPE of each custom PROFILE column in DOCSCOLUMN, keyed by upper-case name. Later this
    // decides a column's type ahead of its storage type.
    QHash<QString, int> customTypes;
    QStringList customNames;
    for (const QVariantList &row : sql.configurationRows(
             QStringLiteral("SELECT upper(COLNAME), CMSTYPE FROM %1 WHERE upper(TBNAME) = "
                            "'PROFILE' ORDER BY upper(COLNAME)")
                 .arg(sql.table("DOCSCOLUMN")))) {
        // Names are trimmed. A blank name is dropped, and a name seen before keeps the CMSTYPE of
        // the first row read for it.
        const QString name = row[0].toString().trimmed();
        if (name.isEmpty() || customTypes.contains(name))
            continue;
        customTypes.insert(name, row[1].toInt());
        // customNames keeps the alphabetical order of the ORDER BY. The default set appends the
        // custom columns in that order.
        customNames << name;
    }

    // Pairs of the DM column name and the PROFILE column that holds it. An empty second part means
    // the usual mapping.
    std::vector<std::pair<QString, QString>> wanted; // DM column, PROFILE column override
    // Form rows come in COLUMN_ORDER, with ties broken by rowid. A NULL PROPERTY_NAME reads as an
    // empty string, which means no override.
    for (const QVariantList &row : sql.configurationRows(
             QStringLiteral("SELECT upper(COLUMN_NAME), upper(PROPERTY_NAME) FROM %1 WHERE "
                            "FORM = ?1 ORDER BY COLUMN_ORDER, rowid")
                 .arg(sql.table("STANDIN_FORM_COLUMNS")),
             { formId }))
        wanted.emplace_back(row[0].toString().trimmed(), row[1].toString().trimmed());
    // A form id with no rows in STANDIN_FORM_COLUMNS falls back to the eight standard names,
    // followed by every custom column.
    if (wanted.empty()) {
        for (const char *name : { "DOCNAME", "AUTHOR_ID", "TYPIST_ID", "TYPE_ID", "APP_ID",
                 "ABSTRACT", "DESCRIPTION", "SECURITY" })
            wanted.emplace_back(QLatin1String(name), QString());
        for (const QString &name : customNames)
            wanted.emplace_back(name, QString());
    }

    // Both policy lists are compared with contains() against the DM column name, not the PROFILE
    // column it maps to.
    const QStringList skip = sql.policyTexts(skipColumnPolicy);
    const QStringList overwrite = sql.policyTexts(overwriteColumnPolicy);
    std::vector<ColumnDef> columns;
    QSet<QString> seen;
    // Adds one column unless its name is blank or already added. Listed columns are added first,
    // so a name repeated on a form keeps its first position and override. The two unlisted calls
    // below add nothing when the form already lists DOCNAME or $DEFAULT_RIGHTS.
    auto add = [&](const QString &name, const QString &override, bool listed) {
        if (name.isEmpty() || seen.contains(name))
            return;
        ColumnDef c;
        c.name = name;
        c.listed = listed;
        // Mapped names are kept whatever PROFILE holds. Their type and profileColumn keep
        // ColumnDef's defaults, because reads and saves go through the MappedColumn entry instead.
        const auto mapped = std::find_if(std::begin(mappedColumns), std::end(mappedColumns),
            [&](const MappedColumn &m) { return name == QLatin1String(m.name); });
        if (mapped != std::end(mappedColumns)) {
            c.source = mapped->source;
        } else {
            // The profile's security flag is its DEFAULT_RIGHTS.
            c.profileColumn = !override.isEmpty() ? override
                : (name == QLatin1String("SECURITY") || name == QLatin1String(defaultRightsColumn))
                ? QStringLiteral("DEFAULT_RIGHTS")
                : name;
            // A column that PROFILE lacks is dropped. So are SYSTEM_ID and DOCNUMBER, which
            // insertNew() sets itself. For example, a form listing SECURITY in a library whose
            // PROFILE has no DEFAULT_RIGHTS loses that column.
            const auto stored = profileColumns.constFind(c.profileColumn);
            if (stored == profileColumns.constEnd() || c.profileColumn == QLatin1String("SYSTEM_ID")
                || c.profileColumn == QLatin1String("DOCNUMBER"))
                return; // nothing in PROFILE holds it
            // A CMSTYPE of 1, 2, 4 or 8 is taken as the type. A column with no DOCSCOLUMN row is
            // numeric when PROFILE stores it as INT. Anything else is 0, including a DOCSCOLUMN
            // row with another CMSTYPE. So an INT-stored DEFAULT_RIGHTS with no DOCSCOLUMN row
            // gets type 4.
            const int cmsType = customTypes.value(c.profileColumn, -1);
            c.type = (cmsType == numericType || cmsType == 1 || cmsType == 2 || cmsType == 8)
                ? cmsType
                : (cmsType < 0 && *stored) ? numericType
                                           : 0;
        }
        // The skip and overwrite flags are set for mapped and plain columns alike, by DM name.
        c.skip = skip.contains(name);
        c.overwrite = overwrite.contains(name);
        seen.insert(name);
        columns.push_back(std::move(c));
    };
    for (const auto &[name, override] : wanted)
        add(name, override, true);
    // DOCNAME is always attempted, so that name() and insertNew()'s unique-name check can find it.
    // Like any other name, it is dropped when PROFILE has no DOCNAME column.
    add(QStringLiteral("DOCNAME"), QString(), false); // the profile's name, listed or not
    // seen is keyed by DM name, so a listed SECURITY and this $DEFAULT_RIGHTS can both appear,
    // both reading PROFILE.DEFAULT_RIGHTS. When both are written on save, the later one wins in
    // the column map.
    add(QLatin1String(defaultRightsColumn), QString(), false);
    return columns;
}

// formColumns(), built again only once the library's configuration may have changed: a profile
// is opened for every item filed.
std::vector<ColumnDef> keptFormColumns(
    Session &session, int lib, const LibrarySql &sql, qint32 formId)
{
    const LibraryDatabase::ConfigurationReads together(sql.db());
    // When the database gives no generation number, nothing is cached and every call builds the
    // set again.
    const std::optional<quint64> generation = sql.db().configurationGeneration();
    if (!generation)
        return formColumns(sql, formId);
    // The cache lives in the session, keyed by library index and form id. An entry is rebuilt
    // whenever its stored generation differs from the database's current one.
    Session::KeptColumns &kept = session.formColumnSets[{ lib, formId }];
    if (kept.generation != *generation)
        kept = { *generation, formColumns(sql, formId) };
    // Returns a copy, so a profile's columns stay as they were even if the cached set is rebuilt
    // later.
    return kept.columns;
}

// What reads a column's value from the PROFILE row "p".
QString columnExpression(const LibrarySql &sql, const ColumnDef &column)
{
    // A mapped column reads back the key text of the row whose SYSTEM_ID the PROFILE column holds.
    // For a profile with AUTHOR 17, AUTHOR_ID reads the USER_ID of PEOPLE row 17, or NULL when no
    // such row exists. load() also uses this text as a key, so equal expressions share one result
    // column.
    if (const MappedColumn *m = mappedColumn(column.source))
        return QStringLiteral("(SELECT %1 FROM %2 WHERE SYSTEM_ID = p.%3)")
            .arg(QLatin1String(m->key), sql.table(m->table), QLatin1String(m->profileColumn));
    return QStringLiteral("p.") + quotedName(column.profileColumn);
}

// The value a column reads: "" for empty text, 0 for an empty number.
QVariant readable(const ColumnDef &column, const QVariant &stored)
{
    // An empty numeric value reads 0. Any other value goes through toInt(), so stored text that is
    // not a number also reads 0.
    if (column.type == numericType)
        return QVariant(isEmptyValue(stored) ? 0 : stored.toInt());
    // Non-numeric columns always read as text. A NULL becomes an empty string, which is the same
    // value that setColumn() stores for an empty input.
    return QVariant(isEmptyValue(stored) ? QString() : stored.toString());
}

// Text form written for dates and times: seconds precision, with no time zone and no fraction.
// QDate values go through startOfDay(), so they end in 00:00:00.
QString stored(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A text compared the way the library's engine compares USER_IDs.
bool sameUser(const QString &a, const QString &b, Dialect dialect)
{
    // Outside T-SQL dialects the comparison is exact and case-sensitive.
    if (!isTransactSql(dialect))
        return a == b;
    // Only trailing spaces are removed; leading spaces count. Under T-SQL, "ABC  " matches "abc",
    // but " ABC" does not.
    auto trimmedEnd = [](QString s) {
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    };
    return trimmedEnd(a).compare(trimmedEnd(b), Qt::CaseInsensitive) == 0;
}

// Without a matching property, document names need not be unique.
bool uniqueNamesRequired(const LibraryConfig &config)
{
    for (const LibraryProperty &p : config.properties)
        if (p.name.compare(QLatin1String(uniqueNamesProperty), Qt::CaseInsensitive) == 0)
            return p.value.toBool();
    return false;
}

// The library's id in `sql`'s REMOTE_LIBRARIES: 0 for the library itself, -1 when not listed.
qint32 remoteLibraryId(const LibrarySql &sql, int sqlLib, int lib, const Session &session)
{
    // An item in the folder's own library is recorded with LIBRARY 0.
    if (sqlLib == lib)
        return 0;
    // LIBRARY_NAME is matched case-insensitively, an entry with SYSTEM_ID 0 is ignored, and rows
    // are ordered so that the lowest SYSTEM_ID comes first when several name the same library.
    const QVariant id
        = sql.value(QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE upper(LIBRARY_NAME) "
                                   "= upper(?1) AND SYSTEM_ID <> 0 ORDER BY SYSTEM_ID")
                        .arg(sql.table("REMOTE_LIBRARIES")),
            { session.config(lib).name });
    return id.isValid() ? id.toInt() : -1;
}

// Hands out DOCNUMBERs from the STANDIN_KEYS counter. The counter row is created at the policy's
// start value only when missing, and clamped to at least 1: a start of 0 begins at 1. Once the row
// exists, later changes to the policy value have no effect.
qint32 nextDocNumber(const LibrarySql &sql, qint32 start)
{
    const QString keys = sql.table("STANDIN_KEYS");
    sql.run(QStringLiteral("INSERT INTO %1 (KEY_NAME, NEXT_VALUE) SELECT 'DOCNUMBER', ?1 WHERE NOT "
                           "EXISTS (SELECT 1 FROM %1 WHERE KEY_NAME = 'DOCNUMBER')")
                .arg(keys),
        { std::max(start, 1) });
    // Each pass takes the counter's value and advances it in one statement. A number that a
    // PROFILE row already uses is skipped, so the loop ends at the first free number, or raises
    // once the counter leaves 1 through INT32_MAX.
    for (;;) {
        const qint64 number
            = sql.value(QStringLiteral("UPDATE %1 SET NEXT_VALUE = NEXT_VALUE + 1 WHERE KEY_NAME = "
                                       "'DOCNUMBER' RETURNING NEXT_VALUE - 1")
                            .arg(keys))
                  .toLongLong();
        if (number <= 0 || number > std::numeric_limits<qint32>::max())
            raise(dmerror::Database, profileSource,
                QStringLiteral("The DOCNUMBER sequence is exhausted"));
        if (!sql.value(QStringLiteral("SELECT 1 FROM %1 WHERE DOCNUMBER = ?1")
                           .arg(sql.table("PROFILE")),
                    { number })
                 .isValid())
            return qint32(number);
    }
}

// Whether a FOLDER_ITEM.ISFIRST value marks a chain head: "Y" in any case, blanks around it.
bool marksHead(sqlite3_stmt *row, int column)
{
    // sqlite3_column_text gives NULL for an SQL NULL, and such a row is no head.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    if (!text)
        return false;
    const int size = sqlite3_column_bytes(row, column);
    // Fast path for a one-byte value. Otherwise the text is trimmed and upper-cased, so " y " is a
    // head and "YES" is not.
    if (size == 1) // as the re-sort and the saves write it
        return text[0] == 'Y' || text[0] == 'y';
    return QString::fromUtf8(text, size).trimmed().toUpper() == QLatin1String("Y");
}

} // namespace

// Rebuilds a folder's display order from the NEXT links. Each row marked as a head starts a chain,
// with heads taken in SYSTEM_ID order. A chain ends at NEXT 0, at a link to a missing row, or at a
// link to a row already taken, which also stops cycles. Rows that no chain reaches follow at the
// end in SYSTEM_ID order.
Chain readChain(const LibrarySql &sql, qint32 parent)
{
    // A root folder can hold many rows: they come from the contents index alone, which the
    // second condition names (true of every row with a parent number), in SYSTEM_ID order; a
    // library without that index gives them in another order, put right here.
    std::vector<ChainRow> all;
    sql.eachRow(QStringLiteral("SELECT SYSTEM_ID, DOCNUMBER, LIBRARY, NODE_TYPE, DISPLAYNAME, "
                               "ISFIRST, \"NEXT\" FROM %1 WHERE PARENT = ?1 AND "
                               "typeof(PARENT) = 'integer'")
                    .arg(sql.table("FOLDER_ITEM")),
        { parent }, [&](sqlite3_stmt *row) {
            all.push_back({ sqlite3_column_int(row, 0), sqlite3_column_int(row, 1),
                sqlite3_column_int(row, 2), columnValue(row, 3).toString(),
                columnValue(row, 4).toString(), marksHead(row, 5), sqlite3_column_int(row, 6) });
        });
    // The sort runs only when the rows came out of order; positionOf() needs them sorted for its
    // binary search.
    const auto byId = [](const ChainRow &a, const ChainRow &b) { return a.id < b.id; };
    if (!std::is_sorted(all.begin(), all.end(), byId))
        std::sort(all.begin(), all.end(), byId);
    const auto positionOf = [&](qint32 id) -> std::optional<size_t> {
        const auto found = std::lower_bound(all.begin(), all.end(), id,
            [](const ChainRow &r, qint32 wanted) { return r.id < wanted; });
        if (found == all.end() || found->id != id)
            return std::nullopt;
        return size_t(found - all.begin());
    };

    Chain chain;
    chain.rows.reserve(all.size());
    // taken keeps a row from appearing twice, whether two chains or a cycle lead back to it.
    std::vector<bool> taken(all.size(), false);
    // tail is the last row of the first chain only. With heads 5 and 9, where 5 links to 7 and 9
    // links to 0, rows come out 5, 7, 9 and tail is 7.
    bool firstHead = true;
    for (size_t h = 0; h < all.size(); ++h) {
        if (!all[h].first || taken[h])
            continue;
        size_t i = h;
        for (;;) {
            taken[i] = true;
            chain.rows.push_back(all[i]);
            // A NEXT of 0 ends the chain without a lookup.
            const std::optional<size_t> next
                = all[i].next == 0 ? std::nullopt : positionOf(all[i].next);
            if (!next || taken[*next])
                break;
            i = *next;
        }
        if (firstHead)
            chain.tail = chain.rows.back().id;
        firstHead = false;
    }
    // Rows with no head leading to them keep their SYSTEM_ID order after all the chains.
    for (size_t i = 0; i < all.size(); ++i)
        if (!taken[i])
            chain.rows.push_back(all[i]);
    return chain;
}

// A folder's save needs no more than the links, and a root folder can hold many rows: they come
// from the folder's index alone, in its order.
qint32 chainTail(const LibrarySql &sql, qint32 parent, bool *empty)
{
    // Only the two link fields are kept per row, so a folder with many rows costs little memory
    // here.
    struct Link {
        qint32 id;
        qint32 next;
    };
    std::vector<Link> links;
    std::optional<size_t> head; // the lowest SYSTEM_ID marked as a head
    sql.eachRow(QStringLiteral("SELECT SYSTEM_ID, \"NEXT\", ISFIRST FROM %1 WHERE PARENT = ?1")
                    .arg(sql.table("FOLDER_ITEM")),
        { parent }, [&](sqlite3_stmt *row) {
            links.push_back({ sqlite3_column_int(row, 0), sqlite3_column_int(row, 1) });
            // Among several heads the lowest SYSTEM_ID wins, as it does for readChain()'s first
            // chain, whose tail this must match. Otherwise the items that fileItems() appends
            // would not follow the end that Items() shows.
            if (marksHead(row, 2) && (!head || links.back().id < links[*head].id))
                head = links.size() - 1;
        });
    *empty = links.empty();
    // With no head, the result is 0 even when rows exist, and fileItems() then links no earlier
    // row to its first new row.
    if (!head)
        return 0;

    // The re-sort leaves a folder's chain in the index's order, so a link names the next row
    // read, as a rule; any other link is looked up among the rows sorted by SYSTEM_ID.
    std::vector<std::pair<qint32, size_t>> byId;
    // The fast path checks the row read just after `from`. Otherwise a sorted index of (id,
    // position) is built on first need and then binary-searched.
    auto positionOf = [&](size_t from, qint32 id) -> std::optional<size_t> {
        if (from + 1 < links.size() && links[from + 1].id == id)
            return from + 1;
        if (byId.empty()) {
            byId.reserve(links.size());
            for (size_t i = 0; i < links.size(); ++i)
                byId.emplace_back(links[i].id, i);
            std::sort(byId.begin(), byId.end());
        }
        // Pairing the id with position 0 makes lower_bound land on the first entry with that id.
        const auto found = std::lower_bound(byId.begin(), byId.end(), std::pair { id, size_t(0) });
        if (found == byId.end() || found->first != id)
            return std::nullopt;
        return found->second;
    };
    std::vector<bool> taken(links.size(), false);
    // Follows the links from the head and returns the last row reached. For 10 linked to 12 and 12
    // linked to 0, the result is 12. If 12 linked back to 10, taken stops the walk and the result
    // is still 12.
    size_t i = *head;
    for (;;) {
        taken[i] = true;
        if (links[i].next == 0)
            return links[i].id;
        const std::optional<size_t> next = positionOf(i, links[i].next);
        if (!next || taken[*next])
            return links[i].id;
        i = *next;
    }
}

// --- profile state
// --------------------------------------------------------------------------------

void ProfileState::checkOpen(const char *source) const
{
    if (closed)
        raise(dmerror::ObjectClosed, source, QStringLiteral("The profile object has been closed"));
}

// Stored column names are upper case, so the lookup trims and upper-cases the name it is given.
// The index counts listed and unlisted columns alike, and -1 means there is no such column.
int ProfileState::columnIndex(const QString &name) const
{
    const QString key = name.trimmed().toUpper();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == key)
            return int(i);
    return -1;
}

QString ProfileState::name() const
{
    // Before load(), the name comes from knownName, which DMFolderList::Item() fills from its list
    // row, so reading it costs no query.
    if (!loaded)
        return knownName;
    const int i = columnIndex(QStringLiteral("DOCNAME"));
    // A column set without DOCNAME gives an empty name.
    return i < 0 ? QString() : readable(columns[i], values[i]).toString();
}

void ProfileState::ensureLoaded(const char *source)
{
    // The open check comes first, so a closed object raises ObjectClosed even when it was never
    // loaded.
    checkOpen(source);
    if (loaded)
        return;
    // A negative library index leaves nothing to read from.
    if (lib < 0)
        raise(dmerror::UnknownLibrary, source,
            QStringLiteral("The library of document #%1 is not known").arg(docNumber));
    const LibrarySql sql(*session, lib, source);
    // load() returns false when no PROFILE row has this DOCNUMBER, and when the number is 0.
    if (!load(sql))
        raise(dmerror::NotFound, source,
            QStringLiteral("Document #%1 does not exist in library %2")
                .arg(docNumber)
                .arg(sql.config().name));
}

bool ProfileState::load(const LibrarySql &sql)
{
    // A number of 0 names no row, so no query runs.
    if (docNumber == 0)
        return false;
    // A profile is opened for every item filed, and nearly all have one of a few forms: its row,
    // the columns of every form kept for the library and its trustees come in one read. Whether
    // the kept columns still hold is asked while that read holds its snapshot, where the check
    // needs no statement of its own.
    QStringList select;
    QHash<QString, int> selected; // column expression -> result column
    // Result columns 0 to 2 are SYSTEM_ID, FORM and the folder flag; selected column expressions
    // start at 3.
    constexpr int firstColumn = 3;
    // Every kept column set of this library adds its expressions, deduplicated by their text. One
    // SELECT then covers whichever form the row turns out to have. With no kept sets yet, only the
    // first three columns and the trustee columns are read.
    for (auto kept = session->formColumnSets.cbegin(); kept != session->formColumnSets.cend();
         ++kept) {
        if (kept.key().first != lib)
            continue;
        for (const ColumnDef &c : kept->columns) {
            const QString expression = columnExpression(sql, c);
            if (!selected.contains(expression)) {
                selected.insert(expression, firstColumn + int(select.size()));
                select << expression;
            }
        }
    }
    // The trustee columns follow the selected expressions. With two distinct expressions,
    // PERSONORGROUP is column 5, ACCESSRIGHTS 6 and USER_ID 7.
    const int trusteeColumn = firstColumn + int(select.size());
    bool found = false;
    qint32 readSystemId = 0;
    qint32 readFormId = 0;
    bool readFolder = false;
    std::vector<ColumnDef> readColumns;
    std::optional<QVariantList> readValues; // none: not among the columns read
    std::vector<TrusteeRow> readTrustees;
    QString error;
    // The LEFT JOIN gives one row per trustee with PERSONORGROUP not 0, or a single row with NULL
    // trustee columns when there is none. The profile columns repeat on every row, so only the
    // first row reads them.
    const bool read = sql.db().eachRow(
        QStringLiteral("SELECT p.SYSTEM_ID, p.FORM, EXISTS (SELECT 1 FROM %2 f WHERE f.DOCNUMBER "
                       "= p.DOCNUMBER)%1, s.PERSONORGROUP, s.ACCESSRIGHTS, u.USER_ID FROM %3 p "
                       "LEFT JOIN %4 s ON s.THING = p.SYSTEM_ID AND s.PERSONORGROUP <> 0 LEFT "
                       "JOIN %5 u ON u.SYSTEM_ID = s.PERSONORGROUP WHERE p.DOCNUMBER = ?1 ORDER "
                       "BY s.rowid")
            .arg(select.isEmpty() ? QString()
                                  : QLatin1String(", ") + select.join(QLatin1String(", ")),
                sql.table("FOLDER"), sql.table("PROFILE"), sql.table("SECURITY"),
                sql.table("PEOPLE")),
        { docNumber },
        [&](sqlite3_stmt *row) {
            if (!found) {
                found = true;
                readSystemId = columnValue(row, 0).toInt();
                readFormId = columnValue(row, 1).toInt();
                readFolder = columnValue(row, 2).toBool();
                // keptFormColumns() may return a set that was not cached when `select` was built,
                // for example a form first seen now or a set rebuilt now. Some of its expressions
                // are then missing from the SELECT.
                readColumns = keptFormColumns(*session, lib, sql, readFormId);
                readValues.emplace();
                for (const ColumnDef &c : readColumns) {
                    const auto at = selected.constFind(columnExpression(sql, c));
                    // A missing expression drops the values read so far; readColumnValues() fills
                    // them with a second query once the read is over.
                    if (at == selected.constEnd()) {
                        readValues.reset();
                        break;
                    }
                    readValues->append(columnValue(row, *at));
                }
            }
            // A NULL PERSONORGROUP marks the single row of a profile without trustees.
            if (sqlite3_column_type(row, trusteeColumn) != SQLITE_NULL)
                readTrustees.push_back({ columnValue(row, trusteeColumn).toInt(),
                    columnValue(row, trusteeColumn + 1).toInt(),
                    columnValue(row, trusteeColumn + 2).toString() });
        },
        &error);
    if (!read) {
        // A kept column gone from the table, say: the kept sets are built again as their forms
        // are next read, and this profile is read one read at a time, as before.
        session->formColumnSets.removeIf([&](const auto &kept) { return kept.key().first == lib; });
        return loadOneByOne(sql);
    }
    // No row has this DOCNUMBER.
    if (!found)
        return false;
    // State changes only after a complete read, so a failed or empty read leaves the object as it
    // was.
    systemId = readSystemId;
    formId = readFormId;
    folder = readFolder;
    columns = std::move(readColumns);
    if (readValues)
        values = std::move(*readValues);
    else
        readColumnValues(sql);
    trustees = std::move(readTrustees);
    trusteesModified = false;
    // All values are fresh from the table, so nothing counts as changed.
    dirty.assign(columns.size(), false);
    loaded = true;
    return true;
}

bool ProfileState::loadOneByOne(const LibrarySql &sql)
{
    // The fallback reads one query at a time: the head row, then the column values, then the
    // trustees.
    const auto head
        = sql.rows(QStringLiteral("SELECT SYSTEM_ID, FORM, EXISTS (SELECT 1 FROM %2 f WHERE "
                                  "f.DOCNUMBER = p.DOCNUMBER) FROM %1 p WHERE p.DOCNUMBER = ?1")
                       .arg(sql.table("PROFILE"), sql.table("FOLDER")),
            { docNumber });
    if (head.empty())
        return false;
    systemId = head[0][0].toInt();
    formId = head[0][1].toInt();
    folder = head[0][2].toBool();
    // In this path the column set is looked up only after the form is known.
    columns = keptFormColumns(*session, lib, sql, formId);
    readColumnValues(sql);
    dirty.assign(columns.size(), false);
    readTrustees(sql);
    loaded = true;
    return true;
}

void ProfileState::readColumnValues(const LibrarySql &sql)
{
    QStringList select;
    for (const ColumnDef &c : columns)
        select << columnExpression(sql, c);
    // One SELECT by SYSTEM_ID, whose result columns are in the order of `columns`.
    const auto row = sql.rows(QStringLiteral("SELECT %1 FROM %2 p WHERE p.SYSTEM_ID = ?1")
                                  .arg(select.join(QLatin1String(", ")), sql.table("PROFILE")),
        { systemId });
    // A missing row gives no values; the padding below keeps values as long as columns, so the
    // indexes stay aligned.
    values = row.empty() ? QVariantList() : row[0];
    while (values.size() < qsizetype(columns.size()))
        values << QVariant();
}

void ProfileState::readTrustees(const LibrarySql &sql)
{
    trustees.clear();
    // Same filter and rowid order as load()'s join, so both paths give the same list. A
    // PERSONORGROUP with no PEOPLE row gets an empty userId, which Lookup() never matches.
    for (const QVariantList &row :
        sql.rows(QStringLiteral("SELECT s.PERSONORGROUP, s.ACCESSRIGHTS, p.USER_ID FROM %1 s LEFT "
                                "JOIN %2 p ON p.SYSTEM_ID = s.PERSONORGROUP WHERE s.THING = ?1 AND "
                                "s.PERSONORGROUP <> 0 ORDER BY s.rowid")
                     .arg(sql.table("SECURITY"), sql.table("PEOPLE")),
            { systemId }))
        trustees.push_back({ row[0].toInt(), row[1].toInt(), row[2].toString() });
    // The list now matches the table, so a Save writes no trustees until SetModified(true) is
    // called.
    trusteesModified = false;
}

void ProfileState::setColumn(int column, const QVariant &value, const char *source)
{
    const ColumnDef &c = columns[column];
    QVariant v;
    // Numeric columns: a bool maps to 1 or 0, numeric variants go through toLongLong(), and
    // anything else is parsed from trimmed text, with empty text giving 0. So " 42 " gives 42 and
    // "" gives 0, while "4.5" and 3000000000 raise TypeMismatch.
    if (c.type == numericType) {
        bool ok = true;
        qint64 n = 0;
        switch (value.typeId()) {
        case QMetaType::Bool:
            n = value.toBool() ? 1 : 0;
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            n = value.toLongLong(&ok);
            break;
        default: {
            const QString text = value.toString().trimmed();
            if (!text.isEmpty())
                n = text.toLongLong(&ok);
        }
        }
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            raise(dmerror::TypeMismatch, source,
                QStringLiteral("'%1' is not a valid number for column %2")
                    .arg(value.toString(), c.name));
        v = QVariant(qint32(n));
    } else if (value.typeId() == QMetaType::QDateTime) {
        v = stored(value.toDateTime());
    } else if (value.typeId() == QMetaType::QDate) {
        v = stored(value.toDate().startOfDay());
    } else {
        // Every other value is kept as text, so an empty input becomes "" and counts as empty when
        // saved.
        v = value.toString();
    }
    values[column] = v;
    // The column is marked changed even when the new value equals the old one, so the next save
    // writes it.
    dirty[column] = true;
}

// Finds the SYSTEM_ID of the row whose key equals the text exactly, taking the lowest id. Plain
// columns resolve to 0. Empty text is looked up like any other, so it fails in knownId() unless
// some row has an empty key.
qint32 ProfileState::resolve(
    const LibrarySql &sql, const ColumnDef &column, const QVariant &value) const
{
    const MappedColumn *m = mappedColumn(column.source);
    if (!m)
        return 0;
    const QString text = value.toString();
    return knownId(sql, column, text,
        sql.value(QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE %2 = ?1 ORDER BY SYSTEM_ID")
                      .arg(sql.table(m->table), QLatin1String(m->key)),
            { text }));
}

qint32 ProfileState::knownId(
    const LibrarySql &sql, const ColumnDef &column, const QString &text, const QVariant &id) const
{
    // An invalid id means the lookup found no row. The error names the column, the text and the
    // library, with the folder or profile source.
    if (!id.isValid())
        raise(mappedColumn(column.source)->unknown, folder ? folderSource : profileSource,
            QStringLiteral("%1 '%2' is not known in library %3")
                .arg(column.name, text, sql.config().name));
    return id.toInt();
}

void ProfileState::insertNew(const LibrarySql &sql)
{
    const LibraryConfig &config = sql.config();
    const char *source = folder ? folderSource : profileSource;
    const QString docName = name();
    // The name is compared case-insensitively with every existing DOCNAME, and only when the
    // library requires unique names.
    if (uniqueNamesRequired(config)
        && sql.value(QStringLiteral("SELECT 1 FROM %1 WHERE upper(DOCNAME) = upper(?1)")
                         .arg(sql.table("PROFILE")),
                  { docName })
               .isValid())
        raise(dmerror::DuplicateName, source,
            QStringLiteral("A document named '%1' already exists in library %2 and document "
                           "names must be unique")
                .arg(docName, config.name));

    // Author and typist default to the operator, a folder's type and application to 'FOLDER'.
    // What those columns name is read at once, with the operator.
    std::vector<std::optional<QString>> named(columns.size());
    // Entry 0 looks up the operator. Each named mapped column appends a scalar sub-select whose
    // parameter number is the size of `texts`, so every lookup runs in one SELECT that returns one
    // row. For a folder with author "A" and nothing else given, ?1 is the operator, ?2 is "A", and
    // ?3 and ?4 are "FOLDER".
    QStringList lookUps {
        QStringLiteral("(SELECT SYSTEM_ID FROM %1 WHERE USER_ID = ?1)").arg(sql.table("PEOPLE"))
    };
    QVariantList texts { config.userId };
    for (size_t i = 0; i < columns.size(); ++i) {
        const MappedColumn *m = mappedColumn(columns[i].source);
        if (!m)
            continue;
        // A given value wins. Only a folder's type and application get the "FOLDER" default; an
        // author or typist left empty falls back to the operator further down.
        if (!isEmptyValue(values[i]))
            named[i] = values[i].toString();
        else if (folder
            && (m->source == ColumnDef::Source::DocumentType
                || m->source == ColumnDef::Source::Application))
            named[i] = QStringLiteral("FOLDER");
        if (!named[i])
            continue;
        texts << *named[i];
        lookUps << QStringLiteral("(SELECT SYSTEM_ID FROM %1 WHERE %2 = ?%3 ORDER BY SYSTEM_ID)")
                       .arg(sql.table(m->table), QLatin1String(m->key))
                       .arg(texts.size());
    }
    // An unknown text comes back as NULL in its position; knownId() turns that into an error when
    // its column is reached.
    const QVariantList ids
        = sql.rows(QStringLiteral("SELECT ") + lookUps.join(QLatin1String(", ")), texts).at(0);
    const qint32 operatorId = ids[0].toInt();
    // nextId walks `ids` in the order the lookups were appended. The loop below must therefore
    // visit the columns in the same order and take an id exactly for the named ones.
    qsizetype nextId = 1;
    QHash<QString, QVariant> columnValues; // PROFILE column -> value; later columns win
    qint32 author = 0, typist = 0;
    QVariant documentType, application;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnDef &c = columns[i];
        const QVariant &v = values[i];
        switch (c.source) {
        case ColumnDef::Source::Author:
        case ColumnDef::Source::Typist:
            if (named[i])
                (c.source == ColumnDef::Source::Author ? author : typist)
                    = knownId(sql, c, *named[i], ids[nextId++]);
            break;
        case ColumnDef::Source::DocumentType:
        case ColumnDef::Source::Application: {
            // A type or application that was not named stays an invalid variant and is written as
            // NULL.
            QVariant id;
            if (named[i])
                id = knownId(sql, c, *named[i], ids[nextId++]);
            (c.source == ColumnDef::Source::DocumentType ? documentType : application) = id;
            break;
        }
        case ColumnDef::Source::Profile:
            // A plain column is written when it has a value or was set explicitly. An explicit
            // empty text is written as NULL, and an untouched empty column is left out of the
            // INSERT, so the table's default applies.
            if (!isEmptyValue(v) || dirty[i])
                columnValues.insert(
                    c.profileColumn, isEmptyValue(v) && c.type != numericType ? QVariant() : v);
            break;
        }
    }
    // The operator lookup gives 0 when the operator has no PEOPLE row; that is an error only when
    // the author or typist needs it.
    if (author == 0 || typist == 0) {
        // No author or typist given (or none on the form): DM names the operator.
        if (operatorId == 0)
            raise(dmerror::UnknownUser, source,
                QStringLiteral("The operator %1 is not known in library %2")
                    .arg(config.userId, config.name));
        author = author ? author : operatorId;
        typist = typist ? typist : operatorId;
    }
    // With CREATOR_SECURITY on, or absent, DEFAULT_RIGHTS is forced to 1 over any form value. With
    // it off, a form value stays, and 0 is written when there is none.
    const bool creatorSecurity = sql.policy(creatorSecurityPolicy).value_or(1) != 0;
    if (creatorSecurity)
        columnValues.insert(QStringLiteral("DEFAULT_RIGHTS"), 1);
    else if (!columnValues.contains(QStringLiteral("DEFAULT_RIGHTS")))
        columnValues.insert(QStringLiteral("DEFAULT_RIGHTS"), 0);

    const qint32 newSystemId = sql.nextKey();
    const std::optional<qint32> separate = sql.policy(separateDocNumbersPolicy);
    // Without SEPARATE_DOCNUMBERS, the DOCNUMBER equals the new SYSTEM_ID.
    const qint32 newDocNumber = separate ? nextDocNumber(sql, *separate) : newSystemId;

    // The first seven columns are fixed; FORM is written as NULL for form 0.
    QStringList names { QStringLiteral("SYSTEM_ID"), QStringLiteral("DOCNUMBER"),
        QStringLiteral("APPLICATION"), QStringLiteral("DOCUMENTTYPE"), QStringLiteral("AUTHOR"),
        QStringLiteral("TYPIST"), QStringLiteral("FORM") };
    QVariantList params { newSystemId, newDocNumber, application, documentType, author, typist,
        formId ? QVariant(formId) : QVariant() };
    // The hash's order is arbitrary, but names and parameters are appended together, so they stay
    // paired.
    for (auto it = columnValues.constBegin(); it != columnValues.constEnd(); ++it) {
        names << quotedName(it.key());
        params << it.value();
    }
    QStringList placeholders;
    // Placeholders run from ?1 to ?n, matching the position of each parameter.
    for (int i = 1; i <= params.size(); ++i)
        placeholders << QStringLiteral("?%1").arg(i);
    sql.run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(sql.table("PROFILE"), names.join(QLatin1String(", ")),
                    placeholders.join(QLatin1String(", "))),
        params);
    // A folder also gets a FOLDER row with the new number; load() tells a folder by this row.
    if (folder)
        sql.run(QStringLiteral("INSERT INTO %1 (DOCNUMBER) VALUES (?1)").arg(sql.table("FOLDER")),
            { newDocNumber });
    // The creator's SECURITY row is written only when the operator is known.
    if (creatorSecurity && operatorId != 0)
        sql.run(QStringLiteral("INSERT INTO %1 (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES (?1, "
                               "255, ?2)")
                    .arg(sql.table("SECURITY")),
            { operatorId, newSystemId });
    if (sql.policy(activityLogPolicy).value_or(1) != 0) {
        const QDateTime now = clock().now();
        // T-SQL kinds keep a time alone on 1900-01-01; Oracle stores the moment.
        const QString time = isTransactSql(config.dialect)
            ? QStringLiteral("1900-01-01 ") + now.toString(QStringLiteral("HH:mm:ss"))
            : stored(now);
        // START_DATE holds the day at midnight. The TYPIST column takes the operator, or the
        // profile's typist when the operator is unknown. The log row draws its own SYSTEM_ID after
        // the profile's.
        sql.run(
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, ACTIVITY_TYPE, ACTIVITY_DESC, "
                           "START_DATE, START_TIME, AUTHOR, TYPIST, APPLICATION) VALUES (?1, "
                           "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
                .arg(sql.table("ACTIVITYLOG")),
            { sql.nextKey(), newDocNumber, createdActivityType, QLatin1String(createdActivityText),
                stored(now.date().startOfDay()), time, author,
                operatorId ? QVariant(operatorId) : QVariant(typist), application });
    }
    // The numbers are set only after every write has succeeded; when save() catches a failure of a
    // new profile, it sets them back to 0.
    systemId = newSystemId;
    docNumber = newDocNumber;
}

void ProfileState::update(const LibrarySql &sql)
{
    const char *source = folder ? folderSource : profileSource;
    const auto gone = [&] {
        raise(dmerror::NotFound, source,
            QStringLiteral("Document #%1 no longer exists in library %2")
                .arg(docNumber)
                .arg(sql.config().name));
    };
    // The row is checked first, so a profile deleted elsewhere raises NotFound instead of saving
    // nothing.
    if (!sql.value(QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE SYSTEM_ID = ?1")
                       .arg(sql.table("PROFILE")),
                { systemId })
             .isValid())
        gone();
    QHash<QString, QVariant> assignments; // PROFILE column -> value
    // Only columns changed since the last load or save are written.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!dirty[i])
            continue;
        const ColumnDef &c = columns[i];
        const QVariant &v = values[i];
        switch (c.source) {
        case ColumnDef::Source::Author:
        case ColumnDef::Source::Typist: // never NULL: an empty user is an unknown one
            // An author or typist is always resolved, so an empty value raises the column's
            // unknown error.
            assignments.insert(
                QLatin1String(mappedColumn(c.source)->profileColumn), resolve(sql, c, v));
            break;
        case ColumnDef::Source::DocumentType:
        case ColumnDef::Source::Application:
            // An empty type or application is written as NULL; any other value must resolve to a
            // row.
            assignments.insert(QLatin1String(mappedColumn(c.source)->profileColumn),
                isEmptyValue(v) ? QVariant() : QVariant(resolve(sql, c, v)));
            break;
        case ColumnDef::Source::Profile:
            // Same rule as in insertNew(): an empty text becomes NULL, while an empty numeric
            // value is written as it stands.
            assignments.insert(
                c.profileColumn, isEmptyValue(v) && c.type != numericType ? QVariant() : v);
            break;
        }
    }
    // With nothing changed, only the existence check above has run.
    if (assignments.isEmpty())
        return;
    QStringList set;
    QVariantList params;
    // Parameters are numbered as they are appended, and systemId comes last. Two assignments give
    // ?1 and ?2, with WHERE SYSTEM_ID = ?3.
    for (auto it = assignments.constBegin(); it != assignments.constEnd(); ++it) {
        params << it.value();
        set << QStringLiteral("%1 = ?%2").arg(quotedName(it.key())).arg(params.size());
    }
    params << systemId;
    sql.run(QStringLiteral("UPDATE %1 SET %2 WHERE SYSTEM_ID = ?%3")
                .arg(sql.table("PROFILE"), set.join(QLatin1String(", ")))
                .arg(params.size()),
        params);
    // Without a savepoint around them, the row can go between the read above and the UPDATE.
    if (sqlite3_changes(sql.db().handle()) == 0)
        gone();
}

void ProfileState::fileItems(const LibrarySql &sql)
{
    // Most saves file nothing, and the chain of a large folder is long.
    if (pending.empty())
        return;
    // Under this policy, an item from another library is filed with DOCNUMBER 0.
    const bool remoteZero = sql.policy(remoteItemZeroPolicy).value_or(0) != 0;
    bool empty = true;
    // empty tells whether the folder has no rows yet, which makes the first new row its head.
    qint32 tail = chainTail(sql, docNumber, &empty);
    for (const ItemToFile &item : pending) {
        const qint32 id = sql.nextKey();
        // One statement per row, so a trigger on FOLDER_ITEM fires once for it.
        sql.run(
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, PARENT, PARENT_LIBRARY, "
                           "LIBRARY, NODE_TYPE, DISPLAYNAME, ISFIRST, \"NEXT\") VALUES (?1, ?2, "
                           "?3, 0, ?4, ?5, ?6, ?7, 0)")
                .arg(sql.table("FOLDER_ITEM")),
            { id, item.library != 0 && remoteZero ? 0 : item.docNumber, docNumber, item.library,
                item.nodeType, item.name, empty ? QStringLiteral("Y") : QStringLiteral("N") });
        // The previous tail is linked to the new row. If the tail is 40 and two items get ids 50
        // and 51, then 40 links to 50, 50 to 51, and 51 keeps NEXT 0.
        if (tail != 0)
            sql.run(QStringLiteral("UPDATE %1 SET \"NEXT\" = ?1 WHERE SYSTEM_ID = ?2")
                        .arg(sql.table("FOLDER_ITEM")),
                { id, tail });
        empty = false;
        tail = id;
    }
}

void ProfileState::writeTrustees(const LibrarySql &sql)
{
    // Every trustee row except PERSONORGROUP 0 is replaced, and the rows are inserted again in
    // list order, which is the order load() and readTrustees() read back by rowid.
    sql.run(QStringLiteral("DELETE FROM %1 WHERE THING = ?1 AND PERSONORGROUP <> 0")
                .arg(sql.table("SECURITY")),
        { systemId });
    for (const TrusteeRow &t : trustees)
        sql.run(
            QStringLiteral("INSERT INTO %1 (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES (?1, ?2, "
                           "?3)")
                .arg(sql.table("SECURITY")),
            { t.personOrGroup, t.rights, systemId });
}

bool ProfileState::save(const char *source)
{
    checkOpen(source);
    lastError = {};
    // Once a fault has set zeroDocNumber, every later save succeeds without writing anything.
    if (zeroDocNumber)
        return true; // the object never gets a number
    // The value before this save decides whether to INSERT or UPDATE and whether to write or
    // re-read trustees.
    const bool wasSaved = saved;
    try {
        // A new folder is already loaded; a profile opened from a list is read here first.
        ensureLoaded(source);
        const LibrarySql sql(*session, lib, source);
        const LibraryDatabase::ConfigurationReads together(sql.db());
        // Most saves of a saved profile write one UPDATE of its columns, or only whether a
        // folder is public.
        const bool anyColumn = std::find(dirty.begin(), dirty.end(), true) != dirty.end();
        // The flag is true for an already saved object with nothing to file and no trustee change
        // that does not write both changed columns and a public flag. In that case the save writes
        // at most one UPDATE or one ROOT_OBJECT statement.
        Savepoint savepoint(
            sql, saved && pending.empty() && !trusteesModified && !(makePublic && anyColumn));
        if (saved)
            update(sql);
        else
            insertNew(sql);
        if (makePublic) {
            // Making a folder public adds a ROOT_OBJECT row under its current name, only when none
            // exists. Making it private deletes any such row.
            if (*makePublic) {
                sql.run(QStringLiteral("INSERT INTO %1 (DOCNUMBER, DISPLAYNAME, NODE_TYPE) SELECT "
                                       "?1, ?2, 'F' WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE "
                                       "DOCNUMBER = ?1)")
                            .arg(sql.table("ROOT_OBJECT")),
                    { docNumber, name() });
            } else {
                sql.run(QStringLiteral("DELETE FROM %1 WHERE DOCNUMBER = ?1")
                            .arg(sql.table("ROOT_OBJECT")),
                    { docNumber });
            }
        }
        // Filing runs after insertNew(), so a new folder's items get its new number as their
        // PARENT.
        fileItems(sql);
        // Trustees of a new profile are not written here; SetModified() on an unsaved object has
        // no effect on this save.
        if (trusteesModified && wasSaved)
            writeTrustees(sql);
        savepoint.release();
        // A new profile reads its trustees back, for example the creator's row that insertNew()
        // wrote.
        if (!wasSaved)
            readTrustees(sql);
    } catch (const DMError &e) {
        // A new profile that fails drops its numbers, so the next Save inserts again. Pending
        // items, the public flag and changed columns are all kept for that retry.
        if (!wasSaved)
            systemId = docNumber = 0;
        lastError = DMLastError(e.number(), e.description());
        return false;
    }
    // After success the object counts as saved, and every pending change is cleared.
    saved = true;
    dirty.assign(columns.size(), false);
    pending.clear();
    makePublic.reset();
    trusteesModified = false;
    return true;
}

bool ProfileState::add(const ProfileState &item, const char *nodeType)
{
    checkOpen(folderSource);
    item.checkOpen(folderSource);
    lastError = {};
    // An item marked by zeroDocNumber has no number to file, even though it reports as saved.
    const qint32 itemNumber = item.zeroDocNumber ? 0 : item.docNumber;
    if (!item.saved || itemNumber == 0) {
        lastError = DMLastError(dmerror::NotSaved, QStringLiteral("The item has no profile yet"));
        return false;
    }
    try {
        const LibrarySql sql(*session, lib, folderSource);
        // Turns the item's library into its id in this folder's REMOTE_LIBRARIES. A library that
        // is not listed fails with UnknownLibrary.
        const qint32 library = item.lib < 0 ? -1 : remoteLibraryId(sql, lib, item.lib, *session);
        if (library < 0) {
            lastError = DMLastError(dmerror::UnknownLibrary,
                QStringLiteral("The item's library is not known in library %1")
                    .arg(sql.config().name));
            return false;
        }
        // The item is only queued, under its name at this moment; fileItems() writes it at the
        // folder's next Save.
        pending.push_back({ itemNumber, library, item.name(), QLatin1String(nodeType) });
    } catch (const DMError &e) {
        lastError = DMLastError(e.number(), e.description());
        return false;
    }
    return true;
}

std::shared_ptr<ProfileState> openProfile(
    const std::shared_ptr<Session> &session, int lib, qint32 docNumber)
{
    const LibrarySql sql(*session, lib, librarySource);
    auto state = std::make_shared<ProfileState>();
    state->session = session;
    state->lib = lib;
    state->docNumber = docNumber;
    // The object is saved from the start, so Save updates it; openProfile() returns nullptr when
    // no row has the number.
    state->saved = true;
    return state->load(sql) ? state : nullptr;
}

std::shared_ptr<ProfileState> newFolder(const std::shared_ptr<Session> &session, int lib)
{
    const LibrarySql sql(*session, lib, librarySource);
    auto state = std::make_shared<ProfileState>();
    state->session = session;
    state->lib = lib;
    state->folder = true;
    // The form's kept columns are checked while its row is read, where the check needs no
    // statement of its own.
    sql.eachRow(QStringLiteral("SELECT min(SYSTEM_ID) FROM %1").arg(sql.table("FORMS")), {},
        [&](sqlite3_stmt *row) {
            // The form is the lowest FORMS SYSTEM_ID. With no forms, min() gives one NULL row,
            // which reads as 0, and the column set is then that of form 0: the standard set unless
            // STANDIN_FORM_COLUMNS lists form 0.
            state->formId = columnValue(row, 0).toInt();
            state->columns = keptFormColumns(*session, lib, sql, state->formId);
        });
    // All values start invalid and nothing is marked changed. The object is not saved, so its
    // first Save inserts it.
    state->values = QVariantList(qsizetype(state->columns.size()));
    state->dirty.assign(state->columns.size(), false);
    state->loaded = true;
    return state;
}

} // namespace detail

// --- DMProfile
// ------------------------------------------------------------------------------------

using detail::profileSource;

namespace {

// The answer of a save or an add that a test made fail on the object's library, with the object's
// last error set as the fault says; nothing when no fault matches. "True with DocNumber 0" leaves
// the object without a number from then on.
std::optional<bool> injectedResult(faults::Call call, detail::ProfileState &state)
{
    // Faults are matched by call and by the object's library name, with an empty name when the
    // library is unknown.
    const auto fault = detail::takeFault(
        call, state.lib >= 0 ? state.session->config(state.lib).name : QString());
    if (!fault)
        return std::nullopt;
    // Only FalseWithError sets an error; the other outcomes clear it.
    state.lastError = fault->outcome == faults::Outcome::FalseWithError
        ? DMLastError(fault->errorNumber, fault->errorText)
        : DMLastError();
    if (fault->outcome != faults::Outcome::TrueWithZero)
        return false;
    // From here DocNumber() reports 0, save() returns true without writing, and add() refuses the
    // object as an item.
    state.zeroDocNumber = true;
    return true;
}

} // namespace

DMProfile::DMProfile(std::shared_ptr<detail::ProfileState> state)
    : m_state(std::move(state))
{
}

DMProfile::~DMProfile() = default;

// The number and the library stay readable after Close: a folder is also its own profile, and a
// caller that closed the profile view still reads them from the folder.
std::shared_ptr<DMLibrary> DMProfile::Library() const
{
    // No library index gives no library object. Otherwise every call builds a new DMLibrary over
    // the same session.
    if (m_state->lib < 0)
        return nullptr;
    return std::make_shared<DMLibrary>(m_state->session, m_state->lib);
}

QString DMProfile::Name() const
{
    m_state->checkOpen(profileSource);
    return m_state->name();
}

qint32 DMProfile::DocNumber() const
{
    // A faulted object reports 0 whatever number it holds.
    return m_state->zeroDocNumber ? 0 : m_state->docNumber;
}

QString DMProfile::FormName() const
{
    // Each call reads FORMS again. A form with no row, including form 0, gives an empty name.
    m_state->ensureLoaded(profileSource);
    const detail::LibrarySql sql(*m_state->session, m_state->lib, profileSource);
    return sql
        .value(
            QStringLiteral("SELECT FORM_NAME FROM %1 WHERE SYSTEM_ID = ?1").arg(sql.table("FORMS")),
            { m_state->formId })
        .toString();
}

std::shared_ptr<DMColumns> DMProfile::Columns()
{
    m_state->ensureLoaded(profileSource);
    // The columns share this object's state, so values set through them are written by the next
    // Save.
    return std::make_shared<DMColumns>(m_state);
}

std::shared_ptr<DMTrustees> DMProfile::Trustees()
{
    m_state->ensureLoaded(profileSource);
    return std::make_shared<DMTrustees>(m_state);
}

std::shared_ptr<DMFolderList> DMProfile::ParentFolders() const
{
    m_state->checkOpen(profileSource);
    std::vector<DMFolderList::Entry> entries;
    std::vector<DMFolderList::NotSearched> notSearched;
    const detail::Session &session = *m_state->session;
    const qint32 number = m_state->docNumber;
    // Only a saved object with a number and a known library has parents to find; otherwise the
    // list is empty.
    if (m_state->saved && number != 0 && m_state->lib >= 0) {
        for (int lib = 0; lib < session.count(); ++lib) {
            std::vector<QVariantList> rows;
            try {
                const detail::LibrarySql sql(session, lib, profileSource);
                // The item's library id as that library knows it: 0 in the item's own library, and
                // negative when it is not listed there.
                const qint32 library = detail::remoteLibraryId(sql, lib, m_state->lib, session);
                if (library < 0)
                    continue; // that library does not know the item's library
                // One entry per parent folder, in the order the item was first filed in each. A
                // parent with no PROFILE row gives an empty name.
                rows = sql.rows(
                    QStringLiteral("SELECT i.PARENT, (SELECT p.DOCNAME FROM %2 p WHERE "
                                   "p.DOCNUMBER = i.PARENT) FROM %1 i WHERE i.DOCNUMBER = ?1 "
                                   "AND i.LIBRARY = ?2 GROUP BY i.PARENT ORDER BY "
                                   "min(i.SYSTEM_ID)")
                        .arg(sql.table("FOLDER_ITEM"), sql.table("PROFILE")),
                    { number, library });
            } catch (const DMError &error) {
                // One damaged library must not stop the filing of every item elsewhere; the
                // item's own library is open, so a failure there is the item's.
                if (lib == m_state->lib)
                    throw;
                // The library is reported as not searched, with the error's text, and the search
                // goes on.
                notSearched.push_back({ session.config(lib).name, error.description() });
                continue;
            }
            for (const QVariantList &row : rows)
                entries.push_back({ 0, row[0].toInt(), row[1].toString(), lib });
        }
    }
    auto list = std::make_shared<DMFolderList>(m_state, std::move(entries), false);
    list->m_notSearched = std::move(notSearched);
    return list;
}

void DMProfile::SetFlags(int flags)
{
    m_state->checkOpen(profileSource);
    // The flags are only recorded; nothing in the object changes.
    detail::record(QStringLiteral("DMProfile.SetFlags %1").arg(flags));
}

void DMProfile::Close()
{
    // Unsaved changes go with the object.
    m_state->closed = true;
    // Pending items are dropped. Every member that checks the state raises from now on, so the
    // changed values can no longer be saved.
    m_state->pending.clear();
}

bool DMProfile::Save(int)
{
    m_state->checkOpen(profileSource);
    // An injected fault answers before the open object does any work.
    if (const auto injected = injectedResult(faults::Call::ProfileSave, *m_state))
        return *injected;
    return m_state->save(profileSource);
}

DMLastError DMProfile::LastError() const
{
    return m_state->lastError;
}

// --- DMFolder
// -------------------------------------------------------------------------------------

using detail::folderSource;

DMFolder::DMFolder(std::shared_ptr<detail::ProfileState> state)
    : DMProfile(std::move(state))
{
}

QString DMFolder::Title() const
{
    m_state->checkOpen(folderSource);
    // A title set by SetTitle() comes first; until one is set, the name is returned.
    return m_state->title.value_or(m_state->name());
}

void DMFolder::SetTitle(const QString &title)
{
    m_state->checkOpen(folderSource);
    m_state->title = title;
}

void DMFolder::SetName(const QString &name)
{
    // The profile is loaded first, so that the DOCNAME column and its index exist before the value
    // is set.
    m_state->ensureLoaded(folderSource);
    m_state->setColumn(m_state->columnIndex(QStringLiteral("DOCNAME")), name, folderSource);
}

void DMFolder::SetPublic(bool isPublic)
{
    m_state->checkOpen(folderSource);
    // The flag takes effect at the next Save, which also clears it.
    m_state->makePublic = isPublic;
}

std::shared_ptr<DMFolderList> DMFolder::Items() const
{
    m_state->checkOpen(folderSource);
    std::vector<DMFolderList::Entry> entries;
    if (m_state->saved && m_state->docNumber != 0 && m_state->lib >= 0) {
        const detail::Session &session = *m_state->session;
        const detail::LibrarySql sql(session, m_state->lib, folderSource);
        // Maps REMOTE_LIBRARIES ids to session library indexes; id 0 is this folder's own library.
        QHash<qint32, int> libraries { { 0, m_state->lib } };
        for (const detail::ChainRow &row : detail::readChain(sql, m_state->docNumber).rows) {
            auto lib = libraries.constFind(row.library);
            // Each remote id is resolved once per call, by looking up its name and then the
            // session index of that name.
            if (lib == libraries.constEnd()) {
                const QString name
                    = sql.value(QStringLiteral("SELECT LIBRARY_NAME FROM %1 WHERE SYSTEM_ID = ?1")
                                    .arg(sql.table("REMOTE_LIBRARIES")),
                             { row.library })
                          .toString();
                lib = libraries.insert(row.library, session.indexOf(name));
            }
            // The entry keeps the FOLDER_ITEM row id, which is the row that Remove() unlinks.
            entries.push_back({ row.id, row.docNumber, row.displayName, *lib });
        }
    }
    return std::make_shared<DMFolderList>(m_state, std::move(entries), true);
}

bool DMFolder::AddDocument(const std::shared_ptr<DMProfile> &profile)
{
    m_state->checkOpen(folderSource);
    if (const auto injected = injectedResult(faults::Call::AddDocument, *m_state))
        return *injected;
    if (!profile) {
        m_state->lastError = DMLastError(dmerror::NotSaved, QStringLiteral("No profile to add"));
        return false;
    }
    // The item is filed with node type "D"; AddSubfolder() uses "F".
    return m_state->add(*profile->m_state, "D");
}

bool DMFolder::AddSubfolder(const std::shared_ptr<DMFolder> &folder)
{
    m_state->checkOpen(folderSource);
    if (const auto injected = injectedResult(faults::Call::AddSubfolder, *m_state))
        return *injected;
    if (!folder) {
        m_state->lastError = DMLastError(dmerror::NotSaved, QStringLiteral("No folder to add"));
        return false;
    }
    return m_state->add(*folder->m_state, "F");
}

bool DMFolder::Save(int)
{
    m_state->checkOpen(folderSource);
    if (const auto injected = injectedResult(faults::Call::FolderSave, *m_state))
        return *injected;
    return m_state->save(folderSource);
}

// --- DMColumns and DMColumn
// -----------------------------------------------------------------------

using detail::columnSource;
using detail::columnsSource;

DMColumns::DMColumns(std::shared_ptr<detail::ProfileState> state)
    : m_state(std::move(state))
{
}

int DMColumns::Count() const
{
    m_state->checkOpen(columnsSource);
    // Counts only the listed columns; DOCNAME and $DEFAULT_RIGHTS count only when a form lists
    // them.
    int n = 0;
    for (const detail::ColumnDef &c : m_state->columns)
        n += c.listed ? 1 : 0;
    return n;
}

std::shared_ptr<DMColumn> DMColumns::Item(int index) const
{
    // Positions start at 1. With nine listed columns, Item(10) raises BadIndex even though an
    // unlisted column sits at internal index 9.
    if (index < 1 || index > Count())
        detail::raise(dmerror::BadIndex, columnsSource,
            QStringLiteral("There is no column at position %1").arg(index));
    // Listed columns come first.
    return std::make_shared<DMColumn>(m_state, index - 1);
}

std::shared_ptr<DMColumn> DMColumns::Item(const QString &name) const
{
    m_state->checkOpen(columnsSource);
    // Unlike Item(int), a lookup by name also reaches the unlisted columns.
    const int i = m_state->columnIndex(name);
    if (i < 0)
        detail::raise(dmerror::UnknownName, columnsSource,
            QStringLiteral("The profile has no column '%1'").arg(name));
    return std::make_shared<DMColumn>(m_state, i);
}

void DMColumns::SetDefaults()
{
    m_state->checkOpen(columnsSource);
    const detail::LibrarySql sql(*m_state->session, m_state->lib, columnsSource);
    // The operator's PEOPLE id selects the default rows.
    const qint32 operatorId = sql.peopleId(sql.config().userId);
    for (const QVariantList &row :
        sql.rows(QStringLiteral("SELECT PROPERTY_NAME, VALUE FROM %1 WHERE PEOPLE_SYSTEM_ID = ?1 "
                                "ORDER BY rowid")
                     .arg(sql.table("STANDIN_PROFILE_DEFAULTS")),
            { operatorId })) {
        // Names not in the column set are ignored. A later row for the same column overwrites an
        // earlier one, and each value set marks its column as changed.
        const int i = m_state->columnIndex(row[0].toString());
        if (i >= 0)
            m_state->setColumn(i, row[1], columnsSource);
    }
}

DMColumn::DMColumn(std::shared_ptr<detail::ProfileState> state, int column)
    : m_state(std::move(state))
    , m_column(column)
{
}

QString DMColumn::Name() const
{
    m_state->checkOpen(columnSource);
    return m_state->columns[m_column].name;
}

int DMColumn::Type() const
{
    m_state->checkOpen(columnSource);
    return m_state->columns[m_column].type;
}

QVariant DMColumn::Value() const
{
    m_state->checkOpen(columnSource);
    const detail::ColumnDef &c = m_state->columns[m_column];
    // Only the $DEFAULT_RIGHTS column consults a DefaultRights fault before being read.
    if (c.name == QLatin1String(detail::defaultRightsColumn))
        if (const auto fault = detail::takeFault(faults::Call::DefaultRights))
            detail::raise(fault->errorNumber, columnSource, fault->errorText);
    return detail::readable(c, m_state->values[m_column]);
}

void DMColumn::SetValue(const QVariant &value)
{
    m_state->checkOpen(columnSource);
    // The value is converted and marked as changed; nothing reaches the table before Save.
    m_state->setColumn(m_column, value, columnSource);
}

bool DMColumn::OverwriteFlag() const
{
    m_state->checkOpen(columnSource);
    return m_state->columns[m_column].overwrite;
}

bool DMColumn::SkipFlag() const
{
    m_state->checkOpen(columnSource);
    return m_state->columns[m_column].skip;
}

// --- DMFolderList
// ---------------------------------------------------------------------------------

using detail::folderListSource;

DMFolderList::DMFolderList(
    std::shared_ptr<detail::ProfileState> owner, std::vector<Entry> entries, bool contents)
    : m_owner(std::move(owner))
    , m_entries(std::move(entries))
    , m_contents(contents)
{
}

std::shared_ptr<DMFolder> DMFolderList::Item(int index) const
{
    if (index < 1 || index > Count())
        detail::raise(dmerror::BadIndex, folderListSource,
            QStringLiteral("There is no item at position %1").arg(index));
    // The item gets a fresh state that has not been read: Name() answers from knownName, and
    // anything else loads the row on first use.
    const Entry &e = m_entries[index - 1];
    auto state = std::make_shared<detail::ProfileState>();
    state->session = m_owner->session;
    state->lib = e.library;
    state->docNumber = e.docNumber;
    state->knownName = e.name;
    state->saved = true;
    return std::make_shared<DMFolder>(std::move(state));
}

void DMFolderList::Remove(int index)
{
    // An injected fault is checked before the index or the list kind.
    if (const auto fault = detail::takeFault(faults::Call::FolderListRemove))
        detail::raise(fault->errorNumber, folderListSource, fault->errorText);
    if (index < 1 || index > Count())
        detail::raise(dmerror::BadIndex, folderListSource,
            QStringLiteral("There is no item at position %1").arg(index));
    // A list of parent folders cannot remove anything; only a contents list can.
    if (!m_contents)
        detail::raise(dmerror::BadIndex, folderListSource,
            QStringLiteral("Parent folders cannot be removed from this list"));
    m_owner->checkOpen(folderListSource);
    const qint32 rowId = m_entries[index - 1].rowId;
    const detail::LibrarySql sql(*m_owner->session, m_owner->lib, folderListSource);
    // Reading the row, relinking and deleting happen inside one savepoint.
    detail::Savepoint savepoint(sql);
    const QString items = sql.table("FOLDER_ITEM");
    // Only the removed row's own links matter, and a root folder can hold many rows.
    std::optional<std::pair<bool, qint32>> removed; // whether it is a head, and its next row
    // The row must still belong to this folder; otherwise the removal fails with NotFound.
    sql.eachRow(
        QStringLiteral("SELECT ISFIRST, \"NEXT\" FROM %1 WHERE SYSTEM_ID = ?1 AND PARENT = ?2")
            .arg(items),
        { rowId, m_owner->docNumber }, [&](sqlite3_stmt *row) {
            removed = { detail::marksHead(row, 0), sqlite3_column_int(row, 1) };
        });
    if (!removed)
        detail::raise(dmerror::NotFound, folderListSource,
            QStringLiteral("The item is no longer in folder #%1").arg(m_owner->docNumber));
    // Any row linking to the removed one takes over its NEXT. If the removed row was a head, its
    // successor becomes one. With 3 linked to 7 and 7 to 9, removing 7 links 3 to 9; removing head
    // 3 marks 7 as a head.
    const auto [first, next] = *removed;
    // The second condition names the index of the rows by the row they link to.
    sql.run(QStringLiteral("UPDATE %1 SET \"NEXT\" = ?1 WHERE PARENT = ?2 AND typeof(PARENT) = "
                           "'integer' AND \"NEXT\" = ?3")
                .arg(items),
        { next, m_owner->docNumber, rowId });
    if (first && next != 0)
        sql.run(QStringLiteral("UPDATE %1 SET ISFIRST = 'Y' WHERE SYSTEM_ID = ?1 AND PARENT = ?2")
                    .arg(items),
            { next, m_owner->docNumber });
    // The row is deleted only after the links around it are fixed.
    sql.run(QStringLiteral("DELETE FROM %1 WHERE SYSTEM_ID = ?1").arg(items), { rowId });
    savepoint.release();
    // The local list drops the entry, so later positions shift down by one.
    m_entries.erase(m_entries.begin() + (index - 1));
}

// --- DMTrustees
// -----------------------------------------------------------------------------------

using detail::trusteesSource;

DMTrustees::DMTrustees(std::shared_ptr<detail::ProfileState> state)
    : m_state(std::move(state))
{
}

int DMTrustees::Count() const
{
    m_state->checkOpen(trusteesSource);
    return int(m_state->trustees.size());
}

std::shared_ptr<DMTrusteeEntry> DMTrustees::Lookup(const QString &userId) const
{
    m_state->checkOpen(trusteesSource);
    if (const auto fault = detail::takeFault(faults::Call::TrusteesLookup))
        detail::raise(fault->errorNumber, trusteesSource, fault->errorText);
    // User ids are compared the way this library's dialect compares them.
    const Dialect dialect = m_state->session->config(m_state->lib).dialect;
    for (const detail::TrusteeRow &t : m_state->trustees)
        if (!t.userId.isEmpty() && detail::sameUser(t.userId, userId, dialect))
            return std::make_shared<DMTrusteeEntry>(t.rights);
    return nullptr;
}

void DMTrustees::Refresh()
{
    m_state->checkOpen(trusteesSource);
    // An unsaved object has no rows to read, so its list stays as it is.
    if (!m_state->saved)
        return;
    // Reading again discards any local change and clears the modified flag.
    m_state->readTrustees(detail::LibrarySql(*m_state->session, m_state->lib, trusteesSource));
}

void DMTrustees::SetModified(bool modified)
{
    m_state->checkOpen(trusteesSource);
    // This flag alone decides whether the next Save of a saved object rewrites its SECURITY rows.
    m_state->trusteesModified = modified;
}

bool DMTrusteeEntry::CanControlAccess() const
{
    if (const auto fault = detail::takeFault(faults::Call::CanControlAccess))
        detail::raise(fault->errorNumber, "DOCSObjects.TrusteeEntry", fault->errorText);
    // True when the bit of value 128 is set in the rights: 255 gives true, 127 gives false.
    return (m_rights & 128) != 0;
}

} // namespace dm
