/*
 * Writes legacy project data for one library straight into its tables with SQL; key() draws each
 * new SYSTEM_ID from the library's own sequence. The fixture keeps a reference to the DmFixture,
 * so that fixture must outlive it. It reads the library's owner once, at construction, to qualify
 * every table name. Rows refer to each other only by the IDs these methods return, so a test makes
 * people, projects and documents first and then links or grants them.
 */
#include "common/project_fixture.h"

#include "dm/library_database.h"

#include <stdexcept>

namespace dmtest {

std::vector<LibrarySpec> libraryKinds()
{
    // Here the Oracle kind library is owned by SCOTT.
    return { { QStringLiteral("MAINLIB"), 1, QStringLiteral("DOCSADM") },
        { QStringLiteral("ORALIB"), 2, QStringLiteral("SCOTT") } };
}

void PrintTo(const LibrarySpec &spec, std::ostream *out)
{
    *out << spec.name.toStdString();
}

// m_owner is read through m_library, which works only because m_library is declared before
// m_owner.
ProjectFixture::ProjectFixture(DmFixture &dm, QString library)
    : m_dm(dm)
    , m_library(std::move(library))
    , m_owner(dm.db(m_library).config().owner)
{
}

qint32 ProjectFixture::key()
{
    QString error;
    const qint32 id = m_dm.db(m_library).nextKey(&error);
    // A key of 0 means the sequence failed. Its error is thrown, so no row is written with
    // SYSTEM_ID 0.
    if (id == 0)
        throw std::runtime_error(error.toStdString());
    return id;
}

QString ProjectFixture::table(const QString &name) const
{
    // The owner and table are not quoted; owner DOCSADM gives DOCSADM.PEOPLE.
    return m_owner + u'.' + name;
}

qint32 ProjectFixture::person(const QString &userId)
{
    // FULL_NAME repeats the user ID, and PRIMARY_LIB is written as 0.
    const qint32 id = key();
    m_dm.rows(m_library,
        QStringLiteral("INSERT INTO %1 (SYSTEM_ID, USER_ID, FULL_NAME, PRIMARY_LIB) "
                       "VALUES (?1, ?2, ?2, 0)")
            .arg(table(QStringLiteral("PEOPLE"))),
        { id, userId });
    return id;
}

qint32 ProjectFixture::group(const QString &groupId, int univAccess)
{
    const qint32 id = key();
    m_dm.rows(m_library,
        QStringLiteral("INSERT INTO %1 (SYSTEM_ID, GROUP_ID, UNIV_ACCESS) VALUES (?1, ?2, ?3)")
            .arg(table(QStringLiteral("GROUPS"))),
        { id, groupId, univAccess });
    return id;
}

void ProjectFixture::member(qint32 person, qint32 group)
{
    m_dm.rows(m_library,
        QStringLiteral("INSERT INTO %1 (PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID) VALUES (?1, ?2)")
            .arg(table(QStringLiteral("PEOPLEGROUPS"))),
        { person, group });
}

qint32 ProjectFixture::project(const QString &name, qint32 profileId)
{
    // A profileId of 0 is stored as 0, and projectWithoutProfile stores NULL. The dump's coalesce
    // reports both as "unconverted".
    return insertProject(name, profileId);
}

qint32 ProjectFixture::projectWithoutProfile(const QString &name)
{
    return insertProject(name, QVariant());
}

qint32 ProjectFixture::insertProject(const QString &name, const QVariant &profileId)
{
    const qint32 id = key();
    m_dm.rows(m_library,
        QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DESCRIPTION, PROFILE_ID, ICONIZED) "
                       "VALUES (?1, ?2, ?3, 'N')")
            .arg(table(QStringLiteral("PROJECT"))),
        { id, name, profileId });
    return id;
}

