#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace dm {
class DMLibrary;
} // namespace dm

namespace tarnwell {

class Session;

// The schema owner a library has until its table of known libraries names another.
inline constexpr char16_t DefaultSchemaOwner[] = u"DOCSADM";

// Per-run facts about one library.
struct LibraryCacheRow {
    QString Name; // the library name in upper case
    QString Owner; // its schema owner
    QString SettingsTable; // "-1" or "0": whether KEST_SETTINGS exists; empty = not tested
    QString QuotedIdentifier; // the QUOTED_IDENTIFIER check value; empty = not checked
};

// The connection to the current library: exactly one library is current, and every DM call and
// every statement works in it. Owns the current library object and what was worked out about it:
// engine, schema owner, dialect fragments and the per-run library cache.
class LibraryConnection {
public:
    explicit LibraryConnection(Session &session);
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
    dm::DMLibrary *Lib() const { return m_lib.get(); }
    const std::shared_ptr<dm::DMLibrary> &LibObject() const { return m_lib; }
    qint32 DatabaseEngine() const { return m_databaseEngine; }
    const QString &DatabaseEngineName() const { return m_databaseEngineName; }
    const QString &SchemaOwner() const { return m_schemaOwner; }
    const QString &OuterJoin() const { return m_outerJoin; }
    const QString &NextColumn() const { return m_nextColumn; }
    // Rows 0 to LibraryCount(); row i belongs to the i-th library, row 0 to a name not found.
    const std::vector<LibraryCacheRow> &LibraryCache() const { return m_cache; }
    int LibraryCount() const { return m_libraryCount; }
    bool SqlIdentified() const { return m_sqlIdentified; }

    // Start-up sets the default owner before the session starts.
    void setSchemaOwner(const QString &owner) { m_schemaOwner = owner; }
    // The session check sets the engine of a re-created SQL object.
    void setDatabaseEngine(qint32 engine) { m_databaseEngine = engine; }
    // The library settings step marks the engine and owner as known.
    void setSqlIdentified() { m_sqlIdentified = true; }
    // The cache row of the library being connected (also row 0).
    LibraryCacheRow &CurrentRow() { return m_cache.at(m_row); }
    // Shut-down releases the library object.
    void ReleaseLib() { m_lib.reset(); }

private:
    enum class Step { Done, Failed, CommonEnding, LibraryList };
    Step connect(const QString &name);
    bool commonFailureEnding(const QString &name);
    void keepSqlOnLib();
    bool acceptOwner(const QString &owner, const QString &library);
    // Logs that a value of the library could not be read and fails the switch.
    Step unreadSetting(const QString &what, const QString &library);
    void log(const QString &text);
    void separator();

    Session &m_session;
    std::shared_ptr<dm::DMLibrary> m_lib;
    qint32 m_databaseEngine = 0;
    QString m_databaseEngineName;
    QString m_schemaOwner;
    QString m_outerJoin;
    QString m_nextColumn;
    std::vector<LibraryCacheRow> m_cache;
    int m_libraryCount = 0;
    bool m_sqlIdentified = false;

    std::size_t m_row = 0; // cache row of the library being connected
    QString m_savedOwner; // the owner before the switch began
    bool m_switchFailed = false; // the last real switch failed: Lib is not known to be ready
    bool m_ownerRefused = false; // the switch read an owner that cannot stand in a statement
};

} // namespace tarnwell
