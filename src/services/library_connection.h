#pragma once

#include "services/current_library.h"
#include "services/feedback.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace dm {
class DMLibraries;
} // namespace dm

namespace tarnwell {

class DmSession;
class LibrarySettings;
class SqlRunner;
struct SessionServices;

// The schema owner a library has until its table of known libraries names another.
inline constexpr char16_t DefaultSchemaOwner[] = u"DOCSADM";

// The connection to the current library: exactly one library is current, and every DM call and
// every statement works in it. Switches libraries, working out each one's engine, schema owner,
// dialect fragments and settings into the session's CurrentLibrary.
class LibraryConnection {
public:
    // Borrowed; they must outlive the connection, which writes `current` at every switch.
    LibraryConnection(const SessionServices &services, DmSession &dm, CurrentLibrary &current,
        SqlRunner &sql, LibrarySettings &library);
    ~LibraryConnection();
    LibraryConnection(const LibraryConnection &) = delete;
    LibraryConnection &operator=(const LibraryConnection &) = delete;

    // Makes the library of that name (any case, surrounding blanks ignored) current. True when it
    // is current with a SQL object bound to it and its engine, owner, dialect and settings set;
    // nothing is re-read when it already was current. False: the reason is logged.
    bool ConnectLibrary(const QString &LibraryName);
    // Finds the schema owner of the target library (upper case) in the current library's table of
    // known libraries and makes it SchemaOwner. Called by ConnectLibrary only.
    bool CheckSQLSettings(const QString &TargetLibrary);

    // State of the current library.
    dm::DMLibrary *Lib() const { return m_current.lib.get(); }
    const std::shared_ptr<dm::DMLibrary> &LibObject() const { return m_current.lib; }
    qint32 DatabaseEngine() const { return m_current.databaseEngine; }
    const QString &DatabaseEngineName() const { return m_current.databaseEngineName; }
    const QString &SchemaOwner() const { return m_current.schemaOwner; }
    const QString &OuterJoin() const { return m_current.outerJoin; }
    const QString &NextColumn() const { return m_current.nextColumn; }
    // Rows 0 to LibraryCount(); row i belongs to the i-th library, row 0 to a name not found.
    const std::vector<LibraryCacheRow> &LibraryCache() const { return m_current.cache; }
    int LibraryCount() const { return m_current.libraryCount; }
    bool SqlIdentified() const { return m_current.sqlIdentified; }

    // Start-up sets the default owner before the session starts.
    void setSchemaOwner(const QString &owner) { m_current.schemaOwner = owner; }
    // The cache row of the library being connected (also row 0).
    LibraryCacheRow &CurrentRow() { return m_current.currentRow(); }

private:
    enum class Step { Done, Failed, CommonEnding, LibraryList };
    // The switch itself, as its steps; each step that can end it answers how (nothing: go on).
    Step connect(const QString &name);
    void fillLibraryCache(dm::DMLibraries *libs);
    // Sets the cache row of the library of that name (0 when it is not listed).
    void findCacheRow(const QString &name);
    // Takes the library's schema owner from its cache row, or finds it there first; false when
    // the owner found cannot stand in a statement.
    bool takeCachedOwner(const QString &name);
    // Makes DM's library of that name Lib and activates it for its user.
    std::optional<Step> setLibObject(dm::DMLibraries *libs, const QString &name);
    std::optional<Step> createSqlObject();
    // Binds the new SQL object to the library and reads its engine from it.
    void bindSqlObject(const QString &libName);
    // Reads the engine and owner from REMOTE_LIBRARIES unless the SQL object identified them.
    std::optional<Step> readEngineAndOwner(const QString &libName);
    // The engine's name and dialect fragments, and the date order of a non-Oracle server.
    std::optional<Step> applyDialect(const QString &libName);
    // Reports the error that ends the switch: a DM object's raise, or the SQL object's error when
    // a read of the switch failed.
    Step trapped(const ErrorInfo &error);
    bool commonFailureEnding(const QString &name);
    void keepSqlOnLib();
    bool acceptOwner(const QString &owner, const QString &library);
    // Logs that a value of the library could not be read and fails the switch.
    Step unreadSetting(const QString &what, const QString &library);

    const SessionServices &m_services;
    FeedbackLines m_lines;
    DmSession &m_dm;
    CurrentLibrary &m_current;
    SqlRunner &m_sql;
    LibrarySettings &m_library;

    QString m_savedOwner; // the owner before the switch began
    bool m_switchFailed = false; // the last real switch failed: Lib is not known to be ready
    bool m_ownerRefused = false; // the switch read an owner that cannot stand in a statement
};

} // namespace tarnwell
