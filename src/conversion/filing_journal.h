#pragma once

// The filing journal of a run in one library, kept in that library's run ledger.

#include "folders/folder_engine.h"

#include <QStringList>

namespace tarnwell {

class RunLedger;

class LedgerFilingJournal : public FilingJournal {
public:
    // Reads what an earlier run left unfinished in `ledger`, which must outlive the journal.
    explicit LedgerFilingJournal(RunLedger &ledger);

    bool note(const PendingFiling &filing) override;
    std::optional<PendingFiling> unfinished() const override { return m_earlier; }
    void completed() override;
    // Drops this run's note of its last filing, whose work is done or reported by now, together
    // with the records named by `keys`, in one write.
    void forget(const QStringList &keys);

private:
    RunLedger &m_ledger;
    std::optional<PendingFiling> m_earlier;
    // Where the earlier run's note is kept: under this run's key until this run notes a filing
    // of its own, then under a key of its own.
    bool m_earlierMoved = false;
    bool m_noted = false;
};

} // namespace tarnwell
