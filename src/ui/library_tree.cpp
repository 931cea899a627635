/*
 * Drives the main window's library tree: one top-level node per DM library is built at start-up,
 * and a node's children are loaded only when it is clicked or expanded, a single placeholder child
 * marking a node not yet loaded. A right-button press on a node sets up the conversion menu, and
 * the Convert button and the two menu commands lead to ProcessProjects. ProcessProjects holds a
 * RunScope for the whole run, and convertSelection then connects the selection's library, takes
 * its run lock, builds the project list, runs it through ListRunner and removes or reloads the
 * node according to what is left. Loading and conversion pump events, so nodes are held through
 * NodeGuard, which the life token of each TreeItem lets notice a deleted node. User commands and
 * clicks are ignored while a run is active.
 */
#include "ui/library_tree.h"

#include "conversion/deferred_workspaces.h"
#include "conversion/library_run_lock.h"
#include "conversion/list_builder.h"
#include "conversion/list_runner.h"
#include "conversion/run_control.h"
#include "dm/dm_objects.h"
#include "services/scope_guards.h"
#include "services/session.h"
#include "services/sql_text.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"
#include "ui/dm_main.h"
#include "ui/fitted_label.h"
#include "ui/start_up.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <array>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// A node of the library tree. Its life token tells guards that it has gone.
class TreeItem final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Owned only by the item: deleting the item destroys it, and the weak pointer a NodeGuard
    // keeps then reports it expired.
    std::shared_ptr<void> life = std::make_shared<int>(0);
};

// Maps a node's image index to a tree picture; an index with no case gives a null icon.
QIcon loadIcon(int image)
{
    switch (image) {
    case NodeImage::ClosedCabinet:
        return ImageDBTree(TreeImage::ClosedCabinet);
    case NodeImage::OpenCabinet:
        return ImageDBTree(TreeImage::OpenCabinet);
    case NodeImage::ClosedFolder:
        return ImageDBTree(TreeImage::Folder);
    case NodeImage::OpenFolder:
        return ImageDBTree(TreeImage::OpenFolder);
    case NodeImage::ClosedBinder:
        return ImageDBTree(TreeImage::Binder);
    case NodeImage::OpenBinder:
        return ImageDBTree(TreeImage::OpenBinder);
    case NodeImage::TwoPeople:
        return ImageDBTree(TreeImage::People);
    case NodeImage::OnePerson:
        return ImageDBTree(TreeImage::Person);
    default:
        return {};
    }
}

// The pictures are made once: a level of thousands of nodes shares them.
const QIcon &iconFor(int image)
{
    // Built on the first call only; each of the ten indices goes through loadIcon, so those
    // without a picture hold a null icon.
    static const std::array<QIcon, 10> icons = [] {
        std::array<QIcon, 10> made;
        for (int i = 0; i < int(made.size()); ++i)
            made[std::size_t(i)] = loadIcon(i);
        return made;
    }();
    static const QIcon none;
    // A reference is returned, so an index outside 0..9 needs this static empty icon rather than a
    // temporary.
    return image >= 0 && image < int(icons.size()) ? icons[std::size_t(image)] : none;
}

// The value holds red in its low byte and blue in its third: 0x0000FF gives red (255, 0, 0) and
// 0xFF0000 gives blue.
QColor platformColour(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// A menu caption shows "&" as itself, not as a mnemonic.
QString plainCaption(const QString &text)
{
    QString caption = text;
    // "R&D" becomes "R&&D", which the menu shows as "R&D".
    return caption.replace(u'&', u"&&"_s);
}

QTreeWidgetItem *rootOf(QTreeWidgetItem *node)
{
    // The top-level node reached is the library node, whose text is the library name.
    while (node->parent())
        node = node->parent();
    return node;
}

// An unloaded node: exactly one child, and that child's text is "-".
bool isUnloaded(const QTreeWidgetItem *node)
{
    return node->childCount() == 1 && node->child(0)->text(0) == PlaceholderText;
}

bool isListNode(NodeKind kind)
{
    // These kinds only group other nodes, so they are never a conversion target.
    return kind == NodeKind::Groups || kind == NodeKind::Users || kind == NodeKind::Column;
}

} // namespace

// --- NodeGuard ------------------------------------------------------------------------------

