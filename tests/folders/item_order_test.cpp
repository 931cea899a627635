/*
 * Drives the engine's SortFolders over FOLDER_ITEM rows whose ISFIRST flag and NEXT pointer chain
 * a folder's items. addFolder stores a case's rows and records each label's SYSTEM_ID in a Folder.
 * relink renders the exact UPDATE text expected for a relinked row in the library's dialect.
 * linksOf and describe read the rows back into a compact label:ISFIRST>next string. The tests
 * compare the UPDATE statements the sort ran, the resulting chain, the outcome lines it logged and
 * the library left current, for single folders, whole libraries and failures that must leave the
 * rows untouched.
 */
#include "common/folder_engine_fixture.h"
#include "dm/dm_objects.h"
#include "dm/server.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// Rule lines of 70 dashes and 70 equals signs, compared as whole log lines in the failure cases.
const QString kSeparator(70, u'-');
const QString kEquals(70, u'=');

// One FOLDER_ITEM row of a case: a label naming it in the case, its display name (the label when
// empty), its ISFIRST and the label of the row its NEXT points to ("" for 0, "#n" for a number
// that names no row of the folder).
struct ItemRow {
    // Key into Folder::ids, and the stored DISPLAYNAME when displayName is empty, so the sort
    // orders these rows by label.
    QString label;
    // Stored as given, so lower-case "y" reaches the database unchanged and each dialect's
    // comparison decides whether it counts as a head.
    QString isFirst;
    QString next;
    QString displayName = {};
};

// A row as it is after the sort: ISFIRST and the label of the row NEXT points to.
struct LinkAfter {
    QString label;
    QString isFirst;
    QString next;
};

// A folder of rows inserted in the order given; the SYSTEM_ID of each label is kept.
struct Folder {
    // The folder's own key, stored as PARENT of every row and passed to SortFolders.
    qint32 number = 0;
    // Label to SYSTEM_ID. std::map iterates by label, so labelOf returns the smallest label
    // holding an id.
    std::map<QString, qint32> ids;

    // Maps a stored id back to a label by linear search. 0 becomes an empty string, which describe
    // prints as "0". A nonzero id held by no label becomes "#id", so a stray NEXT of 99 reads back
    // as "#99".
    QString labelOf(qint64 id) const
    {
        for (const auto &[label, rowId] : ids)
            if (rowId == id)
                return label;
        return id == 0 ? QString() : u"#"_s + QString::number(id);
    }
};

// The folder's key is drawn before the row keys, so it never equals a row's SYSTEM_ID in this
// sequence.
Folder addFolder(EngineHarness &e, const QString &library, const std::vector<ItemRow> &rows,
    bool descendingIds = false)
{
    Folder folder;
    folder.number = e.nextKey(library);
    // Keys first, so NEXT can point to rows inserted later; descending keys make the insertion
    // order differ from the SYSTEM_ID order.
    std::vector<qint32> keys;
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.push_back(e.nextKey(library));
    // With ascending keys from nextKey, rows {S2, S1} get [k2, k1], so S2 is inserted first while
    // S1 holds the smaller SYSTEM_ID.
    if (descendingIds)
        std::reverse(keys.begin(), keys.end());
    // A repeated label would keep the later key and point both rows' references at one row.
    for (std::size_t i = 0; i < rows.size(); ++i)
        folder.ids[rows[i].label] = keys[i];
    for (const ItemRow &row : rows) {
        // "" stores 0, "#n" stores n as a literal id, and anything else must be a label of this
        // folder, or at() throws std::out_of_range.
        const qint32 next = row.next.isEmpty() ? 0
            : row.next.startsWith(u'#')        ? row.next.mid(1).toInt()
                                               : folder.ids.at(row.next);
        // SYSTEM_ID and DOCNUMBER share ?1, so labelOf works on either.
        e.rows(library,
            u"INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, PARENT, PARENT_LIBRARY, LIBRARY, NODE_TYPE, "
            u"DISPLAYNAME, ISFIRST, NEXT) VALUES (?1, ?1, ?2, 0, 0, 'D', ?3, ?4, ?5)"_s.arg(
                EngineHarness::table(library, "FOLDER_ITEM")),
            { folder.ids.at(row.label), folder.number,
                row.displayName.isEmpty() ? row.label : row.displayName, row.isFirst, next });
    }
    return folder;
}

