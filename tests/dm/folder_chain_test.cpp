// The end of a folder's chain, where a save appends the items it files: the same row the chain's
// full read (readChain) ends its first head's chain at, however the folder's rows are linked.

#include "common/dm_fixture.h"
#include "dm/dm_objects_detail.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// A FOLDER_ITEM row: folder 7 unless said otherwise; NULL written as an invalid value.
struct Item {
    qint32 id;
    // ISFIRST as stored. A row heads a chain when this value, trimmed of blanks, tabs and
    // non-breaking spaces, is a single Y in either case. YES, Y Y, an empty text and NULL are not
    // heads.
    QVariant isFirst;
    // The SYSTEM_ID of the following row. 0, NULL, an id with no row, or a row in another folder
    // all end the chain there.
    QVariant next;
    QString name; // the display name, which orders the folder's index
    qint32 parent = 7;
};

struct ChainCase {
    const char *what;
    std::vector<Item> items;
    qint32 tail; // 0: no head
};

class FolderChainTail : public ::testing::Test {
protected:
    // The body runs after both dm and session are built, even though session is declared later, so
    // the session can be pointed at the fixture's server here.
    FolderChainTail() { session->server = dm.server(); }

    // Two libraries of one installation, with engine codes 1 and 2, the second kept under the
    // owner DOCS2, so each case runs on both kinds.
    dmtest::DmFixture dm { { { "SQLLIB", 1 }, { "ORALIB", 2, "DOCS2" } } };

    // chainTail and readChain's tail of folder 7 after the folder items are replaced by `items`.
    // Replaces the folder items of `library` by `items`.
    void fill(const QString &library, const std::vector<Item> &items)
    {
        // Only SQLLIB keeps its tables under DOCSADM. Any other name is taken to be the DOCS2
        // library.
        const QString table = library == QLatin1String("SQLLIB")
            ? QStringLiteral("DOCSADM.FOLDER_ITEM")
            : QStringLiteral("DOCS2.FOLDER_ITEM");
        // Every row goes, not only folder 7's, so rows left by an earlier case cannot join a
        // chain.
        dm.exec(library, QStringLiteral("DELETE FROM %1").arg(table));
        for (const Item &i : items)
            dm.rows(library,
                QStringLiteral("INSERT INTO %1 (SYSTEM_ID, PARENT, DISPLAYNAME, ISFIRST, \"NEXT\") "
                               "VALUES (?1, ?2, ?3, ?4, ?5)")
                    .arg(table),
                { i.id, i.parent, i.name, i.isFirst, i.next });
    }

    // Fills the folder, then asks both readers on one connection. chainTail's tail and empty flag
    // must match readChain's tail and whether it listed any row at all. The no-head cases still
    // list their rows, so empty means no rows, not no head. An expected tail is checked only when
    // one is given.
    void check(const QString &library, const std::vector<Item> &items, const std::string &what,
        std::optional<qint32> expected = {})
    {
        fill(library, items);
        const dm::detail::LibrarySql sql(*session, session->indexOf(library), "test");
        bool empty = false;
        const qint32 tail = dm::detail::chainTail(sql, 7, &empty);
        const dm::detail::Chain chain = dm::detail::readChain(sql, 7);
        EXPECT_EQ(tail, chain.tail) << library.toStdString() << ": " << what;
        EXPECT_EQ(empty, chain.rows.empty()) << library.toStdString() << ": " << what;
        if (expected) {
            EXPECT_EQ(tail, *expected) << library.toStdString() << ": " << what;
        }
    }

    std::shared_ptr<dm::detail::Session> session = std::make_shared<dm::detail::Session>();
};

TEST_F(FolderChainTail, IsWhereTheFirstHeadsChainEnds)
{
    const QVariant null;
    // In the self-linked case, row 10 points back to itself, so its chain stops at once and 11
    // stays unreached. In the lower-case case, 11 is the head and leads to 10, and 10 leads back
    // to 11, so the tail is 10.
    const ChainCase cases[] = {
        { "an empty folder", {}, 0 },
        { "one row", { { 10, "Y", 0, "A" } }, 10 },
        { "a chain in display order",
            { { 10, "Y", 11, "A" }, { 11, "N", 12, "B" }, { 12, "N", 0, "C" } }, 12 },
        { "a chain against display order",
            { { 10, "Y", 11, "C" }, { 11, "N", 12, "B" }, { 12, "N", 0, "A" } }, 12 },
        { "the chain in display order but the head",
            { { 12, "Y", 10, "C" }, { 10, "N", 11, "A" }, { 11, "N", 0, "B" } }, 11 },
        { "two heads: the lower SYSTEM_ID's chain, though it sorts last",
            { { 20, "Y", 21, "A" }, { 21, "N", 0, "B" }, { 10, "Y", 11, "C" },
                { 11, "N", 0, "D" } },
            11 },
        { "a cycle back to the head",
            { { 10, "Y", 11, "A" }, { 11, "N", 12, "B" }, { 12, "N", 10, "C" } }, 12 },
        { "a cycle in the middle",
            { { 10, "Y", 11, "A" }, { 11, "N", 12, "B" }, { 12, "N", 11, "C" } }, 12 },
        { "the head linked to itself", { { 10, "Y", 10, "A" }, { 11, "N", 0, "B" } }, 10 },
        { "a link into another folder",
            { { 10, "Y", 11, "A" }, { 11, "N", 30, "B" }, { 12, "N", 0, "C" },
                { 30, "N", 12, "D", 8 } },
            11 },
        { "a link to no row", { { 10, "Y", 999, "A" }, { 11, "N", 0, "B" } }, 10 },
        { "the head marked in lower case with blanks",
            { { 10, "N", 11, "A" }, { 11, " y ", 10, "B" } }, 10 },
        { "heads marked with other blanks and tabs",
            { { 10, QString::fromUtf8("\u00a0Y\t"), 11, "A" }, { 11, "N", 0, "B" } }, 11 },
        { "marks that are not a head",
            { { 10, "YES", 11, "A" }, { 11, "N", 0, "B" }, { 12, "", 0, "C" }, { 13, null, 0, "D" },
                { 14, "Y Y", 0, "E" } },
            0 },
        { "no head", { { 10, "N", 11, "A" }, { 11, "N", 0, "B" } }, 0 },
        { "NULL links and names",
            { { 10, null, null, "A" }, { 11, "Y", 12, QString() }, { 12, "N", null, "B" } }, 12 },
    };
    // Each case runs on both libraries, whose kinds differ.
    for (const QString library : { "SQLLIB", "ORALIB" })
        for (const ChainCase &c : cases)
            check(library, c.items, c.what, c.tail);
}

