#pragma once

#include <QString>

namespace dm {

// How a tab is shown: kept as it is (a log line), or written as "\t" (one cell of a tab-separated
// row).
enum class Tabs { Kept, Escaped };

// A text in which nothing can act on the terminal or viewer that shows it: the backslash is
// doubled, CR and LF become "\r" and "\n", any other control character (C0, DEL and C1) "\x" and
// two hex digits ("\x1B"), and the line and paragraph separators and the bidirectional controls
// "\u" and four ("\u2028", "\u202E"). No text can then start a line of its own, reverse what
// follows it, reach a terminal as an escape sequence, or read as the escape of another.
QString visibleText(const QString &text, Tabs tabs);

} // namespace dm