void ProjectFixture::component(qint32 parent, qint32 child, qint32 library, const QString &name)
{
    QString description = name;
    // With no name given, the child's DESCRIPTION is read from this library's PROJECT table,
    // whatever `library` says.
    if (description.isEmpty())
        description = m_dm.value(m_library,
                              QStringLiteral("SELECT DESCRIPTION FROM %1 WHERE SYSTEM_ID = ?1")
                                  .arg(table(QStringLiteral("PROJECT"))),
                              { child })
                          .toString();
    // COMP_ORDER is one more than the parent's current number of components, so components are
    // numbered 1, 2, 3 in the order they are added; the third one added gets 3.
    m_dm.rows(m_library,
        QStringLiteral("INSERT INTO %1 (PROJECT_ID, LINK, TYPE, LIBRARY, DESCRIPTION, COMP_ORDER) "
                       "VALUES (?1, ?2, 'P', ?3, ?4, (SELECT COUNT(*) + 1 FROM %1 WHERE "
                       "PROJECT_ID = ?1))")
            .arg(table(QStringLiteral("PROJECT_COMPONENTS"))),
        { parent, child, library, description });
}

void ProjectFixture::grant(qint32 thing, qint32 trustee, int rights)
{
    // The rights are stored as given. `thing` may be a project or a profile SYSTEM_ID, as the
    // dump's security query tells the two apart.
    m_dm.rows(m_library,
        QStringLiteral("INSERT INTO %1 (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES (?1, ?2, ?3)")
            .arg(table(QStringLiteral("SECURITY"))),
        { trustee, rights, thing });
}

} // namespace dmtest

namespace dmtest {

qint32 ProjectFixture::document(qint32 project, const QString &name, qint32 author)
{
    const qint32 id = key();
    // The profile takes the FORMS row named STANDARD_PROFILE. Its DOCNUMBER is its SYSTEM_ID and
    // its typist is the author.
    const QVariant form = m_dm.value(m_library,
        QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE FORM_NAME = 'STANDARD_PROFILE'")
            .arg(table(QStringLiteral("FORMS"))));
    m_dm.rows(m_library,
        QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST, FORM, "
                       "STORAGETYPE, RETENTION, DEFAULT_RIGHTS) VALUES (?1, ?1, ?2, ?3, ?3, ?4, "
                       "'A', 0, 0)")
            .arg(table(QStringLiteral("PROFILE"))),
        { id, name, author, form });
    // Documents use the same COMP_ORDER count as sub-projects, so both share one order within the
    // project. LIBRARY 0 is this library.
    m_dm.rows(m_library,
        QStringLiteral("INSERT INTO %1 (PROJECT_ID, LINK, TYPE, LIBRARY, DESCRIPTION, COMP_ORDER) "
                       "VALUES (?1, ?2, 'D', 0, ?3, (SELECT COUNT(*) + 1 FROM %1 WHERE "
                       "PROJECT_ID = ?1))")
            .arg(table(QStringLiteral("PROJECT_COMPONENTS"))),
        { project, id, name });
    return id;
}

void ProjectFixture::customColumn(const QString &column, int cmsType)
{
    // PROJECT is handled before PROFILE. A failure on PROFILE throws but leaves PROJECT's new
    // column and its DOCSCOLUMN row in place.
    for (const char *tableName : { "PROJECT", "PROFILE" }) {
        QString error;
        if (!m_dm.db(m_library).addColumn(QLatin1String(tableName), column, cmsType, &error))
            throw std::runtime_error(error.toStdString());
        m_dm.rows(m_library,
            QStringLiteral("INSERT INTO %1 (TBNAME, COLNAME, CMSTYPE) VALUES (?1, ?2, ?3)")
                .arg(table(QStringLiteral("DOCSCOLUMN"))),
            { QLatin1String(tableName), column, cmsType });
    }
}

void ProjectFixture::setProfileValue(qint32 docNumber, const QString &column, const QVariant &value)
{
    // The column name is put into the SQL text, while the value is bound as ?2. Profiles are found
    // by DOCNUMBER and projects by SYSTEM_ID.
    m_dm.rows(m_library,
        QStringLiteral("UPDATE %1 SET %2 = ?2 WHERE DOCNUMBER = ?1")
            .arg(table(QStringLiteral("PROFILE")), column),
        { docNumber, value });
}

void ProjectFixture::setProjectValue(qint32 project, const QString &column, const QVariant &value)
{
    m_dm.rows(m_library,
        QStringLiteral("UPDATE %1 SET %2 = ?2 WHERE SYSTEM_ID = ?1")
            .arg(table(QStringLiteral("PROJECT")), column),
        { project, value });
}

} // namespace dmtest
