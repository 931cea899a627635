#pragma once

// The custom columns of the project table that point to lookup tables, the library tree's first
// level built from them, and the loading of lookup values and of the projects found through them.
// Every table and column name read from the library's data dictionary is accepted only as a plain
// identifier before it is written into a statement.

#include "conversion/tree_model.h"
#include "services/dm_context.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarnwell {

// One row of CustomColumns (columns 1 to 7 of the table).
struct CustomColumn {
    QString COLNAME; // 1
    QString FTBNAME; // 2: the lookup table the column points to (may be empty)
    QString CMSTYPE; // 3
    QString CMSKEY; // 4: "F" or "X"; emptied when the lookup table has further columns
    QString KeyColumn; // 5: the lookup table's code column ("C")
    QString OwningTable; // 6: "PROJECT", or the lookup table whose column it is
    QString JoinPath; // 7: how a lookup table's column is reached; empty for PROJECT's columns
    // The row whose lookup table this column belongs to (1-based; 0 for PROJECT's columns).
    int parentRow = 0;

    bool shown() const { return !CMSKEY.isEmpty(); }
    bool operator==(const CustomColumn &) const = default;
};

// The organisation whose installation searches DIVISIONS (and DEPARTMENTS) with its own rules.
bool isCustomerOrganisation(const QString &OrganisationName);

// Statements of the custom-column walk.
QString projectColumnsStatement();
QString lookupColumnsStatement(const QString &lookupTable, bool customerSearch);

// CustomColumns: built once at start-up from the current library, never changed afterwards.
class CustomColumns {
public:
    CustomColumns(const SqlContext &context, QString OrganisationName);

    // Finds the project table's lookup columns and walks each lookup table to its key and further
    // columns. The walk does not follow a lookup table that is already on the path that led to it.
    // The SQL object's error when a row could not be read.
    std::optional<ErrorInfo> build();

    const std::vector<CustomColumn> &rows() const { return m_rows; }
    int CustomColumnCount() const { return int(m_rows.size()); }
    const QString &OrganisationName() const { return m_organisationName; }

private:
    bool onPath(int row, const QString &table) const;

    SqlContext m_context;
    QString m_organisationName;
    std::vector<CustomColumn> m_rows;
};

// The column node's text: "[", the name with its first letter upper-case and the rest lower-case,
// "]".
QString columnNodeText(const QString &COLNAME);

// A library's first-level node with its groups and users nodes and one column node per shown
// custom column, each with its placeholder.
TreeNode libraryNode(const QString &libraryName, const std::vector<CustomColumn> &columns);

// A lookup value under a column or value node: red, with its placeholder.
TreeNode valueNode(const QString &text, const QString &tag);

// One node on the way from a clicked value node up to the root, the clicked node first.
struct LinkPathNode {
    QString Text;
    QString Tag;
    bool isValue = false; // a lookup value (not a column, library or other node)
};

// The links and values collected from the clicked value node upward: the links nearest first, the
// values topmost first. Carried as lists, so a value holding "[" or "]" stays one value.
struct LinkChain {
    QStringList links;
    QStringList values;
};
LinkChain collectLinkChain(const std::vector<LinkPathNode> &path);

// The parts of a link expression "TABLE.COLUMN = TABLE.COLUMN" or "TABLE.COLUMN".
struct ColumnReference {
    QString table;
    QString column;
};
ColumnReference splitReference(const QString &reference);

// What the lookup-values statement is made of.
struct ValuesQuery {
    QString leftTable;
    QString leftColumn;
    QString rightTable;
    QString rightColumn;
    QString rightCodeColumn;
    QString leftCodeColumn; // with a drill-down filter only
    std::optional<QString> filterValue; // the clicked value of a drill-down
};
// Empty when a name is missing or not a plain identifier.
std::optional<QString> valuesStatement(const ValuesQuery &query);
// The unconverted top-level projects matching the chain; empty when it has no usable link.
std::optional<QString> chainProjectsStatement(const LinkChain &chain);

// GetCustomLink: loads the children of a column or value node in the current library (the caller
// has made the node's library current). `newTag` is set when the clicked value node's tag is
// rewritten to the link of the table that refers to it.
struct CustomLinkLoad : NodeLoad {
    std::optional<QString> newTag;
};

class CustomLinkLoader {
public:
    CustomLinkLoader(const SqlContext &context, QString OrganisationName);

    CustomLinkLoad GetCustomLink(const std::vector<LinkPathNode> &path, const QString &ls);

private:
    void values(CustomLinkLoad &load, ValuesQuery query);
    void projects(
        CustomLinkLoad &load, const std::vector<LinkPathNode> &path, const QString &leftTable);
    // The table's code column ("" when it has none); nothing when the dictionary could not be
    // read, which fails the load.
    std::optional<QString> codeColumn(CustomLinkLoad &load, const QString &table);
    void unreadDictionary(CustomLinkLoad &load);
    // Reports the error that stops the load, a DM object's raise or the SQL object's error when a
    // read failed, and fails the load.
    void trapped(CustomLinkLoad &load, const ErrorInfo &error);
    QString libraryName() const;

    SqlContext m_context;
    QString m_organisationName;
};

} // namespace tarnwell