NodeGuard::NodeGuard(QTreeWidgetItem *item)
    : m_item(item)
    , m_tree(item ? item->treeWidget() : nullptr)
{
    // Only items made by addNode carry a life token; any other item is checked by its tree alone.
    // A null item also lands here untracked.
    if (auto *tracked = dynamic_cast<TreeItem *>(item)) {
        m_life = tracked->life;
        m_tracked = true;
    }
}

QTreeWidgetItem *NodeGuard::get() const
{
    // An expired token means the TreeItem was deleted, even if the pointer now points at freed
    // memory.
    if (!m_item || (m_tracked && m_life.expired()))
        return nullptr;
    // A node taken out of its tree has no tree any more.
    return m_item->treeWidget() == m_tree && m_tree ? m_item : nullptr;
}

// --- LibraryTree ----------------------------------------------------------------------------

LibraryTree::LibraryTree(DMMain &window, Session &session, QString OrganisationName)
    : m_window(window)
    , m_session(session)
    , m_tree(window.controls().TVRootFolder)
    , m_customColumns(session, OrganisationName)
    , m_organisationName(std::move(OrganisationName))
{
    const DMMainControls &ui = window.controls();
    // A click loads the node in the same way an expansion does.
    connect(m_tree, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem *item) { TVRootFolder_NodeClick(item); });
    // The open picture is shown at once, while the load is queued.
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        showExpandedImage(item, true);
        // The view is still laying out the expansion: load once it has finished.
        QMetaObject::invokeMethod(
            this,
            [this, guard = NodeGuard(item)] {
                // Null when the node was deleted or taken out of the tree before the queued call
                // ran.
                if (QTreeWidgetItem *node = guard.get())
                    TVRootFolder_Expand(node);
            },
            Qt::QueuedConnection);
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this,
        [this](QTreeWidgetItem *item) { showExpandedImage(item, false); });
    // Mouse presses reach the viewport, not the tree widget, so the right button is caught there.
    m_tree->viewport()->installEventFilter(this);
    connect(ui.Button_Convert, &QPushButton::clicked, this, &LibraryTree::Button_Convert_Click);
    connect(ui.MNConvertProject, &QAction::triggered, this, &LibraryTree::MNConvertProject_Click);
    connect(ui.MNConvertAllProjects, &QAction::triggered, this,
        &LibraryTree::MNConvertAllProjects_Click);
}

LibraryTree::~LibraryTree() = default;

void LibraryTree::installStartUpSteps(StartUpSteps &steps)
{
    // BuildLibraryTree passes m_customColumns.rows() to each library node, so its nodes carry the
    // custom columns only if this step has run first.
    steps.CustomProjectColumns = [this] { return BuildCustomColumns(); };
    steps.LibraryTree = [this] { BuildLibraryTree(); };
}

std::optional<ErrorInfo> LibraryTree::BuildCustomColumns()
{
    return m_customColumns.build();
}

void LibraryTree::BuildLibraryTree()
{
    dm::DMLibraries *libs = m_session.dm.Libs();
    // Without the libraries collection nothing can be listed, so a DMError with code 0 ends the
    // step.
    if (!libs)
        throw dm::DMError(0, u"Libs"_s, u"Object variable not set"_s);
    const QString current
        = m_session.connection.Lib() ? m_session.connection.Lib()->Name() : QString();
    // The DM collection is indexed from 1, so k runs from 1 to Count inclusive.
    const int count = libs->Count();
    for (int k = 1; k <= count; ++k) {
        const QString name = libs->Item(k)->Name();
        // The library that is already connected becomes the current item.
        QTreeWidgetItem *node = addNode(nullptr, libraryNode(name, m_customColumns.rows()));
        if (name == current)
            m_tree->setCurrentItem(node);
    }
}

// --- Nodes ----------------------------------------------------------------------------------

NodeKind LibraryTree::kindOf(const QTreeWidgetItem *node)
{
    // All four values live as item data on column 0, under the roles set by addNode.
    return NodeKind(node->data(0, KindRole).toInt());
}

QString LibraryTree::tagOf(const QTreeWidgetItem *node)
{
    return node->data(0, TagRole).toString();
}

int LibraryTree::imageOf(const QTreeWidgetItem *node)
{
    return node->data(0, ImageRole).toInt();
}

int LibraryTree::expandedImageOf(const QTreeWidgetItem *node)
{
    return node->data(0, ExpandedImageRole).toInt();
}

