/*
 * Classifies and reads the files at given paths. notARegularFile runs stat, which follows links,
 * and turns the result or the failure into a phrase. isAbsent uses lstat, so a link to nothing
 * still counts as present. isUtf16Text guesses the encoding from where the zero bytes fall.
 * readRegularFile runs the classification first, then checks the size limit before opening and
 * again after reading.
 */
#include "dm/file_reading.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace dm {

QString notARegularFile(const QString &path)
{
    struct stat info { };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // An empty path counts as not existing without calling stat; otherwise the errno of the
        // failed stat chooses the phrase, and codes without their own phrase fall back to the
        // system's text.
        const int failure = path.isEmpty() ? ENOENT : errno;
        switch (failure) {
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("does not exist");
        case ELOOP:
            return QStringLiteral("is a symbolic link loop");
        default:
            return QStringLiteral("cannot be reached: %1")
                .arg(QString::fromLocal8Bit(std::strerror(failure)));
        }
    }
    if (S_ISREG(info.st_mode))
        return {};
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("is a folder, not a file");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("is a FIFO (named pipe), not a regular file");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("is a device, not a regular file");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("is a socket, not a regular file");
    return QStringLiteral("is not a regular file");
}

bool isAbsent(const QString &path)
{
    struct stat info { };
    return path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0;
}

bool isUtf16Text(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    // Only whole byte pairs are counted, so an odd trailing byte is ignored, and a single byte
    // gives no pairs and false.
    const qsizetype pairs = bytes.size() / 2;
    if (pairs == 0)
        return false;
    qsizetype zeros[2] = { 0, 0 };
    for (qsizetype i = 0; i < pairs * 2; ++i)
        if (bytes.at(i) == '\0')
            ++zeros[i % 2];
    const qsizetype most = std::max(zeros[0], zeros[1]);
    const qsizetype fewest = std::min(zeros[0], zeros[1]);
    // Example: "A\0B\0" has 2 pairs and zeros {0, 2}; most = 2 and 2*2 >= 2, fewest = 0 and 0*4 <
    // 2, so it counts as UTF-16. Plain ASCII has no zeros and fails the first test.
    return most * 2 >= pairs && fewest * 4 < most;
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, QString *error)
{
    const auto fail = [&](const QString &reason) -> std::optional<QByteArray> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (const QString wrong = notARegularFile(path); !wrong.isEmpty())
        return fail(QStringLiteral("%1 %2").arg(path, wrong));
    const auto tooLarge = [&] {
        return fail(QStringLiteral("%1 is larger than the %2 bytes such a file may hold")
                        .arg(path)
                        .arg(maxBytes));
    };
    QFile file(path);
    // Rejects an oversized file early, without opening it; the check after the read is what bounds
    // the bytes actually taken.
    if (file.size() > maxBytes)
        return tooLarge();
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    // Read no more than the limit allows, even from a file that grows or was swapped meanwhile.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    // Holding maxBytes + 1 bytes proves the content passed the limit, whatever size() reported
    // before the read.
    if (bytes.size() > maxBytes)
        return tooLarge();
    return bytes;
}

} // namespace dm