// The full read, as a folder's item list shows it: the first head's chain, then each later head's
// chain, then the rows no chain reaches, each group in SYSTEM_ID order where a link does not lead.
TEST_F(FolderChainTail, TheFullReadListsEachHeadsChainThenTheRest)
{
    struct OrderCase {
        const char *what;
        std::vector<Item> items;
        std::vector<qint32> order;
        qint32 tail;
    };
    // In the unreached-rows case, head 15 leads to 11, whose link 0 ends the chain, so the tail is
    // 11. Then 12 and 20 follow by SYSTEM_ID; 20's link to 15 leads nowhere new, since 15 was
    // already read.
    const OrderCase cases[] = {
        { "a chain against display order",
            { { 10, "Y", 11, "C" }, { 11, "N", 12, "B" }, { 12, "N", 0, "A" } }, { 10, 11, 12 },
            12 },
        { "two heads, the later one read first",
            { { 20, "Y", 21, "A" }, { 21, "N", 0, "B" }, { 10, "Y", 11, "C" },
                { 11, "N", 0, "D" } },
            { 10, 11, 20, 21 }, 11 },
        { "a cycle in the middle",
            { { 10, "Y", 11, "A" }, { 11, "N", 12, "B" }, { 12, "N", 11, "C" } }, { 10, 11, 12 },
            12 },
        { "a link into another folder leaves the rest unreached",
            { { 10, "Y", 11, "A" }, { 11, "N", 30, "B" }, { 12, "N", 0, "C" },
                { 30, "N", 12, "D", 8 } },
            { 10, 11, 12 }, 11 },
        { "unreached rows after the chain, by SYSTEM_ID",
            { { 20, "N", 15, "A" }, { 15, "Y", 11, "B" }, { 12, "N", 0, "C" },
                { 11, "N", 0, "D" } },
            { 15, 11, 12, 20 }, 11 },
        { "no head", { { 11, "N", 0, "A" }, { 10, "N", 11, "B" } }, { 10, 11 }, 0 },
    };
    for (const QString library : { "SQLLIB", "ORALIB" }) {
        for (const OrderCase &c : cases) {
            fill(library, c.items);
            const dm::detail::LibrarySql sql(*session, session->indexOf(library), "test");
            const dm::detail::Chain chain = dm::detail::readChain(sql, 7);
            std::vector<qint32> order;
            // Each listed row must carry its stored name and link. A NULL link reads back as 0,
            // which is what toInt gives for an invalid QVariant.
            for (const dm::detail::ChainRow &row : chain.rows) {
                order.push_back(row.id);
                const auto item = std::find_if(
                    c.items.begin(), c.items.end(), [&](const Item &i) { return i.id == row.id; });
                ASSERT_NE(item, c.items.end());
                EXPECT_EQ(row.displayName, item->name) << c.what;
                EXPECT_EQ(row.next, item->next.toInt()) << c.what;
            }
            EXPECT_EQ(order, c.order) << library.toStdString() << ": " << c.what;
            EXPECT_EQ(chain.tail, c.tail) << library.toStdString() << ": " << c.what;
        }
    }
}

// Folders linked at random, each compared with the chain's full read.
TEST_F(FolderChainTail, AgreesWithTheFullReadOnRandomLinks)
{
    // A fixed seed, so every run builds the same 300 folders.
    QRandomGenerator random(22);
    const QVariant marks[] = { "Y", "N", "y", " Y", "n", QVariant(), "", "YN" };
    for (int round = 0; round < 300; ++round) {
        // Up to seven draws per folder. An id drawn twice is skipped, so a folder may hold fewer
        // rows, or none.
        const int size = int(random.bounded(8));
        std::vector<Item> items;
        for (int i = 0; i < size; ++i) {
            const qint32 id = 10 + qint32(random.bounded(30));
            if (std::any_of(
                    items.begin(), items.end(), [&](const Item &it) { return it.id == id; }))
                continue;
            // One link in ten is 0, one in ten is NULL and one in ten is the missing row 999. The
            // rest draw from the same id range as the rows, so a link may lead to a row, to no
            // row, or out of the folder.
            const int link = int(random.bounded(10));
            const QVariant next = link == 0 ? QVariant(0)
                : link == 1                 ? QVariant()
                : link == 2                 ? QVariant(999)
                                            : QVariant(10 + qint32(random.bounded(30)));
            // About one row in six is put in folder 8, which gives links that leave folder 7.
            items.push_back({ id, marks[random.bounded(8)], next,
                QString(QChar(u'A' + char16_t(random.bounded(26)))),
                random.bounded(6) == 0 ? 8 : 7 });
        }
        // No expected tail is given, so only the agreement of the two readers is checked. The
        // library alternates by round.
        check(round % 2 ? "SQLLIB" : "ORALIB", items, "round " + std::to_string(round));
    }
}

} // namespace
