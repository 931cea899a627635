/*
 * Reads the library's data dictionary (DOCSCOLUMN) to find the custom columns of projects and the
 * lookup tables behind them, and builds the SQL and tree nodes used to browse by them.
 * CustomColumns::build walks foreign-key rows outward from PROJECT, appending each lookup table's
 * further columns as rows that point back to their parent through parentRow; libraryNode turns
 * those rows into the first tree level. When a node is expanded, CustomLinkLoader::GetCustomLink
 * decides from its tag whether to list the values across a link, drill into the one table that
 * refers to the clicked value, or list the projects matching the chain of clicked values. Only
 * names that pass sql::isPlainIdentifier are put into a statement, and values go through
 * sql::text.
 */
#include "conversion/custom_columns.h"

#include "conversion/list_builder.h"
#include "dm/dm_objects.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/sql_runner.h"
#include "services/sql_text.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// Joins the two TABLE.COLUMN ends of a link inside a tag; its presence is what marks a tag as a
// link in GetCustomLink and collectLinkChain.
const QString kLinkSeparator = u" = "_s;
// Compared with the trimmed, upper-cased organisation name to switch on the extended DIVISIONS and
// DEPARTMENTS searches.
const QString kCustomerOrganisation = u"VELMORA TRUST"_s;

QString docsColumn()
{
    return sql::table(u"DOCSCOLUMN"_s);
}

// Finds the columns of other tables that refer to leftTable; the customer search also accepts 'F'
// keys, but only from DIVISIONS.
QString foreignLinksStatement(const QString &leftTable, bool customerSearch)
{
    QString statement = u"SELECT COLNAME, TBNAME, CMSTYPE, CMSKEY FROM "_s + docsColumn()
        + u" WHERE FTBNAME = "_s + sql::text(leftTable);
    if (customerSearch)
        return statement + u" AND CMSKEY IN ('X', 'F') AND TBNAME = 'DIVISIONS' ORDER BY COLNAME"_s;
    return statement + u" AND CMSKEY = 'X' ORDER BY COLNAME"_s;
}

// The columns of rightTable that refer to leftTable with key type 'X'; GetCustomLink keeps the
// last plain one.
QString linkColumnStatement(const QString &rightTable, const QString &leftTable)
{
    return u"SELECT COLNAME, TBNAME FROM "_s + docsColumn() + u" WHERE TBNAME = "_s
        + sql::text(rightTable) + u" AND FTBNAME = "_s + sql::text(leftTable)
        + u" AND CMSKEY = 'X'"_s;
}

// The table's 'C' column: the one matched against a value node's text and shown for the table's
// rows.
QString codeColumnStatement(const QString &table)
{
    return u"SELECT COLNAME FROM "_s + docsColumn() + u" WHERE TBNAME = "_s + sql::text(table)
        + u" AND CMSKEY = 'C'"_s;
}

// True only when every name can stand in a statement as it is; an empty list is true.
bool allPlain(std::initializer_list<const QString *> names)
{
    for (const QString *name : names)
        if (!sql::isPlainIdentifier(*name))
            return false;
    return true;
}

// The lists in the log as the operator knows them: each item between brackets.
QString bracketed(const QStringList &items)
{
    QString text;
    for (const QString &item : items)
        text += u'[' + item + u']';
    return text;
}

// A custom-column name is only used when it can stand in a statement as it is.
bool acceptedName(Feedback &feedback, const QString &name, const QString &table)
{
    // Empty names pass here: build skips an empty COLNAME itself, and an empty FTBNAME only means
    // there is no lookup table to walk.
    if (name.isEmpty() || sql::isPlainIdentifier(name))
        return true;
    feedback.WriteLog(u"Warning: The column name "_s + name + u" of table "_s + table
        + u" is not a plain name and is left out"_s);
    return false;
}

} // namespace

// Leading and trailing blanks and letter case make no difference.
bool isCustomerOrganisation(const QString &OrganisationName)
{
    return upperCase(trimBlanks(OrganisationName)) == kCustomerOrganisation;
}

