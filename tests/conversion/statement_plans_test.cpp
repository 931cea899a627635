// The statements a conversion sends, recorded on a demo library of realistic shape and read back
// through EXPLAIN QUERY PLAN: each one reaches the rows of a large table (folder items, profiles,
// security rows, projects ...) through an index that starts from the row it is about, so its cost
// does not grow with the library.

#include "common/demo_conversion.h"
#include "common/dm_fixture.h"
#include "dm/installation.h"
#include "dm/library_database.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// The tables that grow with a library, each with the columns that name the rows a statement is
// about: a look-up by any of them reads a few rows, whatever the size of the table. (SYSTEM_ID,
// the key, and rowid are such a column of every table.)
const QHash<QString, QStringList> &largeTables()
{
    static const QHash<QString, QStringList> tables {
        { "FOLDER_ITEM", { "PARENT", "DOCNUMBER" } },
        { "PROFILE", { "DOCNUMBER", "DOCNAME", "<expr>" } }, // <expr>: upper(DOCNAME)
        { "FOLDER", { "DOCNUMBER" } },
        { "SECURITY", { "THING", "PERSONORGROUP" } },
        { "PROJECT", { "PROFILE_ID" } },
        { "PROJECT_COMPONENTS", { "PROJECT_ID", "LINK" } },
        { "ACTIVITYLOG", { "DOCNUMBER" } },
        { "ROOT_OBJECT", { "DOCNUMBER" } },
        { "PEOPLE", { "USER_ID" } },
        { "GROUPS", { "GROUP_ID" } },
        { "PEOPLEGROUPS", { "PEOPLE_SYSTEM_ID" } },
        { "REGISTRY", { "ENTITYID" } },
    };
    return tables;
}

// The large table a name in a plan line stands for (an alias of the statement or the table's
// own, owner-qualified name); empty for any other.
QString largeTable(const QString &name, const QString &statement)
{
    const QString bare = name.section(u'.', -1);
    if (largeTables().contains(bare.toUpper()))
        return bare.toUpper();
    for (const QString &table : largeTables().keys()) {
        const QRegularExpression aliased(QStringLiteral("\\b%1\"?\\s+(AS\\s+)?\"?%2\\b")
                                             .arg(table, QRegularExpression::escape(name)),
            QRegularExpression::CaseInsensitiveOption);
        if (aliased.match(statement).hasMatch())
            return table;
    }
    return {};
}

// Why a plan line walks a large table; empty when it does not. A scan reads every row (or every
// entry of an index); a search is a walk unless its index constraint names a row-identifying
// column; an automatic index is built by a scan.
QString walk(const QString &detail, const QString &statement)
{
    static const QRegularExpression scan(QStringLiteral("^SCAN (\\S+)"));
    static const QRegularExpression search(
        QStringLiteral("^SEARCH (\\S+) USING (AUTOMATIC )?(COVERING )?(INDEX \\S+|INTEGER PRIMARY "
                       "KEY|PRIMARY KEY|INDEX) ?(\\((.*)\\))?"));
    if (const auto m = scan.match(detail); m.hasMatch()) {
        const QString table = largeTable(m.captured(1), statement);
        return table.isEmpty() ? QString() : QStringLiteral("a scan of ") + table;
    }
    const auto m = search.match(detail);
    if (!m.hasMatch())
        return {};
    const QString table = largeTable(m.captured(1), statement);
    if (table.isEmpty())
        return {};
    if (!m.captured(2).isEmpty())
        return QStringLiteral("an automatic index on ") + table;
    static const QRegularExpression column(QStringLiteral("([A-Za-z_<>]+)[=<>]"));
    for (auto c = column.globalMatch(m.captured(6)); c.hasNext();)
        if (const QString name = c.next().captured(1); name == QLatin1String("rowid")
            || name == QLatin1String("SYSTEM_ID")
            || largeTables().value(table).contains(name, Qt::CaseInsensitive))
            return {};
    return QStringLiteral("a walk over ") + table;
}

