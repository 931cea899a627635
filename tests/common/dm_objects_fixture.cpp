/*
 * Sets up a two-library installation with the DM object layer on top, and inserts rows straight
 * into library tables for tests. The constructor writes UniqueDocNames into each library's
 * configuration and saves it. It then resets injected faults, installs the fixture's clock and
 * creates the application object. The destructor undoes these steps, so the next test starts
 * clean. The add helpers take a fresh key from the library's direct connection and insert through
 * DmFixture::rows, naming tables with the owner that table() picks.
 */
#include "common/dm_objects_fixture.h"

#include "dm/installation.h"

#include <stdexcept>

namespace dmtest {

namespace {

// MAINLIB with the default spec, plus oraLib with engine code 2 and owner ORAADM.
std::vector<LibrarySpec> twoLibraries()
{
    LibrarySpec main;
    LibrarySpec oracle;
    oracle.name = oraLib;
    oracle.engineCode = 2;
    oracle.owner = QStringLiteral("ORAADM");
    return { main, oracle };
}

} // namespace

QString table(const QString &library, const char *name)
{
    // Only oraLib gets ORAADM, and every other name gets DOCSADM: table("MAINLIB", "PEOPLE") gives
    // "DOCSADM.PEOPLE".
    return (library == oraLib ? QStringLiteral("ORAADM.") : QStringLiteral("DOCSADM."))
        + QLatin1String(name);
}

DmObjectsFixture::DmObjectsFixture(bool uniqueNames)
    : dm(twoLibraries())
{
    QString error;
    auto inst = dm::Installation::load(dm.folder(), &error);
    if (!inst)
        throw std::runtime_error(error.toStdString());
    for (dm::LibraryConfig &lib : inst->libraries())
        lib.setProperty(QStringLiteral("DOCSParms.UniqueDocNames"), uniqueNames);
    // The configuration is saved before the application object is created.
    if (!inst->save(&error))
        throw std::runtime_error(error.toStdString());
    dm::faults::reset();
    dm::setClock(&clock);
    app = dm::createObject<dm::DMApplication>(QLatin1String(dm::applicationClass));
    if (!app)
        throw std::runtime_error("cannot create the DM application object");
}

DmObjectsFixture::~DmObjectsFixture()
{
    // The application object is released before faults and the clock are reset.
    app.reset();
    dm::faults::reset();
    dm::setClock(nullptr);
}

std::shared_ptr<dm::DMLibrary> DmObjectsFixture::library(const QString &name) const
{
    // Names are compared case-sensitively, and items are numbered from 1.
    auto libs = app->Libraries();
    for (int i = 1; i <= libs->Count(); ++i)
        if (libs->Item(i)->Name() == name)
            return libs->Item(i);
    throw std::runtime_error("no such library");
}

qint32 DmObjectsFixture::addUser(const QString &library, const QString &userId)
{
    const qint32 id = dm.db(library).nextKey();
    // ?2 is used twice, so USER_ID also serves as FULL_NAME.
    dm.rows(library,
        QStringLiteral("INSERT INTO %1 (SYSTEM_ID, USER_ID, FULL_NAME) VALUES (?1, ?2, ?2)")
            .arg(table(library, "PEOPLE")),
        { id, userId });
    return id;
}

qint32 DmObjectsFixture::addGroup(const QString &library, const QString &groupId)
{
    const qint32 id = dm.db(library).nextKey();
    dm.rows(library,
        QStringLiteral("INSERT INTO %1 (SYSTEM_ID, GROUP_ID, UNIV_ACCESS) VALUES (?1, ?2, 0)")
            .arg(table(library, "GROUPS")),
        { id, groupId });
    return id;
}

qint32 DmObjectsFixture::addDocument(
    const QString &library, const QString &name, qint32 author, qint32 docNumber)
{
    const qint32 id = dm.db(library).nextKey();
    // A docNumber of 0 means the new SYSTEM_ID is used, so both columns are equal. The document
    // number is returned, not the id.
    const qint32 number = docNumber ? docNumber : id;
    dm.rows(library,
        QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST, "
                       "DEFAULT_RIGHTS) VALUES (?1, ?2, ?3, ?4, ?4, 0)")
            .arg(table(library, "PROFILE")),
        { id, number, name, author });
    return number;
}

void DmObjectsFixture::addSecurity(
    const QString &library, qint32 thing, qint32 personOrGroup, qint32 rights)
{
    dm.rows(library,
        QStringLiteral("INSERT INTO %1 (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES (?1, ?2, ?3)")
            .arg(table(library, "SECURITY")),
        { personOrGroup, rights, thing });
}

void DmObjectsFixture::setPolicy(
    const QString &library, const QString &name, qint32 value, const QString &text)
{
    // A null text is stored as SQL NULL, while an empty non-null text stays an empty string.
    dm.rows(library,
        QStringLiteral("INSERT INTO %1 (POLICY_NAME, INT_VAL, CHAR_VAL) VALUES (?1, ?2, ?3)")
            .arg(table(library, "STANDIN_POLICIES")),
        { name, value, text.isNull() ? QVariant() : QVariant(text) });
}

qint32 DmObjectsFixture::systemId(const QString &library, qint32 docNumber)
{
    // When no row matches, the invalid QVariant's toInt gives 0.
    return dm
        .value(library,
            QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE DOCNUMBER = ?1")
                .arg(table(library, "PROFILE")),
            { docNumber })
        .toInt();
}

std::shared_ptr<dm::DMFolder> DmObjectsFixture::newFolder(
    const QString &library, const QString &name)
{
    auto folder = this->library(library)->NewFolder();
    if (!folder)
        throw std::runtime_error("NewFolder gave nothing");
    folder->SetName(name);
    // A failed save throws with the folder's last error text.
    if (!folder->Save(3))
        throw std::runtime_error(folder->LastError().ErrorText().toStdString());
    return folder;
}

} // namespace dmtest
