/*
 * Tests how lookup columns described in a library's DOCSCOLUMN table become CustomColumn rows and
 * tree nodes, and how CustomLinkLoader lists the values, cases and projects beneath those nodes.
 * Each parameterised test runs once for each library kind. The CustomColumnsTest fixture starts a
 * SessionHarness, connects the parameter's library and only then builds a ProjectFixture on it.
 * Its helpers create lookup tables, add PROJECT columns, write DOCSCOLUMN rows and insert or
 * update rows, always through the fixture's table names. CustomLinkTest adds a filled client
 * lookup on top, and the last tests call the link-chain and statement builders directly, with no
 * library.
 */
#include "common/project_fixture.h"
#include "common/session_fixture.h"
#include "conversion/custom_columns.h"
#include "dm/dm_objects.h"
#include "dm/library_database.h"
#include "dm/server.h"
#include "dm/sql_error.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// A library with lookup tables described in DOCSCOLUMN, on both kinds of library; the library
// under test is current.
class CustomColumnsTest : public ::testing::TestWithParam<dmtest::LibrarySpec> {
protected:
    // The harness must be started and the library connected before the ProjectFixture is built on
    // h.dm. A failure throws, so the test fails instead of running against a session that never
    // started.
    CustomColumnsTest()
        : h(dmtest::libraryKinds())
    {
        if (!h.start() || !h.session.connection.ConnectLibrary(library()))
            throw std::runtime_error("the session did not start");
        p = std::make_unique<dmtest::ProjectFixture>(h.dm, library());
    }

    // The library comes from the test parameter, so every helper acts on the library of the
    // current instantiation.
    QString library() const { return GetParam().name; }

    // A lookup table with SYSTEM_ID and text columns.
    void table(const QString &name, const QStringList &columns)
    {
        // Column definitions follow the library's dialect, so the same call gives a valid table on
        // each library kind. SYSTEM_ID is the integer key that lookups join on.
        const dm::Dialect dialect = h.dm.db(library()).config().dialect;
        QStringList definitions { u"SYSTEM_ID INT NOT NULL PRIMARY KEY"_s };
        for (const QString &column : columns)
            definitions.append(dm::columnDefinition(column, dm::ColumnType::Text, dialect));
        // p->table maps the bare name to the fixture's table name. For example, table(CLIENTS,
        // {CLIENT_ID}) creates CLIENTS with SYSTEM_ID and one text column, CLIENT_ID.
        h.dm.exec(library(),
            u"CREATE TABLE %1 (%2) STRICT"_s.arg(p->table(name), definitions.join(u", "_s)));
    }
    // Adds a column to PROJECT through the library database and turns any error text from
    // addColumn into a thrown failure.
    void projectColumn(const QString &column)
    {
        QString error;
        if (!h.dm.db(library()).addColumn(u"PROJECT"_s, column, 4, &error))
            throw std::runtime_error(error.toStdString());
    }
    // Writes one DOCSCOLUMN row. FTBNAME names the lookup table a column points to and is empty
    // for a plain column; CMSTYPE is always 0. CMSKEY C marks a table's code column, which the
    // loader's statements select with CMSKEY = 'C'.
    void describe(
        const QString &table, const QString &column, const QString &lookup, const QString &key)
    {
        h.dm.rows(library(),
            u"INSERT INTO %1 (TBNAME, COLNAME, FTBNAME, CMSTYPE, CMSKEY) VALUES (?1, ?2, ?3, 0, ?4)"_s
                .arg(p->table(u"DOCSCOLUMN"_s)),
            { table, column, lookup, key });
    }
    // Inserts a lookup row under a fresh key from the project fixture and returns that key, which
    // a PROJECT column can then hold to refer to the row.
    qint32 row(const QString &table, const QString &column, const QString &value)
    {
        const qint32 id = p->key();
        h.dm.rows(library(),
            u"INSERT INTO %1 (SYSTEM_ID, %2) VALUES (?1, ?2)"_s.arg(p->table(table), column),
            { id, value });
        return id;
    }
    // Points a project at a lookup row by writing the row's SYSTEM_ID into the given PROJECT
    // column.
    void setColumn(qint32 project, const QString &column, qint32 value)
    {
        h.dm.rows(library(),
            u"UPDATE %1 SET %2 = ?1 WHERE SYSTEM_ID = ?2"_s.arg(p->table(u"PROJECT"_s), column),
            { value, project });
    }

    // The error returned by build is dropped here, so tests that expect a failed build construct
    // CustomColumns themselves.
    std::vector<CustomColumn> build(const QString &organisation = QString())
    {
        CustomColumns columns(h.session, organisation);
        columns.build();
        return columns.rows();
    }

    // Members are destroyed in reverse order, so p goes before h and never outlives the data
    // manager it was built on.
    SessionHarness h;
    std::unique_ptr<dmtest::ProjectFixture> p;
};