// Every PROJECT column with key type 'F' or 'X', except those that point to PROFILE, in column
// order; build reads COLNAME, FTBNAME, CMSTYPE and CMSKEY as columns 1 to 4.
QString projectColumnsStatement()
{
    return u"SELECT COLNAME, FTBNAME, CMSTYPE, CMSKEY FROM "_s + docsColumn()
        + u" WHERE CMSKEY IN ('F', 'X') AND TBNAME = 'PROJECT' AND FTBNAME <> 'PROFILE' "_s
          u"ORDER BY COLNAME"_s;
}

// Rows come ordered by CMSKEY, so a table's 'C' row comes before its 'F' and 'X' rows and build
// knows the key before it builds the join path of any further column. The customer search also
// admits 'F' keys that do not point to DOCSERVERS.
QString lookupColumnsStatement(const QString &lookupTable, bool customerSearch)
{
    const QString statement = u"SELECT COLNAME, FTBNAME, CMSTYPE, CMSKEY FROM "_s + docsColumn()
        + u" WHERE TBNAME = "_s + sql::text(lookupTable);
    if (customerSearch)
        return statement
            + u" AND (CMSKEY IN ('C', 'X') OR (CMSKEY = 'F' AND FTBNAME <> 'DOCSERVERS')) "_s
              u"ORDER BY CMSKEY"_s;
    return statement + u" AND CMSKEY IN ('C', 'X') ORDER BY CMSKEY"_s;
}

// --- CustomColumns --------------------------------------------------------------------------

CustomColumns::CustomColumns(const SqlContext &context, QString OrganisationName)
    : m_context(context)
    , m_organisationName(std::move(OrganisationName))
{
}

// Walks from row up through its ancestors. parentRow holds the parent's index plus one, so 0 ends
// the walk after a PROJECT column. E.g. row 5 with parentRow 3 checks row 5, then row 2, then row
// 2's parent.
bool CustomColumns::onPath(int row, const QString &table) const
{
    const QString wanted = upperCase(table);
    for (int r = row; r >= 0; r = m_rows.at(std::size_t(r)).parentRow - 1)
        if (upperCase(m_rows.at(std::size_t(r)).OwningTable) == wanted)
            return true;
    return false;
}

// Returns the error of the first catalogue query that cannot be read, leaving m_rows with what was
// gathered up to then; returns nullopt when every query was read.
std::optional<ErrorInfo> CustomColumns::build()
{
    Feedback &feedback = m_context.feedback;
    SqlRunner &sql = m_context.sql;
    m_rows.clear();

    // A failed catalogue query finds no columns (or no further columns of that lookup table):
    // the start-up goes on with what was found, as with a library that has none.
    const SqlResult columns = sql.query(projectColumnsStatement());
    if (columns.readFailed())
        return columns.error();
    for (const SqlRow &row : columns) {
        // Top-level rows belong to PROJECT, have no key column or join path yet, and have
        // parentRow 0.
        CustomColumn column { row.text(1), row.text(2), row.text(3), row.text(4), QString(),
            u"PROJECT"_s, QString(), 0 };
        if (!column.COLNAME.isEmpty() && acceptedName(feedback, column.COLNAME, column.OwningTable)
            && acceptedName(feedback, column.FTBNAME, column.OwningTable))
            m_rows.push_back(std::move(column));
    }

    const QString library
        = m_context.connection.Lib() ? m_context.connection.Lib()->Name() : QString();
    // Rows appended during the walk are walked too.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // A row's FTBNAME is the lookup table whose columns are read next; a row without one ends
        // its branch.
        const QString table = m_rows[i].FTBNAME;
        if (table.isEmpty())
            continue;
        const bool customerSearch
            = table == u"DIVISIONS"_s && isCustomerOrganisation(m_organisationName);
        if (customerSearch) {
            feedback.WriteLog(u"Using "_s + m_organisationName + u" search for DIVISIONS"_s);
            feedback.WriteLog(dashLine());
        }
        // A lookup table already on the path to this row gives its key, nothing further.
        const bool cycle = onPath(int(i), table);
        // Set from the table's 'C' row and used in the join path of each further column found
        // after it.
        QString key;
        const SqlResult lookups = sql.query(lookupColumnsStatement(table, customerSearch));
        if (lookups.readFailed())
            return lookups.error();
        for (const SqlRow &row : lookups) {
            const QString name = row.text(1);
            if (name.isEmpty() || !acceptedName(feedback, name, table))
                continue;
            // The key column is recorded on the row being walked, not added as a row of its own.
            if (row.text(4) == u"C"_s) {
                m_rows[i].KeyColumn = key = name;
                continue;
            }
            const QString lookup = row.text(2);
            if (cycle || !acceptedName(feedback, lookup, table))
                continue;
            m_rows[i].CMSKEY.clear();
            // The further column's join path is the link from its parent to this table's key. E.g.
            // a PROJECT column CLIENT whose lookup table CLIENTS has key CODE gives PROJECT.CLIENT
            // = CLIENTS.CODE. Its parentRow of i + 1 points back to the parent row.
            CustomColumn further { name, lookup, row.text(3), row.text(4), QString(), table,
                linkTag(m_rows[i].OwningTable + u'.' + m_rows[i].COLNAME + kLinkSeparator + table
                        + u'.' + key,
                    library),
                int(i) + 1 };
            m_rows.push_back(std::move(further));
        }
    }
    return std::nullopt;
}

