#include "conversion/list_runner.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

// A root-folder entry is a display name, " [#", the folder number and "]"; the display name is
// the operator's own text and may hold " [#" itself.
TEST(RootFolderNumber, IsTheNumberOfTheEntrysLastMarker)
{
    const struct {
        QString entry;
        std::optional<qint32> number;
    } cases[] = {
        { u"Client Matters [#12]"_s, 12 },
        { u"Box [#7] archive [#31]"_s, 31 },
        { u"Odd [# name [#5]"_s, 5 },
        { u"*** NO ROOT FOLDERS ***"_s, std::nullopt },
        { QString(), std::nullopt },
        { u"Huge [#99999999999]"_s, 2147483647 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(rootFolderNumber(c.entry), c.number) << c.entry.toStdString();
}

} // namespace
} // namespace tarnwell
