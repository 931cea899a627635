#pragma once

// The conversion of every project of a `dm-admin demo` installation in one headless session, as
// the conversion benchmark times it and the statement-plan test records it.

#include "conversion/project_list.h"

#include <QString>
#include <functional>
#include <optional>
#include <sqlite3.h>

namespace dmtest {

// Every unconverted project of a library with its owner (the user with the highest rights, else
// the group), parents before their sub-projects. Read straight from the file: setting up the list
// is not part of a run.
std::optional<tarnwell::ProjectList> everyProject(
    const QString &folder, const QString &library, QString *error);

// The documents filed in folders of every library of the installation (FOLDER_ITEM rows of node
// type 'D'); -1 when a library cannot be read.
qint64 filedDocuments(const QString &folder);

struct DemoRun {
    double seconds = 0; // the conversion alone, lists and connections set up before
    double cpuSeconds = 0; // the same, as the process's CPU time (user and system)
    qint64 projects = 0;
    qint64 added = 0;
    qint64 errors = 0;
};

// Converts every unconverted project of every library of the installation at `folder` (DM_HOME
// for the run), with verbose logging on or off, the log in `folder`. `connected` sees each
// library's connection, by the library's name, before the run starts: to watch the statements
// sent on it. Nothing, with
// the reason in *error, when the session or a list cannot be set up or the run fails.
std::optional<DemoRun> convertEveryProject(const QString &folder, bool verbose,
    const std::function<void(const QString &library, sqlite3 *connection)> &connected,
    QString *error);

} // namespace dmtest
