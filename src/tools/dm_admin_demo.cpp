// dm-admin demo: a realistic DM installation of two libraries (SQL Server and Oracle kinds) with
// users, groups, legacy projects and their documents, custom project columns with lookup tables,
// and public root folders. Documents, projects and the rows around them are loaded in one
// transaction with prepared statements; folders are made through the DM objects, so they hold
// exactly the rows DM writes. The same seed gives the same installation.

#include "tools/dm_admin.h"

#include "dm/clock.h"
#include "dm/dm_objects.h"
#include "dm/installation.h"
#include "dm/library_database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

struct DemoOptions {
    int projects = 200;
    int documentsPerProject = 5;
    quint32 seed = 1;
};

// The libraries of the demo.
struct LibraryPlan {
    const char *name;
    qint32 engineCode;
    const char *owner;
    const char *databaseName;
    bool uniqueNames;
    int projectShare; // percent of all projects
    const char *rootFolders[3];
};

const LibraryPlan plans[] = {
    { "CENTRAL", 1, "DOCSADM", "CENTRAL_DB", false, 70,
        { "Client Matters", "Department Files", "Converted Projects" } },
    { "ARCHIVE", 2, "ARCHADM", "ARCHIVE_DB", true, 30,
        { "Archive Boxes", "Converted Projects", nullptr } },
};

const char *const operatorId = "DMADMIN";
const char *const convertedRoot = "Converted Projects";

// The DM version the registry reports, and the registry's file.
const char *const registryFile = "registry.ini";
const char *const dmVersion = "5.3.1";
const char *const dmPatchLevel = "7";

// The moment the demo's DM objects see as now, so that a seed always gives the same rows.
const QDateTime demoNow(QDate(2019, 11, 14), QTime(9, 30, 0));

