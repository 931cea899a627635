// The conversion itself, headless: every project of every owner of a `dm-admin demo` installation
// (10 documents per project) converted through the list runner, with verbose logging off and on.
// Per size: documents and projects converted per second, the converting process's peak memory,
// and the ratio of the conversion's time to a replay of the exact statement stream it sent to the
// library databases (recorded at the connection the SQL object and the DM objects share, replayed
// on bare SQLite opened with the same settings). At the end: the per-document cost of the largest
// size over that of the smallest.
//
// usage: bench-conversion [PROJECTS...]   (default: 1000 10000)

#include "common/demo_conversion.h"
#include "dm/installation.h"
#include "dm/library_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int documentsPerProject = 10;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench-conversion: %s\n", qPrintable(what));
    std::exit(1);
}

void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            fail(QStringLiteral("cannot copy %1").arg(name));
}

// Appends every statement a library connection runs to a file, one per record ("\0" ends it).
int traceStatement(unsigned, void *file, void *statement, void *text)
{
    const char *sql = static_cast<const char *>(text);
    if (sql && sql[0] == '-' && sql[1] == '-')
        return 0; // a trigger's body, run again by its statement on replay
    char *expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
    std::fputs(expanded ? expanded : sql, static_cast<FILE *>(file));
    std::fputc('\0', static_cast<FILE *>(file));
    sqlite3_free(expanded);
    return 0;
}

// This process's peak resident memory in KiB. Not getrusage: on Linux its maximum carries over
// from the parent across exec, and the parent holds the recorded statement stream.
long peakKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The child: converts the installation in `folder` and prints its figures on one line, the
// documents counted as those the run filed.
int convert(const QString &folder, bool verbose, const QString &traceFolder)
{
    std::vector<FILE *> traces;
    const qint64 filedBefore = dmtest::filedDocuments(folder);
    QString error;
    const auto run = dmtest::convertEveryProject(
        folder, verbose,
        [&](const QString &library, sqlite3 *connection) {
            if (traceFolder.isEmpty())
                return;
            FILE *file = std::fopen(
                QFile::encodeName(QDir(traceFolder).filePath(library)).constData(), "wb");
            traces.push_back(file);
            sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, traceStatement, file);
        },
        &error);
    for (FILE *file : traces)
        std::fclose(file);
    if (!run)
        fail(error);
    const qint64 filedAfter = dmtest::filedDocuments(folder);
    if (filedBefore < 0 || filedAfter < 0)
        fail(QStringLiteral("cannot count the filed documents"));
    std::printf("%.3f %lld %lld %lld %lld %ld\n", run->seconds, run->projects, run->added,
        run->errors, filedAfter - filedBefore, peakKib());
    return 0;
}

struct Figures {
    double seconds = 0;
    qint64 projects = 0;
    qint64 added = 0;
    qint64 errors = 0;
    qint64 documents = 0;
    long peakKib = 0;
};

Figures runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        fail(QStringLiteral("the conversion failed: %1").arg(arguments.join(u' ')));
    const QStringList values = QString::fromLatin1(child.readAllStandardOutput()).split(u' ');
    if (values.size() < 6)
        fail(QStringLiteral("no figures from the conversion"));
    return { values[0].toDouble(), values[1].toLongLong(), values[2].toLongLong(),
        values[3].toLongLong(), values[4].toLongLong(), values[5].toLong() };
}

