#pragma once

// The main window's library tree: the QTreeWidget bound to the headless tree model, its click,
// expand and right-button handlers with the conversion popup, the Migrate button, and the
// conversion of the selected node.

#include "conversion/custom_columns.h"
#include "conversion/project_list.h"
#include "conversion/tree_model.h"
#include "services/trapped_error.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace tarnwell {

class DMMain;
class ProjectListBuilder;
class RunScope;
class Session;
struct StartUpSteps;

// Holds a tree node across a step that lets events run: get() is nullptr once the node has been
// deleted or taken out of its tree.
class NodeGuard {
public:
    NodeGuard() = default;
    explicit NodeGuard(QTreeWidgetItem *item);
    QTreeWidgetItem *get() const;
    explicit operator bool() const { return get() != nullptr; }

private:
    QTreeWidgetItem *m_item = nullptr;
    QTreeWidget *m_tree = nullptr;
    std::weak_ptr<void> m_life;
    bool m_tracked = false;
};

class LibraryTree : public QObject {
    Q_OBJECT

public:
    // The data roles a node carries besides its text.
    enum Role { KindRole = 0x0100, TagRole, ImageRole, ExpandedImageRole };

    LibraryTree(DMMain &window, Session &session, QString OrganisationName = QString());
    ~LibraryTree() override;

    // Start-up steps 16 (custom project columns) and 17 (the library tree).
    void installStartUpSteps(StartUpSteps &steps);
    std::optional<ErrorInfo> BuildCustomColumns();
    void BuildLibraryTree();
    const CustomColumns &customColumns() const { return m_customColumns; }

    // The node's kind, tag and picture numbers.
    static NodeKind kindOf(const QTreeWidgetItem *node);
    static QString tagOf(const QTreeWidgetItem *node);
    static int imageOf(const QTreeWidgetItem *node);
    static int expandedImageOf(const QTreeWidgetItem *node);
    // Adds a node (and the children it is made with) as the last child of `parent`, or as a root
    // when `parent` is null.
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const TreeNode &node);

    // Handlers. Each takes no input while a run holds the window's run lock.
    void TVRootFolder_NodeClick(QTreeWidgetItem *Node);
    void TVRootFolder_Expand(QTreeWidgetItem *Node);
    void TVRootFolder_MouseDown(Qt::MouseButton Button, const QPoint &position);
    void Button_Convert_Click();
    void MNConvertProject_Click();
    void MNConvertAllProjects_Click();

    // Converts the selected project node (1) or the projects under the selected node (2).
    bool ProcessProjects(qint32 ProcessType);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadNode(QTreeWidgetItem *Node);
    void loadChildren(const NodeGuard &node, const QString &libraryName);
    std::vector<LinkPathNode> linkPath(QTreeWidgetItem *node) const;
    void restorePlaceholder(QTreeWidgetItem *node, const TreeNode &placeholder);
    void showExpandedImage(QTreeWidgetItem *node, bool expanded);
    void setConvertEnabled(bool enabled);
    Outcome<bool> allConverted(const ProjectList &list);
    bool runActive() const;

    // The steps of ProcessProjects.
    struct Selection {
        NodeGuard node;
        QString text; // as it read when the run began
        qint32 processType = 0;
    };
    struct SelectionOwner {
        QString name;
        QString sid;
        QString libraryName;
    };
    struct ListResult {
        bool ran = false;
        bool done = false;
        bool cancelled = false;
        qint32 processed = 0;
        qint32 total = 0;
        qint32 errors = 0;
    };
    Outcome<bool> convertSelection(RunScope &run, const Selection &selection);
    SelectionOwner selectionOwner(QTreeWidgetItem *selected);
    bool openLibrary(const QString &libraryName);
    Outcome<std::optional<ProjectList>> selectedProjects(
        const Selection &selection, const SelectionOwner &owner);
    bool queueProjectsBelow(const NodeGuard &guard, const QString &selectedText,
        const SelectionOwner &owner, ProjectListBuilder &builder);
    ListResult convertList(RunScope &run, const ProjectList &list);
    std::optional<ErrorInfo> showWhatIsLeft(
        const NodeGuard &guard, bool done, const ProjectList &list);

    DMMain &m_window;
    Session &m_session;
    QTreeWidget *m_tree;
    CustomColumns m_customColumns;
    QString m_organisationName;
};

} // namespace tarnwell
