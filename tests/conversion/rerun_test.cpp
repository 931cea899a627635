// A batch killed at any step, then run again, ends as one clean run ends; two runs at once on one
// library do not both convert there. The runs are processes of their own (batch_child).

#include "common/library_dump.h"
#include "common/project_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

struct ChildRun {
    int exitCode = -1; // -1: it did not end normally
    qint64 steps = 0;
    QString log;
};

// A copy of an installation's files (its libraries checkpointed first), without lock files.
void copyInstallation(const QString &from, const QString &to)
{
    QDir source(from);
    for (const QString &file : source.entryList(QDir::Files)) {
        if (file.endsWith(u"-wal"_s) || file.endsWith(u"-shm"_s) || file.endsWith(u".lock"_s))
            continue;
        if (!QFile::copy(source.filePath(file), QDir(to).filePath(file)))
            throw std::runtime_error("cannot copy the installation");
    }
}

QProcess *startChild(const QString &folder, const QString &users, const QStringList &extra)
{
    auto *process = new QProcess;
    process->setProgram(QStringLiteral(BATCH_CHILD_PATH));
    process->setArguments(QStringList { folder, users } + extra);
    process->start();
    return process;
}

ChildRun finish(QProcess *process)
{
    ChildRun run;
    if (process->waitForFinished(120000) && process->exitStatus() == QProcess::NormalExit)
        run.exitCode = process->exitCode();
    static const QRegularExpression steps(u"steps (\\d+)"_s);
    const auto match = steps.match(QString::fromUtf8(process->readAllStandardOutput()));
    if (match.hasMatch())
        run.steps = match.captured(1).toLongLong();
    run.log = QString::fromUtf8(process->readAllStandardError());
    delete process;
    return run;
}

ChildRun runChild(const QString &folder, const QString &users, const QStringList &extra = {})
{
    return finish(startChild(folder, users, extra));
}

// The lines only one side has, for a failure message.
QString difference(const QStringList &expected, const QStringList &actual)
{
    QStringList out;
    for (const QString &line : expected)
        if (!actual.contains(line))
            out << u"  missing: "_s + line;
    for (const QString &line : actual)
        if (!expected.contains(line) || actual.count(line) > expected.count(line))
            out << u"  extra:   "_s + line;
    out.removeDuplicates();
    return out.join(u'\n');
}

// JSMITH's projects in a SQL Server library and an Oracle library: documents, a sub-project and
// a project shared by two owners.
class RerunTest : public ::testing::Test {
protected:
    RerunTest()
        : dm({ { u"MAINLIB"_s, 1, u"DOCSADM"_s }, { u"ORALIB"_s, 2, u"SCOTT"_s } })
        , main(dm, u"MAINLIB"_s)
        , ora(dm, u"ORALIB"_s)
    {
        const qint32 jsmith = main.person(u"JSMITH"_s);
        const qint32 alpha = main.project(u"Alpha"_s);
        main.grant(alpha, jsmith, 255);
        main.document(alpha, u"Alpha letter"_s, jsmith);
        const qint32 bravo = main.project(u"Bravo"_s);
        main.grant(bravo, jsmith, 255);
        const qint32 sub = main.project(u"Bravo sub"_s);
        main.grant(sub, jsmith, 63); // listed only under its parent
        main.component(bravo, sub);
        main.document(sub, u"Sub memo"_s, jsmith);

        const qint32 oraSmith = ora.person(u"JSMITH"_s);
        const qint32 matter = ora.project(u"Archived matter"_s);
        ora.grant(matter, oraSmith, 255);
        ora.document(matter, u"Matter note"_s, oraSmith);
    }

    // A fresh copy of the installation as the fixture made it.
    QString freshCopy()
    {
        for (const QString &library : { u"MAINLIB"_s, u"ORALIB"_s })
            dm.db(library).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
        auto dir = std::make_unique<QTemporaryDir>();
        copyInstallation(dm.folder(), dir->path());
        const QString path = dir->path();
        m_copies.push_back(std::move(dir));
        return path;
    }

    dmtest::DmFixture dm;
    dmtest::ProjectFixture main;
    dmtest::ProjectFixture ora;

private:
    std::vector<std::unique_ptr<QTemporaryDir>> m_copies;
};

TEST_F(RerunTest, AKillAtAnyStepIsMendedByTheNextRun)
{
    const QString clean = freshCopy();
    const ChildRun first = runChild(clean, u"JSMITH"_s);
    ASSERT_EQ(first.exitCode, 0) << first.log.toStdString();
    ASSERT_GT(first.steps, 0);
    const QStringList expected = dmtest::canonicalDump(clean);

    for (qint64 k = 1; k <= first.steps; ++k) {
        SCOPED_TRACE("killed before step " + std::to_string(k));
        const QString folder = freshCopy();
        const ChildRun killed = runChild(folder, u"JSMITH"_s, { u"--crash-at"_s, QString::number(k) });
        ASSERT_EQ(killed.exitCode, 86) << killed.log.toStdString();
        const ChildRun rerun = runChild(folder, u"JSMITH"_s);
        const QStringList actual = dmtest::canonicalDump(folder);
        EXPECT_EQ(rerun.exitCode, 0) << rerun.log.toStdString();
        EXPECT_TRUE(actual == expected) << difference(expected, actual).toStdString();
        if (HasFailure())
            break;
    }
}

// A second run on a library the first is converting refuses it at once, as an error; the first
// run goes on undisturbed, and a third run finds nothing left to do.
TEST_F(RerunTest, ASecondRunDoesNotConvertInALibraryTheFirstIsConverting)
{
    const QString clean = freshCopy();
    ASSERT_EQ(runChild(clean, u"JSMITH"_s).exitCode, 0);
    const QStringList expected = dmtest::canonicalDump(clean);

    const QString folder = freshCopy();
    const QString hold = QDir(folder).filePath(u"held"_s);
    QProcess *first = startChild(folder, u"JSMITH"_s, { u"--hold-at"_s, u"40"_s, hold });
    for (int i = 0; i < 1500 && !QFile::exists(hold); ++i)
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(hold)) << "the first run did not reach its 40th step";

    const ChildRun second = runChild(folder, u"JSMITH"_s);
    QFile::remove(hold);
    const ChildRun firstRun = finish(first);

    EXPECT_EQ(second.exitCode, 3);
    EXPECT_TRUE(second.log.contains(u"Library MAINLIB is being converted by another run"_s))
        << second.log.toStdString();
    EXPECT_EQ(firstRun.exitCode, 0) << firstRun.log.toStdString();
    QStringList actual = dmtest::canonicalDump(folder);
    EXPECT_TRUE(actual == expected) << difference(expected, actual).toStdString();

    EXPECT_EQ(runChild(folder, u"JSMITH"_s).exitCode, 0);
    actual = dmtest::canonicalDump(folder);
    EXPECT_TRUE(actual == expected) << difference(expected, actual).toStdString();
}

} // namespace
} // namespace tarnwell::testing
