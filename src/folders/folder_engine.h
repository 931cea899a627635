#pragma once

// The folder engine: finding or creating folders, filing items into them in display order, and
// carrying trustees and profile data from a folder to its items. Headless: it reports through the
// log and status line and returns its outcomes; the caller decides what to show.

#include "folders/trustee_list.h"
#include "folders/workspaces.h"
#include "services/dm_context.h"
#include "services/session_services.h"
#include "services/trapped_error.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace dm {
class DMFolder;
class DMProfile;
class DMTrustees;
} // namespace dm

namespace tarnwell {

// Whether filing an item exchanges profile data between the folder and the item.
enum class SyncMode { Sync, NoSync };

// An item about to be filed, with the marks its follow-ups need (the parent's last folder-item row
// and the item's last activity row, when taken) and, once security inheritance has noted them,
// the trustee rows of an item that had no security of its own, which it keeps.
struct PendingFiling {
    struct TrusteeRow {
        qint32 personOrGroup = 0;
        qint32 rights = 0;
    };
    qint32 docNumber = 0;
    qint32 parent = 0;
    QString folderLibrary;
    QString documentLibrary;
    std::optional<qint32> lastItemRow;
    std::optional<qint32> activityMark;
    std::vector<TrusteeRow> ownTrustees;

    bool sameItem(const PendingFiling &other) const
    {
        return docNumber == other.docNumber && parent == other.parent
            && folderLibrary == other.folderLibrary && documentLibrary == other.documentLibrary;
    }
};

// Where filing notes durably, before DM writes an item's row, the filing under way. A process that
// ends between that row and the work that follows it (display order, profile data, security, the
// repairs of what DM left) leaves the note behind; a later run that finds the item filed completes
// that work for the noted item only, since redoing it for an item filed earlier would pass it
// values that reached its folder later.
class FilingJournal {
public:
    virtual ~FilingJournal() = default;
    // False when the note could not be written: the item is then not filed.
    virtual bool note(const PendingFiling &filing) = 0;
    // The filing of `item` (its marks aside) that an earlier run noted and did not finish, if any.
    virtual std::optional<PendingFiling> unfinished(const PendingFiling &item) const = 0;
    // The earlier run's filing of `item` was completed.
    virtual void completed(const PendingFiling &item) = 0;
    // Security inheritance notes, with the filing of the item (this run's, or an earlier run's it
    // completes), the rows of an item without security of its own before it secures the item:
    // once secured, the item would lose them to the inheritance that completes the filing,
    // should the process end first. False when the note could not be written.
    virtual bool noteOwnTrustees(const PendingFiling &item) = 0;
};

class FolderEngine {
public:
    explicit FolderEngine(const DmContext &context);
    ~FolderEngine();
    FolderEngine(const FolderEngine &) = delete;
    FolderEngine &operator=(const FolderEngine &) = delete;

    // The run's options, set once when a run starts; never read from widgets.
    void setOptions(const OptionValues &options) { m_options = options; }
    const OptionValues &options() const { return m_options; }
    // The flags of every profile and folder save: 2 when "Display Errors" is ticked, 3 when
    // clear. The options are fixed for a run, so every operation sees the value its entry set.
    int SaveMode() const { return m_options.CheckDisplayErrors != 0 ? 2 : 3; }

    // The folder of that name under Parent (0: an unfiled root folder), found or made; its
    // document number, 0 on failure. `sync` is how a new folder is filed under Parent: folders
    // filed into a root folder that gathers unrelated folders exchange no profile data with it.
    qint32 CreateFolder(const QString &Folder_Name, qint32 Parent, const QString &DocForm,
        qint32 IsPublic, const QString &Folder_Library, const QString &OwnerID, qint32 Project_SID,
        const TrusteeList &Trustees, SyncMode sync = SyncMode::Sync);
    // Files a document ("D") or folder ("F") into the folder Parent.
    bool AddFolderItem(qint32 DocNumber, qint32 Parent, const QString &DocType, qint32 IsPublic,
        const QString &Folder_Library, const QString &Document_Library,
        SyncMode sync = SyncMode::Sync);
    // Files a folder into a user's named workspace.
    bool AddToWorkspace(const QString &WorkspaceItem, qint32 DocNumber, const QString &User_ID,
        const QString &WorkspaceName, const QString &Folder_Library);

    // Relinks the item chain of the folder Parent (0: of every folder of the library) in display
    // order. False when nothing was sorted or a step failed.
    bool SortFolders(qint32 Parent, const QString &Folder_Library);
    // Logs a note when the current library is not CDoc_Library.
    void CDoc(const QString &CDoc_Library);
    // True when Folder_Library has a profile row for DocNumber.
    bool VDoc(const QString &Folder_Library, qint32 DocNumber);
    // Gives the item DocNumber the trustees of the folder Parent.
    bool InheritSecurity(qint32 DocNumber, qint32 Parent, const QString &Folder_Library,
        const QString &Document_Library);
    // Exchanges profile column values between the folder Parent and its item DocNumber. Leaves
    // the folder's library current (the caller restores its own).
    bool SyncData(qint32 Parent, qint32 DocNumber, const QString &Folder_Library,
        const QString &Document_Library, const QString &DocType);

    // The journal of the run under way (none: filings are not noted, and an item found filed is
    // left as it is).
    void setFilingJournal(FilingJournal *journal) { m_filingJournal = journal; }
    FilingJournal *filingJournal() const { return m_filingJournal; }

    // What the run under way holds before it writes a workspace entry (none: writes go ahead).
    void setLibraryHolds(LibraryHolds *holds) { m_libraryHolds = holds; }
    // Where the run under way keeps entries into other libraries (none: they are written now).
    void setWorkspaceDeferral(WorkspaceDeferral *deferral) { m_workspaceDeferral = deferral; }

    // True the first time a library is named as left out of the search for an item's parent
    // folders: a damaged library is said once, not at every item.
    bool firstTimeNotSearched(const QString &library);

    // The run's workspace cache; this engine is its one owner. Starts empty.
    WorkspaceCache &workspaceCache() { return m_workspaceCache; }

    // Closes and releases the working DM objects; the shut-down calls this before the session's
    // objects go.
    void releaseObjects();

private:
    // Empties FolderObject and closes and empties ProfileObject.
    void emptySlots();
    // Closes and empties ProfileObject only.
    void closeProfileObject();
    // Reopens the item's profile and saves its trustee list back, so DM finalises the rows
    // security inheritance wrote.
    void finalizeTrustees(qint32 DocNumber);
    // Profile sync's openings: the item (ProfileObject, and FolderObject for a folder) in its
    // library, then the parent folder (FolderObject) in its; each stops after the log has said
    // why.
    Step openSyncItem(qint32 DocNumber, const QString &Document_Library, const QString &DocType);
    Step openSyncFolder(qint32 Parent, const QString &Folder_Library);

    DmContext m_context;
    OptionValues m_options;
    FilingJournal *m_filingJournal = nullptr;
    LibraryHolds *m_libraryHolds = nullptr;
    WorkspaceDeferral *m_workspaceDeferral = nullptr;
    WorkspaceCache m_workspaceCache;
    QSet<QString> m_unsearchedSaid; // upper-cased library names
    // Working objects, set and emptied by each operation itself; never passed between operations.
    std::shared_ptr<dm::DMFolder> m_folderObject;
    std::shared_ptr<dm::DMProfile> m_profileObject;
    // The last trustee collection security inheritance worked on; kept after the call.
    std::shared_ptr<dm::DMTrustees> m_trusteeList;
};

} // namespace tarnwell