QTreeWidgetItem *LibraryTree::addNode(QTreeWidgetItem *parent, const TreeNode &node)
{
    // Once added, the item belongs to its parent or to the tree, and deleting it also drops its
    // children.
    auto *item = new TreeItem;
    // Names from a library are shown as they are: a tree item's text is never markup.
    item->setText(0, node.Text);
    // A long name is cut off by the tree's width.
    item->setToolTip(0, plainToolTip(node.Text));
    item->setData(0, KindRole, int(node.kind));
    item->setData(0, TagRole, node.Tag);
    item->setData(0, ImageRole, node.Image);
    item->setData(0, ExpandedImageRole, node.ExpandedImage);
    item->setIcon(0, iconFor(node.Image));
    // Without a colour the tree's default text colour stays.
    if (node.ForeColor)
        item->setForeground(0, platformColour(*node.ForeColor));
    if (parent)
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    // Children are added depth first in their given order, so a whole subtree such as a library's
    // list nodes comes from one call.
    for (const TreeNode &child : node.children)
        addNode(item, child);
    return item;
}

void LibraryTree::showExpandedImage(QTreeWidgetItem *node, bool expanded)
{
    // None means the node has no separate open picture, so it keeps its closed one.
    const int image = expanded && expandedImageOf(node) != NodeImage::None ? expandedImageOf(node)
                                                                           : imageOf(node);
    node->setIcon(0, iconFor(image));
}

void LibraryTree::restorePlaceholder(QTreeWidgetItem *node, const TreeNode &placeholder)
{
    // The placeholder comes back only when the node ended up with no children; a partial load
    // keeps what did arrive.
    if (node->childCount() == 0)
        addNode(node, placeholder);
}

void LibraryTree::setConvertEnabled(bool enabled)
{
    m_window.setConvertEnabled(enabled);
}

bool LibraryTree::runActive() const
{
    return m_window.runControl().active();
}

std::vector<LinkPathNode> LibraryTree::linkPath(QTreeWidgetItem *node) const
{
    std::vector<LinkPathNode> path;
    // The path runs from the node up to its library, node first; the last field marks lookup value
    // nodes.
    for (QTreeWidgetItem *n = node; n; n = n->parent())
        path.push_back({ n->text(0), tagOf(n), kindOf(n) == NodeKind::Value });
    return path;
}

// --- Loading --------------------------------------------------------------------------------

void LibraryTree::TVRootFolder_NodeClick(QTreeWidgetItem *Node)
{
    // Ignored during a run so the tree is not reloaded under the conversion.
    if (runActive())
        return;
    loadNode(Node);
}

void LibraryTree::TVRootFolder_Expand(QTreeWidgetItem *Node)
{
    if (runActive())
        return;
    loadNode(Node);
}

void LibraryTree::loadNode(QTreeWidgetItem *Node)
{
    Feedback &feedback = m_session.services.feedback;
    // Taken before any events run, since those events may delete the node.
    const NodeGuard guard(Node);
    MousePointerScope pointer(&m_window, Pointer::Hourglass, Pointer::Default);
    feedback.processEvents();
    try {
        QTreeWidgetItem *node = guard.get();
        // Only a node with exactly one child can be unloaded; loadChildren then checks that the
        // child is the placeholder.
        if (node && node->childCount() == 1) {
            // A library node is no conversion target, so the Convert button goes off.
            if (!node->parent())
                setConvertEnabled(false);
            const QString libraryName = rootOf(node)->text(0);
            // Connecting may let events run, so the guard is checked again before the node is
            // touched.
            if (m_session.connection.ConnectLibrary(libraryName) && guard) {
                m_tree->setCurrentItem(node);
                loadChildren(guard, libraryName);
            }
        }
    } catch (...) {
        // Any failure is reported here and not passed on, so the pointer and the last event pass
        // still run.
        feedback.ReportError(TrappedError());
    }
    pointer.restore();
    feedback.processEvents();
}

