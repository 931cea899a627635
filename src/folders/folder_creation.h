#pragma once

// Finding or making a folder of a name under its parent, with the new folder's profile,
// security and custom data.

#include "folders/creation_sql.h"
#include "folders/trustee_list.h"

#include <QString>
#include <functional>
#include <memory>

namespace dm {
class DMFolder;
class DMProfile;
} // namespace dm

namespace tarnwell {

class FolderEngine;
struct FolderContext;

// The name as DM receives it: every run of blanks made one blank; nothing else changes.
QString singleBlanks(const QString &name);

// One CreateFolder call. Works on the engine's two working slots and empties them itself.
class FolderCreation {
public:
    FolderCreation(FolderEngine &engine, const FolderContext &context,
        std::shared_ptr<dm::DMFolder> &folderObject, std::shared_ptr<dm::DMProfile> &profileObject,
        std::function<void()> emptySlots);

    qint32 CreateFolder(const QString &Folder_Name, qint32 Parent, const QString &DocForm,
        qint32 IsPublic, const QString &Folder_Library, const QString &OwnerID, qint32 Project_SID,
        const TrusteeList &Trustees);

private:
    struct Call;
    qint32 create(Call &call);
    bool hasRights(Call &call);
    qint32 findExisting(Call &call);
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

    FolderEngine &m_engine;
    const FolderContext &m_context;
    std::shared_ptr<dm::DMFolder> &m_folderObject;
    std::shared_ptr<dm::DMProfile> &m_profileObject;
    std::function<void()> m_emptySlots;
};

} // namespace tarnwell
