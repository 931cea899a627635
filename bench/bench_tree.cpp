// Time to open a level of the library tree on big libraries: the "[Users]" level (every owner of
// an unconverted top-level project) and one user's project level, each loaded through the main
// window's tree as a click does, on libraries with 1,000 and 10,000 owners. Prints the median time
// per level and the ratio between the two sizes next to the ratio of the rows shown.
//
// usage: bench-tree [REPEATS]   (each level is opened REPEATS times, default 7)

#include "common/session_fixture.h"
#include "dm/library_database.h"
#include "folders/folder_engine.h"
#include "ui/dm_main.h"
#include "ui/library_tree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tarnwell;
using namespace Qt::StringLiterals;

namespace {

constexpr qint32 kFirstId = 1000000;
constexpr int kProjectsPerOwner = 3;
constexpr int kBusyUserProjects = 50;

void exec(testing::SessionHarness &h, const QString &sql)
{
    QString error;
    if (!h.dm.db(u"BENCH"_s).exec(sql, &error)) {
        std::fprintf(stderr, "%s\n  in: %s\n", qPrintable(error), qPrintable(sql));
        std::exit(1);
    }
}

// `owners` people, each owning kProjectsPerOwner top-level projects, one of them holding a
// sub-project; the first owner also owns kBusyUserProjects more. Returns the first owner's id.
qint32 load(testing::SessionHarness &h, int owners)
{
    exec(h, u"BEGIN"_s);
    qint32 next = kFirstId;
    qint32 busy = 0;
    for (int o = 0; o < owners; ++o) {
        const qint32 person = next++;
        if (o == 0)
            busy = person;
        exec(h,
            u"INSERT INTO DOCSADM.PEOPLE (SYSTEM_ID, USER_ID, FULL_NAME, PRIMARY_LIB) "
            u"VALUES (%1, 'U%2', 'User %2', 0)"_s.arg(person)
                .arg(o, 6, 10, QChar(u'0')));
        const int projects = kProjectsPerOwner + (o == 0 ? kBusyUserProjects : 0);
        qint32 first = 0;
        for (int p = 0; p < projects; ++p) {
            const qint32 project = next++;
            if (p == 0)
                first = project;
            exec(h,
                u"INSERT INTO DOCSADM.PROJECT (SYSTEM_ID, DESCRIPTION, PROFILE_ID) "
                u"VALUES (%1, 'Matter %1', %2)"_s.arg(project)
                    .arg(p == 1 && o % 4 == 0 ? u"5"_s : u"NULL"_s));
            exec(h,
                u"INSERT INTO DOCSADM.SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) "
                u"VALUES (%1, 255, %2)"_s.arg(person)
                    .arg(project));
            if (p == 2)
                exec(h,
                    u"INSERT INTO DOCSADM.PROJECT_COMPONENTS (PROJECT_ID, LINK, TYPE, LIBRARY, "
                    u"DESCRIPTION) VALUES (%1, %2, 'P', 0, 'Matter %2')"_s.arg(first)
                        .arg(project));
        }
    }
    exec(h, u"COMMIT"_s);
    return busy;
}

QTreeWidgetItem *childWithText(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

struct Level {
    double milliseconds = 0;
    int rows = 0;
};

// The median time of a click that loads `node`, each time unloaded again first.
Level openLevel(LibraryTree &tree, QTreeWidgetItem *node, int repeats)
{
    std::vector<double> times;
    int rows = 0;
    for (int r = 0; r < repeats; ++r) {
        qDeleteAll(node->takeChildren());
        tree.addNode(node, placeholderNode());
        QElapsedTimer timer;
        timer.start();
        tree.TVRootFolder_NodeClick(node);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        rows = node->childCount();
    }
    std::sort(times.begin(), times.end());
    return { times[times.size() / 2], rows };
}

struct Result {
    Level users;
    Level projects;
};

Result measure(int owners, int repeats)
{
    testing::SessionHarness h({ dmtest::LibrarySpec(u"BENCH"_s) });
    load(h, owners);
    // Logging goes to the log file as in a verbose run.
    if (!h.start()) {
        std::fprintf(stderr, "the session did not start\n");
        std::exit(1);
    }
    DMMain window(h.feedback.feedback, h.settings);
    FolderEngine engine(h.session);
    window.setSession(&h.session);
    window.setFolderEngine(&engine);
    LibraryTree tree(window, h.session);
    tree.BuildCustomColumns();
    tree.BuildLibraryTree();
    QTreeWidgetItem *library = window.controls().TVRootFolder->topLevelItem(0);
    QTreeWidgetItem *users = childWithText(library, u"[Users]"_s);
    Result result;
    result.users = openLevel(tree, users, repeats);
    tree.TVRootFolder_NodeClick(users);
    QTreeWidgetItem *busy = childWithText(users, u"U000000"_s);
    if (!busy) {
        std::fprintf(stderr, "the first user is not listed\n");
        std::exit(1);
    }
    result.projects = openLevel(tree, busy, repeats);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeats = std::max(1, argc > 1 ? std::atoi(argv[1]) : 7);

    const Result small = measure(1000, repeats);
    const Result big = measure(10000, repeats);
    const auto line = [](const char *level, int owners, const Level &l) {
        std::printf(
            "%-14s %6d owners: %8.2f ms for %6d nodes\n", level, owners, l.milliseconds, l.rows);
    };
    line("[Users]", 1000, small.users);
    line("[Users]", 10000, big.users);
    line("user projects", 1000, small.projects);
    line("user projects", 10000, big.projects);
    std::printf("[Users] time ratio 10000/1000: %.2f (rows ratio %.2f)\n",
        big.users.milliseconds / small.users.milliseconds,
        double(big.users.rows) / double(small.users.rows));
    std::printf("user projects time ratio 10000/1000: %.2f (rows ratio %.2f)\n",
        big.projects.milliseconds / small.projects.milliseconds,
        double(big.projects.rows) / double(small.projects.rows));
    return 0;
}
