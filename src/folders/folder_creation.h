#pragma once

// Finding or making a folder of a name under its parent, with the new folder's profile,
// security and custom data.

#include "folders/creation_sql.h"
#include "folders/folder_engine.h"
#include "folders/folder_operation.h"
#include "folders/trustee_list.h"

#include <QString>
#include <optional>

namespace tarnwell {

// The name as DM receives it: every run of blanks made one blank; nothing else changes.
QString singleBlanks(const QString &name);

// One CreateFolder call.
class FolderCreation : private FolderOperation {
public:
    explicit FolderCreation(FolderOperation operation)
        : FolderOperation(std::move(operation))
    {
    }

    qint32 CreateFolder(const QString &Folder_Name, qint32 Parent, const QString &DocForm,
        qint32 IsPublic, const QString &Folder_Library, const QString &OwnerID, qint32 Project_SID,
        const TrusteeList &Trustees, SyncMode sync);

private:
    struct Call;
    qint32 create(Call &call);
    // The steps of a creation, each answering whether the creation goes on.
    Step hasRights(Call &call);
    // The folder of the name already there: call.found, 0 when none.
    Step findExisting(Call &call);
    // The first folder the look-up finds that no other project has as its own: call.found, 0
    // when none.
    Step notClaimed(Call &call, const QString &lookup, const QString &what);
    // Gives the folder found, call.found, what a first run would have given it.
    Step completeFound(Call &call);
    Step completeFoundFolder(Call &call);
    Step resolveOwner(Call &call);
    // Makes the folder through DM: a new folder object, its profile filled and saved, then the
    // folder saved with its visibility; sets call.created to its number.
    Step makeFolder(Call &call);
    Step newFolderObject(Call &call, dm::DMLibrary *current);
    Step openFolderProfile(Call &call);
    // The operator's profile defaults, then the name, owner and type columns. Only a DM raise,
    // which the trap reports, stops it.
    void fillFolderProfile(Call &call, dm::DMLibrary *current);
    Step saveFolderProfile(Call &call, int saveMode);
    Step saveFolderObject(Call &call, int saveMode);
    // The saved folder's number, read back once the working objects are emptied.
    Step takeFolderNumber(Call &call);
    Step profileFixUps(Call &call);
    Step copyParentProfile(Call &call);
    Step customColumns(Call &call, bool onlyEmpty);
    Step defaultSecurity(Call &call);
    Step ownerFullRights(Call &call);
    Step projectTrustees(Call &call);
    Step activityCleanup(Call &call);
    void discardUnfinished(Call &call);
    // The user's PEOPLE.SYSTEM_ID into `systemId` (0 when there is none).
    Step peopleSystemId(const Call &call, const QString &userId, qint32 &systemId);
    // Column 1 of a query's first row as a number into `number` (0 without a row); stops after
    // an "Error:" line naming `what` could not be read.
    Step readNumber(
        const Call &call, const QString &statement, const QString &what, qint32 &number);
    // The "Error:" line of a read that failed; a read of the SQL object that raised is reported
    // as the creation's trap reports an error. The step stops there.
    Step readFailed(const Call &call, const std::optional<ErrorInfo> &lost, const QString &what);
    void trapped(const Call &call, const ErrorInfo &error);
    // The rows a write changed; nothing when it failed, after an "Error:" line.
    std::optional<qint32> changedRows(const QString &statement);
};

} // namespace tarnwell