// Expects a live node with one child; it returns at once when that child is not the placeholder.
void LibraryTree::loadChildren(const NodeGuard &guard, const QString &libraryName)
{
    Feedback &feedback = m_session.services.feedback;
    QTreeWidgetItem *node = guard.get();
    QTreeWidgetItem *first = node->child(0);
    if (first->text(0) != PlaceholderText)
        return;
    // The placeholder's own tag, when it has one, decides what is loaded; otherwise the node's tag
    // does.
    const QString placeholderTag = tagOf(first);
    const QString tagText = placeholderTag.isEmpty() ? tagOf(node) : placeholderTag;
    // A copy is kept so that restorePlaceholder can put the node back as unloaded after a failed
    // load.
    const TreeNode placeholder { NodeKind::Placeholder, first->text(0), placeholderTag,
        imageOf(first), expandedImageOf(first), std::nullopt, {} };
    delete first;
    // Redrawing here may run a handler that deletes the node, hence the check that follows.
    feedback.processEvents();
    if (!guard)
        return;

    const NodeTag tag = NodeTag::parse(tagText);
    // The placeholder is already gone, so a node whose tag has no kind is left with no children.
    if (!tag.hasKind)
        return;
    qint32 user = 0;
    qint32 project = 0;
    bool failed = false;
    if (tag.kind == TagKind::Library || tag.kind == TagKind::People) {
        setConvertEnabled(false);
    } else if (tag.kind == TagKind::Groups) {
        // A groups node asks GetProjects with user -1 instead of a number.
        user = -1;
        setConvertEnabled(false);
    } else if (tag.kind == TagKind::User || tag.kind == TagKind::Group) {
        user = tag.number();
        setConvertEnabled(true);
    } else if (tag.kind == TagKind::Project) {
        project = tag.number();
        QString kind;
        // Walks up to the nearest user or group; when there is none, user stays 0 and only the
        // project number is passed.
        for (QTreeWidgetItem *up = guard.get()->parent(); up; up = up->parent()) {
            const NodeTag above = NodeTag::parse(tagOf(up));
            if (above.hasKind)
                kind = above.kind;
            if (kind == TagKind::User || kind == TagKind::Group) {
                user = above.number();
                break;
            }
        }
        setConvertEnabled(true);
    } else {
        // Any other kind is a custom link node, whose children are looked up from its path to the
        // library.
        CustomLinkLoader loader(m_session, m_organisationName);
        const CustomLinkLoad load = loader.GetCustomLink(linkPath(guard.get()), tag.kind);
        if (!guard)
            return;
        // A new tag replaces the node's own, and later loads and conversions read it.
        if (load.newTag)
            guard.get()->setData(0, TagRole, *load.newTag);
        for (const TreeNode &child : load.nodes)
            addNode(guard.get(), child);
        failed = load.failed;
        if (load.result)
            setConvertEnabled(true);
    }

    // Reached by each kind that passed the checks above, so project nodes come after any custom
    // link nodes.
    ProjectTreeLoader loader(m_session, m_session.services.window);
    const NodeLoad load = loader.GetProjects(libraryName, user, project, tag.kind);
    if (!guard)
        return;
    for (const TreeNode &child : load.nodes)
        addNode(guard.get(), child);
    // A load that could not be done can be tried again: the node is unloaded once more.
    if (failed || load.failed)
        restorePlaceholder(guard.get(), placeholder);
}

// --- Right button ---------------------------------------------------------------------------

bool LibraryTree::eventFilter(QObject *watched, QEvent *event)
{
    // The press is only observed: the base result is returned, so the tree still handles it.
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        TVRootFolder_MouseDown(mouse->button(), mouse->position().toPoint());
    }
    return QObject::eventFilter(watched, event);
}

void LibraryTree::TVRootFolder_MouseDown(Qt::MouseButton Button, const QPoint &position)
{
    if (Button != Qt::RightButton || runActive())
        return;
    QTreeWidgetItem *node = m_tree->itemAt(position);
    if (!node)
        return;
    const QString tagText = tagOf(node);
    // A node without text or tag gets no menu.
    if (node->text(0).isEmpty() || tagText.isEmpty())
        return;
    const NodeTag tag = NodeTag::parse(tagText);
    if (!tag.hasKind)
        return;
    const DMMainControls &ui = m_window.controls();
    if (tag.kind == TagKind::User || tag.kind == TagKind::Group) {
        ui.MNConvertAllProjects->setText(
            plainCaption(u"Convert all projects for "_s + tag.kind + u' ' + node->text(0)));
        ui.MNConvertAllProjects->setVisible(true);
        ui.MNConvertProject->setVisible(false);
    } else if (tag.kind == TagKind::Project) {
        ui.MNConvertProject->setText(
            plainCaption(u"Convert project "_s + node->text(0) + u" to folder"_s));
        ui.MNConvertProject->setVisible(true);
        ui.MNConvertAllProjects->setVisible(false);
    } else {
        // The list nodes and the libraries convert nothing themselves; lookup values do.
        if (isListNode(kindOf(node)) || !node->parent())
            return;
        ui.MNConvertAllProjects->setText(
            plainCaption(u"Convert all projects for "_s + node->text(0)));
        ui.MNConvertAllProjects->setVisible(true);
        ui.MNConvertProject->setVisible(false);
    }
    // The menu commands act on the current item, so it is set to the node under the mouse first.
    m_tree->setCurrentItem(node);
    ui.MNConvertMain->popup(m_tree->viewport()->mapToGlobal(position));
}

