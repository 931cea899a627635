#include "conversion/filing_journal.h"
#include "conversion/library_run_lock.h"
#include "conversion/run_ledger.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

PendingFiling filing(qint32 docNumber, std::optional<qint32> mark,
    const QString &folderLibrary = u"CENTRAL"_s, const QString &documentLibrary = u"CENTRAL"_s)
{
    return { docNumber, 900, folderLibrary, documentLibrary, mark, mark, {} };
}

std::string describe(const std::optional<PendingFiling> &f)
{
    if (!f)
        return "none";
    const auto number
        = [](const std::optional<qint32> &n) { return n ? QString::number(*n) : u"-"_s; };
    return (QString::number(f->docNumber) + u"|"_s + QString::number(f->parent) + u"|"_s
        + f->folderLibrary + u"|"_s + f->documentLibrary + u"|"_s + number(f->lastItemRow) + u"|"_s
        + number(f->activityMark))
        .toStdString();
}

// Each run reads the ledger afresh through a journal of its own; a run that is killed leaves its
// journal without forgetting anything.
class FilingJournalTest : public ::testing::Test {
protected:
    struct Run {
        explicit Run(const QString &folder)
            : ledger(u"CENTRAL"_s, folder)
            , journal(ledger)
        {
        }
        RunLedger ledger;
        LedgerFilingJournal journal;
    };
    std::unique_ptr<Run> run() const { return std::make_unique<Run>(m_dir.path()); }
    QString path() const
    {
        return conversionFilePath(u"CENTRAL"_s, u".conversion.ledger"_s, m_dir.path());
    }

    QTemporaryDir m_dir;
};

