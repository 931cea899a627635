// Statements per second of the system's typical single-row statements through the SQL
// pass-through object (translation, result materialisation, variants) against the bare SQLite
// floor (prepare, step, read, finalize) on the same library file and machine.
//
// With "rows": the cost of one row of a large result (ints and short texts, the shape of a
// folder's re-sort read), read through the SQL object and through the runner, next to the same
// values stepped out of bare SQLite and read from a vector in memory.
//
// usage: bench-pcdsql [ROUNDS]                (each round runs the five statements once)
//        bench-pcdsql rows [ROWS] [REPEATS]   (each repeat reads the whole result once per way)

#include "common/session_fixture.h"
#include "dm/library_database.h"
#include "dm/pcdsql.h"
#include "dm/server.h"
#include "services/sql_runner.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int documents = 20000;

// The five statements of one round for document n: the shapes a conversion sends per item.
QStringList round(int n)
{
    const int doc = 1 + (n * 7919) % documents;
    return {
        QStringLiteral(
            "SELECT SYSTEM_ID, DOCNAME, AUTHOR FROM DOCSADM.PROFILE WHERE DOCNUMBER = %1")
            .arg(doc),
        QStringLiteral("UPDATE DOCSADM.PROFILE SET DEFAULT_RIGHTS = 1 WHERE SYSTEM_ID = %1")
            .arg(doc),
        QStringLiteral("INSERT INTO DOCSADM.SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) "
                       "VALUES (%1, 255, %2)")
            .arg(n % 50 + 1)
            .arg(doc),
        QStringLiteral("SELECT PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = %1 "
                       "AND PERSONORGROUP = %2")
            .arg(doc)
            .arg(n % 50 + 1),
        QStringLiteral("DELETE FROM DOCSADM.SECURITY WHERE THING = %1 AND PERSONORGROUP = %2")
            .arg(doc)
            .arg(n % 50 + 1),
    };
}

using Runner = std::function<bool(const QString &)>;

// Nanoseconds that rounds [from, to) take.
qint64 timeRounds(int from, int to, const Runner &run)
{
    QElapsedTimer timer;
    timer.start();
    for (int n = from; n < to; ++n)
        for (const QString &sql : round(n))
            if (!run(sql)) {
                std::fprintf(stderr, "failed: %s\n", qPrintable(sql));
                std::exit(1);
            }
    return timer.nsecsElapsed();
}

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "failed: %s\n", qPrintable(what));
    std::exit(1);
}

// One row of the result as the program would hold it.
struct MemoryRow {
    qint32 id;
    QString name;
    qint32 next;
    QString first;
};

// Something each way adds its values into, so that no read is optimised away.
volatile qint64 sink = 0;

