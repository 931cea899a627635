/*
 * Supplies the nodes of the project tree. Tags of the form kind, colon, value are built and
 * parsed. A node's kind and project id choose which list its children form: owning users, owning
 * groups, top-level projects or sub-projects. Each list has its own SQL statement, and every
 * statement returns display text first and an id second. ProjectTreeLoader::GetProjects connects
 * to the named library, checks folder rights, runs the chosen statement and turns each row into a
 * child node that carries a placeholder. Afterwards it restores the entry library, the pointer and
 * the caption, whatever the outcome.
 */
#include "conversion/tree_model.h"

#include "conversion/list_builder.h"
#include "dm/dm_objects.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/scope_guards.h"
#include "services/session_services.h"
#include "services/sql_runner.h"
#include "services/sql_text.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// Owners of a project hold one of these rights on it.
const QString kOwnerRights = u"(7, 63, 255)"_s;

// These are the kinds the tree gives its own nodes; NodeTag::isLink reads a tag of any other kind
// as a link.
bool isBracketKind(const QString &kind)
{
    return kind == TagKind::Library || kind == TagKind::Groups || kind == TagKind::People
        || kind == TagKind::User || kind == TagKind::Group || kind == TagKind::Project;
}

// The owners (people or groups) of unconverted top-level projects.
QString ownersStatement(const QString &table, const QString &alias, const QString &idColumn)
{
    // Lists a person or group that holds an owner right on any project that listsql::headsAList
    // accepts. The inner DISTINCT collapses owners of several projects, and the outer rows come
    // back sorted by the id column, which GetProjects reads as the display text.
    return u"SELECT "_s + alias + u'.' + idColumn + u", "_s + alias + u".SYSTEM_ID FROM "_s
        + sql::table(table) + u' ' + alias + u" WHERE "_s + alias + u".SYSTEM_ID IN "_s
        + u"(SELECT DISTINCT PERSONORGROUP FROM "_s + sql::table(u"SECURITY"_s)
        + u" S WHERE S.ACCESSRIGHTS IN "_s + kOwnerRights + u" AND S.THING IN "_s
        + u"(SELECT SYSTEM_ID FROM "_s + sql::table(u"PROJECT"_s) + u" R WHERE "_s
        + listsql::headsAList(u"R"_s) + u"))"_s + u" ORDER BY "_s + alias + u'.' + idColumn;
}

} // namespace

// --- Tags -----------------------------------------------------------------------------------

NodeTag NodeTag::parse(const QString &tag)
{
    NodeTag parsed;
    // Splits at the first colon, so a value may itself contain colons: " user : ab:c" gives kind
    // USER and value AB:C. Without a colon the tag has no kind and both parts stay empty, so
    // isLink reports it as not a link.
    const qsizetype colon = tag.indexOf(u':');
    if (colon < 0)
        return parsed;
    parsed.hasKind = true;
    parsed.kind = upperCase(trimBlanks(tag.left(colon)));
    parsed.value = upperCase(trimBlanks(tag.mid(colon + 1)));
    return parsed;
}

bool NodeTag::isLink() const
{
    return hasKind && !isBracketKind(kind);
}

qint32 NodeTag::number() const
{
    // Values outside the 32-bit range give 0 instead of an out-of-range conversion. Within range
    // the cast drops any fraction toward zero, so 12.9 gives 12.
    const double n = leadingNumber(value);
    if (n > double(std::numeric_limits<qint32>::max())
        || n < double(std::numeric_limits<qint32>::min()))
        return 0;
    return qint32(n);
}

QString bracketTag(const QString &kind, const QString &value)
{
    // parse trims both parts, so the blank after the colon does not reach the value.
    return kind + u": "_s + value;
}

QString linkTag(const QString &linkSpec, const QString &libraryName)
{
    // Unlike bracketTag, no blank follows the colon.
    return linkSpec + u':' + libraryName;
}

// --- Nodes ----------------------------------------------------------------------------------

TreeNode placeholderNode(const QString &tag, bool withExpandedImage)
{
    // Without an expanded image it serves as the single child that gives an unloaded node its
    // expander; listedNode adds it with an empty tag.
    TreeNode node;
    node.kind = NodeKind::Placeholder;
    node.Text = PlaceholderText;
    node.Tag = tag;
    node.Image = NodeImage::ClosedFolder;
    node.ExpandedImage = withExpandedImage ? NodeImage::OpenFolder : NodeImage::None;
    return node;
}

