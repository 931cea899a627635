/*
 * Tests LibraryTree driving a DMMain window over two seeded libraries: building each library's
 * first level, loading a node's children on a click or expand, enabling Migrate, the right-button
 * menu, and converting projects to folders from the button and the menu. The fixture seeds the
 * libraries, then makes the window, folder engine and tree in that order, and build() starts the
 * session before building the first level. Tests put their own event pump on the feedback object
 * to act while the tree lets events run, starting a second run, pressing Exit or taking a node
 * away mid-load, and then restore the harness pump. Results are read from each project's
 * PROFILE_ID, from the prompts the presenter recorded and from the log.
 */
#include "ui/library_tree.h"

#include "common/project_fixture.h"
#include "common/session_fixture.h"
#include "common/unwritable_file.h"
#include "conversion/library_run_lock.h"
#include "dm/dm_objects.h"
#include "dm/library_database.h"
#include "folders/folder_engine.h"
#include "ui/dm_main.h"
#include "ui/start_up.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// Runs a step once, the next time the event loop is let run.
class OneShotPump final : public EventPump {
public:
    // The step is moved out and cleared before it runs, so a step that itself lets events run
    // cannot run again; after that every call does nothing.
    void processEvents() override
    {
        if (step) {
            auto run = std::move(step);
            step = nullptr;
            run();
        }
    }
    std::function<void()> step;
};

// Two libraries: MAINLIB (SQL Server) is current, ORALIB (Oracle). MAINLIB has a lookup column
// CLIENT; JSMITH owns "Alpha & Co" with a sub-project, BJONES owns "Beta", the group LEGAL owns
// "Gamma". In ORALIB KLEE owns "Oracle Matter".
class LibraryTreeTest : public ::testing::Test {
protected:
    // h is built first and main and ora are built from h.dm, which the declaration order of the
    // members allows.
    LibraryTreeTest()
        : h({ { u"MAINLIB"_s, 1, u"DOCSADM"_s }, { u"ORALIB"_s, 2, u"SCOTT"_s } })
        , main(h.dm, u"MAINLIB"_s)
        , ora(h.dm, u"ORALIB"_s)
    {
        QString error;
        // A failure throws, so no test runs on a library that is only half set up.
        if (!h.dm.db(u"MAINLIB"_s).addColumn(u"PROJECT"_s, u"CLIENT"_s, 4, &error))
            throw std::runtime_error(error.toStdString());
        h.dm.exec(u"MAINLIB"_s,
            u"CREATE TABLE DOCSADM.CLIENTS (SYSTEM_ID INT NOT NULL PRIMARY KEY, CLIENT_ID TEXT) "
            u"STRICT"_s);
        // These rows describe PROJECT.CLIENT as a lookup into CLIENTS with CLIENT_ID as its text;
        // they make the [Client] list and the tag that the start-up test checks.
        h.dm.exec(u"MAINLIB"_s,
            u"INSERT INTO DOCSADM.DOCSCOLUMN (TBNAME, COLNAME, FTBNAME, CMSTYPE, CMSKEY) VALUES "
            u"('PROJECT', 'CLIENT', 'CLIENTS', 4, 'F'), ('CLIENTS', 'CLIENT_ID', '', 0, 'C')"_s);
        // main.key() gives a fresh SYSTEM_ID for the Acme row; Beta and Orphan store the same key
        // in CLIENT, so both are listed under Acme.
        const qint32 acme = main.key();
        h.dm.exec(u"MAINLIB"_s, u"INSERT INTO DOCSADM.CLIENTS VALUES (%1, 'Acme')"_s.arg(acme));

        jsmith = main.person(u"JSMITH"_s);
        bjones = main.person(u"BJONES"_s);
        legal = main.group(u"LEGAL"_s);
        alpha = main.project(u"Alpha & Co"_s);
        pleadings = main.project(u"Pleadings"_s);
        beta = main.project(u"Beta"_s);
        gamma = main.project(u"Gamma"_s);
        // Pleadings becomes a sub-project of Alpha & Co; it is listed under it and converted with
        // it, which makes JSMITH's run count 2 projects.
        main.component(alpha, pleadings);
        main.grant(alpha, jsmith, 255);
        main.grant(pleadings, jsmith, 255);
        main.grant(beta, bjones, 255);
        main.grant(gamma, legal, 63);
        h.dm.exec(u"MAINLIB"_s,
            u"UPDATE DOCSADM.PROJECT SET CLIENT = %1 WHERE SYSTEM_ID = %2"_s.arg(acme).arg(beta));
        orphan = main.project(u"Orphan"_s); // nobody holds it: its owner cannot be found
        // Orphan is also under Acme, so converting Acme meets one project that fails, leaving it
        // listed with 1 error.
        h.dm.exec(u"MAINLIB"_s,
            u"UPDATE DOCSADM.PROJECT SET CLIENT = %1 WHERE SYSTEM_ID = %2"_s.arg(acme).arg(orphan));
        // Projects with a document each: an empty one would be deleted, not converted.
        for (const qint32 project : { alpha, pleadings, beta, gamma, orphan })
            main.document(project, u"Letter"_s, jsmith);
        klee = ora.person(u"KLEE"_s);
        oracleMatter = ora.project(u"Oracle Matter"_s);
        ora.grant(oracleMatter, klee, 255);
        ora.document(oracleMatter, u"Memo"_s, klee);

        // The tree is built last because it takes the window and the session by reference.
        window = std::make_unique<DMMain>(h.feedback.feedback, h.settings);
        window->setBusyPointer(&busy);
        engine = std::make_unique<FolderEngine>(h.session);
        window->setSession(&h.session);
        window->setFolderEngine(engine.get());
        tree = std::make_unique<LibraryTree>(*window, h.session);
    }

