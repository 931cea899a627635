#pragma once

// Filing a document or a sub-folder into a folder, with the rights checks and the work that
// follows: display order, profile data, security, and the repairs of what DM left.

#include "folders/folder_engine.h"

#include <QString>
#include <functional>
#include <memory>

namespace dm {
class DMLibrary;
class DMFolder;
class DMProfile;
} // namespace dm

namespace tarnwell {

// True when the library's property `key` (a right) holds the Boolean True.
bool libraryRight(dm::DMLibrary &library, const QString &key);

// One AddFolderItem call. Works on the engine's two working slots and empties them itself.
class Filing {
public:
    Filing(FolderEngine &engine, const FolderContext &context,
        std::shared_ptr<dm::DMFolder> &folderObject, std::shared_ptr<dm::DMProfile> &profileObject,
        std::function<void()> emptySlots);

    bool AddFolderItem(qint32 DocNumber, qint32 Parent, const QString &DocType,
        const QString &Folder_Library, const QString &Document_Library, SyncMode sync);

private:
    struct Call;
    bool file(Call &call);
    bool alreadyFiled(Call &call);
    bool openItem(Call &call);
    bool openParent(Call &call);
    bool holdsRights(dm::DMProfile &profile, bool parentFolder);
    bool addItem(Call &call);
    bool saveParent(Call &call);
    bool finish(Call &call);
    void repairRemoteItem(Call &call);

    FolderEngine &m_engine;
    const FolderContext &m_context;
    std::shared_ptr<dm::DMFolder> &m_folderObject;
    std::shared_ptr<dm::DMProfile> &m_profileObject;
    std::function<void()> m_emptySlots;
};

} // namespace tarnwell