// Flattens each node to one line: text, tag in braces, image/expanded image, then the fore colour
// in lowercase hex or a dash, then each child's text and tag in parentheses. For example, the
// Groups node gives [Groups] {[GROUPS]: LIB1} 8/8 #800080 (- {}). Only one level of children is
// shown.
QStringList describeNodes(const std::vector<TreeNode> &nodes)
{
    QStringList list;
    for (const TreeNode &node : nodes) {
        QString text = node.Text + u" {"_s + node.Tag + u"} "_s + QString::number(node.Image) + u'/'
            + QString::number(node.ExpandedImage) + u' '
            + (node.ForeColor ? u"#"_s + QString::number(*node.ForeColor, 16) : u"-"_s);
        for (const TreeNode &child : node.children)
            text += u" ("_s + child.Text + u" {"_s + child.Tag + u"})"_s;
        list.append(text);
    }
    return list;
}

// With no DOCSCOLUMN rows the build yields nothing. A library node built from no rows then has
// only Groups and Users, each with one dash placeholder child.
TEST_P(CustomColumnsTest, WithoutCustomColumnsALibraryHasItsGroupsAndUsersOnly)
{
    EXPECT_TRUE(build().empty());
    const TreeNode node = libraryNode(u"LIB1"_s, {});
    EXPECT_EQ(node.Text, u"LIB1"_s);
    EXPECT_EQ(node.Tag, u"[LIB]: LIB1"_s);
    EXPECT_EQ(node.Image, 1);
    EXPECT_EQ(node.ExpandedImage, 2);
    // The optional fore colour is compared with a value, so this also checks that it is set.
    EXPECT_EQ(node.ForeColor, 0xFF0000u);
    EXPECT_EQ(describeNodes(node.children),
        QStringList({ u"[Groups] {[GROUPS]: LIB1} 8/8 #800080 (- {})"_s,
            u"[Users] {[PEOPLE]: LIB1} 9/9 #c000 (- {})"_s }));
    // The placeholder child carries its own images, 3 and 4, not its parent's 8/8.
    EXPECT_EQ(node.children[0].children[0].Image, 3);
    EXPECT_EQ(node.children[0].children[0].ExpandedImage, 4);
}

// A PROJECT column linked to CLIENTS gives one row, whose key column comes from the C row of
// CLIENTS. DESCRIPTION, having no lookup table, gives no row.
TEST_P(CustomColumnsTest, ALookupTableWithOnlyItsKeyGivesOneColumnNode)
{
    projectColumn(u"CLIENT"_s);
    table(u"CLIENTS"_s, { u"CLIENT_ID"_s });
    describe(u"PROJECT"_s, u"CLIENT"_s, u"CLIENTS"_s, u"F"_s);
    describe(u"CLIENTS"_s, u"CLIENT_ID"_s, QString(), u"C"_s);
    describe(u"PROJECT"_s, u"DESCRIPTION"_s, QString(), QString()); // not a lookup column

    const std::vector<CustomColumn> rows = build();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].COLNAME, u"CLIENT"_s);
    EXPECT_EQ(rows[0].CMSKEY, u"F"_s);
    EXPECT_EQ(rows[0].KeyColumn, u"CLIENT_ID"_s);
    EXPECT_EQ(rows[0].OwningTable, u"PROJECT"_s);
    // A column of PROJECT itself needs no join to reach, so its path is empty.
    EXPECT_TRUE(rows[0].JoinPath.isEmpty());
    // value(2) skips Groups and Users. The tag reads owning.column = lookup.key:library, and the
    // text is the column name with only its first letter upper-case, in brackets.
    EXPECT_EQ(describeNodes(libraryNode(u"LIB1"_s, rows).children).value(2),
        u"[Client] {PROJECT.CLIENT = CLIENTS.CLIENT_ID:LIB1} 5/6 #404040 (- {})"_s);
}

// A connection lost while the columns are read ends the build with that error, which ends the
// start-up, rather than a library shown without its columns.
TEST_P(CustomColumnsTest, AColumnReadThatFailsEndsTheBuildWithTheEnginesError)
{
    projectColumn(u"CLIENT"_s);
    table(u"CLIENTS"_s, { u"CLIENT_ID"_s });
    describe(u"PROJECT"_s, u"CLIENT"_s, u"CLIENTS"_s, u"F"_s);
    describe(u"CLIENTS"_s, u"CLIENT_ID"_s, QString(), u"C"_s);
    // Every column read now fails, so build must return the engine's error rather than a partial
    // list.
    dm::currentServer()->faults().raiseColumnValue();

    CustomColumns columns(h.session, QString());
    const std::optional<ErrorInfo> lost = columns.build();
    // Faults are cleared before any ASSERT can return early, so later tests never meet a server
    // that fails reads.
    dm::currentServer()->faults().clear();

    ASSERT_TRUE(lost.has_value());
    EXPECT_EQ(lost->number, dm::injectedReadCode);
    EXPECT_EQ(lost->description,
        u"[DM]The connection to the database was lost while reading a result."_s);
}

