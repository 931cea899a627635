#pragma once

// A DM installation with a logged-in DM session for tests of the DM objects: a SQL Server kind
// library MAINLIB (owner DOCSADM, primary and current) and an Oracle kind library ORALIB (owner
// ORAADM), the operator OPERATOR holding every folder right, a fixed clock, and small helpers
// that add users, groups, documents and policies straight into a library.

#include "common/dm_fixture.h"
#include "dm/clock.h"
#include "dm/dm_objects.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace dmtest {

inline const QString mainLib = QStringLiteral("MAINLIB");
inline const QString oraLib = QStringLiteral("ORALIB");

// The owner-qualified name of a table in one of the two libraries, for direct SQL.
QString table(const QString &library, const char *name);

class DmObjectsFixture {
public:
    // `uniqueNames`: the value of "DOCSParms.UniqueDocNames" in both libraries.
    explicit DmObjectsFixture(bool uniqueNames = false);
    ~DmObjectsFixture();

    DmFixture dm;
    dm::FixedClock clock;
    std::shared_ptr<dm::DMApplication> app;

    std::shared_ptr<dm::DMLibrary> library(const QString &name) const;

    // Rows straight into a library: a user (with its PEOPLE.SYSTEM_ID returned), a group, a
    // document profile of that author, a SECURITY row, a policy row.
    qint32 addUser(const QString &library, const QString &userId);
    qint32 addGroup(const QString &library, const QString &groupId);
    // `docNumber` 0: the DOCNUMBER is the SYSTEM_ID, as DM numbers them by default.
    qint32 addDocument(
        const QString &library, const QString &name, qint32 author, qint32 docNumber = 0);
    void addSecurity(const QString &library, qint32 thing, qint32 personOrGroup, qint32 rights);
    void setPolicy(
        const QString &library, const QString &name, qint32 value, const QString &text = {});
    // The PROFILE.SYSTEM_ID of a document number.
    qint32 systemId(const QString &library, qint32 docNumber);

    // A new folder of that name, saved; fails the test when the save fails.
    std::shared_ptr<dm::DMFolder> newFolder(const QString &library, const QString &name);
};

} // namespace dmtest
