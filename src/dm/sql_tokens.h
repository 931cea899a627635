#pragma once

// A small tokenizer for the SQL the migration tool sends (Oracle, SQL Server and Sybase forms).
// The dialect translation works on these tokens so that nothing inside a text literal or a comment
// is ever taken for SQL, and rebuilds the statement text from them.

#include <QString>
#include <optional>
#include <vector>

namespace dm::sql {

enum class TokenKind {
    Word, // unquoted identifier or keyword
    QuotedName, // "name" or [name]
    String, // 'text' (apostrophes inside doubled)
    Number, // 12, 1.5, 1e3, 0xf
    Variable, // @name, @@name (T-SQL)
    Operator, // punctuation: ( ) , . ; = <> != <= >= || := =* *= and single characters
};

struct Token {
    TokenKind kind = TokenKind::Operator;
    QString text; // as written; for String and QuotedName with the quotes
    QString space; // what stood before the token (a comment becomes one blank)
    bool bracketed = false; // a QuotedName written between [ and ]

    bool isWord(const char *upperKeyword) const;
    bool isOperator(const char *op) const;
    // A Word or a QuotedName that names this (upper-case ASCII) identifier, in any case.
    bool isNamed(const char *upperName) const;
    bool isName() const { return kind == TokenKind::Word || kind == TokenKind::QuotedName; }
    // The identifier without its quotes (Word, QuotedName), as written or upper-cased.
    QString unquoted() const;
    QString name() const { return unquoted().toUpper(); }
    // The value of a String literal, apostrophes undoubled.
    QString stringValue() const;
};

using Tokens = std::vector<Token>;

// Splits a statement into tokens; nothing (and the reason in *error) for an unclosed literal,
// quoted name or comment.
std::optional<Tokens> tokenize(const QString &sql, QString *error);

// The statement text again: every token with what stood before it.
QString join(const Tokens &tokens);
QString join(const Tokens &tokens, size_t begin, size_t end);

// A name between double quotes and a text between apostrophes, with the quote character doubled
// inside: how the stand-in writes the names and values it puts into SQLite statements itself.
QString quotedName(const QString &name);
QString quotedText(const QString &value);

// A text of one ASCII character, among the most common values of a result and tokens of a
// statement: one string per character, never allocated or counted, instead of one per use.
const QString &asciiCharacter(char16_t c);

// Tokens made by the translation (a single blank before each).
Token makeWord(const QString &text);
Token makeOperator(const QString &text);
Token makeString(const QString &value); // apostrophes doubled

// Index of the ')' that closes the '(' at open, or tokens.size() when it is not closed.
size_t closingParen(const Tokens &tokens, size_t open);

} // namespace dm::sql
