/*
 * Implements the DM object factory and the objects it hands out, on top of one process-wide
 * Globals record: injected faults, recorded calls, the library picker, the running server and the
 * last creation error. createObject starts the server for the current installation folder, or
 * reuses it, and then builds the requested class. The application object logs a Session in, and
 * the library, profile and collection objects share that Session to reach the server and the
 * library databases. Many calls first consult takeFault, so a test can make them return nothing,
 * report zero or raise a chosen error. faults::reset clears all of this state, including the
 * server.
 */
#include "dm/dm_objects.h"

#include "dm/dm_home.h"
#include "dm/dm_objects_detail.h"
#include "dm/pcdsql.h"
#include "dm/sql_tokens.h"
#include "dm/step_hook.h"

#include <QDir>
#include <algorithm>

namespace dm {

// m_what is built once here so that what() can return a pointer that lives as long as the error.
// It reads "source (number): description", with the number in signed decimal, so 0x8002000B shows
// as -2147352565.
DMError::DMError(qint32 number, QString source, QString description)
    : m_number(number)
    , m_source(std::move(source))
    , m_description(std::move(description))
    , m_what(QStringLiteral("%1 (%2): %3").arg(m_source).arg(m_number).arg(m_description).toUtf8())
{
}

namespace {

// Process-wide state behind the factory and the fault hooks; faults::reset empties every field.
struct Globals {
    // Pending injected faults, searched by takeFault in the order they were injected.
    std::vector<faults::Fault> faults;
    // Calls noted by record(). recordedCalls() reads them, and only reset clears them.
    QStringList recorded;
    LibraryPicker picker;
    // The running server, shared with every Session made from it.
    std::shared_ptr<Server> server;
    // The cleaned folder the server was started from, empty while there is no server. startServer
    // compares it with the current folder to decide whether to start a new server.
    QString serverFolder;
    // Why the last createObject made nothing; empty after a successful call.
    QString creationError;
};

Globals &globals()
{
    // A function-local static, built on first use, so the order of static initialisers does not
    // matter.
    static Globals g;
    return g;
}

bool isFailure(const std::optional<faults::Fault> &fault, faults::Outcome outcome)
{
    // True only when a fault was taken and it asks for this outcome. A fault with another outcome
    // is still used up by the caller's takeFault.
    return fault && fault->outcome == outcome;
}

} // namespace

namespace detail {

void raise(qint32 number, const char *source, const QString &description)
{
    // Always throws, never returns; Item(const QString &) relies on this and has no return after
    // its raise.
    throw DMError(number, QLatin1String(source), description);
}

// Finds the first pending fault for this call whose target and index fit. An empty target matches
// any target and is compared without case; an index of 0 matches any index. It then uses up one of
// the fault's times: a positive count is decremented, and the fault is erased when it reaches
// zero. A negative count never runs out, and a fault whose count is zero is skipped. For example,
// times 2 fires on two matching calls and is then gone.
std::optional<faults::Fault> takeFault(faults::Call call, const QString &target, int index)
{
    auto &list = globals().faults;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->call != call || it->times == 0)
            continue;
        if (!it->target.isEmpty() && it->target.compare(target, Qt::CaseInsensitive) != 0)
            continue;
        if (it->index != 0 && it->index != index)
            continue;
        // The copy is taken before erase invalidates the iterator, and the function returns
        // immediately, so the loop never touches the erased element.
        faults::Fault hit = *it;
        if (it->times > 0 && --it->times == 0)
            list.erase(it);
        return hit;
    }
    return std::nullopt;
}

void record(const QString &call)
{
    globals().recorded << call;
}

// --- session
// --------------------------------------------------------------------------------------

Session::~Session()
{
    // Each Session holds one login token, taken in makeObject. It is given back when the last
    // object sharing the Session releases it.
    server->logOut(token);
}