    // The session started and the first level built, as start-up does.
    void build()
    {
        // Throwing ends the test with an error instead of building a tree over a session that
        // never started.
        if (!h.start())
            throw std::runtime_error("the session did not start");
        // The custom columns come first so that each library's first level gets its [Client] list.
        tree->BuildCustomColumns();
        tree->BuildLibraryTree();
    }

    QTreeWidget *widget() const { return window->controls().TVRootFolder; }
    QPushButton *migrate() const { return window->controls().Button_Convert; }

    // The node reached from a library by child texts.
    QTreeWidgetItem *node(const QString &library, const QStringList &path = {}) const
    {
        // No loop breaks, so the last matching text wins; a step that matches nothing gives
        // nullptr, and so does every step after it.
        QTreeWidgetItem *found = nullptr;
        for (int i = 0; i < widget()->topLevelItemCount(); ++i)
            if (widget()->topLevelItem(i)->text(0) == library)
                found = widget()->topLevelItem(i);
        for (const QString &text : path) {
            if (!found)
                return nullptr;
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; i < found->childCount(); ++i)
                if (found->child(i)->text(0) == text)
                    next = found->child(i);
            found = next;
        }
        return found;
    }
    // Clicks each node of the path in turn, from the library down.
    QTreeWidgetItem *open(const QString &library, const QStringList &path)
    {
        // Prefixes of the path are clicked in turn; for { "[Users]", "JSMITH" } that is [Users]
        // and then JSMITH. Each click loads children, so the next prefix can be found. The library
        // node itself is not clicked.
        for (qsizetype i = 1; i <= path.size(); ++i) {
            QTreeWidgetItem *n = node(library, path.mid(0, i));
            if (!n)
                return nullptr;
            tree->TVRootFolder_NodeClick(n);
        }
        return node(library, path);
    }
    static QStringList childTexts(const QTreeWidgetItem *n)
    {
        QStringList texts;
        // The n && test makes a null node give an empty list.
        for (int i = 0; n && i < n->childCount(); ++i)
            texts.append(n->child(i)->text(0));
        return texts;
    }
    // The folder profile a project was converted to; 0 while unconverted.
    qint32 profileOf(const QString &library, qint32 project)
    {
        // ORALIB's table name comes from ora and any other library's from main; coalesce turns a
        // NULL PROFILE_ID into 0.
        return h.dm
            .value(library,
                u"SELECT coalesce(PROFILE_ID, 0) FROM %1 WHERE SYSTEM_ID = ?1"_s.arg(
                    library == u"ORALIB"_s ? ora.table(u"PROJECT"_s) : main.table(u"PROJECT"_s)),
                { project })
            .toInt();
    }
    QStringList prompts() const
    {
        // Prompts in the order they were shown, counting every message since the last clear.
        QStringList list;
        for (const auto &shown : h.feedback.presenter.shown)
            list.append(shown.prompt);
        return list;
    }

    // Members are destroyed in reverse order, so the tree goes before the window and engine it
    // uses, and h goes last.
    SessionHarness h;
    dmtest::ProjectFixture main;
    dmtest::ProjectFixture ora;
    FakeBusyPointer busy;
    std::unique_ptr<FolderEngine> engine;
    std::unique_ptr<DMMain> window;
    std::unique_ptr<LibraryTree> tree;
    // The ids stay 0 until the constructor fills them.
    qint32 jsmith = 0, bjones = 0, legal = 0, alpha = 0, pleadings = 0, beta = 0, gamma = 0;
    qint32 orphan = 0;
    qint32 klee = 0, oracleMatter = 0;
};

TEST_F(LibraryTreeTest, StartUpBuildsTheFirstLevelOfEveryLibrary)
{
    QTemporaryDir programFolder;
    StartUp startUp(*window, h.session, CommandLine(QStringList()), programFolder.path());
    tree->installStartUpSteps(startUp.steps());
    // Waiting means the start-up steps ran, the tree's included, and the form is now waiting for
    // the operator.
    ASSERT_EQ(startUp.Form_Load(), StartUp::Result::Waiting);

    ASSERT_EQ(widget()->topLevelItemCount(), 2);
    EXPECT_EQ(childTexts(node(u"MAINLIB"_s)),
        QStringList({ u"[Groups]"_s, u"[Users]"_s, u"[Client]"_s }));
    EXPECT_EQ(
        childTexts(node(u"ORALIB"_s)), QStringList({ u"[Groups]"_s, u"[Users]"_s, u"[Client]"_s }));
    EXPECT_EQ(LibraryTree::tagOf(node(u"ORALIB"_s, { u"[Client]"_s })),
        u"PROJECT.CLIENT = CLIENTS.CLIENT_ID:ORALIB"_s);
    // A lone "-" child is the placeholder for a level not loaded yet.
    for (const QString &list : { u"[Groups]"_s, u"[Users]"_s, u"[Client]"_s })
        EXPECT_EQ(childTexts(node(u"MAINLIB"_s, { list })), QStringList({ u"-"_s }));
    EXPECT_EQ(widget()->currentItem(), node(u"MAINLIB"_s));
    EXPECT_EQ(LibraryTree::tagOf(node(u"MAINLIB"_s)), u"[LIB]: MAINLIB"_s);
    EXPECT_EQ(node(u"MAINLIB"_s)->foreground(0).color(), QColor(0, 0, 255));
    EXPECT_EQ(node(u"MAINLIB"_s, { u"[Users]"_s })->foreground(0).color(), QColor(0, 192, 0));
    // A library node is selected, and that does not enable Migrate.
    EXPECT_FALSE(migrate()->isEnabled());
}

