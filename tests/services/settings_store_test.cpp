/*
 * Tests SettingsStore, which saves and reads string values by application, section and key,
 * through two implementations: one in memory and one keeping an INI file for each application in a
 * folder. Shared behaviour runs as a parameterized suite against both. The INI store's own tests
 * cover reopening a folder, an unwritable folder, and settings files that are no regular file,
 * which must be neither read nor written while saved values still hold for the run and one warning
 * waits in takeProblems. FifoWatch releases any reader blocked on a FIFO and reports whether one
 * came.
 */
#include "services/settings_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

const QString kApp = QStringLiteral("Tarnwell Migration for DM Libraries");
const QString kMaker = QStringLiteral("KEST");

// Every behaviour of the interface, run against both implementations.
class SettingsStoreTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // true selects the INI store on a "config" folder inside the temporary folder, false the
        // memory store; the instantiation at the end names them Ini and Memory.
        if (GetParam())
            store = std::make_unique<IniSettingsStore>(dir.filePath(QStringLiteral("config")));
        else
            store = std::make_unique<MemorySettingsStore>();
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
};

// A saved value answers only its own application, section and key; every other lookup gets the
// default.
TEST_P(SettingsStoreTest, MissingValuesGiveTheDefault)
{
    store->SaveSetting(
        kApp, QStringLiteral("General"), QStringLiteral("LogFile"), QStringLiteral("/tmp/x.log"));
    EXPECT_EQ(store->GetSetting(
                  kApp, QStringLiteral("General"), QStringLiteral("Verbose"), QStringLiteral("1")),
        QStringLiteral("1"));
    EXPECT_EQ(store->GetSetting(
                  kApp, QStringLiteral("Window"), QStringLiteral("LogFile"), QStringLiteral("d")),
        QStringLiteral("d"));
    // Without a default argument a missing value comes back as an empty string.
    EXPECT_EQ(
        store->GetSetting(kMaker, QStringLiteral("General"), QStringLiteral("LogFile")), QString());
}

TEST_P(SettingsStoreTest, ValuesComeBackAsSaved)
{
    // Each value holds something an INI file could misread: commas, padding, a "@Variant(" prefix,
    // "=", ";", brackets, "#", non-ASCII text, a backslash and a quote. The empty string must come
    // back empty, not as "default".
    const QString values[] = {
        QStringLiteral("/home/u/.local/Migration.log"),
        QStringLiteral("a, b, c"),
        QStringLiteral("  padded  "),
        QStringLiteral("@Variant(x)"),
        QStringLiteral("key=value; [x] # y"),
        QStringLiteral("Ünïcode ✓ \\ \""),
        QString(),
        QStringLiteral("-1"),
    };
    int i = 0;
    for (const QString &value : values)
        store->SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("K%1").arg(i++), value);
    // Both stores must report a successful flush before the values are read back.
    ASSERT_TRUE(store->flush());
    i = 0;
    for (const QString &value : values)
        EXPECT_EQ(store->GetSetting(kApp, QStringLiteral("General"), QStringLiteral("K%1").arg(i++),
                      QStringLiteral("default")),
            value)
            << value.toStdString();
}

// Each section or key name differing only by "/", "\" or "%2F" must keep its own value, so no
// slash is taken as a group separator.
TEST_P(SettingsStoreTest, SlashesInSectionAndKeyNamesOpenNoSubGroups)
{
    const QString library = QStringLiteral("\\\\server\\share/LIB 1");
    store->SaveSetting(kMaker, library, QStringLiteral("RootFolder"), QStringLiteral("17"));
    store->SaveSetting(kMaker, QStringLiteral("a/b"), QStringLiteral("k"), QStringLiteral("1"));
    store->SaveSetting(kMaker, QStringLiteral("a"), QStringLiteral("b/k"), QStringLiteral("2"));
    store->SaveSetting(kMaker, QStringLiteral("a\\b"), QStringLiteral("k"), QStringLiteral("3"));
    store->SaveSetting(kMaker, QStringLiteral("a%2Fb"), QStringLiteral("k"), QStringLiteral("4"));
    ASSERT_TRUE(store->flush());

    EXPECT_EQ(store->GetSetting(kMaker, library, QStringLiteral("RootFolder")), u"17"_qs);
    EXPECT_EQ(store->GetSetting(kMaker, QStringLiteral("a/b"), QStringLiteral("k")), u"1"_qs);
    EXPECT_EQ(store->GetSetting(kMaker, QStringLiteral("a"), QStringLiteral("b/k")), u"2"_qs);
    EXPECT_EQ(store->GetSetting(kMaker, QStringLiteral("a\\b"), QStringLiteral("k")), u"3"_qs);
    EXPECT_EQ(store->GetSetting(kMaker, QStringLiteral("a%2Fb"), QStringLiteral("k")), u"4"_qs);
    // The library name is not split into a section "server" with a key "share".
    EXPECT_EQ(
        store->GetSetting(kMaker, QStringLiteral("server"), QStringLiteral("share")), QString());
}