// Matches the library name without case. -1 means no such library; makeObject stores that as "no
// current library", and CurrentLibrary turns it into nullptr.
int Session::indexOf(const QString &name) const
{
    const auto &libs = server->installation().libraries();
    for (int i = 0; i < libs.size(); ++i)
        if (libs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

LibraryDatabase &Session::db(int lib, const char *source) const
{
    // A database that cannot be opened becomes a Database DMError carrying the server's message
    // and the caller's source, so callers never receive a null database.
    QString error;
    LibraryDatabase *db = server->library(config(lib).name, &error);
    if (!db)
        raise(dmerror::Database, source, error);
    return *db;
}

// --- statements
// -----------------------------------------------------------------------------------

LibrarySql::LibrarySql(const Session &session, int lib, const char *source)
    : m_db(session.db(lib, source))
    , m_source(source)
{
    m_schema = dm::sql::quotedName(m_db.config().owner);
}

void LibrarySql::raiseFailure(const QString &error) const
{
    raise(dmerror::Database, m_source, error);
}

// Like the other query helpers, this turns a database failure into a Database DMError from
// m_source, so callers only ever see failures as exceptions.
std::vector<QVariantList> LibrarySql::rows(const QString &sql, const QVariantList &params) const
{
    std::vector<QVariantList> result;
    QString error;
    if (!m_db.query(sql, params, &result, &error))
        raiseFailure(error);
    return result;
}

void LibrarySql::eachRow(const QString &sql, const QVariantList &params,
    const std::function<void(sqlite3_stmt *)> &row) const
{
    QString error;
    if (!m_db.eachRow(sql, params, row, &error))
        raiseFailure(error);
}

std::vector<QVariantList> LibrarySql::configurationRows(
    const QString &sql, const QVariantList &params) const
{
    std::vector<QVariantList> result;
    QString error;
    if (!m_db.configurationQuery(sql, params, &result, &error))
        raiseFailure(error);
    return result;
}

QVariant LibrarySql::value(const QString &sql, const QVariantList &params) const
{
    const auto result = rows(sql, params);
    // Returns the first column of the first row, or an invalid QVariant when there are no rows;
    // peopleId's toInt() turns that into 0.
    return result.empty() || result[0].isEmpty() ? QVariant() : result[0][0];
}

void LibrarySql::run(const QString &sql, const QVariantList &params) const
{
    QString error;
    // A null result pointer runs the statement without collecting rows.
    if (!m_db.query(sql, params, nullptr, &error))
        raiseFailure(error);
}

qint32 LibrarySql::nextKey() const
{
    QString error;
    const qint32 key = m_db.nextKey(&error);
    // 0 is the database's failure signal here, so a key of 0 is never handed out.
    if (key == 0)
        raiseFailure(error);
    return key;
}

std::optional<qint32> LibrarySql::policy(const char *name) const
{
    // ORDER BY rowid LIMIT 1: when a policy has several rows, the earliest inserted one wins. No
    // row gives std::nullopt, not 0.
    const auto result = configurationRows(
        QStringLiteral("SELECT INT_VAL FROM %1 WHERE POLICY_NAME = ?1 ORDER BY rowid LIMIT 1")
            .arg(table("STANDIN_POLICIES")),
        { QLatin1String(name) });
    if (result.empty())
        return std::nullopt;
    return result[0][0].toInt();
}

QStringList LibrarySql::policyTexts(const char *name) const
{
    QStringList texts;
    for (const QVariantList &row :
        configurationRows(QStringLiteral("SELECT CHAR_VAL FROM %1 WHERE POLICY_NAME = ?1")
                              .arg(table("STANDIN_POLICIES")),
            { QLatin1String(name) }))
        texts << row[0].toString().trimmed().toUpper();
    return texts;
}

qint32 LibrarySql::peopleId(const QString &userId) const
{
    // 0 when no PEOPLE row has this USER_ID.
    return value(QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE USER_ID = ?1").arg(table("PEOPLE")),
        { userId })
        .toInt();
}

Savepoint::Savepoint(const LibrarySql &sql, bool oneStatement)
    : m_sql(sql)
    , m_savepoint(sql.db())
{
    // The step hook is called before any savepoint is opened. With oneStatement true, nothing is
    // opened here.
    faults::atStep();
    QString error;
    if (!oneStatement && !m_savepoint.open(&error))
        sql.raiseFailure(error);
}

void Savepoint::release()
{
    QString error;
    // A failed release becomes a Database DMError from the owning LibrarySql's source.
    if (!m_savepoint.release(&error))
        m_sql.raiseFailure(error);
}

} // namespace detail

// --- factory
// --------------------------------------------------------------------------------------

namespace {

std::shared_ptr<Server> startServer(QString *error)
{
    // Reuses the running server while the cleaned folder is unchanged; otherwise starts a server
    // there. Objects made earlier keep the old server through their own shared pointers. After a
    // failed start both server and folder are cleared, so the next call tries again.
    Globals &g = globals();
    const QString folder = QDir::cleanPath(installationFolder());
    if (!g.server || g.serverFolder != folder) {
        g.server = Server::start(folder, error);
        g.serverFolder = g.server ? folder : QString();
    }
    return g.server;
}

std::shared_ptr<DMObject> makeObject(const QString &className, QString *error)
{
    // The Create fault is checked before the server starts, so it fails creation even without an
    // installation; its target is the class name, compared without case.
    if (detail::takeFault(faults::Call::Create, className)) {
        *error = QStringLiteral("Cannot create object %1 (a test made it fail)").arg(className);
        return nullptr;
    }
    // Every class belongs to the DM client: without an installation there is none.
    std::shared_ptr<Server> server = startServer(error);
    if (!server)
        return nullptr;
    // Class names are matched without case. Each application object gets its own Session and
    // login, and its current library is the installation's current one, or -1 when that name is
    // not among the libraries.
    if (className.compare(QLatin1String(applicationClass), Qt::CaseInsensitive) == 0) {
        auto session = std::make_shared<detail::Session>();
        session->server = server;
        session->token = server->logIn();
        session->current = session->indexOf(server->installation().currentLibrary());
        return std::make_shared<DMApplication>(std::move(session));
    }
    if (className.compare(QLatin1String(sqlClass), Qt::CaseInsensitive) == 0)
        return std::shared_ptr<PCDSQL>(PCDSQL::create(server));
    if (className.compare(QLatin1String(browserClass), Qt::CaseInsensitive) == 0)
        return std::make_shared<DMBrowser>();
    if (className.compare(QLatin1String(clientClass), Qt::CaseInsensitive) == 0)
        return std::make_shared<DMClient>();
    *error = QStringLiteral("The DM client has no class %1").arg(className);
    return nullptr;
}

} // namespace

std::shared_ptr<Server> currentServer()
{
    QString error;
    // Starts the server if needed. The error text is dropped, and creationError is left untouched.
    return startServer(&error);
}

std::shared_ptr<DMObject> createObject(const QString &className)
{
    QString error;
    std::shared_ptr<DMObject> object = makeObject(className, &error);
    // Cleared on success, so creationError describes only the last call.
    globals().creationError = object ? QString() : error;
    return object;
}

QString creationError()
{
    return globals().creationError;
}

void setLibraryPicker(LibraryPicker picker)
{
    // The picker stays until it is replaced or faults::reset clears it.
    globals().picker = std::move(picker);
}

// --- DMApplication
// --------------------------------------------------------------------------------

DMApplication::DMApplication(std::shared_ptr<detail::Session> session)
    : m_session(std::move(session))
{
}

DMApplication::~DMApplication() = default;

std::shared_ptr<DMLibraries> DMApplication::Libraries()
{
    // The Nothing outcome gives no collection, and Zero gives a collection whose Count is 0. Any
    // other fault taken here is used up with no effect.
    const auto fault = detail::takeFault(faults::Call::Libraries);
    if (isFailure(fault, faults::Outcome::Nothing))
        return nullptr;
    return std::make_shared<DMLibraries>(m_session, isFailure(fault, faults::Outcome::Zero));
}

std::shared_ptr<DMLibrary> DMApplication::CurrentLibrary()
{
    // Any fault for this call, whatever its outcome, gives nullptr.
    if (detail::takeFault(faults::Call::CurrentLibrary) || m_session->current < 0)
        return nullptr;
    return std::make_shared<DMLibrary>(m_session, m_session->current);
}

QString DMApplication::CurrentLibraryName() const
{
    // Read from the installation, not from the session's current index, so Activate does not
    // change it.
    return m_session->server->installation().currentLibrary();
}

std::shared_ptr<DMLibrary> DMApplication::PrimaryLibrary()
{
    // The first library, in session order, that is configured as primary; nullptr when none is.
    for (int i = 0; i < m_session->count(); ++i)
        if (m_session->config(i).primary)
            return std::make_shared<DMLibrary>(m_session, i);
    return nullptr;
}

QString DMApplication::DST() const
{
    // Any fault for this call gives an empty token instead of the login token.
    if (detail::takeFault(faults::Call::DST))
        return {};
    return m_session->token;
}

void DMApplication::SetParentWindow(quintptr windowHandle)
{
    // Only records the handle; no window is involved.
    detail::record(QStringLiteral("DMApplication.SetParentWindow %1").arg(windowHandle));
}

std::shared_ptr<DMLibrary> DMApplication::PickLibrary()
{
    // Without a picker, no library is chosen. The picker gets the names in session order and
    // answers a 0-based index: with three libraries, 2 picks the third, while 3 or -1 give
    // nullptr.
    const LibraryPicker &picker = globals().picker;
    if (!picker)
        return nullptr;
    QStringList names;
    for (int i = 0; i < m_session->count(); ++i)
        names << m_session->config(i).name;
    const std::optional<int> chosen = picker(names);
    if (!chosen || *chosen < 0 || *chosen >= names.size())
        return nullptr;
    return std::make_shared<DMLibrary>(m_session, *chosen);
}

const std::shared_ptr<Server> &DMApplication::server() const
{
    return m_session->server;
}

LibraryDatabase &DMApplication::database(const DMLibrary &library) const
{
    // Looks the library up by name, not by index, so a DMLibrary from another session is accepted
    // if this session has a library of that name.
    const int lib = m_session->indexOf(library.Name());
    if (lib < 0)
        detail::raise(dmerror::UnknownLibrary, applicationClass,
            QStringLiteral("The library %1 is not part of this session").arg(library.Name()));
    return m_session->db(lib, applicationClass);
}

// --- DMLibraries
// ----------------------------------------------------------------------------------

DMLibraries::DMLibraries(std::shared_ptr<detail::Session> session, bool empty)
    : m_session(std::move(session))
    , m_empty(empty)
{
}

int DMLibraries::Count() const
{
    // A collection made with a Zero fault reports no libraries, even though the session has some.
    return m_empty ? 0 : m_session->count();
}

std::shared_ptr<DMLibrary> DMLibraries::Item(int index) const
{
    // A Raise fault throws the injected number and text; any other outcome returns nullptr. The
    // index is passed, so a fault can target a single position.
    if (const auto fault = detail::takeFault(faults::Call::LibrariesItem, {}, index)) {
        if (fault->outcome == faults::Outcome::Raise)
            detail::raise(fault->errorNumber, detail::librariesSource, fault->errorText);
        return nullptr;
    }
    // Positions are 1-based: Item(1) is session index 0, and Item(0) raises BadIndex.
    if (index < 1 || index > Count())
        detail::raise(dmerror::BadIndex, detail::librariesSource,
            QStringLiteral("There is no library at position %1").arg(index));
    return std::make_shared<DMLibrary>(m_session, index - 1);
}

// --- DMLibrary
// ------------------------------------------------------------------------------------

DMLibrary::DMLibrary(std::shared_ptr<detail::Session> session, int index)
    : m_session(std::move(session))
    , m_index(index)
{
}

QString DMLibrary::Name() const
{
    return m_session->config(m_index).name;
}

QString DMLibrary::UserName() const
{
    // The fault target is the library's name, so a test can fail UserName for a single library.
    if (const auto fault = detail::takeFault(faults::Call::UserName, Name())) {
        if (fault->outcome == faults::Outcome::Raise)
            detail::raise(fault->errorNumber, detail::librarySource, fault->errorText);
        return {};
    }
    return m_session->config(m_index).userId;
}

QString DMLibrary::PrimaryGroup() const
{
    return m_session->config(m_index).primaryGroup;
}

bool DMLibrary::IsPrimary() const
{
    return m_session->config(m_index).primary;
}

bool DMLibrary::IsReadOnly() const
{
    // Reaches the database first, so a library that cannot be opened raises here instead of
    // answering.
    return m_session->db(m_index, detail::librarySource).readOnly();
}

QString DMLibrary::DatabaseFile() const
{
    return m_session->server->installation().libraryPath(m_session->config(m_index));
}

std::shared_ptr<DMLibraryProperties> DMLibrary::Properties() const
{
    std::vector<std::shared_ptr<DMLibraryProperty>> items;
    // Configured properties come first, in configuration order. They are followed by the defaults
    // whose names, compared without case, the configuration does not list.
    const QList<LibraryProperty> &configured = m_session->config(m_index).properties;
    for (const LibraryProperty &p : configured)
        items.push_back(std::make_shared<DMLibraryProperty>(p.name, p.value));
    // A property the configuration leaves out has the value a new library gives it.
    for (const LibraryProperty &p : defaultLibraryProperties()) {
        const bool listed
            = std::any_of(configured.cbegin(), configured.cend(), [&](const LibraryProperty &c) {
                  return c.name.compare(p.name, Qt::CaseInsensitive) == 0;
              });
        if (!listed)
            items.push_back(std::make_shared<DMLibraryProperty>(p.name, p.value));
    }
    return std::make_shared<DMLibraryProperties>(std::move(items));
}

std::shared_ptr<DMProfile> DMLibrary::OpenProfile(qint32 docNumber) const
{
    // A Nothing fault gives nullptr before any lookup. A Zero fault sets zeroDocNumber on the
    // opened state. A folder comes back as a DMFolder.
    const auto fault = detail::takeFault(faults::Call::OpenProfile, Name());
    if (isFailure(fault, faults::Outcome::Nothing))
        return nullptr;
    auto state = detail::openProfile(m_session, m_index, docNumber);
    if (!state)
        return nullptr;
    state->zeroDocNumber = isFailure(fault, faults::Outcome::Zero);
    if (state->folder)
        return std::make_shared<DMFolder>(std::move(state));
    return std::make_shared<DMProfile>(std::move(state));
}

std::shared_ptr<DMFolder> DMLibrary::OpenFolder(qint32 docNumber) const
{
    const auto fault = detail::takeFault(faults::Call::OpenFolder, Name());
    if (isFailure(fault, faults::Outcome::Nothing))
        return nullptr;
    auto state = detail::openProfile(m_session, m_index, docNumber);
    // A document number that opens but is not a folder also gives nullptr.
    if (!state || !state->folder)
        return nullptr;
    state->zeroDocNumber = isFailure(fault, faults::Outcome::Zero);
    return std::make_shared<DMFolder>(std::move(state));
}

std::shared_ptr<DMFolder> DMLibrary::NewFolder() const
{
    const auto fault = detail::takeFault(faults::Call::NewFolder, Name());
    if (isFailure(fault, faults::Outcome::Nothing))
        return nullptr;
    auto state = detail::newFolder(m_session, m_index);
    // The Zero fault is applied the same way as in OpenProfile.
    state->zeroDocNumber = isFailure(fault, faults::Outcome::Zero);
    return std::make_shared<DMFolder>(std::move(state));
}

void DMLibrary::Activate()
{
    // Activating logs in to the library: one whose database cannot be opened fails here, as a
    // library whose database server cannot be reached fails in DM.
    QString error;
    if (!m_session->server->library(Name(), &error))
        detail::raise(dmerror::Database, detail::librarySource,
            QStringLiteral("Cannot log in to the library %1: %2").arg(Name(), error));
    // The current index changes only after the database has opened, so a failed Activate leaves
    // the current library unchanged.
    m_session->current = m_index;
    detail::record(QStringLiteral("DMLibrary.Activate %1").arg(Name()));
}

// --- DMLibraryProperties
// --------------------------------------------------------------------------

std::shared_ptr<DMLibraryProperty> DMLibraryProperties::Item(int index) const
{
    // 1-based like the library collection: with 3 properties, positions 1 to 3 are valid.
    if (index < 1 || index > Count())
        detail::raise(dmerror::BadIndex, detail::propertiesSource,
            QStringLiteral("There is no property at position %1").arg(index));
    return m_items[index - 1];
}

std::shared_ptr<DMLibraryProperty> DMLibraryProperties::Item(const QString &key) const
{
    for (const auto &item : m_items)
        if (item->Name().compare(key, Qt::CaseInsensitive) == 0)
            return item;
    // Lookup by name ignores case; when no property matches, raise ends the call.
    detail::raise(dmerror::UnknownName, detail::propertiesSource,
        QStringLiteral("Unknown library property '%1'").arg(key));
}

// --- browser and client
// ---------------------------------------------------------------------------

void DMBrowser::Start(const std::shared_ptr<DMClient> &, const std::shared_ptr<DMObject> &)
{
    // Only records the call; both arguments are ignored.
    detail::record(QStringLiteral("DMBrowser.Start"));
}

void DMClient::Terminate()
{
    detail::record(QStringLiteral("DMClient.Terminate"));
    // Closes the running server's libraries but keeps the server. Nothing happens when no server
    // was started.
    if (const std::shared_ptr<Server> &server = globals().server)
        server->closeLibraries();
}

// --- fault injection
// ------------------------------------------------------------------------------

namespace faults {

void injectFault(const Fault &fault)
{
    // Appended to the end, so takeFault prefers faults injected earlier for the same call.
    globals().faults.push_back(fault);
}

void reset()
{
    Globals &g = globals();
    g.faults.clear();
    g.recorded.clear();
    g.picker = nullptr;
    // Dropping the server means the next createObject or currentServer starts a new one, while
    // objects made earlier still hold the old server.
    g.server.reset();
    g.serverFolder.clear();
    g.creationError.clear();
}

QStringList recordedCalls()
{
    // Returns a copy; faults::reset clears the list, not this copy.
    return globals().recorded;
}

} // namespace faults

} // namespace dm