TEST_F(LibraryTreeTest, AClickLoadsALevelOnceAndSetsTheMigrateButton)
{
    build();
    struct Step {
        QString library;
        QStringList path;
        QStringList children;
        bool migrate;
    };
    // Going by the rows, Migrate is enabled on a user, a group, a project or a client value, but
    // never on a [Users] or [Groups] list.
    const std::vector<Step> steps = {
        { u"MAINLIB"_s, { u"[Users]"_s }, { u"BJONES"_s, u"JSMITH"_s }, false },
        { u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s }, { u"Alpha & Co"_s }, true },
        { u"MAINLIB"_s, { u"[Groups]"_s }, { u"LEGAL"_s }, false },
        { u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s, u"Alpha & Co"_s }, { u"Pleadings"_s }, true },
        { u"MAINLIB"_s, { u"[Client]"_s }, { u"Acme"_s }, true },
        { u"MAINLIB"_s, { u"[Groups]"_s, u"LEGAL"_s }, { u"Gamma"_s }, true },
        { u"ORALIB"_s, { u"[Users]"_s }, { u"KLEE"_s }, false },
        { u"ORALIB"_s, { u"[Users]"_s, u"KLEE"_s }, { u"Oracle Matter"_s }, true },
    };
    for (const Step &step : steps) {
        QTreeWidgetItem *n = open(step.library, step.path);
        ASSERT_NE(n, nullptr) << step.path.join(u'/').toStdString();
        EXPECT_EQ(childTexts(n), step.children) << step.path.join(u'/').toStdString();
        EXPECT_EQ(migrate()->isEnabled(), step.migrate) << step.path.join(u'/').toStdString();
        EXPECT_EQ(widget()->currentItem(), n);
        // A click makes the node's library current, so the ORALIB rows switch the connection.
        EXPECT_EQ(h.session.connection.Lib()->Name(), step.library);
    }
    // Every listed node comes unloaded; a click on a loaded node changes nothing.
    EXPECT_EQ(
        childTexts(node(u"MAINLIB"_s, { u"[Users]"_s, u"BJONES"_s })), QStringList({ u"-"_s }));
    // A click on a loaded node neither reloads it nor changes Migrate, which keeps the state the
    // last step left it in.
    tree->TVRootFolder_NodeClick(node(u"MAINLIB"_s, { u"[Users]"_s }));
    EXPECT_EQ(childTexts(node(u"MAINLIB"_s, { u"[Users]"_s })),
        QStringList({ u"BJONES"_s, u"JSMITH"_s }));
    EXPECT_TRUE(migrate()->isEnabled());
    // No load along the way showed any prompt.
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(LibraryTreeTest, ExpandingAnUnloadedNodeLoadsAndSelectsIt)
{
    build();
    QTreeWidgetItem *users = node(u"MAINLIB"_s, { u"[Users]"_s });
    widget()->expandItem(users);
    // Delivers posted events so that anything the expansion queued has run before the check.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(childTexts(users), QStringList({ u"BJONES"_s, u"JSMITH"_s }));
    EXPECT_EQ(widget()->currentItem(), users);
    // Children are sorted, so JSMITH is child 1, and its tag carries the user's SYSTEM_ID.
    EXPECT_EQ(LibraryTree::tagOf(users->child(1)), u"[USER]: %1"_s.arg(jsmith));
}

TEST_F(LibraryTreeTest, AnOpenNodeShowsItsOpenPictureAndEveryNodeItsWholeTextAsToolTip)
{
    build();
    // Icons are compared as drawn 16 by 16 images, because QIcon has no value equality.
    const auto picture = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage(); };
    QTreeWidgetItem *client = node(u"MAINLIB"_s, { u"[Client]"_s });
    EXPECT_EQ(picture(client->icon(0)), picture(ImageDBTree(TreeImage::Binder)));
    widget()->expandItem(client);
    EXPECT_EQ(picture(client->icon(0)), picture(ImageDBTree(TreeImage::OpenBinder)));
    widget()->collapseItem(client);
    EXPECT_EQ(picture(client->icon(0)), picture(ImageDBTree(TreeImage::Binder)));

    // An unloaded folder shown open, as its placeholder is when opened.
    QTreeWidgetItem *folder = tree->addNode(client, placeholderNode());
    tree->addNode(folder, placeholderNode());
    widget()->expandItem(folder);
    EXPECT_EQ(picture(folder->icon(0)), picture(ImageDBTree(TreeImage::OpenFolder)));
    widget()->collapseItem(folder);
    EXPECT_EQ(picture(folder->icon(0)), picture(ImageDBTree(TreeImage::Folder)));
    // Deleting the item also removes it from its parent, so later checks see the [Client] list
    // unchanged.
    delete folder;

    // The name has an ampersand and markup tags, so a tool tip copied unescaped into rich text
    // would read differently from the node.
    const QString longName = u"Smith v Jones Holdings (matter 2019/0042): correspondence, "
                             u"pleadings <b>and</b> appeals"_s;
    // Added after build() but before JSMITH is loaded, so the load lists it.
    main.grant(main.project(longName), jsmith, 255);
    QTreeWidgetItem *user = open(u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s });
    ASSERT_NE(user, nullptr);
    for (QTreeWidgetItem *n : { user, user->child(0), user->child(1) }) {
        // A tool tip is drawn as markup when it looks like markup.
        QTextDocument toolTip;
        if (Qt::mightBeRichText(n->toolTip(0)))
            toolTip.setHtml(n->toolTip(0));
        else
            toolTip.setPlainText(n->toolTip(0));
        // Whether the tool tip is plain or escaped markup, what it displays must be the node's
        // text exactly.
        EXPECT_EQ(toolTip.toPlainText(), n->text(0));
    }
    EXPECT_EQ(user->child(1)->text(0), longName);
}

