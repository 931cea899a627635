/*
 * Tests the tree-model side of conversion. It covers NodeTag's split of a tag into kind and value,
 * listedNode's construction of user, group and project nodes, and ProjectTreeLoader::GetProjects
 * on each library kind from dmtest::libraryKinds(). GetProjectsTest builds people, groups,
 * projects, components and grants through ProjectFixture. Each test then runs a fresh loader and
 * checks the NodeLoad flags (result, failed), the node texts and tags, and the prompts the
 * scripted presenter recorded. Prompts pile up across loads within one test, so a test that
 * expects none checks them once at the end.
 */
#include "common/project_fixture.h"
#include "common/session_fixture.h"
#include "conversion/tree_model.h"
#include "dm/dm_objects.h"
#include "dm/library_database.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// --- Tag grammar ----------------------------------------------------------------------------

struct TagCase {
    // The input tag text.
    const char *tag;
    // Whether a colon was found at all.
    bool hasKind;
    const char *kind;
    // The expected value, upper-cased and trimmed.
    const char *value;
    // Expected true when the kind is not a bracketed word, as for a column comparison or an empty
    // kind.
    bool isLink;
};

class NodeTagTest : public ::testing::TestWithParam<TagCase> { };

TEST_P(NodeTagTest, SplitsAtTheFirstColonUpperCasedAndTrimmed)
{
    const TagCase &c = GetParam();
    const NodeTag tag = NodeTag::parse(QString::fromUtf8(c.tag));
    EXPECT_EQ(tag.hasKind, c.hasKind);
    EXPECT_EQ(tag.kind, QString::fromUtf8(c.kind));
    EXPECT_EQ(tag.value, QString::fromUtf8(c.value));
    EXPECT_EQ(tag.isLink(), c.isLink);
}

// The cases cover five rules: lower case and spaces are normalised; only the first colon splits,
// so "a:b" stays whole in the value; no colon gives no kind; an empty tag gives no kind; and a
// lone ":" has an empty kind that counts as a link.
INSTANTIATE_TEST_SUITE_P(Tags, NodeTagTest,
    ::testing::Values(TagCase { "[USER]: 1234", true, "[USER]", "1234", false },
        TagCase { "  [prj] :  77 ", true, "[PRJ]", "77", false },
        TagCase { "[LIB]: Main Lib", true, "[LIB]", "MAIN LIB", false },
        TagCase { "[GROUPS]: lib", true, "[GROUPS]", "LIB", false },
        TagCase { "PROJECT.CLIENT = CLIENTS.CLIENT_ID:lib1", true,
            "PROJECT.CLIENT = CLIENTS.CLIENT_ID", "LIB1", true },
        TagCase { "clients.client_id:a:b", true, "CLIENTS.CLIENT_ID", "A:B", true },
        TagCase { "no colon here", false, "", "", false }, TagCase { "", false, "", "", false },
        TagCase { ":", true, "", "", true }));

TEST(NodeTagNumber, ReadsTheLeadingNumberOfTheValue)
{
    EXPECT_EQ(NodeTag::parse(u"[USER]: 42"_s).number(), 42);
    EXPECT_EQ(NodeTag::parse(u"[PRJ]: 17abc"_s).number(), 17);
    EXPECT_EQ(NodeTag::parse(u"[PRJ]: abc"_s).number(), 0);
    // 99999999999 is beyond the qint32 range, so the number reads as 0, as it does for no digits
    // at all.
    EXPECT_EQ(NodeTag::parse(u"[PRJ]: 99999999999"_s).number(), 0);
}

TEST(ListedNodes, CarryTheirKindTagPicturesAndAPlaceholderWithoutOpenPicture)
{
    const TreeNode user = listedNode(ProjectListKind::Users, u"JSMITH"_s, 12);
    EXPECT_EQ(user.kind, NodeKind::User);
    EXPECT_EQ(user.Tag, u"[USER]: 12"_s);
    EXPECT_EQ(user.Image, 9);
    EXPECT_EQ(user.ExpandedImage, 9);
    EXPECT_FALSE(user.ForeColor.has_value());
    const TreeNode group = listedNode(ProjectListKind::Groups, u"LEGAL"_s, 7);
    EXPECT_EQ(group.Tag, u"[GROUP]: 7"_s);
    EXPECT_EQ(group.Image, 8);
    const TreeNode project = listedNode(ProjectListKind::SubProjects, u"Pleadings"_s, 3);
    EXPECT_EQ(project.Tag, u"[PRJ]: 3"_s);
    EXPECT_EQ(project.Image, 3);
    EXPECT_EQ(project.ExpandedImage, 4);
    // Every listed node starts with a single child "-" that has no tag.
    for (const TreeNode *node : { &user, &group, &project }) {
        ASSERT_EQ(node->children.size(), 1u);
        EXPECT_EQ(node->children[0].Text, u"-"_s);
        EXPECT_EQ(node->children[0].Image, 3);
        EXPECT_EQ(node->children[0].ExpandedImage, 0);
        EXPECT_TRUE(node->children[0].Tag.isEmpty());
    }
}

