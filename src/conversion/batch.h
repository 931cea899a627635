#pragma once

// The batch run: for every user of the batch input file and every library (or the one library
// the run is limited to), the user's unconverted projects with their sub-projects, converted as
// one list per user and library. Nothing here asks the operator anything.

#include "conversion/run_control.h"
#include "services/dm_context.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

namespace tarnwell {

class FolderEngine;
class LibraryDisplay;
class LibraryRunLock;

// What a batch run did, for the caller's closing word and the program's exit status.
struct BatchOutcome {
    qint32 lists = 0; // lists handed to the list runner
    qint32 processed = 0;
    qint32 added = 0;
    qint32 errors = 0; // rows that ended in an error, and lists whose run failed
    qint32 skippedLibraries = 0; // libraries that could not be connected or lacked folder rights
    bool cancelled = false; // the operator stopped the run
    qint32 users = 0; // input IDs whose projects the run began to look for
    QString lastUser; // the last of them: after it the run stopped when cancelled

    // Every listed project was converted (or there was nothing to do).
    bool clean() const { return errors == 0 && skippedLibraries == 0 && !cancelled; }
};

class BatchProjectList {
public:
    // The batch is one run of `runs` from its start to its end.
    // `display` is handed to each list's runner.
    BatchProjectList(const DmContext &context, LibraryDisplay *display, FolderEngine &engine,
        RunControl &runs, ProgressSink &sink);
    ~BatchProjectList();

    // The main window's run options as they are now: its options and the current library's
    // root-folder entry.
    using WindowRunOptions = std::function<RunOptions()>;

    // Converts the projects of every user ID in every library, or only in the library named by
    // `libraryFilter` (any letter case; empty = every library). The options are the window's when
    // the run starts, whatever a library switch shows later; the root-folder entry is each
    // library's own. A cancel stops the whole run, with a warning in the log naming the user
    // after which it stopped. The library current at the start is current again at the end, and
    // the status line shows what it showed.
    // A library is held by the batch from its first list there to the batch's end: another run
    // converting there in between would take later users' projects before earlier users' lists.
    // A library another run holds, or whose database cannot be written, is refused once and not
    // converted by this batch.
    BatchOutcome ProcessInputFile(const QStringList &InputUsers, const QString &libraryFilter,
        const WindowRunOptions &windowRunOptions);

private:
    enum class Next { Go, Stop };

    // A library whose step failed is passed over, with the error reported: the batch goes on.
    Next skipLibrary(BatchOutcome &outcome, const ErrorInfo &error);
    std::unique_ptr<LibraryRunLock> holdLibrary(const QString &libraryName, BatchOutcome &outcome);
    Next processLibrary(const RunScope &run, const QString &userId, const QString &libraryName,
        const RunOptions &batchOptions, const WindowRunOptions &windowRunOptions,
        BatchOutcome &outcome);

    DmContext m_context;
    LibraryDisplay *m_display;
    FolderEngine &m_engine;
    RunControl &m_runs;
    ProgressSink &m_sink;
    // The input IDs found as a user or a group in a library during the run.
    QSet<QString> m_found;
    // The run locks taken during the batch (key: the library upper-cased; null: refused).
    std::map<QString, std::unique_ptr<LibraryRunLock>> m_locks;
};

} // namespace tarnwell
