#pragma once

#include "conversion/run_control.h"
#include "conversion/run_ledger.h"
#include "folders/trustee_list.h"
#include "services/dm_context.h"
#include "services/trapped_error.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tarnwell {

class FolderEngine;
class LedgerWorkspaceDeferral;

// How the conversion of one project ended.
enum class ConversionOutcome {
    Added, // the project is a folder now, with every item filed, and is marked converted
    RemovedEmpty, // the project had no contents and was deleted
    SkippedConverted, // the project was converted before; nothing was written
    Error, // the project is left unconverted; `reason` says why
};

struct ConversionResult {
    // The folder's DOCNUMBER when added, -1 when removed as empty, 0 otherwise.
    qint32 number = 0;
    ConversionOutcome outcome = ConversionOutcome::Error;
    QString reason;
};

// Converts one legacy project of the current library into a folder under its owner's root
// folder. It neither checks the DM session nor switches libraries: the caller makes the
// project's library current. It reports through the log and the status line only.
class ProjectConverter {
public:
    // The options are those of the run, taken once when it started.
    ProjectConverter(const SqlContext &context, FolderEngine &engine, const RunOptions &options);

    ConversionResult ConvertProject(const QString &ProjectName, qint32 Project_SID,
        const QString &ProjectTrusteeName, qint32 ProjectTrustee_SID, qint32 RootFolder_SID,
        qint32 ParentProjectSID);

    // The run ledger of the library the projects are converted in; none: nothing is recorded.
    void setLedger(RunLedger *ledger) { m_ledger = ledger; }
    // Where the run notes the workspace entries it writes at its end; a project one of whose
    // entries could not be noted is left unmarked for the next run. None: nothing is noted.
    void setWorkspaceDeferral(const LedgerWorkspaceDeferral *deferral)
    {
        m_workspaceDeferral = deferral;
    }

    // The trustees of the project last converted (kept until the next call).
    const TrusteeList &Trustees() const { return m_trustees; }
    qint32 TrusteeCount() const { return qint32(m_trustees.size()); }

private:
    struct Component;
    struct Call;

    // The steps of a conversion: nothing when the conversion goes on, or the result it ends with.
    using Ended = std::optional<ConversionResult>;

    ConversionResult convert(Call &call);
    Ended readState(Call &call);
    // Removes the unfinished folder of an earlier attempt that stopped while making it, or takes
    // the name of the folder an earlier attempt made.
    Ended clearEarlierAttempt(Call &call);
    // Records in the run ledger, before the folder is made, what this attempt is about to make.
    Ended recordAttempt(Call &call);
    // Completes a project that an earlier attempt marked but did not finish: its rights, its
    // activity row and the folder's leaving the root folder.
    ConversionResult finishMarked(Call &call);
    Ended settleUniqueName(Call &call);
    Ended readTrustees(Call &call);
    void decideWorkspaces(Call &call);
    Ended readComponents(Call &call);
    // Nothing when the project is to become an empty folder.
    Ended removeEmpty(Call &call);
    // Deletes the empty project's rows, also those an earlier attempt left.
    ConversionResult deleteEmpty(Call &call);
    Ended addToWorkspaces(Call &call);
    Ended fileComponents(Call &call);
    Ended addActivity(Call &call);
    Ended linkUnderParents(Call &call);
    Ended mark(Call &call);
    // False when the folder could not be taken out of the root folder.
    bool leaveRootFolder(Call &call);
    // Whether filing `item` into `parent` would put a folder inside itself (`parent` is `item` or
    // lies somewhere within it); nothing when the folders above `parent` could not be read.
    Outcome<std::optional<bool>> liesWithin(qint32 parent, qint32 item);
    // Files folder `item` into `parent` unless that makes a cycle, which is left out with a
    // warning; false when the filing failed.
    Outcome<bool> fileFolder(Call &call, qint32 item, qint32 parent, bool &filed);
    Outcome<qint32> activityAuthor(qint32 trusteeSid);

    QString libraryName() const;
    ConversionResult failed(const QString &logLine, const QString &reason);
    // The end of a conversion that an error of a DM object stopped: the error is reported as it
    // stands.
    ConversionResult trapped(const ErrorInfo &error);

    SqlContext m_context;
    FolderEngine &m_engine;
    const RunOptions m_options;
    TrusteeList m_trustees;
    RunLedger *m_ledger = nullptr;
    const LedgerWorkspaceDeferral *m_workspaceDeferral = nullptr;
    // Looked up once per run: whether a SYSTEM_ID is a person, and the operator's SYSTEM_ID in
    // each library.
    QHash<qint32, bool> m_isPerson;
    QHash<QString, qint32> m_operatorIds;
};

} // namespace tarnwell
