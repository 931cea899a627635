// A batch run of the whole program over a demo installation: every user of the installation in
// the batch file, converted unattended ("/G /X") with verbose logging off, as the scheduler would
// run it. Per size: documents filed per second end to end (median of several runs, each on a
// fresh copy of the installation), projects converted, the program's peak memory, and at the end
// the per-document cost of the largest size over that of the smallest.
//
// usage: bench-batch [RUNS] [PROJECTS...]   (default: 3 runs at 1000 and 10000 projects)

#include "dm/installation.h"
#include "dm/library_database.h"
#include "services/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

constexpr int documentsPerProject = 10;

// Prints the message and exits at once with status 1; std::exit does not unwind the stack, so
// destructors of callers' locals do not run.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench-batch: %s\n", qPrintable(what));
    std::exit(1);
}

// Resolves a helper program in this executable's own folder, so dm-admin and tarnwell-migration
// must sit beside it; the full path is also what posix_spawn needs, since it does not search PATH.
QString tool(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// The rows a statement gives in every library of the installation, each library opened fresh.
template<typename Each> void eachLibrary(const QString &folder, Each &&each)
{
    // Loads the installation, then opens each library's database in turn and hands it with that
    // library's owner to the callback; any load or open error ends the whole benchmark.
    const auto installation = dm::Installation::load(folder);
    if (!installation)
        fail(QStringLiteral("no installation in %1").arg(folder));
    for (const dm::LibraryConfig &library : installation->libraries()) {
        QString error;
        auto db = dm::LibraryDatabase::open(installation->libraryPath(library), library, &error);
        if (!db)
            fail(error);
        each(*db, library.owner);
    }
}

// Sums the first column of the first row that the statement gives in each library, with %1
// replaced by the owner. The statement must always return a row, as COUNT(*) does: libraries
// giving 40 and 60 total 100. No row, or a failed query, ends the benchmark.
qint64 count(const QString &folder, const QString &statement)
{
    qint64 total = 0;
    eachLibrary(folder, [&](dm::LibraryDatabase &db, const QString &owner) {
        std::vector<QVariantList> rows;
        QString error;
        if (!db.query(statement.arg(owner), {}, &rows, &error) || rows.empty())
            fail(error);
        total += rows.front().value(0).toLongLong();
    });
    return total;
}

// Collects USER_ID from each library's PEOPLE table; the set drops a user found in several
// libraries, and sorting keeps the batch file in the same order on every run.
QStringList users(const QString &folder)
{
    QSet<QString> ids;
    eachLibrary(folder, [&](dm::LibraryDatabase &db, const QString &owner) {
        std::vector<QVariantList> rows;
        QString error;
        if (!db.query(
                QStringLiteral("SELECT USER_ID FROM %1.PEOPLE").arg(owner), {}, &rows, &error))
            fail(error);
        for (const QVariantList &row : rows)
            ids.insert(row.value(0).toString());
    });
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    return sorted;
}

// Copies only the files at the top of the folder, not subfolders. QFile::copy refuses to
// overwrite, so the target must be new, which each run's own folder ensures.
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            fail(QStringLiteral("cannot copy %1").arg(name));
    }
}

// Outcome of one program run: status is -1 unless the program exited normally, and peakKib comes
// from ru_maxrss, which Linux reports in KiB.
struct ProcessRun {
    int status = -1;
    double seconds = 0;
    long peakKib = 0;
};

