/*
 * Tests ProjectListBuilder and the free functions userSystemId, holdsFolderRights and
 * folderRightsError once for each library kind. Each test gets a fresh harness connected to the
 * parameter's library, plus a project fixture that seeds projects, people, groups, components and
 * grants there. The builder is fed top rows and then grows them, and its list is compared row by
 * row with the expected rows. The folder-right tests toggle library properties and put each one
 * back to true before moving on.
 */
#include "common/project_fixture.h"
#include "common/session_fixture.h"
#include "conversion/list_builder.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// Parameterised by the library spec. The constructor throws when the harness fails to start or
// cannot connect the library, so no test body runs without a session.
class ListBuilderTest : public ::testing::TestWithParam<dmtest::LibrarySpec> {
protected:
    ListBuilderTest()
        : h(dmtest::libraryKinds())
    {
        if (!h.start() || !h.session.connection.ConnectLibrary(library()))
            throw std::runtime_error("the session did not start");
        // The project fixture is built only after the connection succeeds, and it works on that
        // library.
        p = std::make_unique<dmtest::ProjectFixture>(h.dm, library());
    }
    QString library() const { return GetParam().name; }
    // Rows carry numbers as text, so n(17) gives "17" to compare with ProjectSid and
    // ParentProjectSid.
    static QString n(qint32 id) { return QString::number(id); }

    SessionHarness h;
    std::unique_ptr<dmtest::ProjectFixture> p;
};

// The expected list comes out as follows. Alpha and Xray are roots. At the first level under Alpha
// come Bravo, Delta and Shared, while Echo (converted) and Foxtrot (linked in another library) are
// left out. Xray's Shared is already listed, so it adds nothing. Charlie follows at the second
// level, and its link back to Alpha adds nothing. That makes four new rows.
TEST_P(ListBuilderTest, SubProjectsFollowTheirParentsBreadthFirstEachProjectOnce)
{
    const qint32 alpha = p->project(u"Alpha"_s);
    const qint32 xray = p->project(u"Xray"_s);
    const qint32 bravo = p->project(u"Bravo"_s);
    const qint32 charlie = p->project(u"Charlie"_s);
    // A project with no profile is still taken in as a sub-project, as the expected Delta row
    // shows.
    const qint32 delta = p->projectWithoutProfile(u"Delta"_s);
    const qint32 echo = p->project(u"Echo"_s, 9001); // converted already
    const qint32 foxtrot = p->project(u"Foxtrot"_s);
    const qint32 shared = p->project(u"Shared"_s);
    p->component(alpha, bravo);
    p->component(bravo, charlie);
    p->component(alpha, delta);
    p->component(alpha, echo);
    // A component of another library names a project there that only shares the number.
    p->component(alpha, foxtrot, 4242);
    // Inside two listed projects, and a cycle back to the top.
    p->component(alpha, shared);
    p->component(xray, shared);
    // This closes the cycle Alpha, Bravo, Charlie, Alpha; since Alpha is already listed, expansion
    // must still end.
    p->component(charlie, alpha);

    ProjectListBuilder builder(h.session);
    ASSERT_TRUE(builder.append({ u"Alpha"_s, n(alpha), u"JSMITH"_s, u"42"_s, u"0"_s, library() }));
    ASSERT_TRUE(builder.append({ u"Xray"_s, n(xray), u"GRP1"_s, u"77"_s, u"0"_s, library() }));
    // The count returned is the number of rows added. Sub-rows copy the parent's trustee name and
    // number, and their parent column holds the parent's project number.
    EXPECT_EQ(builder.appendSubProjects().value(), 4);

    const ProjectList expected {
        { u"Alpha"_s, n(alpha), u"JSMITH"_s, u"42"_s, u"0"_s, library() },
        { u"Xray"_s, n(xray), u"GRP1"_s, u"77"_s, u"0"_s, library() },
        { u"Bravo"_s, n(bravo), u"JSMITH"_s, u"42"_s, n(alpha), library() },
        { u"Delta"_s, n(delta), u"JSMITH"_s, u"42"_s, n(alpha), library() },
        { u"Shared"_s, n(shared), u"JSMITH"_s, u"42"_s, n(alpha), library() },
        { u"Charlie"_s, n(charlie), u"JSMITH"_s, u"42"_s, n(bravo), library() },
    };
    EXPECT_EQ(builder.list(), expected);
    // Nothing is left to expand.
    EXPECT_EQ(builder.appendSubProjects().value(), 0);
}

