#pragma once

#include "conversion/project_list.h"
#include "conversion/run_control.h"
#include "services/dm_context.h"
#include "services/trapped_error.h"

#include <QString>

#include <optional>

namespace tarnwell {

class FolderEngine;
class LibraryDisplay;

// The folder number of a root-folder entry (a display name, " [#", the number and "]"): the
// number after its last " [#"; nothing when the text has none.
std::optional<qint32> rootFolderNumber(const QString &entry);

// Converts a list of projects of the current library one after the other, each into its
// owner's root folder (the owner's ID followed by " Converted Projects", found or made once per
// owner and run), keeping the counters and the status line up to date and stopping between two
// projects when the operator asked to cancel. The run it works in is its caller's: the runner only
// reads the cancel request.
class ListRunner {
public:
    // `display` is the window's library display, whose options the run's end puts back; none:
    // nothing is put back.
    ListRunner(const DmContext &context, LibraryDisplay *display, FolderEngine &engine,
        const CancellationToken &token, ProgressSink &sink);

    // True when the list was worked through (also after a cancel or failed projects); False when
    // the run itself failed. The options are read here once; the window's options are put back
    // as they were when the run ends.
    bool ProcessProjectList(const ProjectList &list, const RunOptions &options);

    qint32 ProcessedCount() const { return m_processed; }
    qint32 ErrorCount() const { return m_errors; }
    qint32 AddedCount() const { return m_added; }
    // The rows of the last call: its list, after the projects an earlier run left unfinished.
    qint32 TotalCount() const { return m_total; }
    void resetCounters();

private:
    struct Run;

    // Nothing when the run goes on; the SQL object's error of a read that failed, which stops the
    // run as a raised error does.
    std::optional<ErrorInfo> processRow(Run &run, qsizetype index, const ProjectRow &row);
    std::optional<ErrorInfo> forgetUnreached(Run &run, const ProjectList &rows, qsizetype from);
    Outcome<std::optional<QString>> findOwner(qint32 projectSid, const QString &name);
    Outcome<qint32> rootFolderFor(Run &run, const QString &owner, qint32 projectSid);
    void restoreWindowOptions(const RunOptions &options);

    DmContext m_context;
    LibraryDisplay *m_display;
    FolderEngine &m_engine;
    const CancellationToken &m_token;
    ProgressSink &m_sink;
    qint32 m_processed = 0;
    qint32 m_errors = 0;
    qint32 m_added = 0;
    qint32 m_total = 0;
};

} // namespace tarnwell