// Starts the program and waits for it, with its own resource usage.
ProcessRun runProgram(const QStringList &arguments, const QStringList &environment)
{
    // The byte arrays own the argument text and argv only points into them, so argStore and
    // envStore must stay alive until posix_spawn has returned.
    std::vector<QByteArray> argStore { QFile::encodeName(
        tool(QStringLiteral("tarnwell-migration"))) };
    for (const QString &a : arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    for (const QString &e : environment)
        envStore.push_back(e.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program's own chatter (platform notes) is not the benchmark's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Timing starts before the spawn, so process start-up counts as part of the run.
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        fail(QStringLiteral("cannot start %1").arg(QString::fromLocal8Bit(argv[0])));
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage {};
    // wait4 blocks until this child ends and fills usage with that child's own resource figures,
    // not those of the benchmark.
    if (wait4(pid, &status, 0, &usage) != pid)
        fail(QStringLiteral("lost the program"));
    ProcessRun run;
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKib = usage.ru_maxrss;
    return run;
}

// Figures for one project count; documents and converted are overwritten by every run, so they
// hold the last run's values.
struct SizeResult {
    int projects = 0;
    qint64 documents = 0; // filed into folders by one run
    qint64 converted = 0; // projects marked converted by one run
    double seconds = 0; // median
    long peakKib = 0; // largest of the runs
    int status = 0;
};

// Builds one master demo and the batch file of its users, counts what is already filed and
// converted, then for each run converts a fresh copy and counts what the run added.
SizeResult measure(int projects, int runs)
{
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString master = work.filePath(QStringLiteral("demo"));
    QProcess demo;
    demo.setStandardOutputFile(QProcess::nullDevice());
    demo.start(tool(QStringLiteral("dm-admin")),
        { QStringLiteral("demo"), master, QStringLiteral("--projects"), QString::number(projects),
            QStringLiteral("--documents-per-project"), QString::number(documentsPerProject) });
    if (!demo.waitForFinished(-1) || demo.exitStatus() != QProcess::NormalExit
        || demo.exitCode() != 0)
        fail(QStringLiteral("dm-admin demo failed"));

    const QString usersFile = work.filePath(QStringLiteral("users.txt"));
    {
        QFile file(usersFile);
        if (!file.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write the batch file"));
        // Users are separated by CRLF, with no line end after the last.
        file.write(users(master).join(QStringLiteral("\r\n")).toUtf8());
    }
    const QString filedItems
        = QStringLiteral("SELECT COUNT(*) FROM %1.FOLDER_ITEM WHERE NODE_TYPE = 'D'");
    const QString convertedProjects
        = QStringLiteral("SELECT COUNT(*) FROM %1.PROJECT WHERE PROFILE_ID <> 0");
    // Baselines come from the untouched master, so the later differences are only what the program
    // did.
    const qint64 itemsBefore = count(master, filedItems);
    const qint64 convertedBefore = count(master, convertedProjects);

    SizeResult result;
    result.projects = projects;
    std::vector<double> seconds;
    for (int r = 0; r < runs; ++r) {
        // Each run gets its own installation copy and home folder, so no run sees another's output
        // or settings.
        const QString copy = work.filePath(QStringLiteral("run%1").arg(r));
        copyFolder(master, copy);
        const QString home = work.filePath(QStringLiteral("home%1").arg(r));
        QDir().mkpath(home + QStringLiteral("/temp"));
        {
            // Writes CheckLogMethod 0 into the settings file under this run's config folder; the
            // block ends the store's life after the flush, before the program is started.
            tarnwell::IniSettingsStore settings(
                home + QStringLiteral("/config/tarnwell-migration"));
            settings.SaveSetting(QStringLiteral("Tarnwell Migration for DM Libraries"),
                QStringLiteral("General"), QStringLiteral("CheckLogMethod"), QStringLiteral("0"));
            if (!settings.flush())
                fail(QStringLiteral("cannot write the settings"));
        }
        QStringList environment;
        // Drops the display variables and the variables set below. Each prefix includes "=", so
        // only those exact names are removed: "HOME=" does not match XDG_CONFIG_HOME.
        for (const QString &e : QProcessEnvironment::systemEnvironment().toStringList())
            if (!e.startsWith(QStringLiteral("DISPLAY="))
                && !e.startsWith(QStringLiteral("WAYLAND_DISPLAY="))
                && !e.startsWith(QStringLiteral("QT_QPA_PLATFORM="))
                && !e.startsWith(QStringLiteral("DM_HOME="))
                && !e.startsWith(QStringLiteral("HOME="))
                && !e.startsWith(QStringLiteral("XDG_CONFIG_HOME="))
                && !e.startsWith(QStringLiteral("TEMP=")))
                environment << e;
        // DM_HOME points the program at this run's copy; HOME and XDG_CONFIG_HOME make it read the
        // settings just written; TEMP is the folder created above.
        environment << QStringLiteral("DM_HOME=") + copy << QStringLiteral("HOME=") + home
                    << QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/config")
                    << QStringLiteral("TEMP=") + home + QStringLiteral("/temp");

        const ProcessRun run = runProgram(
            { QStringLiteral("/F"), usersFile, QStringLiteral("/G"), QStringLiteral("/X") },
            environment);
        seconds.push_back(run.seconds);
        result.peakKib = std::max(result.peakKib, run.peakKib);
        // Status starts at 0 and keeps the highest exit code seen over the runs.
        result.status = std::max(result.status, run.status);
        result.documents = count(copy, filedItems) - itemsBefore;
        result.converted = count(copy, convertedProjects) - convertedBefore;
        std::fprintf(stderr, "  %d projects, run %d: %.2f s, status %d\n", projects, r + 1,
            run.seconds, run.status);
        // The copy is removed only after both counts; home folders stay until the temporary folder
        // is removed.
        QDir(copy).removeRecursively();
    }
    std::sort(seconds.begin(), seconds.end());
    // Median by sorted position: for an odd count the middle run, for an even count the upper of
    // the two middle ones, e.g. the third of four. runs is at least 1, so the vector is never
    // empty.
    result.seconds = seconds[seconds.size() / 2];
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // First argument is the run count; a non-number reads as 0 and becomes 1. The rest are sizes;
    // with none given, 1000 and 10000 are used.
    const int runs = args.isEmpty() ? 3 : std::max(1, args.front().toInt());
    std::vector<int> sizes;
    for (const QString &a : args.mid(1))
        sizes.push_back(a.toInt());
    if (sizes.empty())
        sizes = { 1000, 10000 };

    std::vector<SizeResult> results;
    for (int projects : sizes)
        results.push_back(measure(projects, runs));

    std::printf("batch run of every user, verbose logging off, median of %d runs\n", runs);
    std::printf("%9s %10s %10s %9s %12s %12s %10s %6s\n", "projects", "converted", "documents",
        "seconds", "documents/s", "projects/s", "peak MiB", "status");
    for (const SizeResult &r : results)
        std::printf("%9d %10lld %10lld %9.2f %12.0f %12.0f %10.1f %6d\n", r.projects,
            static_cast<long long>(r.converted), static_cast<long long>(r.documents), r.seconds,
            r.documents / r.seconds, r.converted / r.seconds, r.peakKib / 1024.0, r.status);
    // Compares the last size in argument order with the first, whichever is larger. Example: 10 s
    // for 10000 documents and 120 s for 100000 give 0.001 and 0.0012 seconds a document, printed
    // as 1.20.
    if (results.size() >= 2 && results.front().documents > 0 && results.back().documents > 0) {
        const double first = results.front().seconds / results.front().documents;
        const double last = results.back().seconds / results.back().documents;
        std::printf("per-document cost at %d projects over that at %d: %.2f\n",
            results.back().projects, results.front().projects, last / first);
    }
    return 0;
}
