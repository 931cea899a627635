/*
 * Checks that readRegularFile returns a file's bytes only when the path, after following links,
 * leads to a regular file no larger than the given limit. Otherwise it returns nothing and sets a
 * message naming the path and what it found there. notARegularFile, which takes no limit, must
 * give an empty message only for the paths that lead to the regular file.
 */
#include "dm/file_reading.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace dm {
namespace {

TEST(ReadRegularFile, ReadsOnlyRegularFilesWithinTheirLimit)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString regular = folder.filePath(QStringLiteral("users.txt"));
    {
        QFile file(regular);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Eight bytes. A limit of 8 reads them, and the case with 7 is refused as one byte too
        // many.
        file.write("jsmith\r\n");
    }
    const QString link = folder.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(regular, link));
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    // A FIFO that nobody writes to, so reading it would wait forever; it must be refused by its
    // kind alone.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString loop = folder.filePath(QStringLiteral("loop"));
    // A relative link named loop that points at itself, so following it never reaches a file.
    ASSERT_EQ(::symlink("loop", QFile::encodeName(loop).constData()), 0);
    const QString sub = folder.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(folder.mkdir(QStringLiteral("sub")));

    const struct {
        const char *name;
        QString path;
        qint64 maxBytes;
        QString error; // empty: read
    } cases[] = {
        { "a regular file", regular, 8, {} },
        { "a link to one", link, 8, {} },
        { "one byte too many", regular, 7,
            regular + QStringLiteral(" is larger than the 7 bytes such a file may hold") },
        { "missing", folder.filePath(QStringLiteral("none")), 8,
            folder.filePath(QStringLiteral("none")) + QStringLiteral(" does not exist") },
        { "a folder", sub, 8, sub + QStringLiteral(" is a folder, not a file") },
        { "a FIFO", fifo, 8, fifo + QStringLiteral(" is a FIFO (named pipe), not a regular file") },
        { "a symbolic link loop", loop, 8, loop + QStringLiteral(" is a symbolic link loop") },
        { "an endless device", QStringLiteral("/dev/zero"), 8,
            QStringLiteral("/dev/zero is a device, not a regular file") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<QByteArray> bytes = readRegularFile(c.path, c.maxBytes, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(bytes.has_value(), c.error.isEmpty());
        if (bytes) {
            EXPECT_EQ(*bytes, QByteArray("jsmith\r\n"));
        }
        // The oversized case passes here too, because its path is the regular file itself and this
        // check has no size limit.
        EXPECT_EQ(notARegularFile(c.path).isEmpty(), c.path == regular || c.path == link);
    }
}

} // namespace
} // namespace dm
