/*
 * Builds a session over two libraries, makes one of them current, and writes people, groups,
 * profiles, security rows and folder items straight into a library with SQL. Each new key comes
 * from that library's own sequence through nextKey. Folders go through the DM objects instead, so
 * DM itself writes their profile and FOLDER row. The log helpers read what the session logged
 * since the last clearLog, and arrange sets up one of three failures before a folder engine call.
 */
#include "common/folder_engine_fixture.h"

#include "dm/dm_objects.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {

namespace {

std::vector<dmtest::LibrarySpec> engineLibraries()
{
    // MAINLIB is owned by DOCSADM and ORALIB by ORAADM; table() hard-codes the same two owners, so
    // the two must agree.
    return { { u"MAINLIB"_s, 1, u"DOCSADM"_s }, { u"ORALIB"_s, 2, u"ORAADM"_s } };
}

} // namespace

bool containsRun(const QStringList &log, const QStringList &lines)
{
    // Tries every start where the whole run still fits and compares a slice of the same length.
    // For example, a log of 5 lines and a run of 2 tries starts 0 to 3. An empty run matches at
    // start 0, so it is always found.
    for (qsizetype start = 0; start + lines.size() <= log.size(); ++start)
        if (log.mid(start, lines.size()) == lines)
            return true;
    return false;
}

EngineHarness::EngineHarness(const QString &current, const Preparation &prepare)
    : h(engineLibraries())
    , engine(h.session)
{
    // The preparation runs before start, so any columns, tables and policies it adds are in place
    // when the session first reads the libraries.
    if (prepare)
        prepare(h.dm);
    // A failed start or a failed connect to `current` aborts construction; no half-started harness
    // reaches a test.
    if (!h.start() || !h.session.connection.ConnectLibrary(current))
        throw std::runtime_error("the session did not start");
    // Clears the start-up lines so that log() and statements() hold only what the test itself
    // causes.
    h.clearLog();
}

std::vector<EngineLibrary> EngineHarness::libraries()
{
    return { { main(), false }, { oracle(), true } };
}

QString EngineHarness::table(const QString &library, const char *name)
{
    // Any name other than ORALIB, an unknown one included, gets the DOCSADM owner.
    return (library == oracle() ? u"ORAADM."_s : u"DOCSADM."_s) + QLatin1String(name);
}

std::vector<QVariantList> EngineHarness::rows(
    const QString &library, const QString &sql, const QVariantList &params)
{
    return h.dm.rows(library, sql, params);
}

QVariant EngineHarness::value(
    const QString &library, const QString &sql, const QVariantList &params)
{
    return h.dm.value(library, sql, params);
}

qint32 EngineHarness::nextKey(const QString &library)
{
    return h.dm.db(library).nextKey();
}

qint32 EngineHarness::addUser(const QString &library, const QString &userId)
{
    // FULL_NAME is bound to the same parameter as USER_ID, so both hold the user ID.
    const qint32 id = nextKey(library);
    rows(library,
        u"INSERT INTO %1 (SYSTEM_ID, USER_ID, FULL_NAME) VALUES (?1, ?2, ?2)"_s.arg(
            table(library, "PEOPLE")),
        { id, userId });
    return id;
}

qint32 EngineHarness::addGroup(const QString &library, const QString &groupId)
{
    const qint32 id = nextKey(library);
    rows(library,
        u"INSERT INTO %1 (SYSTEM_ID, GROUP_ID, UNIV_ACCESS) VALUES (?1, ?2, 0)"_s.arg(
            table(library, "GROUPS")),
        { id, groupId });
    return id;
}

qint32 EngineHarness::addDocument(
    const QString &library, const QString &name, qint32 author, qint32 typist, qint32 defaultRights)
{
    // DOCNUMBER is bound to the SYSTEM_ID (?1 twice). A typist of 0 falls back to the author.
    const qint32 id = nextKey(library);
    rows(library,
        u"INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST, DEFAULT_RIGHTS) "
        u"VALUES (?1, ?1, ?2, ?3, ?4, ?5)"_s.arg(table(library, "PROFILE")),
        { id, name, author, typist ? typist : author, defaultRights });
    return id;
}

