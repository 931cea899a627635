#pragma once

// The lock a conversion run holds on one library while it lists and converts projects there, so
// that two runs (two batches, or a batch and the window, on one workstation or several sharing the
// installation) never convert in the same library at once. It is a lock file in the DM
// installation's folder, one per library; the lock of a process that ended without letting it go
// is taken over. It does not cover changes made by other programs, nor reading the library.

#include <QLockFile>
#include <QString>

namespace tarnwell {

// The path of a file the conversion keeps per library in the installation folder (`folder`; empty:
// the installation the DM session works with): the library's name upper-cased and
// percent-encoded, followed by `suffix`.
QString conversionFilePath(
    const QString &libraryName, const QString &suffix, const QString &folder = QString());

class LibraryRunLock {
public:
    // The lock of the library of that name (any letter case) in the installation `folder`
    // (empty: the installation the DM session works with).
    explicit LibraryRunLock(const QString &libraryName, const QString &folder = QString());
    LibraryRunLock(const LibraryRunLock &) = delete;
    LibraryRunLock &operator=(const LibraryRunLock &) = delete;

    // Takes the lock, waiting up to `waitMs` for another run to end; true when this run holds it.
    // When it is not taken, refusal() says why. The lock is let go when the object ends.
    bool take(int waitMs = 0);
    // The "Error: ..." line for a run that did not get the lock.
    const QString &refusal() const { return m_refusal; }

private:
    QString m_library;
    QLockFile m_file;
    QString m_refusal;
};

} // namespace tarnwell