ProjectListKind projectListFor(const QString &NodeType, qint32 This_Project)
{
    // Examples: a People node lists users. A Project node with This_Project 0 lists top-level
    // projects, and with 42 it lists the sub-projects of 42. Library and any unknown kind list
    // nothing.
    if (NodeType == TagKind::People)
        return ProjectListKind::Users;
    if (NodeType == TagKind::Groups)
        return ProjectListKind::Groups;
    if (NodeType == TagKind::Group || NodeType == TagKind::User || NodeType == TagKind::Project)
        return This_Project != 0 ? ProjectListKind::SubProjects : ProjectListKind::Projects;
    return ProjectListKind::Nothing;
}

TreeNode listedNode(ProjectListKind list, const QString &text, qint64 systemId)
{
    TreeNode node;
    node.Text = text;
    switch (list) {
    case ProjectListKind::Users:
        node.kind = NodeKind::User;
        node.Tag = bracketTag(TagKind::User, formatWhole(systemId));
        node.Image = node.ExpandedImage = NodeImage::OnePerson;
        break;
    case ProjectListKind::Groups:
        node.kind = NodeKind::Group;
        node.Tag = bracketTag(TagKind::Group, formatWhole(systemId));
        node.Image = node.ExpandedImage = NodeImage::TwoPeople;
        break;
    case ProjectListKind::Projects:
    case ProjectListKind::SubProjects:
    // Nothing shares the project branch only so that the switch covers every value; GetProjects
    // builds no nodes for it.
    case ProjectListKind::Nothing:
        node.kind = NodeKind::Project;
        node.Tag = bracketTag(TagKind::Project, formatWhole(systemId));
        node.Image = NodeImage::ClosedFolder;
        node.ExpandedImage = NodeImage::OpenFolder;
        break;
    }
    node.children.push_back(placeholderNode(QString(), false));
    return node;
}

// --- Statements -----------------------------------------------------------------------------

QString unconvertedCondition(const QString &alias)
{
    // Both 0 and NULL count as unconverted, so projects inserted by rebuildProjects with a NULL
    // PROFILE_ID are listed.
    return u"("_s + alias + u".PROFILE_ID = 0 OR "_s + alias + u".PROFILE_ID IS NULL)"_s;
}

QString usersStatement()
{
    return ownersStatement(u"PEOPLE"_s, u"P"_s, u"USER_ID"_s);
}

QString groupsStatement()
{
    return ownersStatement(u"GROUPS"_s, u"G"_s, u"GROUP_ID"_s);
}

QString projectsStatement(const QString &NodeType, qint32 User_SID)
{
    // A Group node always takes the owner's branch. A User node takes it only with a nonzero
    // User_SID; otherwise it lists every list head in the library.
    if (NodeType == TagKind::Group || (NodeType == TagKind::User && User_SID != 0)) {
        // The owner's trustee rows lead, so the level costs what the owner holds, not what the
        // library holds.
        return u"SELECT DISTINCT P.DESCRIPTION, P.SYSTEM_ID FROM "_s + sql::table(u"SECURITY"_s)
            + u" S, "_s + sql::table(u"PROJECT"_s) + u" P WHERE S.PERSONORGROUP = "_s
            + sql::number(User_SID) + u" AND S.ACCESSRIGHTS IN "_s + kOwnerRights
            + u" AND P.SYSTEM_ID = S.THING AND "_s + listsql::headsAList(u"P"_s)
            + u" ORDER BY P.DESCRIPTION"_s;
    }
    return u"SELECT DISTINCT P.DESCRIPTION, P.SYSTEM_ID FROM "_s + sql::table(u"PROJECT"_s)
        + u" P WHERE "_s + listsql::headsAList(u"P"_s) + u" ORDER BY P.DESCRIPTION"_s;
}

QString subProjectsStatement(qint32 This_Project, qint32 User_SID)
{
    // Components of this library are the ones with LIBRARY 0; a library's own name in
    // REMOTE_LIBRARIES is no safe way to find them.
    QString statement = u"SELECT DISTINCT PC.DESCRIPTION, PC.LINK FROM "_s
        + sql::table(u"PROJECT_COMPONENTS"_s) + u" PC, "_s + sql::table(u"PROJECT"_s)
        + u" P WHERE PC.LINK = P.SYSTEM_ID AND "_s + unconvertedCondition(u"P"_s)
        + u" AND PC.TYPE = 'P' AND PC.LIBRARY = 0 AND PC.PROJECT_ID = "_s
        + sql::number(This_Project);
    // With a nonzero User_SID, only sub-projects on which that person or group holds some right
    // between 1 and 255 are kept; with 0, every sub-project is kept.
    if (User_SID != 0)
        statement += u" AND (PC.LINK IN (SELECT DISTINCT THING FROM "_s + sql::table(u"SECURITY"_s)
            + u" WHERE (ACCESSRIGHTS BETWEEN 1 AND 255) AND PERSONORGROUP = "_s
            + sql::number(User_SID) + u"))"_s;
    return statement + u" ORDER BY PC.DESCRIPTION"_s;
}