TEST_P(SettingsStoreTest, SectionAndKeyIgnoreCaseApplicationsAreSeparate)
{
    store->SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("LogFile"), u"one"_qs);
    // Names differing only in case are the same entry, so this save replaces "one"; the same names
    // under the other application keep their own value.
    store->SaveSetting(kApp, QStringLiteral("GENERAL"), QStringLiteral("logfile"), u"two"_qs);
    store->SaveSetting(kMaker, QStringLiteral("General"), QStringLiteral("LogFile"), u"maker"_qs);
    EXPECT_EQ(
        store->GetSetting(kApp, QStringLiteral("general"), QStringLiteral("LOGFILE")), u"two"_qs);
    EXPECT_EQ(store->GetSetting(kMaker, QStringLiteral("General"), QStringLiteral("LogFile")),
        u"maker"_qs);
}

// Saves with an empty section or key are dropped, and reads give the default.
TEST_P(SettingsStoreTest, EmptySectionOrKeyHoldsNothing)
{
    store->SaveSetting(kApp, QString(), QStringLiteral("K"), u"v"_qs);
    store->SaveSetting(kApp, QStringLiteral("S"), QString(), u"v"_qs);
    EXPECT_EQ(store->GetSetting(kApp, QString(), QStringLiteral("K"), u"d"_qs), u"d"_qs);
    EXPECT_EQ(store->GetSetting(kApp, QStringLiteral("S"), QString(), u"d"_qs), u"d"_qs);
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreTest, ::testing::Values(true, false),
    [](const auto &info) { return info.param ? "Ini" : "Memory"; });

TEST(IniSettingsStore, ValuesSurviveANewStoreOnTheSameFolder)
{
    QTemporaryDir dir;
    // The folder does not exist yet, so the store must create the whole path when it writes.
    const QString folder = dir.filePath(QStringLiteral("not/yet/there"));
    const QString library = QStringLiteral("LIB/WEST\\2");
    {
        IniSettingsStore store(folder);
        store.SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("Left"), u"120"_qs);
        store.SaveSetting(kMaker, library, QStringLiteral("Workspace"), u"My Ws"_qs);
        EXPECT_TRUE(store.flush());
        // One file per application: kApp's name comes from fileName, and the other application's
        // file is KEST.ini.
        EXPECT_TRUE(QFile::exists(store.fileName(kApp)));
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("KEST.ini"))));
    }
    IniSettingsStore again(folder);
    EXPECT_EQ(again.GetSetting(kApp, QStringLiteral("General"), QStringLiteral("Left")), u"120"_qs);
    EXPECT_EQ(again.GetSetting(kMaker, library, QStringLiteral("workspace")), u"My Ws"_qs);
    // A library name holding "/" and "\" is one section, not a path to "LIB" and key "WEST".
    EXPECT_EQ(again.GetSetting(kMaker, QStringLiteral("LIB"), QStringLiteral("WEST")), QString());
}

TEST(IniSettingsStore, FlushReportsAnUnwritableFolder)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The config folder would sit under a regular file, so it cannot be made and flush returns
    // false.
    IniSettingsStore store(blocker + QStringLiteral("/config"));
    store.SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("Left"), u"1"_qs);
    EXPECT_FALSE(store.flush());
}