const char *const firstNames[] = {
    "Alice",
    "Brendan",
    "Chloe",
    "Dmitri",
    "Elena",
    "Farid",
    "Grace",
    "Hugo",
    "Ingrid",
    "Jonas",
    "Keiko",
    "Liam",
    "Maren",
    "Nikhil",
    "Olivia",
    "Pavel",
    "Quinn",
    "Rosa",
    "Samir",
    "Tessa",
    "Ulrich",
    "Vera",
    "Wendell",
    "Yara",
};
const char *const lastNames[] = {
    "Abbott",
    "Brennan",
    "Castillo",
    "Dunmore",
    "Ellery",
    "Fairbanks",
    "Galloway",
    "Hartley",
    "Iverson",
    "Jarrow",
    "Kettering",
    "Lindqvist",
    "Marsh",
    "Norwood",
    "O'Hara",
    "Pennington",
    "Quarles",
    "Redfern",
    "Sandoval",
    "Thorne",
    "Underhill",
    "Valdez",
    "Whitcombe",
    "Yorke",
};
const char *const clientNames[] = {
    "Ashgrove Holdings",
    "Blackwater Shipping",
    "Cardew & Lyle",
    "Dunraven Estates",
    "Elmstead Foods",
    "Fenwick Logistics",
    "Greyfriars Trust",
    "Halloran's Bakery",
    "Ironbridge Capital",
    "Juniper Health",
    "Kestrel Aviation",
    "Larkspur Media",
    "Marlow & Daughters",
    "Northgate Mining",
    "O'Connell Partners",
    "Pembury Textiles",
    "Quayside Marine",
    "Rosewood Clinics",
    "Saltmarsh Energy",
    "Thistledown Farms",
};
const char *const departments[][2] = {
    { "LIT", "Litigation" },
    { "CORP", "Corporate" },
    { "RE", "Real Estate" },
    { "EMP", "Employment" },
    { "TAX", "Tax" },
    { "IP", "Intellectual Property" },
    { "FIN", "Finance" },
    { "REG", "Regulatory" },
};
const char *const divisions[][2] = {
    { "LIT-COM", "LIT" },
    { "LIT-INS", "LIT" },
    { "CORP-MA", "CORP" },
    { "CORP-GOV", "CORP" },
    { "RE-COM", "RE" },
    { "EMP-ADV", "EMP" },
    { "TAX-INT", "TAX" },
    { "IP-PAT", "IP" },
};
const char *const groups[][2] = {
    { "LITIGATION", "0" },
    { "CORPORATE", "0" },
    { "RECORDS", "0" },
    { "ALL_STAFF", "0" },
    { "DOCS_SUPERVISORS", "255" },
};
const char *const matters[] = {
    "Lease Renewal",
    "Supply Agreement",
    "Employment Dispute",
    "Acquisition",
    "Patent Filing",
    "Tax Review",
    "Insurance Claim",
    "Board Minutes",
    "Share Transfer",
    "Regulatory Inquiry",
    "Loan Facility",
    "Trademark Opposition",
    "Contract Breach",
    "Property Purchase",
    "Restructuring",
    "Licence Agreement",
};
const char *const subjects[] = {
    "draft agreement",
    "board resolution",
    "settlement terms",
    "client instructions",
    "witness statement",
    "due diligence notes",
    "engagement letter",
    "meeting notes",
    "title report",
    "expert report",
    "invoice query",
    "court order",
    "heads of terms",
    "completion statement",
    "correspondence",
    "research memo",
};
const char *const applications[] = { "MS WORD", "MS EXCEL", "ACROBAT", "MS OUTLOOK" };
const char *const documentTypes[] = { "MEMO", "LETTER", "CONTRACT", "REPORT", "EMAIL" };
// Trustee rights as the system reads them: owner, read-write, read-only, converted (read-only).
constexpr qint32 ownerRights = 255, editRights = 63, viewRights = 7, readOnlyRights = 45;

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// A deterministic random source: the standard Mersenne twister with plain modulo ranges, so that
// a seed gives the same installation with any standard library.
class Random {
public:
    explicit Random(quint32 seed)
        : m_engine(seed)
    {
    }
    int below(int n) { return n <= 1 ? 0 : int(m_engine() % quint32(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template<class T, size_t N> const T &pick(const T (&list)[N]) { return list[below(int(N))]; }

private:
    std::mt19937 m_engine;
};

// A prepared statement on a library connection, run once per row.
class Statement {
public:
    Statement(sqlite3 *db, const QString &sql)
        : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr)
            != SQLITE_OK)
            fail(QStringLiteral("%1\n  in: %2").arg(dm::lastError(db), sql));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void run(std::initializer_list<QVariant> values)
    {
        int i = 0;
        for (const QVariant &v : values) {
            ++i;
            if (!v.isValid() || v.isNull()) {
                sqlite3_bind_null(m_stmt, i);
            } else if (v.typeId() == QMetaType::Int) {
                sqlite3_bind_int(m_stmt, i, v.toInt());
            } else {
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(m_stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            fail(dm::lastError(m_db));
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

struct Person {
    QString userId;
    QString fullName;
};

// The people of the demo: the same staff in both libraries, as DM libraries of one firm have.
std::vector<Person> staff(Random &rng)
{
    std::vector<Person> people;
    QHash<QString, int> taken;
    for (int i = 0; i < 30; ++i) {
        const QString first = QLatin1String(rng.pick(firstNames));
        const QString last = QString::fromUtf8(rng.pick(lastNames));
        QString id = (first.left(1) + last).toUpper().remove(QLatin1Char('\''));
        if (const int n = taken[id]++; n > 0)
            id += QString::number(n + 1);
        people.push_back({ id, first + QLatin1Char(' ') + last });
    }
    return people;
}

struct Project {
    qint32 id = 0;
    QString name;
    int owner = 0; // index into the staff
    int parent = -1;
    int extraParent = -1; // a second parent: the sub-project is shared
    int depth = 0;
    bool empty = false;
    int client = 0;
    int department = 0;
    std::vector<std::pair<int, qint32>> trustees; // staff index (or -1 - group index), rights
};

struct Counts {
    int projects = 0;
    int documents = 0;
    int folders = 0;
};

// Builds one library's content on its connection.
class LibraryDemo {
public:
    LibraryDemo(dm::DMApplication &app, const LibraryPlan &plan, const DemoOptions &options,
        Random &rng, const std::vector<Person> &people)
        : m_plan(plan)
        , m_options(options)
        , m_rng(rng)
        , m_people(people)
    {
        auto libs = app.Libraries();
        for (int i = 1; i <= libs->Count(); ++i)
            if (libs->Item(i)->Name() == QLatin1String(plan.name))
                m_library = libs->Item(i);
        if (!m_library)
            fail(QStringLiteral("the library %1 is missing").arg(QLatin1String(plan.name)));
        m_db = &app.database(*m_library);
        m_schema = QLatin1String(plan.owner);
    }

    Counts build()
    {
        addSchema();
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            loadRows();
            makeFolders();
            exec(QStringLiteral("COMMIT"));
        } catch (...) {
            m_db->exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        return m_counts;
    }

    const std::shared_ptr<dm::DMLibrary> &library() const { return m_library; }
    const std::vector<qint32> &documents() const { return m_documents; }
    qint32 folderNumber(const QString &name) const { return m_folders.value(name); }

private:
    QString t(const char *table) const
    {
        return m_schema + QLatin1Char('.') + QLatin1String(table);
    }

    void exec(const QString &sql)
    {
        QString error;
        if (!m_db->exec(sql, &error))
            fail(QStringLiteral("%1\n  in: %2").arg(error, sql));
    }

    // Custom columns shared by PROFILE and PROJECT, the lookup tables they refer to, their
    // description in DOCSCOLUMN, and the maker's settings table (in the first library only).
    void addSchema()
    {
        QString error;
        for (const char *table : { "PROFILE", "PROJECT" }) {
            const struct {
                const char *column;
                int cmsType;
            } custom[] = { { "CLIENT", 4 }, { "DEPARTMENT", 4 }, { "MATTER_DATE", 1 },
                { "REFERENCE", 0 } };
            for (const auto &c : custom)
                if (!m_db->addColumn(
                        QLatin1String(table), QLatin1String(c.column), c.cmsType, &error))
                    fail(error);
        }
        const dm::Dialect dialect = m_db->config().dialect;
        auto text = [&](const char *column) {
            return dm::columnDefinition(QLatin1String(column), dm::ColumnType::Text, dialect);
        };
        auto number = [&](const char *column) {
            return dm::columnDefinition(QLatin1String(column), dm::ColumnType::Int, dialect);
        };
        exec(QStringLiteral("CREATE TABLE %1 (SYSTEM_ID INT NOT NULL PRIMARY KEY, %2, %3) STRICT")
                 .arg(t("CLIENTS"), text("CLIENT_ID"), text("CLIENT_NAME")));
        exec(QStringLiteral("CREATE TABLE %1 (SYSTEM_ID INT NOT NULL PRIMARY KEY, %2, %3) STRICT")
                 .arg(t("DEPARTMENTS"), text("DEPARTMENT_ID"), text("DEPARTMENT_NAME")));
        exec(QStringLiteral("CREATE TABLE %1 (SYSTEM_ID INT NOT NULL PRIMARY KEY, %2, %3) STRICT")
                 .arg(t("DIVISIONS"), text("DIVISION_ID"), number("DEPARTMENT")));
        exec(QStringLiteral("INSERT INTO %1 (TABLE_NAME) VALUES ('CLIENTS'), ('DEPARTMENTS'), "
                            "('DIVISIONS')")
                 .arg(t("DOCSTABLE")));
        exec(QStringLiteral(
            "INSERT INTO %1 (TBNAME, COLNAME, FTBNAME, CMSTYPE, CMSKEY) VALUES "
            "('PROJECT', 'CLIENT', 'CLIENTS', 4, 'F'), ('PROFILE', 'CLIENT', 'CLIENTS', 4, 'F'), "
            "('PROJECT', 'DEPARTMENT', 'DEPARTMENTS', 4, 'F'), "
            "('PROFILE', 'DEPARTMENT', 'DEPARTMENTS', 4, 'F'), "
            "('PROJECT', 'MATTER_DATE', '', 1, ''), ('PROFILE', 'MATTER_DATE', '', 1, ''), "
            "('PROJECT', 'REFERENCE', '', 0, ''), ('PROFILE', 'REFERENCE', '', 0, ''), "
            "('PROJECT', 'DESCRIPTION', '', 0, ''), ('PROFILE', 'DESCRIPTION', '', 0, ''), "
            "('PROJECT', 'SYSTEM_ID', '', 4, ''), ('PROFILE', 'SYSTEM_ID', '', 4, ''), "
            "('CLIENTS', 'CLIENT_ID', '', 0, 'C'), ('CLIENTS', 'CLIENT_NAME', '', 0, 'X'), "
            "('DEPARTMENTS', 'DEPARTMENT_ID', '', 0, 'C'), "
            "('DEPARTMENTS', 'DEPARTMENT_NAME', '', 0, 'X'), "
            "('DIVISIONS', 'DIVISION_ID', '', 0, 'C'), "
            "('DIVISIONS', 'DEPARTMENT', 'DEPARTMENTS', 4, 'X')")
                 .arg(t("DOCSCOLUMN")));
        if (&m_plan == &plans[0] && !m_db->createKestSettings(&error))
            fail(error);
    }

    // Everything numbered from one block of keys, then the key sequence moved past it.
    void loadRows()
    {
        sqlite3 *db = m_db->handle();
        m_nextKey = m_db->nextKey();
        if (m_nextKey == 0)
            fail(QStringLiteral("no key from the SYSTEMKEY sequence"));
        const QVariant self = lookup(QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE USER_ID = '%2'")
                                         .arg(t("PEOPLE"), QLatin1String(operatorId)));
        exec(QStringLiteral("UPDATE %1 SET FULL_NAME = 'DM Administrator' WHERE USER_ID = '%2'")
                 .arg(t("PEOPLE"), QLatin1String(operatorId)));
        m_form = lookup(QStringLiteral("SELECT min(SYSTEM_ID) FROM %1").arg(t("FORMS"))).toInt();

        Statement app(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, APPLICATION) VALUES (?1, ?2)")
                .arg(t("APPS")));
        for (const char *name : applications) {
            m_apps.push_back(key());
            app.run({ m_apps.back(), QLatin1String(name) });
        }
        Statement type(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, TYPE_ID) VALUES (?1, ?2)")
                .arg(t("DOCUMENTTYPES")));
        for (const char *name : documentTypes) {
            m_types.push_back(key());
            type.run({ m_types.back(), QLatin1String(name) });
        }

        // Staff, their primary library (most work in the first library) and groups.
        const qint32 otherLibrary = lookup(
            QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE SYSTEM_ID <> 0 ORDER BY SYSTEM_ID")
                .arg(t("REMOTE_LIBRARIES")))
                                        .toInt();
        const bool first = &m_plan == &plans[0];
        Statement person(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, USER_ID, FULL_NAME, "
                           "PRIMARY_LIB) VALUES (?1, ?2, ?3, ?4)")
                .arg(t("PEOPLE")));
        for (size_t i = 0; i < m_people.size(); ++i) {
            const bool primaryHere = (i % 6 == 5) != first;
            m_peopleIds.push_back(key());
            person.run({ m_peopleIds.back(), m_people[i].userId, m_people[i].fullName,
                primaryHere ? 0 : otherLibrary });
        }
        Statement group(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, GROUP_ID, UNIV_ACCESS) "
                           "VALUES (?1, ?2, ?3)")
                .arg(t("GROUPS")));
        Statement member(db,
            QStringLiteral("INSERT INTO %1 (PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID) "
                           "VALUES (?1, ?2)")
                .arg(t("PEOPLEGROUPS")));
        for (const auto &g : groups) {
            m_groupIds.push_back(key());
            group.run(
                { m_groupIds.back(), QLatin1String(g[0]), QString::fromLatin1(g[1]).toInt() });
            for (qint32 p : m_peopleIds)
                if (m_rng.chance(g[1][0] == '2' ? 10 : 35))
                    member.run({ p, m_groupIds.back() });
        }
        member.run({ self, m_groupIds.back() }); // the operator supervises

        // Lookup values.
        Statement client(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, CLIENT_ID, CLIENT_NAME) "
                           "VALUES (?1, ?2, ?3)")
                .arg(t("CLIENTS")));
        int code = 1001;
        for (const char *name : clientNames) {
            m_clients.push_back(key());
            client.run(
                { m_clients.back(), QStringLiteral("C%1").arg(code++), QString::fromUtf8(name) });
        }
        Statement department(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DEPARTMENT_ID, "
                           "DEPARTMENT_NAME) VALUES (?1, ?2, ?3)")
                .arg(t("DEPARTMENTS")));
        QHash<QString, qint32> departmentIds;
        for (const auto &d : departments) {
            m_departments.push_back(key());
            departmentIds.insert(QLatin1String(d[0]), m_departments.back());
            department.run({ m_departments.back(), QLatin1String(d[0]), QLatin1String(d[1]) });
        }
        Statement division(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DIVISION_ID, DEPARTMENT) "
                           "VALUES (?1, ?2, ?3)")
                .arg(t("DIVISIONS")));
        for (const auto &d : divisions)
            division.run({ key(), QLatin1String(d[0]), departmentIds.value(QLatin1String(d[1])) });

        loadProjects(db);

        exec(QStringLiteral("UPDATE %1 SET NEXT_VALUE = %2 WHERE KEY_NAME = 'SYSTEMKEY'")
                 .arg(t("STANDIN_KEYS"))
                 .arg(m_nextKey));
    }

    void loadProjects(sqlite3 *db)
    {
        // The first library takes what the others leave.
        int total = m_options.projects;
        for (const LibraryPlan &plan : plans)
            if (&plan != &plans[0])
                total -= m_options.projects * plan.projectShare / 100;
        if (&m_plan != &plans[0])
            total = m_options.projects * m_plan.projectShare / 100;
        std::vector<Project> projects;
        projects.reserve(size_t(total));
        int topLevel = 0;
        for (int i = 0; i < total; ++i) {
            Project p;
            p.id = key();
            int parent = -1;
            if (i >= std::max(1, total / 10) && !m_rng.chance(35)) {
                for (int attempt = 0; attempt < 4 && parent < 0; ++attempt) {
                    const int candidate = m_rng.below(i);
                    if (projects[size_t(candidate)].depth < 3 && !projects[size_t(candidate)].empty)
                        parent = candidate;
                }
            }
            p.parent = parent;
            if (parent >= 0) {
                const Project &up = projects[size_t(parent)];
                p.depth = up.depth + 1;
                p.owner = m_rng.chance(80) ? up.owner : m_rng.below(int(m_people.size()));
                p.client = up.client;
                p.department = up.department;
                p.trustees = up.trustees;
                p.name = QString::fromUtf8(m_rng.pick(matters)) + QStringLiteral(" - ")
                    + QString::fromUtf8(m_rng.pick(subjects));
                if (m_rng.chance(3)) {
                    const int other = m_rng.below(i);
                    if (other != parent && projects[size_t(other)].depth < 3
                        && !projects[size_t(other)].empty)
                        p.extraParent = other;
                }
            } else {
                p.owner = m_rng.below(int(m_people.size()));
                p.client = m_rng.below(int(std::size(clientNames)));
                p.department = m_rng.below(int(std::size(departments)));
                p.name = QString::fromUtf8(clientNames[p.client]) + QStringLiteral(" - ")
                    + QString::fromUtf8(m_rng.pick(matters)) + QLatin1Char(' ')
                    + QString::number(2008 + m_rng.below(12));
                addTrustee(p, p.owner, ownerRights);
                if (m_rng.chance(50))
                    addTrustee(p, m_rng.below(int(m_people.size())), editRights);
                if (m_rng.chance(25))
                    addTrustee(p, m_rng.below(int(m_people.size())), viewRights);
                if (m_rng.chance(30))
                    addTrustee(p, -1 - m_rng.below(int(std::size(groups)) - 1),
                        m_rng.chance(50) ? editRights : viewRights);
                // Every twentieth top-level project has a reader who was made read-only.
                if (++topLevel % 20 == 7)
                    addTrustee(p, m_rng.below(int(m_people.size())), readOnlyRights);
            }
            if (p.parent >= 0 && p.owner != projects[size_t(p.parent)].owner) {
                // The sub-project's own owner holds it with full rights.
                std::erase_if(p.trustees, [&](const auto &t) { return t.first == p.owner; });
                p.trustees.insert(p.trustees.begin(), { p.owner, ownerRights });
            }
            p.empty = m_rng.chance(6);
            projects.push_back(std::move(p));
        }

        Statement project(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DESCRIPTION, PROFILE_ID, "
                           "ICONIZED, CLIENT, DEPARTMENT, MATTER_DATE, REFERENCE) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
                .arg(t("PROJECT")));
        Statement component(db,
            QStringLiteral("INSERT INTO %1 (PROJECT_ID, LINK, TYPE, LIBRARY, "
                           "DESCRIPTION, COMP_ORDER) VALUES (?1, ?2, ?3, 0, "
                           "?4, ?5)")
                .arg(t("PROJECT_COMPONENTS")));
        Statement security(db,
            QStringLiteral("INSERT INTO %1 (PERSONORGROUP, ACCESSRIGHTS, THING) "
                           "VALUES (?1, ?2, ?3)")
                .arg(t("SECURITY")));
        Statement profile(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, DOCNAME, "
                           "APPLICATION, DOCUMENTTYPE, AUTHOR, TYPIST, FORM, "
                           "STORAGETYPE, RETENTION, ABSTRACT, FULLTEXT, "
                           "DEFAULT_RIGHTS, CLIENT, DEPARTMENT, MATTER_DATE, "
                           "REFERENCE) VALUES (?1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                           "'A', 0, ?8, 'Y', ?9, ?10, ?11, ?12, ?13)")
                .arg(t("PROFILE")));

        std::vector<int> order(projects.size(), 0); // next COMP_ORDER per project
        std::vector<qint32> allDocuments;
        for (size_t i = 0; i < projects.size(); ++i) {
            const Project &p = projects[i];
            const QString matterDate
                = QDate(2008 + m_rng.below(12), 1 + m_rng.below(12), 1 + m_rng.below(28))
                      .toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
            const QString reference = QStringLiteral("M-%1").arg(100000 + p.id);
            project.run({ p.id, p.name, m_rng.chance(50) ? QVariant() : QVariant(0),
                m_rng.chance(15) ? QStringLiteral("Y") : QStringLiteral("N"),
                m_clients[size_t(p.client)], m_departments[size_t(p.department)], matterDate,
                reference });
            for (const auto &[who, rights] : p.trustees)
                security.run({ who >= 0 ? m_peopleIds[size_t(who)] : m_groupIds[size_t(-1 - who)],
                    rights, p.id });
            for (int parent : { p.parent, p.extraParent })
                if (parent >= 0)
                    component.run({ projects[size_t(parent)].id, p.id, QStringLiteral("P"), p.name,
                        ++order[size_t(parent)] });

            const int documents = p.empty ? 0
                : m_options.documentsPerProject <= 0
                ? 0
                : 1 + m_rng.below(2 * m_options.documentsPerProject - 1);
            for (int d = 0; d < documents; ++d) {
                const qint32 id = key();
                const int author = m_rng.chance(60) ? p.owner : m_rng.below(int(m_people.size()));
                const int typist = m_rng.chance(70) ? author : m_rng.below(int(m_people.size()));
                const int type = m_rng.below(int(std::size(documentTypes)));
                const QString subject = QString::fromUtf8(m_rng.pick(subjects));
                // Names carry the document number: unique, as a library that demands it needs.
                const QString name
                    = QStringLiteral("%1 - %2 %3")
                          .arg(QString::fromUtf8(documentTypes[type]).toLower(), subject)
                          .arg(id);
                const bool secured = m_rng.chance(30);
                profile.run({ id, name, m_apps[size_t(m_rng.below(int(m_apps.size())))],
                    m_types[size_t(type)], m_peopleIds[size_t(author)], m_peopleIds[size_t(typist)],
                    m_form, subject, secured ? 1 : 0, m_clients[size_t(p.client)],
                    m_departments[size_t(p.department)], matterDate, reference });
                if (secured) {
                    security.run({ m_peopleIds[size_t(author)], ownerRights, id });
                    if (typist != author)
                        security.run({ m_peopleIds[size_t(typist)], ownerRights, id });
                    if (m_rng.chance(40))
                        security.run({ m_groupIds[size_t(m_rng.below(int(std::size(groups))))],
                            editRights, id });
                }
                component.run({ p.id, id, QStringLiteral("D"), name, ++order[i] });
                allDocuments.push_back(id);
                m_documentsByClient[p.client].push_back(id);
                ++m_counts.documents;
            }
            // Now and then a document of an earlier project is filed here too.
            if (!p.empty && !allDocuments.empty() && m_rng.chance(5)) {
                const qint32 shared = allDocuments[size_t(m_rng.below(int(allDocuments.size())))];
                component.run({ p.id, shared, QStringLiteral("D"),
                    QStringLiteral("Shared document"), ++order[i] });
            }
        }
        m_documents = std::move(allDocuments);
        m_counts.projects = int(projects.size());
    }

    // Public root folders and a few ordinary folders with documents, through the DM objects.
    void makeFolders()
    {
        std::vector<std::shared_ptr<dm::DMFolder>> roots;
        for (const char *name : m_plan.rootFolders) {
            if (!name)
                continue;
            auto folder = newFolder(QString::fromUtf8(name), QLatin1String(operatorId));
            folder->SetPublic(true);
            save(folder);
            roots.push_back(folder);
        }
        // A folder per client for the first clients, with a few of their documents.
        auto &clientRoot = roots.front();
        for (int c = 0; c < 8 && c < int(std::size(clientNames)); ++c) {
            auto folder = newFolder(QString::fromUtf8(clientNames[c]),
                m_people[size_t(m_rng.below(int(m_people.size())))].userId);
            save(folder);
            const auto &docs = m_documentsByClient[c];
            for (size_t d = 0; d < docs.size() && d < 3; ++d)
                if (!folder->AddDocument(m_library->OpenProfile(docs[d])))
                    fail(folder->LastError().ErrorText());
            save(folder);
            if (!clientRoot->AddSubfolder(folder))
                fail(clientRoot->LastError().ErrorText());
        }
        save(clientRoot);
        for (const auto &root : roots)
            m_folders.insert(root->Name(), root->DocNumber());

        if (&m_plan == &plans[0]) {
            // The maker's settings: the default workspace and the configured root folder.
            exec(QStringLiteral("INSERT INTO %1 (MASTER_KEY, SECTION_KEY, SUB_KEY, CHAR_VAL, "
                                "INT_VAL) VALUES ('TARNWELL', 'SETTINGS', 'DEFAULT_WORKSPACE', "
                                "'Migrated Projects', NULL), ('TARNWELL', 'SETTINGS', "
                                "'PARENT_FOLDER', NULL, %2)")
                     .arg(t("KEST_SETTINGS"))
                     .arg(m_folders.value(QLatin1String(convertedRoot))));
        }
    }

    std::shared_ptr<dm::DMFolder> newFolder(const QString &name, const QString &owner)
    {
        auto folder = m_library->NewFolder();
        if (!folder)
            fail(QStringLiteral("no new folder in %1").arg(m_library->Name()));
        folder->SetTitle(name);
        folder->SetName(name);
        auto columns = folder->Columns();
        columns->Item(QStringLiteral("AUTHOR_ID"))->SetValue(owner);
        columns->Item(QStringLiteral("TYPIST_ID"))->SetValue(owner);
        ++m_counts.folders;
        return folder;
    }

    static void save(const std::shared_ptr<dm::DMFolder> &folder)
    {
        if (!folder->Save(3))
            fail(QStringLiteral("cannot save folder %1: %2")
                     .arg(folder->Name(), folder->LastError().ErrorText()));
    }

    QVariant lookup(const QString &sql)
    {
        std::vector<QVariantList> rows;
        QString error;
        if (!m_db->query(sql, {}, &rows, &error))
            fail(error);
        return rows.empty() ? QVariant() : rows[0].value(0);
    }

    qint32 key() { return m_nextKey++; }

    // One trustee row per person or group.
    static void addTrustee(Project &p, int who, qint32 rights)
    {
        for (const auto &t : p.trustees)
            if (t.first == who)
                return;
        p.trustees.push_back({ who, rights });
    }

    const LibraryPlan &m_plan;
    const DemoOptions &m_options;
    Random &m_rng;
    const std::vector<Person> &m_people;
    std::shared_ptr<dm::DMLibrary> m_library;
    dm::LibraryDatabase *m_db = nullptr;
    QString m_schema;
    qint32 m_nextKey = 0;
    qint32 m_form = 0;
    std::vector<qint32> m_apps, m_types, m_peopleIds, m_groupIds, m_clients, m_departments;
    std::vector<qint32> m_documents;
    QHash<int, std::vector<qint32>> m_documentsByClient;
    QHash<QString, qint32> m_folders;
    Counts m_counts;
};