TEST_F(LibraryTreeTest, MigrateStaysDisabledWhileARunLoadsTheSelectedNode)
{
    build();
    open(u"MAINLIB"_s, { u"[Users]"_s });
    // The [Users] list leaves Migrate disabled before the run.
    ASSERT_FALSE(migrate()->isEnabled());
    // JSMITH's projects are not loaded yet: the run loads them.
    widget()->setCurrentItem(node(u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s }));
    bool enabledDuringRun = false;
    HookedEventPump watching;
    // The hook runs each time the run lets events run, noting whether Migrate was ever enabled
    // while commands were locked.
    watching.hook = [&] {
        enabledDuringRun = enabledDuringRun || (window->commandsLocked() && migrate()->isEnabled());
    };
    h.feedback.feedback.setEventPump(&watching);
    tree->MNConvertAllProjects_Click();
    h.feedback.feedback.setEventPump(&h.feedback.pump);
    // A profile shows the run loaded JSMITH's projects and converted Alpha & Co.
    EXPECT_NE(profileOf(u"MAINLIB"_s, alpha), 0);
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_FALSE(window->commandsLocked());
}

TEST_F(LibraryTreeTest, ANodeWhoseLoadFailedCanBeOpenedAgain)
{
    build();
    // Without the right the load fails with this prompt; the placeholder stays, so the node still
    // counts as unloaded.
    h.setLibraryProperty(u"MAINLIB"_s, u"User.CreateFolder"_s, false);
    QTreeWidgetItem *users = open(u"MAINLIB"_s, { u"[Users]"_s });
    EXPECT_EQ(prompts(),
        QStringList(
            { u"Error: OPERATOR does not have rights to manage folders in library MAINLIB"_s }));
    EXPECT_EQ(childTexts(users), QStringList({ u"-"_s }));

    h.setLibraryProperty(u"MAINLIB"_s, u"User.CreateFolder"_s, true);
    // The second click tries the load again because the placeholder is still there.
    tree->TVRootFolder_NodeClick(users);
    EXPECT_EQ(childTexts(users), QStringList({ u"BJONES"_s, u"JSMITH"_s }));
}

TEST_F(LibraryTreeTest, ANodeTakenAwayWhileEventsRunIsNotTouched)
{
    build();
    OneShotPump pump;
    h.feedback.feedback.setEventPump(&pump);
    QTreeWidgetItem *library = node(u"MAINLIB"_s);
    QTreeWidgetItem *users = node(u"MAINLIB"_s, { u"[Users]"_s });
    std::unique_ptr<QTreeWidgetItem> taken;
    // On the first pause for events, [Users] is taken out of its library; taken owns it and
    // deletes it when the test ends.
    pump.step = [&] { taken.reset(library->takeChild(library->indexOfChild(users))); };

    tree->TVRootFolder_NodeClick(users);
    ASSERT_TRUE(taken);
    // The node that was taken away keeps only its placeholder, and the selection falls back to its
    // library.
    EXPECT_EQ(childTexts(taken.get()), QStringList({ u"-"_s }));
    EXPECT_EQ(widget()->currentItem(), library);

    // Taken away between the placeholder's removal and the load: nothing is added to it.
    QTreeWidgetItem *groups = node(u"MAINLIB"_s, { u"[Groups]"_s });
    std::unique_ptr<QTreeWidgetItem> takenLater;
    int runs = 0;
    struct CountingPump final : EventPump {
        std::function<void()> onRun;
        void processEvents() override { onRun(); }
    } counting;
    // The second pause is the one between the placeholder's removal and the load.
    counting.onRun = [&] {
        if (++runs == 2)
            takenLater.reset(library->takeChild(library->indexOfChild(groups)));
    };
    h.feedback.feedback.setEventPump(&counting);
    tree->TVRootFolder_NodeClick(groups);
    ASSERT_TRUE(takenLater);
    // The placeholder was removed, but the load added nothing to the node once it had been taken
    // away.
    EXPECT_EQ(takenLater->childCount(), 0);
    h.feedback.feedback.setEventPump(&h.feedback.pump);
}

