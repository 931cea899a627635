// Filing into one folder kept in display order: n documents are filed one by one (DM's add and the
// folder's save), and the folder is sorted after each, as filing does. Prints the time per item of
// the sort and of the filing for each size and the ratio of the per-item costs, large to small.
// Times are the process's CPU time, so that other work on a shared machine does not distort the
// ratio; the wall-clock time of the sorts is printed beside it.
//
// usage: bench-folder-order [SMALL [LARGE]]   (default 1000 and 10000)

#include "dm/dm_objects.h"
#include "dm/library_database.h"
#include "dm/server.h"
#include "folders/folder_engine.h"
#include "services/feedback.h"
#include "services/session.h"
#include "services/settings_store.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace {

const QString kLibrary = QStringLiteral("BENCH");

class KeepRunning final : public tarnwell::ProcessEnd {
public:
    void EndProcess(int) override { }
};

struct Timing {
    int items = 0;
    qint64 sortNs = 0; // CPU time
    qint64 fileNs = 0; // CPU time
    qint64 sortWallNs = 0;
};

// The CPU time the process has used, in nanoseconds.
qint64 cpuNow()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::exit(1);
}

// The position of the document whose name comes i-th in filing order: a fixed shuffle, so every
// item lands somewhere inside the chain, not at its end.
int shuffled(int i, int n)
{
    return int((qint64(i) * 7919) % n);
}

Timing run(int n)
{
    QTemporaryDir dir;
    qputenv("DM_HOME", dir.path().toLocal8Bit());
    dm::faults::reset();
    QString error;
    dm::NewLibrary spec;
    spec.name = kLibrary;
    spec.userId = QStringLiteral("OPERATOR");
    if (!dm::createLibrary(dir.path(), spec, &error))
        fail(error);

    // Verbose logging off and no log file: what a production run writes for a healthy item.
    tarnwell::Feedback feedback;
    tarnwell::MemorySettingsStore settings;
    KeepRunning processEnd;
    tarnwell::Session session(tarnwell::SessionServices { feedback, settings, processEnd });
    session.connection.setSchemaOwner(QStringLiteral("DOCSADM"));
    if (!session.StartFusion())
        fail(QStringLiteral("the DM session did not start"));
    tarnwell::FolderEngine engine(session);

    dm::LibraryDatabase *db = dm::currentServer()->library(kLibrary, &error);
    if (!db)
        fail(error);
    std::vector<QVariantList> rows;
    if (!db->query(
            QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'OPERATOR'"), {},
            &rows, &error)
        || rows.empty())
        fail(QStringLiteral("no operator: ") + error);
    const qint32 author = rows.front().value(0).toInt();
    const qint32 firstDoc = 1000000;
    bool loaded = db->exec(QStringLiteral("BEGIN"), &error);
    for (int i = 0; loaded && i < n; ++i)
        loaded = db->query(QStringLiteral("INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, "
                                          "DOCNAME, AUTHOR, TYPIST) VALUES (?1, ?1, ?2, ?3, ?3)"),
            { firstDoc + i, QStringLiteral("Item %1").arg(shuffled(i, n), 6, 10, QLatin1Char('0')),
                author },
            nullptr, &error);
    if (!loaded || !db->exec(QStringLiteral("COMMIT"), &error))
        fail(error);

    dm::DMLibrary *lib = session.connection.Lib();
    const auto folder = lib->NewFolder();
    folder->SetName(QStringLiteral("Bench folder"));
    if (!folder->Save(3))
        fail(folder->LastError().ErrorText());

    Timing timing;
    timing.items = n;
    QElapsedTimer wall;
    for (int i = 0; i < n; ++i) {
        qint64 start = cpuNow();
        const auto profile = lib->OpenProfile(firstDoc + i);
        if (!profile || !folder->AddDocument(profile) || !folder->Save(3))
            fail(QStringLiteral("filing item %1 failed").arg(i));
        timing.fileNs += cpuNow() - start;

        start = cpuNow();
        wall.start();
        if (!engine.SortFolders(folder->DocNumber(), kLibrary) && i > 0)
            fail(QStringLiteral("sorting after item %1 failed").arg(i));
        timing.sortWallNs += wall.nsecsElapsed();
        timing.sortNs += cpuNow() - start;
    }

    // The chain must hold every item once, in name order.
    rows.clear();
    if (!db->query(QStringLiteral("SELECT SYSTEM_ID, DISPLAYNAME, ISFIRST, NEXT FROM "
                                  "DOCSADM.FOLDER_ITEM WHERE PARENT = ?1"),
            { folder->DocNumber() }, &rows, &error))
        fail(error);
    std::map<qint64, std::pair<QString, qint64>> byId;
    qint64 head = 0;
    for (const QVariantList &row : rows) {
        byId[row[0].toLongLong()] = { row[1].toString(), row[3].toLongLong() };
        if (row[2].toString() == QLatin1String("Y"))
            head = row[0].toLongLong();
    }
    int walked = 0;
    QString previous;
    for (qint64 id = head; id != 0 && walked <= n; id = byId[id].second, ++walked) {
        if (byId[id].first < previous)
            fail(QStringLiteral("the chain is out of order at %1").arg(byId[id].first));
        previous = byId[id].first;
    }
    if (walked != n || int(rows.size()) != n)
        fail(QStringLiteral("the chain holds %1 of %2 items").arg(walked).arg(n));
    return timing;
}

void print(const Timing &t)
{
    std::printf("n = %6d: sort %8.1f us/item (wall %8.1f), filing %8.1f us/item\n", t.items,
        t.sortNs / 1e3 / t.items, t.sortWallNs / 1e3 / t.items, t.fileNs / 1e3 / t.items);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const int small = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 10000;
    if (small < 2 || large < 2)
        fail(QStringLiteral("usage: bench-folder-order [SMALL [LARGE]] (each at least 2)"));

    const Timing a = run(small);
    print(a);
    const Timing b = run(large);
    print(b);
    const double sortRatio = (double(b.sortNs) / b.items) / (double(a.sortNs) / a.items);
    const double fileRatio = (double(b.fileNs) / b.items) / (double(a.fileNs) / a.items);
    std::printf("per-item cost, %d to %d items: sort x%.2f, filing x%.2f (size x%.2f)\n", large,
        small, sortRatio, fileRatio, double(large) / small);
    return 0;
}