// Rows are selected by PARENT only, so an item linked from another folder is not read.
std::vector<LinkAfter> linksOf(EngineHarness &e, const QString &library, const Folder &folder)
{
    std::vector<LinkAfter> links;
    for (const QVariantList &row : e.rows(library,
             u"SELECT SYSTEM_ID, ISFIRST, NEXT FROM %1 WHERE PARENT = ?1 ORDER BY SYSTEM_ID"_s.arg(
                 EngineHarness::table(library, "FOLDER_ITEM")),
             { folder.number }))
        links.push_back({ folder.labelOf(row[0].toLongLong()), row[1].toString(),
            folder.labelOf(row[2].toLongLong()) });
    // Sorting by label makes the string independent of SYSTEM_ID order. QString compares by UTF-16
    // code units, so "A" < "AA" < "B", which is the order the expected strings list rows in.
    std::sort(links.begin(), links.end(),
        [](const LinkAfter &a, const LinkAfter &b) { return a.label < b.label; });
    return links;
}

// Joins rows with spaces, e.g. {A,Y,B},{B,N,""} gives "A:Y>B B:N>0".
QString describe(const std::vector<LinkAfter> &links)
{
    QStringList parts;
    for (const LinkAfter &l : links)
        parts << l.label + u':' + l.isFirst + u'>' + (l.next.isEmpty() ? u"0"_s : l.next);
    return parts.join(u' ');
}

// The UPDATE the sort runs to relink a row, in the library's dialect.
QString relink(const EngineLibrary &library, const Folder &folder, const QString &label,
    const QString &next, const QString &isFirst)
{
    // The expected statements are compared as exact text, so spacing, quoting and the literal
    // numbers must match what the engine emits. NEXT is double-quoted on Oracle and bracketed
    // elsewhere, and an empty next writes 0.
    return u"UPDATE %1 SET %2 = %3, ISFIRST = '%4' WHERE SYSTEM_ID = %5"_s.arg(
        EngineHarness::table(library.name, "FOLDER_ITEM"),
        library.oracle ? u"\"NEXT\""_s : u"[NEXT]"_s,
        QString::number(next.isEmpty() ? 0 : folder.ids.at(next)), isFirst,
        QString::number(folder.ids.at(label)));
}

// Keeps only UPDATE statements, so the sort's SELECTs and any other reads do not affect the
// comparison.
QStringList updatesIn(const QStringList &statements)
{
    QStringList updates;
    for (const QString &s : statements)
        if (s.startsWith(u"UPDATE "_s))
            updates << s;
    return updates;
}

