#pragma once

// The contexts an operation in DM works through: the pieces of the session it uses, taken once when
// the operation's owner is made. The current library (its object, engine, owner and dialect
// fragments) is read from the connection at each use, since operations switch libraries. A
// session gives any of them, and a wider context gives a narrower one, so a caller that holds the
// session passes it as it is.

#include "services/feedback.h"

#include <QString>

namespace dm {
class Clock;
} // namespace dm

namespace tarnwell {

class DmSession;
class LibraryConnection;
class LibrarySettings;
class Session;
class SqlRunner;

// The shared context: every piece of the session, and the few steps every operation shares (log
// lines, the status line, the session check).
struct DmContext : FeedbackLines {
    DmSession &dm; // CheckFusion
    LibraryConnection &connection; // Lib, ConnectLibrary, engine, NextColumn, OuterJoin
    SqlRunner &sql;
    LibrarySettings &library; // RootFolderNumber
    dm::Clock &clock; // the workstation's clock: today's date and the time written into SQL

    DmContext(Session &session);
    // The current library's name; empty when there is none or it cannot be read.
    QString currentLibraryName() const;
    // The check an operation makes before anything else: the DM session is usable (CheckFusion
    // with the operation's name) and a library is current. Without a current library the line
    // and a separator are logged.
    bool sessionReady(const QString &operationName,
        const QString &noLibraryLine
        = QStringLiteral("Error: Library object not set - cannot continue")) const;
};

// The context of a step that works in the current library without switching it: the SQL runner,
// the log and status line, the current library's state (read only) and the clock.
struct SqlContext : FeedbackLines {
    SqlRunner &sql;
    const LibraryConnection &connection; // Lib, DatabaseEngine
    dm::Clock &clock;

    SqlContext(Session &session);
    SqlContext(const DmContext &context);
};

} // namespace tarnwell
