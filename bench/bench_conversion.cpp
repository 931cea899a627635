// The conversion itself, headless: every project of every owner of a `dm-admin demo` installation
// converted through the list runner, verbose logging off. All figures are CPU time (user and
// system) of the process doing the work, taken in interleaved runs on fresh copies of the same
// demo, so that a machine whose speed drifts, or that others share, moves both sides of a ratio
// alike.
//
// usage:
//   bench-conversion [--pairs N] [--callgrind] [CASE...]
//       CASE: PROJECTS or PROJECTSxDOCUMENTS (documents per project on average, default 10);
//       default cases: 1000 10000. Per case, N pairs (default 3) of a conversion and a replay of
//       the program's own statements from one recorded conversion, on bare SQLite opened as the
//       stand-in opens it, each text prepared once, one transaction a document. Printed: the CPU
//       of each, their ratio pair by pair, the A/A ratio of consecutive conversions of this one
//       build (how far two runs of the same thing disagree), the statements per document that
//       the program sent and that the stand-in ran on its own, and the peak memory. With
//       --callgrind, one more conversion and replay under callgrind give their instruction
//       counts and ratio.
//   bench-conversion --sizes [--pairs N] [SMALL] [LARGE]
//       the per-document CPU of SMALL (default 1000x2) and LARGE (default 20000x2) in interleaved
//       runs, SMALL LARGE SMALL LARGE ..., and their ratio pair by pair: whether the cost per
//       document grows with the library (1000x2 100000x2 by hand) or the project (1x1000 1x10000).

#include "common/demo_conversion.h"
#include "dm/installation.h"
#include "dm/library_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int defaultDocumentsPerProject = 10;
constexpr int defaultPairs = 3;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench-conversion: %s\n", qPrintable(what));
    std::exit(1);
}

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void copyFolder(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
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

// Whether a recorded statement is one the stand-in ran on its own rather than one the program
// sent through the SQL object: the stand-in names its tables under the quoted owner and keeps its
// savepoints and checks to itself; the program's statements, as translated, name the owner bare.
bool standInStatement(const QByteArray &sql)
{
    static const QRegularExpression quotedOwner(QStringLiteral("\"[A-Za-z_][A-Za-z0-9_$#]*\"\\."));
    for (const char *word : { "SAVEPOINT", "RELEASE", "ROLLBACK", "PRAGMA", "BEGIN", "COMMIT" })
        if (sql.startsWith(word))
            return true;
    return quotedOwner.match(QString::fromUtf8(sql)).hasMatch();
}

// This process's peak resident memory in KiB. Not getrusage: on Linux its maximum carries over
// from the parent across exec.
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

// The child: converts the installation in `folder`, recording the statements in `traceFolder`
// when one is given, and prints its CPU seconds, the documents it filed and its peak memory.
int convert(const QString &folder, const QString &traceFolder)
{
    std::vector<FILE *> traces;
    const qint64 filedBefore = dmtest::filedDocuments(folder);
    QString error;
    const auto run = dmtest::convertEveryProject(
        folder, false,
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
    std::printf(
        "%.4f %lld %lld %ld\n", run->cpuSeconds, filedAfter - filedBefore, run->errors, peakKib());
    return 0;
}

// The values of a statement's parameters, read from its text with the values written in
// (sqlite3_expanded_sql) beside its text as prepared: by parameter number.
std::vector<std::pair<int, QVariant>> parameterValues(
    const QByteArray &prepared, const QByteArray &expanded)
{
    std::vector<std::pair<int, QVariant>> values;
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
            values.emplace_back(last, QVariant());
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
            values.emplace_back(last, text);
        } else {
            qsizetype end = e;
            while (end < expanded.size() && QByteArray("0123456789+-.eE").contains(expanded[end]))
                ++end;
            const QByteArray number = expanded.mid(e, end - e);
            values.emplace_back(last,
                number.contains('.') || number.contains('e') || number.contains('E')
                    ? QVariant(number.toDouble())
                    : QVariant(number.toLongLong()));
            e = end;
        }
    }
    return values;
}

struct Recorded {
    int text = 0; // index into the texts
    std::vector<std::pair<int, QVariant>> values;
};

