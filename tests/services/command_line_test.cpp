/*
 * Table-driven tests of how CommandLine splits the program's arguments. Each SwitchCase holds the
 * arguments and what is expected back: the rejoined text, the switches on and off, the /W value
 * and the batch file name, and one parameterised test checks all of these. The tables expect the
 * text upper-cased and joined with blanks. They expect the batch file name cut out of that text
 * with its case kept. A second, smaller table checks libraryValue on its own.
 */
#include "services/command_line.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

struct SwitchCase {
    const char *name;
    QStringList arguments;
    QString text;
    QString on; // switches expected on, as one string ("/W/X")
    QString off; // switches expected off
    QString workspace;
    QString batchFile;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const SwitchCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture adds nothing; it exists so TEST_P can take SwitchCase values from the table below.
class CommandLineSwitches : public testing::TestWithParam<SwitchCase> { };

TEST_P(CommandLineSwitches, TextSwitchesAndValues)
{
    const SwitchCase &c = GetParam();
    const CommandLine line(c.arguments);
    EXPECT_EQ(line.text(), c.text);
    // on and off are read two characters at a time, so "/W/X" checks /W, then /X; a trailing odd
    // character is never checked.
    for (qsizetype i = 0; i + 1 < c.on.size(); i += 2)
        EXPECT_TRUE(line.hasSwitch(c.on.mid(i, 2))) << c.on.mid(i, 2).toStdString();
    for (qsizetype i = 0; i + 1 < c.off.size(); i += 2)
        EXPECT_FALSE(line.hasSwitch(c.off.mid(i, 2))) << c.off.mid(i, 2).toStdString();
    // An absent /W and a bare /W both give an empty value here, as the Empty and
    // WorkspaceWithoutValue rows show.
    EXPECT_EQ(line.switchValue(QStringLiteral("/W")), c.workspace);
    EXPECT_EQ(line.batchFileName(), c.batchFile);
}

// The last argument names each instance after its case, so case names must stay unique and valid
// as gtest test names.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineSwitches,
    testing::Values(SwitchCase { "Empty", {}, "", "", "/F/L/P/W/E/G/S/X", "", "" },
        SwitchCase { "WorkspaceWithBlankAndX", { "/w=My", "Space", "/x" }, "/W=MY SPACE /X", "/W/X",
            "/S/G", "MY SPACE", "" },
        SwitchCase { "WorkspaceWithoutValue", { "/W" }, "/W", "/W", "/X", "", "" },
        SwitchCase {
            "WorkspaceCutAtNextSwitchAlsoTicksIt", { "/W=/S" }, "/W=/S", "/W/S", "", "", "" },
        SwitchCase { "WorkspaceQuotesAndApostrophesRemoved", { "/W=\"Bob's", "Desk\"" },
            "/W=\"BOB'S DESK\"", "/W", "", "BOBS DESK", "" },
        SwitchCase { "LongerWordCountsAsSwitch", { "/XYZ" }, "/XYZ", "/X", "/W", "", "" },
        SwitchCase { "LeadingAndTrailingBlanksDropped", { "  /g ", " /e  " }, "/G   /E", "/G/E",
            "/X", "", "" },
        SwitchCase { "BatchFileAfterStandaloneSwitch", { "/F", "/srv/batch/users.txt", "/X" },
            "/F /X", "/F/X", "/S/B", "", "/srv/batch/users.txt" },
        SwitchCase { "BatchFileInSameArgument", { "/g", "/f=/Srv/Batch Files/Users.txt", "/x" },
            "/G /F /X", "/F/G/X", "/S/B", "", "/Srv/Batch Files/Users.txt" },
        SwitchCase { "BatchFileEqualsThenNextArgument", { "/F=", " /home/ann/list.txt " }, "/F",
            "/F", "/L", "", "/home/ann/list.txt" },
        SwitchCase { "BatchFileGluedToSwitch", { "/Fusers.txt" }, "/F", "/F", "", "", "users.txt" },
        SwitchCase { "BatchFileWithoutValue", { "/X", "/F" }, "/X /F", "/F/X", "", "", "" },
        SwitchCase { "BatchFileQuotesRemoved", { "/F", "\"/data/users.txt\"" }, "/F", "/F", "", "",
            "/data/users.txt" },
        SwitchCase { "WorkspaceBeforeBatchFile", { "/W=Team", "/F", "/srv/w/p.txt" }, "/W=TEAM /F",
            "/W/F", "/P", "TEAM", "/srv/w/p.txt" },
        SwitchCase { "OnlyFirstBatchSwitchTakesAValue", { "/F", "/a/first.txt", "/F", "/Second" },
            "/F /F /SECOND", "/F/S", "", "", "/a/first.txt" }),
    [](const testing::TestParamInfo<SwitchCase> &info) { return std::string(info.param.name); });

struct LibraryCase {
    QStringList arguments;
    QString library;
};

TEST(CommandLineLibrary, ValueRule)
{
    // The rows expect a lone dash and equals sign before the value to be skipped, and only the
    // first word after them kept: "Lib" is dropped, and "/L=-=Second" gives SECOND.
    const LibraryCase cases[] = {
        { { "/L=Main" }, "MAIN" },
        { { "/l", "-", "=", "Main", "Lib" }, "MAIN" },
        { { "/L=-=Second", "/X" }, "SECOND" },
        { { "/L" }, "" },
        { { "/X" }, "" },
    };
    // The joined arguments are printed on failure, since the cases carry no names.
    for (const LibraryCase &c : cases)
        EXPECT_EQ(CommandLine(c.arguments).libraryValue(), c.library)
            << c.arguments.join(u' ').toStdString();
}

} // namespace
} // namespace tarnwell
