// A run's scope: the commands it locks and the cancel request it arms.

#include "conversion/run_control.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarnwell {
namespace {

class CountingCommands final : public RunCommands {
public:
    void lockCommandsForRun() override { ++locks; }
    void unlockCommandsAfterRun() override { ++unlocks; }
    int locks = 0;
    int unlocks = 0;
};

TEST(RunScope, NestedScopesLockTheCommandsOnceUntilTheOutermostEnds)
{
    CountingCommands commands;
    RunControl runs(&commands);
    EXPECT_FALSE(runs.active());
    {
        RunScope outer(runs);
        {
            RunScope inner(runs);
            EXPECT_TRUE(runs.active());
        }
        EXPECT_TRUE(runs.active());
        EXPECT_EQ(commands.unlocks, 0);
    }
    EXPECT_FALSE(runs.active());
    EXPECT_EQ(commands.locks, 1);
    EXPECT_EQ(commands.unlocks, 1);
}

// The Exit button asks a run to stop only while its scope is armed; the scope's end, however the
// run ended, leaves no request for the next run.
TEST(RunScope, ACancelIsAskedOnlyWhileArmedAndEndsWithTheScope)
{
    RunControl runs;
    CancellationToken &token = runs.cancellation();
    EXPECT_FALSE(token.requestCancel());
    try {
        RunScope run(runs);
        EXPECT_FALSE(token.requestCancel());
        run.armCancel();
        EXPECT_TRUE(token.IsProcessing());
        EXPECT_TRUE(token.requestCancel());
        EXPECT_TRUE(run.CancelRequested());
        EXPECT_FALSE(token.requestCancel()); // the second press is not a cancel
        throw std::runtime_error("the run failed");
    } catch (const std::runtime_error &) {
        EXPECT_FALSE(runs.active());
    }
    EXPECT_FALSE(token.IsProcessing());
    EXPECT_FALSE(token.CancelRequested());

    RunScope run(runs);
    run.armCancel();
    run.disarmCancel();
    EXPECT_FALSE(token.requestCancel());
}

} // namespace
} // namespace tarnwell