bool isFifo(const QString &path)
{
    // stat follows symbolic links, so a link to a FIFO counts as a FIFO too.
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Opens the writing end of a FIFO whenever a reader waits on it, until the watch ends: a reader
// that opened the FIFO is let go (it reads an empty file) instead of waiting for good. Watches
// nothing when the path is no FIFO.
class FifoWatch {
public:
    explicit FifoWatch(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        if (!isFifo(path))
            return;
        m_thread = std::thread([this] {
            while (!m_done) {
                // Under POSIX a non-blocking open for writing fails while no reader has the FIFO
                // open, so success means a reader is waiting; opening lets its open return, and
                // closing gives it end of file.
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    m_readerWaited = true;
                    ::close(fd);
                }
                // Polls every 5 ms until stop() sets m_done.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // Joining here keeps the thread from outliving m_path and the flags it uses.
    ~FifoWatch() { stop(); }
    // Whether anyone opened the FIFO to read it.
    bool stop()
    {
        // Set before the join, otherwise the loop would never end and join would wait for good.
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_readerWaited;
    }

private:
    QByteArray m_path;
    // Atomic because the watching thread and the test thread both use these flags.
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_readerWaited = false;
    std::thread m_thread;
};

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeLink(const QString &target, const QString &link)
{
    return QFile::link(target, link);
}

// The settings file of one application in a folder of its own.
struct SettingsFolder {
    // Only the config folder is made; each case then creates the application's file in it.
    SettingsFolder() { QDir().mkpath(folder); }
    QString file(const QString &app = kMaker) const { return folder + u'/' + app + u".ini"_s; }

    QTemporaryDir dir;
    // Initialised from `dir`, which is declared first and therefore exists by now.
    QString folder = dir.filePath(u"config"_s);
};

// A settings file that is no regular file is neither read (a FIFO would hold the program for
// good) nor written (a regular file would take the place of the device or FIFO); the values
// saved meanwhile hold for the run, and the log is told why they are not kept.
TEST(IniSettingsStore, AFileThatIsNoRegularFileIsLeftAloneAndSaid)
{
    // `reason` is the text expected after the file name in the warning.
    const struct {
        const char *name;
        std::function<bool(const SettingsFolder &)> make; // false: cannot be made here
        QString reason;
    } cases[] = {
        { "a FIFO", [](const SettingsFolder &f) { return makeFifo(f.file()); },
            u"is a FIFO (named pipe), not a regular file"_s },
        { "a link to a FIFO",
            [](const SettingsFolder &f) {
                // The FIFO lies outside the config folder and the settings file is a link to it.
                return makeFifo(f.dir.filePath(u"pipe"_s))
                    && makeLink(f.dir.filePath(u"pipe"_s), f.file());
            },
            u"is a FIFO (named pipe), not a regular file"_s },
        { "a folder", [](const SettingsFolder &f) { return QDir().mkpath(f.file()); },
            u"is a folder, not a file"_s },
        { "a link loop", [](const SettingsFolder &f) { return makeLink(f.file(), f.file()); },
            u"is a symbolic link loop"_s },
        { "a link to nothing",
            [](const SettingsFolder &f) { return makeLink(f.dir.filePath(u"gone"_s), f.file()); },
            u"is a link to nothing"_s },
        // The zero device's own numbers, made here: only root may make a device node.
        { "a link to a device",
            [](const SettingsFolder &f) {
                const QString device = f.dir.filePath(u"zero"_s);
                // mknod fails for anyone but root, and then the case is skipped.
                return ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 5))
                    == 0
                    && makeLink(device, f.file());
            },
            u"is a device, not a regular file"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFolder f;
        // Only the device case may be skipped; any other case that cannot be made fails.
        if (!c.make(f)) {
            EXPECT_STREQ(c.name, "a link to a device") << "cannot be made here";
            continue;
        }
        const QFileInfo before(f.file());
        // For a link, `target` is what it points to, so the watch and the before-and-after checks
        // look at the real FIFO, device or folder.
        const QString target = before.isSymLink() ? before.symLinkTarget() : f.file();
        const QFileInfo targetBefore(target);

        IniSettingsStore store(f.folder);
        // Started before the read, so a FIFO opened by GetSetting would be released and reported
        // instead of blocking the test.
        FifoWatch watch(target);
        EXPECT_EQ(store.GetSetting(kMaker, u"General"_s, u"RegisterAPI"_s, u"0"_s), u"0"_s);
        EXPECT_FALSE(watch.stop()) << "the FIFO was opened";
        store.SaveSetting(kMaker, u"General"_s, u"RegisterAPI"_s, u"-1"_s);
        // flush fails, yet the value saved stays readable for the rest of the run.
        EXPECT_FALSE(store.flush());
        EXPECT_EQ(store.GetSetting(kMaker, u"General"_s, u"RegisterAPI"_s), u"-1"_s);

        // A single warning, made from the file name, the reason and a fixed ending, covers both
        // the read and the failed flush.
        EXPECT_EQ(store.takeProblems(),
            QStringList { u"Warning: The settings file "_s + f.file() + u' ' + c.reason
                + u" - it is left alone and the options cannot be kept"_s });
        // takeProblems empties the list, so a second call returns nothing.
        EXPECT_TRUE(store.takeProblems().isEmpty()) << "said once";
        const QFileInfo after(f.file());
        // The link stays a link, and its target keeps its kind and existence: no regular file took
        // its place.
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        const QFileInfo targetAfter(target);
        EXPECT_EQ(targetAfter.isFile(), targetBefore.isFile());
        EXPECT_EQ(targetAfter.exists(), targetBefore.exists());
    }
}

TEST(IniSettingsStore, AFileSwappedForALinkToAFifoAfterReadingIsNotWritten)
{
    SettingsFolder f;
    {
        IniSettingsStore first(f.folder);
        first.SaveSetting(kMaker, u"General"_s, u"Left"_s, u"1"_s);
        ASSERT_TRUE(first.flush());
    }
    IniSettingsStore store(f.folder);
    EXPECT_EQ(store.GetSetting(kMaker, u"General"_s, u"Left"_s), u"1"_s);
    const QString pipe = f.dir.filePath(u"pipe"_s);
    // The file read as regular is replaced by a link to a new FIFO, so flush must look at the file
    // again before writing.
    ASSERT_TRUE(QFile::remove(f.file()) && makeFifo(pipe) && makeLink(pipe, f.file()));
    store.SaveSetting(kMaker, u"General"_s, u"Left"_s, u"2"_s);
    // Watching the FIFO itself; if flush opened it, the watch would release it and report it.
    FifoWatch watch(pipe);
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(watch.stop()) << "the FIFO was opened";
    EXPECT_TRUE(QFileInfo(f.file()).isSymLink());
    EXPECT_FALSE(QFileInfo(pipe).isFile());
    // The swap is reported once.
    EXPECT_EQ(store.takeProblems().size(), 1);
}

// A link to a regular file is read and written through its target, the link stays in place and no
// warning is given.
TEST(IniSettingsStore, ALinkToARegularFileIsWrittenThroughAndStaysALink)
{
    SettingsFolder f;
    const QString real = f.dir.filePath(u"real.ini"_s);
    {
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Window]\nLeft=5\n");
    }
    ASSERT_TRUE(makeLink(real, f.file()));
    IniSettingsStore store(f.folder);
    EXPECT_EQ(store.GetSetting(kMaker, u"Window"_s, u"Left"_s), u"5"_s);
    store.SaveSetting(kMaker, u"General"_s, u"Top"_s, u"7"_s);
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(store.takeProblems().isEmpty());
    EXPECT_TRUE(QFileInfo(f.file()).isSymLink());
    // A new store on the same folder reads the value flush wrote through the link.
    EXPECT_EQ(
        IniSettingsStore(f.dir.filePath(u"config"_s)).GetSetting(kMaker, u"General"_s, u"Top"_s),
        u"7"_s);
}

// The config path is a regular file: reading gives the default, flush fails and the file is not
// replaced.
TEST(IniSettingsStore, AConfigFolderThatIsAFileIsSaidOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"config"_s);
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    IniSettingsStore store(folder);
    EXPECT_EQ(store.GetSetting(kApp, u"General"_s, u"Left"_s, u"d"_s), u"d"_s);
    store.SaveSetting(kMaker, u"General"_s, u"Left"_s, u"1"_s);
    EXPECT_FALSE(store.flush());
    // Only one warning, about the folder, although both a read and a flush met it.
    EXPECT_EQ(store.takeProblems(),
        QStringList { u"Warning: The settings folder "_s + folder
            + u" is a file, not a folder - the options cannot be kept"_s });
    EXPECT_TRUE(QFileInfo(folder).isFile());
}

} // namespace
} // namespace tarnwell
