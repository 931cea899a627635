#pragma once

// Workspace entries that go into a user's primary library other than the library a run converts
// in. A run notes them in its library's run ledger while it converts and writes them when it has
// converted everything; so, in every run, the entries a library receives from other libraries
// follow its own, in the order their folders were converted, whether one run converts all the
// libraries or two runs split them between them. A run that cannot write some of them (another
// run is converting the library they go to, or its database cannot be written) leaves them in the
// ledger: that run, or the next run that gets both libraries and can write there, writes them.

#include "conversion/run_ledger.h"
#include "folders/workspaces.h"
#include "services/dm_context.h"

namespace tarnwell {

class FolderEngine;

// How long a workspace entry waits for another run to let go of the library it goes to.
inline constexpr int kWorkspaceLibraryWaitMs = 3000;

// Notes entries in the run ledger of the library being converted.
class LedgerWorkspaceDeferral : public WorkspaceDeferral {
public:
    explicit LedgerWorkspaceDeferral(RunLedger &ledger);

    bool defer(const DeferredWorkspaceEntry &entry) override;
    // How many entries could not be noted so far.
    int failures() const { return m_failures; }

private:
    RunLedger &m_ledger;
    int m_failures = 0;
};

// Writes the entries noted in the ledgers of the installation's libraries, each library's in the
// order noted, where this run holds or can take the library the entry comes from. The engine's
// deferral must be off. Returns how many were left to a later run because another run holds the
// library they go to or it cannot be written.
int writeDeferredWorkspaceEntries(const DmContext &context, FolderEngine &engine);

} // namespace tarnwell