void EngineHarness::addSecurity(
    const QString &library, qint32 thing, qint32 personOrGroup, qint32 rights)
{
    rows(library,
        u"INSERT INTO %1 (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES (?1, ?2, ?3)"_s.arg(
            table(library, "SECURITY")),
        { personOrGroup, rights, thing });
}

qint32 EngineHarness::addFolder(const QString &library, const QString &name)
{
    // Walks DM's libraries from 1 to Count() and looks for a matching name. A null library list or
    // no match ends in "no such library".
    dm::DMLibraries *libs = h.session.dm.Libs();
    for (int i = 1; libs && i <= libs->Count(); ++i) {
        const auto lib = libs->Item(i);
        if (lib->Name() != library)
            continue;
        const auto folder = lib->NewFolder();
        folder->SetName(name);
        // A failed save throws with DM's own error text. On success the result is the folder's
        // document number as DM assigned it.
        if (!folder->Save(3))
            throw std::runtime_error(folder->LastError().ErrorText().toStdString());
        return folder->DocNumber();
    }
    throw std::runtime_error("no such library");
}

qint32 EngineHarness::addFolderItem(const QString &library, qint32 parent,
    const QString &displayName, const QString &isFirst, qint32 next, qint32 docNumber)
{
    // Each item is a 'D' node with LIBRARY and PARENT_LIBRARY 0. A docNumber of 0 makes DOCNUMBER
    // the item's own key. ISFIRST and NEXT are written as given, so the test builds the display
    // chain itself.
    const qint32 id = nextKey(library);
    rows(library,
        u"INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, PARENT, PARENT_LIBRARY, LIBRARY, NODE_TYPE, "
        u"DISPLAYNAME, ISFIRST, NEXT) VALUES (?1, ?2, ?3, 0, 0, 'D', ?4, ?5, ?6)"_s.arg(
            table(library, "FOLDER_ITEM")),
        { id, docNumber ? docNumber : id, parent, displayName, isFirst, next });
    return id;
}

qint32 EngineHarness::systemId(const QString &library, qint32 docNumber)
{
    return value(library,
        u"SELECT SYSTEM_ID FROM %1 WHERE DOCNUMBER = ?1"_s.arg(table(library, "PROFILE")),
        { docNumber })
        .toInt();
}

QStringList EngineHarness::statements() const
{
    const QStringList lines = log();
    QStringList run;
    // A statement is the line after an "Executing … SQL Instruction on …" header. The i + 1 bound
    // skips a header on the last line, which has no statement after it.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].startsWith(u"Executing "_s) && lines[i].contains(u" SQL Instruction on "_s))
            run << lines[i + 1];
    }
    return run;
}

QString EngineHarness::currentLibrary() const
{
    // With no current library object, the result is an empty name rather than a failure.
    const dm::DMLibrary *lib = h.session.connection.Lib();
    return lib ? lib->Name() : QString();
}

QString EngineHarness::arrange(SessionFailure failure, const QString &library)
{
    // Every arranged failure first sets the operator's default answer to No, so the session
    // check's exit question is declined. NoSession injects a fault on the DST call, and
    // NoLibraryObject drops the current library object. UnknownLibrary changes nothing in the
    // session; only the returned name differs.
    h.feedback.presenter.defaultAnswer = MessageResult::No;
    switch (failure) {
    case SessionFailure::NoSession:
        dm::faults::injectFault({ dm::faults::Call::DST });
        break;
    case SessionFailure::NoLibraryObject:
        h.session.current.lib.reset();
        break;
    case SessionFailure::UnknownLibrary:
        return u"NOSUCHLIB"_s;
    }
    return library;
}

} // namespace tarnwell::testing
