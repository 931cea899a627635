#pragma once

// The engine harness for folder creation, filing and workspaces: the feedback harness's fixed
// clock for the tool and the DM objects alike (so "today" is the same day on both sides), and
// helpers for custom columns, projects, and the security rows and folder items read back.

#include "common/folder_engine_fixture.h"
#include "common/project_fixture.h"
#include "dm/clock.h"
#include "dm/dm_objects.h"

#include <QStringList>
#include <stdexcept>

namespace tarnwell::testing {

inline const QString kMain = QStringLiteral("MAINLIB");
inline const QString kOracle = QStringLiteral("ORALIB");

class FolderHarness : public EngineHarness {
public:
    FolderHarness() { ::dm::setClock(&h.feedback.clock); }
    ~FolderHarness() { ::dm::setClock(nullptr); }

    // Restarts the DM session with the libraries demanding unique document names.
    void requireUniqueNames()
    {
        for (const QString &library : { kMain, kOracle })
            h.setLibraryProperty(library, QStringLiteral("DOCSParms.UniqueDocNames"), true);
        ::dm::faults::reset();
        // The new login's objects replace the old ones, whose server is gone.
        h.session.dm.ShutDown();
        if (!h.start())
            throw std::runtime_error("the DM session did not restart");
    }

    qint32 peopleId(const QString &library, const QString &userId)
    {
        return value(library,
            QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE USER_ID = ?1")
                .arg(table(library, "PEOPLE")),
            { userId })
            .toInt();
    }
    using EngineHarness::addDocument;
    // A document of the operator, not secured; its DOCNUMBER.
    qint32 addDocument(const QString &library, const QString &name)
    {
        return addDocument(library, name, peopleId(library, QStringLiteral("OPERATOR")));
    }
    // A custom column that PROJECT and PROFILE share.
    void addCustomColumn(const QString &library, const QString &column, int cmsType)
    {
        dmtest::ProjectFixture(h.dm, library).customColumn(column, cmsType);
    }
    // A project row with custom column values (column name -> value); its SYSTEM_ID.
    qint32 addProject(const QString &library, const QString &name,
        const QList<std::pair<QString, QVariant>> &values = {})
    {
        const qint32 id = nextKey(library);
        QStringList columns { QStringLiteral("SYSTEM_ID"), QStringLiteral("DESCRIPTION") };
        QStringList marks { QStringLiteral("?1"), QStringLiteral("?2") };
        QVariantList params { id, name };
        for (const auto &[column, v] : values) {
            columns << column;
            params << v;
            marks << QStringLiteral("?%1").arg(params.size());
        }
        rows(library,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table(library, "PROJECT"), columns.join(u','), marks.join(u',')),
            params);
        return id;
    }

    // The security rows of a profile as "PERSONORGROUP:ACCESSRIGHTS", sorted.
    QStringList security(const QString &library, qint32 docNumber)
    {
        QStringList result;
        for (const QVariantList &row : rows(library,
                 QStringLiteral("SELECT s.PERSONORGROUP, s.ACCESSRIGHTS FROM %1 s JOIN %2 p ON "
                                "p.SYSTEM_ID = s.THING WHERE p.DOCNUMBER = ?1")
                     .arg(table(library, "SECURITY"), table(library, "PROFILE")),
                 { docNumber }))
            result << QStringLiteral("%1:%2").arg(row[0].toInt()).arg(row[1].toInt());
        result.sort();
        return result;
    }
    // The folder items under a parent as "DOCNUMBER:NODE_TYPE:DISPLAYNAME", in chain order of
    // their rows' SYSTEM_ID.
    QStringList items(const QString &library, qint32 parent)
    {
        QStringList result;
        for (const QVariantList &row : rows(library,
                 QStringLiteral("SELECT DOCNUMBER, NODE_TYPE, DISPLAYNAME FROM %1 WHERE PARENT = "
                                "?1 ORDER BY SYSTEM_ID")
                     .arg(table(library, "FOLDER_ITEM")),
                 { parent }))
            result << QStringLiteral("%1:%2:%3")
                          .arg(row[0].toInt())
                          .arg(row[1].toString(), row[2].toString());
        return result;
    }
    qint32 count(const QString &library, const QString &sql, const QVariantList &params = {})
    {
        return value(library, sql, params).toInt();
    }
    // How many folder profiles of that name (any case) the library holds.
    qint32 foldersNamed(const QString &library, const QString &name)
    {
        return count(library,
            QStringLiteral("SELECT COUNT(*) FROM %1 p JOIN %2 f ON f.DOCNUMBER = p.DOCNUMBER "
                           "WHERE upper(p.DOCNAME) = upper(?1)")
                .arg(table(library, "PROFILE"), table(library, "FOLDER")),
            { name });
    }
};

} // namespace tarnwell::testing