// A sub-row is named as the component in the parent names it, not by the project's own name, and
// it takes the linked project's number.
TEST_P(ListBuilderTest, TheComponentsNameAndTheLinkedNumberMakeTheRow)
{
    const qint32 top = p->project(u"Top"_s);
    const qint32 sub = p->project(u"Project name"_s);
    p->component(top, sub, 0, u"Name in the parent"_s);

    ProjectListBuilder builder(h.session);
    builder.append({ u"Top"_s, n(top), QString(), QString(), u"0"_s, library() });
    builder.appendSubProjects();
    ASSERT_EQ(builder.list().size(), 2u);
    EXPECT_EQ(builder.list()[1],
        (ProjectRow { u"Name in the parent"_s, n(sub), QString(), QString(), n(top), library() }));
}

// Duplicates are found by project number: 17 is refused a second time whatever the name. Rows with
// empty numbers never collide. clear() empties both the list and what isListed reports.
TEST_P(ListBuilderTest, AppendSkipsAProjectListedAlready)
{
    ProjectListBuilder builder(h.session);
    EXPECT_TRUE(builder.append({ u"A"_s, u"17"_s, {}, {}, u"0"_s, library() }));
    EXPECT_FALSE(builder.append({ u"A again"_s, u"17"_s, {}, {}, u"0"_s, library() }));
    // Rows without a project number are the list processor's to report.
    EXPECT_TRUE(builder.append({ u"B"_s, QString(), {}, {}, u"0"_s, library() }));
    EXPECT_TRUE(builder.append({ u"C"_s, QString(), {}, {}, u"0"_s, library() }));
    EXPECT_EQ(builder.list().size(), 3u);
    EXPECT_TRUE(builder.isListed(17));
    builder.clear();
    EXPECT_TRUE(builder.list().empty());
    EXPECT_FALSE(builder.isListed(17));
}

// Only the user's own right counts, and it must be 64 or more on an unconverted project. Open
// parent gives the user no right, so it is not listed. Its sub-projects Inside an open parent and
// the half-stranded one are still left out, because an unconverted parent covers them. Stranded
// has only a converted parent, and the remote-linked project has no parent in this library, so
// both head rows. With the two owned projects that makes four, in name order.
TEST_P(ListBuilderTest, AUsersProjectsAreTheUnconvertedOnesHeadingAListWithRightsAbove63)
{
    const qint32 user = p->person(u"O'BRIEN"_s);
    const qint32 other = p->person(u"JSMITH"_s);
    const qint32 team = p->group(u"TEAM"_s);
    p->member(user, team);

    const struct {
        const char16_t *name;
        int rights; // the user's right on the project; 0 = none
        bool converted;
        bool listed;
    } cases[] = {
        { u"Owned with 255", 255, false, true },
        { u"Owned with 64", 64, false, true },
        { u"Held with 63", 63, false, false },
        { u"Converted already", 255, true, false },
        { u"Not his", 0, false, false },
    };
    for (const auto &c : cases) {
        const qint32 id = p->project(QString::fromUtf16(c.name), c.converted ? 5000 : 0);
        if (c.rights)
            p->grant(id, user, c.rights);
        p->grant(id, other, 255);
    }
    // Sub-projects: inside an unconverted project they come with their parent; stranded under
    // converted parents they head a list of their own.
    const qint32 openParent = p->project(u"Open parent"_s);
    const qint32 doneParent = p->project(u"Done parent"_s, 6000);
    const qint32 insideOpen = p->project(u"Inside an open parent"_s);
    const qint32 stranded = p->project(u"Stranded"_s);
    const qint32 halfStranded = p->project(u"Inside a done and an open parent"_s);
    const qint32 remoteLinked = p->project(u"Linked only from another library"_s);
    p->component(openParent, insideOpen);
    p->component(doneParent, stranded);
    p->component(doneParent, halfStranded);
    p->component(openParent, halfStranded);
    p->component(openParent, remoteLinked, 4242);
    for (qint32 id : { insideOpen, stranded, halfStranded, remoteLinked })
        p->grant(id, user, 255);
    // A group's right does not make the user an owner.
    const qint32 groupOwned = p->project(u"Group owned"_s);
    p->grant(groupOwned, team, 255);

    ProjectListBuilder builder(h.session);
    // Every row is headed by the user: the given id as trustee name, the user's number, and no
    // parent.
    EXPECT_EQ(builder.appendUserProjects(u"O'BRIEN"_s, user).value(), 4);
    QStringList names;
    for (const ProjectRow &row : builder.list()) {
        names << row.ProjectName;
        EXPECT_EQ(row.TrusteeName, u"O'BRIEN"_s);
        EXPECT_EQ(row.TrusteeSid, n(user));
        EXPECT_EQ(row.ParentProjectSid, QString());
        EXPECT_EQ(row.Library, library());
    }
    ASSERT_EQ(names,
        (QStringList { u"Linked only from another library"_s, u"Owned with 255"_s,
            u"Owned with 64"_s, u"Stranded"_s }));
    // The Stranded row carries its own number, not the number of its converted parent.
    EXPECT_EQ(builder.list()[3].ProjectSid, n(stranded));
}

