#include "conversion/deferred_workspaces.h"

#include "conversion/library_run_lock.h"
#include "dm/dm_objects.h"
#include "folders/folder_engine.h"
#include "services/dm_session.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/scope_guards.h"
#include "services/text_utils.h"

#include <QDir>
#include <QSet>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// The records of deferred entries name no project, so the ledger's readers of projects pass them
// by. Keyed by folder and user: an attempt at a project that notes its entries again replaces
// them, and they keep their place.
const QString kKeyPrefix = u"workspace "_s;

QString keyOf(const DeferredWorkspaceEntry &entry)
{
    return kKeyPrefix + formatWhole(qint64(entry.docNumber)) + u" "_s + upperCase(entry.userId);
}

// The entry's texts in the record's name, tab-separated (the ledger encodes the name).
RunLedger::Entry recordOf(const DeferredWorkspaceEntry &entry)
{
    const QStringList values { entry.item, entry.userId, entry.workspace, entry.folderLibrary,
        entry.primaryLibrary };
    return { keyOf(entry), values.join(u'\t'), 0, entry.docNumber, 0, QString(), 0 };
}

struct Noted {
    QString key;
    DeferredWorkspaceEntry entry;
};

std::vector<Noted> notedIn(const RunLedger &ledger)
{
    std::vector<Noted> noted;
    for (const RunLedger::Entry &record : ledger.entries()) {
        if (!record.key.startsWith(kKeyPrefix))
            continue;
        const QStringList values = record.name.split(u'\t');
        if (values.size() != 5 || record.folder == 0)
            continue;
        noted.push_back({ record.key,
            { values[0], record.folder, values[1], values[2], values[3], values[4] } });
    }
    return noted;
}

// The engine's holds for the length of the writing.
class EngineHolds {
public:
    EngineHolds(FolderEngine &engine, LibraryHolds *holds)
        : m_engine(engine)
    {
        m_engine.setLibraryHolds(holds);
    }
    ~EngineHolds() { m_engine.setLibraryHolds(nullptr); }
    EngineHolds(const EngineHolds &) = delete;
    EngineHolds &operator=(const EngineHolds &) = delete;

private:
    FolderEngine &m_engine;
};

// The database file of the library of that name when it cannot be written; empty when it can,
// or when it cannot be opened (the entry's writing then says why).
QString readOnlyFile(const dm::DMLibraries &libs, const QString &name)
{
    try {
        for (int k = 1; k <= libs.Count(); ++k) {
            const std::shared_ptr<dm::DMLibrary> lib = libs.Item(k);
            if (lib && upperCase(lib->Name()) == name)
                return lib->IsReadOnly() ? QDir::toNativeSeparators(lib->DatabaseFile())
                                         : QString();
        }
    } catch (const dm::DMError &) {
        return {};
    }
    return {};
}

} // namespace

LedgerWorkspaceDeferral::LedgerWorkspaceDeferral(RunLedger &ledger)
    : m_ledger(ledger)
{
}

bool LedgerWorkspaceDeferral::defer(const DeferredWorkspaceEntry &entry)
{
    if (m_ledger.record(recordOf(entry)))
        return true;
    ++m_failures;
    return false;
}

int writeDeferredWorkspaceEntries(const DmContext &context, FolderEngine &engine)
{
    dm::DMLibraries *libs = context.dm.Libs();
    if (!libs)
        return 0;
    EntryLibrary entryLibrary(context.connection);
    WorkspaceLibraryHolds holds(kWorkspaceLibraryWaitMs);
    const EngineHolds engineHolds(engine, &holds);
    int left = 0;
    for (int k = 1; k <= libs->Count(); ++k) {
        const QString library = libs->Item(k)->Name();
        RunLedger ledger(library);
        if (notedIn(ledger).empty())
            continue;
        // A run still converting there may note more: it writes them all at its end.
        std::optional<LibraryRunLock> runLock;
        if (!LibraryRunLock::heldHere(library)) {
            runLock.emplace(library);
            if (!runLock->take(kWorkspaceLibraryWaitMs))
                continue;
        }
        const std::vector<Noted> noted = notedIn(ledger);
        if (noted.empty())
            continue;
        if (!context.connection.ConnectLibrary(library)) {
            context.log(u"Error: Unable to connect to library "_s + library
                + u" - its folders are not added to workspaces in other libraries"_s);
            context.separator();
            left += int(noted.size());
            continue;
        }
        context.status(u"Adding "_s + formatWhole(qint64(noted.size()))
            + u" folder(s) of library "_s + library
            + u" to workspaces in users' other primary libraries"_s);
        context.separator();
        QSet<QString> refused;
        for (const Noted &n : noted) {
            const DeferredWorkspaceEntry &e = n.entry;
            const QString target = upperCase(trimBlanks(e.primaryLibrary));
            if (refused.contains(target)) {
                ++left;
                continue;
            }
            // Every entry tried there would fail at its first write, and be lost to later runs.
            if (const QString file = readOnlyFile(*libs, target); !file.isEmpty()) {
                context.log(u"Error: Folders of library "_s + library
                    + u" are not added to workspaces in library "_s + e.primaryLibrary
                    + u" - it cannot be written (its database file "_s + file
                    + u" is read-only); a run that can write it adds them at its end"_s);
                context.separator();
                refused.insert(target);
                ++left;
                continue;
            }
            if (!holds.hold(e.primaryLibrary)) {
                context.log(u"Warning: Folders of library "_s + library
                    + u" are not added to workspaces in library "_s + e.primaryLibrary
                    + u" - it is being converted by another run, which adds them at its end"_s);
                context.separator();
                refused.insert(target);
                ++left;
                continue;
            }
            // Written or not, as an entry written during the conversion would be: a failure is
            // logged and not tried again.
            engine.AddToWorkspace(e.item, e.docNumber, e.userId, e.workspace, e.folderLibrary);
            holds.release(e.primaryLibrary);
            if (!ledger.remove(n.key)) {
                context.log(u"Error: Unable to write the run ledger of library "_s + library);
                context.separator();
            }
        }
    }
    entryLibrary.restore();
    return left;
}

} // namespace tarnwell
