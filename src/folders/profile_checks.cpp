#include "folders/folder_engine.h"

namespace tarnwell {

void FolderEngine::CDoc(const QString &) { }

bool FolderEngine::VDoc(const QString &, qint32)
{
    return false;
}

} // namespace tarnwell
