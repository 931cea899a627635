/*
 * Splits a label's text into the lines that fit its area and draws those lines itself. fittedLines
 * lays out each newline-separated paragraph with QTextLayout at the given width and elides each
 * line. When the line budget runs out, all remaining text is folded into the last allowed line.
 * FittedLabel::shownLines takes that budget from the height of textArea. paintEvent then places
 * the block of lines by the label's vertical alignment and draws each line in its own row.
 * plainToolTip keeps text that looks like markup literal in a tool tip.
 */
#include "ui/fitted_label.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace tarnwell {

QString plainToolTip(const QString &text)
{
    // Plain text keeps its line breaks as it is; as markup, pre-wrap keeps them and still lets a
    // long line wrap instead of running off the screen.
    return Qt::mightBeRichText(text)
        ? u"<p style='white-space:pre-wrap'>"_s + text.toHtmlEscaped() + u"</p>"_s
        : text;
}

QStringList fittedLines(const QString &text, const QFont &font, int width, int maxLines, bool wrap)
{
    const QFontMetrics metrics(font);
    // Each '\n' starts a new paragraph, so the caller's line breaks always begin a new output
    // line.
    const QStringList paragraphs = text.split(u'\n');
    QStringList lines;
    QTextOption option;
    // With NoWrap each paragraph yields one line, however wide; the elision below then cuts it to
    // the width.
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs.at(p);
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const qsizetype end = line.textStart() + line.textLength();
            // True when text is left in this paragraph or another paragraph follows. With maxLines
            // 2 and paragraphs "a", "b", "c": "a" is appended normally; at "b" lines.size() + 1 is
            // 2 and "c" follows, so "b c" becomes the last line, elided if too wide.
            const bool more = end < paragraph.size() || p + 1 < paragraphs.size();
            if (lines.size() + 1 >= maxLines && more) {
                // The last line there is room for: the rest of the text, cut at its end.
                const QStringList rest
                    = QStringList { paragraph.mid(line.textStart()) } + paragraphs.mid(p + 1);
                // The last line has no room for breaks, so the remaining paragraphs are joined
                // with single spaces before eliding.
                lines.append(metrics.elidedText(rest.join(u' '), Qt::ElideRight, width));
                // The layout pass is closed before the early return, as it is at the end of each
                // paragraph.
                layout.endLayout();
                return lines;
            }
            // Trimming drops the blanks left at wrap points; eliding covers unwrapped lines and
            // words wider than the width.
            lines.append(
                metrics.elidedText(paragraph.mid(line.textStart(), line.textLength()).trimmed(),
                    Qt::ElideRight, width));
        }
        layout.endLayout();
    }
    return lines;
}

QRect FittedLabel::textArea() const
{
    // contentsRect already excludes the frame, and the margin is taken off each of the four sides
    // inside it.
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QStringList FittedLabel::shownLines() const
{
    const QRect area = textArea();
    // Integer division rounds down; with height 34 and line spacing 15 two lines fit. qMax keeps
    // one line even when the area is shorter than one line.
    const int maxLines = qMax(1, area.height() / fontMetrics().lineSpacing());
    return fittedLines(text(), font(), area.width(), maxLines, wordWrap());
}

// Replaces QLabel's own text drawing: the frame is drawn first, then each fitted line.
void FittedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = textArea();
    const QStringList lines = shownLines();
    const int lineHeight = fontMetrics().lineSpacing();
    const int blockHeight = lineHeight * int(lines.size());
    // Resolves leading and trailing alignment to left or right for the layout direction.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    int top = area.top();
    // Top alignment keeps top at the area's top. Centred, a 30-pixel block in a 34-pixel area
    // starts 2 pixels down.
    if (align & Qt::AlignVCenter)
        top += (area.height() - blockHeight) / 2;
    else if (align & Qt::AlignBottom)
        top += area.height() - blockHeight;
    // Each line is centred vertically in its own row while keeping the label's horizontal
    // alignment.
    const Qt::Alignment across = (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    for (const QString &line : lines) {
        // The palette, enabled state and foreground role give the same colours and disabled
        // greying as QLabel.
        style()->drawItemText(&painter, QRect(area.left(), top, area.width(), lineHeight), across,
            palette(), isEnabled(), line, foregroundRole());
        top += lineHeight;
    }
}

} // namespace tarnwell
