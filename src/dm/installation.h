#pragma once

// The configuration of a DM installation: the folder named by DM_HOME holds "installation.json"
// (the libraries in order and the session's current library), one SQLite file per library and
// registry.ini.

#include "dm/dialect.h"

#include <QList>
#include <QLockFile>
#include <QString>
#include <QVariant>
#include <optional>

namespace dm {

// One library property as the DM server reports it (name and value), in configured order.
struct LibraryProperty {
    QString name;
    QVariant value;

    bool operator==(const LibraryProperty &) const = default;
};

struct LibraryConfig {
    QString name; // the DM library name, exact case
    QString file; // the SQLite file, relative to the installation folder
    qint32 engineCode = 1; // what PCDSQL.EngineCode reports: 2/5 Oracle, 6 Sybase, 0 = unknown
    Dialect dialect = Dialect::SqlServer; // the engine the library really runs on
    QString owner = QStringLiteral("DOCSADM");
    QString databaseName;
    QString userId; // the logged-in user's ID in this library
    QString primaryGroup; // and that user's primary group
    bool primary = false;
    bool quotedIdentifier = true; // the database option QUOTED_IDENTIFIER
    QList<LibraryProperty> properties;

    // Sets a property's value (name compared without regard to case), adding it when absent.
    void setProperty(const QString &name, const QVariant &value);

    bool operator==(const LibraryConfig &) const = default;
};

// The properties a new library reports: the operator holds the three folder rights and document
// names need not be unique.
QList<LibraryProperty> defaultLibraryProperties();

// Name of the configuration file inside the installation folder.
inline constexpr const char *installationFileName = "installation.json";

// Dialect names as written in the configuration and on dm-admin's command line.
QString dialectName(Dialect d);
std::optional<Dialect> dialectFromName(const QString &name);
// The dialect an engine code implies: 2 and 5 Oracle, 6 Sybase, other non-zero SQL Server;
// nothing for 0 (the engine is not reported and the dialect must be named).
std::optional<Dialect> dialectForEngine(qint32 engineCode);

class Installation {
public:
    explicit Installation(QString folder = {});

    // Reads <folder>/installation.json. Nothing when the folder or the file does not exist, the
    // file cannot be read or is damaged: not JSON, a value of the wrong type or out of range, a
    // library listed twice. *error then names the folder or file and what is wrong.
    static std::optional<Installation> load(const QString &folder, QString *error = nullptr);
    // Writes the configuration atomically (a temporary file renamed over the old one).
    bool save(QString *error = nullptr) const;

    const QString &folder() const { return m_folder; }
    const QList<LibraryConfig> &libraries() const { return m_libraries; }
    QList<LibraryConfig> &libraries() { return m_libraries; }

    // The library of that name, compared without regard to case; nullptr when unknown.
    const LibraryConfig *library(const QString &name) const;
    // Absolute path of a library's database file.
    QString libraryPath(const LibraryConfig &library) const;

    const QString &currentLibrary() const { return m_currentLibrary; }
    void setCurrentLibrary(const QString &name) { m_currentLibrary = name; }

private:
    QString m_folder;
    QList<LibraryConfig> m_libraries;
    QString m_currentLibrary;
};

// Name of the lock file beside installation.json.
inline constexpr const char *installationLockName = "installation.json.lock";

// The lock every change of an installation holds from reading its configuration to writing it
// back, so that two commands changing one installation at the same time cannot lose each
// other's changes. A second writer waits for the lock and, when it does not come in time, fails
// with the reason. The lock of a process that died is taken over.
class InstallationLock {
public:
    explicit InstallationLock(const QString &folder);
    // Creates the folder when needed and takes the lock; false with the reason in *error.
    bool lock(QString *error = nullptr, int timeoutMs = 120000);

private:
    QString m_folder;
    QLockFile m_file;
};

} // namespace dm