// --- Conversion commands --------------------------------------------------------------------

void LibraryTree::Button_Convert_Click()
{
    if (runActive())
        return;
    Feedback &feedback = m_session.services.feedback;
    QTreeWidgetItem *node = m_tree->currentItem();
    // List nodes and libraries are refused with a log entry and a message, and the button goes
    // off.
    if (!node || isListNode(kindOf(node)) || !node->parent()) {
        feedback.WriteLog(dashLine());
        feedback.WriteLog(u"Button_Convert_Click:"_s);
        feedback.WriteLog(u"No projects or project users selected"_s);
        feedback.WriteLog(dashLine());
        feedback.ShowMessage(u"No projects or project users selected"_s, MessageStyle::Exclamation,
            feedback.AppTitle());
        setConvertEnabled(false);
        return;
    }
    const NodeTag tag = NodeTag::parse(tagOf(node));
    if (!tag.hasKind)
        return;
    // A project node runs as type 1 (that project), any other node as type 2 (all projects below
    // it). Only a Yes answer runs it.
    const bool project = tag.kind == TagKind::Project;
    const QString question = project ? u"Convert project "_s + node->text(0) + u'?'
                                     : u"Convert all projects for "_s + node->text(0) + u'?';
    if (feedback.ShowMessage(question, MessageStyle::YesNo, feedback.AppTitle())
        == MessageResult::Yes)
        ProcessProjects(project ? 1 : 2);
}

void LibraryTree::MNConvertProject_Click()
{
    if (runActive())
        return;
    // ProcessProjects returns false only after an error was reported, so the log line follows a
    // real error.
    if (!ProcessProjects(1)) {
        m_session.services.feedback.WriteLog(u"Error: converting selected project"_s);
        m_session.services.feedback.WriteLog(equalsLine());
    }
}

void LibraryTree::MNConvertAllProjects_Click()
{
    if (runActive())
        return;
    if (!ProcessProjects(2)) {
        m_session.services.feedback.WriteLog(u"Error: converting selected projects"_s);
        m_session.services.feedback.WriteLog(equalsLine());
    }
}

// --- ProcessProjects ------------------------------------------------------------------------

namespace {

// The row of a listed project node: its parent's id in column 5 when the parent is a project.
ProjectRow projectRow(QTreeWidgetItem *node, const QString &ownerName, const QString &ownerSid,
    const QString &libraryName)
{
    // With tag number 42 under a project with number 17, the row gets 42 as its id and 17 as its
    // parent's; under a non-project parent it gets 0.
    const NodeTag tag = NodeTag::parse(LibraryTree::tagOf(node));
    QString parentSid = u"0"_s;
    if (QTreeWidgetItem *parent = node->parent()) {
        const NodeTag above = NodeTag::parse(LibraryTree::tagOf(parent));
        if (above.kind == TagKind::Project)
            parentSid = formatWhole(qint64(above.number()));
    }
    return { node->text(0), formatWhole(qint64(tag.number())), ownerName, ownerSid, parentSid,
        libraryName };
}

bool isProjectNode(QTreeWidgetItem *node)
{
    return NodeTag::parse(LibraryTree::tagOf(node)).kind == TagKind::Project;
}

} // namespace

// An empty list needs no statement and counts as all converted.
Outcome<bool> LibraryTree::allConverted(const ProjectList &list)
{
    // Projects left unconverted keep their node; a converted or deleted project is gone from the
    // unconverted rows.
    constexpr qsizetype chunk = 500;
    SqlRunner &sql = m_session.sql;
    // The ids go out in groups of 500: 1203 projects make three statements of 500, 500 and 203.
    // The first group with any unconverted project ends the check.
    for (qsizetype start = 0; start < qsizetype(list.size()); start += chunk) {
        QStringList ids;
        for (qsizetype i = start; i < qMin(start + chunk, qsizetype(list.size())); ++i)
            ids.append(formatWhole(qint64(leadingNumber(list[std::size_t(i)].ProjectSid))));
        // A count whose statement failed keeps the nodes.
        const SqlLookup<double> left = sql.firstNumber(u"SELECT COUNT(*) FROM "_s
            + sql::table(u"PROJECT"_s) + u" P WHERE "_s + unconvertedCondition(u"P"_s)
            + u" AND P.SYSTEM_ID IN ("_s + ids.join(u", "_s) + u')');
        // A read failure is passed up as an error; a statement that ran but gave no value counts
        // as not all converted.
        if (left.readFailed)
            return left.error;
        if (!left.ok || left.value.value_or(0) != 0)
            return false;
    }
    return true;
}

