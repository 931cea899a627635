/*
 * Makes a file unwritable for the object's lifetime and puts it back afterwards. The constructor
 * first tries the file system's immutable flag through ioctl. When that fails, it saves the
 * permission bits and falls back to mode 0444. It then checks by opening read-write; if that still
 * succeeds it records a reason and undoes its changes at once. restore() reverses each change that
 * took effect and leaves its flag set when the reversal fails.
 */
#include "common/unwritable_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dmtest {

namespace {

bool setImmutable(const QByteArray &path, bool immutable)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

bool writable(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

UnwritableFile::UnwritableFile(const QString &path)
    : m_path(path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat info { };
    if (::stat(file.constData(), &info) != 0) {
        m_failure
            = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_immutable = setImmutable(file, true);
    if (!m_immutable) {
        // Only the permission bits are kept, so chmod in restore gives back the exact earlier
        // mode.
        m_mode = info.st_mode & 07777;
        m_chmodded = ::chmod(file.constData(), 0444) == 0;
    }
    // Root can still open a 0444 file read-write, so the outcome is checked rather than assumed.
    if (writable(file)) {
        m_failure = QStringLiteral("%1 stays writable: the file system takes no immutable flag "
                                   "and a mode of 0444 does not hold back root")
                        .arg(path);
        restore();
    }
}

UnwritableFile::~UnwritableFile()
{
    restore();
}

void UnwritableFile::restore()
{
    const QByteArray file = QFile::encodeName(m_path);
    if (m_immutable)
        m_immutable = !setImmutable(file, false);
    if (m_chmodded)
        m_chmodded = ::chmod(file.constData(), m_mode) != 0;
}

} // namespace dmtest