TEST(SortFolders, RelinksOnlyTheRowsOutOfPlace)
{
    struct Update {
        QString label;
        QString next;
        QString isFirst;
    };
    // Selects the dialects a case runs on. Both matches neither skip condition below.
    enum class Kinds { Both, SqlServerOnly, OracleOnly };
    const struct {
        const char *name;
        std::vector<ItemRow> before;
        bool descendingIds;
        bool result;
        QStringList outcome; // the lines that close each folder's sort, in order
        std::vector<Update> updates; // in the order they run
        QString after; // label:ISFIRST>next, by label
        // Defaults to Both, so only the case-sensitivity cases set it.
        Kinds kinds = Kinds::Both;
    } cases[] = {
        { "already sorted",
            { { u"A"_s, u"Y"_s, u"B"_s }, { u"B"_s, u"N"_s, u"C"_s }, { u"C"_s, u"N"_s, u""_s } },
            false, true, { u"Folder was already sorted"_s }, {}, u"A:Y>B B:N>C C:N>0"_s },
        { "new row at the end of the chain",
            { { u"A"_s, u"Y"_s, u"B"_s }, { u"B"_s, u"N"_s, u"C"_s }, { u"C"_s, u"N"_s, u"AA"_s },
                { u"AA"_s, u"N"_s, u""_s } },
            false, true, { u"Folder needed sorting"_s },
            { { u"A"_s, u"AA"_s, u"Y"_s }, { u"AA"_s, u"B"_s, u"N"_s }, { u"C"_s, u""_s, u"N"_s } },
            u"A:Y>AA AA:N>B B:N>C C:N>0"_s },
        // SQL Server compares ISFIRST without regard to case, so the lower-case head is found;
        // Oracle compares it exactly and finds no head.
        { "lower-case head counts as Y",
            { { u"A"_s, u"y"_s, u"B"_s }, { u"B"_s, u"N"_s, u"C"_s }, { u"C"_s, u"N"_s, u""_s } },
            false, true, { u"Folder was already sorted"_s }, {}, u"A:y>B B:N>C C:N>0"_s,
            Kinds::SqlServerOnly },
        { "lower-case head is no head to Oracle",
            { { u"A"_s, u"y"_s, u"B"_s }, { u"B"_s, u"N"_s, u"C"_s }, { u"C"_s, u"N"_s, u""_s } },
            false, false, {}, {}, u"A:y>B B:N>C C:N>0"_s, Kinds::OracleOnly },
        { "lower-case first row beside another head is left alone",
            { { u"A"_s, u"y"_s, u"B"_s }, { u"B"_s, u"Y"_s, u"C"_s }, { u"C"_s, u"N"_s, u""_s } },
            false, true, { u"Folder needed sorting"_s }, { { u"B"_s, u"C"_s, u"N"_s } },
            u"A:y>B B:N>C C:N>0"_s, Kinds::OracleOnly },
        { "single item keeps a stray NEXT", { { u"A"_s, u"Y"_s, u"#99"_s } }, false, true,
            { u"Folder was already sorted"_s }, {}, u"A:Y>#99"_s },
        { "no head: nothing to sort", { { u"A"_s, u"N"_s, u"B"_s }, { u"B"_s, u"N"_s, u""_s } },
            false, false, {}, {}, u"A:N>B B:N>0"_s },
        { "two heads: sorted twice, the second finds it sorted",
            { { u"B"_s, u"Y"_s, u""_s }, { u"A"_s, u"Y"_s, u""_s } }, false, true,
            { u"Folder needed sorting"_s, u"Folder was already sorted"_s },
            { { u"A"_s, u"B"_s, u"Y"_s }, { u"B"_s, u""_s, u"N"_s } }, u"A:Y>B B:N>0"_s },
        { "reversed chain",
            { { u"C"_s, u"Y"_s, u"B"_s }, { u"B"_s, u"N"_s, u"A"_s }, { u"A"_s, u"N"_s, u""_s } },
            false, true, { u"Folder needed sorting"_s },
            { { u"A"_s, u"B"_s, u"Y"_s }, { u"B"_s, u"C"_s, u"N"_s }, { u"C"_s, u""_s, u"N"_s } },
            u"A:Y>B B:N>C C:N>0"_s },
        // Equal display names follow SYSTEM_ID order, whatever order the rows were stored in.
        { "equal names chained by SYSTEM_ID",
            { { u"S2"_s, u"Y"_s, u"S1"_s, u"SAME"_s }, { u"S1"_s, u"N"_s, u""_s, u"SAME"_s } },
            true, true, { u"Folder needed sorting"_s },
            { { u"S1"_s, u"S2"_s, u"Y"_s }, { u"S2"_s, u""_s, u"N"_s } }, u"S1:Y>S2 S2:N>0"_s },
    };

    // One harness per library. Each case adds a fresh folder to that shared harness, so earlier
    // cases' rows sit under other PARENTs.
    for (const EngineLibrary &library : EngineHarness::libraries()) {
        EngineHarness e(library.name);
        for (const auto &c : cases) {
            // An Oracle library skips SqlServerOnly cases and any other library skips OracleOnly
            // ones.
            if (c.kinds == (library.oracle ? Kinds::SqlServerOnly : Kinds::OracleOnly))
                continue;
            SCOPED_TRACE(library.name.toStdString() + ": " + c.name);
            const Folder folder = addFolder(e, library.name, c.before, c.descendingIds);
            // Cleared after the inserts, so statements() and log() hold only what SortFolders did.
            e.clearLog();

            EXPECT_EQ(e.engine.SortFolders(folder.number, library.name), c.result);

            QStringList expected;
            // Built per library because relink's quoting of NEXT depends on the dialect.
            for (const Update &u : c.updates)
                expected << relink(library, folder, u.label, u.next, u.isFirst);
            EXPECT_EQ(updatesIn(e.statements()), expected);
            EXPECT_EQ(describe(linksOf(e, library.name, folder)), c.after);

            QStringList outcome;
            for (const QString &line : e.log())
                if (line.startsWith(u"Folder "_s) || line == u"Nothing to sort"_s)
                    outcome << line;
            // A false result must log exactly one outcome line, "Nothing to sort", whatever the
            // case lists.
            EXPECT_EQ(outcome, c.result ? c.outcome : QStringList { u"Nothing to sort"_s });

            // A second sort of the rows it left changes nothing.
            e.clearLog();
            // The return value is not checked here. Only the absence of UPDATEs shows the first
            // pass left a consistent chain.
            e.engine.SortFolders(folder.number, library.name);
            EXPECT_EQ(updatesIn(e.statements()), QStringList());
        }
    }
}