TEST_F(LibraryTreeTest, TheRightButtonShowsTheCommandThatFitsTheNode)
{
    build();
    window->show();
    open(u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s });
    open(u"MAINLIB"_s, { u"[Client]"_s });
    // Every case's node must be laid out and visible to have a rect to click.
    widget()->expandAll();
    const DMMainControls &ui = window->controls();
    struct Case {
        QStringList path;
        bool menu;
        QAction *shown;
        QString caption;
    };
    const std::vector<Case> cases = {
        { {}, false, nullptr, {} },
        { { u"[Groups]"_s }, false, nullptr, {} },
        { { u"[Client]"_s }, false, nullptr, {} },
        { { u"[Users]"_s, u"JSMITH"_s }, true, ui.MNConvertAllProjects,
            u"Convert all projects for [USER] JSMITH"_s },
        { { u"[Users]"_s, u"JSMITH"_s, u"Alpha & Co"_s }, true, ui.MNConvertProject,
            u"Convert project Alpha && Co to folder"_s },
        { { u"[Client]"_s, u"Acme"_s }, true, ui.MNConvertAllProjects,
            u"Convert all projects for Acme"_s },
    };
    for (const Case &c : cases) {
        // Hidden before each case so a menu from the case before cannot count.
        ui.MNConvertMain->hide();
        QTreeWidgetItem *n = node(u"MAINLIB"_s, c.path);
        ASSERT_NE(n, nullptr);
        widget()->doItemsLayout(); // offscreen, nothing lays the view out before a paint
        const QPoint at = widget()->visualItemRect(n).center();
        // The left button never shows the menu; the right button also selects the node.
        tree->TVRootFolder_MouseDown(Qt::LeftButton, at);
        EXPECT_FALSE(ui.MNConvertMain->isVisible());
        tree->TVRootFolder_MouseDown(Qt::RightButton, at);
        EXPECT_EQ(ui.MNConvertMain->isVisible(), c.menu) << c.path.join(u'/').toStdString();
        if (!c.menu)
            continue;
        EXPECT_TRUE(c.shown->isVisible());
        EXPECT_EQ(c.shown->text(), c.caption);
        EXPECT_EQ(widget()->currentItem(), n);
    }
    ui.MNConvertMain->hide();
}

TEST_F(LibraryTreeTest, MigrateWithoutAConvertibleSelection)
{
    build();
    const QString noSelection = u"No projects or project users selected"_s;
    // The four selections (none, a library, and two lists) each give the same prompt and turn
    // Migrate off; it is enabled first so that turning it off can be seen.
    for (QTreeWidgetItem *selected : { static_cast<QTreeWidgetItem *>(nullptr), node(u"MAINLIB"_s),
             node(u"MAINLIB"_s, { u"[Users]"_s }), node(u"MAINLIB"_s, { u"[Client]"_s }) }) {
        widget()->setCurrentItem(selected);
        migrate()->setEnabled(true);
        h.feedback.presenter.shown.clear();
        tree->Button_Convert_Click();
        EXPECT_EQ(prompts(), QStringList({ noSelection }));
        EXPECT_FALSE(migrate()->isEnabled());
    }
    EXPECT_TRUE(h.log().contains(u"Button_Convert_Click:"_s));

    // A placeholder has no tag: nothing at all.
    widget()->setCurrentItem(node(u"MAINLIB"_s, { u"[Users]"_s })->child(0));
    h.feedback.presenter.shown.clear();
    tree->Button_Convert_Click();
    EXPECT_TRUE(prompts().isEmpty());

    // A project asks first; No changes nothing.
    QTreeWidgetItem *project = open(u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s, u"Alpha & Co"_s });
    // One answer is queued: No to the confirmation, so nothing is converted.
    h.feedback.presenter.answers = { MessageResult::No };
    widget()->setCurrentItem(project);
    tree->Button_Convert_Click();
    EXPECT_EQ(prompts(), QStringList({ u"Convert project Alpha & Co?"_s }));
    EXPECT_EQ(h.feedback.presenter.shown[0].buttons, MessageStyle::YesNo);
    // The same pointer shows the node was neither removed nor rebuilt.
    EXPECT_EQ(node(u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s, u"Alpha & Co"_s }), project);
}

TEST_F(LibraryTreeTest, NothingTakesInputWhileARunHoldsTheLock)
{
    build();
    window->show();
    open(u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s });
    QTreeWidgetItem *groups = node(u"MAINLIB"_s, { u"[Groups]"_s });
    QTreeWidgetItem *user = node(u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s });
    window->setLibraryNames({ u"MAINLIB"_s, u"ORALIB"_s });
    bool switched = false;
    QObject::connect(window.get(), &DMMain::connectLibraryRequested, [&] { switched = true; });
    const DMMainControls &ui = window->controls();
    {
        // RunScope holds the run lock until the block ends. Every call inside must do nothing: no
        // load, no menu, no library switch, no prompt and no run logged for a user. Exit stays
        // enabled throughout.
        RunScope lock(window->runControl());
        h.feedback.presenter.shown.clear();
        tree->TVRootFolder_NodeClick(groups);
        tree->TVRootFolder_Expand(groups);
        EXPECT_EQ(childTexts(groups), QStringList({ u"-"_s }));
        widget()->setCurrentItem(user);
        tree->Button_Convert_Click();
        tree->MNConvertAllProjects_Click();
        tree->MNConvertProject_Click();
        tree->TVRootFolder_MouseDown(Qt::RightButton, widget()->visualItemRect(user).center());
        EXPECT_FALSE(ui.MNConvertMain->isVisible());
        window->MNLibList_Click(1);
        EXPECT_FALSE(switched);
        EXPECT_TRUE(prompts().isEmpty());
        EXPECT_FALSE(h.log().join(u'\n').contains(u"User or Group is"_s));
        EXPECT_TRUE(ui.Button_Exit->isEnabled());
    }
    // Once the lock is released, the same click loads the list.
    tree->TVRootFolder_NodeClick(groups);
    EXPECT_EQ(childTexts(groups), QStringList({ u"LEGAL"_s }));
}

} // namespace
} // namespace tarnwell::testing

