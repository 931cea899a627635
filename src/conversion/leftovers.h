#pragma once

// Clearing away what an interrupted attempt at a folder left in the current library, so that the
// next attempt makes the folder afresh as a clean run would.

#include "conversion/project_list.h"
#include "conversion/run_ledger.h"
#include "services/dm_context.h"
#include "services/trapped_error.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace tarnwell {

// The highest DOCNUMBER in the current library; nothing when its statement failed, the SQL object's
// error when its row could not be read.
Outcome<std::optional<qint32>> highestDocNumber(const SqlContext &context);
// Takes every entry of `item` out of `folder`'s contents through DM; the number taken out, -1
// when the folder could not be opened.
int removeFromFolder(const SqlContext &context, qint32 folder, qint32 item);
// Removes the folders named `name` numbered above `floor` that no project has as its own: takes
// them out of every folder holding them, then deletes their rows. The number removed; nothing
// when they could not be found or removed; the SQL object's error when a row could not be read.
Outcome<std::optional<int>> discardLeftoverFolders(
    const SqlContext &context, const QString &name, qint32 floor);

// Of the given projects, the unconverted ones that no list builder reaches again: each is a
// sub-project of a converted project, or of another of them (a cycle included). Projects whose
// state or holders cannot be read are in `unread` only. The SQL object's error when a row could
// not be read.
struct UnreachableProjects {
    QSet<qint32> projects;
    QSet<qint32> unread;
};
Outcome<UnreachableProjects> unreachableProjects(
    const SqlContext &context, const QList<qint32> &projects);

// What an earlier run left unfinished in a library.
struct UnfinishedWork {
    // As list rows in the order to work on them: the projects it began to remove or marked as
    // converted but did not finish, then the unconverted projects it began or did not reach that no
    // list builder lists again. Each row has the owner the earlier run gave it.
    ProjectList rows;
    // The names of the projects whose state cannot be read now: a later run finds them again.
    QStringList unread;

    bool empty() const { return rows.empty() && unread.isEmpty(); }
};
// The SQL object's error when a row could not be read.
Outcome<UnfinishedWork> unfinishedWork(
    const SqlContext &context, const RunLedger &ledger, const QString &library);

} // namespace tarnwell