TEST(SortFolders, LogsEachStepAndReturnsToTheEntryLibrary)
{
    EngineHarness e(EngineHarness::main());
    // C stands off the chain with NEXT 0, yet the log counts 3 items and the result links it after
    // B, so the sort takes in every row of the folder.
    const Folder folder = addFolder(e, EngineHarness::oracle(),
        { { u"B"_s, u"Y"_s, u"A"_s }, { u"A"_s, u"N"_s, u""_s }, { u"C"_s, u"N"_s, u""_s } });
    e.clearLog();
    // Captions already present are skipped, so only those set during this call are compared.
    const qsizetype captionsBefore = e.h.feedback.mainWindow.captions.size();

    EXPECT_TRUE(e.engine.SortFolders(folder.number, EngineHarness::oracle()));

    const QStringList log = e.log();
    // indexOf gives -1 for a missing line, which the EXPECT_GE below reports.
    const auto at = [&](const QString &line) { return log.indexOf(line); };
    const QStringList steps = { u"Preparing to sort folders in library ORALIB"_s,
        u"1 folder(s) will be sorted"_s, u"Processing 1 folder(s)"_s, u"Sorting folder 1"_s,
        u"3 items in folder need sorting"_s, u"Folder needed sorting"_s,
        u"Finished sorting 1 folder(s)"_s };
    // Each step must appear after the one before it. Other lines may come between them.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        EXPECT_GE(at(steps[i]), 0) << steps[i].toStdString();
        if (i > 0) {
            EXPECT_LT(at(steps[i - 1]), at(steps[i])) << steps[i].toStdString();
        }
    }
    // Only two of the logged steps also become window captions, in this order.
    EXPECT_EQ(e.h.feedback.mainWindow.captions.mid(captionsBefore),
        (QStringList {
            u"Preparing to sort folders in library ORALIB"_s, u"Processing 1 folder(s)"_s }));
    // The sort switched to ORALIB, and the entry library MAINLIB is current again on return.
    EXPECT_EQ(e.currentLibrary(), EngineHarness::main());
    EXPECT_EQ(describe(linksOf(e, EngineHarness::oracle(), folder)), u"A:Y>B B:N>C C:N>0"_s);
}

