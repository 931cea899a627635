#include "conversion/filing_journal.h"

#include "conversion/run_ledger.h"
#include "services/text_utils.h"

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// The record of the filing this run has under way, and that of an earlier run's filing still to
// be completed. They name no project, so the ledger's readers of projects pass them by.
const QString kFilingKey = u"filing"_s;
const QString kEarlierFilingKey = u"filing earlier"_s;

QString numberOrNothing(const std::optional<qint32> &value)
{
    return value ? formatWhole(qint64(*value)) : QString();
}

std::optional<qint32> numberOf(const QString &text)
{
    bool ok = false;
    const qint32 value = text.toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

// The filing's values in the record's name, tab-separated (the ledger encodes the name).
RunLedger::Entry entryOf(const QString &key, const PendingFiling &filing)
{
    const QStringList values { formatWhole(qint64(filing.docNumber)),
        formatWhole(qint64(filing.parent)), filing.folderLibrary, filing.documentLibrary,
        numberOrNothing(filing.lastItemRow), numberOrNothing(filing.activityMark) };
    return { key, values.join(u'\t'), 0, filing.parent, 0, QString(), 0 };
}

std::optional<PendingFiling> filingOf(const RunLedger::Entry &entry)
{
    const QStringList values = entry.name.split(u'\t');
    if (values.size() != 6)
        return std::nullopt;
    PendingFiling filing;
    filing.docNumber = numberOf(values[0]).value_or(0);
    filing.parent = numberOf(values[1]).value_or(0);
    filing.folderLibrary = values[2];
    filing.documentLibrary = values[3];
    filing.lastItemRow = numberOf(values[4]);
    filing.activityMark = numberOf(values[5]);
    if (filing.docNumber == 0 || filing.parent == 0)
        return std::nullopt;
    return filing;
}

} // namespace

LedgerFilingJournal::LedgerFilingJournal(RunLedger &ledger)
    : m_ledger(ledger)
{
    // A note moved aside by a run that stopped before completing it comes first: the other is
    // that run's own, made after.
    for (const QString &key : { kEarlierFilingKey, kFilingKey }) {
        if (const auto entry = m_ledger.find(key)) {
            m_earlier = filingOf(*entry);
            m_earlierMoved = key == kEarlierFilingKey;
            if (m_earlier)
                return;
        }
    }
}

bool LedgerFilingJournal::note(const PendingFiling &filing)
{
    std::vector<RunLedger::Entry> entries { entryOf(kFilingKey, filing) };
    if (m_earlier && !m_earlierMoved)
        entries.push_back(entryOf(kEarlierFilingKey, *m_earlier));
    if (!m_ledger.record(entries))
        return false;
    m_earlierMoved = m_earlierMoved || m_earlier.has_value();
    m_noted = true;
    return true;
}

void LedgerFilingJournal::completed()
{
    if (!m_earlier)
        return;
    m_ledger.remove(m_earlierMoved ? kEarlierFilingKey : kFilingKey);
    m_earlier.reset();
    m_earlierMoved = false;
}

void LedgerFilingJournal::forget(const QStringList &keys)
{
    QStringList gone = keys;
    if (m_noted)
        gone.append(kFilingKey);
    if (!gone.isEmpty() && m_ledger.remove(gone))
        m_noted = false;
}

} // namespace tarnwell
