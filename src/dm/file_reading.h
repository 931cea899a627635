#pragma once

// Reading the files a run depends on unattended (the batch input file, the installation's
// configuration and registry): only regular files, and only up to a size suited to each, so that
// a named pipe cannot hold a run forever and a device such as /dev/zero cannot fill the memory.

#include <QByteArray>
#include <QString>

#include <optional>

namespace dm {

// Why `path` is not a regular file to read, as the end of a sentence naming it ("does not exist",
// "is a folder, not a file", "is a FIFO (named pipe), not a regular file", "is a symbolic link
// loop", ...); empty for a regular file (or a link to one).
QString notARegularFile(const QString &path);

// Nothing is at `path`, not even a link (a link to nothing is there).
bool isAbsent(const QString &path);

// Whether bytes are UTF-16 text: a byte-order mark, or, without one, mostly zero bytes in one of
// the two byte positions (the high bytes of ASCII characters) and few in the other.
bool isUtf16Text(const QByteArray &bytes);

// The whole content of a regular file of at most `maxBytes` bytes. Nothing when it is no regular
// file, is larger or cannot be read; *error then names the file and what is wrong.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, QString *error);

} // namespace dm
