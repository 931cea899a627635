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
    bool hasRights(Call &call);
    // Each step below that answers bool or an optional has logged its "Error:" line when it
    // fails: the creation stops there.
    std::optional<qint32> findExisting(Call &call);
    // The first folder the look-up finds that no other project has as its own; 0 when none.
    std::optional<qint32> notClaimed(Call &call, const QString &lookup, const QString &what);
    bool completeFound(Call &call, qint32 docNumber);
    bool resolveOwner(Call &call);
    // Makes the folder through DM: a new folder object, its profile filled and saved, then the
    // folder saved with its visibility; sets call.created to its number.
    bool makeFolder(Call &call);
    bool newFolderObject(Call &call, dm::DMLibrary *current);
    bool openFolderProfile(Call &call);
    // The operator's profile defaults, then the name, owner and type columns.
    void fillFolderProfile(Call &call, dm::DMLibrary *current);
    bool saveFolderProfile(Call &call, int saveMode);
    bool saveFolderObject(Call &call, int saveMode);
    // The saved folder's number, read back once the working objects are emptied.
    bool takeFolderNumber(Call &call);
    bool profileFixUps(Call &call);
    bool copyParentProfile(Call &call);
    bool customColumns(Call &call, bool onlyEmpty);
    bool defaultSecurity(Call &call);
    bool ownerFullRights(Call &call);
    bool projectTrustees(Call &call);
    bool activityCleanup(Call &call);
    void discardUnfinished(Call &call);
    std::optional<qint32> peopleSystemId(const Call &call, const QString &userId);
    // Column 1 of a query's first row as a number (0 without a row); nothing when the statement
    // failed, after an "Error:" line naming `what` could not be read.
    std::optional<qint32> readNumber(
        const Call &call, const QString &statement, const QString &what);
    // The "Error:" line of a read that failed; a read of the SQL object that raised is reported
    // as the creation's trap reports an error.
    void readFailed(const Call &call, const std::optional<ErrorInfo> &lost, const QString &what);
    void trapped(const Call &call, const ErrorInfo &error);
    // The rows a write changed; nothing when it failed, after an "Error:" line.
    std::optional<qint32> changedRows(const QString &statement);
};

} // namespace tarnwell
