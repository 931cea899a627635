#include "conversion/filing_journal.h"

#include "conversion/run_ledger.h"
#include "services/text_utils.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// A note is kept under "filing " and the item it names, so that the notes of several items, left
// by runs that stopped one after another, stand side by side. They name no project, so the
// ledger's readers of projects pass them by. Earlier builds kept one note under "filing" and
// moved it to "filing earlier" once the next run noted a filing of its own; both are still read.
const QString kNotePrefix = u"filing "_s;
const QString kOldNoteKey = u"filing"_s;
const QString kOldEarlierNoteKey = u"filing earlier"_s;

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

// Any character may be in a library name: each value is percent-encoded, so the blanks between
// them are the only ones.
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString itemPart(const PendingFiling &filing)
{
    return formatWhole(qint64(filing.docNumber)) + u' ' + formatWhole(qint64(filing.parent)) + u' '
        + encoded(filing.folderLibrary) + u' ' + encoded(filing.documentLibrary);
}

QString keyOf(const PendingFiling &filing)
{
    return kNotePrefix + itemPart(filing);
}

bool isNoteKey(const QString &key)
{
    return key == kOldNoteKey || key.startsWith(kNotePrefix);
}

// The item's own trustee rows come last, two values each.
RunLedger::Entry entryOf(const PendingFiling &filing)
{
    QString name = itemPart(filing) + u' ' + numberOrNothing(filing.lastItemRow) + u' '
        + numberOrNothing(filing.activityMark);
    for (const PendingFiling::TrusteeRow &row : filing.ownTrustees) {
        name += u' ' + formatWhole(qint64(row.personOrGroup)) + u' '
            + formatWhole(qint64(row.rights));
    }
    return { keyOf(filing), name, 0, filing.parent, 0, QString(), 0 };
}

std::optional<PendingFiling> filingOf(const RunLedger::Entry &entry)
{
    // Earlier builds joined the values, not encoded, with tabs.
    const bool old = entry.name.contains(u'\t');
    QStringList values = entry.name.split(old ? u'\t' : u' ');
    if (values.size() < 6 || values.size() % 2 != 0)
        return std::nullopt;
    if (!old) {
        for (QString &value : values)
            value = QUrl::fromPercentEncoding(value.toLatin1());
    }
    PendingFiling filing;
    filing.docNumber = numberOf(values[0]).value_or(0);
    filing.parent = numberOf(values[1]).value_or(0);
    filing.folderLibrary = values[2];
    filing.documentLibrary = values[3];
    filing.lastItemRow = numberOf(values[4]);
    filing.activityMark = numberOf(values[5]);
    for (qsizetype i = 6; i < values.size(); i += 2) {
        const std::optional<qint32> trustee = numberOf(values[i]);
        const std::optional<qint32> rights = numberOf(values[i + 1]);
        if (!trustee || !rights)
            return std::nullopt;
        filing.ownTrustees.push_back({ *trustee, *rights });
    }
    if (filing.docNumber == 0 || filing.parent == 0)
        return std::nullopt;
    return filing;
}

} // namespace

LedgerFilingJournal::LedgerFilingJournal(RunLedger &ledger)
    : m_ledger(ledger)
{
    for (const RunLedger::Entry &entry : m_ledger.entries()) {
        if (!isNoteKey(entry.key))
            continue;
        if (const std::optional<PendingFiling> filing = filingOf(entry))
            m_earlier.push_back({ entry.key, *filing });
    }
    // An earlier build's moved note is older than the note that run made after moving it.
    std::stable_partition(m_earlier.begin(), m_earlier.end(),
        [](const Noted &noted) { return noted.key == kOldEarlierNoteKey; });
}

QStringList LedgerFilingJournal::earlierKeysOf(const PendingFiling &item) const
{
    QStringList keys;
    for (const Noted &noted : m_earlier) {
        if (noted.filing.sameItem(item))
            keys.append(noted.key);
    }
    return keys;
}

void LedgerFilingJournal::dropEarlier(const PendingFiling &item)
{
    std::erase_if(m_earlier, [&](const Noted &noted) { return noted.filing.sameItem(item); });
}

// An earlier note of the same item is void once the item is filed anew: completed later, it would
// redo the follow-ups with the marks of a filing that never took place.
bool LedgerFilingJournal::note(const PendingFiling &filing)
{
    const RunLedger::Entry entry = entryOf(filing);
    QStringList gone = earlierKeysOf(filing);
    if (!m_noted.isEmpty())
        gone.append(m_noted);
    gone.removeAll(entry.key);
    if (!m_ledger.change({ entry }, gone))
        return false;
    dropEarlier(filing);
    m_noted = entry.key;
    return true;
}

std::optional<PendingFiling> LedgerFilingJournal::unfinished(const PendingFiling &item) const
{
    const auto newest = std::find_if(m_earlier.rbegin(), m_earlier.rend(),
        [&](const Noted &noted) { return noted.filing.sameItem(item); });
    return newest == m_earlier.rend() ? std::nullopt : std::optional(newest->filing);
}

void LedgerFilingJournal::completed(const PendingFiling &item)
{
    if (m_ledger.remove(earlierKeysOf(item)))
        dropEarlier(item);
}

bool LedgerFilingJournal::noteOwnTrustees(const PendingFiling &item)
{
    // An earlier run's filing that this run completes now, else this run's own.
    const auto earlier = std::find_if(m_earlier.rbegin(), m_earlier.rend(),
        [&](const Noted &noted) { return noted.filing.sameItem(item); });
    Noted noted;
    if (earlier != m_earlier.rend()) {
        noted = *earlier;
    } else if (!m_noted.isEmpty() && m_noted == keyOf(item)) {
        const std::optional<RunLedger::Entry> entry = m_ledger.find(m_noted);
        const std::optional<PendingFiling> filing = entry ? filingOf(*entry) : std::nullopt;
        if (!filing)
            return false;
        noted = { m_noted, *filing };
    } else {
        // No filing of the item is under way: no later run completes one.
        return true;
    }
    noted.filing.ownTrustees = item.ownTrustees;
    RunLedger::Entry entry = entryOf(noted.filing);
    entry.key = noted.key;
    if (!m_ledger.record(entry))
        return false;
    if (earlier != m_earlier.rend())
        earlier->filing = noted.filing;
    return true;
}

void LedgerFilingJournal::forget(const QStringList &keys)
{
    QStringList gone = keys;
    if (!m_noted.isEmpty())
        gone.append(m_noted);
    if (m_ledger.remove(gone))
        m_noted.clear();
}

} // namespace tarnwell