// Once CLIENTS has a second described column, the PROJECT link row is no longer shown itself. The
// CLIENT_NAME row, owned by CLIENTS, carries the path from PROJECT to CLIENTS.
TEST_P(CustomColumnsTest, FurtherColumnsHideTheirRowAndCarryTheJoinPath)
{
    projectColumn(u"CLIENT"_s);
    table(u"CLIENTS"_s, { u"CLIENT_ID"_s, u"CLIENT_NAME"_s });
    describe(u"PROJECT"_s, u"CLIENT"_s, u"CLIENTS"_s, u"F"_s);
    describe(u"CLIENTS"_s, u"CLIENT_NAME"_s, QString(), u"X"_s);
    describe(u"CLIENTS"_s, u"CLIENT_ID"_s, QString(), u"C"_s);

    const std::vector<CustomColumn> rows = build();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].shown());
    EXPECT_EQ(rows[1].COLNAME, u"CLIENT_NAME"_s);
    EXPECT_EQ(rows[1].OwningTable, u"CLIENTS"_s);
    EXPECT_EQ(rows[1].JoinPath, u"PROJECT.CLIENT = CLIENTS.CLIENT_ID:"_s + library());
    // Under another library the join path keeps the library that was read; the placeholder
    // names the node's own library.
    EXPECT_EQ(describeNodes(libraryNode(u"OTHER"_s, rows).children).mid(2),
        QStringList({ u"[Client_name] {PROJECT.CLIENT = CLIENTS.CLIENT_ID:"_s + library()
            + u"} 5/6 #404040 (- {CLIENTS.CLIENT_NAME = .:OTHER})"_s }));
}

// REGIONS links to AREAS, and AREAS links back to REGIONS. The walk yields three rows and stops at
// AREAS.REGION, since REGIONS is already on its path. That last row keeps REGIONS' key column and
// is shown, with no rows for REGIONS repeated.
TEST_P(CustomColumnsTest, TheWalkStopsAtALookupTableAlreadyOnItsPath)
{
    projectColumn(u"REGION"_s);
    table(u"REGIONS"_s, { u"REGION_ID"_s, u"AREA"_s });
    table(u"AREAS"_s, { u"AREA_ID"_s, u"REGION"_s });
    describe(u"PROJECT"_s, u"REGION"_s, u"REGIONS"_s, u"X"_s);
    describe(u"REGIONS"_s, u"REGION_ID"_s, QString(), u"C"_s);
    describe(u"REGIONS"_s, u"AREA"_s, u"AREAS"_s, u"X"_s);
    describe(u"AREAS"_s, u"AREA_ID"_s, QString(), u"C"_s);
    describe(u"AREAS"_s, u"REGION"_s, u"REGIONS"_s, u"X"_s);

    const std::vector<CustomColumn> rows = build();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].OwningTable, u"REGIONS"_s);
    EXPECT_EQ(rows[2].OwningTable, u"AREAS"_s);
    EXPECT_EQ(rows[2].FTBNAME, u"REGIONS"_s);
    // REGIONS is on the way to the last row: its key is read, nothing further appended.
    EXPECT_TRUE(rows[2].shown());
    EXPECT_EQ(rows[2].KeyColumn, u"REGION_ID"_s);
}

// DIVISIONS' own link columns are followed only under one organisation. " velmora trust ",
// lower-case and padded, still matches it, giving 2 rows and the search log line; another or an
// empty organisation gives 1 row and no line.
TEST_P(CustomColumnsTest, TheCustomerSearchOfDivisionsAlsoFollowsItsForeignColumns)
{
    projectColumn(u"DIVISION"_s);
    table(u"DIVISIONS"_s, { u"DIVISION_ID"_s, u"DEPARTMENT"_s });
    table(u"DEPARTMENTS"_s, { u"DEPARTMENT_ID"_s });
    describe(u"PROJECT"_s, u"DIVISION"_s, u"DIVISIONS"_s, u"F"_s);
    describe(u"DIVISIONS"_s, u"DIVISION_ID"_s, QString(), u"C"_s);
    describe(u"DIVISIONS"_s, u"DEPARTMENT"_s, u"DEPARTMENTS"_s, u"F"_s);
    // The SERVER link to DOCSERVERS adds no row in any case: the expected counts cover only
    // DIVISION and DEPARTMENT.
    describe(u"DIVISIONS"_s, u"SERVER"_s, u"DOCSERVERS"_s, u"F"_s);
    describe(u"DEPARTMENTS"_s, u"DEPARTMENT_ID"_s, QString(), u"C"_s);

    const struct {
        const char *organisation;
        std::size_t rows;
    } cases[] = { { " velmora trust ", 2 }, { "Other Trust", 1 }, { "", 1 } };
    for (const auto &c : cases) {
        // Clearing the log for each case means a search line that is found belongs to this build
        // alone.
        h.clearLog();
        const std::vector<CustomColumn> rows = build(QString::fromUtf8(c.organisation));
        EXPECT_EQ(rows.size(), c.rows) << c.organisation;
        EXPECT_EQ(h.log().contains(
                      u"Using "_s + QString::fromUtf8(c.organisation) + u" search for DIVISIONS"_s),
            c.rows == 2)
            << c.organisation;
    }
    // A second build under the same name puts DEPARTMENT second, joined back through DIVISIONS.
    const std::vector<CustomColumn> rows = build(u"velmora trust"_s);
    EXPECT_EQ(rows[1].COLNAME, u"DEPARTMENT"_s);
    EXPECT_EQ(rows[1].KeyColumn, u"DEPARTMENT_ID"_s);
    EXPECT_EQ(rows[1].JoinPath, u"PROJECT.DIVISION = DIVISIONS.DIVISION_ID:"_s + library());
}