int rowsBench(int rows, int repeats)
{
    const QString library = u"MAINLIB"_s;
    tarnwell::testing::SessionHarness h({ dmtest::LibrarySpec { library, 1 } });
    h.feedback.verbose.verbose = false;
    if (!h.start())
        fail(u"session"_s);
    dm::LibraryDatabase &db = h.dm.db(library);
    h.dm.exec(library,
        u"CREATE TABLE DOCSADM.BENCH_ROWS (SYSTEM_ID INTEGER, DISPLAYNAME TEXT, NEXT INTEGER, "
        u"ISFIRST TEXT)"_s);
    std::vector<MemoryRow> memory;
    memory.reserve(size_t(rows));
    db.exec(u"BEGIN"_s);
    for (int i = 1; i <= rows; ++i) {
        MemoryRow row { 1000 + i, u"Document %1"_s.arg(i, 6, 10, QChar(u'0')),
            i < rows ? 1001 + i : 0, i == 1 ? u"Y"_s : u"N"_s };
        QString error;
        if (!db.query(u"INSERT INTO DOCSADM.BENCH_ROWS VALUES (?1, ?2, ?3, ?4)"_s,
                { row.id, row.name, row.next, row.first }, nullptr, &error))
            fail(error);
        memory.push_back(std::move(row));
    }
    db.exec(u"COMMIT"_s);

    const QString statement = u"SELECT SYSTEM_ID, DISPLAYNAME, NEXT, ISFIRST FROM "_s
                              u"[OWNER].BENCH_ROWS"_s;
    const QString plain = QString(statement).replace(u"[OWNER]"_s, u"DOCSADM"_s);

    const auto fromMemory = [&memory] {
        qint64 sum = 0;
        for (const MemoryRow &row : memory)
            sum += row.id + row.name.size() + row.next + row.first.size();
        sink = sink + sum;
    };

    // SQLite alone: the statement prepared once, each row stepped and its values read in place.
    sqlite3 *handle = db.handle();
    sqlite3_stmt *bareStatement = nullptr;
    const QByteArray bareText = plain.toUtf8();
    if (sqlite3_prepare_v2(
            handle, bareText.constData(), int(bareText.size()), &bareStatement, nullptr)
        != SQLITE_OK)
        fail(u"prepare"_s);
    const auto bare = [bareStatement] {
        qint64 sum = 0;
        while (sqlite3_step(bareStatement) == SQLITE_ROW) {
            sum += sqlite3_column_int(bareStatement, 0) + sqlite3_column_bytes(bareStatement, 1)
                + sqlite3_column_int(bareStatement, 2) + sqlite3_column_bytes(bareStatement, 3);
            sum += sqlite3_column_text(bareStatement, 1)[0]
                + sqlite3_column_text(bareStatement, 3)[0];
        }
        sqlite3_reset(bareStatement);
        sink = sink + sum;
    };

    auto sql = h.dm.sql(library);
    const auto throughObject = [&sql, &plain, rows] {
        if (sql->Execute(plain) != 0 || sql->RowsReturned() != rows)
            fail(u"SQL object"_s);
        qint64 sum = 0;
        if (sql->SetRow(1) == 0) {
            do {
                sum += sql->ColumnValue(1).toInt() + sql->ColumnValue(2).toString().size()
                    + sql->ColumnValue(3).toInt() + sql->ColumnValue(4).toString().size();
            } while (sql->NextRow() != 0);
        }
        sql->ReleaseResults();
        sink = sink + sum;
    };

    tarnwell::SqlRunner &runner = h.session.sql;
    const auto throughRunner = [&runner, &statement, rows] {
        const tarnwell::SqlResult result = runner.query(statement);
        if (!result.ok() || result.rowCount() != rows)
            fail(u"runner"_s);
        qint64 sum = 0;
        for (const tarnwell::SqlRow &row : result)
            sum += qint64(row.number(1)) + row.text(2).size() + qint64(row.number(3))
                + row.text(4).size();
        sink = sink + sum;
    };

    // Every way runs once untimed, then they take turns, so that a change in the machine's load
    // hits all alike. Timed in processor time (the heap's system calls included), which a busy
    // machine disturbs less than the clock on the wall.
    const std::function<void()> ways[] = { fromMemory, bare, throughObject, throughRunner };
    const char *names[] = { "vector in memory", "bare SQLite", "SQL object", "runner" };
    constexpr int wayCount = 4;
    qint64 ns[wayCount] = {};
    for (const auto &way : ways)
        way();
    for (int r = 0; r < repeats; ++r)
        for (int w = 0; w < wayCount; ++w) {
            const std::clock_t start = std::clock();
            ways[w]();
            ns[w] += qint64(std::clock() - start) * (1000000000 / CLOCKS_PER_SEC);
        }
    sqlite3_finalize(bareStatement);

    const double reads = double(rows) * repeats;
    std::printf(
        "%d rows x 4 columns (2 ints, 2 short texts), read %d times each way\n", rows, repeats);
    for (int w = 0; w < wayCount; ++w)
        std::printf("%-17s %9.1f ns per row\n", names[w], ns[w] / reads);
    std::printf("SQL object over bare SQLite: %.1f ns per row; runner over bare SQLite: %.1f ns "
                "per row\n",
        (ns[2] - ns[1]) / reads, (ns[3] - ns[1]) / reads);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "rows") == 0)
        return rowsBench(argc > 2 ? std::atoi(argv[2]) : 1000, argc > 3 ? std::atoi(argv[3]) : 500);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    QTemporaryDir dir;
    QString error;
    dm::NewLibrary spec;
    spec.name = QStringLiteral("BENCH");
    spec.userId = QStringLiteral("OPERATOR");
    if (!dm::createLibrary(dir.path(), spec, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    auto server = dm::Server::start(dir.path(), &error);
    dm::LibraryDatabase *db = server ? server->library(QStringLiteral("BENCH"), &error) : nullptr;
    if (!db) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    bool loaded = db->exec(QStringLiteral("BEGIN"), &error);
    for (int i = 1; loaded && i <= documents; ++i)
        loaded = db->query(QStringLiteral("INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, "
                                          "DOCNAME, AUTHOR, TYPIST) VALUES (?1, ?1, ?2, 1, 1)"),
            { i, QStringLiteral("Document %1").arg(i) }, nullptr, &error);
    if (!loaded || !db->exec(QStringLiteral("COMMIT"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // The bare floor: SQLite alone on a connection opened the same way.
    auto bare = dm::LibraryDatabase::open(db->path(), db->config(), &error);
    if (!bare) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    sqlite3 *handle = bare->handle();
    const auto floorRun = [handle](const QString &sql) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &stmt, nullptr)
            != SQLITE_OK)
            return false;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                sqlite3_column_text(stmt, c);
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    };

    auto sql = dm::PCDSQL::create(server);
    sql->SetDST(server->logIn());
    sql->SetLibrary(QStringLiteral("BENCH"));
    const auto throughRun = [&sql](const QString &statement) {
        if (sql->Execute(statement) != 0)
            return false;
        for (qint32 r = 1; r <= sql->RowsReturned(); ++r) {
            sql->SetRow(r);
            for (qint32 c = 1; c <= sql->ColumnCount(); ++c)
                sql->ColumnValue(c).toString();
        }
        sql->ReleaseResults();
        return true;
    };

    // Each side runs once untimed first, so that neither pays for a cold cache; then the two
    // take turns in short stretches, so that a change in the machine's load hits both alike.
    timeRounds(0, rounds / 10 + 1, floorRun);
    timeRounds(0, rounds / 10 + 1, throughRun);
    constexpr int stretch = 250;
    qint64 floorNs = 0, throughNs = 0;
    for (int from = 0; from < rounds; from += stretch) {
        const int to = std::min(rounds, from + stretch);
        floorNs += timeRounds(from, to, floorRun);
        throughNs += timeRounds(from, to, throughRun);
    }
    const double floor = 5.0 * rounds / (floorNs / 1e9);
    const double through = 5.0 * rounds / (throughNs / 1e9);

    std::printf("statements: %d (5 kinds, WAL, synchronous NORMAL)\n", 5 * rounds);
    std::printf("bare SQLite: %10.0f statements/s\n", floor);
    std::printf("PCDSQL:      %10.0f statements/s\n", through);
    std::printf("ratio PCDSQL / bare SQLite: %.2f\n", through / floor);
    return 0;
}
