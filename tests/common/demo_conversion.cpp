/*
 * Drives a full conversion of a demo installation for tests. The project lists are read straight
 * from each library's SQLite file through forEachLibrary. One headless session then connects every
 * library, lets the caller hook each connection, and runs ListRunner over the lists while
 * wall-clock and process CPU time are measured. DM_HOME points at the installation for the whole
 * call, and a scope guard puts it back on every return path. Lists and connections are set up
 * before the timer starts, so the measured seconds cover only the conversion loop.
 */
#include "common/demo_conversion.h"

#include "conversion/list_runner.h"
#include "dm/dm_objects.h"
#include "dm/installation.h"
#include "dm/library_database.h"
#include "folders/folder_engine.h"
#include "services/feedback.h"
#include "services/session.h"
#include "services/settings_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <ctime>

namespace dmtest {

namespace {

using namespace tarnwell;

// Answers the verbosity question with the value given at construction, so Feedback's verbose
// logging follows convertEveryProject's argument alone.
class FixedVerbose final : public VerboseOption {
public:
    explicit FixedVerbose(bool verbose)
        : m_verbose(verbose)
    {
    }
    bool isVerbose() const override { return m_verbose; }

private:
    bool m_verbose;
};

// CPU time used by the whole process, user and system, in seconds. The nanosecond part is scaled
// by 1e9, so 2 s and 500000000 ns give 2.5.
double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Records the status instead of ending the process. A session that asks to end leaves the test
// running, and convertEveryProject can see in `ended` that it happened.
class RecordedEnd final : public ProcessEnd {
public:
    void EndProcess(int status) override { ended = status; }
    std::optional<int> ended;
};

// Runs `query` on each library of the installation, opened as the stand-in opens it ("%1" the
// owner), and hands its rows to `take` with the library's name; false with the reason in *error.
bool forEachLibrary(const QString &folder, const QString &query,
    const std::function<void(const QString &, const std::vector<QVariantList> &)> &take,
    QString *error)
{
    const auto installation = dm::Installation::load(folder, error);
    if (!installation)
        return false;
    // Libraries are visited in the installation's order. The first one that cannot be opened or
    // queried stops the walk, so `take` may already have seen earlier libraries.
    for (const dm::LibraryConfig &library : installation->libraries()) {
        auto db = dm::LibraryDatabase::open(installation->libraryPath(library), library, error);
        std::vector<QVariantList> rows;
        // %1 becomes the library's owner, so the query reads that owner's tables, e.g.
        // DOCSADM.PROJECT.
        if (!db || !db->query(query.arg(library.owner), {}, &rows, error))
            return false;
        take(library.name, rows);
    }
    return true;
}

} // namespace

std::optional<ProjectList> everyProject(
    const QString &folder, const QString &library, QString *error)
{
    // Columns in order: project id, description, the owner's id text (a user if one holds rights,
    // else a group), the owner's system id by the same rule, and the smallest PROJECT_COMPONENTS
    // parent with type 'P' and library 0, or 0. Only projects whose PROFILE_ID is NULL or 0 are
    // taken, ordered by SYSTEM_ID.
    const QString query = QStringLiteral(
        "SELECT P.SYSTEM_ID, P.DESCRIPTION, "
        " COALESCE((SELECT U.USER_ID FROM %1.SECURITY S JOIN %1.PEOPLE U ON U.SYSTEM_ID = "
        "  S.PERSONORGROUP WHERE S.THING = P.SYSTEM_ID ORDER BY S.ACCESSRIGHTS DESC LIMIT 1),"
        "  (SELECT G.GROUP_ID FROM %1.SECURITY S JOIN %1.GROUPS G ON G.SYSTEM_ID = "
        "  S.PERSONORGROUP WHERE S.THING = P.SYSTEM_ID ORDER BY S.ACCESSRIGHTS DESC LIMIT 1)),"
        " COALESCE((SELECT U.SYSTEM_ID FROM %1.SECURITY S JOIN %1.PEOPLE U ON U.SYSTEM_ID = "
        "  S.PERSONORGROUP WHERE S.THING = P.SYSTEM_ID ORDER BY S.ACCESSRIGHTS DESC LIMIT 1),"
        "  (SELECT G.SYSTEM_ID FROM %1.SECURITY S JOIN %1.GROUPS G ON G.SYSTEM_ID = "
        "  S.PERSONORGROUP WHERE S.THING = P.SYSTEM_ID ORDER BY S.ACCESSRIGHTS DESC LIMIT 1)),"
        " COALESCE((SELECT MIN(C.PROJECT_ID) FROM %1.PROJECT_COMPONENTS C WHERE C.TYPE = 'P' "
        "  AND C.LIBRARY = 0 AND C.LINK = P.SYSTEM_ID), 0) "
        "FROM %1.PROJECT P WHERE COALESCE(P.PROFILE_ID, 0) = 0 ORDER BY P.SYSTEM_ID");
    std::optional<ProjectList> list;
    const bool read = forEachLibrary(
        folder, query,
        [&](const QString &name, const std::vector<QVariantList> &rows) {
            // Every library is read, but only the rows of the one whose name matches
            // case-insensitively are kept.
            if (name.compare(library, Qt::CaseInsensitive) != 0)
                return;
            // emplace marks the library as found even when it has no projects, so an empty list
            // stays distinct from an unknown library.
            list.emplace();
            for (const QVariantList &row : rows)
                list->push_back({ row[1].toString(), row[0].toString(), row[2].toString(),
                    row[3].toString(), row[4].toString(), name });
        },
        error);
    // A walk that succeeded but never matched the name still fails. The reason is written only
    // when error is non-null.
    if (read && !list && error)
        *error = QStringLiteral("no library %1 in %2").arg(library, folder);
    return read ? list : std::nullopt;
}

// Sums the single COUNT(*) row of each library. Any load, open or query failure gives -1, and the
// local error text is dropped.
qint64 filedDocuments(const QString &folder)
{
    qint64 documents = 0;
    QString error;
    const bool read = forEachLibrary(
        folder, QStringLiteral("SELECT COUNT(*) FROM %1.FOLDER_ITEM WHERE NODE_TYPE = 'D'"),
        [&](const QString &, const std::vector<QVariantList> &rows) {
            documents += rows.at(0).value(0).toLongLong();
        },
        &error);
    return read ? documents : -1;
}

std::optional<DemoRun> convertEveryProject(const QString &folder, bool verbose,
    const std::function<void(const QString &library, sqlite3 *connection)> &connected,
    QString *error)
{
    auto failed = [error](const QString &why) -> std::optional<DemoRun> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The old value is saved before it is overwritten. RestoreHome's destructor writes it back on
    // every return below, including the early failures.
    const QByteArray home = qgetenv("DM_HOME");
    qputenv("DM_HOME", QFile::encodeName(folder));
    struct RestoreHome {
        QByteArray value;
        ~RestoreHome() { qputenv("DM_HOME", value); }
    } restore { home };

    FixedVerbose verboseOption(verbose);
    Feedback feedback;
    feedback.setVerboseOption(&verboseOption);
    feedback.setLogFileName(QDir(folder).filePath(QStringLiteral("conversion.log")));
    MemorySettingsStore settings;
    RecordedEnd end;
    Session session(SessionServices { feedback, settings, end });
    session.connection.setSchemaOwner(QStringLiteral("DOCSADM"));
    // Nothing else is built if the session does not start.
    if (!session.StartFusion())
        return failed(QStringLiteral("the DM session did not start"));
    FolderEngine engine(session);
    CancellationToken token;
    NoProgressSink sink;
    RunOptions options;
    // CheckLogMethod follows the verbose flag as 1 or 0, and the default workspace text is fixed
    // for every run.
    options.options.CheckLogMethod = verbose ? 1 : 0;
    options.options.TextDefaultWorkspace = QStringLiteral("Converted Projects");

    QStringList libraries;
    // The collection is numbered from 1, hence the inclusive bound. This order fixes the order of
    // the lists and of the runs.
    for (int i = 1; i <= session.dm.Libs()->Count(); ++i)
        libraries << session.dm.Libs()->Item(i)->Name();
    std::vector<ProjectList> lists;
    for (const QString &library : libraries) {
        // A list that cannot be read returns with the reason everyProject wrote, without going
        // through failed.
        std::optional<ProjectList> list = everyProject(folder, library, error);
        if (!list)
            return std::nullopt;
        lists.push_back(std::move(*list));
        // Each library is connected once here, so `connected` can attach to its SQLite handle
        // before any conversion statement is sent.
        if (!session.connection.ConnectLibrary(library))
            return failed(QStringLiteral("cannot connect %1").arg(library));
        if (connected)
            connected(library, session.dm.Fusion()->database(*session.connection.Lib()).handle());
    }

    DemoRun run;
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = processCpuSeconds();
    // lists[i] belongs to libraries[i] because one loop filled both. Each library is connected
    // again before its run, so the run works on that library.
    for (size_t i = 0; i < lists.size(); ++i) {
        if (!session.connection.ConnectLibrary(libraries[qsizetype(i)]))
            return failed(QStringLiteral("cannot connect %1").arg(libraries[qsizetype(i)]));
        ListRunner runner(session, session.services.display, engine, token, sink);
        // A run that returned true still counts as failed if the session asked to end the process,
        // which RecordedEnd shows.
        if (!runner.ProcessProjectList(lists[i], options) || end.ended)
            return failed(QStringLiteral("the run in %1 failed").arg(libraries[qsizetype(i)]));
        // The counts of all libraries are added into one total.
        run.projects += runner.ProcessedCount();
        run.added += runner.AddedCount();
        run.errors += runner.ErrorCount();
    }
    // Nanoseconds become seconds: 1500000000 ns gives 1.5.
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.cpuSeconds = processCpuSeconds() - cpuStart;
    return run;
}

} // namespace dmtest