// Runs killed one after another, each after noting a filing: what the next run finds noted for
// each item.
TEST_F(FilingJournalTest, EachItemKeepsItsNewestNoteUntilItIsCompleted)
{
    const PendingFiling a = filing(1, 10);
    const PendingFiling b = filing(2, 20);
    const struct {
        const char *name;
        std::vector<std::vector<PendingFiling>> killedRuns; // the notes of each killed run
        std::string expectedA;
        std::string expectedB;
    } cases[] = {
        { "an item noted by an earlier run and filed anew, then the next item",
            { { a }, { filing(1, 11), b } }, "none", "2|900|CENTRAL|CENTRAL|20|20" },
        { "an item noted again by the next run: the older note is void",
            { { a }, { filing(1, 11) } }, "1|900|CENTRAL|CENTRAL|11|11", "none" },
        { "two items left by two runs", { { a }, { b } }, "1|900|CENTRAL|CENTRAL|10|10",
            "2|900|CENTRAL|CENTRAL|20|20" },
        { "three runs, the first item noted by the first and the last",
            { { a }, { b }, { filing(1, 12) } }, "1|900|CENTRAL|CENTRAL|12|12",
            "2|900|CENTRAL|CENTRAL|20|20" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        for (const std::vector<PendingFiling> &notes : c.killedRuns) {
            const auto killed = run();
            for (const PendingFiling &note : notes)
                ASSERT_TRUE(killed->journal.note(note));
        }
        const auto next = run();
        EXPECT_EQ(describe(next->journal.unfinished(filing(1, std::nullopt))), c.expectedA);
        EXPECT_EQ(describe(next->journal.unfinished(filing(2, std::nullopt))), c.expectedB);
        // Completed, an item's note is gone for good; the other item's stays.
        next->journal.completed(a);
        EXPECT_EQ(describe(next->journal.unfinished(a)), "none");
        const auto after = run();
        EXPECT_EQ(describe(after->journal.unfinished(a)), "none");
        EXPECT_EQ(describe(after->journal.unfinished(b)), c.expectedB);
    }
}

// A run's own note goes once its project is done, or when it notes its next filing; the notes of
// earlier runs stay until their items are completed or filed anew.
TEST_F(FilingJournalTest, ARunForgetsOnlyItsOwnNote)
{
    run()->journal.note(filing(1, 10));
    {
        const auto second = run();
        ASSERT_TRUE(second->journal.note(filing(2, 20)));
        ASSERT_TRUE(second->journal.note(filing(3, 30)));
        second->journal.forget({});
        EXPECT_EQ(second->ledger.entries().size(), 1u);
    }
    const auto third = run();
    EXPECT_EQ(describe(third->journal.unfinished(filing(1, 0))), "1|900|CENTRAL|CENTRAL|10|10");
    EXPECT_EQ(describe(third->journal.unfinished(filing(2, 0))), "none");
    EXPECT_EQ(describe(third->journal.unfinished(filing(3, 0))), "none");
    third->journal.completed(filing(1, 0));
    EXPECT_FALSE(QFile::exists(path()));
}

// Library names are the user's: any character may be in them.
TEST_F(FilingJournalTest, ANoteKeepsLibraryNamesAsTheyAre)
{
    for (const QString &name :
        { u"Cen\ttral"_s, u"Two words"_s, u"50%20off"_s, u"Zürich\n"_s, u" "_s }) {
        SCOPED_TRACE(name.toStdString());
        QFile::remove(path());
        const PendingFiling noted = filing(4, std::nullopt, name, u"ARCHIVE"_s);
        ASSERT_TRUE(run()->journal.note(noted));
        EXPECT_EQ(describe(run()->journal.unfinished(noted)), describe(noted));
        EXPECT_EQ(describe(run()->journal.unfinished(filing(4, 0, u"ARCHIVE"_s, name))), "none");
    }
}

// An earlier build kept one note under "filing", moved to "filing earlier" when the next run noted
// its own, both with their values joined by tabs.
TEST_F(FilingJournalTest, ReadsTheNotesOfAnEarlierBuild)
{
    const auto oldNote = [](const QString &key, const QString &values) {
        return RunLedger::Entry { key, values, 0, 900, 0, QString(), 0 };
    };
    RunLedger(u"CENTRAL"_s, m_dir.path())
        .record({ oldNote(u"filing"_s, u"1\t900\tCENTRAL\tARCHIVE\t\t12"_s),
            oldNote(u"filing earlier"_s, u"1\t900\tCENTRAL\tARCHIVE\t5\t11"_s),
            oldNote(u"project 3"_s, u"Three"_s) });
    const auto next = run();
    const PendingFiling item = filing(1, 0, u"CENTRAL"_s, u"ARCHIVE"_s);
    EXPECT_EQ(describe(next->journal.unfinished(item)), "1|900|CENTRAL|ARCHIVE|-|12");
    next->journal.completed(item);
    EXPECT_EQ(describe(run()->journal.unfinished(item)), "none");
    ASSERT_EQ(next->ledger.entries().size(), 1u);
    EXPECT_EQ(next->ledger.entries()[0].key, u"project 3"_s);
}

// An item's own trustee rows go with the note of its filing, this run's or an earlier run's that
// this run completes, and a run that reads the ledger afresh finds them there.
TEST_F(FilingJournalTest, ANoteKeepsTheItemsOwnTrusteeRows)
{
    const auto rows = [](const std::optional<PendingFiling> &f) {
        if (!f)
            return std::string("none");
        QStringList parts;
        for (const PendingFiling::TrusteeRow &row : f->ownTrustees)
            parts << QString::number(row.personOrGroup) + u":"_s + QString::number(row.rights);
        return parts.join(u' ').toStdString();
    };
    PendingFiling item = filing(1, 10);
    {
        const auto killed = run();
        ASSERT_TRUE(killed->journal.note(item));
        item.ownTrustees = { { 7, 63 }, { 0, 1 } };
        ASSERT_TRUE(killed->journal.noteOwnTrustees(item));
        // No filing of that item is under way: nothing is noted.
        PendingFiling other = filing(2, 20);
        other.ownTrustees = { { 7, 63 } };
        ASSERT_TRUE(killed->journal.noteOwnTrustees(other));
        EXPECT_EQ(killed->ledger.entries().size(), 1u);
    }
    const auto next = run();
    EXPECT_EQ(describe(next->journal.unfinished(item)), "1|900|CENTRAL|CENTRAL|10|10");
    EXPECT_EQ(rows(next->journal.unfinished(item)), "7:63 0:1");
    // Noted again while the next run completes the filing.
    item.ownTrustees = { { 9, 7 } };
    ASSERT_TRUE(next->journal.noteOwnTrustees(item));
    EXPECT_EQ(rows(run()->journal.unfinished(item)), "9:7");
    next->journal.completed(item);
    EXPECT_EQ(rows(run()->journal.unfinished(item)), "none");
}

} // namespace
} // namespace tarnwell
