/*
 * Tests RunLedger, a file of keyed entries kept for one library in a temporary directory. Each
 * test builds instances through the fixture, writes with record, remove or change, and reads the
 * result back with entries or find. The result is checked twice: once from the instance that
 * wrote, and once from a fresh instance that must rebuild everything from the file alone. The
 * raw-byte helpers let tests plant lines or cut-off tails directly in the file, so they can check
 * how the reader treats content no normal write produced.
 */
#include "conversion/library_run_lock.h"
#include "conversion/run_ledger.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

using Entry = RunLedger::Entry;

// Fields are joined with "|" and entries with "; " in the order entries() returns them, so one
// string comparison checks both the values and the order.
std::string describe(const std::vector<Entry> &entries)
{
    QStringList parts;
    for (const Entry &e : entries) {
        parts.append(e.key + "|" + e.name + "|" + QString::number(e.floor) + "|"
            + QString::number(e.folder) + "|" + QString::number(e.projectSid) + "|" + e.owner + "|"
            + QString::number(e.ownerSid));
    }
    return parts.join(u"; "_s).toStdString();
}

// The owner holds a tab on purpose, because the raw lines planted below separate fields with tabs.
// Every write made through this helper therefore checks that the tab survives the file.
Entry project(qint32 sid, const QString &name, qint32 floor = 0, qint32 folder = 0)
{
    return { RunLedger::projectKey(sid), name, floor, folder, sid, u"Owner\tTab"_s, 7 };
}

class RunLedgerTest : public ::testing::Test {
protected:
    // Each call builds a new instance, so a second call rereads whatever the first one wrote to
    // disk.
    RunLedger ledger() const { return RunLedger(u"Central"_s, m_dir.path()); }
    QString path() const
    {
        // The file the ledger lives in; tests delete it, append to it and compare its bytes
        // directly.
        return conversionFilePath(u"Central"_s, u".conversion.ledger"_s, m_dir.path());
    }
    QByteArray bytes() const
    {
        QFile file(path());
        // A missing or unopenable file reads as an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void appendBytes(const QByteArray &data) const
    {
        QFile file(path());
        // A failed ASSERT here only returns from this helper, but gtest still marks the test as
        // failed.
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(data), data.size());
    }

    QTemporaryDir m_dir;
};

