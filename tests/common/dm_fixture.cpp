/*
 * Builds and tears down throwaway DM installations for tests, and provides tables of damaged
 * installations and library files for error-path tests. DmFixture creates the libraries in a
 * QTemporaryDir, points DM_HOME at it, and restores the earlier state on destruction. Its direct
 * SQLite connections are cached under the upper-cased library name and dropped before DM_HOME is
 * restored. The PCDSQL helpers go through dm::currentServer(), which must still belong to the
 * fixture's folder. Setup failures throw std::runtime_error, so a test stops at the first problem.
 */
#include "common/dm_fixture.h"

#include "dm/dm_object.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace dmtest {

namespace {

[[noreturn]] void raise(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// Removes a library file with its side files and writes `content` in its place (null: nothing).
void replaceLibraryFile(const QString &path, const QByteArray &content)
{
    // The -wal and -shm side files go too, so SQLite cannot apply an old journal to the new
    // content.
    for (const char *suffix : { "", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
    QFile file(path);
    // A null array only deletes, and the file is never opened. An empty but non-null array creates
    // an empty file. A short write counts as a failure.
    if (!content.isNull()
        && (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()))
        raise(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

std::string why(const dm::PCDSQL &sql)
{
    return QStringLiteral("%1 %2").arg(sql.ErrorCode()).arg(sql.ErrorText()).toStdString();
}

QStringList rowsOf(dm::PCDSQL &sql)
{
    QStringList rows;
    // Rows and columns are numbered from 1. SetRow picks the row that ColumnValue then reads. An
    // invalid QVariant marks NULL, so 7 and NULL read "7|<null>".
    for (qint32 r = 1; r <= sql.RowsReturned(); ++r) {
        sql.SetRow(r);
        QStringList columns;
        for (qint32 c = 1; c <= sql.ColumnCount(); ++c) {
            const QVariant v = sql.ColumnValue(c);
            columns << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
        }
        rows << columns.join(u'|');
    }
    return rows;
}

DmFixture::DmFixture(const std::vector<LibrarySpec> &libraries)
{
    if (!m_dir.isValid())
        raise(QStringLiteral("cannot create a temporary folder"));
    // Libraries are created in the given order before DM_HOME is changed, so a creation failure
    // throws with the environment untouched.
    for (const LibrarySpec &spec : libraries) {
        dm::NewLibrary lib;
        lib.name = spec.name;
        lib.engineCode = spec.engineCode;
        lib.dialect = spec.dialect;
        lib.owner = spec.owner;
        lib.userId = spec.userId;
        lib.primaryGroup = spec.primaryGroup;
        lib.quotedIdentifier = spec.quotedIdentifier;
        QString error;
        if (!dm::createLibrary(m_dir.path(), lib, &error))
            raise(QStringLiteral("cannot create library %1: %2").arg(spec.name, error));
    }
    // Whether DM_HOME was set is kept apart from its value, so the destructor can unset it instead
    // of leaving it empty.
    m_hadHome = qEnvironmentVariableIsSet("DM_HOME");
    m_savedHome = qgetenv("DM_HOME");
    qputenv("DM_HOME", QFile::encodeName(m_dir.path()));
}

DmFixture::~DmFixture()
{
    // Direct connections are closed before the environment is restored and before m_dir removes
    // the folder.
    m_direct.clear();
    if (m_hadHome)
        qputenv("DM_HOME", m_savedHome);
    else
        qunsetenv("DM_HOME");
}

std::shared_ptr<dm::Server> DmFixture::server()
{
    // The server the factory's objects use, so that tokens, open connections and injected faults
    // are the same for the SQL objects made here and for a DM session.
    std::shared_ptr<dm::Server> server = dm::currentServer();
    // Both paths are cleaned before comparing, so a trailing slash or "." part does not count as a
    // mismatch. A test that repointed DM_HOME gets an exception.
    if (!server || QDir::cleanPath(server->installation().folder()) != QDir::cleanPath(folder()))
        raise(QStringLiteral("DM_HOME no longer names the installation at %1").arg(folder()));
    return server;
}

std::unique_ptr<dm::PCDSQL> DmFixture::sql(const QString &library)
{
    auto object = dm::PCDSQL::create(server());
    if (!object)
        raise(QStringLiteral("cannot create the SQL object"));
    // The login comes from the same checked server, and it is set before the library is chosen.
    object->SetDST(server()->logIn());
    object->SetLibrary(library);
    return object;
}

dm::LibraryDatabase &DmFixture::db(const QString &library)
{
    // Keys are upper-cased, so "mainlib" and "MAINLIB" share one connection. The installation is
    // reloaded only when the cache misses.
    const QString key = library.toUpper();
    auto it = m_direct.find(key);
    if (it == m_direct.end()) {
        QString error;
        const auto inst = dm::Installation::load(m_dir.path(), &error);
        const dm::LibraryConfig *config = inst ? inst->library(library) : nullptr;
        if (!config)
            raise(QStringLiteral("no library %1: %2").arg(library, error));
        auto db = dm::LibraryDatabase::open(inst->libraryPath(*config), *config, &error);
        if (!db)
            raise(error);
        it = m_direct.emplace(key, std::move(db)).first;
    }
    return *it->second;
}

void DmFixture::closeConnections()
{
    // Direct connections go first, then the server's. A later db() or sql() call opens them again.
    m_direct.clear();
    server()->closeLibraries();
}

void DmFixture::exec(const QString &library, const QString &sql)
{
    QString error;
    // The failing SQL follows the reason on its own indented line.
    if (!db(library).exec(sql, &error))
        raise(QStringLiteral("%1\n  in: %2").arg(error, sql));
}

std::vector<QVariantList> DmFixture::rows(
    const QString &library, const QString &sql, const QVariantList &params)
{
    std::vector<QVariantList> result;
    QString error;
    if (!db(library).query(sql, params, &result, &error))
        raise(QStringLiteral("%1\n  in: %2").arg(error, sql));
    return result;
}

QVariant DmFixture::value(const QString &library, const QString &sql, const QVariantList &params)
{
    const auto result = rows(library, sql, params);
    // No row, or a row without columns, gives an invalid QVariant.
    return result.empty() || result[0].isEmpty() ? QVariant() : result[0][0];
}

const std::vector<DamagedInstallation> &damagedInstallations()
{
    // Each case pairs a name, the installation.json text (nullptr for none) and a fragment
    // expected in the refusal reason. The NotJson text is cut off mid-object.
    static const std::vector<DamagedInstallation> cases = {
        { "NoInstallation", nullptr, "No DM installation at " },
        { "NotJson", "{ \"libraries\": [ {\"name\": ", "at offset 26" },
        { "RootIsNotAnObject", "[ { \"name\": \"MAINLIB\" } ]", "does not hold an object" },
        { "LibrariesIsNotAList", "{ \"libraries\": { \"name\": \"MAINLIB\" } }",
            "\"libraries\" is not a list" },
        { "EngineCodeIsText",
            "{ \"libraries\": [ { \"name\": \"MAINLIB\", \"file\": \"mainlib.sqlite\", "
            "\"engineCode\": \"one\" } ] }",
            "library 1: \"engineCode\" is not a whole number" },
        { "EngineCodeIsNotWhole",
            "{ \"libraries\": [ { \"name\": \"MAINLIB\", \"file\": \"mainlib.sqlite\", "
            "\"engineCode\": 1.5 } ] }",
            "\"engineCode\" is not a whole number" },
        { "OwnerIsNotText",
            "{ \"libraries\": [ { \"name\": \"MAINLIB\", \"file\": \"mainlib.sqlite\", "
            "\"owner\": 7 } ] }",
            "\"owner\" is not a text" },
        { "LibraryListedTwice",
            "{ \"libraries\": [ { \"name\": \"MAINLIB\", \"file\": \"a.sqlite\" }, "
            "{ \"name\": \"mainlib\", \"file\": \"b.sqlite\" } ] }",
            "the library mainlib is listed twice" },
    };
    return cases;
}

void writeDamagedInstallation(const QString &folder, const DamagedInstallation &damage)
{
    // A case without JSON writes nothing, so the folder has no installation.json.
    if (!damage.json)
        return;
    QFile file(QDir(folder).filePath(QStringLiteral("installation.json")));
    // flush is checked, so a write that only reached the buffer is not taken for success.
    if (!file.open(QIODevice::WriteOnly) || file.write(damage.json) < 0 || !file.flush())
        raise(QStringLiteral("cannot write %1").arg(file.fileName()));
}

const std::vector<DamagedLibrary> &damagedLibraries()
{
    // Every damage first removes the library file and its side files, then puts something else at
    // the path, or nothing for Missing.
    static const std::vector<DamagedLibrary> cases = {
        { "Missing", [](const QString &path) { replaceLibraryFile(path, QByteArray()); },
            "does not exist" },
        { "NotADatabase",
            [](const QString &path) { replaceLibraryFile(path, QByteArray(4096, 'x')); },
            "file is not a database" },
        { "NotALibrary",
            [](const QString &path) {
                replaceLibraryFile(path, QByteArray());
                sqlite3 *db = nullptr;
                // An ordinary SQLite database holding only table T, so it opens as a database but
                // has none of the library's tables.
                sqlite3_open(QFile::encodeName(path).constData(), &db);
                sqlite3_exec(db, "CREATE TABLE T (A INT)", nullptr, nullptr, nullptr);
                sqlite3_close(db);
            },
            "is not a DM library database" },
        { "AFolder",
            [](const QString &path) {
                replaceLibraryFile(path, QByteArray());
                // mkpath creates a directory under the library file's name.
                QDir().mkpath(path);
            },
            "is a folder, not a file" },
        { "AFifo",
            [](const QString &path) {
                replaceLibraryFile(path, QByteArray());
                ::mkfifo(QFile::encodeName(path).constData(), 0600);
            },
            "is a FIFO (named pipe), not a regular file" },
        { "ASymbolicLinkLoop",
            [](const QString &path) {
                // The link's target is its own file name, relative to its folder, so following it
                // leads back to the link itself.
                replaceLibraryFile(path, QByteArray());
                ::symlink(QFile::encodeName(QFileInfo(path).fileName()).constData(),
                    QFile::encodeName(path).constData());
            },
            "is a symbolic link loop" },
    };
    return cases;
}

ToolRun runDmAdmin(const QStringList &args, int timeoutMs)
{
    // dm-admin is looked for in the test program's own folder.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/dm-admin");
    QProcess p;
    p.start(program, args);
    // On a timeout the process is killed. The exit code counts only for a normal exit, and
    // anything else gives -1.
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
        QString::fromLocal8Bit(p.readAllStandardOutput()),
        QString::fromLocal8Bit(p.readAllStandardError()) };
}

} // namespace dmtest