namespace tarnwell::testing {
namespace {

TEST_F(LibraryTreeTest, MigrateOnAUserConvertsItsProjectsAndTheNodeLeaves)
{
    build();
    QTreeWidgetItem *user = open(u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s });
    ASSERT_NE(user, nullptr);
    // A second run asked for while the first runs is refused.
    OneShotPump pump;
    // The first pause in the run asks for a second run, which is refused: only one "User or Group
    // is JSMITH" line is logged.
    pump.step = [&] { tree->MNConvertAllProjects_Click(); };
    h.feedback.feedback.setEventPump(&pump);
    // Yes answers the confirmation that Button_Convert asks for a user.
    h.feedback.presenter.answers = { MessageResult::Yes };
    tree->Button_Convert_Click();
    h.feedback.feedback.setEventPump(&h.feedback.pump);

    EXPECT_NE(profileOf(u"MAINLIB"_s, alpha), 0);
    EXPECT_NE(profileOf(u"MAINLIB"_s, pleadings), 0);
    // Beta is BJONES's, so it is left as it was.
    EXPECT_EQ(profileOf(u"MAINLIB"_s, beta), 0);
    EXPECT_EQ(prompts(),
        QStringList({ u"Convert all projects for JSMITH?"_s,
            u"Finished processing 2 project(s) with 0 error(s)."_s }));
    // All of JSMITH's projects are converted, so JSMITH leaves the [Users] list.
    EXPECT_EQ(childTexts(node(u"MAINLIB"_s, { u"[Users]"_s })), QStringList({ u"BJONES"_s }));
    EXPECT_EQ(h.log().filter(u"User or Group is JSMITH"_s).size(), 1);
    EXPECT_FALSE(window->commandsLocked());
    EXPECT_FALSE(window->runControl().cancellation().IsProcessing());
}

// Exit pressed while a user's first project converts: that project completes, the next does not
// start, and the log says so before the closing summary.
TEST_F(LibraryTreeTest, ACancelledRunLogsWhatItProcessedOfHowManyAndTheSummary)
{
    build();
    ASSERT_NE(open(u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s }), nullptr);
    int shutDowns = 0;
    QObject::connect(window.get(), &DMMain::shutDownRequested, [&] { ++shutDowns; });
    HookedEventPump pump;
    bool pressed = false;
    // Exit is pressed once, as soon as the log shows Alpha & Co being processed; Alpha & Co then
    // completes and Pleadings never starts.
    pump.hook = [&] {
        if (!pressed && !h.log().filter(u"Processing Project 'Alpha & Co'"_s).isEmpty()) {
            pressed = true;
            window->controls().Button_Exit->click();
        }
    };
    h.feedback.feedback.setEventPump(&pump);
    tree->MNConvertAllProjects_Click();
    h.feedback.feedback.setEventPump(&h.feedback.pump);

    EXPECT_NE(profileOf(u"MAINLIB"_s, alpha), 0);
    EXPECT_EQ(profileOf(u"MAINLIB"_s, pleadings), 0);
    // value(1) gives an empty string when there are fewer than two prompts, so the check fails
    // instead of reading out of range.
    EXPECT_EQ(prompts().value(1), u"Finished processing 1 project(s) with 0 error(s)."_s);
    const QStringList log = h.log();
    // The anchors match whole lines only; indexOf gives -1 when no line matches.
    const auto at = [&](const QString &line) {
        return log.indexOf(QRegularExpression(u"^"_s + QRegularExpression::escape(line) + u'$'));
    };
    const qsizetype warning
        = at(u"Warning: Processing of JSMITH cancelled by the operator (1 of 2 project(s) "
             u"processed)"_s);
    const qsizetype summary = at(u"Finished processing 1 project(s) with 0 error(s)."_s);
    EXPECT_NE(warning, -1) << log.join(u'\n').toStdString();
    EXPECT_GT(summary, warning);
    // Exit during a run cancels the run and does not ask to shut down.
    EXPECT_EQ(shutDowns, 0);
}

TEST_F(LibraryTreeTest, ThePopupConvertsAProjectAndTheNodeLeaves)
{
    build();
    QTreeWidgetItem *project = open(u"MAINLIB"_s, { u"[Users]"_s, u"BJONES"_s, u"Beta"_s });
    ASSERT_NE(project, nullptr);
    // The menu command asks no confirmation; only the closing summary is shown.
    tree->MNConvertProject_Click();
    EXPECT_NE(profileOf(u"MAINLIB"_s, beta), 0);
    EXPECT_EQ(profileOf(u"MAINLIB"_s, alpha), 0);
    // BJONES had only Beta, so after the conversion the user node has no children.
    EXPECT_TRUE(childTexts(node(u"MAINLIB"_s, { u"[Users]"_s, u"BJONES"_s })).isEmpty());
    EXPECT_EQ(prompts(), QStringList({ u"Finished processing 1 project(s) with 0 error(s)."_s }));
}

