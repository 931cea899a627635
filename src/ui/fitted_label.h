#pragma once

#include <QLabel>
#include <QStringList>

namespace tarnwell {

// A tool tip that shows the text as written and wraps at blanks: one that looks like markup
// would be drawn as markup.
QString plainToolTip(const QString &text);

// The lines of `text` as they fit `width`: each line of the text on a line of its own, wrapped at
// word boundaries (or anywhere in a word wider than `width`) when `wrap` holds, at most
// `maxLines` of them. Where the text does not fit, the last line shown ends in an ellipsis.
QStringList fittedLines(const QString &text, const QFont &font, int width, int maxLines, bool wrap);

// A plain-text label whose text, where it does not fit, shows its start and ends in an ellipsis;
// a centred QLabel would cut off both ends. Wrapped (wordWrap) it shows as many lines as its
// height holds.
class FittedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The lines drawn at the label's present size.
    QStringList shownLines() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textArea() const;
};

} // namespace tarnwell
