// The options as start-up reads them from the settings.

#include "services/options.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

// A stored text may hold any number; reading it rounds it without squeezing it into an int.
TEST(Options, StoredValueIsTheRoundedNumber)
{
    const struct {
        const char *text;
        double value;
    } cases[]
        = { { "3e9", 3e9 }, { "-1e300", -1e300 }, { "2.5", 2 }, { "-0.6", -1 }, { "abc", 0 } };
    for (const auto &c : cases)
        EXPECT_EQ(Options::storedValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

} // namespace
} // namespace tarnwell
