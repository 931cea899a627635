/*
 * Finds and clears what an interrupted conversion run left in a library. discardLeftoverFolders
 * uses removeFromFolder to take each leftover folder out of every folder holding it through DM,
 * and only then runs the statements that delete its rows. unfinishedWork goes through the run
 * ledger and sorts each recorded project by its state in the library. It passes the unconverted
 * ones to unreachableProjects, which decides which of them no later listing reaches. A row that
 * cannot be read comes back as the SQL object's error; other failures come back as an empty
 * optional or -1.
 */
#include "conversion/leftovers.h"

#include "conversion/project_sql.h"
#include "dm/dm_objects.h"
#include "folders/creation_sql.h"
#include "services/dm_context.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/sql_runner.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

#include <QHash>
#include <QList>

using namespace Qt::StringLiterals;

namespace tarnwell {

Outcome<std::optional<qint32>> highestDocNumber(const SqlContext &context)
{
    const SqlLookup<double> highest = context.sql.firstNumber(projectsql::highestDocNumber());
    if (highest.readFailed)
        return highest.error;
    // A statement that failed gives an empty optional rather than an error, so callers can tell
    // "could not ask" from "could not read".
    if (!highest.ok)
        return std::optional<qint32>();
    // A row that was read but holds no value counts as 0.
    return std::optional<qint32>(qint32(highest.value.value_or(0)));
}

int removeFromFolder(const SqlContext &context, qint32 folder, qint32 item)
{
    std::shared_ptr<dm::DMFolder> holder;
    try {
        if (dm::DMLibrary *lib = context.connection.Lib())
            holder = lib->OpenFolder(folder);
    } catch (const dm::DMError &) {
        // A DM error while opening counts the same as a library or folder that is not there: the
        // caller gets -1.
        holder.reset();
    }
    if (!holder)
        return -1;
    int removed = 0;
    // A failing DM call is skipped: the entries not removed stay where they are.
    ignoringFailure([&] {
        const auto items = holder->Items();
        // Walk from the end: a removal moves the entries behind it up.
        for (int position = items->Count(); position >= 1; --position) {
            // Every matching entry is removed, so an item listed twice in one folder counts as 2.
            if (items->Item(position)->DocNumber() == item) {
                items->Remove(position);
                ++removed;
            }
        }
    });
    return removed;
}

Outcome<std::optional<int>> discardLeftoverFolders(
    const SqlContext &context, const QString &name, qint32 floor)
{
    using Removed = std::optional<int>;
    SqlRunner &sql = context.sql;
    // Each row holds a leftover folder's number in column 1.
    const SqlResult found = sql.query(projectsql::unclaimedFoldersAbove(name, floor));
    if (found.readFailed())
        return found.error();
    // A failed query reports nothing removed, which is different from a count of 0.
    if (!found)
        return Removed();
    int removed = 0;
    for (const SqlRow &row : found) {
        const qint32 folder = qint32(row.number(1));
        const SqlResult holders = sql.query(projectsql::parentFolders({ folder }));
        if (holders.readFailed())
            return holders.error();
        // Any failure from here on returns nothing, even when folders earlier in the loop were
        // already removed.
        if (!holders)
            return Removed();
        for (const SqlRow &holder : holders) {
            if (removeFromFolder(context, qint32(holder.number(1)), folder) < 0)
                return Removed();
        }
        // The rows are deleted only after no holder lists the folder any more.
        for (const QString &statement : creation_sql::removeFolder(folder)) {
            if (!sql.exec(statement).ok)
                return Removed();
        }
        context.feedback.WriteLog(u"Warning: Removed folder #"_s + formatWhole(qint64(folder))
            + u" \""_s + name + u"\" that an interrupted conversion left unfinished"_s);
        ++removed;
    }
    return Removed(removed);
}

Outcome<UnreachableProjects> unreachableProjects(
    const SqlContext &context, const QList<qint32> &projects)
{
    UnreachableProjects found;
    // Each candidate's holders, and which holders are converted.
    QHash<qint32, QList<qint32>> holders;
    QSet<qint32> converted;
    for (qint32 project : projects) {
        // A project given more than once is looked at only once.
        if (holders.contains(project) || found.unread.contains(project))
            continue;
        const SqlResult state = context.sql.query(projectsql::projectState(project));
        if (state.readFailed())
            return state.error();
        if (!state) {
            found.unread.insert(project);
            continue;
        }
        // Projects with no state row, or with a nonzero column 2 (converted), are not candidates
        // and get no entry in holders.
        if (state.empty() || qint32(state.row(0).number(2)) != 0)
            continue;
        const SqlResult above = context.sql.query(projectsql::holdingProjects(project));
        if (above.readFailed())
            return above.error();
        if (!above) {
            found.unread.insert(project);
            continue;
        }
        // The entry is made even when no row follows; a candidate without holders can never be
        // added below.
        QList<qint32> &list = holders[project];
        for (const SqlRow &row : above) {
            const qint32 holder = qint32(row.number(1));
            list.append(holder);
            // A nonzero column 2 marks the holder as converted.
            if (qint32(row.number(2)) != 0)
                converted.insert(holder);
        }
    }
    // This repeats until a pass adds nothing. Each pass adds a candidate once one of its holders
    // is converted or already found. For example, if A is held by converted X and B is held only
    // by A, A is added. B joins in the same pass or the next, depending on hash order, and a final
    // pass adds nothing.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = holders.cbegin(); it != holders.cend(); ++it) {
            if (found.projects.contains(it.key()))
                continue;
            for (qint32 holder : it.value()) {
                if (converted.contains(holder) || found.projects.contains(holder)) {
                    found.projects.insert(it.key());
                    grew = true;
                    break;
                }
            }
        }
    }
    return found;
}