bool writeRegistry(const QString &folder, QString *error)
{
    QSaveFile file(QDir(folder).filePath(QLatin1String(registryFile)));
    QByteArray text;
    for (const char *key : { "DMClient", "DM Extensions API" })
        text += QByteArray("[HKEY_LOCAL_MACHINE\\Software\\DMVendor\\") + key + "]\r\n"
            + "CurrentVersion=" + dmVersion + "\r\nPatchLevel=" + dmPatchLevel + "\r\n\r\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

// The installation: both libraries, their properties and the registry file.
void createInstallation(const QString &folder)
{
    QString error;
    for (const LibraryPlan &plan : plans) {
        dm::NewLibrary lib;
        lib.name = QLatin1String(plan.name);
        lib.engineCode = plan.engineCode;
        lib.owner = QLatin1String(plan.owner);
        lib.userId = QLatin1String(operatorId);
        lib.databaseName = QLatin1String(plan.databaseName);
        if (!dm::createLibrary(folder, lib, &error))
            fail(error);
    }
    auto inst = dm::Installation::load(folder, &error);
    if (!inst)
        fail(error);
    for (dm::LibraryConfig &lib : inst->libraries()) {
        const bool unique = lib.name == QLatin1String(plans[1].name);
        lib.properties = { { QStringLiteral("User.ManageRootFolders"), true },
            { QStringLiteral("User.CreateFolder"), true },
            { QStringLiteral("User.SaveToRemoteLibrary"), true },
            { QStringLiteral("User.DeleteDocuments"), false },
            { QStringLiteral("DOCSParms.UniqueDocNames"), unique },
            { QStringLiteral("DOCSParms.FullTextIndexing"), true } };
    }
    if (!inst->save(&error) || !writeRegistry(folder, &error))
        fail(error);
}

// The files a demo puts into the installation folder. It never replaces one: a file of that
// name (or a side file SQLite would take as part of a library) already there stops it.
QStringList demoFiles()
{
    QStringList files;
    for (const LibraryPlan &plan : plans)
        for (const char *suffix : { "", "-wal", "-shm", "-journal" })
            files << QString::fromLatin1(plan.name).toLower() + QStringLiteral(".sqlite")
                    + QLatin1String(suffix);
    return files << QLatin1String(registryFile);
}

// Moves the finished installation from the building folder into its own folder: the files
// first, then installation.json, so that until the very end the folder holds no installation.
// A file already there is never replaced; after a failure every file moved is taken back.
void publish(const QString &building, const QString &folder)
{
    QString error;
    const auto built = dm::Installation::load(building, &error);
    if (!built)
        fail(error);
    QStringList files { QLatin1String(registryFile) };
    for (const dm::LibraryConfig &lib : built->libraries()) {
        // Every connection is closed, so SQLite has folded its log into the file.
        if (QFile::exists(built->libraryPath(lib) + QStringLiteral("-wal")))
            fail(QStringLiteral("the library %1 was not closed").arg(lib.name));
        files << lib.file;
    }
    const QDir from(building), to(folder);
    QStringList moved;
    const auto takeBack = [&](const QString &reason) {
        for (const QString &file : moved)
            QFile::rename(to.filePath(file), from.filePath(file));
        fail(reason);
    };
    for (const QString &file : files) {
        if (!QFile::rename(from.filePath(file), to.filePath(file)))
            takeBack(QStringLiteral("Cannot move %1 into %2 (is a file of that name there?)")
                         .arg(file, folder));
        moved << file;
    }
    dm::Installation installation(folder);
    installation.libraries() = built->libraries();
    installation.setCurrentLibrary(built->currentLibrary());
    if (!installation.save(&error))
        takeBack(error);
}

// Builds the installation and its content in `building`; returns the counts per library.
std::vector<Counts> build(const QString &building, const DemoOptions &options)
{
    qputenv("DM_HOME", QFile::encodeName(building));
    createInstallation(building);
    auto app = dm::createObject<dm::DMApplication>(QLatin1String(dm::applicationClass));
    if (!app)
        fail(QStringLiteral("cannot start a DM session on %1").arg(building));
    Random rng(options.seed);
    const std::vector<Person> people = staff(rng);
    std::vector<Counts> counts;
    std::vector<std::unique_ptr<LibraryDemo>> libraries;
    for (const LibraryPlan &plan : plans) {
        libraries.push_back(std::make_unique<LibraryDemo>(*app, plan, options, rng, people));
        counts.push_back(libraries.back()->build());
    }
    // A folder of the first library that also holds documents of the second.
    LibraryDemo &central = *libraries[0];
    LibraryDemo &archive = *libraries[1];
    auto shared = central.library()->OpenFolder(
        central.folderNumber(QString::fromUtf8(plans[0].rootFolders[1])));
    for (size_t d = 0; d < 2 && d < archive.documents().size(); ++d)
        if (!shared->AddDocument(archive.library()->OpenProfile(archive.documents()[d])))
            fail(shared->LastError().ErrorText());
    if (!shared->Save(3))
        fail(shared->LastError().ErrorText());
    return counts;
}

bool parse(const QStringList &args, DemoOptions *options, QString *folder, QString *error)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            if (!folder->isEmpty()) {
                *error = QStringLiteral("demo takes one DIR");
                return false;
            }
            *folder = a;
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("option %1 needs a value").arg(a);
            return false;
        }
        bool ok = false;
        const qlonglong value = args[++i].toLongLong(&ok);
        const bool seed = a == QLatin1String("--seed");
        if (!ok || value < 0 || value > (seed ? 0xFFFFFFFFLL : 10000000LL)) {
            *error = QStringLiteral("option %1 needs a whole number from 0 to %2")
                         .arg(a)
                         .arg(seed ? 0xFFFFFFFFLL : 10000000LL);
            return false;
        }
        if (a == QLatin1String("--projects")) {
            options->projects = int(value);
        } else if (a == QLatin1String("--documents-per-project")) {
            options->documentsPerProject = int(value);
        } else if (seed) {
            options->seed = quint32(value);
        } else {
            *error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
    }
    if (folder->isEmpty()) {
        *error = QStringLiteral("demo needs DIR");
        return false;
    }
    return true;
}

} // namespace