// The child: replays the program's own statements recorded in `traceFolder` on the installation
// in `folder` (as it was before the conversion), each library's database opened as the stand-in
// opens it, every text prepared once, one transaction for each `perDocument` statements. The
// recording is read and parsed before the clock starts. Prints its CPU seconds.
int replay(const QString &folder, const QString &traceFolder, double perDocument)
{
    const auto installation = dm::Installation::load(folder);
    if (!installation)
        fail(QStringLiteral("cannot load %1").arg(folder));
    struct Library {
        std::unique_ptr<dm::LibraryDatabase> db;
        std::vector<QByteArray> texts;
        std::vector<Recorded> statements;
    };
    std::vector<Library> libraries;
    for (const dm::LibraryConfig &config : installation->libraries()) {
        QFile file(QDir(traceFolder).filePath(config.name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        Library library;
        QString error;
        library.db = dm::LibraryDatabase::open(installation->libraryPath(config), config, &error);
        if (!library.db)
            fail(error);
        QHash<QByteArray, int> textIndex;
        const QList<QByteArray> stream = file.readAll().split('\0');
        for (qsizetype i = 0; i + 1 < stream.size(); i += 2) {
            const QByteArray &sql = stream[i];
            if (sql.isEmpty() || standInStatement(sql))
                continue;
            auto found = textIndex.constFind(sql);
            if (found == textIndex.constEnd()) {
                found = textIndex.insert(sql, int(library.texts.size()));
                library.texts.push_back(sql);
            }
            library.statements.push_back({ *found,
                stream[i + 1].isEmpty() ? std::vector<std::pair<int, QVariant>>()
                                        : parameterValues(sql, stream[i + 1]) });
        }
        libraries.push_back(std::move(library));
    }

    const double start = cpuSeconds();
    for (Library &library : libraries) {
        sqlite3 *handle = library.db->handle();
        std::vector<sqlite3_stmt *> prepared(library.texts.size(), nullptr);
        for (size_t t = 0; t < library.texts.size(); ++t)
            sqlite3_prepare_v3(handle, library.texts[t].constData(), int(library.texts[t].size()),
                SQLITE_PREPARE_PERSISTENT, &prepared[t], nullptr);
        double sinceCommit = 0;
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        for (const Recorded &r : library.statements) {
            sqlite3_stmt *statement = prepared[size_t(r.text)];
            if (!statement)
                continue;
            for (const auto &[number, value] : r.values) {
                if (!value.isValid())
                    sqlite3_bind_null(statement, number);
                else if (value.typeId() == QMetaType::Double)
                    sqlite3_bind_double(statement, number, value.toDouble());
                else if (value.typeId() == QMetaType::LongLong)
                    sqlite3_bind_int64(statement, number, value.toLongLong());
                else {
                    const QByteArray text = value.toByteArray();
                    sqlite3_bind_text(
                        statement, number, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                }
            }
            while (sqlite3_step(statement) == SQLITE_ROW) { }
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            if (++sinceCommit >= perDocument) {
                sqlite3_exec(handle, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
                sinceCommit = 0;
            }
        }
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        for (sqlite3_stmt *statement : prepared)
            sqlite3_finalize(statement);
    }
    std::printf("%.4f\n", cpuSeconds() - start);
    return 0;
}

QStringList runChild(const QStringList &arguments, const QString &program = QString())
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program, arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        fail(QStringLiteral("a run failed: %1").arg(arguments.join(u' ')));
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(u' ');
}

struct Conversion {
    double cpu = 0;
    qint64 documents = 0;
    qint64 errors = 0;
    long peakKib = 0;
};

Conversion convertCopy(const QString &pristine, const QString &work, const QString &traces = {})
{
    copyFolder(pristine, work);
    QStringList arguments { QStringLiteral("--convert"), work };
    if (!traces.isEmpty())
        arguments << traces;
    const QStringList values = runChild(arguments);
    if (values.size() < 4)
        fail(QStringLiteral("no figures from the conversion"));
    return { values[0].toDouble(), values[1].toLongLong(), values[2].toLongLong(),
        values[3].toLong() };
}

struct Case {
    QString name;
    int projects = 0;
    int documentsPerProject = 0;
};

Case parseCase(const QString &text)
{
    const QStringList parts = text.split(u'x');
    const int projects = parts.value(0).toInt();
    const int documents = parts.size() > 1 ? parts[1].toInt() : defaultDocumentsPerProject;
    if (parts.size() > 2 || projects <= 0 || documents <= 0)
        fail(QStringLiteral("a case is PROJECTS or PROJECTSxDOCUMENTS, not %1").arg(text));
    return { QStringLiteral("%1x%2").arg(projects).arg(documents), projects, documents };
}

QString makeDemo(const QTemporaryDir &dir, const Case &c)
{
    const QString pristine = dir.filePath(QStringLiteral("demo-%1").arg(c.name));
    QProcess demo;
    demo.setStandardOutputFile(QProcess::nullDevice());
    demo.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("dm-admin")),
        { QStringLiteral("demo"), pristine, QStringLiteral("--projects"),
            QString::number(c.projects), QStringLiteral("--documents-per-project"),
            QString::number(c.documentsPerProject) });
    if (!demo.waitForFinished(-1) || demo.exitCode() != 0)
        fail(QStringLiteral("dm-admin demo failed: %1")
                 .arg(QString::fromLocal8Bit(demo.readAllStandardError())));
    return pristine;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printRatios(const char *what, const std::vector<double> &ratios)
{
    if (ratios.empty())
        return;
    QStringList each;
    for (const double r : ratios)
        each << QString::number(r, 'f', 3);
    std::printf("  %-34s median %.3f  min %.3f  max %.3f  (%s)\n", what, median(ratios),
        *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()), qPrintable(each.join(u' ')));
}

// Instructions of a command run under callgrind (its "Collected" total); 0 when it cannot run.
qint64 instructions(const QStringList &command, const QString &outFile)
{
    QProcess valgrind;
    valgrind.start(QStringLiteral("valgrind"),
        QStringList {
            QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=") + outFile }
            + command);
    if (!valgrind.waitForFinished(-1) || valgrind.exitCode() != 0)
        return 0;
    const QRegularExpression collected(QStringLiteral("Collected : (\\d+)"));
    const QRegularExpressionMatch m
        = collected.match(QString::fromLocal8Bit(valgrind.readAllStandardError()));
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// Statements in a recording, the program's and the stand-in's own.
std::pair<qint64, qint64> countStatements(const QString &traceFolder)
{
    qint64 program = 0;
    qint64 standIn = 0;
    for (const QString &name : QDir(traceFolder).entryList(QDir::Files)) {
        QFile file(QDir(traceFolder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> stream = file.readAll().split('\0');
        for (qsizetype i = 0; i + 1 < stream.size(); i += 2)
            if (!stream[i].isEmpty())
                ++(standInStatement(stream[i]) ? standIn : program);
    }
    return { program, standIn };
}

void conversionAgainstReplay(
    const QTemporaryDir &dir, const Case &c, int pairs, bool underCallgrind)
{
    const QString pristine = makeDemo(dir, c);
    const QString traces = dir.filePath(QStringLiteral("trace-%1").arg(c.name));
    QDir(traces).removeRecursively();
    QDir().mkpath(traces);
    const Conversion traced
        = convertCopy(pristine, dir.filePath(QStringLiteral("recorded-%1").arg(c.name)), traces);
    const auto [program, standIn] = countStatements(traces);
    const double documents = double(std::max<qint64>(traced.documents, 1));
    const QString perDocument = QString::number(double(program) / documents, 'f', 3);
    const QString before = dir.filePath(QStringLiteral("before-%1").arg(c.name));
    const QString work = dir.filePath(QStringLiteral("work-%1").arg(c.name));

    std::printf("%s: %lld documents filed", qPrintable(c.name), traced.documents);
    if (traced.errors > 0)
        std::printf(" (%lld projects ended in an error)", traced.errors);
    std::printf("; statements per document: program %.1f, stand-in's own %.1f (%.0f%% of all)\n",
        double(program) / documents, double(standIn) / documents,
        100.0 * double(standIn) / double(std::max<qint64>(program + standIn, 1)));

    std::vector<double> conversions, replays, ratios, aa;
    long peak = 0;
    for (int i = 0; i < pairs; ++i) {
        const Conversion run = convertCopy(pristine, work);
        copyFolder(pristine, before);
        const double replayCpu
            = runChild({ QStringLiteral("--replay"), before, traces, perDocument })
                  .value(0)
                  .toDouble();
        if (!conversions.empty())
            aa.push_back(run.cpu / conversions.back());
        conversions.push_back(run.cpu);
        replays.push_back(replayCpu);
        ratios.push_back(replayCpu > 0 ? run.cpu / replayCpu : 0);
        peak = std::max(peak, run.peakKib);
        std::printf("  pair %d: conversion %.2f s CPU (%.3f ms a document), replay %.2f s CPU\n",
            i + 1, run.cpu, 1000 * run.cpu / documents, replayCpu);
        std::fflush(stdout);
    }
    printRatios("conversion / replay (CPU)", ratios);
    printRatios("A/A, conversion / the one before", aa);
    std::printf("  peak memory of a conversion: %.1f MiB\n", double(peak) / 1024.0);

    if (underCallgrind) {
        copyFolder(pristine, work);
        copyFolder(pristine, before);
        const qint64 conversion = instructions(
            { QCoreApplication::applicationFilePath(), QStringLiteral("--convert"), work },
            dir.filePath(QStringLiteral("callgrind-convert")));
        const qint64 replayed
            = instructions({ QCoreApplication::applicationFilePath(), QStringLiteral("--replay"),
                               before, traces, perDocument },
                dir.filePath(QStringLiteral("callgrind-replay")));
        if (conversion > 0 && replayed > 0)
            std::printf("  instructions (callgrind, whole processes): conversion %lld, replay "
                        "%lld, ratio %.3f\n",
                conversion, replayed, double(conversion) / double(replayed));
        else
            std::printf("  instructions: callgrind could not be run\n");
    }
    std::fflush(stdout);
}

void perDocumentBySize(const QTemporaryDir &dir, const Case &small, const Case &large, int pairs)
{
    const QString smallDemo = makeDemo(dir, small);
    const QString largeDemo = makeDemo(dir, large);
    std::vector<double> ratios;
    long smallPeak = 0;
    long largePeak = 0;
    for (int i = 0; i < pairs; ++i) {
        const Conversion a = convertCopy(smallDemo, dir.filePath(QStringLiteral("work-small")));
        const Conversion b = convertCopy(largeDemo, dir.filePath(QStringLiteral("work-large")));
        const double perA = a.cpu / double(std::max<qint64>(a.documents, 1));
        const double perB = b.cpu / double(std::max<qint64>(b.documents, 1));
        ratios.push_back(perB / perA);
        smallPeak = std::max(smallPeak, a.peakKib);
        largePeak = std::max(largePeak, b.peakKib);
        std::printf("pair %d: %s %.3f ms CPU a document (%lld documents), %s %.3f ms (%lld), "
                    "ratio %.3f\n",
            i + 1, qPrintable(small.name), 1000 * perA, a.documents, qPrintable(large.name),
            1000 * perB, b.documents, perB / perA);
        std::fflush(stdout);
    }
    printRatios(
        qPrintable(QStringLiteral("per document, %1 / %2").arg(large.name, small.name)), ratios);
    std::printf("  peak memory: %s %.1f MiB, %s %.1f MiB\n", qPrintable(small.name),
        double(smallPeak) / 1024.0, qPrintable(large.name), double(largePeak) / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--convert"))
        return convert(arguments.value(1), arguments.value(2));
    if (arguments.value(0) == QLatin1String("--replay"))
        return replay(arguments.value(1), arguments.value(2), arguments.value(3).toDouble());

    int pairs = defaultPairs;
    bool sizes = false;
    bool underCallgrind = false;
    QStringList caseTexts;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--sizes")) {
            sizes = true;
        } else if (arguments[i] == QLatin1String("--callgrind")) {
            underCallgrind = true;
        } else if (arguments[i] == QLatin1String("--pairs") && i + 1 < arguments.size()) {
            pairs = arguments[++i].toInt();
            if (pairs < 1)
                fail(QStringLiteral("--pairs takes a number of at least 1"));
        } else {
            caseTexts << arguments[i];
        }
    }

    QTemporaryDir dir;
    if (sizes) {
        if (caseTexts.size() > 2)
            fail(QStringLiteral("--sizes takes at most two cases"));
        perDocumentBySize(dir, parseCase(caseTexts.value(0, QStringLiteral("1000x2"))),
            parseCase(caseTexts.value(1, QStringLiteral("20000x2"))), pairs);
        return 0;
    }
    if (caseTexts.isEmpty())
        caseTexts = { QStringLiteral("1000"), QStringLiteral("10000") };
    for (const QString &text : caseTexts)
        conversionAgainstReplay(dir, parseCase(text), pairs, underCallgrind);
    return 0;
}