// --- First level ----------------------------------------------------------------------------

QString columnNodeText(const QString &COLNAME)
{
    // E.g. CLIENT_CODE becomes [Client_code]; an empty name gives [].
    if (COLNAME.isEmpty())
        return u"[]"_s;
    return u'[' + upperCase(COLNAME.left(1)) + COLNAME.mid(1).toLower() + u']';
}

// The library node always gets the Groups and Users children first, each with a placeholder child
// to be filled when it is expanded, then one node for each shown column in m_rows order.
TreeNode libraryNode(const QString &libraryName, const std::vector<CustomColumn> &columns)
{
    TreeNode library { NodeKind::Library, libraryName, bracketTag(TagKind::Library, libraryName),
        NodeImage::ClosedCabinet, NodeImage::OpenCabinet, NodeColour::Blue, {} };
    library.children.push_back({ NodeKind::Groups, u"[Groups]"_s,
        bracketTag(TagKind::Groups, libraryName), NodeImage::TwoPeople, NodeImage::TwoPeople,
        NodeColour::Purple, { placeholderNode() } });
    library.children.push_back(
        { NodeKind::Users, u"[Users]"_s, bracketTag(TagKind::People, libraryName),
            NodeImage::OnePerson, NodeImage::OnePerson, NodeColour::Green, { placeholderNode() } });
    for (const CustomColumn &column : columns) {
        if (!column.shown())
            continue;
        QString tag = linkTag(column.OwningTable + u'.' + column.COLNAME + kLinkSeparator
                + column.FTBNAME + u'.' + column.KeyColumn,
            libraryName);
        QString placeholderTag;
        // For a further column, the node's own tag is its join path from the parent, and the
        // direct link to its lookup table moves to the placeholder child.
        if (!column.JoinPath.isEmpty()) {
            placeholderTag = tag;
            tag = column.JoinPath;
        }
        library.children.push_back(
            { NodeKind::Column, columnNodeText(column.COLNAME), tag, NodeImage::ClosedBinder,
                NodeImage::OpenBinder, NodeColour::DarkGrey, { placeholderNode(placeholderTag) } });
    }
    return library;
}

// A value node always has a placeholder child, so it can be expanded.
TreeNode valueNode(const QString &text, const QString &tag)
{
    return { NodeKind::Value, text, tag, NodeImage::ClosedBinder, NodeImage::OpenBinder,
        NodeColour::Red, { placeholderNode() } };
}

// --- Link chains ----------------------------------------------------------------------------

