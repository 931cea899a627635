#include "folders/folder_engine.h"

namespace tarnwell {

qint32 FolderEngine::CreateFolder(const QString &, qint32, const QString &, qint32,
    const QString &, const QString &, qint32, const TrusteeList &)
{
    return 0;
}

} // namespace tarnwell