// --- GetProjects on both kinds of library ---------------------------------------------------

QStringList texts(const std::vector<TreeNode> &nodes)
{
    QStringList list;
    for (const TreeNode &node : nodes)
        list.append(node.Text + u" {"_s + node.Tag + u'}');
    return list;
}

// Only the prompt texts are compared; the buttons are checked where a test needs them.
QStringList prompts(const ScriptedMessagePresenter &presenter)
{
    QStringList list;
    for (const auto &shown : presenter.shown)
        list.append(shown.prompt);
    return list;
}

// Owners, projects and sub-projects: JSMITH owns Alpha (with a diamond and a cycle below it),
// BJONES owns Beta through 63, LEGAL owns Gamma; CWHITE only reads Alpha; DGREEN owns only a
// converted project; a sub-project stranded under a converted parent belongs to EBLACK.
class GetProjectsTest : public ::testing::TestWithParam<dmtest::LibrarySpec> {
protected:
    // gtest allows no ASSERT in a constructor, so a failed start throws instead.
    GetProjectsTest()
        : h(dmtest::libraryKinds())
    {
        if (!h.start())
            throw std::runtime_error("the session did not start");
        p = std::make_unique<dmtest::ProjectFixture>(h.dm, library());
        jsmith = p->person(u"JSMITH"_s);
        bjones = p->person(u"BJONES"_s);
        cwhite = p->person(u"CWHITE"_s);
        dgreen = p->person(u"DGREEN"_s);
        eblack = p->person(u"EBLACK"_s);
        legal = p->group(u"LEGAL"_s);
        p->group(u"EMPTY"_s);

        alpha = p->project(u"Alpha"_s);
        beta = p->projectWithoutProfile(u"Beta's Matter"_s);
        gamma = p->project(u"Gamma"_s);
        // Done and Converted Sub get a second argument; the expectations below treat both as
        // converted and leave them out of every list.
        const qint32 done = p->project(u"Done"_s, 5001);
        left = p->project(u"Left Alpha"_s);
        right = p->project(u"Right Alpha"_s);
        shared = p->project(u"Shared"_s);
        remote = p->project(u"Remote Number"_s);
        converted = p->project(u"Converted Sub"_s, 5002);
        stranded = p->project(u"Stranded"_s);
        p->component(alpha, left);
        p->component(alpha, right);
        p->component(left, shared); // diamond: Shared under both sides
        p->component(right, shared);
        p->component(shared, left); // and a cycle back up
        p->component(alpha, converted);
        // The third argument puts this component in library 4242. It does not count as a parent
        // here, so Remote Number stays top level.
        p->component(alpha, remote, 4242); // another library's project with the same number
        p->component(done, stranded);

        // Owning, as the expectations show: 255 and 63 for a person and 7 for the LEGAL group make
        // them owners, but CWHITE's 45 does not. Below a user, JSMITH's 1 on Shared is still
        // enough to list Shared.
        p->grant(alpha, jsmith, 255);
        p->grant(alpha, cwhite, 45);
        p->grant(left, jsmith, 255);
        p->grant(shared, jsmith, 1);
        p->grant(beta, bjones, 63);
        p->grant(gamma, legal, 7);
        p->grant(done, dgreen, 255);
        p->grant(stranded, eblack, 255);
        // Remote Number is top level here (its component is another library's).
        p->grant(remote, bjones, 255);
    }

    QString library() const { return GetParam().name; }

    // A new loader per call, so no state carries over from one load to the next.
    NodeLoad load(qint32 user, qint32 project, const QString &kind)
    {
        ProjectTreeLoader loader(h.session, h.session.services.window);
        return loader.GetProjects(library(), user, project, kind);
    }

    SessionHarness h;
    std::unique_ptr<dmtest::ProjectFixture> p;
    qint32 jsmith = 0, bjones = 0, cwhite = 0, dgreen = 0, eblack = 0, legal = 0;
    qint32 alpha = 0, beta = 0, gamma = 0, left = 0, right = 0, shared = 0, remote = 0,
           converted = 0, stranded = 0;
};