LinkChain collectLinkChain(const std::vector<LinkPathNode> &path)
{
    // path runs from the clicked node at the front towards the root, each next element being the
    // parent. Values are prepended, so they end up root-first, while links are appended
    // clicked-first.
    LinkChain chain;
    bool sameLink = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const LinkPathNode &node = path[i];
        const LinkPathNode *parent = i + 1 < path.size() ? &path[i + 1] : nullptr;
        if (node.isValue)
            chain.values.prepend(node.Text);
        // Only the text before the first colon of the tag is kept as the link, and a parent
        // carrying the same tag does not add it a second time.
        if (node.Tag.contains(kLinkSeparator) && !sameLink) {
            const qsizetype colon = node.Tag.indexOf(u':');
            chain.links.append(trimBlanks(colon >= 0 ? node.Tag.left(colon) : node.Tag));
            sameLink = parent && parent->Tag == node.Tag;
        }
        // The walk stops at the first parent whose tag is not a link, so the chain covers only the
        // link levels above the clicked node.
        if (!parent || !parent->Tag.contains(kLinkSeparator))
            break;
    }
    return chain;
}

// Splits at the first dot; a reference without a dot gives a default, empty reference.
ColumnReference splitReference(const QString &reference)
{
    const qsizetype dot = reference.indexOf(u'.');
    if (dot < 0)
        return {};
    return { trimBlanks(reference.left(dot)), trimBlanks(reference.mid(dot + 1)) };
}

// Two shapes. Without a filter value, it selects the rightTable rows whose SYSTEM_ID is used in
// leftColumn of leftTable. With one, it selects the code column of the rightTable rows whose
// leftColumn points at the leftTable row whose code equals the value. PROJECT rows count only with
// a zero or null PROFILE_ID. Any name that is not plain gives nullopt, and then no query is run.
std::optional<QString> valuesStatement(const ValuesQuery &q)
{
    QString statement;
    if (!q.filterValue) {
        if (!allPlain(
                { &q.rightColumn, &q.rightTable, &q.leftColumn, &q.leftTable, &q.rightCodeColumn }))
            return std::nullopt;
        statement = u"SELECT "_s + q.rightColumn + u" FROM "_s + sql::table(q.rightTable)
            + u" WHERE SYSTEM_ID IN (SELECT DISTINCT "_s + q.leftColumn + u" FROM "_s
            + sql::table(q.leftTable);
    } else {
        if (!allPlain({ &q.rightCodeColumn, &q.rightTable, &q.leftColumn, &q.leftTable,
                &q.leftCodeColumn }))
            return std::nullopt;
        statement = u"SELECT "_s + q.rightCodeColumn + u" FROM "_s + sql::table(q.rightTable)
            + u" WHERE "_s + q.leftColumn + u" IN (SELECT DISTINCT SYSTEM_ID FROM "_s
            + sql::table(q.leftTable) + u" WHERE "_s + q.leftCodeColumn + u" = "_s
            + sql::text(*q.filterValue);
    }
    // Only the filtered subquery already has a WHERE, so the profile condition joins it with AND
    // there and opens the clause otherwise.
    if (q.leftTable == u"PROJECT"_s)
        statement += (q.filterValue ? u" AND "_s : u" WHERE "_s)
            + u"(PROFILE_ID = 0 OR PROFILE_ID IS NULL)"_s;
    // Closes the subquery opened by IN (, before the conditions on the outer table.
    statement += u')';
    if (q.rightTable == u"PROJECT"_s)
        statement += u" AND (PROFILE_ID = 0 OR PROFILE_ID IS NULL)"_s;
    return statement + u" ORDER BY "_s + q.rightCodeColumn;
}

