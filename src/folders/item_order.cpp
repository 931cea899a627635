#include "folders/folder_engine.h"
#include "folders/folder_sql.h"
#include "services/library_connection.h"
#include "services/sql_runner.h"

#include "dm/dm_objects.h"
#include "services/feedback.h"
#include "services/scope_guards.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

struct ChainItem {
    qint64 systemId = 0;
    qint64 next = 0;
    QString isFirst;
};

// The report of an error that stops a sort: a DM object's raise, or a read of the SQL object that
// raised.
void trapped(const DmContext &c, const ErrorInfo &error)
{
    c.log(u"SortFolders:"_s);
    c.feedback.ReportError(error);
}

// Rewrites the chain of one folder; each row out of place is updated, in display order, so that
// the new first row is a head before any other row stops being one. A read of the SQL object that
// raised stops the sort.
Step sortFolder(const DmContext &c, int index, qint64 parent)
{
    c.log(u"Sorting folder "_s + formatWhole(qint64(index)));
    c.separator();
    bool changed = false;

    const QString nextColumn = c.connection.NextColumn();
    // A failed statement does not stop the sort: the folder reads as having no rows to move.
    const SqlResult rows = c.sql.query(folder_sql::folderItems(nextColumn, parent));
    if (rows.rowCount() > 1) {
        c.log(formatWhole(qint64(rows.rowCount())) + u" items in folder need sorting"_s);
        c.separator();
        if (rows.readFailed()) {
            trapped(c, rows.error());
            return Step::Stop;
        }
        std::vector<ChainItem> items;
        items.reserve(std::size_t(rows.rowCount()));
        for (const SqlRow &row : rows)
            items.push_back({ qint64(row.number(1)), qint64(row.number(3)), row.text(4) });

        for (std::size_t j = 0; j < items.size(); ++j) {
            const qint64 next = j + 1 < items.size() ? items[j + 1].systemId : 0;
            const bool first = j == 0;
            if (items[j].next == next && upperCase(items[j].isFirst) == (first ? u"Y"_s : u"N"_s))
                continue;
            changed = true;
            // A failed update is logged by the runner and the sort goes on.
            c.sql.exec(folder_sql::relinkItem(nextColumn, next, first, items[j].systemId));
        }
    }
    c.log(changed ? u"Folder needed sorting"_s : u"Folder was already sorted"_s);
    c.separator();
    return Step::GoOn;
}

// Finds the chain heads and sorts the folder of each; false when there is none or the sort
// stopped.
bool sortChains(const DmContext &c, qint32 Parent)
{
    std::vector<qint64> folders;
    {
        // A failed statement finds no chain head.
        const SqlResult heads = c.sql.query(folder_sql::chainHeads(Parent));
        if (heads.rowCount() == 0) {
            c.log(u"Nothing to sort"_s);
            return false;
        }
        c.log(formatWhole(qint64(heads.rowCount())) + u" folder(s) will be sorted"_s);
        c.separator();
        if (heads.readFailed()) {
            trapped(c, heads.error());
            return false;
        }
        for (const SqlRow &row : heads)
            if (!row.text(1).isEmpty())
                folders.push_back(qint64(row.number(2)));
    }

    const QString count = formatWhole(qint64(folders.size()));
    c.status(u"Processing "_s + count + u" folder(s)"_s);
    c.separator();
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (sortFolder(c, int(i + 1), folders[i]) == Step::Stop)
            return false;
    }
    c.log(u"Finished sorting "_s + count + u" folder(s)"_s);
    return true;
}

} // namespace

bool FolderEngine::SortFolders(qint32 Parent, const QString &Folder_Library)
{
    const DmContext &c = m_context;
    if (!c.sessionReady(u"SortFolders"_s))
        return false;

    bool result = false;
    const EntryLibrary entryLibrary(c.connection);
    try {
        // Held, so the entry library's object outlives the switch.
        const std::shared_ptr<dm::DMLibrary> entry = c.connection.LibObject();
        c.status(u"Preparing to sort folders in library "_s + Folder_Library);
        c.separator();
        if (c.connection.ConnectLibrary(Folder_Library)) {
            result = sortChains(c, Parent);
        } else {
            // The operation is not told whose session it serves: the operator's login ID in the
            // entry library names the user.
            c.log(u"Error: Unable to connect to library "_s + Folder_Library + u" for user "_s
                + entry->UserName());
        }
    } catch (...) {
        trapped(c, TrappedError());
        result = false;
    }

    c.separator();
    return result;
}

} // namespace tarnwell
