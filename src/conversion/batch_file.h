#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace tarnwell {

// A line of the batch input file that names no ID.
struct BatchFileProblem {
    int line = 0; // 1-based line number in the file
    QString reason;

    bool operator==(const BatchFileProblem &) const = default;
};

// What a batch input file holds: the user or group IDs, one per non-blank line, trimmed and
// upper-cased, in file order, duplicates kept; and the lines that cannot be an ID.
struct BatchFileContents {
    QStringList users;
    std::vector<BatchFileProblem> problems;
    // Why the file as a whole cannot be read (its encoding), as the end of a sentence naming the
    // file; empty when it is read. A refused file gives no users and no problems.
    QString refusal;
};

// The largest batch input file read: far more than 100,000 IDs.
inline constexpr qint64 kBatchFileMaxBytes = 64 * 1024 * 1024;

// Reads the bytes of a batch input file. The text is UTF-8 when the bytes are valid UTF-8 (an
// opening byte-order mark is dropped), otherwise Windows-1252, the code page such files were
// written in. Lines end with CR LF or LF; blank lines (spaces only) are skipped. A line holding a
// control character (a tab, a lone CR) cannot be a DM ID: it is reported as a problem and left
// out. A UTF-16 file (a byte-order mark, or the zero bytes every other byte of its ASCII text
// has) is refused as a whole instead of line by line.
BatchFileContents readBatchFile(const QByteArray &bytes);

// The text of Windows-1252 bytes. The five bytes the code page leaves undefined become the C1
// control characters of the same value, as Windows itself decodes them.
QString fromWindows1252(const QByteArray &bytes);

} // namespace tarnwell