// Each link L.col = R.col adds col IN (SELECT SYSTEM_ID FROM R WHERE col = value, working from the
// last link to the first. The parentheses are all closed at the end, so each condition nests in
// the one before. E.g. two links give P WHERE a IN (SELECT ... WHERE x = 'v1' AND b IN (SELECT ...
// WHERE y = 'v2')), followed by the headsAList condition.
std::optional<QString> chainProjectsStatement(const LinkChain &chain)
{
    QString statement
        = u"SELECT P.DESCRIPTION, P.SYSTEM_ID FROM "_s + sql::table(u"PROJECT"_s) + u" P WHERE "_s;
    // Link k pairs with value k; each later condition is nested in the one before.
    int open = 0;
    for (qsizetype k = chain.links.size(); k >= 1; --k) {
        const QString &link = chain.links.at(k - 1);
        const qsizetype separator = link.indexOf(kLinkSeparator);
        if (separator < 0)
            continue;
        const ColumnReference left = splitReference(trimBlanks(link.left(separator)));
        const ColumnReference right
            = splitReference(trimBlanks(link.mid(separator + kLinkSeparator.size())));
        if (!allPlain({ &left.column, &right.table, &right.column }))
            return std::nullopt;
        if (open > 0)
            statement += u" AND "_s;
        statement += left.column + u" IN (SELECT SYSTEM_ID FROM "_s + sql::table(right.table)
            + u" WHERE "_s + right.column + u" = "_s + sql::text(chain.values.value(k - 1));
        ++open;
    }
    // With no usable link there is no statement, and projects adds no nodes.
    if (open == 0)
        return std::nullopt;
    return statement + QString(open, u')') + u" AND "_s + listsql::headsAList(u"P"_s)
        + u" ORDER BY P.DESCRIPTION"_s;
}

// --- GetCustomLink --------------------------------------------------------------------------

CustomLinkLoader::CustomLinkLoader(const SqlContext &context, QString OrganisationName)
    : m_context(context)
    , m_organisationName(std::move(OrganisationName))
{
}

QString CustomLinkLoader::libraryName() const
{
    return m_context.connection.Lib() ? m_context.connection.Lib()->Name() : QString();
}

// Three results: nullopt when the dictionary could not be read (load.failed is set and the caller
// stops); an empty string when the table or its code column is not a plain name or no code column
// is found; otherwise the column's name.
std::optional<QString> CustomLinkLoader::codeColumn(CustomLinkLoad &load, const QString &table)
{
    if (!sql::isPlainIdentifier(table))
        return QString();
    const SqlLookup<QString> column = m_context.sql.firstText(codeColumnStatement(table));
    if (column.readFailed) {
        trapped(load, column.error);
        return std::nullopt;
    }
    if (!column.ok) {
        unreadDictionary(load);
        return std::nullopt;
    }
    return sql::isPlainIdentifier(column.value.value_or(QString())) ? *column.value : QString();
}

// A data dictionary that could not be read decides nothing: the node is loaded again later
// instead of showing another table's level or the projects in place of a drill-down.
void CustomLinkLoader::unreadDictionary(CustomLinkLoad &load)
{
    Feedback &feedback = m_context.feedback;
    feedback.WriteLog(u"Error: Unable to read DOCSCOLUMN in library "_s + libraryName()
        + u" - the item is not loaded"_s);
    feedback.WriteLog(dashLine());
    load.failed = true;
}

void CustomLinkLoader::trapped(CustomLinkLoad &load, const ErrorInfo &error)
{
    Feedback &feedback = m_context.feedback;
    feedback.WriteLog(u"Error: Unable to process this item."_s);
    feedback.ReportError(error);
    load.failed = true;
}

