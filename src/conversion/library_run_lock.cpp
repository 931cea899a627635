#include "conversion/library_run_lock.h"

#include "dm/dm_home.h"
#include "services/text_utils.h"

#include <QDir>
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

bool LibraryRunLock::take(int waitMs)
{
    m_refusal.clear();
    if (m_file.tryLock(waitMs))
        return true;
    if (m_file.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        m_file.getLockInfo(&pid, &host, &application);
        m_refusal = u"Error: Library "_s + m_library
            + u" is being converted by another run (process "_s + formatWhole(pid) + u" on "_s
            + host + u") - it is not converted by this run; try again when that run has ended"_s;
    } else {
        m_refusal = u"Error: Unable to lock library "_s + m_library
            + u" for conversion - cannot write "_s + QDir::toNativeSeparators(m_file.fileName());
    }
    return false;
}

} // namespace tarnwell
