#pragma once

// Finding or making a folder of a name under its parent, with the new folder's profile,
// security and custom data.

#include "folders/creation_sql.h"
#include "folders/folder_engine.h"
#include "folders/folder_operation.h"
#include "folders/trustee_list.h"

#include <QString>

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
    qint32 findExisting(Call &call);
    // The first folder the look-up finds that no other project has as its own; 0 when none.
    qint32 notClaimed(Call &call, const QString &lookup);
    void completeFound(Call &call, qint32 docNumber);
    void resolveOwner(Call &call);
    bool makeFolder(Call &call);
    bool profileFixUps(Call &call);
    bool copyParentProfile(Call &call);
    void customColumns(Call &call, bool onlyEmpty);
    void defaultSecurity(Call &call);
    void projectTrustees(Call &call);
    void activityCleanup(Call &call);
    void discardUnfinished(Call &call);
    qint32 peopleSystemId(const QString &userId);
    qint32 firstNumber(const QString &statement);
    qint32 changedRows(const QString &statement);
};

} // namespace tarnwell