// Runs the recorded statements on a copy of the installation as it was before the conversion,
// each library's database opened as the stand-in opens it; the seconds it took.
double replay(const QString &folder, const QString &traceFolder, qint64 *statements)
{
    const auto installation = dm::Installation::load(folder);
    double seconds = 0;
    for (const dm::LibraryConfig &library : installation->libraries()) {
        QFile file(QDir(traceFolder).filePath(library.name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> stream = file.readAll().split('\0');
        QString error;
        auto db = dm::LibraryDatabase::open(installation->libraryPath(library), library, &error);
        if (!db)
            fail(error);
        sqlite3 *handle = db->handle();
        QElapsedTimer timer;
        timer.start();
        for (const QByteArray &sql : stream) {
            if (sql.isEmpty())
                continue;
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr)
                    == SQLITE_OK
                && statement) {
                while (sqlite3_step(statement) == SQLITE_ROW) {
                }
            }
            sqlite3_finalize(statement);
            ++*statements;
        }
        seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--convert"))
        return convert(arguments.value(1), arguments.value(2) == QLatin1String("on"),
            arguments.value(3));

    std::vector<int> sizes;
    for (const QString &a : arguments)
        sizes.push_back(a.toInt());
    if (sizes.empty())
        sizes = { 1000, 10000 };

    QTemporaryDir dir;
    std::printf("%9s %7s %9s %9s %10s %10s %9s %12s\n", "projects", "verbose", "documents",
        "seconds", "docs/s", "projects/s", "peak MiB", "replay ratio");
    std::vector<std::pair<qint64, double>> costs; // documents, seconds (verbose off)
    for (const int size : sizes) {
        const QString pristine = dir.filePath(QStringLiteral("demo-%1").arg(size));
        QProcess demo;
        demo.setStandardOutputFile(QProcess::nullDevice());
        demo.start(QDir(app.applicationDirPath()).filePath(QStringLiteral("dm-admin")),
            { QStringLiteral("demo"), pristine, QStringLiteral("--projects"),
                QString::number(size), QStringLiteral("--documents-per-project"),
                QString::number(documentsPerProject) });
        if (!demo.waitForFinished(-1) || demo.exitCode() != 0)
            fail(QStringLiteral("dm-admin demo failed: %1")
                     .arg(QString::fromLocal8Bit(demo.readAllStandardError())));

        // The statement stream of one conversion, recorded, then replayed on bare SQLite.
        const QString recorded = dir.filePath(QStringLiteral("recorded-%1").arg(size));
        const QString traces = dir.filePath(QStringLiteral("trace-%1").arg(size));
        const QString before = dir.filePath(QStringLiteral("before-%1").arg(size));
        QDir().mkpath(traces);
        copyFolder(pristine, recorded);
        copyFolder(pristine, before);
        runChild({ QStringLiteral("--convert"), recorded, QStringLiteral("off"), traces });
        qint64 statements = 0;
        const double replaySeconds = replay(before, traces, &statements);

        for (const bool verbose : { false, true }) {
            const QString work
                = dir.filePath(QStringLiteral("work-%1-%2").arg(size).arg(verbose ? 1 : 0));
            copyFolder(pristine, work);
            const Figures f = runChild({ QStringLiteral("--convert"), work,
                verbose ? QStringLiteral("on") : QStringLiteral("off"), QString() });
            if (!verbose)
                costs.push_back({ f.documents, f.seconds });
            std::printf("%9d %7s %9lld %9.2f %10.0f %10.0f %9.1f %12s\n", size,
                verbose ? "on" : "off", f.documents, f.seconds, double(f.documents) / f.seconds,
                double(f.projects) / f.seconds, double(f.peakKib) / 1024.0,
                verbose ? "" : qPrintable(QString::number(f.seconds / replaySeconds, 'f', 2)));
            if (f.errors > 0)
                std::printf("          (%lld of %lld projects ended in an error)\n", f.errors,
                    f.projects);
            std::fflush(stdout);
        }
        std::printf("          replay: %lld statements in %.2f s\n", statements, replaySeconds);
    }
    if (costs.size() > 1 && costs.front().first > 0 && costs.back().first > 0) {
        const double first = costs.front().second / double(costs.front().first);
        const double last = costs.back().second / double(costs.back().first);
        std::printf("per-document cost, largest over smallest size (verbose off): %.2f\n",
            last / first);
    }
    return 0;
}
