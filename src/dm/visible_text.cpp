#include "dm/visible_text.h"

namespace dm {

namespace {

// The characters outside C0, DEL and C1 that make a viewer start a line or reverse text.
bool movesText(char16_t c)
{
    return c == 0x061C // ARABIC LETTER MARK
        || c == 0x200E || c == 0x200F // LEFT-TO-RIGHT and RIGHT-TO-LEFT MARK
        || c == 0x2028 || c == 0x2029 // LINE and PARAGRAPH SEPARATOR
        || (c >= 0x202A && c <= 0x202E) // embeddings and overrides
        || (c >= 0x2066 && c <= 0x2069); // isolates
}

void appendHex(QString &out, const char16_t *prefix, char16_t c, int digits)
{
    out += prefix;
    out += QString::number(c, 16).toUpper().rightJustified(digits, u'0');
}

} // namespace

QString visibleText(const QString &text, Tabs tabs)
{
    QString result;
    result.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u'\\')
            result += u"\\\\";
        else if (c == u'\r')
            result += u"\\r";
        else if (c == u'\n')
            result += u"\\n";
        else if (c == u'\t')
            result += tabs == Tabs::Kept ? u"\t" : u"\\t";
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            appendHex(result, u"\\x", c, 2);
        else if (movesText(c))
            appendHex(result, u"\\u", c, 4);
        else
            result += qc;
    }
    return result;
}

} // namespace dm
