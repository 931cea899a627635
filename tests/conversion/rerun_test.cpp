// A batch killed at any step, then run again, ends as one clean run ends; two runs at once on one
// library do not both convert there. The runs are processes of their own (batch_child).

#include "common/library_dump.h"
#include "common/project_fixture.h"
#include "common/unwritable_file.h"
#include "conversion/run_ledger.h"
#include "dm/installation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <random>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

struct ChildRun {
    int exitCode = -1; // -1: it did not end normally
    qint64 steps = 0;
    std::vector<qint64> noteSteps; // with --report-notes
    QString log;
    // With --step-lines: the log line written last before each step, the first step's first.
    QStringList stepLines;
};

// Whether a crash test kills the run before a step, given the step and the log line written last
// before it in the clean run.
using KillChoice = std::function<bool(qint64 step, const QString &lineBefore)>;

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
    static const QRegularExpression steps(u"^steps (\\d+)$"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression stepLine(
        u"^step \\d+: (.*)$"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression noteSteps(
        u"^note steps ([\\d ]*)$"_s, QRegularExpression::MultilineOption);
    const QString output = QString::fromUtf8(process->readAllStandardOutput());
    if (const auto match = steps.match(output); match.hasMatch())
        run.steps = match.captured(1).toLongLong();
    for (auto lines = stepLine.globalMatch(output); lines.hasNext();)
        run.stepLines << lines.next().captured(1);
    if (const auto match = noteSteps.match(output); match.hasMatch()) {
        for (const QString &step : match.captured(1).split(u' ', Qt::SkipEmptyParts))
            run.noteSteps.push_back(step.toLongLong());
    }
    run.log = QString::fromUtf8(process->readAllStandardError());
    delete process;
    return run;
}

// A run that waits at its `step`-th step until `hold` is removed, once it has got there; nothing
// (the run ended) when it does not get there.
QProcess *startHeldChild(const QString &folder, const QString &users, int step, const QString &hold,
    const QStringList &extra = {})
{
    QProcess *process = startChild(
        folder, users, extra + QStringList { u"--hold-at"_s, QString::number(step), hold });
    for (int i = 0; i < 1500 && !QFile::exists(hold); ++i)
        QThread::msleep(20);
    if (QFile::exists(hold))
        return process;
    finish(process);
    return nullptr;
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

// The lines of one library in a canonical dump.
QStringList linesOf(const QStringList &dump, const QString &library)
{
    return dump.filter(QRegularExpression(u"^"_s + library + u"\\|"_s));
}

// The steps before which one run after another is killed.
using Kills = std::vector<qint64>;

std::string describe(const Kills &kills)
{
    std::string out;
    for (const qint64 k : kills)
        out += (out.empty() ? "" : ", ") + std::to_string(k);
    return out;
}

// A SQL Server library and an Oracle library, each with the user JSMITH.
class RerunInstallation : public ::testing::Test {
protected:
    RerunInstallation()
        : dm({ { u"MAINLIB"_s, 1, u"DOCSADM"_s }, { u"ORALIB"_s, 2, u"SCOTT"_s } })
        , main(dm, u"MAINLIB"_s)
        , ora(dm, u"ORALIB"_s)
        , jsmith(main.person(u"JSMITH"_s))
        , oraSmith(ora.person(u"JSMITH"_s))
    {
        // Profile values that filing passes between folders and their items.
        for (dmtest::ProjectFixture *library : { &main, &ora }) {
            library->customColumn(u"CLIENT"_s, 0);
            library->customColumn(u"MATTER_NO"_s, 4);
        }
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

    // Kills JSMITH's batch before each of its steps in turn (those `choose` picks, when given),
    // runs it again, and compares the libraries with a clean run's.
    void expectEveryKillMended(const QStringList &options = {}, const KillChoice &choose = {})
    {
        const QString clean = freshCopy();
        const ChildRun first = runChild(
            clean, u"JSMITH"_s, choose ? options + QStringList { u"--step-lines"_s } : options);
        ASSERT_EQ(first.exitCode, 0) << first.log.toStdString();
        ASSERT_GT(first.steps, 0);
        if (choose) {
            ASSERT_EQ(first.stepLines.size(), first.steps);
        }
        std::vector<Kills> kills;
        for (qint64 k = 1; k <= first.steps; ++k) {
            if (!choose || choose(k, first.stepLines.value(k - 1)))
                kills.push_back({ k });
        }
        expectKillsMended(kills, dmtest::canonicalDump(clean), options);
    }

    // Kills JSMITH's batch just after it notes a filing, before DM writes the item's row; then
    // kills the next run at `samples` of its steps from its first filing on, drawn with a fixed
    // seed; runs it a third time, and compares the libraries with a clean run's.
    void expectEveryKillAfterANoteAndAnotherMended(const QStringList &options, int samples)
    {
        const QString clean = freshCopy();
        const QStringList reported = options + QStringList { u"--report-notes"_s };
        const ChildRun first = runChild(clean, u"JSMITH"_s, reported);
        ASSERT_EQ(first.exitCode, 0) << first.log.toStdString();
        ASSERT_FALSE(first.noteSteps.empty());
        const QStringList expected = dmtest::canonicalDump(clean);

        std::vector<Kills> once;
        for (const qint64 k : first.noteSteps)
            once.push_back({ k });
        const std::vector<ChildRun> reruns = expectKillsMended(once, expected, reported);
        if (HasFailure())
            return;

        std::mt19937 random(20261215);
        std::vector<Kills> twice;
        for (std::size_t i = 0; i < once.size(); ++i) {
            const ChildRun &rerun = reruns[i];
            ASSERT_FALSE(rerun.noteSteps.empty()) << "killed before step " << once[i].front();
            std::vector<qint64> steps(std::size_t(rerun.steps - rerun.noteSteps.front() + 1));
            std::iota(steps.begin(), steps.end(), rerun.noteSteps.front());
            std::shuffle(steps.begin(), steps.end(), random);
            steps.resize(std::min(steps.size(), std::size_t(samples)));
            for (const qint64 k : steps)
                twice.push_back({ once[i].front(), k });
        }
        expectKillsMended(twice, expected, options);
    }

    // Each series of kills, in a copy of its own: a run killed before each step of the series in
    // turn, then one to its end, after which the libraries must be `expected`. Returns each
    // series's last run.
    std::vector<ChildRun> expectKillsMended(
        const std::vector<Kills> &series, const QStringList &expected, const QStringList &options)
    {
        std::vector<ChildRun> last;
        // A few series at a time: the runs mostly wait on the disk.
        constexpr std::size_t together = 4;
        for (std::size_t from = 0; from < series.size(); from += together) {
            const std::size_t to = std::min(series.size(), from + together);
            std::vector<QString> folders;
            for (std::size_t i = from; i < to; ++i)
                folders.push_back(freshCopy());
            for (std::size_t run = 0;; ++run) {
                std::vector<QProcess *> running;
                bool killing = false;
                for (std::size_t i = from; i < to; ++i) {
                    const bool kill = run < series[i].size();
                    killing = killing || kill;
                    running.push_back(startChild(folders[i - from], u"JSMITH"_s,
                        kill ? options
                                + QStringList { u"--crash-at"_s, QString::number(series[i][run]) }
                             : options));
                }
                for (std::size_t i = from; i < to; ++i) {
                    SCOPED_TRACE("killed before steps " + describe(series[i]));
                    const ChildRun child = finish(running[i - from]);
                    if (run < series[i].size()) {
                        EXPECT_EQ(child.exitCode, 86) << child.log.toStdString();
                    } else if (run == series[i].size()) {
                        const QStringList actual = dmtest::canonicalDump(folders[i - from]);
                        EXPECT_EQ(child.exitCode, 0) << child.log.toStdString();
                        EXPECT_TRUE(actual == expected)
                            << difference(expected, actual).toStdString();
                        last.push_back(child);
                    }
                }
                if (!killing)
                    break;
            }
            if (HasFailure())
                break;
        }
        return last;
    }

    dmtest::DmFixture dm;
    dmtest::ProjectFixture main;
    dmtest::ProjectFixture ora;
    const qint32 jsmith;
    const qint32 oraSmith;

private:
    std::vector<std::unique_ptr<QTemporaryDir>> m_copies;
};

// JSMITH's projects in both libraries: documents, a sub-project and a project shared by two
// owners.
class RerunTest : public RerunInstallation {
protected:
    RerunTest()
    {
        // The letter's number reaches the folder and the reply; the reply's client reaches the
        // folder only after the letter was filed, so the letter never has it.
        const qint32 alpha = main.project(u"Alpha"_s);
        main.grant(alpha, jsmith, 255);
        main.setProfileValue(main.document(alpha, u"Alpha letter"_s, jsmith), u"MATTER_NO"_s, 7);
        main.setProfileValue(
            main.document(alpha, u"Alpha reply"_s, jsmith), u"CLIENT"_s, u"Acme"_s);
        const qint32 bravo = main.project(u"Bravo"_s);
        main.grant(bravo, jsmith, 255);
        main.setProjectValue(bravo, u"MATTER_NO"_s, 12);
        const qint32 sub = main.project(u"Bravo sub"_s);
        main.grant(sub, jsmith, 63); // listed only under its parent
        main.component(bravo, sub);
        main.setProfileValue(main.document(sub, u"Sub memo"_s, jsmith), u"CLIENT"_s, u"Beta"_s);

        const qint32 matter = ora.project(u"Archived matter"_s);
        ora.grant(matter, oraSmith, 255);
        ora.setProfileValue(ora.document(matter, u"Matter note"_s, oraSmith), u"MATTER_NO"_s, 3);
    }

    // KLEE's iconized project "Klee matter" in ORALIB, whose folder goes into KLEE's workspace in
    // MAINLIB, KLEE's primary library.
    void addKleeMatter()
    {
        const qint32 klee = ora.person(u"KLEE"_s);
        main.person(u"KLEE"_s);
        dm.exec(u"ORALIB"_s,
            u"UPDATE %1 SET PRIMARY_LIB = (SELECT SYSTEM_ID FROM %2 WHERE LIBRARY_NAME = "
            u"'MAINLIB') "
            u"WHERE USER_ID = 'KLEE'"_s.arg(
                ora.table(u"PEOPLE"_s), ora.table(u"REMOTE_LIBRARIES"_s)));
        const qint32 matter = ora.project(u"Klee matter"_s);
        ora.grant(matter, klee, 255);
        ora.document(matter, u"Klee note"_s, klee);
        dm.exec(u"ORALIB"_s,
            u"UPDATE %1 SET ICONIZED = 'Y' WHERE SYSTEM_ID = %2"_s.arg(ora.table(u"PROJECT"_s))
                .arg(matter));
    }
};

TEST_F(RerunTest, AKillAtAnyStepIsMendedByTheNextRun)
{
    expectEveryKillMended();
}

// Runs killed one after another, each leaving a filing unfinished: the third ends as a clean run.
TEST_F(RerunTest, TwoKillsInARowAreMendedByTheNextRun)
{
    expectEveryKillAfterANoteAndAnotherMended({}, 8);
}

// A run that would write a workspace entry into a library another run is converting marks the
// project and, at its end, waits a moment for that library, then leaves the entry, as an error,
// to the other run, which writes it at its own end; the libraries end as after the two runs one
// after the other.
TEST_F(RerunTest, AWorkspaceEntryIntoALibraryAnotherRunIsConvertingIsWrittenByThatRun)
{
    addKleeMatter();
    const QStringList workspaces { u"--workspaces"_s };

    const QString clean = freshCopy();
    ASSERT_EQ(runChild(clean, u"JSMITH"_s).exitCode, 0);
    ASSERT_EQ(runChild(clean, u"KLEE"_s, workspaces).exitCode, 0);
    const QStringList expected = dmtest::canonicalDump(clean);
    ASSERT_TRUE(expected.join(u'\n').contains(u"MAINLIB|registry|"_s));

    const QString folder = freshCopy();
    const QString hold = QDir(folder).filePath(u"held"_s);
    QProcess *first = startHeldChild(folder, u"JSMITH"_s, 40, hold);
    ASSERT_NE(first, nullptr) << "the first run did not reach its 40th step";
    const ChildRun second = runChild(folder, u"KLEE"_s, workspaces);
    QFile::remove(hold);
    const ChildRun firstRun = finish(first);

    EXPECT_EQ(second.exitCode, 3) << second.log.toStdString();
    EXPECT_TRUE(second.log.contains(
        u"Warning: Folders of library ORALIB are not added to "_s
        u"workspaces in library MAINLIB - it is being converted by another run"_s))
        << second.log.toStdString();
    EXPECT_EQ(firstRun.exitCode, 0) << firstRun.log.toStdString();
    EXPECT_TRUE(firstRun.log.contains(u"Adding 1 folder(s) of library ORALIB to workspaces"_s))
        << firstRun.log.toStdString();
    const ChildRun third = runChild(folder, u"KLEE"_s, workspaces);
    EXPECT_EQ(third.exitCode, 0) << third.log.toStdString();
    const QStringList actual = dmtest::canonicalDump(folder);
    EXPECT_TRUE(actual == expected) << difference(expected, actual).toStdString();
}

// A library whose file cannot be written is refused once at the switch to it, with the file
// named; nothing is tried there, and the workspace entries going into it stay noted. The other
// library converts as it would alone, and the run that can write the file again ends the libraries
// as one clean run.
TEST_F(RerunTest, AReadOnlyLibraryIsRefusedOnceAndLeftWholeToTheRunThatCanWriteIt)
{
    addKleeMatter();
    const QString users = u"JSMITH,KLEE"_s;
    const QStringList workspaces { u"--workspaces"_s };

    const QString clean = freshCopy();
    ASSERT_EQ(runChild(clean, users, workspaces).exitCode, 0);
    const QStringList expected = dmtest::canonicalDump(clean);

    const QString folder = freshCopy();
    const QStringList before = dmtest::canonicalDump(folder);
    const QString file = dm::Installation::load(folder)->libraryPath(
        *dm::Installation::load(folder)->library(u"MAINLIB"_s));
    ChildRun refused;
    {
        const dmtest::UnwritableFile unwritable(file);
        if (!unwritable.failure().isEmpty())
            GTEST_SKIP() << unwritable.failure().toStdString();
        refused = runChild(folder, users, workspaces);
    }
    EXPECT_EQ(refused.exitCode, 3) << refused.log.toStdString();
    EXPECT_EQ(refused.log.count(u"Library MAINLIB cannot be written (its database file "_s
                  + QDir::toNativeSeparators(file)
                  + u" is read-only) - it is not converted by this run"_s),
        1)
        << refused.log.toStdString();
    EXPECT_TRUE(refused.log.contains(u"Folders of library ORALIB are not added to "_s
                                     u"workspaces in library MAINLIB - it cannot be written"_s))
        << refused.log.toStdString();
    EXPECT_FALSE(refused.log.contains(u"readonly database"_s, Qt::CaseInsensitive))
        << refused.log.toStdString();
    const QStringList after = dmtest::canonicalDump(folder);
    EXPECT_EQ(linesOf(after, u"MAINLIB"_s), linesOf(before, u"MAINLIB"_s));
    EXPECT_EQ(linesOf(after, u"ORALIB"_s), linesOf(expected, u"ORALIB"_s));

    const ChildRun writable = runChild(folder, users, workspaces);
    EXPECT_EQ(writable.exitCode, 0) << writable.log.toStdString();
    EXPECT_TRUE(writable.log.contains(u"Adding 1 folder(s) of library ORALIB to workspaces"_s))
        << writable.log.toStdString();
    const QStringList actual = dmtest::canonicalDump(folder);
    EXPECT_TRUE(actual == expected) << difference(expected, actual).toStdString();
}

// The same in libraries that want unique names, with workspaces on, items given their folders'
// trustees and DM's activity rows of filing cleared, over a project whose
// sub-projects hold each other: a kill between the parent and its sub-projects, or between the
// two of the cycle, leaves them to the rerun; a folder left half-made takes no name from the
// folder the rerun makes.
class RerunOptionsTest : public RerunInstallation {
protected:
    RerunOptionsTest()
    {
        auto installation = ::dm::Installation::load(dm.folder());
        if (!installation)
            throw std::runtime_error("no test installation");
        for (::dm::LibraryConfig &library : installation->libraries())
            library.setProperty(u"DOCSParms.UniqueDocNames"_s, true);
        installation->save();
        const qint32 holder = main.project(u"Holder"_s);
        main.grant(holder, jsmith, 255);
        const qint32 one = main.project(u"Cycle one"_s);
        const qint32 two = main.project(u"Cycle two"_s);
        for (const qint32 sub : { one, two }) {
            main.grant(sub, jsmith, 63);
            const qint32 memo = main.document(sub, u"Memo"_s, jsmith);
            main.setProfileValue(memo, u"CLIENT"_s, sub == one ? u"Acme"_s : u"Beta"_s);
        }
        main.setProfileValue(main.document(holder, u"Holder note"_s, jsmith), u"MATTER_NO"_s, 5);
        main.component(holder, one);
        main.component(one, two);
        main.component(two, one);
        const qint32 matter = ora.project(u"Matter"_s);
        ora.grant(matter, oraSmith, 255);
        ora.document(matter, u"Matter"_s, oraSmith);
        for (const dmtest::ProjectFixture *library : { &main, &ora }) {
            const QString name = library == &main ? u"MAINLIB"_s : u"ORALIB"_s;
            dm.exec(name, u"UPDATE %1 SET ICONIZED = 'Y'"_s.arg(library->table(u"PROJECT"_s)));
            // Workspace entries go to MAINLIB from both, whatever library a run begins in.
            dm.exec(name,
                u"UPDATE %1 SET PRIMARY_LIB = (SELECT SYSTEM_ID FROM %2 WHERE LIBRARY_NAME = "
                u"'MAINLIB') WHERE USER_ID = 'JSMITH'"_s.arg(
                    library->table(u"PEOPLE"_s), library->table(u"REMOTE_LIBRARIES"_s)));
        }
    }
};

TEST_F(RerunOptionsTest, AKillAtAnyStepIsMendedByTheNextRun)
{
    expectEveryKillMended({ u"--workspaces"_s, u"--match-security"_s, u"--quiet-log"_s });
}

TEST_F(RerunOptionsTest, TwoKillsInARowAreMendedByTheNextRun)
{
    expectEveryKillAfterANoteAndAnotherMended(
        { u"--workspaces"_s, u"--match-security"_s, u"--quiet-log"_s }, 6);
}

// Projects whose folder names are cleaned (characters 190 to 255, a CR LF), empty projects that
// the run removes, one of them a sub-project, and documents with trustee rows but no security of
// their own, which keep those rows when they take their folder's trustees.
class RerunCleanedNamesTest : public RerunInstallation {
protected:
    RerunCleanedNamesTest()
    {
        const qint32 brennan = main.person(u"HBRENNAN"_s);
        const qint32 dispute = main.project(u"Müller Ærø Shipping Dispute"_s);
        main.grant(dispute, jsmith, 255);
        main.grant(dispute, brennan, 63);
        main.grant(main.document(dispute, u"Dispute brief"_s, jsmith), brennan, 63);
        const qint32 annex = main.project(u"Empty Annex"_s);
        main.grant(annex, jsmith, 63);
        main.component(dispute, annex);
        const qint32 survey = main.project(u"Harbour Survey\r\nSecond Line"_s);
        main.grant(survey, jsmith, 255);
        main.grant(main.document(survey, u"Survey notes"_s, jsmith), brennan, 7);
        const qint32 empty = main.project(u"Empty Matter"_s);
        main.grant(empty, jsmith, 255);
        main.grant(empty, brennan, 63);
    }
};

TEST_F(RerunCleanedNamesTest, AKillAtASampleOfItsStepsIsMendedByTheNextRun)
{
    // Every statement on trustee rows, on default rights or on projects' removal and the step
    // after each (the trustees' finalizing follows the last row written), one in four of the
    // other steps, chosen with a fixed seed.
    static const QRegularExpression window(
        u"\\bSECURITY\\b|DEFAULT_RIGHTS|^DELETE FROM \\S+\\.PROJECT"_s);
    std::mt19937 random(1215);
    bool previous = false;
    expectEveryKillMended({ u"--match-security"_s }, [&](qint64, const QString &line) {
        const bool inWindow = window.match(line).hasMatch();
        const bool chosen = inWindow || previous || random() % 4 == 0;
        previous = inWindow;
        return chosen;
    });
}

// Two batches of the same users split by library run at once, with workspace entries going both
// ways between the libraries and items given their folders' trustees. Each project is converted
// once, an entry into the other run's library is written at the end by whichever run can, and
// the libraries end as after one clean run of all of it.
class SplitRunTest : public RerunInstallation {
protected:
    SplitRunTest()
    {
        for (dmtest::ProjectFixture *library : { &main, &ora }) {
            klee[library] = library->person(u"KLEE"_s);
            olsen[library] = library->person(u"OLSEN"_s);
            const QString name = library == &main ? u"MAINLIB"_s : u"ORALIB"_s;
            for (const auto &[user, primary] :
                { std::pair { u"KLEE"_s, u"MAINLIB"_s }, std::pair { u"OLSEN"_s, u"ORALIB"_s } }) {
                dm.exec(name,
                    u"UPDATE %1 SET PRIMARY_LIB = (SELECT SYSTEM_ID FROM %2 WHERE LIBRARY_NAME = "
                    u"'%3') WHERE USER_ID = '%4'"_s.arg(library->table(u"PEOPLE"_s),
                        library->table(u"REMOTE_LIBRARIES"_s), primary, user));
            }
        }
        // Into ORALIB for OLSEN, into MAINLIB for KLEE.
        const qint32 matter = main.project(u"Main matter"_s);
        main.grant(matter, jsmith, 255);
        main.grant(matter, olsen[&main], 255);
        main.setProfileValue(main.document(matter, u"Main memo"_s, jsmith), u"CLIENT"_s, u"Acme"_s);
        const qint32 second = main.project(u"Main second"_s);
        main.grant(second, klee[&main], 255);
        main.document(second, u"Second memo"_s, klee[&main]);

        // The parent's entry for KLEE goes into MAINLIB; its child's trustees are not its own.
        const qint32 parent = ora.project(u"Ora parent"_s);
        ora.grant(parent, klee[&ora], 255);
        ora.grant(parent, olsen[&ora], 255);
        ora.document(parent, u"Parent note"_s, olsen[&ora]);
        const qint32 child = ora.project(u"Ora child"_s);
        ora.grant(child, olsen[&ora], 255);
        ora.grant(child, oraSmith, 63);
        ora.component(parent, child);
        ora.document(child, u"Child note"_s, olsen[&ora]);
        const qint32 grandchild = ora.project(u"Ora grandchild"_s);
        ora.grant(grandchild, olsen[&ora], 63);
        ora.component(child, grandchild);
        ora.setProfileValue(
            ora.document(grandchild, u"Grandchild note"_s, olsen[&ora]), u"MATTER_NO"_s, 9);

        for (const dmtest::ProjectFixture *library : { &main, &ora }) {
            dm.exec(library == &main ? u"MAINLIB"_s : u"ORALIB"_s,
                u"UPDATE %1 SET ICONIZED = 'Y' WHERE DESCRIPTION IN ('Main matter', "
                u"'Main second', 'Ora parent')"_s.arg(library->table(u"PROJECT"_s)));
        }
    }

    std::map<const dmtest::ProjectFixture *, qint32> klee;
    std::map<const dmtest::ProjectFixture *, qint32> olsen;
};

TEST_F(SplitRunTest, TwoRunsSplitByLibraryEndAsOneCleanRun)
{
    const QString users = u"JSMITH,KLEE,OLSEN"_s;
    const QStringList options { u"--workspaces"_s, u"--match-security"_s };
    const QString clean = freshCopy();
    const ChildRun cleanRun = runChild(clean, users, options);
    ASSERT_EQ(cleanRun.exitCode, 0) << cleanRun.log.toStdString();
    const QStringList expected = dmtest::canonicalDump(clean);
    for (const QString &library : { u"MAINLIB"_s, u"ORALIB"_s })
        ASSERT_TRUE(expected.join(u'\n').contains(library + u"|registry|"_s));

    // The ORALIB run ends while the MAINLIB run is in the middle of its conversion.
    const QString folder = freshCopy();
    const QString hold = QDir(folder).filePath(u"held"_s);
    QProcess *first = startHeldChild(
        folder, users, 40, hold, options + QStringList { u"--library"_s, u"MAINLIB"_s });
    ASSERT_NE(first, nullptr) << "the MAINLIB run did not reach its 40th step";
    const ChildRun second
        = runChild(folder, users, options + QStringList { u"--library"_s, u"ORALIB"_s });
    QFile::remove(hold);
    const ChildRun firstRun = finish(first);
    const ChildRun last = runChild(folder, users, options);

    // Left to the MAINLIB run, which writes them at its end.
    EXPECT_EQ(second.exitCode, 3) << second.log.toStdString();
    EXPECT_TRUE(second.log.contains(u"Warning: Folders of library ORALIB are not added to "_s
                                    u"workspaces in library MAINLIB"_s))
        << second.log.toStdString();
    EXPECT_TRUE(firstRun.log.contains(u"Adding 1 folder(s) of library ORALIB to workspaces"_s))
        << firstRun.log.toStdString();
    EXPECT_EQ(firstRun.exitCode, 0) << firstRun.log.toStdString();
    EXPECT_EQ(last.exitCode, 0) << last.log.toStdString();
    for (const QString &project : { u"Main matter"_s, u"Main second"_s, u"Ora parent"_s,
             u"Ora child"_s, u"Ora grandchild"_s }) {
        const QString converting = u"Converting project \""_s + project + u"\" to folder"_s;
        EXPECT_EQ(firstRun.log.count(converting) + second.log.count(converting)
                + last.log.count(converting),
            1)
            << project.toStdString();
    }
    const QStringList actual = dmtest::canonicalDump(folder);
    EXPECT_TRUE(actual == expected) << difference(expected, actual).toStdString();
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
    QProcess *first = startHeldChild(folder, u"JSMITH"_s, 40, hold);
    ASSERT_NE(first, nullptr) << "the first run did not reach its 40th step";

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

// A run ended between making its lock file and writing it (or a power cut emptied the file): the
// next run takes the library over and ends as a clean run.
TEST_F(RerunTest, ALockFileLeftWithoutItsContentDoesNotBlockTheNextRun)
{
    const QString clean = freshCopy();
    ASSERT_EQ(runChild(clean, u"JSMITH"_s).exitCode, 0);
    const QStringList expected = dmtest::canonicalDump(clean);

    const QString folder = freshCopy();
    const QString lock = QDir(folder).filePath(u"MAINLIB.conversion.lock"_s);
    QFile empty(lock);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const ChildRun run = runChild(folder, u"JSMITH"_s);
    EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
    const QStringList actual = dmtest::canonicalDump(folder);
    EXPECT_TRUE(actual == expected) << difference(expected, actual).toStdString();
    EXPECT_FALSE(QFileInfo::exists(lock));
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// JSMITH's batch run clean in one copy and killed half-way in another (`folder`), for the tests
// that spoil what the killed run left.
class HalfWayRerunTest : public RerunTest {
protected:
    void SetUp() override
    {
        const QString clean = freshCopy();
        const ChildRun first = runChild(clean, u"JSMITH"_s);
        ASSERT_EQ(first.exitCode, 0) << first.log.toStdString();
        expected = dmtest::canonicalDump(clean);
        folder = freshCopy();
        const ChildRun killed
            = runChild(folder, u"JSMITH"_s, { u"--crash-at"_s, QString::number(first.steps / 2) });
        ASSERT_EQ(killed.exitCode, 86);
    }

    void expectARerunEndsAsACleanRun()
    {
        const ChildRun rerun = runChild(folder, u"JSMITH"_s);
        EXPECT_EQ(rerun.exitCode, 0) << rerun.log.toStdString();
        const QStringList actual = dmtest::canonicalDump(folder);
        EXPECT_TRUE(actual == expected) << difference(expected, actual).toStdString();
    }

    QStringList expected;
    QString folder;
};

// A ledger that cannot be read (here overwritten by random bytes) is not read as empty: the next
// run names the file and converts nothing in that library, so what the interrupted run left is
// not orphaned; once the file is as it was, a run ends as a clean run.
TEST_F(HalfWayRerunTest, ALedgerThatCannotBeReadBlocksItsLibraryUntilItCanBe)
{
    const QString ledger = QDir(folder).filePath(u"MAINLIB.conversion.ledger"_s);
    const QByteArray kept = contentOf(ledger);
    ASSERT_FALSE(kept.isEmpty()) << "the run was not killed in MAINLIB";
    const QStringList left = linesOf(dmtest::canonicalDump(folder), u"MAINLIB"_s);

    QByteArray noise(4096, '\0');
    QRandomGenerator random(12);
    for (char &byte : noise)
        byte = char(random.bounded(256));
    ASSERT_TRUE(writeFile(ledger, noise));
    const ChildRun blocked = runChild(folder, u"JSMITH"_s);
    EXPECT_EQ(blocked.exitCode, 3);
    EXPECT_TRUE(blocked.log.contains(u"Unable to read the run ledger "_s
        + QDir::toNativeSeparators(ledger)
        + u" of library MAINLIB - no project is converted there until the file can be read or "_s
          u"is removed"_s))
        << blocked.log.toStdString();
    EXPECT_TRUE(linesOf(dmtest::canonicalDump(folder), u"MAINLIB"_s) == left);
    EXPECT_EQ(contentOf(ledger), noise);

    ASSERT_TRUE(writeFile(ledger, kept));
    expectARerunEndsAsACleanRun();
}

// A project an interrupted run left whose state cannot be read when the next run collects the
// leftovers is an error of that run, not a project passed over; a later run finishes it.
TEST_F(HalfWayRerunTest, AFailedReadAmongTheLeftoversIsAnErrorAndALaterRunFinishesTheWork)
{
    qint32 left = 0;
    for (const RunLedger::Entry &entry : RunLedger(u"MAINLIB"_s, folder).entries())
        left = left != 0 ? left : entry.projectSid;
    ASSERT_NE(left, 0) << "the run was not killed in MAINLIB";
    // Every look at that project's state fails, in this run only.
    const ChildRun failed = runChild(folder, u"JSMITH"_s,
        { u"--fail"_s, u"ON A.SYSTEM_ID = P.PROFILE_ID WHERE P.SYSTEM_ID = %1"_s.arg(left) });
    EXPECT_EQ(failed.exitCode, 3) << failed.log.toStdString();
    EXPECT_TRUE(failed.log.contains(u"Unable to read the state of project '"_s))
        << failed.log.toStdString();
    expectARerunEndsAsACleanRun();
}

} // namespace
} // namespace tarnwell::testing
