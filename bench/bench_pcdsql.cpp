// Statements per second of the system's typical single-row statements through the SQL
// pass-through object (translation, result materialisation, variants) against the bare SQLite
// floor (prepare, step, read, finalize) on the same library file and machine.
//
// usage: bench-pcdsql [ROUNDS]   (each round runs the five statements once)

#include "dm/library_database.h"
#include "dm/pcdsql.h"
#include "dm/server.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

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

} // namespace

int main(int argc, char **argv)
{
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
