#include "folders/folder_engine.h"

namespace tarnwell {

bool FolderEngine::AddToWorkspace(
    const QString &, qint32, const QString &, const QString &, const QString &)
{
    return false;
}

} // namespace tarnwell
