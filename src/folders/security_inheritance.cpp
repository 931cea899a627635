#include "folders/folder_engine.h"

namespace tarnwell {

bool FolderEngine::InheritSecurity(qint32, qint32, const QString &, const QString &)
{
    return false;
}

} // namespace tarnwell
