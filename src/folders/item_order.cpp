#include "folders/folder_engine.h"

namespace tarnwell {

bool FolderEngine::SortFolders(qint32, const QString &)
{
    return false;
}

} // namespace tarnwell