TEST_P(GetProjectsTest, UsersAndGroupsOwningProjectsThatHeadAList)
{
    // User 0 with the People kind lists each owner of an unconverted top-level project once, in
    // name order. DGREEN owns only the converted Done and CWHITE owns nothing, so neither appears.
    const NodeLoad users = load(0, 0, TagKind::People);
    EXPECT_TRUE(users.result);
    EXPECT_FALSE(users.failed);
    EXPECT_EQ(texts(users.nodes),
        QStringList({ u"BJONES {[USER]: %1}"_s.arg(bjones), u"EBLACK {[USER]: %1}"_s.arg(eblack),
            u"JSMITH {[USER]: %1}"_s.arg(jsmith) }));
    for (const TreeNode &node : users.nodes)
        EXPECT_EQ(node.children.size(), 1u);

    // The group list leaves out EMPTY, which owns nothing.
    const NodeLoad groups = load(-1, 0, TagKind::Groups);
    EXPECT_EQ(texts(groups.nodes), QStringList({ u"LEGAL {[GROUP]: %1}"_s.arg(legal) }));
    EXPECT_TRUE(prompts(h.feedback.presenter).isEmpty());
}

TEST_P(GetProjectsTest, ProjectsOfAUserAGroupOrEveryone)
{
    struct Case {
        const char *name;
        QString kind;
        qint32 user;
        QStringList expected;
    };
    const QString alphaText = u"Alpha {[PRJ]: %1}"_s.arg(alpha);
    const QString betaText = u"Beta's Matter {[PRJ]: %1}"_s.arg(beta);
    const QString gammaText = u"Gamma {[PRJ]: %1}"_s.arg(gamma);
    const QString remoteText = u"Remote Number {[PRJ]: %1}"_s.arg(remote);
    const QString strandedText = u"Stranded {[PRJ]: %1}"_s.arg(stranded);
    // The everyone and project-level cases list only top-level, unconverted projects: Left, Right,
    // Shared and Converted Sub are components, and Done is converted.
    const std::vector<Case> cases = {
        { "owner through 255", TagKind::User, jsmith, { alphaText } },
        { "owner through 63", TagKind::User, bjones, { betaText, remoteText } },
        { "a reader owns nothing", TagKind::User, cwhite, {} },
        { "stranded under a converted parent", TagKind::User, eblack, { strandedText } },
        { "a group", TagKind::Group, legal, { gammaText } },
        { "user 0: everyone's", TagKind::User, 0,
            { alphaText, betaText, gammaText, remoteText, strandedText } },
        { "a project node's own level", TagKind::Project, 0,
            { alphaText, betaText, gammaText, remoteText, strandedText } },
    };
    for (const Case &c : cases) {
        const NodeLoad result = load(c.user, 0, c.kind);
        EXPECT_EQ(texts(result.nodes), c.expected) << c.name;
        // result is true exactly when something was listed; an empty list is still not a failure.
        EXPECT_EQ(result.result, !c.expected.isEmpty()) << c.name;
        EXPECT_FALSE(result.failed) << c.name;
    }
    EXPECT_TRUE(prompts(h.feedback.presenter).isEmpty());
}

TEST_P(GetProjectsTest, SubProjectsThroughThisLibrarysComponentsWithTheOwnersRights)
{
    // The other library's row carries this library's name: only LIBRARY 0 says "this library".
    const QString remoteLibraries = p->table(u"REMOTE_LIBRARIES"_s);
    h.dm.exec(library(),
        u"INSERT INTO %1 (SYSTEM_ID, LIBRARY_NAME, DATABASE_ENGINE, OWNER, DATABASE_NAME) "
        u"SELECT 4242, LIBRARY_NAME, DATABASE_ENGINE, OWNER, DATABASE_NAME FROM %1 "
        u"WHERE SYSTEM_ID = 0"_s.arg(remoteLibraries));
    // Alpha: both sides; the converted one and the other library's component are left out.
    EXPECT_EQ(texts(load(0, alpha, TagKind::Project).nodes),
        QStringList(
            { u"Left Alpha {[PRJ]: %1}"_s.arg(left), u"Right Alpha {[PRJ]: %1}"_s.arg(right) }));
    // With JSMITH above, only the sub-projects JSMITH holds a right on.
    EXPECT_EQ(texts(load(jsmith, alpha, TagKind::Project).nodes),
        QStringList({ u"Left Alpha {[PRJ]: %1}"_s.arg(left) }));
    // The diamond lists Shared under either side, and the cycle leads back to Left Alpha.
    EXPECT_EQ(texts(load(jsmith, right, TagKind::Project).nodes),
        QStringList({ u"Shared {[PRJ]: %1}"_s.arg(shared) }));
    // Shared's only component is Left Alpha, the cycle back up, so a load from Shared lists it
    // once.
    EXPECT_EQ(texts(load(0, shared, TagKind::Project).nodes),
        QStringList({ u"Left Alpha {[PRJ]: %1}"_s.arg(left) }));
    // A project without unconverted sub-projects loads nothing, without a message.
    const NodeLoad none = load(0, beta, TagKind::Project);
    EXPECT_FALSE(none.result);
    EXPECT_FALSE(none.failed);
    EXPECT_TRUE(none.nodes.empty());
    EXPECT_TRUE(prompts(h.feedback.presenter).isEmpty());
}