// Another run converting in the library: the tree shows that run's refusal and converts nothing;
// once that run has ended, the same selection is converted.
TEST_F(LibraryTreeTest, ASelectionInALibraryAnotherRunIsConvertingIsRefused)
{
    build();
    ASSERT_NE(open(u"MAINLIB"_s, { u"[Users]"_s, u"BJONES"_s, u"Beta"_s }), nullptr);
    {
        // otherRun holds MAINLIB's lock until the block ends, as a second process would.
        LibraryRunLock otherRun(u"MAINLIB"_s);
        ASSERT_TRUE(otherRun.take());
        tree->MNConvertProject_Click();
        EXPECT_EQ(profileOf(u"MAINLIB"_s, beta), 0);
        ASSERT_EQ(prompts().size(), 1);
        EXPECT_TRUE(prompts().first().startsWith(
            u"Error: Library MAINLIB is being converted by another run (process "_s))
            << prompts().first().toStdString();
        // The refusal is an exclamation message, and commands are unlocked again afterwards.
        EXPECT_EQ(h.feedback.presenter.shown.first().buttons, MessageStyle::Exclamation);
        EXPECT_FALSE(window->commandsLocked());
    }
    h.feedback.presenter.shown.clear();
    // The lock was released at the end of the block, so the same selection now converts.
    tree->MNConvertProject_Click();
    EXPECT_NE(profileOf(u"MAINLIB"_s, beta), 0);
    EXPECT_EQ(prompts(), QStringList({ u"Finished processing 1 project(s) with 0 error(s)."_s }));
}

// A library whose file cannot be written: logging in to it succeeds, so the tree says so before
// the conversion tries anything there; once the file can be written, the selection is converted.
TEST_F(LibraryTreeTest, ASelectionInALibraryThatCannotBeWrittenIsRefused)
{
    build();
    ASSERT_NE(open(u"MAINLIB"_s, { u"[Users]"_s, u"BJONES"_s, u"Beta"_s }), nullptr);
    const QString file = h.dm.db(u"MAINLIB"_s).path();
    {
        // Connections open before the file became unwritable could still write it.
        h.dm.closeConnections();
        // The file stays unwritable for the object's lifetime; the test is skipped where that
        // cannot be arranged.
        const dmtest::UnwritableFile unwritable(file);
        if (!unwritable.failure().isEmpty())
            GTEST_SKIP() << unwritable.failure().toStdString();
        tree->MNConvertProject_Click();
        // Closes any connection the refused run opened before the file becomes writable again.
        h.dm.closeConnections();
    }
    const QString refusal = u"Error: Library MAINLIB cannot be written (its database file "_s
        + QDir::toNativeSeparators(file) + u" is read-only) - it is not converted by this run"_s;
    EXPECT_EQ(prompts(), QStringList({ refusal }));
    // The database's own read-only error never reaches the log, which shows the refusal came
    // before any write was tried.
    EXPECT_EQ(h.plainLog().filter(u"readonly database"_s, Qt::CaseInsensitive), QStringList());
    EXPECT_EQ(profileOf(u"MAINLIB"_s, beta), 0);
    EXPECT_FALSE(window->commandsLocked());

    h.feedback.presenter.shown.clear();
    tree->MNConvertProject_Click();
    EXPECT_NE(profileOf(u"MAINLIB"_s, beta), 0);
    EXPECT_EQ(prompts(), QStringList({ u"Finished processing 1 project(s) with 0 error(s)."_s }));
}

TEST_F(LibraryTreeTest, ASelectionIsConvertedInItsOwnLibraryWhicheverIsCurrent)
{
    build();
    QTreeWidgetItem *matter = open(u"ORALIB"_s, { u"[Users]"_s, u"KLEE"_s, u"Oracle Matter"_s });
    ASSERT_NE(matter, nullptr);
    open(u"MAINLIB"_s, { u"[Users]"_s });
    // MAINLIB is current after the click on its [Users] list.
    ASSERT_EQ(h.session.connection.Lib()->Name(), u"MAINLIB"_s);
    // Selected with the keyboard: no click makes its library current.
    widget()->setCurrentItem(matter);
    tree->MNConvertProject_Click();
    EXPECT_NE(profileOf(u"ORALIB"_s, oracleMatter), 0);
    // The conversion used ORALIB, yet MAINLIB is still the current library afterwards.
    EXPECT_EQ(h.session.connection.Lib()->Name(), u"MAINLIB"_s);
    EXPECT_EQ(prompts(), QStringList({ u"Finished processing 1 project(s) with 0 error(s)."_s }));
    EXPECT_TRUE(childTexts(node(u"ORALIB"_s, { u"[Users]"_s, u"KLEE"_s })).isEmpty());
}

// A connection lost while the tree counts what is left of a converted selection ends the run with
// the SQL object's error, as a raised error ends it: no summary, and the node stays as it was.
TEST_F(LibraryTreeTest, ACountOfWhatIsLeftThatCannotBeReadEndsTheRunWithTheEnginesError)
{
    build();
    QTreeWidgetItem *user = open(u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s });
    ASSERT_NE(user, nullptr);
    h.clearLog();
    {
        // While lost is in scope, statements starting with this text fail as if the connection
        // were lost; statements() counts how many did.
        const LostReadOn lost(h, u"SELECT COUNT(*) FROM DOCSADM.PROJECT P WHERE"_s);
        tree->MNConvertAllProjects_Click();
        EXPECT_EQ(lost.statements(), 1);
    }

    EXPECT_NE(profileOf(u"MAINLIB"_s, alpha), 0);
    const QStringList log = h.plainLog();
    // lostReadReport gives the index of the lost-read report, or a negative value if there is
    // none; the run's error line is three lines below it.
    const qsizetype report = lostReadReport(log);
    ASSERT_GE(report, 0);
    EXPECT_EQ(log.value(report + 3), u"Error: converting selected projects"_s);
    EXPECT_TRUE(log.filter(u"Finished processing"_s).isEmpty());
    EXPECT_TRUE(prompts().isEmpty());
    ASSERT_EQ(node(u"MAINLIB"_s, { u"[Users]"_s, u"JSMITH"_s }), user);
    // The count failed before the tree changed, so JSMITH keeps its Alpha & Co child even though
    // Alpha & Co was converted.
    EXPECT_EQ(childTexts(user), QStringList({ u"Alpha & Co"_s }));
}

