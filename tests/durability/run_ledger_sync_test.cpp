// The run ledger's file exists durably: its folder is synced after the file is created, renamed
// or removed. This program watches every fsync of its process, so it is a program of its own.

#include "conversion/library_run_lock.h"
#include "conversion/run_ledger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// fsync may run on any thread, so every access to synced takes this lock.
std::mutex syncedLock;
QStringList synced; // the paths synced with fsync, in order

} // namespace

#ifdef Q_OS_LINUX
// Every fsync of the process comes here first.
extern "C" int fsync(int handle)
{
    using Fsync = int (*)(int);
    // RTLD_NEXT finds the fsync this definition hides, looked up once. Every call still reaches
    // it, so files are synced as before.
    static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    char target[4096];
    // The link /proc/self/fd/N names the file or folder the handle is open on. readlink adds no
    // terminator, hence the length passed on and the byte kept free.
    const ssize_t length = ::readlink(
        ("/proc/self/fd/" + std::to_string(handle)).c_str(), target, sizeof target - 1);
    // A failed lookup records nothing, but the sync still happens.
    if (length > 0) {
        const std::lock_guard guard(syncedLock);
        synced.append(QString::fromLocal8Bit(target, length));
    }
    return real(handle);
}
#endif

namespace tarnwell {
namespace {

RunLedger::Entry project(qint32 sid, const QString &name)
{
    return { RunLedger::projectKey(sid), name, 0, 0, sid, u"Owner"_s, 7 };
}

TEST(RunLedgerSync, TheFolderIsSyncedAfterTheFileIsCreatedRenamedOrRemoved)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "fsync is watched on Linux only";
#endif
    QTemporaryDir dir;
    // The canonical path matches what /proc reports, even when the temporary folder is reached
    // through a link.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString path = conversionFilePath(u"CENTRAL"_s, u".conversion.ledger"_s, folder);
    const struct {
        const char *name;
        std::function<void(RunLedger &)> before;
        std::function<bool(RunLedger &)> calls;
        bool folderSynced;
    } cases[] = {
        { "the first record creates the file", [](RunLedger &) {},
            [](RunLedger &l) { return l.record(project(1, u"One"_s)); }, true },
        { "a record added to the file", [](RunLedger &l) { l.record(project(1, u"One"_s)); },
            [](RunLedger &l) { return l.record(project(2, u"Two"_s)); }, false },
        { "a record replaced until the file is written afresh",
            [](RunLedger &l) { l.record(project(1, u"One"_s)); },
            [&](RunLedger &l) {
                // A hundred more writes of one record would make an append-only file about 100
                // times its size. Staying under 50 times shows the file was written afresh along
                // the way.
                const qint64 size = QFileInfo(path).size();
                for (int i = 0; i < 100; ++i) {
                    if (!l.record(project(1, u"One"_s)))
                        return false;
                }
                return QFileInfo(path).size() < 50 * size; // written afresh on the way
            },
            true },
        { "the last record removed, and the file with it",
            [](RunLedger &l) { l.record(project(1, u"One"_s)); },
            [&](RunLedger &l) {
                return l.remove(RunLedger::projectKey(1)) && !QFile::exists(path);
            },
            true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no ledger file, so the first record really creates it.
        QFile::remove(path);
        RunLedger ledger(u"CENTRAL"_s, folder);
        c.before(ledger);
        {
            // The list is cleared after before has run, so only the syncs of the calls under test
            // count.
            const std::lock_guard guard(syncedLock);
            synced.clear();
        }
        ASSERT_TRUE(c.calls(ledger));
        const std::lock_guard guard(syncedLock);
        // On failure, the message lists every path that was synced.
        EXPECT_EQ(synced.contains(folder), c.folderSynced) << synced.join(u", "_s).toStdString();
    }
}

} // namespace
} // namespace tarnwell
