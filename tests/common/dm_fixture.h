#pragma once

// A temporary DM installation for tests: one or more small, empty libraries of chosen engine,
// dialect and owner (as `dm-admin init` makes them), DM_HOME pointing at it for the fixture's
// lifetime, and helpers to run SQL on a library directly (SQLite, no dialect translation) or
// through a logged-in PCDSQL object.

#include "dm/library_database.h"
#include "dm/pcdsql.h"
#include "dm/server.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dmtest {

struct LibrarySpec {
    LibrarySpec(QString name = QStringLiteral("MAINLIB"), qint32 engineCode = 1,
        QString owner = QStringLiteral("DOCSADM"), std::optional<dm::Dialect> dialect = {})
        : name(std::move(name))
        , engineCode(engineCode)
        , dialect(dialect)
        , owner(std::move(owner))
    {
    }

    QString name;
    qint32 engineCode;
    std::optional<dm::Dialect> dialect; // required for engine 0
    QString owner;
    QString userId = QStringLiteral("OPERATOR");
    QString primaryGroup = QStringLiteral("ADMINISTRATORS");
    bool quotedIdentifier = true;
};

// "code text" of the SQL object's last error, for failure messages.
std::string why(const dm::PCDSQL &sql);
// The rows of the SQL object's last result in order, each with its columns joined by "|" and NULL
// written "<null>".
QStringList rowsOf(dm::PCDSQL &sql);

class DmFixture {
public:
    // Creates the installation (the first library is primary and current) and sets DM_HOME.
    explicit DmFixture(const std::vector<LibrarySpec> &libraries = { LibrarySpec {} });
    // Restores DM_HOME and removes the installation.
    ~DmFixture();
    DmFixture(const DmFixture &) = delete;
    DmFixture &operator=(const DmFixture &) = delete;

    QString folder() const { return m_dir.path(); }

    // The DM server of this installation: dm::currentServer(), the one the factory's objects use.
    std::shared_ptr<dm::Server> server();
    // A SQL object of that server, logged in and bound to `library`.
    std::unique_ptr<dm::PCDSQL> sql(const QString &library = QStringLiteral("MAINLIB"));

    // A direct connection to a library of its own (it sees committed rows of every other).
    dm::LibraryDatabase &db(const QString &library = QStringLiteral("MAINLIB"));
    // Closes this process's connections to the libraries, the direct ones and the server's, so
    // that a program run in another process is the last to have them open.
    void closeConnections();
    // Runs SQLite statements on a library; throws std::runtime_error on failure.
    void exec(const QString &library, const QString &sql);
    // Runs one SQLite query with positional parameters; throws std::runtime_error on failure.
    std::vector<QVariantList> rows(
        const QString &library, const QString &sql, const QVariantList &params = {});
    // The first column of the first row; an empty value when there is no row.
    QVariant value(const QString &library, const QString &sql, const QVariantList &params = {});

private:
    QTemporaryDir m_dir;
    QByteArray m_savedHome;
    bool m_hadHome = false;
    std::map<QString, std::unique_ptr<dm::LibraryDatabase>> m_direct;
};

// An installation damaged in one way, as an administrator may meet one: the text of its
// installation.json (nullptr: there is none) and what the reason for refusing it says.
struct DamagedInstallation {
    const char *name;
    const char *json;
    const char *reason;
};
const std::vector<DamagedInstallation> &damagedInstallations();
// Writes the damaged installation.json (if any) into `folder`, which must exist.
void writeDamagedInstallation(const QString &folder, const DamagedInstallation &damage);

// A library database damaged in one way, and what the reason for not opening it says.
struct DamagedLibrary {
    const char *name;
    void (*damage)(const QString &path); // the library file's path
    const char *reason;
};
const std::vector<DamagedLibrary> &damagedLibraries();

// The outcome of one run of the dm-admin program built beside the test program.
struct ToolRun {
    int exitCode = -1; // -1 when it crashed or did not end in time
    QString out;
    QString err;
};
ToolRun runDmAdmin(const QStringList &args, int timeoutMs = 120000);

} // namespace dmtest
