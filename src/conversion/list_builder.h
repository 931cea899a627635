#pragma once

// The lists of projects to convert, built the same way for a tree selection and for a batch run:
// the projects that head a list (unconverted, and not inside an unconverted project of the same
// library), and breadth first below them every unconverted sub-project, each project once.

#include "conversion/project_list.h"
#include "services/dm_context.h"
#include "services/trapped_error.h"

#include <QSet>
#include <QString>
#include <optional>

namespace tarnwell {

namespace listsql {

// The condition that the project row of `alias` heads a list: it is unconverted, and no
// unconverted project of this library holds it as a component. That is every top-level project,
// and every sub-project left behind under parents that are all converted already (a sub-project
// that failed once would otherwise never come up again).
QString headsAList(const QString &alias);

// The name and SYSTEM_ID of each unconverted sub-project of a project, found through the
// project's components in this library.
QString subProjects(qint32 projectSid);

// The name and SYSTEM_ID of each project heading a list on which the user of that USER_ID holds
// a right above 63, by name.
QString userProjects(const QString &userId);

// The SYSTEM_ID of the group of that GROUP_ID.
QString groupSystemId(const QString &groupId);

} // namespace listsql

// The SYSTEM_ID of the user with that USER_ID (of the group with that GROUP_ID) in the current
// library; 0 when there is none, nothing when the look-up failed, the SQL object's error when its
// row could not be read.
Outcome<std::optional<qint32>> userSystemId(const SqlContext &context, const QString &userId);
Outcome<std::optional<qint32>> groupSystemId(const SqlContext &context, const QString &groupId);

// Whether the operator may manage folders in the current library: the library properties
// "User.ManageRootFolders" and "User.CreateFolder" both True. Nothing is listed without them.
bool holdsFolderRights(const SqlContext &context);
// "Error: ", the operator, " does not have rights to manage folders in library " and the current
// library's name.
QString folderRightsError(const SqlContext &context);
// The refusal of a current library that cannot be written (libraryWriteRefusal); empty when it
// can be written. Logging in to such a library succeeds: a run must ask before it writes there.
QString libraryWriteError(const SqlContext &context);

// Builds one project list in the current library. Rows are appended once per project: a project
// already listed is skipped wherever it turns up again, so a project inside two listed projects
// is converted once, under the first, and a cycle of projects ends.
class ProjectListBuilder {
public:
    explicit ProjectListBuilder(const SqlContext &context);

    // Empties the list and forgets the projects listed.
    void clear();

    // Appends the row unless its project (column 2 read as a number) is listed already. True when
    // it was appended.
    bool append(const ProjectRow &row);

    // The projects heading a list on which the user holds a right above 63, by name, each as a
    // top-level row of that owner (columns 3 and 4; column 5 empty). Returns the rows appended;
    // nothing when the query failed; the SQL object's error when a row could not be read.
    Outcome<std::optional<int>> appendUserProjects(const QString &userId, qint32 ownerSid);

    // Appends, breadth first, the unconverted sub-projects of every row not expanded yet, and of
    // the rows appended meanwhile: each follows the row it was found under (column 5 = that row's
    // column 2) with that row's owner. Returns the rows appended; nothing when a query failed
    // (the rows expanded before it stay appended); the SQL object's error when a row could not be
    // read.
    Outcome<std::optional<int>> appendSubProjects();

    const ProjectList &list() const { return m_list; }
    bool isListed(qint32 projectSid) const { return m_listed.contains(projectSid); }

private:
    QString libraryName() const;

    SqlContext m_context;
    ProjectList m_list;
    QSet<qint32> m_listed;
    std::size_t m_expanded = 0; // rows whose sub-projects have been read
};

} // namespace tarnwell
