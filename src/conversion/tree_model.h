#pragma once

// What the nodes of the library tree mean and what each kind lists, without a widget: the tag
// grammar, the node kinds with their pictures and colours, and the users, groups, projects and
// sub-projects a node loads. The widget tree only draws the nodes made here.

#include "services/dm_context.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarnwell {

class SessionWindow;

// The kinds written into bracket tags ("[USER]: 1234"). Any other kind is a link expression.
namespace TagKind {
inline const QString Library = QStringLiteral("[LIB]");
inline const QString Groups = QStringLiteral("[GROUPS]");
inline const QString People = QStringLiteral("[PEOPLE]");
inline const QString User = QStringLiteral("[USER]");
inline const QString Group = QStringLiteral("[GROUP]");
inline const QString Project = QStringLiteral("[PRJ]");
} // namespace TagKind

// A node's tag split at its first ":": the kind and the value, each upper-cased and without
// surrounding blanks. A tag without ":" has no kind, and every reader ignores it.
struct NodeTag {
    bool hasKind = false;
    QString kind;
    QString value;

    static NodeTag parse(const QString &tag);
    // A kind that is none of the bracket kinds: a custom-column link expression.
    bool isLink() const;
    // The value's leading number (0 when it has none), as the loaders read ids.
    qint32 number() const;
};

// "[USER]: 1234": a bracket kind, a colon and a blank, the value.
QString bracketTag(const QString &kind, const QString &value);
// "PROJECT.CLIENT = CLIENTS.CLIENT_ID:LIB1": a link expression, a colon, the library name.
QString linkTag(const QString &linkSpec, const QString &libraryName);

enum class NodeKind {
    Library,
    Groups,
    Users,
    Column,
    User,
    Group,
    Project,
    Value,
    Placeholder,
};

// Picture numbers of the tree's image list.
namespace NodeImage {
inline constexpr int None = 0;
inline constexpr int ClosedCabinet = 1;
inline constexpr int OpenCabinet = 2;
inline constexpr int ClosedFolder = 3;
inline constexpr int OpenFolder = 4;
inline constexpr int ClosedBinder = 5;
inline constexpr int OpenBinder = 6;
inline constexpr int TwoPeople = 8;
inline constexpr int OnePerson = 9;
} // namespace NodeImage

// Text colours as the platform writes them: &H00BBGGRR.
namespace NodeColour {
inline constexpr quint32 Blue = 0xFF0000;
inline constexpr quint32 Purple = 0x800080;
inline constexpr quint32 Green = 0xC000;
inline constexpr quint32 DarkGrey = 0x404040;
inline constexpr quint32 Red = 0xFF;
} // namespace NodeColour

// One node to be added to the tree, with the children it is made with (the placeholder "-" of an
// unloaded node, or a library's first level).
struct TreeNode {
    NodeKind kind = NodeKind::Placeholder;
    QString Text;
    QString Tag;
    int Image = NodeImage::None;
    int ExpandedImage = NodeImage::None;
    std::optional<quint32> ForeColor;
    std::vector<TreeNode> children;

    bool operator==(const TreeNode &) const = default;
};

// The text of an unloaded node's only child.
inline const QString PlaceholderText = QStringLiteral("-");

// A placeholder child: closed folder, and open folder unless `withExpandedImage` is false.
TreeNode placeholderNode(const QString &tag = QString(), bool withExpandedImage = true);

// What a click on an unloaded users, groups, user, group or project node lists.
enum class ProjectListKind { Nothing, Users, Groups, Projects, SubProjects };

// The list a node of that tag kind loads: users for "[PEOPLE]", groups for "[GROUPS]", the
// projects of a user, group or project node (its sub-projects when `This_Project` is not 0), and
// nothing for libraries and link expressions.
ProjectListKind projectListFor(const QString &NodeType, qint32 This_Project);

// A listed user, group or project node with its placeholder (closed folder alone).
TreeNode listedNode(ProjectListKind list, const QString &text, qint64 systemId);

// The statements of the four lists. The users, groups and projects lists show the projects that
// head a list (listsql::headsAList), so a sub-project left unconverted under converted parents can
// still be reached. Owners hold 7, 63 or 255; a sub-project is listed for a user or group holding
// any right on it.
QString usersStatement();
QString groupsStatement();
QString projectsStatement(const QString &NodeType, qint32 User_SID);
QString subProjectsStatement(qint32 This_Project, qint32 User_SID);

// The condition that a project (of the given alias) is unconverted.
QString unconvertedCondition(const QString &alias);

// The outcome of one load: `result` is the loader's answer; `failed` says the load could not be
// done (no connection, no rights, a failed statement or a trapped error), so the node should get
// its placeholder back and be opened again later.
struct NodeLoad {
    bool result = false;
    bool failed = false;
    std::vector<TreeNode> nodes;
};

// GetProjects: lists the users, groups, projects or sub-projects of a node in the node's library.
// It switches to that library, checks the operator's folder rights, shows its messages, and
// returns with the entry library current again, the pointer and status caption restored; the
// caller adds the returned nodes under the node.
class ProjectTreeLoader {
public:
    // The window is the one whose mouse pointer shows the wait; none: no pointer is shown.
    ProjectTreeLoader(const DmContext &context, SessionWindow *window);

    NodeLoad GetProjects(
        const QString &LibraryName, qint32 User_SID, qint32 This_Project, const QString &NodeType);

private:
    DmContext m_context;
    SessionWindow *m_window;
};

} // namespace tarnwell
