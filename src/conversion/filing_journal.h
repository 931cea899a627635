#pragma once

// The filing journal of a run in one library, kept in that library's run ledger.

#include "folders/folder_engine.h"

#include <QStringList>

namespace tarnwell {

class RunLedger;

class LedgerFilingJournal : public FilingJournal {
public:
    // Reads what earlier runs left unfinished in `ledger`, which must outlive the journal.
    explicit LedgerFilingJournal(RunLedger &ledger);

    bool note(const PendingFiling &filing) override;
    std::optional<PendingFiling> unfinished(const PendingFiling &item) const override;
    void completed(const PendingFiling &item) override;
    bool noteOwnTrustees(const PendingFiling &item) override;
    // Drops this run's note of its last filing, whose work is done or reported by now, together
    // with the records named by `keys`, in one write.
    void forget(const QStringList &keys);

private:
    struct Noted {
        QString key;
        PendingFiling filing;
    };
    // The keys of the earlier notes of `item`'s filing.
    QStringList earlierKeysOf(const PendingFiling &item) const;
    void dropEarlier(const PendingFiling &item);

    RunLedger &m_ledger;
    // The notes earlier runs left, each under a key of its own, in the order read: of two notes
    // of one item the later is the newer.
    std::vector<Noted> m_earlier;
    QString m_noted; // the key of this run's note of its last filing, until it is forgotten
};

} // namespace tarnwell
