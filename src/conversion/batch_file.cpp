/*
 * Turns the raw bytes of a batch input file into upper-cased IDs and per-line problems.
 * readBatchFile refuses UTF-16 first. decode then reads the whole text as UTF-8 or, failing that,
 * through fromWindows1252. Each line is trimmed and upper-cased, then checked with isControl
 * before it is kept.
 */
#include "conversion/batch_file.h"

#include "dm/file_reading.h"
#include "services/text_utils.h"

#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the rest of the code page is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

// All or nothing: one invalid UTF-8 sequence anywhere sends the whole byte array through the
// Windows-1252 table, so the lines of one file are never decoded two different ways.
QString decode(const QByteArray &bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const bool hasBom = bytes.startsWith(bom);
    const QByteArray body = hasBom ? bytes.mid(bom.size()) : bytes;
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return fromWindows1252(bytes);
}

// Covers U+0000 to U+001F, DEL and the C1 range up to U+009F; a tab (U+0009) and a lone CR both
// fall in it.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

} // namespace

QString fromWindows1252(const QByteArray &bytes)
{
    // One output character per input byte, so the string is sized up front and filled in place.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(kHighControls[b - 0x80]) : QChar(char16_t(b));
    }
    return text;
}

BatchFileContents readBatchFile(const QByteArray &bytes)
{
    BatchFileContents contents;
    if (dm::isUtf16Text(bytes)) {
        contents.refusal = u"is UTF-16 text (\"Unicode\"); input files are read as UTF-8 or "
                           u"Windows-1252 (\"ANSI\") text"_s;
        return contents;
    }
    const QString text = decode(bytes);
    const QStringList lines = text.split(u'\n');
    // Line numbers are i + 1 of the LF split, so with CR LF endings they still match what an
    // editor shows; blank lines are counted but add nothing.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString id = upperCase(trimBlanks(line));
        if (id.isEmpty())
            continue;
        const auto control = std::find_if(id.cbegin(), id.cend(), isControl);
        if (control != id.cend()) {
            // The code point is written as at least four upper-case hex digits, e.g. a tab gives
            // U+0009.
            contents.problems.push_back({ int(i + 1),
                u"holds the control character U+"_s
                    + QString::number(control->unicode(), 16).toUpper().rightJustified(4, u'0')
                    + u", which no user or group ID can hold"_s });
            continue;
        }
        contents.users.append(id);
    }
    return contents;
}

} // namespace tarnwell
