// Names and values the stand-in writes into its own statements, and the tokens it reads back.

#include "dm/sql_tokens.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace dm::sql;

// quotedName puts the name in double quotes and doubles each quote inside. An empty name gives two
// quotes, a name of two quotes gives six, and other characters such as ß and ö stay as they are.
TEST(SqlTokens, QuotedNameDoublesEveryQuoteInside)
{
    const struct {
        QString name;
        QString quoted;
    } cases[] = {
        { QString(), QStringLiteral("\"\"") },
        { QStringLiteral("DOCNAME"), QStringLiteral("\"DOCNAME\"") },
        { QStringLiteral("a\"b"), QStringLiteral("\"a\"\"b\"") },
        { QStringLiteral("\"\""), QStringLiteral("\"\"\"\"\"\"") },
        { QStringLiteral("Größe \"x\""), QStringLiteral("\"Größe \"\"x\"\"\"") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(quotedName(c.name), c.quoted) << qPrintable(c.name);
}

TEST(SqlTokens, OneCharacterTokensReadBackAsWritten)
{
    const QString sql = QStringLiteral("SELECT a.X,b FROM T a WHERE a.N=1;--c\n");
    const auto tokens = tokenize(sql, nullptr);
    ASSERT_TRUE(tokens);
    // join gives the text back with the spacing it had, with none around '.', ',', '=' or ';'. It
    // leaves out the line comment and its line break.
    EXPECT_EQ(join(*tokens), QStringLiteral("SELECT a.X,b FROM T a WHERE a.N=1;"));
    QStringList texts;
    for (const Token &t : *tokens)
        texts << t.text;
    EXPECT_EQ(texts,
        QStringList({ "SELECT", "a", ".", "X", ",", "b", "FROM", "T", "a", "WHERE", "a", ".", "N",
            "=", "1", ";" }));
}
