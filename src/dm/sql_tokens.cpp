/*
 * Splits SQL text into tokens and rebuilds it. tokenize walks the text once, skips blanks, and
 * folds each comment into the space before the next token. It classifies each token by its first
 * character and finds its end with quotedEnd, numberEnd or a run of word characters. Each token
 * keeps the exact text that stood before it, so join gives the statement back with comments
 * reduced to blanks, and the translation can splice in tokens from makeWord, makeOperator and
 * makeString. The Token members compare keywords, names and operators against upper-case ASCII
 * without allocating.
 */
#include "dm/sql_tokens.h"

#include <array>

namespace dm::sql {

namespace {

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isWordPart(QChar c)
{
    // Beyond letters and digits, a word may go on with $ and #, so NAME$1 and T#2 are each one
    // Word.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// These pairs become one Operator token; any other punctuation is a single character, so "<>" is
// one token but "< >" is two.
constexpr std::array twoCharOperators = { u"<>", u"!=", u"<=", u">=", u"||", u":=", u"=*", u"*=" };

// End (one past the closing quote) of a literal or quoted name that starts at begin, where a
// doubled closing character stands for itself; -1 when it is not closed.
qsizetype quotedEnd(const QString &sql, qsizetype begin, QChar close)
{
    for (qsizetype i = begin + 1; i < sql.size(); ++i) {
        if (sql[i] != close)
            continue;
        // A doubled close character ('' inside a literal, ]] inside brackets) is skipped as text.
        // In 'it''s' starting at 0, the scan passes the pair and returns 7, one past the last
        // apostrophe.
        if (i + 1 < sql.size() && sql[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

qsizetype numberEnd(const QString &sql, qsizetype i)
{
    const qsizetype n = sql.size();
    // Hex needs at least one hex digit after 0x, so "0x" alone yields the Number "0" followed by
    // the Word "x".
    if (sql[i] == u'0' && i + 2 < n && (sql[i + 1] == u'x' || sql[i + 1] == u'X')
        && isHexDigit(sql[i + 2])) {
        i += 2;
        while (i < n && isHexDigit(sql[i]))
            ++i;
        return i;
    }
    while (i < n && isDigit(sql[i]))
        ++i;
    if (i < n && sql[i] == u'.') {
        ++i;
        while (i < n && isDigit(sql[i]))
            ++i;
    }
    // An exponent is taken only when digits follow the e and its optional sign; otherwise the
    // number stops before the e, so "1em" is the Number 1 followed by the Word em.
    if (i + 1 < n && (sql[i] == u'e' || sql[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (sql[j] == u'+' || sql[j] == u'-'))
            ++j;
        if (j < n && isDigit(sql[j])) {
            i = j;
            while (i < n && isDigit(sql[i]))
                ++i;
        }
    }
    return i;
}

} // namespace

// Keywords and operators are short ASCII texts; these compare without building a string.
static bool equalsUpperAscii(QStringView text, const char *upper)
{
    qsizetype i = 0;
    for (; upper[i]; ++i) {
        if (i >= text.size())
            return false;
        char16_t c = text[i].unicode();
        if (c >= u'a' && c <= u'z')
            c -= u'a' - u'A';
        if (c != char16_t(uchar(upper[i])))
            return false;
    }
    // Both texts must end together, so "SELECTED" does not match "SELECT".
    return i == text.size();
}

bool Token::isWord(const char *upperKeyword) const
{
    return kind == TokenKind::Word && equalsUpperAscii(text, upperKeyword);
}

bool Token::isNamed(const char *upperName) const
{
    // The quotes are cut off, but doubled quote characters inside are compared as written.
    if (kind == TokenKind::QuotedName)
        return equalsUpperAscii(QStringView(text).mid(1, text.size() - 2), upperName);
    return isWord(upperName);
}

bool Token::isOperator(const char *op) const
{
    if (kind != TokenKind::Operator)
        return false;
    // Operators compare character for character, with no case folding.
    const QChar *p = text.constData();
    qsizetype i = 0;
    for (; op[i]; ++i) {
        if (i >= text.size() || p[i].unicode() != char16_t(uchar(op[i])))
            return false;
    }
    return i == text.size();
}

QString Token::unquoted() const
{
    if (kind != TokenKind::QuotedName)
        return text;
    const QChar close = bracketed ? u']' : u'"';
    // Inside brackets ]] is undoubled, and inside double quotes "" is undoubled: [a]]b] gives a]b.
    return text.mid(1, text.size() - 2).replace(QString(2, close), QString(close));
}

QString Token::stringValue() const
{
    // Drops the first and last characters as the apostrophes, so it only fits a String token.
    return text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
}

const QString &asciiCharacter(char16_t c)
{
    Q_ASSERT(c < 0x80);
    // Built once, on first use. Each string points through fromRawData at its own two-unit entry
    // of a static array, so the texts stay valid for the program's life and are handed out by
    // reference.
    static const auto texts = [] {
        static char16_t characters[0x80][2] = {}; // each with its terminating zero
        std::array<QString, 0x80> made;
        for (char16_t each = 0; each < 0x80; ++each) {
            characters[each][0] = each;
            made[each] = QString::fromRawData(reinterpret_cast<const QChar *>(characters[each]), 1);
        }
        return made;
    }();
    return texts[c];
}

std::optional<Tokens> tokenize(const QString &sql, QString *error)
{
    Tokens tokens;
    // A guess of one token per four characters, to cut reallocations for usual statements.
    tokens.reserve(size_t(sql.size() / 4));
    // Shared for the frequent single blank, so most tokens do not make a new string.
    static const QString oneBlank = QStringLiteral(" ");
    qsizetype spaceStart = 0;
    QString commented; // what stood before the token, when it held a comment
    bool hadComment = false;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto endComment = [&](qsizetype next) {
        if (!hadComment)
            commented = sql.mid(spaceStart, i - spaceStart);
        else
            commented += QStringView(sql).mid(spaceStart, i - spaceStart);
        commented += u' ';
        hadComment = true;
        i = next;
        spaceStart = next;
    };
    auto fail = [&](const QString &why) -> std::optional<Tokens> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // A -- comment runs to the line end; the newline itself is left in the next token's space.
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype end = i;
            while (end < n && sql[end] != u'\n')
                ++end;
            endComment(end);
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                return fail(QStringLiteral("Missing end comment mark '*/'."));
            endComment(end + 2);
            continue;
        }

        Token t;
        qsizetype end = i + 1;
        if (c == u'\'') {
            t.kind = TokenKind::String;
            end = quotedEnd(sql, i, u'\'');
            if (end < 0)
                return fail(QStringLiteral("Unclosed quotation mark: %1").arg(sql.mid(i)));
        } else if (c == u'"' || c == u'[') {
            t.kind = TokenKind::QuotedName;
            t.bracketed = c == u'[';
            end = quotedEnd(sql, i, t.bracketed ? u']' : u'"');
            if (end < 0)
                return fail(QStringLiteral("Unclosed quoted name: %1").arg(sql.mid(i)));
        } else if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(sql[i + 1]))) {
            t.kind = TokenKind::Number;
            end = numberEnd(sql, i);
        } else if (isWordStart(c)) {
            t.kind = TokenKind::Word;
            while (end < n && isWordPart(sql[end]))
                ++end;
        } else if (c == u'@' && i + 1 < n && (isWordPart(sql[i + 1]) || sql[i + 1] == u'@')) {
            t.kind = TokenKind::Variable;
            end = i + 1;
            while (end < n && (sql[end] == u'@' || isWordPart(sql[end])))
                ++end;
        } else {
            t.kind = TokenKind::Operator;
            // mid clips at the text's end, so the last character compares as a one-character view
            // and matches no pair.
            const QStringView pair = QStringView(sql).mid(i, 2);
            for (const char16_t *op : twoCharOperators) {
                if (pair == QStringView(op)) {
                    end = i + 2;
                    break;
                }
            }
        }
        // Punctuation and one-letter names are most of a statement's tokens.
        t.text = end - i == 1 && sql[i].unicode() < 0x80 ? asciiCharacter(sql[i].unicode())
                                                         : sql.mid(i, end - i);
        // After a comment, the folded text is joined with the blanks since. A lone blank reuses
        // oneBlank, and no gap leaves space empty. A comment with no token after it is dropped.
        if (hadComment)
            t.space = commented.append(QStringView(sql).mid(spaceStart, i - spaceStart));
        else if (i - spaceStart == 1 && sql[spaceStart] == u' ')
            t.space = oneBlank;
        else if (i > spaceStart)
            t.space = sql.mid(spaceStart, i - spaceStart);
        // Reset so the next token's space does not carry this one's comment.
        commented.clear();
        hadComment = false;
        tokens.push_back(std::move(t));
        i = end;
        spaceStart = end;
    }
    return tokens;
}

QString join(const Tokens &tokens, size_t begin, size_t end)
{
    QString out;
    for (size_t i = begin; i < end && i < tokens.size(); ++i) {
        // The first token's space is left out, so a slice starts at its first token's text.
        if (i > begin)
            out += tokens[i].space;
        out += tokens[i].text;
    }
    return out;
}

QString join(const Tokens &tokens)
{
    return join(tokens, 0, tokens.size());
}

QString quotedName(const QString &name)
{
    // Written in one piece: every column of every profile read is named this way.
    QString quoted(name.size() + 2 + name.count(u'"'), Qt::Uninitialized);
    // Sized up front: a"b needs 3 characters, plus 2 quotes, plus 1 doubled quote, which makes 6,
    // filled as "a""b".
    QChar *out = quoted.data();
    *out++ = u'"';
    for (const QChar c : name) {
        *out++ = c;
        if (c == u'"')
            *out++ = c;
    }
    *out = u'"';
    return quoted;
}

QString quotedText(const QString &value)
{
    return u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
}

Token makeWord(const QString &text)
{
    Token t;
    t.kind = TokenKind::Word;
    t.text = text;
    t.space = QStringLiteral(" ");
    return t;
}

Token makeOperator(const QString &text)
{
    Token t;
    t.kind = TokenKind::Operator;
    t.text = text;
    t.space = QStringLiteral(" ");
    return t;
}

Token makeString(const QString &value)
{
    Token t;
    t.kind = TokenKind::String;
    t.text = quotedText(value);
    t.space = QStringLiteral(" ");
    return t;
}

size_t closingParen(const Tokens &tokens, size_t open)
{
    int depth = 0;
    // Counting from open, depth rises at each ( and the ) that brings it back to zero is the
    // match; in "( a ( b ) )" starting at 0, the result is the last index.
    for (size_t i = open; i < tokens.size(); ++i) {
        if (tokens[i].isOperator("("))
            ++depth;
        else if (tokens[i].isOperator(")") && --depth == 0)
            return i;
    }
    return tokens.size();
}

} // namespace dm::sql
