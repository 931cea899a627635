#pragma once

// The File menu's two library tools, without widgets: they speak to the operator only through the
// session's message boxes, status line and pointer.

#include "services/dm_context.h"
#include "services/feedback.h"
#include "services/trapped_error.h"

#include <QString>
#include <optional>

namespace tarnwell {

class BusyPointer;
class LibraryRunLock;
class RunControl;

class LibraryTools {
public:
    // All are borrowed and must outlive the tools. Each tool is a run of `runs` while it works.
    LibraryTools(const DmContext &context, BusyPointer &pointer, RunControl &runs);

    // Installs the trigger FOLDER_ITEM_TO_PROJECT in a library the operator confirms or picks:
    // from then on every document DM files into a converted folder is also recorded as a
    // component of the project that was converted into that folder. Reports the outcome and
    // leaves the library that was current at the start current again. A library another run is
    // converting is refused (see LibraryRunLock); the tool holds its lock while it works.
    void MNCreateFolderToProjectTrigger_Click();

    // Replaces every project of the current library by unconverted projects copied from its
    // folders (folders become projects, their trustees the projects' trustees, sub-folders
    // sub-projects), after two questions the operator must answer; never with "/G" on the command
    // line. Nothing is deleted unless the rebuild can run, and a failing step is reported. A
    // library another run is converting is refused, and the lock held while the tool works.
    void MNTarnwellSetupTest_Click();

private:
    // Each step ends with the SQL object's error when a read failed, which the tool reports as it
    // reports a raised error.
    std::optional<ErrorInfo> createTrigger(const QString &libraryName);
    std::optional<ErrorInfo> verifyTrigger(const QString &libraryName, bool created);
    // The offset of the rebuilt projects' ids; nothing after the message saying why the rebuild
    // cannot run.
    Outcome<std::optional<qint64>> checkRebuild(const QString &libraryName);
    void rebuild(const QString &libraryName, qint64 offset);
    bool run(const QString &statement);
    void reportFailure(const QString &text);
    void setBusy(bool busy);

    DmContext m_context;
    BusyPointer &m_pointer;
    RunControl &m_runs;
};

} // namespace tarnwell