// The lookup matches only a person's id. A group name, an unknown id and text full of quotes all
// give 0, while the apostrophe in O'BRIEN must still match.
TEST_P(ListBuilderTest, AUserIsFoundByUserIdOnly)
{
    const qint32 user = p->person(u"O'BRIEN"_s);
    p->group(u"LITIGATION"_s);
    const struct {
        QString id;
        qint32 expected;
    } cases[] = {
        { u"O'BRIEN"_s, user },
        { u"LITIGATION"_s, 0 },
        { u"NOBODY"_s, 0 },
        { u"X' OR '1'='1"_s, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(userSystemId(h.session, c.id).value(), c.expected);
    }
}

// Each right is turned off alone and then restored, so every pass checks that one missing right is
// enough to fail.
TEST_P(ListBuilderTest, FolderRightsNeedBothLibraryRights)
{
    EXPECT_TRUE(holdsFolderRights(h.session));
    for (const QString &right : { u"User.ManageRootFolders"_s, u"User.CreateFolder"_s }) {
        SCOPED_TRACE(right.toStdString());
        h.setLibraryProperty(library(), right, false);
        EXPECT_FALSE(holdsFolderRights(h.session));
        h.setLibraryProperty(library(), right, true);
    }
    EXPECT_EQ(folderRightsError(h.session),
        u"Error: OPERATOR does not have rights to manage folders in library "_s + library());
}

// The lists accept a library only where creating and filing folders accept it: a right is held
// when its value is the Boolean True, not a text or a number that reads as true.
TEST_P(ListBuilderTest, ARightIsHeldOnlyAsTheBooleanTrue)
{
    // Only a real Boolean true counts; the text "True" and the numbers 1 and -1 do not.
    const struct {
        QVariant value;
        bool held;
    } cases[] = {
        { true, true },
        { false, false },
        { u"True"_s, false },
        { 1, false },
        { -1, false },
    };
    for (const QString &right : { u"User.ManageRootFolders"_s, u"User.CreateFolder"_s }) {
        for (const auto &c : cases) {
            SCOPED_TRACE((right + u' ' + c.value.toString()).toStdString());
            h.setLibraryProperty(library(), right, c.value);
            EXPECT_EQ(holdsFolderRights(h.session), c.held);
        }
        // The last case leaves the right not held, so it is reset before the other right's cases
        // run alone.
        h.setLibraryProperty(library(), right, true);
    }
}

// One instance of the suite runs per library kind, and the spec's name labels each test.
INSTANTIATE_TEST_SUITE_P(LibraryKinds, ListBuilderTest, ::testing::ValuesIn(dmtest::libraryKinds()),
    [](const auto &info) { return info.param.name.toStdString(); });

} // namespace
} // namespace tarnwell::testing