// DOCSCOLUMN names that would change a statement, or that contain # or $, are dropped at build
// time. Only CLIENT survives, and it stays shown because NAME'S, a further CLIENTS column that
// would otherwise hide it, is dropped too.
TEST_P(CustomColumnsTest, NamesThatAreNotPlainIdentifiersAreLeftOut)
{
    projectColumn(u"CLIENT"_s);
    table(u"CLIENTS"_s, { u"CLIENT_ID"_s });
    describe(u"PROJECT"_s, u"CLIENT"_s, u"CLIENTS"_s, u"F"_s);
    describe(u"PROJECT"_s, u"X) FROM PEOPLE --"_s, u"CLIENTS"_s, u"F"_s);
    describe(u"PROJECT"_s, u"OTHER"_s, u"CLIENTS WHERE 1=1"_s, u"F"_s);
    // A folder would never receive these columns' values, so the tree does not offer them.
    describe(u"PROJECT"_s, u"CLIENT#"_s, u"CLIENTS"_s, u"F"_s);
    describe(u"PROJECT"_s, u"CLIENT$ID"_s, u"CLIENTS"_s, u"F"_s);
    describe(u"CLIENTS"_s, u"CLIENT_ID"_s, QString(), u"C"_s);
    describe(u"CLIENTS"_s, u"NAME'S"_s, QString(), u"X"_s);

    const std::vector<CustomColumn> rows = build();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].COLNAME, u"CLIENT"_s);
    EXPECT_TRUE(rows[0].shown());
}

// --- Custom-column browsing -------------------------------------------------------------------

// Column CLIENT of PROJECT points to CLIENTS (key CLIENT_ID): three unconverted projects refer to
// two clients, a converted one to a third; CASES (key CASE_ID) refers to CLIENTS.
class CustomLinkTest : public CustomColumnsTest {
protected:
    // Done is the converted project of the class comment, and only it refers to Unused. Sub is
    // made a component of One and refers to Acme, yet it is not a top-level project.
    CustomLinkTest()
    {
        projectColumn(u"CLIENT"_s);
        table(u"CLIENTS"_s, { u"CLIENT_ID"_s });
        describe(u"PROJECT"_s, u"CLIENT"_s, u"CLIENTS"_s, u"F"_s);
        describe(u"CLIENTS"_s, u"CLIENT_ID"_s, QString(), u"C"_s);
        acme = row(u"CLIENTS"_s, u"CLIENT_ID"_s, u"Acme [UK]"_s);
        bolt = row(u"CLIENTS"_s, u"CLIENT_ID"_s, u"O'Brien"_s);
        const qint32 unused = row(u"CLIENTS"_s, u"CLIENT_ID"_s, u"Unused"_s);
        one = p->project(u"One"_s);
        two = p->project(u"Two"_s);
        three = p->project(u"Three"_s);
        const qint32 done = p->project(u"Done"_s, 7001);
        sub = p->project(u"Sub"_s);
        p->component(one, sub);
        setColumn(one, u"CLIENT"_s, acme);
        setColumn(two, u"CLIENT"_s, bolt);
        setColumn(three, u"CLIENT"_s, acme);
        setColumn(sub, u"CLIENT"_s, acme);
        setColumn(done, u"CLIENT"_s, unused);
    }