bool LibraryTree::ProcessProjects(qint32 ProcessType)
{
    // One run at a time: the list, the counters and the run flags exist once.
    if (runActive())
        return true;
    // No selection, like a run already active, is no error: it returns true.
    QTreeWidgetItem *selected = m_tree->currentItem();
    if (!selected)
        return true;

    Feedback &feedback = m_session.services.feedback;
    // The node's text is kept now, since the node itself may be deleted or reloaded during the
    // run.
    const Selection selection { NodeGuard(selected), selected->text(0), ProcessType };
    bool result = true;
    bool listRan = false;

    // Taken before the first event can run, so no command reaches in between.
    RunScope run(m_window.runControl());
    MousePointerScope pointer(&m_window, Pointer::Hourglass, Pointer::Default);
    feedback.processEvents();
    // Restored at the end of the run; a failure there is only reported and does not change the
    // result.
    EntryLibrary entry(m_session.connection);
    StatusCaptionScope caption(m_window);

    // Errors are reported at once and make the call return false; the clean-up below runs whatever
    // happened.
    const auto trapped = [&](const ErrorInfo &error) {
        feedback.ReportError(error);
        result = false;
    };
    try {
        // Failures arrive both as an error in the outcome and as exceptions.
        const Outcome<bool> ran = convertSelection(run, selection);
        if (ran.failed())
            trapped(ran.error());
        else
            listRan = ran.value();
    } catch (...) {
        trapped(TrappedError());
    }

    // The end of the run; nothing here may fail the call.
    try {
        entry.restore();
    } catch (...) {
        feedback.ReportError(TrappedError());
    }
    // The list's end leaves the status line idle; a run stopped before its list does it here.
    if (!listRan)
        m_window.setStatusColour(StatusColour::Idle);
    caption.restore();
    pointer.restore();
    feedback.processEvents();
    return result;
}

// True when the list runner ran; the SQL object's error when a row of the list, or the count of
// what is left of it, could not be read.
Outcome<bool> LibraryTree::convertSelection(RunScope &run, const Selection &selection)
{
    // The steps run in order: owner and library, rights and write checks, the run lock, reloading
    // the node, building the list, running it, then tidying the node.
    const NodeGuard &guard = selection.node;
    // A plain false is a run stopped before its list ran, with any message already shown;
    // ProcessProjects still returns true.
    if (!guard)
        return false;
    const SelectionOwner owner = selectionOwner(guard.get());
    if (!openLibrary(owner.libraryName))
        return false;
    Feedback &feedback = m_session.services.feedback;
    const QString title = feedback.AppTitle();
    // Held from the list's reading to its last project (see LibraryRunLock).
    LibraryRunLock runLock(owner.libraryName);
    if (!takeOrShowRefusal(runLock, feedback))
        return false;
    // Reloads the selection if it is unloaded and makes it current; events run inside, so the
    // guard is checked again.
    loadNode(guard.get());
    if (!guard)
        return false;

    const Outcome<std::optional<ProjectList>> selected = selectedProjects(selection, owner);
    if (selected.failed())
        return selected.error();
    const std::optional<ProjectList> &list = selected.value();
    if (!list)
        return false;
    const ListResult ran = convertList(run, *list);
    // A count error ends the call here, before the cancellation warning and the summary are
    // written.
    if (const std::optional<ErrorInfo> lost = showWhatIsLeft(guard, ran.done, *list))
        return *lost;
    if (ran.cancelled) {
        // Without it the log reads as if the whole selection had been converted.
        feedback.WriteLog(u"Warning: Processing of "_s + selection.text
            + u" cancelled by the operator ("_s + formatWhole(qint64(ran.processed)) + u" of "_s
            + formatWhole(qint64(ran.total)) + u" project(s) processed)"_s);
        feedback.WriteLog(equalsLine());
    }
    const QString summary = u"Finished processing "_s + formatWhole(qint64(ran.processed))
        + u" project(s) with "_s + formatWhole(qint64(ran.errors)) + u" error(s)."_s;
    feedback.WriteLog(summary);
    feedback.WriteLog(equalsLine());
    feedback.ShowMessage(summary, MessageStyle::Information, title);
    // ran is false when no folder engine was there, since convertList then returns its default
    // result.
    return ran.ran;
}

