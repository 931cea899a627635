#include "folders/folder_engine.h"
#include "folders/folder_sql.h"

#include "dm/dm_objects.h"
#include "services/feedback.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// Reads the rows of a result that starts at its first row: `read` is called for each row until
// it has accepted `wanted` rows or there is no further row.
template<class Read> void readRows(SqlRunner &sql, qint32 wanted, Read &&read)
{
    qint32 accepted = 0;
    do {
        if (read())
            ++accepted;
    } while (accepted < wanted && sql.NextRow() != 0);
}

struct ChainItem {
    qint64 systemId = 0;
    qint64 next = 0;
    QString isFirst;
};

// Rewrites the chain of one folder; each row out of place is updated, in display order, so that
// the new first row is a head before any other row stops being one.
void sortFolder(const FolderContext &c, int index, qint64 parent)
{
    c.log(u"Sorting folder "_s + formatWhole(qint64(index)));
    c.separator();
    bool changed = false;

    SqlResultScope results(c.sql);
    const QString nextColumn = c.connection.NextColumn();
    c.sql.RunSQL(folder_sql::folderItems(nextColumn, parent));
    const qint32 rows = c.sql.RowsReturned();
    if (rows > 1) {
        c.log(formatWhole(qint64(rows)) + u" items in folder need sorting"_s);
        c.separator();
        std::vector<ChainItem> items;
        items.reserve(std::size_t(rows));
        readRows(c.sql, rows, [&] {
            items.push_back({ qint64(c.sql.NumericValue(1)), qint64(c.sql.NumericValue(3)),
                c.sql.TextValue(4) });
            return true;
        });
        c.sql.ReleaseResults();

        for (std::size_t j = 0; j < items.size(); ++j) {
            const qint64 next = j + 1 < items.size() ? items[j + 1].systemId : 0;
            const bool first = j == 0;
            if (items[j].next == next && upperCase(items[j].isFirst) == (first ? u"Y"_s : u"N"_s))
                continue;
            changed = true;
            c.sql.RunSQL(folder_sql::relinkItem(nextColumn, next, first, items[j].systemId));
            c.sql.ReleaseResults();
        }
    }
    c.log(changed ? u"Folder needed sorting"_s : u"Folder was already sorted"_s);
    c.separator();
}

// Finds the chain heads and sorts the folder of each; false when there is none.
bool sortChains(const FolderContext &c, qint32 Parent)
{
    std::vector<qint64> folders;
    {
        SqlResultScope results(c.sql);
        c.sql.RunSQL(folder_sql::chainHeads(Parent));
        const qint32 heads = c.sql.RowsReturned();
        if (heads == 0) {
            c.log(u"Nothing to sort"_s);
            return false;
        }
        c.log(formatWhole(qint64(heads)) + u" folder(s) will be sorted"_s);
        c.separator();
        readRows(c.sql, heads, [&] {
            if (c.sql.TextValue(1).isEmpty())
                return false;
            folders.push_back(qint64(c.sql.NumericValue(2)));
            return true;
        });
    }

    const QString count = formatWhole(qint64(folders.size()));
    c.status(u"Processing "_s + count + u" folder(s)"_s);
    c.separator();
    for (std::size_t i = 0; i < folders.size(); ++i)
        sortFolder(c, int(i + 1), folders[i]);
    c.log(u"Finished sorting "_s + count + u" folder(s)"_s);
    return true;
}

} // namespace

bool FolderEngine::SortFolders(qint32 Parent, const QString &Folder_Library)
{
    const FolderContext &c = m_context;
    if (!c.sessionReady(u"SortFolders"_s))
        return false;

    bool result = false;
    QString entryLibrary;
    try {
        // Held, so the entry library's object outlives the switch.
        const std::shared_ptr<dm::DMLibrary> entry = c.connection.LibObject();
        entryLibrary = entry->Name();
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
        const ErrorInfo error = TrappedError();
        c.log(u"SortFolders:"_s);
        c.feedback.ReportError(error);
        result = false;
    }

    c.separator();
    c.connection.ConnectLibrary(entryLibrary);
    return result;
}

} // namespace tarnwell
