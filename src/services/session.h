#pragma once

// The session of one run: the DM session, the connection to the current library, the SQL runner
// and the current library's settings, wired together. Every part of the system that works in DM
// holds a Session and reaches each piece through its member:
//
//   session.dm.CheckFusion("CreateFolder");
//   session.connection.ConnectLibrary(name);
//   const SqlResult rows = session.sql.query(u"SELECT ... FROM "_s + sql::table(u"PEOPLE"_s));

#include "services/current_library.h"
#include "services/dm_session.h"
#include "services/library_connection.h"
#include "services/library_settings.h"
#include "services/session_services.h"
#include "services/sql_runner.h"

namespace tarnwell {

// The pieces of the session, each built on the ones before it and calling only those:
//   services   the program's collaborators (log and status, settings, window, process end)
//   current    what is known of the current library (plain values)
//   dm         the DM objects and the SQL object; keeps `current` in step with them
//   sql        runs statements through dm's SQL object in the current library
//   library    the library's settings and display, read through sql
//   connection switches libraries through all of the above
class Session {
public:
    explicit Session(const SessionServices &services);
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Opens the DM session and connects its current library.
    bool StartFusion();

    SessionServices services;
    CurrentLibrary current;
    DmSession dm;
    SqlRunner sql;
    LibrarySettings library;
    LibraryConnection connection;
};

} // namespace tarnwell
