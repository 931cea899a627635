#pragma once

// The context of an operation in DM: the pieces of the session it works through, taken once when
// the operation's owner is made, and the few steps every such operation shares (log lines, the
// status line, the session check). The current library (its object, engine, owner and dialect
// fragments) is read from the connection at each use, since operations switch libraries.

#include "services/session.h"

#include <QString>

namespace tarnwell {

struct DmContext {
    DmSession &dm; // CheckFusion
    LibraryConnection &connection; // Lib, ConnectLibrary, engine, NextColumn, OuterJoin
    SqlRunner &sql;
    Feedback &feedback; // log, status line
    LibrarySettings &library; // RootFolderNumber
    dm::Clock &clock; // the workstation's clock: today's date and the time written into SQL

    explicit DmContext(Session &session);

    void log(const QString &text) const;
    void separator() const; // a line of 70 "-"
    void status(const QString &text) const;
    // The current library's name; empty when there is none or it cannot be read.
    QString currentLibraryName() const;
    // The check an operation makes before anything else: the DM session is usable (CheckFusion
    // with the operation's name) and a library is current. Without a current library the line
    // and a separator are logged.
    bool sessionReady(const QString &operationName,
        const QString &noLibraryLine
        = QStringLiteral("Error: Library object not set - cannot continue")) const;
};

} // namespace tarnwell