    // The loader receives the path from the clicked node up to the library root, and the kind
    // parsed from the clicked node's tag.
    CustomLinkLoad getCustomLink(const std::vector<LinkPathNode> &path)
    {
        // organisation is read on each call, so a test may change it between loads.
        CustomLinkLoader loader(h.session, organisation);
        return loader.GetCustomLink(path, NodeTag::parse(path.front().Tag).kind);
    }
    LinkPathNode columnNode() const
    {
        // The same tag libraryNode gives the CLIENT column, so this node stands for a click on the
        // tree's column node.
        return { u"[Client]"_s, u"PROJECT.CLIENT = CLIENTS.CLIENT_ID:"_s + library(), false };
    }
    LinkPathNode libraryRoot() const { return { library(), u"[LIB]: "_s + library(), false }; }
    LinkPathNode value(const QString &text) const
    {
        // A value node's tag names the lookup table and code column the value was read from; true
        // marks it as a value.
        return { text, u"CLIENTS.CLIENT_ID:"_s + library(), true };
    }

    // CASES (key CASE_ID) refers to CLIENTS through its link column CLIENT.
    void casesReferToClients()
    {
        table(u"CASES"_s, { u"CASE_ID"_s, u"CLIENT"_s });
        // table() makes CLIENT a text column. It is dropped and added back as INT so that it can
        // hold client keys.
        h.dm.exec(library(), u"ALTER TABLE %1 DROP COLUMN CLIENT"_s.arg(p->table(u"CASES"_s)));
        h.dm.exec(library(), u"ALTER TABLE %1 ADD COLUMN CLIENT INT"_s.arg(p->table(u"CASES"_s)));
        describe(u"CASES"_s, u"CASE_ID"_s, QString(), u"C"_s);
        describe(u"CASES"_s, u"CLIENT"_s, u"CLIENTS"_s, u"X"_s);
        // K2 is inserted before K1, so the drill-down's order by CASE_ID shows as K1, K2. K9
        // belongs to O'Brien and must never appear under Acme.
        for (const auto &[caseId, client] : std::vector<std::pair<QString, qint32>> {
                 { u"K2"_s, acme }, { u"K1"_s, acme }, { u"K9"_s, bolt } }) {
            h.dm.rows(library(),
                u"INSERT INTO %1 (SYSTEM_ID, CASE_ID, CLIENT) VALUES (?1, ?2, ?3)"_s.arg(
                    p->table(u"CASES"_s)),
                { p->key(), caseId, client });
        }
    }

    // The load of the column node, or of its value "Acme [UK]". A table of cases puts its
    // drill-downs last: from the first of them on, CASES refers to CLIENTS.
    CustomLinkLoad clickAcme(bool valueNode, bool drillDown)
    {
        // CASES is created once per fixture object. Later drill-down cases reuse it, which is why
        // those cases come last in each table.
        if (drillDown && !drilling) {
            casesReferToClients();
            drilling = true;
        }
        return valueNode ? getCustomLink({ value(u"Acme [UK]"_s), columnNode(), libraryRoot() })
                         : getCustomLink({ columnNode(), libraryRoot() });
    }

    QString organisation;
    qint32 acme = 0, bolt = 0, one = 0, two = 0, three = 0, sub = 0;
    bool drilling = false;
};

// Only clients that unconverted projects refer to are listed, once each and ordered by code.
// Unused, referred to only by Done, is left out.
TEST_P(CustomLinkTest, AColumnNodeListsTheValuesUnconvertedProjectsReferTo)
{
    const CustomLinkLoad load = getCustomLink({ columnNode(), libraryRoot() });
    EXPECT_TRUE(load.result);
    EXPECT_FALSE(load.failed);
    EXPECT_FALSE(load.newTag.has_value());
    const QString tag = u"CLIENTS.CLIENT_ID:"_s + library();
    EXPECT_EQ(describeNodes(load.nodes),
        QStringList({ u"Acme [UK] {%1} 5/6 #ff (- {})"_s.arg(tag),
            u"O'Brien {%1} 5/6 #ff (- {})"_s.arg(tag) }));
    EXPECT_TRUE(h.log().contains(u"There are 2 value(s) in CLIENTS that match the link to "_s
                                 u"PROJECT in library "_s
        + library()));
}

// With no table referring to CLIENTS, a value lists the top-level projects that refer to it: Sub
// is absent under Acme. result stays false, and each project node has one child.
TEST_P(CustomLinkTest, AValueNodeNobodyRefersToListsItsTopLevelProjects)
{
    for (const auto &[text, expected] : std::vector<std::pair<QString, QStringList>> {
             { u"Acme [UK]"_s, { u"One"_s, u"Three"_s } }, { u"O'Brien"_s, { u"Two"_s } } }) {
        const CustomLinkLoad load = getCustomLink({ value(text), columnNode(), libraryRoot() });
        EXPECT_FALSE(load.result);
        EXPECT_FALSE(load.failed);
        QStringList names;
        for (const TreeNode &node : load.nodes) {
            names.append(node.Text);
            EXPECT_EQ(node.Tag.left(7), u"[PRJ]: "_s);
            EXPECT_EQ(node.children.size(), 1u);
        }
        EXPECT_EQ(names, expected) << text.toStdString();
    }
}