// The front of path is the node being expanded, and ls is its tag text. A tag holding the link
// separator lists the values across that link. A single TABLE.COLUMN either lists projects (for
// PEOPLE, GROUPS, or a table without exactly one referring link) or drills into the one referring
// table and gives the load a newTag for that step. Any exception ends as load.failed.
CustomLinkLoad CustomLinkLoader::GetCustomLink(
    const std::vector<LinkPathNode> &path, const QString &ls)
{
    Feedback &feedback = m_context.feedback;
    SqlRunner &sql = m_context.sql;
    CustomLinkLoad load;
    try {
        if (path.empty() || ls.isEmpty()) {
            feedback.ShowMessage(u"Error: Unable to get the custom link information."_s,
                MessageStyle::Exclamation, feedback.AppTitle());
            return load;
        }
        const LinkPathNode &node = path.front();

        if (const qsizetype separator = ls.indexOf(kLinkSeparator); separator >= 0) {
            feedback.WriteLog(u"Processing custom link "_s + ls);
            feedback.WriteLog(equalsLine());
            const ColumnReference left = splitReference(trimBlanks(ls.left(separator)));
            const ColumnReference right
                = splitReference(trimBlanks(ls.mid(separator + kLinkSeparator.size())));
            values(load, { left.table, left.column, right.table, right.column, {}, {}, {} });
            return load;
        }

        feedback.WriteLog(u"Building custom link "_s + ls);
        feedback.WriteLog(equalsLine());
        if (!ls.contains(u'.')) {
            feedback.WriteLog(
                u"Error: Unable to process the "_s + node.Text + u" item ("_s + node.Tag + u")"_s);
            feedback.WriteLog(dashLine());
            return load;
        }
        const ColumnReference single = splitReference(ls);
        const QString leftTable = single.table;
        if (leftTable == u"PEOPLE"_s || leftTable == u"GROUPS"_s) {
            projects(load, path, leftTable);
            return load;
        }

        feedback.WriteLog(u"Looking for foreign links to the "_s + leftTable + u" table"_s);
        feedback.WriteLog(dashLine());
        const bool customerSearch = leftTable == u"DEPARTMENTS"_s
            && upperCase(m_organisationName) == kCustomerOrganisation;
        if (customerSearch) {
            feedback.WriteLog(u"Using "_s + m_organisationName + u" search for DEPARTMENTS"_s);
            feedback.WriteLog(dashLine());
        }
        QString leftColumn;
        QString rightTable;
        const SqlResult links = sql.query(foreignLinksStatement(leftTable, customerSearch));
        // The row count decides before any row is read: exactly one link drills down, while zero
        // or several fall through to projects.
        const bool oneLink = links.rowCount() == 1;
        // Only a single link's row is read: several links are only counted.
        if (oneLink && links.readFailed()) {
            trapped(load, links.error());
            return load;
        }
        // A result that is false without a read failure is taken as an unreadable dictionary.
        if (!links && !links.readFailed()) {
            unreadDictionary(load);
            return load;
        }
        if (oneLink && !links.row(0).text(1).isEmpty()) {
            leftColumn = links.row(0).text(1);
            rightTable = links.row(0).text(2);
        }
        if (!oneLink) {
            feedback.WriteLog(u"No foreign links identified for "_s + leftTable
                + u" - looking for Projects now"_s);
            feedback.WriteLog(dashLine());
            projects(load, path, leftTable);
            return load;
        }
        if (!sql::isPlainIdentifier(rightTable) || !sql::isPlainIdentifier(leftColumn)) {
            feedback.WriteLog(u"No more foreign links identified for "_s + leftTable
                + u" - looking for Projects now"_s);
            feedback.WriteLog(dashLine());
            projects(load, path, leftTable);
            return load;
        }

        // Drill down: exactly one table refers to the clicked value's table.
        feedback.WriteLog(
            u"Identifying the link column from "_s + rightTable + u" to "_s + leftTable);
        feedback.WriteLog(dashLine());
        const SqlResult linkColumns = sql.query(linkColumnStatement(rightTable, leftTable));
        if (linkColumns.readFailed()) {
            trapped(load, linkColumns.error());
            return load;
        }
        if (!linkColumns) {
            unreadDictionary(load);
            return load;
        }
        // With several link columns the last plain one wins; with none, the column from the
        // foreign-link row stays.
        for (const SqlRow &row : linkColumns) {
            const QString column = row.text(1);
            if (sql::isPlainIdentifier(column))
                leftColumn = column;
        }
        const std::optional<QString> leftCode = codeColumn(load, leftTable);
        if (!leftCode)
            return load;
        // The tag of the drill-down level links the referring column of rightTable to the clicked
        // table's column.
        load.newTag = linkTag(
            rightTable + u'.' + leftColumn + kLinkSeparator + leftTable + u'.' + single.column,
            libraryName());
        feedback.WriteLog(
            u"Where Clause: [ WHERE "_s + *leftCode + u" = "_s + sql::text(node.Text) + u"]"_s);
        feedback.WriteLog(dashLine());
        // Filtered by the clicked node's text against the clicked table's code column.
        values(load, { leftTable, leftColumn, rightTable, QString(), {}, *leftCode, node.Text });
    } catch (...) {
        trapped(load, TrappedError());
    }
    return load;
}

