#pragma once

// Legacy projects written straight into a test library: people, groups, projects, their
// components and trustees, with SYSTEM_IDs from the library's own key sequence.
//
//   dmtest::ProjectFixture p(h.dm, u"MAINLIB"_s);
//   const qint32 jsmith = p.person(u"JSMITH"_s);
//   const qint32 top = p.project(u"Smith v Jones"_s);
//   const qint32 sub = p.project(u"Pleadings"_s);
//   p.component(top, sub);
//   p.grant(top, jsmith, 255);

#include "common/dm_fixture.h"

#include <ostream>
#include <vector>

namespace dmtest {

// Both kinds of library the lists and the tree are read from: SQL Server (DOCSADM, case-blind
// text) and Oracle (SCOTT).
std::vector<LibrarySpec> libraryKinds();
// Names the library in test output.
void PrintTo(const LibrarySpec &spec, std::ostream *out);

class ProjectFixture {
public:
    ProjectFixture(DmFixture &dm, QString library);

    qint32 person(const QString &userId);
    qint32 group(const QString &groupId, int univAccess = 0);
    void member(qint32 person, qint32 group);
    // An unconverted project, or one converted to the folder with that PROFILE_ID.
    qint32 project(const QString &name, qint32 profileId = 0);
    // A project with PROFILE_ID NULL (unconverted too).
    qint32 projectWithoutProfile(const QString &name);
    // Makes `child` a sub-project of `parent` through a component row of the given library (0 =
    // this library); the component's DESCRIPTION is the child's name unless one is given.
    void component(qint32 parent, qint32 child, qint32 library = 0, const QString &name = {});
    void grant(qint32 thing, qint32 trustee, int rights);
    // A document profile filed in the project (a 'D' component).
    qint32 document(qint32 project, const QString &name, qint32 author);
    // A custom column that PROJECT and PROFILE share (`cmsType` 4: numeric).
    void customColumn(const QString &column, int cmsType);
    // Sets a custom column of a profile (by its DOCNUMBER) or of a project (by its SYSTEM_ID).
    void setProfileValue(qint32 docNumber, const QString &column, const QVariant &value);
    void setProjectValue(qint32 project, const QString &column, const QVariant &value);

    qint32 key();
    // "OWNER.TABLE" for direct statements.
    QString table(const QString &name) const;

private:
    qint32 insertProject(const QString &name, const QVariant &profileId);

    DmFixture &m_dm;
    QString m_library;
    QString m_owner;
};

} // namespace dmtest