Outcome<UnfinishedWork> unfinishedWork(
    const SqlContext &context, const RunLedger &ledger, const QString &library)
{
    const auto rowOf = [&](const RunLedger::Entry &entry) {
        return ProjectRow { entry.name, formatWhole(qint64(entry.projectSid)), entry.owner,
            formatWhole(qint64(entry.ownerSid)), u"0"_s, library };
    };
    UnfinishedWork work;
    std::vector<RunLedger::Entry> open;
    QList<qint32> openProjects;
    QSet<qint32> listed;
    QSet<qint32> unread;
    // The sid set keeps a name from being listed twice, whichever loop finds it unreadable.
    const auto notRead = [&](const RunLedger::Entry &entry) {
        if (!unread.contains(entry.projectSid)) {
            unread.insert(entry.projectSid);
            work.unread.append(entry.name);
        }
    };
    for (const RunLedger::Entry &entry : ledger.entries()) {
        // The ledger may hold several entries for one project; only the first entry that decides
        // its fate counts.
        if (entry.projectSid == 0 || listed.contains(entry.projectSid)
            || unread.contains(entry.projectSid))
            continue;
        // Half removed, the project has no trustees or no row left to be listed by.
        if (entry.key == RunLedger::removalKey(entry.projectSid)) {
            work.rows.push_back(rowOf(entry));
            listed.insert(entry.projectSid);
            continue;
        }
        const SqlResult state = context.sql.query(projectsql::projectState(entry.projectSid));
        if (state.readFailed())
            return state.error();
        if (!state) {
            notRead(entry);
        } else if (state.empty()) {
            continue;
        } else if (qint32(state.row(0).number(2)) == 0) {
            open.push_back(entry);
            openProjects.append(entry.projectSid);
        } else if (entry.key == RunLedger::projectKey(entry.projectSid)) {
            work.rows.push_back(rowOf(entry));
            listed.insert(entry.projectSid);
        }
    }
    // The others are listed again by the run that selects them, with what it lists them under.
    const Outcome<UnreachableProjects> reached = unreachableProjects(context, openProjects);
    if (reached.failed())
        return reached.error();
    const UnreachableProjects &unreachable = reached.value();
    // Ledger order is kept here, and these rows come after those added in the first loop.
    for (const RunLedger::Entry &entry : open) {
        if (listed.contains(entry.projectSid))
            continue;
        if (unreachable.projects.contains(entry.projectSid)) {
            work.rows.push_back(rowOf(entry));
            listed.insert(entry.projectSid);
        } else if (unreachable.unread.contains(entry.projectSid)) {
            notRead(entry);
        }
    }
    return work;
}

} // namespace tarnwell