// The owner is the user or group above the selection; the library is always the selection's own,
// whatever library is current.
LibraryTree::SelectionOwner LibraryTree::selectionOwner(QTreeWidgetItem *selected)
{
    Feedback &feedback = m_session.services.feedback;
    SelectionOwner owner;
    QTreeWidgetItem *root = nullptr;
    // Walks from the selection up to its library; the nearest user or group, the selection
    // included, is the owner.
    for (QTreeWidgetItem *n = selected; n; n = n->parent()) {
        const NodeTag tag = NodeTag::parse(tagOf(n));
        if (owner.name.isEmpty() && (tag.kind == TagKind::User || tag.kind == TagKind::Group)) {
            owner.name = n->text(0);
            owner.sid = tag.value;
            feedback.WriteLog(u"User or Group is "_s + n->text(0));
            feedback.WriteLog(dashLine());
        }
        root = n;
    }
    // The loop keeps the last node it visited, the library, so the selection must not be null.
    owner.libraryName = root->text(0);
    return owner;
}

// The selection's library made current, with the folder rights a conversion needs and its
// database writable; false after the message saying why not.
bool LibraryTree::openLibrary(const QString &libraryName)
{
    Feedback &feedback = m_session.services.feedback;
    const QString title = feedback.AppTitle();
    // The checks run in order and stop at the first one that fails; only the write error is also
    // logged.
    if (!m_session.connection.ConnectLibrary(libraryName)) {
        feedback.ShowMessage(u"Error: Unable to connect to library "_s + libraryName,
            MessageStyle::Exclamation, title);
        return false;
    }
    if (!holdsFolderRights(m_session)) {
        feedback.ShowMessage(folderRightsError(m_session), MessageStyle::Exclamation, title);
        return false;
    }
    if (const QString unwritable = libraryWriteError(m_session); !unwritable.isEmpty()) {
        feedback.WriteLog(unwritable);
        feedback.ShowMessage(unwritable, MessageStyle::Exclamation, title);
        return false;
    }
    return true;
}

// The selected project (1) or the projects under the selection (2), with their sub-projects;
// nothing after the message saying why there is nothing to convert; the SQL object's error when a
// row could not be read.
Outcome<std::optional<ProjectList>> LibraryTree::selectedProjects(
    const Selection &selection, const SelectionOwner &owner)
{
    Feedback &feedback = m_session.services.feedback;
    const QString title = feedback.AppTitle();
    const NodeGuard &guard = selection.node;
    const QString &selectedText = selection.text;
    ProjectListBuilder builder(m_session);
    // Type 1 adds a row only for a project node with a non-zero number; any other node falls
    // through to the message for an empty list.
    if (selection.processType == 1) {
        if (selectedText.isEmpty()) {
            feedback.ShowMessage(u"No project was selected."_s, MessageStyle::Information, title);
            return std::optional<ProjectList>();
        }
        const NodeTag tag = NodeTag::parse(tagOf(guard.get()));
        if (tag.kind == TagKind::Project && tag.number() != 0) {
            feedback.WriteLog(u"Project "_s + selectedText + u" will be converted"_s);
            feedback.WriteLog(dashLine());
            builder.append(projectRow(guard.get(), owner.name, owner.sid, owner.libraryName));
        }
    } else if (selection.processType == 2) {
        if (!queueProjectsBelow(guard, selectedText, owner, builder))
            return std::optional<ProjectList>();
    } else {
        return std::optional<ProjectList>();
    }

    if (builder.list().empty()) {
        feedback.ShowMessage(u"No projects were identified for migration for "_s + selectedText,
            MessageStyle::Information, title);
        return std::optional<ProjectList>();
    }
    // Converted without all its sub-projects, a project would leave them to later runs as
    // projects of their own.
    const Outcome<std::optional<int>> subProjects = builder.appendSubProjects();
    // An error from the SQL object is passed up; an empty result means the read failed, and
    // nothing runs.
    if (subProjects.failed())
        return subProjects.error();
    if (!subProjects.value()) {
        const QString message = u"Error: Unable to read the sub-projects for "_s + selectedText
            + u" - no projects were processed"_s;
        feedback.WriteLog(message);
        feedback.WriteLog(dashLine());
        feedback.ShowMessage(message, MessageStyle::Critical, title);
        return std::optional<ProjectList>();
    }
    return std::optional<ProjectList>(builder.list());
}

