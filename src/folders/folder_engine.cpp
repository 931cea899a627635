/*
 * Holds the engine's state across operations: the working folder and profile slots, which
 * emptySlots and releaseObjects empty, and the upper-cased names of libraries already reported as
 * left out of parent searches.
 */
#include "folders/folder_engine.h"

#include "dm/dm_objects.h"
#include "services/feedback.h"

namespace tarnwell {

FolderEngine::FolderEngine(const DmContext &context)
    : m_context(context)
{
}

FolderEngine::~FolderEngine() = default;

void FolderEngine::emptySlots()
{
    m_folderObject.reset();
    closeProfileObject();
}

void FolderEngine::closeProfileObject()
{
    if (m_profileObject) {
        // A profile already closed or gone has nothing left to close.
        ignoringFailure([this] { m_profileObject->Close(); });
        m_profileObject.reset();
    }
}

bool FolderEngine::firstTimeNotSearched(const QString &library)
{
    // Upper-casing makes the check blind to letter case, so "Lib" after "LIB" returns false.
    const QString key = library.toUpper();
    if (m_unsearchedSaid.contains(key))
        return false;
    m_unsearchedSaid.insert(key);
    return true;
}

void FolderEngine::releaseObjects()
{
    emptySlots();
    m_trusteeList.reset();
}

} // namespace tarnwell