// Folder number 0 asks for every folder of the library.
TEST(SortFolders, WholeLibrarySortsEveryFolderWithAHead)
{
    for (const EngineLibrary &library : EngineHarness::libraries()) {
        SCOPED_TRACE(library.name.toStdString());
        EngineHarness e(library.name);
        const Folder unsorted
            = addFolder(e, library.name, { { u"B"_s, u"Y"_s, u"A"_s }, { u"A"_s, u"N"_s, u""_s } });
        const Folder sorted
            = addFolder(e, library.name, { { u"A"_s, u"Y"_s, u"B"_s }, { u"B"_s, u"N"_s, u""_s } });
        const Folder headless
            = addFolder(e, library.name, { { u"B"_s, u"N"_s, u""_s }, { u"A"_s, u"N"_s, u""_s } });
        e.clearLog();

        EXPECT_TRUE(e.engine.SortFolders(0, library.name));

        // Only folders with an ISFIRST head count: unsorted and sorted make 2, while headless is
        // skipped and keeps its rows as stored.
        EXPECT_TRUE(e.log().contains(u"2 folder(s) will be sorted"_s));
        EXPECT_TRUE(e.log().contains(u"Finished sorting 2 folder(s)"_s));
        EXPECT_EQ(describe(linksOf(e, library.name, unsorted)), u"A:Y>B B:N>0"_s);
        EXPECT_EQ(describe(linksOf(e, library.name, sorted)), u"A:Y>B B:N>0"_s);
        EXPECT_EQ(describe(linksOf(e, library.name, headless)), u"A:N>0 B:N>0"_s);
    }
}

TEST(SortFolders, FailuresReturnFalseAndLeaveTheEntryLibraryCurrent)
{
    const struct {
        const char *name;
        std::optional<SessionFailure> failure; // none: the case's own failure
        QStringList lines; // logged one after another
        // An empty string means no library is current after the call, as in the missing library
        // object case.
        QString libraryAfter;
    } cases[] = {
        { "no session", SessionFailure::NoSession,
            { kSeparator, u"Error: CheckFusion failed on SortFolders"_s, kEquals },
            EngineHarness::oracle() },
        { "no library object", SessionFailure::NoLibraryObject,
            { u"Error: Library object not set - cannot continue"_s, kSeparator }, QString() },
        { "library cannot be made current", SessionFailure::UnknownLibrary,
            { u"Error: Unable to connect to library NOSUCHLIB for user OPERATOR"_s, kSeparator },
            EngineHarness::oracle() },
        // The trap's report follows the name line with no separator before it.
        { "a read of the SQL object raises", std::nullopt,
            { u"1 folder(s) will be sorted"_s, kSeparator, u"SortFolders:"_s,
                u"Error: #-2147467259 was generated by PCDClient.PCDSQL"_s,
                u"[DM]The connection to the database was lost while reading a result."_s, kEquals,
                kSeparator },
            EngineHarness::oracle() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder's library is current on entry, so the only reads are the sort's own.
        EngineHarness e(EngineHarness::oracle());
        const Folder folder = addFolder(
            e, EngineHarness::oracle(), { { u"B"_s, u"Y"_s, u"A"_s }, { u"A"_s, u"N"_s, u""_s } });
        // arrange returns the library name to pass, which is NOSUCHLIB in the unknown library
        // case, as its error line shows.
        QString library = EngineHarness::oracle();
        if (c.failure)
            library = e.arrange(*c.failure, library);
        else // the first read of a chain head fails
            dm::currentServer()->faults().raiseColumnValue(1);
        e.clearLog();

        EXPECT_FALSE(e.engine.SortFolders(folder.number, library));

        QStringList log = e.log();
        // The session check's line carries the moment it failed.
        for (QString &line : log)
            if (line.startsWith(u"Error: CheckFusion failed on SortFolders"_s))
                line = u"Error: CheckFusion failed on SortFolders"_s;
        EXPECT_TRUE(containsRun(log, c.lines)) << log.join(u'\n').toStdString();
        EXPECT_EQ(e.currentLibrary(), c.libraryAfter);
        // The rows still read B:Y>A and A:N>0 as inserted, so no failure relinked anything before
        // giving up.
        EXPECT_EQ(describe(linksOf(e, EngineHarness::oracle(), folder)), u"A:N>0 B:Y>A"_s);
    }
}

} // namespace
} // namespace tarnwell::testing