// Looks up the right table's code column first; an unreadable dictionary ends the load with failed
// set. load.result is set only when rows came back, so an empty or skipped query leaves the node
// without a result.
void CustomLinkLoader::values(CustomLinkLoad &load, ValuesQuery query)
{
    Feedback &feedback = m_context.feedback;
    const std::optional<QString> rightCode = codeColumn(load, query.rightTable);
    if (!rightCode)
        return;
    query.rightCodeColumn = *rightCode;
    feedback.WriteLog(u"Looking for the "_s + query.leftColumn + u" values in "_s + query.rightTable
        + u" that match the link to "_s + query.leftTable);
    feedback.WriteLog(dashLine());

    const QString library = libraryName();
    // Value nodes are tagged with the column their text was read from: the code column when
    // filtered, the right column otherwise.
    const QString shownColumn = query.filterValue ? query.rightCodeColumn : query.rightColumn;
    qint32 rows = 0;
    if (const std::optional<QString> statement = valuesStatement(query)) {
        // A failed query counts no value, and the node is loaded again later.
        const SqlResult values = m_context.sql.query(*statement);
        if (values.readFailed()) {
            trapped(load, values.error());
            return;
        }
        // A result that is false without a read failure marks the load failed, with no rows
        // counted.
        if (!values)
            load.failed = true;
        else
            rows = values.rowCount();
        // Empty values get no node but still count in rows, and so in the logged total.
        for (const SqlRow &row : values) {
            const QString value = row.text(1);
            if (!value.isEmpty())
                load.nodes.push_back(
                    valueNode(value, linkTag(query.rightTable + u'.' + shownColumn, library)));
        }
    }
    feedback.WriteLog(u"There are "_s + formatWhole(qint64(rows)) + u" value(s) in "_s
        + query.rightTable + u" that match the link to "_s + query.leftTable + u" in library "_s
        + library);
    feedback.WriteLog(dashLine());
    if (rows != 0)
        load.result = true;
}

// Builds the nested statement from the chain of link tags and clicked values above the node. It
// adds one project node per row with a non-blank description, carrying the row's SYSTEM_ID. An
// empty leftTable, or a chain with no usable link, adds nothing and sets no failure.
void CustomLinkLoader::projects(
    CustomLinkLoad &load, const std::vector<LinkPathNode> &path, const QString &leftTable)
{
    Feedback &feedback = m_context.feedback;
    const LinkPathNode &node = path.front();
    if (leftTable.isEmpty()) {
        feedback.WriteLog(u"Warning: Unable to complete processing the "_s + node.Text
            + u" item ("_s + node.Tag + u")"_s);
        return;
    }
    feedback.WriteLog(
        u"Parsing the tags for "_s + node.Text + u" in preparation for fetching its projects"_s);
    feedback.WriteLog(dashLine());
    const LinkChain chain = collectLinkChain(path);
    feedback.WriteLog(u"The tag for "_s + node.Text + u" parses to "_s + bracketed(chain.links));
    feedback.WriteLog(dashLine());
    feedback.WriteLog(u"The items parse to "_s + bracketed(chain.values));
    feedback.WriteLog(dashLine());

    const std::optional<QString> statement = chainProjectsStatement(chain);
    if (!statement)
        return;
    const SqlResult rows = m_context.sql.query(*statement);
    if (rows.readFailed()) {
        trapped(load, rows.error());
        return;
    }
    if (!rows)
        load.failed = true;
    for (const SqlRow &row : rows) {
        const QString text = row.text(1);
        if (!trimBlanks(text).isEmpty())
            load.nodes.push_back(
                listedNode(ProjectListKind::Projects, text, qint64(row.number(2))));
    }
}

} // namespace tarnwell