// The project nodes below the selection, and those one level below each lookup value there, each
// loaded first when it is not; false when the selection went or has nothing below it.
bool LibraryTree::queueProjectsBelow(const NodeGuard &guard, const QString &selectedText,
    const SelectionOwner &owner, ProjectListBuilder &builder)
{
    Feedback &feedback = m_session.services.feedback;
    // Loaded first, so that an unloaded user, group or lookup value has its project nodes.
    if (isUnloaded(guard.get()))
        loadNode(guard.get());
    if (!guard)
        return false;
    if (guard.get()->childCount() == 0) {
        feedback.ShowMessage(u"No projects were identified to migrate for "_s + selectedText,
            MessageStyle::Information, feedback.AppTitle());
        return false;
    }
    const auto queue = [&](QTreeWidgetItem *project) {
        const ProjectRow row = projectRow(project, owner.name, owner.sid, owner.libraryName);
        // Only rows the builder accepts are logged as queued.
        if (builder.append(row))
            feedback.WriteLog(
                u"Added "_s + row.ProjectName + u" to queue ("_s + row.ProjectSid + u')');
    };
    // Guards are taken for all children before any is loaded, since loading one can change or
    // delete the others; each is checked before use.
    std::vector<NodeGuard> children;
    for (int i = 0; i < guard.get()->childCount(); ++i)
        children.emplace_back(guard.get()->child(i));
    for (const NodeGuard &child : children) {
        if (!child)
            continue;
        if (isProjectNode(child.get())) {
            queue(child.get());
            continue;
        }
        // A lookup value: the projects one level below it.
        if (isUnloaded(child.get()))
            loadNode(child.get());
        if (!child)
            continue;
        // Only direct project children of a lookup value are taken, not nodes further down.
        for (int j = 0; j < child.get()->childCount(); ++j)
            if (isProjectNode(child.get()->child(j)))
                queue(child.get()->child(j));
    }
    feedback.WriteLog(dashLine());
    return true;
}

// The list converted with the window's options, counters, status line and Exit button: the Exit
// button asks this run to stop while the list runs.
LibraryTree::ListResult LibraryTree::convertList(RunScope &run, const ProjectList &list)
{
    FolderEngine *engine = m_window.folderEngine();
    // Without a folder engine nothing runs, and the default result has ran false.
    if (!engine)
        return {};
    ListRunner runner(m_session, m_session.services.display, *engine, run.cancellation(), m_window);
    // The Exit button can stop the run only between arming and disarming; the request is read
    // before disarming.
    run.armCancel();
    const bool done = runner.ProcessProjectList(list, m_window.runOptions());
    const bool cancelled = run.CancelRequested();
    run.disarmCancel();
    // Deferred workspace entries are written once the list has ended, whether it finished or not,
    // and the count returned is added to the error count.
    const int left = writeDeferredWorkspaceEntries(m_session, *engine);
    return { true, done, cancelled, runner.ProcessedCount(), runner.TotalCount(),
        runner.ErrorCount() + left };
}

// A node whose projects were all converted goes; what is left of another is shown afresh. The SQL
// object's error when what is left could not be counted: the node stays as it is.
std::optional<ErrorInfo> LibraryTree::showWhatIsLeft(
    const NodeGuard &guard, bool done, const ProjectList &list)
{
    // A node that went during the run needs no tidying.
    QTreeWidgetItem *node = guard.get();
    if (!node)
        return std::nullopt;
    // Only a run that finished can remove the node; a cancelled or failed run always reloads it.
    if (done) {
        const Outcome<bool> converted = allConverted(list);
        if (converted.failed())
            return converted.error();
        if (converted.value()) {
            // Deleting the node also deletes its children and expires every guard on it.
            delete node;
            return std::nullopt;
        }
    }
    qDeleteAll(node->takeChildren());
    // The placeholder has an empty tag, so loadChildren uses the node's own tag and loads the
    // projects still left.
    addNode(node, placeholderNode(QString(), false));
    loadNode(node);
    return std::nullopt;
}

} // namespace tarnwell
