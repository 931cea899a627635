#pragma once

// The lock a conversion run holds on one library while it lists and converts projects there, so
// that two runs (two batches, or a batch and the window, on one workstation or several sharing the
// installation) never convert in the same library at once. It is a lock file in the DM
// installation's folder, one per library; the lock of a process of this computer that ended
// without letting it go, and a lock file whose content cannot be read (a run ended between making
// the file and writing it), is taken over. A lock of another computer is never taken over: only
// the operator can tell whether its run still works. It does not cover changes made by other
// programs, nor reading the library.

#include "folders/workspaces.h"

#include <QLockFile>
#include <QString>

#include <map>
#include <memory>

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
    ~LibraryRunLock();
    LibraryRunLock(const LibraryRunLock &) = delete;
    LibraryRunLock &operator=(const LibraryRunLock &) = delete;

    // Whether a lock object of this process holds the library's lock now.
    static bool heldHere(const QString &libraryName, const QString &folder = QString());

    // Takes the lock, waiting up to `waitMs` for another run to end; true when this run holds it.
    // When it is not taken, refusal() says why. The lock is let go when the object ends.
    bool take(int waitMs = 0);
    // The "Error: ..." line for a run that did not get the lock.
    const QString &refusal() const { return m_refusal; }

private:
    bool takeOverUnreadableLock();
    QString refusalText() const;

    QString m_library;
    QLockFile m_file;
    QString m_refusal;
};

class Feedback;

// For a run the operator started: takes the lock, or logs its refusal and shows it in a message
// box; true when this run holds the lock.
bool takeOrShowRefusal(LibraryRunLock &runLock, Feedback &feedback);

// The libraries a run writes workspace entries into: one this process holds already (its own,
// or any a batch converted in) goes ahead at once; another is held for the write only, after
// waiting `waitMs` at most for another run to let it go, and refused when that run still holds it.
class WorkspaceLibraryHolds : public LibraryHolds {
public:
    explicit WorkspaceLibraryHolds(int waitMs, const QString &folder = QString());

    bool hold(const QString &library) override;
    void release(const QString &library) override;

private:
    int m_waitMs;
    QString m_folder;
    std::map<QString, std::pair<std::unique_ptr<LibraryRunLock>, int>> m_held; // upper-cased name
};

} // namespace tarnwell
