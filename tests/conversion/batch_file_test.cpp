/*
 * Tests readBatchFile, which turns the bytes of a batch input file into upper-cased user IDs,
 * per-line problems and a whole-file refusal, and tests fromWindows1252. The cases pin down the
 * decoding rule: valid UTF-8, with or without a byte-order mark, is read as UTF-8; any invalid
 * byte switches the whole file to Windows-1252; and UTF-16 in either byte order is refused. Each
 * table-driven test loops over named cases under SCOPED_TRACE, so a failing expectation names its
 * case.
 */
#include "conversion/batch_file.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

// Blank and whitespace-only lines vanish, while inner blanks, apostrophes and duplicates stay; the
// empty file and a file of blank lines both give no users.
TEST(BatchFile, ReadsOneIdPerLineTrimmedAndUpperCased)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QStringList users;
    } cases[] = {
        { "blank lines and blanks", "jsmith\n\n   \n  grp1  \n", { u"JSMITH"_s, u"GRP1"_s } },
        { "CR LF line ends", "jsmith\r\ngrp1\r\n\r\n", { u"JSMITH"_s, u"GRP1"_s } },
        { "no end at the last line", "jsmith\r\ngrp1", { u"JSMITH"_s, u"GRP1"_s } },
        { "duplicates kept", "JSMITH\njsmith\n", { u"JSMITH"_s, u"JSMITH"_s } },
        { "apostrophe", "o'brien\n", { u"O'BRIEN"_s } },
        { "blanks inside kept", "mary ann\n", { u"MARY ANN"_s } },
        { "nothing", "", {} },
        { "blank lines only", "\r\n   \n\n", {} },
        { "UTF-8 with a byte-order mark", "\xEF\xBB\xBFj\xC3\xBCrgen\n", { u"J\u00DCRGEN"_s } },
        { "UTF-8 without a mark", "j\xC3\xBCrgen\r\nzo\xC3\xAB\r\n",
            { u"J\u00DCRGEN"_s, u"ZO\u00CB"_s } },
        { "Windows-1252", "j\xFCrgen\r\nfran\xE7ois\r\n",
            { u"J\u00DCRGEN"_s, u"FRAN\u00C7OIS"_s } },
        { "Windows-1252 high letters", "\x8Aimon\n", { u"\u0160IMON"_s } },
        // One invalid byte makes the whole file Windows-1252, the valid pairs included.
        { "mixed", "j\xC3\xBCrgen\nj\xFCrgen\n", { u"J\u00C3\u00BCRGEN"_s, u"J\u00DCRGEN"_s } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BatchFileContents contents = readBatchFile(c.bytes);
        EXPECT_EQ(contents.users, c.users);
        // Each case here must be free of problems, including the empty inputs.
        EXPECT_TRUE(contents.problems.empty());
    }
}

TEST(BatchFile, LinesWithControlCharactersAreReportedAndLeftOut)
{
    const BatchFileContents contents = readBatchFile("jsmith\nmjones\t\n\nold\rmac\nbdavis\n");
    EXPECT_EQ(contents.users, (QStringList { u"JSMITH"_s, u"BDAVIS"_s }));
    ASSERT_EQ(contents.problems.size(), 2u);
    EXPECT_EQ(contents.problems[0].line, 2);
    EXPECT_EQ(contents.problems[0].reason,
        u"holds the control character U+0009, which no user or group ID can hold"_s);
    EXPECT_EQ(contents.problems[1].line, 4);
}

TEST(BatchFile, AUtf16FileIsRefusedAsAWhole)
{
    // Encodes the same three users each time, so the cases differ only in byte order and mark; the
    // last case, a mark with no text at all, must be refused too.
    const auto utf16 = [](const QString &text, QStringConverter::Encoding encoding, bool mark) {
        QStringEncoder encoder(
            encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(text));
    };
    const QString users = u"jsmith\r\nmjones\r\nj\u00FCrgen\r\n"_s;
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "little-endian with a mark", utf16(users, QStringConverter::Utf16LE, true) },
        { "little-endian without a mark", utf16(users, QStringConverter::Utf16LE, false) },
        { "big-endian with a mark", utf16(users, QStringConverter::Utf16BE, true) },
        { "big-endian without a mark", utf16(users, QStringConverter::Utf16BE, false) },
        { "a mark alone", QByteArray("\xFF\xFE", 2) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BatchFileContents contents = readBatchFile(c.bytes);
        EXPECT_TRUE(contents.users.isEmpty());
        EXPECT_TRUE(contents.problems.empty());
        EXPECT_EQ(contents.refusal,
            u"is UTF-16 text (\"Unicode\"); input files are read as UTF-8 or Windows-1252 "
            u"(\"ANSI\") text"_s);
    }
    // A stray NUL in an ANSI file is a line's problem, not another encoding.
    const BatchFileContents stray = readBatchFile(QByteArray("jsmith\nmj\0nes\nbdavis\n", 20));
    EXPECT_TRUE(stray.refusal.isEmpty());
    EXPECT_EQ(stray.users, (QStringList { u"JSMITH"_s, u"BDAVIS"_s }));
    ASSERT_EQ(stray.problems.size(), 1u);
    EXPECT_EQ(stray.problems[0].line, 2);
}

// Every one of the 256 bytes must give exactly one character. The checks sample ASCII, the 0x80 to
// 0x9F block where the code page departs from Latin-1, the unassigned 0x81 passed through as
// U+0081, and a Latin-1 letter.
TEST(BatchFile, Windows1252DecodesEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x41), u'A');
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(text.at(0x81), QChar(0x81));
    EXPECT_EQ(text.at(0x99), QChar(0x2122));
    EXPECT_EQ(text.at(0x9F), QChar(0x0178));
    EXPECT_EQ(text.at(0xE9), QChar(0xE9));
}

} // namespace
} // namespace tarnwell