// Walks the statements ask for themselves, whatever the indexes: the list of every public folder
// (the walk is the result), and the folder items an owner's unfiled root folder must not be among,
// which SQLite gathers in full before it compares (once per owner whose folder exists).
bool askedFor(const QString &why, const QString &statement)
{
    static const QRegularExpression publicFolders(
        QStringLiteral("^SELECT DISPLAYNAME, DOCNUMBER FROM \\S+ROOT_OBJECT WHERE NODE_TYPE = 'F' "
                       "ORDER BY DISPLAYNAME"));
    static const QRegularExpression filedFolders(
        QStringLiteral("NOT IN \\(SELECT DOCNUMBER FROM \\S+FOLDER_ITEM WHERE NODE_TYPE = 'F' AND "
                       "LIBRARY = "));
    // The highest document number, read from the end of the DOCNUMBER index (one entry), which the
    // plan shows as a search without a constraint.
    static const QRegularExpression highestNumber(
        QStringLiteral("^SELECT MAX\\(DOCNUMBER\\) FROM \\S+PROFILE$"));
    return (why.endsWith(QLatin1String("ROOT_OBJECT")) && publicFolders.match(statement).hasMatch())
        || (why.endsWith(QLatin1String("FOLDER_ITEM")) && filedFolders.match(statement).hasMatch())
        || (why.startsWith(QLatin1String("a walk over "))
            && highestNumber.match(statement).hasMatch());
}

int recordStatement(unsigned, void *statements, void *, void *text)
{
    const char *sql = static_cast<const char *>(text);
    if (sql && !(sql[0] == '-' && sql[1] == '-')) // not a trigger's body
        static_cast<QSet<QByteArray> *>(statements)->insert(QByteArray(sql));
    return 0;
}

TEST(StatementPlans, NoStatementOfAConversionWalksALargeTable)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("dm"));
    const dmtest::ToolRun made = dmtest::runDmAdmin(
        { "demo", folder, "--projects", "120", "--documents-per-project", "3", "--seed", "22" },
        300000);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    std::map<QString, QSet<QByteArray>> statements; // by library
    QString error;
    const auto run = dmtest::convertEveryProject(
        folder, false,
        [&](const QString &library, sqlite3 *connection) {
            sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, recordStatement, &statements[library]);
        },
        &error);
    ASSERT_TRUE(run) << error.toStdString();
    ASSERT_GT(run->added, 100);

    const auto installation = dm::Installation::load(folder);
    ASSERT_TRUE(installation);
    int explained = 0;
    for (const auto &[library, texts] : statements) {
        const dm::LibraryConfig *config = installation->library(library);
        ASSERT_TRUE(config);
        auto db = dm::LibraryDatabase::open(installation->libraryPath(*config), *config, &error);
        ASSERT_TRUE(db) << error.toStdString();
        QSet<QString> reported; // one failure per plan line and shape of statement
        for (const QByteArray &text : texts) {
            const QString statement = QString::fromUtf8(text);
            std::vector<QVariantList> plan;
            if (!db->query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement, {}, &plan, &error)) {
                ADD_FAILURE() << error.toStdString() << "\n" << text.toStdString();
                continue;
            }
            ++explained;
            for (const QVariantList &line : plan) {
                const QString detail = line.value(3).toString();
                const QString why = walk(detail, statement);
                if (why.isEmpty() || askedFor(why, statement))
                    continue;
                static const QRegularExpression value(QStringLiteral("\\b\\d+\\b|'[^']*'"));
                const QString shape = detail + QString(statement).remove(value);
                if (reported.contains(shape))
                    continue;
                reported.insert(shape);
                ADD_FAILURE() << library.toStdString() << ": " << why.toStdString() << " ("
                              << detail.toStdString() << ")\n  " << text.toStdString();
            }
        }
    }
    EXPECT_GT(explained, 100);
}

} // namespace