// --- GetProjects ----------------------------------------------------------------------------

ProjectTreeLoader::ProjectTreeLoader(const DmContext &context, SessionWindow *window)
    : m_context(context)
    , m_window(window)
{
}

NodeLoad ProjectTreeLoader::GetProjects(
    const QString &LibraryName, qint32 User_SID, qint32 This_Project, const QString &NodeType)
{
    Feedback &feedback = m_context.feedback;
    StatusWindow *status = feedback.StatusForm();
    const QString title = feedback.AppTitle();

    // Created before ConnectLibrary changes the library. The exit steps call its restore() and use
    // its name in the failure message.
    EntryLibrary entry(m_context.connection);
    StatusCaptionScope caption(status);
    MousePointerScope pointer(m_window, Pointer::Hourglass);
    feedback.processEvents();

    NodeLoad load;
    // Shared by the read-failure branch and the catch. It logs under GetProjects, marks the load
    // failed and drops any nodes already added, so a failure never returns a partial list.
    const auto trapped = [&](const ErrorInfo &error) {
        feedback.WriteFailure(u"GetProjects"_s, error);
        load.result = false;
        load.failed = true;
        load.nodes.clear();
    };
    try {
        if (!m_context.connection.ConnectLibrary(LibraryName)) {
            feedback.ShowMessage(u"Error: Unable to connect to library "_s + LibraryName,
                MessageStyle::Critical, title);
            load.failed = true;
        } else if (!holdsFolderRights(m_context)) {
            feedback.ShowMessage(folderRightsError(m_context), MessageStyle::Exclamation, title);
            load.failed = true;
        } else {
            const ProjectListKind list = projectListFor(NodeType, This_Project);
            QString statement;
            switch (list) {
            case ProjectListKind::Users:
                feedback.WriteLog(u"Retrieving Users from library "_s + LibraryName);
                statement = usersStatement();
                break;
            case ProjectListKind::Groups:
                feedback.WriteLog(u"Retrieving Groups from library "_s + LibraryName);
                statement = groupsStatement();
                break;
            case ProjectListKind::SubProjects:
                feedback.WriteLog(u"Retrieving sub-projects from library "_s + LibraryName);
                statement = subProjectsStatement(This_Project, User_SID);
                break;
            case ProjectListKind::Projects:
                feedback.WriteLog(u"Retrieving projects from library "_s + LibraryName);
                statement = projectsStatement(NodeType, User_SID);
                break;
            case ProjectListKind::Nothing:
                // A Library or unknown node has no children to fetch, so it succeeds without
                // running a query.
                load.result = true;
                break;
            }
            if (list != ProjectListKind::Nothing) {
                feedback.WriteLog(dashLine());
                const SqlResult rows = m_context.sql.query(statement);
                // A read failure goes through trapped and is logged. Any other false result only
                // marks the load failed.
                if (rows.readFailed()) {
                    trapped(rows.error());
                } else if (!rows) {
                    load.failed = true;
                } else if (rows.empty()) {
                    // Only the user and group lists report an empty result; empty project and
                    // sub-project lists stay silent. In both cases neither result nor failed is
                    // set here.
                    if (list == ProjectListKind::Users)
                        feedback.ShowMessage(
                            u"No users that own unconverted projects are found in library "_s
                                + LibraryName,
                            MessageStyle::Information, title);
                    else if (list == ProjectListKind::Groups)
                        feedback.ShowMessage(
                            u"No Groups that own unconverted projects are found in library "_s
                                + LibraryName,
                            MessageStyle::Information, title);
                } else {
                    for (const SqlRow &row : rows) {
                        const QString text = row.text(1);
                        // Rows with blank text are skipped. Column 2 holds the id that goes into
                        // the child's tag.
                        if (!trimBlanks(text).isEmpty())
                            load.nodes.push_back(listedNode(list, text, qint64(row.number(2))));
                    }
                    load.result = true;
                }
            }
        }
    } catch (...) {
        trapped(TrappedError());
    }

    // Exit steps: nothing here may fail the load.
    try {
        // Written on every path, including those where no query ran.
        feedback.WriteLog(dashLine());
        // A failed restore is reported but does not change load.
        if (!entry.restore())
            feedback.ShowMessage(u"Error: Unable to connect to library "_s + entry.name(),
                MessageStyle::Critical, title);
    } catch (...) {
        // The entry library stays as the connection left it; the load's outcome stands.
        feedback.ReportError(TrappedError());
    }
    // Restored explicitly, before the last processEvents, so the normal pointer and caption are
    // shown before the function returns.
    pointer.restore();
    caption.restore();
    feedback.processEvents();
    return load;
}

} // namespace tarnwell
