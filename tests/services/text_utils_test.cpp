/*
 * Checks the text helpers against tables of inputs and expected outputs. Each table row pairs a
 * UTF-16 literal with its result, and a failing row prints its input. The tests pin down edge
 * cases: only spaces are trimmed, upper-casing keeps the string's length, numeric prefixes are
 * read leniently, whole numbers are rounded half away from zero, and quote and name cleaning
 * follow fixed rules.
 */
#include "services/text_utils.h"

#include <gtest/gtest.h>
#include <limits>

namespace tarnwell {
namespace {

// One row of a table: both strings are null-terminated UTF-16 literals, so non-ASCII and astral
// characters can be written directly.
struct TextCase {
    const char16_t *input;
    const char16_t *expected;
};

QString q(const char16_t *s)
{
    // Reads up to the terminating zero, so the empty literal gives an empty QString.
    return QString::fromUtf16(s);
}

TEST(TextUtils, TrimBlanksRemovesSpacesOnly)
{
    // Tabs, CR and LF survive at either end: the third row loses only its outer spaces and keeps
    // the inner tab and newline.
    const TextCase cases[] = {
        { u"  abc  ", u"abc" },
        { u"\tabc\r\n", u"\tabc\r\n" },
        { u" \t abc \n ", u"\t abc \n" },
        { u"    ", u"" },
        { u"", u"" },
        { u"a b", u"a b" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(trimBlanks(q(c.input)), q(c.expected)) << QString(q(c.input)).toStdString();
    EXPECT_EQ(trimLeadingBlanks(u"  a b  "_qs), u"a b  "_qs);
    EXPECT_EQ(trimTrailingBlanks(u"  a b  "_qs), u"  a b"_qs);
}

TEST(TextUtils, UpperCaseKeepsLengthAndOffsets)
{
    const TextCase cases[] = {
        { u"error: abc", u"ERROR: ABC" }, { u"straße", u"STRAßE" }, { u"café", u"CAFÉ" },
        { u"wARNıng:", u"WARNING:" },
        { u"\U00010428x", u"\U00010400X" }, // a letter outside the 16-bit range
    };
    for (const auto &c : cases) {
        const QString upper = upperCase(q(c.input));
        EXPECT_EQ(upper, q(c.expected));
        // Equal sizes mean an offset found in the upper-cased text also points into the original.
        // The astral case counts as 3 UTF-16 units both before and after.
        EXPECT_EQ(upper.size(), q(c.input).size());
    }
}

TEST(TextUtils, LeadingNumberReadsTheNumericPrefix)
{
    const struct {
        const char *input;
        double expected;
    } cases[] = {
        { "12abc", 12 },
        { "abc", 0 },
        { "", 0 },
        { "  42", 42 },
        { "\t-7 apples", -7 },
        { "+3", 3 },
        { "5.25.1", 5.25 },
        { ".5", 0.5 },
        { "7.", 7 },
        { "1e3x", 1000 },
        { "2e", 2 },
        { "2E-1", 0.2 },
        { "-", 0 },
        { ".", 0 },
        { "6.1 SP2", 6.1 },
        { "0012", 12 },
        { "1e400", std::numeric_limits<double>::infinity() },
        { "-1e400", -std::numeric_limits<double>::infinity() },
        { "1e-400", 0 },
        { "nan", 0 },
        { "inf", 0 },
        { "3e9", 3e9 },
    };
    // Leading blanks and tabs are skipped and at most one dot is taken ("5.25.1" gives 5.25). An
    // exponent needs digits after it ("2e" gives 2). Overflow gives ±infinity, underflow gives 0,
    // and the words nan and inf give 0.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(leadingNumber(QString::fromUtf8(c.input)), c.expected) << c.input;
}

TEST(TextUtils, FormatWholeWritesDigitsWithoutGrouping)
{
    EXPECT_EQ(formatWhole(qint64(0)), u"0"_qs);
    EXPECT_EQ(formatWhole(qint64(1234567)), u"1234567"_qs);
    EXPECT_EQ(formatWhole(qint64(-2147483648LL)), u"-2147483648"_qs);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ(formatWhole(2.5), u"3"_qs);
    EXPECT_EQ(formatWhole(-2.5), u"-3"_qs);
    // -0.4 rounds to zero and is written without a minus sign.
    EXPECT_EQ(formatWhole(-0.4), u"0"_qs);
    EXPECT_EQ(formatWhole(1e9), u"1000000000"_qs);
}

TEST(TextUtils, DatePatterns)
{
    const QDate date(2020, 11, 4);
    EXPECT_EQ(formatDateCompact(date), u"20201104"_qs);
    EXPECT_EQ(formatDateIso(date), u"2020-11-04"_qs);

    const QLocale c = QLocale::c();
    const struct {
        QTime time;
        const char16_t *expected;
    } times[] = {
        { QTime(14, 5, 9), u"02:05:09 PM" },
        { QTime(0, 0, 1), u"12:00:01 AM" },
        { QTime(12, 30, 0), u"12:30:00 PM" },
        { QTime(11, 59, 59), u"11:59:59 AM" },
    };
    for (const auto &t : times)
        EXPECT_EQ(formatTime12(t.time, c), q(t.expected));

    EXPECT_FALSE(formatLongDate(date, c).isEmpty());
    EXPECT_TRUE(formatLongDate(date, c).contains(u"2020"_qs));
    // The C locale's long time is the 24-hour form.
    EXPECT_EQ(formatLongTime(QTime(14, 5, 9), c), u"14:05:09"_qs);
    // The time of day only: no time zone, whatever the locale's long format adds.
    const QString us
        = formatLongTime(QTime(14, 5, 9), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(us.startsWith(u"2:05:09"_qs)) << qPrintable(us);
    EXPECT_TRUE(us.endsWith(u"PM"_qs)) << qPrintable(us);
}

TEST(TextUtils, StripQuotes)
{
    const TextCase cases[] = {
        { u"'O'Brien'", u"OBrien" },
        { u"'  abc '", u"abc" },
        { u" ' ' '' ' ", u"" },
        { u"", u"" },
        { u"   ", u"" },
        { u"it's", u"its" },
        { u"'a ' b'", u"a  b" }, // inner apostrophes go without further trimming
        { u"\tabc'", u"\tabc" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(StripQuotes(q(c.input)), q(c.expected)) << QString(q(c.input)).toStdString();
}

TEST(TextUtils, CleanName)
{
    // Inner CR LF becomes two spaces, while blanks, CR and LF at the ends are trimmed. Apostrophes
    // and inner tabs stay. From U+00BE to U+00FF each character becomes "_", but U+00BC, U+00BD
    // and U+0100 and above are kept.
    const TextCase cases[] = {
        { u"O'Brien's", u"O'Brien's" },
        { u" ' ", u"'" },
        { u"Café", u"Caf_" },
        { u"line one\r\nline two", u"line one  line two" },
        { u"the end\r\n", u"the end" },
        { u"¼ ½ ¾", u"¼ ½ _" },
        { u"\u00BD\u00BE\u00FF\u0100", u"\u00BD__\u0100" },
        { u"€ 5 Ωμέγα", u"€ 5 Ωμέγα" },
        { u"", u"" },
        { u"    ", u"" },
        { u"  a\tb  ", u"a\tb" },
        { u"\n name \r", u"name" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(cleanName(q(c.input)), q(c.expected)) << QString(q(c.input)).toStdString();
}

} // namespace
} // namespace tarnwell
