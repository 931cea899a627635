#pragma once

// Filing a document or a sub-folder into a folder, with the rights checks and the work that
// follows: display order, profile data, security, and the repairs of what DM left.

#include "folders/folder_engine.h"
#include "folders/folder_operation.h"

#include <QString>
#include <optional>

namespace dm {
class DMProfile;
} // namespace dm

namespace tarnwell {

// One AddFolderItem call.
class Filing : private FolderOperation {
public:
    explicit Filing(FolderOperation operation)
        : FolderOperation(std::move(operation))
    {
    }

    bool AddFolderItem(qint32 DocNumber, qint32 Parent, const QString &DocType,
        const QString &Folder_Library, const QString &Document_Library, SyncMode sync);

private:
    struct Call;
    bool file(Call &call);
    // The steps of a filing, each answering whether the filing goes on.
    Step alreadyFiled(Call &call); // whether the item is filed there already: call.filed
    // The marks the follow-ups need, taken before anything is written; leaves the item's
    // library current.
    Step takeMarks(Call &call);
    Step openItem(Call &call);
    Step openParent(Call &call);
    Step holdsRights(dm::DMProfile &profile, bool parentFolder);
    Step addItem(Call &call);
    Step saveParent(Call &call);
    // Notes the filing in the run's journal before DM writes the row.
    Step noteFiling(const Call &call);
    // The filing an earlier run noted and did not finish, when it is this call's.
    std::optional<PendingFiling> notedEarlier(const Call &call);
    // The row DM wrote for this item from another library without its number: call.unnumberedRow,
    // 0 when none.
    Step unnumberedRow(Call &call);
    // Each completion below answers whether the item ends up filed.
    bool completeUnfinished(Call &call);
    bool completeUnnumbered(Call &call, qint32 rowId);
    bool finish(Call &call);
    // What follows the row: display order, profile data, security, the remote repair and the
    // activity clean-up.
    Step followUps(Call &call);
    static PendingFiling pendingOf(const Call &call);
    Step repairRemoteItem(Call &call);
    // Logs "Error: Unable to " + `what` + " in library " and the current library.
    void statementFailed(const QString &what);
    // The same for a read; a read of the SQL object that raised is reported as the operation's
    // trap reports an error. The step stops there.
    Step readFailed(const std::optional<ErrorInfo> &lost, const QString &what);
    void trapped(const ErrorInfo &error);
};

} // namespace tarnwell
