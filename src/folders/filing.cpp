#include "folders/folder_engine.h"

namespace tarnwell {

bool FolderEngine::AddFolderItem(
    qint32, qint32, const QString &, qint32, const QString &, const QString &, SyncMode)
{
    return false;
}

} // namespace tarnwell