TEST_F(LibraryTreeTest, ANodeWithProjectsLeftIsShownAfreshInsteadOfRemoved)
{
    build();
    QTreeWidgetItem *acme = open(u"MAINLIB"_s, { u"[Client]"_s, u"Acme"_s });
    ASSERT_NE(acme, nullptr);
    EXPECT_EQ(childTexts(acme), QStringList({ u"Beta"_s, u"Orphan"_s }));
    tree->MNConvertAllProjects_Click();
    EXPECT_NE(profileOf(u"MAINLIB"_s, beta), 0);
    // Orphan's owner cannot be found, so it is not converted; the run counts 2 processed and 1
    // error.
    EXPECT_EQ(profileOf(u"MAINLIB"_s, orphan), 0);
    ASSERT_EQ(node(u"MAINLIB"_s, { u"[Client]"_s, u"Acme"_s }), acme);
    // The Acme node is the same item with its children rebuilt, not removed, because Orphan is
    // still left under it.
    EXPECT_EQ(childTexts(acme), QStringList({ u"Orphan"_s }));
    EXPECT_EQ(prompts().value(0), u"Finished processing 2 project(s) with 1 error(s)."_s);
}

} // namespace
} // namespace tarnwell::testing

namespace tarnwell::testing {
namespace {

TEST_F(LibraryTreeTest, ADiamondAndACycleOfSubProjectsAreConvertedOnceEach)
{
    // Seeded before build() so the load finds DIAMOND and its four projects.
    const qint32 owner = main.person(u"DIAMOND"_s);
    const qint32 top = main.project(u"Top"_s);
    const qint32 left = main.project(u"Left"_s);
    const qint32 right = main.project(u"Right"_s);
    const qint32 bottom = main.project(u"Bottom"_s);
    main.component(top, left);
    main.component(top, right);
    main.component(left, bottom);
    main.component(right, bottom);
    // Bottom is reached by way of Left and of Right, and leads back to Left; each project must
    // still be processed once, giving the count of 4.
    main.component(bottom, left); // back up: a cycle
    for (const qint32 project : { top, left, right, bottom }) {
        main.grant(project, owner, 255);
        main.document(project, u"Note"_s, owner);
    }
    build();
    ASSERT_NE(open(u"MAINLIB"_s, { u"[Users]"_s, u"DIAMOND"_s }), nullptr);
    tree->MNConvertAllProjects_Click();
    EXPECT_EQ(prompts(), QStringList({ u"Finished processing 4 project(s) with 0 error(s)."_s }));
    for (const qint32 project : { top, left, right, bottom })
        EXPECT_NE(profileOf(u"MAINLIB"_s, project), 0);
    EXPECT_EQ(h.log().filter(u"Processing Project 'Bottom'"_s).size(), 1);
}

// The demo installation dm-admin makes: its first user's projects are converted from the tree.
TEST(LibraryTreeDemo, AUsersProjectsAreConvertedFromTheTree)
{
    SessionHarness h;
    QTemporaryDir dir;
    const QString demo = dir.filePath(u"demo-dm"_s);
    // The demo installation is made in a temporary folder, and DM_HOME points the session at it
    // before start.
    const dmtest::ToolRun made = dmtest::runDmAdmin({ u"demo"_s, demo });
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    qputenv("DM_HOME", demo.toLocal8Bit());
    ASSERT_TRUE(h.start());

    DMMain window(h.feedback.feedback, h.settings);
    FolderEngine engine(h.session);
    window.setSession(&h.session);
    window.setFolderEngine(&engine);
    LibraryTree tree(window, h.session);
    tree.BuildCustomColumns();
    tree.BuildLibraryTree();
    QTreeWidget *widget = window.controls().TVRootFolder;
    ASSERT_GT(widget->topLevelItemCount(), 0);
    QTreeWidgetItem *library = widget->topLevelItem(0);
    QTreeWidgetItem *users = nullptr;
    // [Users] is found by its text, whatever its position among the library's children.
    for (int i = 0; i < library->childCount(); ++i)
        if (library->child(i)->text(0) == u"[Users]"_s)
            users = library->child(i);
    ASSERT_NE(users, nullptr);
    tree.TVRootFolder_NodeClick(users);
    ASSERT_GT(users->childCount(), 0);
    QTreeWidgetItem *user = users->child(0);
    const QString userId = user->text(0);
    tree.TVRootFolder_NodeClick(user);
    ASSERT_GT(user->childCount(), 0);

    // The first user's projects are converted with no confirmation; the last prompt is the
    // summary.
    tree.MNConvertAllProjects_Click();
    ASSERT_FALSE(h.feedback.presenter.shown.isEmpty());
    const QString closing = h.feedback.presenter.shown.last().prompt;
    EXPECT_TRUE(closing.startsWith(u"Finished processing "_s)) << closing.toStdString();
    EXPECT_TRUE(closing.endsWith(u" with 0 error(s)."_s)) << closing.toStdString();
    // Every project of the user was converted, so the user no longer appears under [Users].
    for (int i = 0; i < users->childCount(); ++i)
        EXPECT_NE(users->child(i)->text(0), userId);
}

} // namespace
} // namespace tarnwell::testing
