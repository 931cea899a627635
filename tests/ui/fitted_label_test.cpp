/*
 * Tests fittedLines, which breaks a text into at most a given number of lines that each fit a
 * pixel width and ends the last line in an ellipsis when the text is cut. It also tests
 * plainToolTip, which turns a plain name into tool tip text that shows any markup literally and
 * wraps. All widths are measured with the application's default font, the same font handed to
 * fittedLines, so the test's measurements and the function's agree.
 */
#include "ui/fitted_label.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

// A single character, U+2026, so one ellipsis adds one character's width to a line.
const QString kEllipsis = u"\u2026"_s;

TEST(FittedLines, ATextThatDoesNotFitShowsItsStartAndEndsInAnEllipsis)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QString words = u"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda"_s;
    // About two words per line, so the eleven-word text cannot fit in one line or in two.
    const int twoWords = metrics.horizontalAdvance(u"alpha beta "_s);
    const struct {
        const char *name;
        QString text;
        int width;
        int maxLines;
        bool wrap;
        QStringList shown; // empty: checked by its start and end only
    } cases[] = {
        { "fits", u"MAINLIB"_s, 400, 1, false, { u"MAINLIB"_s } },
        { "too long for one line", words, twoWords, 1, false, {} },
        { "wrapped into the lines there is room for", words, twoWords, 2, true, {} },
        { "a word longer than the line", QString(60, u'X'), twoWords, 2, true, {} },
        { "lines of their own", u"first\nsecond"_s, 400, 2, true, { u"first"_s, u"second"_s } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = fittedLines(c.text, font, c.width, c.maxLines, c.wrap);
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(lines, c.shown);
            continue;
        }
        // A cut text fills every line it is allowed, no fewer.
        ASSERT_EQ(lines.size(), c.maxLines);
        // Only the first three characters are compared because the line may end early; for the
        // sixty X's, left(3) is "XXX".
        EXPECT_TRUE(c.text.startsWith(lines.first().left(3))) << lines.first().toStdString();
        EXPECT_TRUE(lines.last().endsWith(kEllipsis)) << lines.last().toStdString();
        // The ellipsis is counted in the width, so a line that ends in one must still fit.
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
    }
}

// A name that looks like markup is shown as written, and its tool tip wraps instead of running
// off the screen on one line.
TEST(PlainToolTip, ShowsMarkupAsWrittenAndWraps)
{
    // A name with no markup characters comes back unchanged.
    EXPECT_EQ(plainToolTip(u"MAINLIB"_s), u"MAINLIB"_s);
    QString name;
    // Twenty copies make a line far wider than any screen, with bold tags that must not be taken
    // as markup.
    for (int i = 0; i < 20; ++i)
        name += u"<b>Library</b> of the second division "_s;
    const QString tip = plainToolTip(name + u"\nRight-click here"_s);
    QTextDocument document;
    // Reading the tip back as HTML yields the tags and the newline as written, so both were
    // escaped rather than interpreted.
    document.setHtml(tip);
    EXPECT_EQ(document.toPlainText(), name + u"\nRight-click here"_s);

    // As the tool tip window lays it out: a word-wrapped label.
    QLabel label;
    label.setWordWrap(true);
    label.setText(tip);
    // A preferred width under a quarter of the unwrapped name's width means the label broke the
    // tip into several lines.
    EXPECT_LT(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(name) / 4);
}

} // namespace
} // namespace tarnwell