// With CASES referring to CLIENTS, Acme drills down. The tag becomes the CASES link, and the nodes
// are Acme's cases tagged with CASES' code column.
TEST_P(CustomLinkTest, AValueNodeOfATableThatOneOtherRefersToDrillsDown)
{
    casesReferToClients();
    const CustomLinkLoad load
        = getCustomLink({ value(u"Acme [UK]"_s), columnNode(), libraryRoot() });
    EXPECT_TRUE(load.result);
    ASSERT_TRUE(load.newTag.has_value());
    EXPECT_EQ(*load.newTag, u"CASES.CLIENT = CLIENTS.CLIENT_ID:"_s + library());
    QStringList values;
    for (const TreeNode &node : load.nodes) {
        values.append(node.Text);
        EXPECT_EQ(node.Tag, u"CASES.CASE_ID:"_s + library());
    }
    EXPECT_EQ(values, QStringList({ u"K1"_s, u"K2"_s }));
}

// A look-up that fails decides nothing: no node is listed, no tag rewritten, and the load is
// reported as failed so that the node can be opened again.
TEST_P(CustomLinkTest, AFailedStatementLoadsNothingAndLeavesTheNodeToBeOpenedAgain)
{
    // The line logged when a look-up in DOCSCOLUMN fails.
    const QString unread = u"Error: Unable to read DOCSCOLUMN in library "_s + library()
        + u" - the item is not loaded"_s;
    const struct {
        const char *what;
        bool valueNode;
        bool drillDown; // CASES refers to CLIENTS
        QString failing;
        QString line;
    } cases[] = {
        { "a column node's code column", false, false, u"AND CMSKEY = 'C'"_s, unread },
        { "a column node's values", false, false, u"WHERE SYSTEM_ID IN (SELECT DISTINCT"_s,
            u"There are 0 value(s) in CLIENTS that match the link to PROJECT in library "_s
                + library() },
        { "the search for tables referring to a value's table", true, false,
            u"WHERE FTBNAME = 'CLIENTS'"_s, unread },
        { "the projects of a value", true, false, u"PROJECT P WHERE"_s, QString() },
        { "the link column of a drill-down", true, true, u"COLNAME, TBNAME FROM"_s, unread },
        { "the code column of a drill-down", true, true, u"AND CMSKEY = 'C'"_s, unread },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The failing text picks which of the loader's statements fails with the injected error;
        // the clicked node and the drill-down flag decide which statements run.
        h.dm.server()->faults().failExecute({ 1, 1105, u"Injected failure"_s }, c.failing, 1);
        h.clearLog();
        const CustomLinkLoad load = clickAcme(c.valueNode, c.drillDown);
        // Faults are cleared before the checks, so a failed expectation cannot leave later cases
        // failing.
        h.dm.server()->faults().clear();
        EXPECT_TRUE(load.failed);
        EXPECT_FALSE(load.result);
        EXPECT_TRUE(load.nodes.empty());
        EXPECT_FALSE(load.newTag.has_value());
        const QStringList log = h.plainLog();
        // An empty expected line means the case checks for no particular message.
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(log.contains(c.line)) << log.join(u'\n').toStdString();
        }
        // A failed search for referring tables is not read as "no such table".
        if (c.failing.contains(u"FTBNAME"_s)) {
            // After a failed search for referring tables, the projects query must not run as if no
            // table referred to CLIENTS.
            EXPECT_TRUE(log.filter(u"PROJECT P WHERE"_s).isEmpty())
                << log.join(u'\n').toStdString();
        }
    }
}