TEST_P(GetProjectsTest, LibrariesAndLinkKindsLoadNothing)
{
    // A library tag and a link tag both load no nodes, yet report success.
    for (const QString &kind : { TagKind::Library, u"PROJECT.CLIENT = CLIENTS.CLIENT_ID"_s }) {
        const NodeLoad result = load(0, 0, kind);
        EXPECT_TRUE(result.result);
        EXPECT_TRUE(result.nodes.empty());
    }
}

TEST_P(GetProjectsTest, AnEmptyOwnersListIsToldButIsNoFailure)
{
    // With every SECURITY row gone, no one owns anything, so both owner lists come back empty.
    h.dm.exec(library(), u"DELETE FROM %1"_s.arg(p->table(u"SECURITY"_s)));
    const NodeLoad users = load(0, 0, TagKind::People);
    const NodeLoad groups = load(-1, 0, TagKind::Groups);
    for (const NodeLoad *result : { &users, &groups }) {
        EXPECT_FALSE(result->result);
        EXPECT_FALSE(result->failed);
        EXPECT_TRUE(result->nodes.empty());
    }
    // Each empty list adds its own prompt; note the different capitals of "users" and "Groups" in
    // the two texts.
    EXPECT_EQ(prompts(h.feedback.presenter),
        QStringList({ u"No users that own unconverted projects are found in library "_s + library(),
            u"No Groups that own unconverted projects are found in library "_s + library() }));
}

TEST_P(GetProjectsTest, LoadsInTheNodesLibraryAndComesBackToTheEntryLibrary)
{
    // The entry library is MAINLIB, while the load runs in the parameter library.
    ASSERT_TRUE(h.session.connection.ConnectLibrary(u"MAINLIB"_s));
    h.feedback.mainWindow.caption = u"Waiting for user input"_s;
    h.feedback.feedback.setStatusForm(&h.feedback.mainWindow);
    EXPECT_FALSE(load(0, 0, TagKind::People).nodes.empty());
    EXPECT_EQ(h.session.connection.Lib()->Name(), u"MAINLIB"_s);
    EXPECT_EQ(h.feedback.mainWindow.caption, u"Waiting for user input"_s);
    EXPECT_EQ(h.window.pointer, Pointer::Default);
    // The hourglass was shown during the load, and the pointer is back to Default afterwards.
    EXPECT_TRUE(h.window.pointers.contains(Pointer::Hourglass));
}

TEST_P(GetProjectsTest, WithoutFolderRightsNothingIsListedAndTheLoadFailed)
{
    // Each folder right is turned off alone and restored before the next iteration, so each
    // failure comes from that one right.
    for (const QString &right : { u"User.ManageRootFolders"_s, u"User.CreateFolder"_s }) {
        h.setLibraryProperty(library(), right, false);
        h.feedback.presenter.shown.clear();
        const NodeLoad result = load(jsmith, 0, TagKind::User);
        EXPECT_TRUE(result.failed) << right.toStdString();
        EXPECT_TRUE(result.nodes.empty());
        ASSERT_EQ(h.feedback.presenter.shown.size(), 1);
        EXPECT_EQ(h.feedback.presenter.shown[0].prompt,
            u"Error: OPERATOR does not have rights to manage folders in library "_s + library());
        // The exact button value is checked; a connection failure below uses 16 instead.
        EXPECT_EQ(h.feedback.presenter.shown[0].buttons, 48);
        h.setLibraryProperty(library(), right, true);
    }
}

TEST_P(GetProjectsTest, AnUnknownLibraryIsAFailedLoad)
{
    ProjectTreeLoader loader(h.session, h.session.services.window);
    const NodeLoad result = loader.GetProjects(u"NOSUCHLIB"_s, 0, 0, TagKind::People);
    EXPECT_TRUE(result.failed);
    EXPECT_FALSE(result.result);
    ASSERT_EQ(h.feedback.presenter.shown.size(), 1);
    EXPECT_EQ(
        h.feedback.presenter.shown[0].prompt, u"Error: Unable to connect to library NOSUCHLIB"_s);
    EXPECT_EQ(h.feedback.presenter.shown[0].buttons, 16);
}

// Each instantiation is named after its library kind, so a failure shows which kind it came from.
INSTANTIATE_TEST_SUITE_P(LibraryKinds, GetProjectsTest, ::testing::ValuesIn(dmtest::libraryKinds()),
    [](const auto &info) { return info.param.name.toStdString(); });

} // namespace
} // namespace tarnwell::testing
