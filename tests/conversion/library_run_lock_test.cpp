#include "conversion/library_run_lock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

class LibraryRunLockTest : public ::testing::Test {
protected:
    QString path() const
    {
        return conversionFilePath(u"Central"_s, u".conversion.lock"_s, m_dir.path());
    }
    void write(const QByteArray &content) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }
    QString nativePath() const { return QDir::toNativeSeparators(path()); }

    QTemporaryDir m_dir;
};

// A run ended between making its lock file and writing it, or the file was damaged: no process
// holds the library, and the next run takes it.
TEST_F(LibraryRunLockTest, ALockFileWhoseContentCannotBeReadIsTakenOver)
{
    const struct {
        const char *name;
        QByteArray content; // null: an empty folder
    } cases[] = {
        { "an empty file", QByteArray("") },
        { "garbage", QByteArray("\x93\x01zz\n\xff\n") },
        { "no process", QByteArray("0\ntarnwell\nhere\n") },
        { "an empty folder", QByteArray() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content.isNull())
            ASSERT_TRUE(QDir().mkpath(path()));
        else
            write(c.content);
        {
            LibraryRunLock lock(u"Central"_s, m_dir.path());
            EXPECT_TRUE(lock.take()) << lock.refusal().toStdString();
            EXPECT_TRUE(LibraryRunLock::heldHere(u"Central"_s, m_dir.path()));
            LibraryRunLock other(u"Central"_s, m_dir.path());
            EXPECT_FALSE(other.take());
            EXPECT_TRUE(other.refusal().startsWith(
                u"Error: Library Central is being converted by another run (process "_s))
                << other.refusal().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(path()));
    }
}

TEST_F(LibraryRunLockTest, ALockThatCannotBeReadNorRemovedIsRefusedNamingTheFile)
{
    ASSERT_TRUE(QDir().mkpath(QDir(path()).filePath(u"inside"_s)));
    LibraryRunLock lock(u"Central"_s, m_dir.path());
    EXPECT_FALSE(lock.take());
    EXPECT_EQ(lock.refusal(),
        u"Error: Library Central cannot be locked for conversion - its lock "_s + nativePath()
            + u" cannot be read and cannot be removed; remove it and run again"_s);
}

// Whether a run on another computer still works cannot be told from here: the operator is told
// what to check and which file to remove.
TEST_F(LibraryRunLockTest, ALockOfAnotherComputerIsRefusedWithWhatToCheck)
{
    write("4242\ntarnwell-migration\nother-workstation\n");
    LibraryRunLock lock(u"Central"_s, m_dir.path());
    EXPECT_FALSE(lock.take());
    EXPECT_EQ(lock.refusal(),
        u"Error: Library Central is locked for conversion by process 4242 on computer "_s
        u"other-workstation - it is not converted by this run; if no conversion runs on "_s
        u"other-workstation any more, remove "_s
            + nativePath() + u" and run again"_s);
    EXPECT_TRUE(QFileInfo::exists(path()));
}

} // namespace
} // namespace tarnwell
