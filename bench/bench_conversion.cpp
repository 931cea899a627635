// The conversion itself, headless: every project of every owner of a `dm-admin demo` installation
// converted through the list runner, with verbose logging off and on. Per case: the documents the
// run filed and projects converted per second, the converting process's peak memory, and the ratio
// of the conversion's time to a replay of the statement stream it sent to the library databases
// (recorded at the connection the SQL object and the DM objects share), replayed on bare SQLite
// opened with the same settings, each statement text prepared once and kept, its parameters bound,
// and one transaction per document filed. At the end: the per-document cost of the last case over
// that of the first.
//
// usage: bench-conversion [CASE...]   CASE: PROJECTS or PROJECTSxDOCUMENTS (documents per project
//                                     on average, default 10); default cases: 1000 10000
// The larger cases, run by hand:
//   bench-conversion 1000x2 100000x2   the cost per document does not grow with the library
//   bench-conversion 1x1000 1x10000    nor with the size of a project's folder (every project of
//                                      those demos holds that many documents on average)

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

#include <QHash>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int defaultDocumentsPerProject = 10;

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

// Appends every statement a library connection runs to a file: its text as prepared and, when it
// has parameters, the same with their values written in, each ended by "\0".
int traceStatement(unsigned, void *file, void *statement, void *text)
{
    const char *sql = static_cast<const char *>(text);
    if (sql && sql[0] == '-' && sql[1] == '-')
        return 0; // a trigger's body, run again by its statement on replay
    auto *stmt = static_cast<sqlite3_stmt *>(statement);
    auto *out = static_cast<FILE *>(file);
    std::fputs(sql, out);
    std::fputc('\0', out);
    char *expanded = sqlite3_bind_parameter_count(stmt) > 0 ? sqlite3_expanded_sql(stmt) : nullptr;
    std::fputs(expanded ? expanded : "", out);
    std::fputc('\0', out);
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

// The values of a statement's parameters, read from its text with the values written in
// (sqlite3_expanded_sql) beside its text as prepared: by parameter number.
QHash<int, QVariant> parameterValues(const QByteArray &prepared, const QByteArray &expanded)
{
    QHash<int, QVariant> values;
    qsizetype e = 0;
    int last = 0;
    for (qsizetype p = 0; p < prepared.size() && e < expanded.size();) {
        const char c = prepared[p];
        if (c == '\'' || c == '"') { // a quoted part: the same in both
            const qsizetype end = prepared.indexOf(c, p + 1);
            const qsizetype length = (end < 0 ? prepared.size() : end + 1) - p;
            p += length;
            e += length;
            continue;
        }
        if (c != '?') {
            ++p;
            ++e;
            continue;
        }
        ++p;
        int number = 0;
        while (p < prepared.size() && prepared[p] >= '0' && prepared[p] <= '9')
            number = number * 10 + (prepared[p++] - '0');
        last = number > 0 ? number : last + 1;
        if (expanded.mid(e, 4) == "NULL") {
            values.insert(last, QVariant());
            e += 4;
        } else if (expanded[e] == '\'') {
            QByteArray text;
            for (++e; e < expanded.size(); ++e) {
                if (expanded[e] == '\'' && e + 1 < expanded.size() && expanded[e + 1] == '\'')
                    text += expanded[e++];
                else if (expanded[e] == '\'')
                    break;
                else
                    text += expanded[e];
            }
            ++e;
            values.insert(last, QString::fromUtf8(text));
        } else {
            qsizetype end = e;
            while (end < expanded.size() && QByteArray("0123456789+-.eE").contains(expanded[end]))
                ++end;
            const QByteArray number = expanded.mid(e, end - e);
            values.insert(last,
                number.contains('.') || number.contains('e') || number.contains('E')
                    ? QVariant(number.toDouble())
                    : QVariant(number.toLongLong()));
            e = end;
        }
    }
    return values;
}

// Runs the recorded statements on a copy of the installation as it was before the conversion,
// each library's database opened as the stand-in opens it, every text prepared once, and one
// transaction for each `perDocument` statements (cut only where no savepoint is open); the
// seconds it took.
double replay(
    const QString &folder, const QString &traceFolder, double perDocument, qint64 *statements)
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
        QHash<QByteArray, sqlite3_stmt *> prepared;
        QElapsedTimer timer;
        timer.start();
        int savepoints = 0;
        double sinceCommit = 0;
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        for (qsizetype i = 0; i + 1 < stream.size(); i += 2) {
            const QByteArray &sql = stream[i];
            if (sql.isEmpty())
                continue;
            sqlite3_stmt *&statement = prepared[sql];
            if (!statement
                && sqlite3_prepare_v3(handle, sql.constData(), int(sql.size()),
                       SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
                    != SQLITE_OK) {
                sqlite3_finalize(statement);
                statement = nullptr;
                continue;
            }
            if (!statement)
                continue;
            if (!stream[i + 1].isEmpty()) {
                const QHash<int, QVariant> values = parameterValues(sql, stream[i + 1]);
                for (auto v = values.constBegin(); v != values.constEnd(); ++v) {
                    if (!v.value().isValid())
                        sqlite3_bind_null(statement, v.key());
                    else if (v.value().typeId() == QMetaType::Double)
                        sqlite3_bind_double(statement, v.key(), v.value().toDouble());
                    else if (v.value().typeId() == QMetaType::LongLong)
                        sqlite3_bind_int64(statement, v.key(), v.value().toLongLong());
                    else
                        sqlite3_bind_text(statement, v.key(), v.value().toString().toUtf8(), -1,
                            SQLITE_TRANSIENT);
                }
            }
            while (sqlite3_step(statement) == SQLITE_ROW) { }
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            ++*statements;
            if (sql.startsWith("SAVEPOINT"))
                ++savepoints;
            else if (sql.startsWith("RELEASE") && savepoints > 0)
                --savepoints;
            if (++sinceCommit >= perDocument && savepoints == 0) {
                sqlite3_exec(handle, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
                sinceCommit = 0;
            }
        }
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        seconds += double(timer.nsecsElapsed()) / 1e9;
        for (sqlite3_stmt *statement : std::as_const(prepared))
            sqlite3_finalize(statement);
    }
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--convert"))
        return convert(
            arguments.value(1), arguments.value(2) == QLatin1String("on"), arguments.value(3));

    struct Case {
        QString name;
        int projects;
        int documentsPerProject;
    };
    std::vector<Case> cases;
    for (const QString &a : arguments.isEmpty() ? QStringList { "1000", "10000" } : arguments) {
        const QStringList parts = a.split(u'x');
        const int projects = parts.value(0).toInt();
        const int documents = parts.size() > 1 ? parts[1].toInt() : defaultDocumentsPerProject;
        if (parts.size() > 2 || projects <= 0 || documents <= 0)
            fail(QStringLiteral("a case is PROJECTS or PROJECTSxDOCUMENTS, not %1").arg(a));
        cases.push_back(
            { QStringLiteral("%1x%2").arg(projects).arg(documents), projects, documents });
    }

    QTemporaryDir dir;
    std::printf("%9s %7s %9s %9s %10s %10s %9s %12s\n", "case", "verbose", "documents", "seconds",
        "docs/s", "projects/s", "peak MiB", "replay ratio");
    std::vector<std::pair<qint64, double>> costs; // documents, seconds (verbose off)
    for (const Case &c : cases) {
        const QString pristine = dir.filePath(QStringLiteral("demo-%1").arg(c.name));
        QProcess demo;
        demo.setStandardOutputFile(QProcess::nullDevice());
        demo.start(QDir(app.applicationDirPath()).filePath(QStringLiteral("dm-admin")),
            { QStringLiteral("demo"), pristine, QStringLiteral("--projects"),
                QString::number(c.projects), QStringLiteral("--documents-per-project"),
                QString::number(c.documentsPerProject) });
        if (!demo.waitForFinished(-1) || demo.exitCode() != 0)
            fail(QStringLiteral("dm-admin demo failed: %1")
                     .arg(QString::fromLocal8Bit(demo.readAllStandardError())));

        // The statement stream of one conversion, recorded, then replayed on bare SQLite.
        const QString recorded = dir.filePath(QStringLiteral("recorded-%1").arg(c.name));
        const QString traces = dir.filePath(QStringLiteral("trace-%1").arg(c.name));
        const QString before = dir.filePath(QStringLiteral("before-%1").arg(c.name));
        QDir().mkpath(traces);
        copyFolder(pristine, recorded);
        copyFolder(pristine, before);
        const Figures traced
            = runChild({ QStringLiteral("--convert"), recorded, QStringLiteral("off"), traces });
        qint64 statements = 0;
        double replaySeconds = 0;
        {
            // Statements per document, counted first so the replay can cut its transactions.
            qint64 counted = 0;
            for (const QString &name : QDir(traces).entryList(QDir::Files)) {
                QFile file(QDir(traces).filePath(name));
                if (file.open(QIODevice::ReadOnly))
                    counted += file.readAll().count('\0') / 2;
            }
            replaySeconds = replay(before, traces,
                double(counted) / double(std::max<qint64>(traced.documents, 1)), &statements);
        }

        for (const bool verbose : { false, true }) {
            const QString work
                = dir.filePath(QStringLiteral("work-%1-%2").arg(c.name).arg(verbose ? 1 : 0));
            copyFolder(pristine, work);
            const Figures f = runChild({ QStringLiteral("--convert"), work,
                verbose ? QStringLiteral("on") : QStringLiteral("off"), QString() });
            if (!verbose)
                costs.push_back({ f.documents, f.seconds });
            std::printf("%9s %7s %9lld %9.2f %10.0f %10.0f %9.1f %12s\n", qPrintable(c.name),
                verbose ? "on" : "off", f.documents, f.seconds, double(f.documents) / f.seconds,
                double(f.projects) / f.seconds, double(f.peakKib) / 1024.0,
                verbose ? "" : qPrintable(QString::number(f.seconds / replaySeconds, 'f', 2)));
            if (f.errors > 0)
                std::printf(
                    "          (%lld of %lld projects ended in an error)\n", f.errors, f.projects);
            std::fflush(stdout);
        }
        std::printf("          replay: %lld statements in %.2f s, one transaction a document, "
                    "each text prepared once\n",
            statements, replaySeconds);
    }
    if (costs.size() > 1 && costs.front().first > 0 && costs.back().first > 0) {
        const double first = costs.front().second / double(costs.front().first);
        const double last = costs.back().second / double(costs.back().first);
        std::printf("per-document cost, last case over first (verbose off): %.2f\n", last / first);
    }
    return 0;
}