// A connection lost while a node's children are read stops the load with the SQL object's error,
// reported as a raised error is: nothing is listed, and the node can be opened again.
TEST_P(CustomLinkTest, ARowReadThatFailsStopsTheLoadWithTheEnginesError)
{
    const struct {
        const char *what;
        bool valueNode;
        bool drillDown; // CASES refers to CLIENTS
        QString statement;
    } cases[] = {
        { "a column node's code column", false, false, u"AND CMSKEY = 'C'"_s },
        { "a column node's values", false, false, u"WHERE SYSTEM_ID IN (SELECT DISTINCT"_s },
        { "the projects of a value", true, false, u"PROJECT P WHERE"_s },
        { "the one table referring to a value's table", true, true,
            u"WHERE FTBNAME = 'CLIENTS'"_s },
        { "the link column of a drill-down", true, true, u"COLNAME, TBNAME FROM"_s },
        { "the code column of a drill-down", true, true, u"AND CMSKEY = 'C'"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        h.clearLog();
        CustomLinkLoad load;
        {
            // LostReadOn loses the connection on a read of the matching statement. The inner scope
            // ends that before the checks, and statements() confirms the statement ran exactly
            // once.
            const LostReadOn lost(h, c.statement);
            load = clickAcme(c.valueNode, c.drillDown);
            EXPECT_EQ(lost.statements(), 1);
        }
        EXPECT_TRUE(load.failed);
        EXPECT_FALSE(load.result);
        EXPECT_TRUE(load.nodes.empty());
        EXPECT_FALSE(load.newTag.has_value());
        const QStringList log = h.plainLog();
        // The line just before the lost-read report must be the generic processing error. No
        // DOCSCOLUMN error and no value count may appear, so a lost read is not logged as an
        // ordinary failure.
        const qsizetype report = lostReadReport(log);
        EXPECT_EQ(log.value(report - 1), u"Error: Unable to process this item."_s);
        EXPECT_TRUE(log.filter(u"DOCSCOLUMN"_s).filter(u"Error"_s).isEmpty());
        EXPECT_TRUE(log.filter(u"There are"_s).isEmpty());
    }
}

// A department value drills down to DIVISIONS only under the organisation that the column build
// also searches for; under another name it gets no new tag.
TEST_P(CustomLinkTest, DepartmentsUseTheCustomerSearchOnlyForThatOrganisation)
{
    table(u"DEPARTMENTS"_s, { u"DEPARTMENT_ID"_s });
    table(u"DIVISIONS"_s, { u"DIVISION_ID"_s, u"DEPARTMENT"_s });
    describe(u"DEPARTMENTS"_s, u"DEPARTMENT_ID"_s, QString(), u"C"_s);
    describe(u"DIVISIONS"_s, u"DIVISION_ID"_s, QString(), u"C"_s);
    describe(u"DIVISIONS"_s, u"DEPARTMENT"_s, u"DEPARTMENTS"_s, u"F"_s);
    const LinkPathNode department { u"LAW"_s, u"DEPARTMENTS.DEPARTMENT_ID:"_s + library(), true };
    const LinkPathNode column { u"[Department]"_s,
        u"PROJECT.DEPARTMENT = DEPARTMENTS.DEPARTMENT_ID:"_s + library(), false };
    for (const auto &[name, drills] : std::vector<std::pair<QString, bool>> {
             { u"Velmora Trust"_s, true }, { u"Someone Else"_s, false } }) {
        organisation = name;
        const CustomLinkLoad load = getCustomLink({ department, column, libraryRoot() });
        EXPECT_EQ(load.newTag.has_value(), drills) << name.toStdString();
        if (drills) {
            EXPECT_EQ(
                *load.newTag, u"DIVISIONS.DEPARTMENT = DEPARTMENTS.DEPARTMENT_ID:"_s + library());
        }
    }
}

TEST_P(CustomLinkTest, ALinkWithoutADotLoadsNothing)
{
    // A value tag with no dot cannot name a table and a column.
    const LinkPathNode odd { u"Odd"_s, u"NODOT:"_s + library(), true };
    const CustomLinkLoad load = getCustomLink({ odd, columnNode(), libraryRoot() });
    EXPECT_FALSE(load.result);
    EXPECT_TRUE(load.nodes.empty());
    // The item's text and its tag both appear in the logged error.
    EXPECT_TRUE(h.plainLog().contains(
        u"Error: Unable to process the Odd item (NODOT:"_s + library() + u")"_s));
}

TEST_P(CustomLinkTest, AJoinPathColumnWithoutALookupTableListsNoValues)
{
    // Loaded with a further column's kind, whose lookup part is empty, the loader counts zero
    // values in an unnamed table. Hence the two spaces in the expected log line.
    const LinkPathNode column { u"[Client_name]"_s, u"PROJECT.CLIENT = CLIENTS.CLIENT_ID:X"_s,
        false };
    CustomLinkLoader loader(h.session, QString());
    const CustomLinkLoad load
        = loader.GetCustomLink({ column, libraryRoot() }, u"CLIENTS.CLIENT_NAME = ."_s);
    EXPECT_FALSE(load.result);
    EXPECT_FALSE(load.failed);
    EXPECT_TRUE(load.nodes.empty());
    EXPECT_TRUE(h.log().contains(
        u"There are 0 value(s) in  that match the link to CLIENTS in library "_s + library()));
}

// Each suite runs once per library kind and is named after the library.
INSTANTIATE_TEST_SUITE_P(LibraryKinds, CustomColumnsTest,
    ::testing::ValuesIn(dmtest::libraryKinds()),
    [](const auto &info) { return info.param.name.toStdString(); });
INSTANTIATE_TEST_SUITE_P(LibraryKinds, CustomLinkTest, ::testing::ValuesIn(dmtest::libraryKinds()),
    [](const auto &info) { return info.param.name.toStdString(); });

// --- Link chains and their statements ---------------------------------------------------------

TEST(LinkChain, ValuesAndLinksAreCarriedWholeFromTheClickedNodeUp)
{
    // The path runs from the clicked node up to the root.
    const std::vector<LinkPathNode> path {
        { u"[K]1"_s, u"CASES.CASE_ID:L"_s, true },
        { u"Acme [UK]"_s, u"CASES.CLIENT = CLIENTS.CLIENT_ID:L"_s, true },
        { u"[Client]"_s, u"PROJECT.CLIENT = CLIENTS.CLIENT_ID:L"_s, false },
        { u"L"_s, u"[LIB]: L"_s, false },
    };
    // Only tags containing "=" are links, kept from the clicked node up, with the library suffix
    // dropped. Values come out root first, and brackets in a value are kept whole.
    const LinkChain chain = collectLinkChain(path);
    EXPECT_EQ(chain.links,
        QStringList(
            { u"CASES.CLIENT = CLIENTS.CLIENT_ID"_s, u"PROJECT.CLIENT = CLIENTS.CLIENT_ID"_s }));
    EXPECT_EQ(chain.values, QStringList({ u"Acme [UK]"_s, u"[K]1"_s }));

    // Link k pairs with value k, each condition nested in the one before, apostrophes doubled.
    const std::optional<QString> statement = chainProjectsStatement(
        { { u"PROJECT.CLIENT = CLIENTS.CLIENT_ID"_s }, { u"O'Brien [1]"_s } });
    ASSERT_TRUE(statement.has_value());
    // One link and one value give a PROJECT select through the CLIENTS row with that code, with
    // the apostrophe doubled; the statement goes on after AND.
    EXPECT_TRUE(
        statement->startsWith(u"SELECT P.DESCRIPTION, P.SYSTEM_ID FROM [OWNER].PROJECT P WHERE "
                              u"CLIENT IN (SELECT SYSTEM_ID FROM [OWNER].CLIENTS WHERE "
                              u"CLIENT_ID = 'O''Brien [1]') AND "_s))
        << statement->toStdString();
    EXPECT_TRUE(statement->endsWith(u" ORDER BY P.DESCRIPTION"_s));
}

TEST(LinkChain, TheSameLinkOnTheParentEndsTheCollection)
{
    const std::vector<LinkPathNode> path {
        { u"V"_s, u"A.B = C.D:L"_s, true },
        { u"W"_s, u"A.B = C.D:L"_s, true },
        { u"[Col]"_s, u"P.X = A.Y:L"_s, false },
    };
    // The second node repeats the first node's link, so collection stops there and the column
    // node's P.X link is never reached. Both values are still kept.
    const LinkChain chain = collectLinkChain(path);
    EXPECT_EQ(chain.links, QStringList({ u"A.B = C.D"_s }));
    EXPECT_EQ(chain.values, QStringList({ u"W"_s, u"V"_s }));
}

TEST(CustomLinkStatements, OnlyPlainIdentifiersAreWrittenIntoStatements)
{
    ValuesQuery good { u"PROJECT"_s, u"CLIENT"_s, u"CLIENTS"_s, u"CLIENT_ID"_s, u"CLIENT_ID"_s,
        QString(), std::nullopt };
    // A plain values query lists the codes of lookup rows referred to by projects whose PROFILE_ID
    // is 0 or null, ordered by code.
    EXPECT_EQ(valuesStatement(good),
        u"SELECT CLIENT_ID FROM [OWNER].CLIENTS WHERE SYSTEM_ID IN (SELECT DISTINCT CLIENT FROM "
        u"[OWNER].PROJECT WHERE (PROFILE_ID = 0 OR PROFILE_ID IS NULL)) ORDER BY CLIENT_ID"_s);
    ValuesQuery drill { u"CLIENTS"_s, u"CLIENT"_s, u"CASES"_s, QString(), u"CASE_ID"_s,
        u"CLIENT_ID"_s, u"O'Brien"_s };
    // With a value given, the inner select picks the CLIENTS row with that code, apostrophe
    // doubled. The outer select then lists the CASES rows that refer to it.
    EXPECT_EQ(valuesStatement(drill),
        u"SELECT CASE_ID FROM [OWNER].CASES WHERE CLIENT IN (SELECT DISTINCT SYSTEM_ID FROM "
        u"[OWNER].CLIENTS WHERE CLIENT_ID = 'O''Brien') ORDER BY CASE_ID"_s);
    ValuesQuery bad = good;
    bad.rightTable = u"CLIENTS; DROP TABLE PROJECT"_s;
    // A table name that is not a plain identifier yields no statement at all, not a quoted one.
    EXPECT_FALSE(valuesStatement(bad).has_value());
    bad = good;
    bad.rightCodeColumn.clear();
    // An empty code column also yields no statement.
    EXPECT_FALSE(valuesStatement(bad).has_value());
    EXPECT_FALSE(
        chainProjectsStatement({ { u"PROJECT.X = T WHERE 1=1.Y"_s }, { u"v"_s } }).has_value());
    // An empty chain has nothing to select through, so no statement is built.
    EXPECT_FALSE(chainProjectsStatement({}).has_value());
}

} // namespace
} // namespace tarnwell::testing
