#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace dm {
class DMLibrary;
} // namespace dm

namespace tarnwell {

// Per-run facts about one library.
struct LibraryCacheRow {
    QString Name; // the library name in upper case
    QString Owner; // its schema owner
    QString SettingsTable; // "-1" or "0": whether KEST_SETTINGS exists; empty = not tested
    QString QuotedIdentifier; // the QUOTED_IDENTIFIER check value; empty = not checked
};

// What is known of the current library: its object, what the last switch worked out about it
// (engine, schema owner, dialect fragments) and the run's cache of libraries. Plain values at the
// bottom of the session, so that every piece built on it reads the same library: the connection
// writes them when it switches, the DM session when it binds a new SQL object or ends, the
// library settings fill in the cache row, and the SQL runner reads them for every statement.
struct CurrentLibrary {
    std::shared_ptr<dm::DMLibrary> lib;
    qint32 databaseEngine = 0;
    QString databaseEngineName;
    QString schemaOwner;
    QString outerJoin;
    QString nextColumn;
    // Rows 0 to libraryCount; row i belongs to the i-th library, row 0 to a name not found.
    std::vector<LibraryCacheRow> cache;
    int libraryCount = 0;
    bool sqlIdentified = false;
    std::size_t row = 0; // cache row of the library being connected

    LibraryCacheRow &currentRow() { return cache.at(row); }
};

} // namespace tarnwell