// Each sequence of calls goes through one instance; what it ends with is the same whether that
// instance or a new one reads the file.
TEST_F(RunLedgerTest, ReplacesInPlaceAndRemovesByKey)
{
    // The cases share the fixture's directory, so the loop below deletes the file before each one.
    const struct {
        const char *name;
        std::function<void(RunLedger &)> calls;
        std::string expected;
    } cases[] = {
        { "a record replaces the one of its key where it stands",
            [](RunLedger &l) {
                l.record(project(1, u"One"_s));
                l.record(project(2, u"Two"_s));
                // The expected order keeps key 1 ahead of key 2, even though key 2 was written
                // after the first key 1.
                l.record(project(1, u"One again"_s, 40, 41));
            },
            "project 1|One again|40|41|1|Owner\tTab|7; project 2|Two|0|0|2|Owner\tTab|7" },
        { "a removed key recorded again comes last",
            [](RunLedger &l) {
                l.record({ project(1, u"One"_s), project(2, u"Two"_s) });
                l.remove(RunLedger::projectKey(1));
                l.record(project(1, u"Back"_s));
            },
            "project 2|Two|0|0|2|Owner\tTab|7; project 1|Back|0|0|1|Owner\tTab|7" },
        { "one call removing several keys, one absent and one twice",
            [](RunLedger &l) {
                l.record({ project(1, u"One"_s), project(2, u"Two"_s), project(3, u"Three"_s) });
                // Key 3 appears twice and "absent" matches nothing; neither one stops key 1 from
                // being removed.
                l.remove(QStringList { RunLedger::projectKey(3), u"absent"_s,
                    RunLedger::projectKey(1), RunLedger::projectKey(3) });
            },
            "project 2|Two|0|0|2|Owner\tTab|7" },
        { "a key recorded twice in one call is kept once, with the later values",
            [](RunLedger &l) {
                l.record({ project(5, u"First"_s), project(5, u"Second"_s) });
            },
            "project 5|Second|0|0|5|Owner\tTab|7" },
        { "one change records and removes together",
            [](RunLedger &l) {
                l.record({ project(1, u"One"_s), project(2, u"Two"_s) });
                l.change({ project(3, u"Three"_s), project(2, u"Two again"_s) },
                    { RunLedger::projectKey(1), u"absent"_s });
            },
            "project 2|Two again|0|0|2|Owner\tTab|7; project 3|Three|0|0|3|Owner\tTab|7" },
        { "names and keys with tabs, newlines and marks survive",
            [](RunLedger &l) {
                // The key and name begin with "-" and "[" and hold newlines and tabs. Those are
                // the marks the planted lines below use for removals, groups and line ends, so a
                // wrong escape would split or misread the record.
                l.record(Entry { RunLedger::rootKey(u"-\n["_s), u"]\ta\nb"_s, 3, 0, 0, u"-"_s, 0 });
            },
            "root -\n[|]\ta\nb|3|0|0|-|0" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        RunLedger writer = ledger();
        c.calls(writer);
        EXPECT_EQ(describe(writer.entries()), c.expected);
        // A fresh instance must rebuild the same list from the file alone.
        EXPECT_EQ(describe(ledger().entries()), c.expected);
    }
}

TEST_F(RunLedgerTest, FindsOnlyLiveRecordsAndLeavesNoFileOnceEmpty)
{
    RunLedger l = ledger();
    EXPECT_FALSE(l.find(RunLedger::projectKey(1)));
    ASSERT_TRUE(l.record(project(1, u"One"_s, 9)));
    ASSERT_TRUE(l.find(RunLedger::projectKey(1)));
    EXPECT_EQ(l.find(RunLedger::projectKey(1))->floor, 9);
    ASSERT_TRUE(l.remove(RunLedger::projectKey(1)));
    EXPECT_FALSE(l.find(RunLedger::projectKey(1)));
    EXPECT_FALSE(ledger().find(RunLedger::projectKey(1)));
    // Removing the last live entry deletes the file instead of leaving an empty one.
    EXPECT_FALSE(QFile::exists(path()));
}

// A kill in the middle of a write leaves its start at the end of the file. It is not a record,
// even when it happens to have seven fields, and the next write does not join it to a line.
TEST_F(RunLedgerTest, AWriteCutOffByAKillCountsForNothing)
{
    const struct {
        const char *name;
        QByteArray tail;
    } cases[] = {
        { "a record cut in its last number", "project%209\tNine\t0\t0\t9\tOwner\t12" },
        { "a record cut in its key", "proj" },
        { "a removal without its line end", "-\tproject%201" },
        { "a group without its end", "[\n-\tproject%201\nproject%209\tNine\t0\t0\t9\tOwner\t1\n" },
        { "the zeros a power cut may leave", QByteArray(16, '\0') },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        // Project 1 is written whole first; the tail is then appended after it.
        ASSERT_TRUE(ledger().record(project(1, u"One"_s)));
        appendBytes(c.tail);

        const std::string before = "project 1|One|0|0|1|Owner\tTab|7";
        // The cut-off tail is ignored and the whole record before it still reads.
        EXPECT_EQ(describe(ledger().entries()), before);

        RunLedger writer = ledger();
        // A write made after the tail must not fuse with it into a line, or project 2 would be
        // lost or misread.
        ASSERT_TRUE(writer.record(project(2, u"Two"_s)));
        const std::string after = before + "; project 2|Two|0|0|2|Owner\tTab|7";
        EXPECT_EQ(describe(writer.entries()), after);
        EXPECT_EQ(describe(ledger().entries()), after);
    }
}

// Bytes no run writes are not read as an empty ledger: the ledger cannot be read, and a write
// would lose what it holds.
TEST_F(RunLedgerTest, ALedgerThatCannotBeReadHasNoRecordsAndTakesNoWrites)
{
    // Each case appends to one valid record, so even a file that starts readable is refused once a
    // bad line follows.
    const QByteArray whole = "project%201\tOne\t0\t0\t1\tJANE\t4\n";
    QByteArray noise(512, '\0');
    // The fixed seed gives the same noise on every run.
    QRandomGenerator random(7);
    for (char &byte : noise)
        byte = char(random.bounded(256));
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        { "random bytes", noise },
        { "a line of bytes no run writes",
            whole
                + "proj\xc3\xa9"
                  "ct\n" },
        { "a record whose number is none", whole + "project%202\tTwo\t0\tx\t2\tJANE\t4\n" },
        { "a line of three fields", whole + "a\tb\tc\n" },
        { "a group's end without its start", whole + "]\n" },
        { "an unfinished line no write begins with", whole + "\x01\x02" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        appendBytes(c.content);
        RunLedger l = ledger();
        EXPECT_FALSE(l.readable());
        EXPECT_TRUE(l.entries().empty());
        EXPECT_FALSE(l.record(project(3, u"Three"_s)));
        // The removal reports true, but the byte check below shows that the file is left exactly
        // as it was.
        EXPECT_TRUE(l.remove(RunLedger::projectKey(1)));
        EXPECT_EQ(bytes(), c.content);
    }

    QFile::remove(path());
    // A directory at the ledger's path cannot be read as a file, which gives a second unreadable
    // case.
    ASSERT_TRUE(QDir().mkpath(path()));
    EXPECT_FALSE(ledger().readable());
    EXPECT_EQ(ledger().unreadableError(u"CENTRAL"_s),
        u"Error: Unable to read the run ledger "_s + QDir::toNativeSeparators(path())
            + u" of library CENTRAL - no project is converted there until the file can be read "_s
              u"or is removed"_s);
    ASSERT_TRUE(QDir().rmdir(path()));
    // With the directory gone, the absent file counts as readable again: an empty ledger.
    EXPECT_TRUE(ledger().readable());
}

// A ledger written before it was a journal is a file of whole records, one a line.
TEST_F(RunLedgerTest, ReadsAndExtendsALedgerOfWholeRecords)
{
    // Spaces and tabs inside fields are written as %20 and %09; the expected names below show them
    // decoded.
    appendBytes("pending%2012\tTwelve\t0\t0\t12\tJANE\t4\n"
                "project%2010\tTen%09x\t500\t501\t10\tJANE\t4\n"
                "root%20JANE\tJane%20Converted\t499\t0\t0\tJANE\t4\n");
    RunLedger l = ledger();
    EXPECT_EQ(describe(l.entries()),
        "pending 12|Twelve|0|0|12|JANE|4; project 10|Ten\tx|500|501|10|JANE|4; "
        "root JANE|Jane Converted|499|0|0|JANE|4");
    // The lower-case name removes the entry stored as "root JANE".
    ASSERT_TRUE(l.remove(RunLedger::rootKey(u"jane"_s)));
    // Project 10 is replaced where it stands, after pending 12, and the removed root entry is gone
    // from the file.
    ASSERT_TRUE(l.record(project(10, u"Ten"_s)));
    EXPECT_EQ(describe(ledger().entries()),
        "pending 12|Twelve|0|0|12|JANE|4; project 10|Ten|0|0|10|Owner\tTab|7");
}

// The run and whatever else reads the ledger (a batch looking for unfinished projects) hold
// instances of their own; each sees what the other wrote.
TEST_F(RunLedgerTest, AnInstanceSeesWhatAnotherWrote)
{
    RunLedger first = ledger();
    RunLedger second = ledger();
    ASSERT_TRUE(first.record(project(1, u"One"_s)));
    ASSERT_TRUE(second.find(RunLedger::projectKey(1)));
    ASSERT_TRUE(second.record(project(2, u"Two"_s)));
    ASSERT_TRUE(second.remove(RunLedger::projectKey(1)));
    // The first instance no longer finds key 1 once the second instance has removed it.
    EXPECT_FALSE(first.find(RunLedger::projectKey(1)));
    ASSERT_TRUE(first.record(project(3, u"Three"_s)));
    EXPECT_EQ(describe(second.entries()),
        "project 2|Two|0|0|2|Owner\tTab|7; project 3|Three|0|0|3|Owner\tTab|7");
}

// A long run records and removes far more than it keeps at once: the file stays near the size of
// what is live.
TEST_F(RunLedgerTest, StaysNearTheSizeOfItsLiveRecords)
{
    RunLedger l = ledger();
    std::vector<Entry> pending;
    for (qint32 sid = 1; sid <= 50; ++sid)
        pending.push_back({ RunLedger::pendingKey(sid), u"Pending"_s, 0, 0, sid, u"O"_s, 1 });
    ASSERT_TRUE(l.record(pending));
    // The size after the 50 pending entries is the baseline for the growth check.
    const qsizetype listed = bytes().size();
    // There are 900 writes in all, each record replaced once and then removed, so a file that only
    // appended would grow far past four times the baseline.
    for (qint32 sid = 1; sid <= 300; ++sid) {
        ASSERT_TRUE(l.record(project(sid, u"Working"_s, sid)));
        ASSERT_TRUE(l.record(project(sid, u"Working"_s, sid, sid + 1)));
        ASSERT_TRUE(l.remove(RunLedger::projectKey(sid)));
    }
    EXPECT_LT(bytes().size(), listed * 4);
    EXPECT_EQ(l.entries().size(), 50u);
    EXPECT_EQ(ledger().entries().size(), 50u);
    // The pending entries survive in their original order.
    EXPECT_EQ(describe(ledger().entries()), describe(pending));
}

} // namespace
} // namespace tarnwell