int runDemo(const QStringList &args)
{
    DemoOptions options;
    QString folder;
    QString error;
    if (!parse(args, &options, &folder, &error))
        return usageError(error);
    folder = QDir(folder).absolutePath();
    dm::InstallationLock lock(folder);
    if (!lock.lock(&error))
        return failure(error);
    if (QFile::exists(QDir(folder).filePath(QLatin1String(dm::installationFileName))))
        return failure(QStringLiteral("%1 already holds a DM installation").arg(folder));
    for (const QString &file : demoFiles())
        if (QFileInfo::exists(QDir(folder).filePath(file)))
            return failure(QStringLiteral("%1 already holds a file %2; the demo replaces no file")
                               .arg(folder, file));
    // Built beside its place and moved in when complete: a run that fails or is killed leaves
    // no installation behind, and a failure removes only the building folder. The folder's name
    // tells what it is when a killed run leaves it behind.
    QTemporaryDir building(QDir(folder).filePath(QStringLiteral("unfinished-demo-XXXXXX")));
    if (!building.isValid())
        return failure(
            QStringLiteral("Cannot create a folder in %1: %2").arg(folder, building.errorString()));

    dm::FixedClock clock(demoNow);
    dm::setClock(&clock);
    std::vector<Counts> counts;
    try {
        counts = build(building.path(), options);
        dm::faults::reset(); // closes the library connections
        publish(building.path(), folder);
    } catch (const std::exception &e) {
        dm::faults::reset();
        dm::setClock(nullptr);
        return failure(QString::fromUtf8(e.what()));
    }
    dm::setClock(nullptr);
    for (size_t i = 0; i < counts.size(); ++i)
        std::printf("%s\t%d projects\t%d documents\t%d folders\n", plans[i].name,
            counts[i].projects, counts[i].documents, counts[i].folders);
    return 0;
}
