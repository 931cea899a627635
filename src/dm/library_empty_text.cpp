// Oracle stores an empty text as NULL, whoever writes it: a statement of the SQL object, the DM
// objects, dm-admin or a trigger. On Oracle libraries every table carries two triggers of the
// stand-in that turn the empty texts of a new or changed row into NULL, so that "X <> 'A'" or
// "X IS NULL" select the rows Oracle would.

#include "dm/library_database.h"
#include "dm/sql_tokens.h"

#include <QHash>
#include <QSet>

namespace dm {

namespace {

constexpr const char triggerPrefix[] = "STANDIN_EMPTY_TEXT_";

struct TextTable {
    QString table;
    QStringList columns; // text columns, quoted
};

// The two triggers of a table: name -> body (what follows the trigger's name).
QHash<QString, QString> triggersFor(const TextTable &t)
{
    QStringList empty, nulls;
    for (const QString &c : t.columns) {
        empty << QStringLiteral("NEW.%1 = ''").arg(c);
        nulls << QStringLiteral("%1 = NULLIF(%1, '')").arg(c);
    }
    const QString table = sql::quotedName(t.table);
    const QString action
        = QStringLiteral("FOR EACH ROW WHEN %1 BEGIN UPDATE %2 SET %3 WHERE rowid "
                         "= NEW.rowid; END")
              .arg(empty.join(QLatin1String(" OR ")), table, nulls.join(QLatin1String(", ")));
    return {
        { QLatin1String(triggerPrefix) + QStringLiteral("I_") + t.table,
            QStringLiteral("AFTER INSERT ON %1 %2").arg(table, action) },
        { QLatin1String(triggerPrefix) + QStringLiteral("U_") + t.table,
            QStringLiteral("AFTER UPDATE OF %1 ON %2 %3")
                .arg(t.columns.join(QLatin1String(", ")), table, action) },
    };
}

} // namespace

bool LibraryDatabase::refreshEmptyTextRules(QString *error)
{
    if (isTransactSql(m_config.dialect))
        return true;
    std::vector<QVariantList> rows;
    if (!query(QStringLiteral("SELECT name FROM %1.sqlite_schema WHERE type = 'table' AND name "
                              "NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND sql NOT LIKE '%WITHOUT "
                              "ROWID%' ORDER BY name")
                   .arg(m_schema),
            {}, &rows, error))
        return false;
    std::vector<TextTable> tables;
    for (const QVariantList &row : rows) {
        TextTable t { row[0].toString(), {} };
        std::vector<QVariantList> columns;
        // The columns of text affinity, whichever name their type has (TEXT, VARCHAR2, CLOB ...).
        if (!query(QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2) WHERE upper(type) "
                                  "LIKE '%CHAR%' OR upper(type) LIKE '%CLOB%' OR upper(type) LIKE "
                                  "'%TEXT%' ORDER BY cid"),
                { t.table, m_config.owner }, &columns, error))
            return false;
        for (const QVariantList &c : columns)
            t.columns << sql::quotedName(c[0].toString());
        if (!t.columns.isEmpty())
            tables.push_back(std::move(t));
    }
    rows.clear();
    if (!query(QStringLiteral("SELECT name, sql FROM %1.sqlite_schema WHERE type = 'trigger' AND "
                              "name LIKE 'STANDIN\\_EMPTY\\_TEXT\\_%' ESCAPE '\\'")
                   .arg(m_schema),
            {}, &rows, error))
        return false;
    QHash<QString, QString> existing;
    for (const QVariantList &row : rows)
        existing.insert(row[0].toString(), row[1].toString());

    QStringList changes;
    QSet<QString> wanted;
    for (const TextTable &t : tables) {
        bool changed = false;
        const QHash<QString, QString> triggers = triggersFor(t);
        for (auto it = triggers.constBegin(); it != triggers.constEnd(); ++it) {
            wanted.insert(it.key());
            const auto old = existing.constFind(it.key());
            if (old != existing.constEnd() && old->endsWith(it.value()))
                continue;
            if (old != existing.constEnd())
                changes << QStringLiteral("DROP TRIGGER %1.%2")
                               .arg(m_schema, sql::quotedName(it.key()));
            changes << QStringLiteral("CREATE TRIGGER %1.%2 %3")
                           .arg(m_schema, sql::quotedName(it.key()), it.value());
            changed = true;
        }
        if (changed) {
            // Rows written before the table had its triggers.
            QStringList empty, nulls;
            for (const QString &c : t.columns) {
                empty << QStringLiteral("%1 = ''").arg(c);
                nulls << QStringLiteral("%1 = NULLIF(%1, '')").arg(c);
            }
            changes << QStringLiteral("UPDATE %1.%2 SET %3 WHERE %4")
                           .arg(m_schema, sql::quotedName(t.table), nulls.join(QLatin1String(", ")),
                               empty.join(QLatin1String(" OR ")));
        }
    }
    for (auto it = existing.constBegin(); it != existing.constEnd(); ++it) {
        if (!wanted.contains(it.key()))
            changes
                << QStringLiteral("DROP TRIGGER %1.%2").arg(m_schema, sql::quotedName(it.key()));
    }
    if (changes.isEmpty())
        return true;
    changes.prepend(QStringLiteral("SAVEPOINT dm_empty_text"));
    changes << QStringLiteral("RELEASE dm_empty_text");
    if (!exec(changes.join(QLatin1String(";\n")), error)) {
        exec(QStringLiteral("ROLLBACK TO dm_empty_text; RELEASE dm_empty_text"));
        return false;
    }
    return true;
}

} // namespace dm
