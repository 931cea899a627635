#include "conversion/library_run_lock.h"

#include "dm/dm_home.h"
#include "services/feedback.h"
#include "services/text_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSysInfo>
#include <QThread>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tarnwell {

QString conversionFilePath(const QString &libraryName, const QString &suffix, const QString &folder)
{
    const QString home = folder.isEmpty() ? dm::installationFolder() : folder;
    // Library names are compared without regard to case; any character may be in them.
    const QString fileName
        = QString::fromLatin1(QUrl::toPercentEncoding(upperCase(trimBlanks(libraryName)))) + suffix;
    return QDir(home).filePath(fileName);
}

LibraryRunLock::LibraryRunLock(const QString &libraryName, const QString &folder)
    : m_library(libraryName)
    , m_file(conversionFilePath(libraryName, u".conversion.lock"_s, folder))
{
    // A run may hold the lock for hours: only the lock of a process that has ended is stale.
    m_file.setStaleLockTime(0);
}

namespace {

// The lock files this process holds, by path, with how many lock objects hold each.
QHash<QString, int> &heldInProcess()
{
    static QHash<QString, int> held;
    return held;
}

} // namespace

LibraryRunLock::~LibraryRunLock()
{
    if (!m_file.isLocked())
        return;
    QHash<QString, int> &held = heldInProcess();
    if (--held[m_file.fileName()] <= 0)
        held.remove(m_file.fileName());
}

bool LibraryRunLock::heldHere(const QString &libraryName, const QString &folder)
{
    return heldInProcess().contains(conversionFilePath(libraryName, u".conversion.lock"_s, folder));
}

bool LibraryRunLock::take(int waitMs)
{
    m_refusal.clear();
    if (m_file.isLocked())
        return true;
    const bool taken = m_file.tryLock(waitMs)
        || (m_file.error() == QLockFile::LockFailedError && takeOverUnreadableLock());
    if (taken) {
        ++heldInProcess()[m_file.fileName()];
        return true;
    }
    if (m_refusal.isEmpty())
        m_refusal = refusalText();
    return false;
}

namespace {

bool lockIsReadable(const QLockFile &file)
{
    qint64 pid = 0;
    QString host;
    QString application;
    return file.getLockInfo(&pid, &host, &application);
}

} // namespace

// A lock file without a process in it cannot be judged stale by its process, and would refuse the
// library for good.
bool LibraryRunLock::takeOverUnreadableLock()
{
    const QString path = m_file.fileName();
    if (!QFileInfo::exists(path) || lockIsReadable(m_file))
        return false;
    // A run that is taking the lock writes its content right after making the file.
    QThread::msleep(100);
    if (!QFileInfo::exists(path) || lockIsReadable(m_file))
        return false;
    // Two runs that find the same unreadable lock: one removes it and takes the lock in its place,
    // and the other finds that run's lock.
    QLockFile removal(path + u".rmlock"_s);
    removal.setStaleLockTime(5000);
    if (!removal.tryLock(6000) || lockIsReadable(m_file))
        return false;
    const QFileInfo found(path);
    const bool removed
        = found.isDir() && !found.isSymLink() ? QDir().rmdir(path) : QFile::remove(path);
    if (!removed && QFileInfo::exists(path)) {
        m_refusal = u"Error: Library "_s + m_library
            + u" cannot be locked for conversion - its lock "_s + QDir::toNativeSeparators(path)
            + u" cannot be read and cannot be removed; remove it and run again"_s;
        return false;
    }
    return m_file.tryLock(0);
}

QString LibraryRunLock::refusalText() const
{
    const QString path = QDir::toNativeSeparators(m_file.fileName());
    if (m_file.error() != QLockFile::LockFailedError)
        return u"Error: Unable to lock library "_s + m_library
            + u" for conversion - cannot write "_s + path;
    qint64 pid = 0;
    QString host;
    QString application;
    m_file.getLockInfo(&pid, &host, &application);
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) {
        // Whether that run still works only someone who can look at that computer can tell.
        return u"Error: Library "_s + m_library + u" is locked for conversion by process "_s
            + formatWhole(pid) + u" on computer "_s + host
            + u" - it is not converted by this run; if no conversion runs on "_s + host
            + u" any more, remove "_s + path + u" and run again"_s;
    }
    return u"Error: Library "_s + m_library + u" is being converted by another run (process "_s
        + formatWhole(pid) + u" on "_s + host
        + u") - it is not converted by this run; try again when that run has ended"_s;
}

WorkspaceLibraryHolds::WorkspaceLibraryHolds(int waitMs, const QString &folder)
    : m_waitMs(waitMs)
    , m_folder(folder)
{
}

bool WorkspaceLibraryHolds::hold(const QString &library)
{
    const QString key = upperCase(trimBlanks(library));
    if (const auto held = m_held.find(key); held != m_held.end()) {
        ++held->second.second;
        return true;
    }
    if (LibraryRunLock::heldHere(library, m_folder))
        return true;
    auto lock = std::make_unique<LibraryRunLock>(library, m_folder);
    if (!lock->take(m_waitMs))
        return false;
    m_held.emplace(key, std::pair { std::move(lock), 1 });
    return true;
}

void WorkspaceLibraryHolds::release(const QString &library)
{
    const auto held = m_held.find(upperCase(trimBlanks(library)));
    if (held != m_held.end() && --held->second.second <= 0)
        m_held.erase(held);
}

bool takeOrShowRefusal(LibraryRunLock &runLock, Feedback &feedback)
{
    if (runLock.take())
        return true;
    feedback.WriteLog(runLock.refusal());
    feedback.ShowMessage(runLock.refusal(), MessageStyle::Exclamation, feedback.AppTitle());
    return false;
}

} // namespace tarnwell
