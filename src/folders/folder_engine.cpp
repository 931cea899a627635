#include "folders/folder_engine.h"

#include "dm/dm_objects.h"
#include "services/feedback.h"

namespace tarnwell {

FolderContext::FolderContext(Session &session)
    : dm(session.dm)
    , connection(session.connection)
    , sql(session.sql)
    , feedback(session.services.feedback)
    , library(session.library)
    , clock(session.services.clock)
{
}

void FolderContext::log(const QString &text) const
{
    feedback.WriteLog(text);
}

void FolderContext::separator() const
{
    feedback.WriteLog(dashLine());
}

void FolderContext::status(const QString &text) const
{
    feedback.SetStatus(text);
}

QString FolderContext::currentLibraryName() const
{
    // A library object that cannot give its name counts as no library.
    return skipOnFailure(
        [this] {
            dm::DMLibrary *lib = connection.Lib();
            return lib ? lib->Name() : QString();
        },
        QString());
}

bool FolderContext::sessionReady(const QString &operationName, const QString &noLibraryLine) const
{
    if (!dm.CheckFusion(operationName))
        return false;
    if (connection.Lib())
        return true;
    log(noLibraryLine);
    separator();
    return false;
}

FolderEngine::FolderEngine(Session &session)
    : m_context(session)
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

void FolderEngine::releaseObjects()
{
    emptySlots();
    m_trusteeList.reset();
}

} // namespace tarnwell
