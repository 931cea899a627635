#pragma once

#include "folders/folder_operation.h"
#include "folders/workspace_sql.h"
#include "services/trapped_error.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace tarnwell {

struct DmContext;

// One workspace this run created.
struct WorkspaceCacheRow {
    QString UserId; // as passed to AddToWorkspace
    QString PrimaryLibrary;
    qint32 UserSid = 0; // PEOPLE.SYSTEM_ID in the primary library
    qint32 RootRecord = 0; // the user's WorkspaceRootRecord
    qint32 WorkspaceRecord = 0;
    QString WorkspaceName; // upper case
};

// What a run has learnt about users' workspaces: one row per workspace this run created, so a
// later entry for the same user and workspace skips every look-up. Lives for the whole run and
// only grows.
class WorkspaceCache {
public:
    using Row = WorkspaceCacheRow;

    // The user's row that also names the workspace when there is one, else the user's last row;
    // nothing when the user has none.
    struct Match {
        const Row *user = nullptr;
        bool workspace = false;
    };
    Match find(const QString &userId, const QString &upperWorkspaceName) const;

    void add(Row row) { m_rows.push_back(std::move(row)); }
    const std::vector<Row> &rows() const { return m_rows; }
    int WorkspaceCacheCount() const { return int(m_rows.size()); }

private:
    std::vector<Row> m_rows;
};

// The placeholder a workspace name holds for the user it is made for.
inline constexpr char16_t UserIdPlaceholder[] = u"%USER_ID%";

// The first placeholder in a workspace name, found in any letter case, and the texts on either
// side of it; nothing when the name holds none.
struct UserPlaceholder {
    QString before;
    QString after;
};
std::optional<UserPlaceholder> findUserPlaceholder(const QString &workspaceName);

// The workspace a name asks for: the placeholder replaced by the user, and "My Folders" for an
// empty name or one holding "*DEFAULT RULE*".
QString workspaceNameFor(const QString &WorkspaceName, const QString &User_ID);

// The default workspace of a converted project's user: the placeholder replaced by the user's
// label with one blank on either side, the texts around it trimmed; the name as it is when it
// holds none.
QString labelledWorkspaceName(const QString &workspace, const QString &label);

// Files folders into users' workspaces: REGISTRY rows in each user's primary library.
// What a run asks before it writes a workspace entry into a user's primary library, which may be
// a library another run is converting. hold() answers whether the write may go ahead now (after
// a short wait at most, so two runs that each want the other's library do not wait for good);
// while it answers true, the library is held until the matching release().
class LibraryHolds {
public:
    virtual ~LibraryHolds() = default;
    virtual bool hold(const QString &library) = 0;
    virtual void release(const QString &library) = 0;
};

// An entry into a user's primary library other than the folder's own, put off to the end of the
// run that converts the folder.
struct DeferredWorkspaceEntry {
    QString item;
    qint32 docNumber = 0;
    QString userId;
    QString workspace; // the workspace name after the placeholder and default rules
    QString folderLibrary;
    QString primaryLibrary;
};

// Where a run puts the workspace entries it writes at its end. Entries into another library wait
// until the run has converted everything: written in the middle, they would fall between that
// library's own entries in an order that depends on which of two runs gets there first.
class WorkspaceDeferral {
public:
    virtual ~WorkspaceDeferral() = default;
    // True when the entry is kept for the end of the run.
    virtual bool defer(const DeferredWorkspaceEntry &entry) = 0;
};

class Workspaces {
public:
    // `holds`: none, every write goes ahead. `deferral`: none, entries into any library are
    // written now.
    Workspaces(const DmContext &context, WorkspaceCache &cache, LibraryHolds *holds = nullptr,
        WorkspaceDeferral *deferral = nullptr);

    // True when the entry is in the workspace afterwards (added now or already there).
    bool AddToWorkspace(const QString &WorkspaceItem, qint32 DocNumber, const QString &User_ID,
        const QString &WorkspaceName, const QString &Folder_Library);

private:
    struct Call;
    struct Record {
        qint32 id = 0;
        QHash<QString, QString> properties; // upper-case NAME -> DATA of its property rows
    };

    bool add(Call &call);
    // The steps of an entry, each answering whether the entry goes on; the last, enterItem,
    // whether the entry is in the workspace. findPrimaryLibrary takes the user's primary library,
    // with what else the run's cache knows of the user, from the cache or reads it; findUser reads
    // the user's system_id there, then finds or creates the workspace control record.
    Step findPrimaryLibrary(Call &call);
    Step findUser(Call &call);
    Step findOrCreateRoot(Call &call);
    Step findOrCreateWorkspace(Call &call);
    // Adds the entry, or completes the one of that name already there.
    Step enterItem(const Call &call);
    Step addEntry(const Call &call);
    Step completeEntry(const Call &call, const Record &entry);
    // Each look-up below answers nothing when its statement failed.
    Outcome<std::optional<Record>> findEntry(const Call &call);
    Outcome<std::optional<qint32>> nextOrderNumber(qint32 workspaceId);
    Outcome<std::optional<Record>> readProperties(qint32 recordId);
    // Logs that `what` could not be read for the user; the step stops there. A read of the SQL
    // object that raised is reported as the operation's trap reports an error.
    Step readFailed(
        const QString &what, const QString &userId, const std::optional<ErrorInfo> &lost = {});
    void trapped(const ErrorInfo &error);
    // Writes the rows of `properties` whose NAME the record does not hold yet.
    Step writeProperties(qint32 recordId, const std::vector<workspace_sql::Property> &properties,
        const QHash<QString, QString> &present = {});
    qint32 newKey();

    const DmContext &m_context;
    LibraryHolds *m_holds;
    WorkspaceDeferral *m_deferral;
    WorkspaceCache &m_cache;
};

} // namespace tarnwell
