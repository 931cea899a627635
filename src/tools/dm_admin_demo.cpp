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

// With the defaults, 200 projects are split between the libraries, and each non-empty project gets
// 1 to 2·5−1 = 9 documents (see loadProjects).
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
    // The shares of all plans after the first are subtracted from --projects. The first library
    // takes the remainder, so the shares need not add up to 100 exactly.
    int projectShare; // percent of all projects
    // Unused slots are nullptr, and makeFolders skips them. The first entry becomes the parent of
    // the client folders.
    const char *rootFolders[3];
    qint32 keyBase; // where its keys start at the least (0: where the library's sequence is)
    qint32 docNumberBase; // 0: document numbers are the profiles' keys; else their own sequence
    bool projectCycle; // the place with projects that contain each other
};

// Order matters: the first entry is recognised by its address (first()), the libraries are built
// in this order, and each later one gets a key floor above the one before. build() also indexes
// exactly two libraries.
const LibraryPlan plans[] = {
    { "CENTRAL", 1, "DOCSADM", "CENTRAL_DB", false, 70,
        { "Client Matters", "Department Files", "Converted Projects" }, 0, 0, true },
    { "ARCHIVE", 2, "ARCHADM", "ARCHIVE_DB", true, 30,
        { "Archive Boxes", "Converted Projects", nullptr }, 50000001, 70000001, false },
};

// The library user that createInstallation makes each library with. loadRows finds its PEOPLE row
// by this id, and root folders are owned by it.
const char *const operatorId = "DMADMIN";
// Must equal one of the first plan's root folder names. Its document number is looked up in
// m_folders for the settings row, and an unmatched name would give 0.
const char *const convertedRoot = "Converted Projects";
// Used both as the workspace name written to REGISTRY and as the default workspace in the settings
// row, so the two stay in step.
const char *const defaultWorkspace = "Migrated Projects";

// The DM version the registry reports, and the registry's file.
const char *const registryFile = "registry.ini";
// Written with the patch level into both sections of the registry file by writeRegistry.
const char *const dmVersion = "5.3.1";
const char *const dmPatchLevel = "7";

// The moment the demo's DM objects see as now, so that a seed always gives the same rows.
const QDateTime demoNow(QDate(2019, 11, 14), QTime(9, 30, 0));

// Paired at random with lastNames by staff; a repeated pair yields a numbered user id.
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
// Twenty clients, coded C1001 onwards in loadLookups. The first eight also get a folder under the
// first root folder in makeFolders.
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
// Each pair is a code and a name. divisions refers to departments by that code, which loadLookups
// turns into the department's key.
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
// The second value is the group's UNIV_ACCESS. Its first character also picks the membership
// chance in loadRows. The last group is the one the operator joins, and random project trustees
// never choose it.
const char *const groups[][2] = {
    { "LITIGATION", "0" },
    { "CORPORATE", "0" },
    { "RECORDS", "0" },
    { "ALL_STAFF", "0" },
    { "DOCS_SUPERVISORS", "255" },
};
// Used in project names: top-level ones as client, matter and year, sub-projects as matter and
// subject.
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
// Also the abstract of each generated document and part of its name.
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
// Lookup values: matter types (a table with a code column only), offices and their regions.
const char *const matterTypes[]
    = { "Advisory", "Dispute", "Owner's Claim", "Façade Works", "Zoë's Review" };
// Pairs of code and name. offices points at a region by code, and loadLookups stores the region's
// key instead.
const char *const regions[][2] = {
    { "UK-S", "Southern England" },
    { "UK-N", "Northern England & Scotland" },
    { "IE", "Ireland" },
    { "US", "United States" },
};
const char *const offices[][2] = {
    { "LON", "UK-S" },
    { "MAN", "UK-N" },
    { "EDI", "UK-N" },
    { "DUB", "IE" },
    { "NYC", "US" },
};
// One APPS row each; every profile gets one of their keys at random.
const char *const applications[] = { "MS WORD", "MS EXCEL", "ACROBAT", "MS OUTLOOK" };
// Indexed by the same number for the DOCUMENTTYPES key and the lowercase word that starts a
// document's name.
const char *const documentTypes[] = { "MEMO", "LETTER", "CONTRACT", "REPORT", "EMAIL" };
// Trustee rights as the system reads them: owner, read-write, read-only, converted (read-only).
constexpr qint32 ownerRights = 255, editRights = 63, viewRights = 7, readOnlyRights = 45;

// Every error while building or publishing becomes an exception, which runDemo catches so it can
// undo the clock and connections and report.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// A deterministic random source: the standard Mersenne twister with plain modulo ranges, so that
// a seed gives the same installation with any standard library.
class Random {
public:
    // Every draw advances the one engine, so the same seed gives the same installation only while
    // the order and number of draws stay unchanged. Adding or reordering any call changes
    // everything after it.
    explicit Random(quint32 seed)
        : m_engine(seed)
    {
    }
    // n of 0 or 1 returns 0 without drawing, so below(0) never divides by zero. For example,
    // below(30) is the engine's output modulo 30.
    int below(int n) { return n <= 1 ? 0 : int(m_engine() % quint32(n)); }
    // True for 35 of the 100 equally likely results when called as chance(35). chance(0) is always
    // false, and chance(100) always true.
    bool chance(int percent) { return below(100) < percent; }
    // The array size comes from the template, so this accepts only built-in arrays, never
    // pointers.
    template<class T, size_t N> const T &pick(const T (&list)[N]) { return list[below(int(N))]; }

private:
    std::mt19937 m_engine;
};

// A prepared statement on a library connection, run once per row.
class Statement {
public:
    // A failed prepare throws with the SQL text appended, so the failing statement can be seen in
    // the message.
    Statement(sqlite3 *db, const QString &sql)
        : m_db(db)
    {
        if (m_stmt.prepare(db, sql.toUtf8()) != SQLITE_OK)
            fail(QStringLiteral("%1\n  in: %2").arg(dm::lastError(db), sql));
    }

    // Values bind in order to ?1, ?2 and so on. An invalid or null QVariant binds NULL, an Int
    // binds as an integer, and everything else binds as UTF-8 text.
    void run(std::initializer_list<QVariant> values)
    {
        sqlite3_stmt *stmt = m_stmt.get();
        const dm::StatementRun run(stmt);
        int i = 0;
        for (const QVariant &v : values) {
            ++i;
            if (!v.isValid() || v.isNull()) {
                sqlite3_bind_null(stmt, i);
            } else if (v.typeId() == QMetaType::Int) {
                sqlite3_bind_int(stmt, i, v.toInt());
            } else {
                const QByteArray text = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `text` is
                // destroyed at the end of each loop pass.
                sqlite3_bind_text(stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        // Anything other than SQLITE_DONE throws, including a statement that yields a row, so this
        // class suits only inserts and updates.
        if (sqlite3_step(stmt) != SQLITE_DONE)
            fail(dm::lastError(m_db));
    }

private:
    sqlite3 *m_db;
    dm::Statement m_stmt;
};

struct Person {
    QString userId;
    QString fullName;
};

// The people of the demo: the same staff in both libraries, as DM libraries of one firm have,
// and two whose names hold an apostrophe and characters of codes 190 to 255 (ANSI) last.
std::vector<Person> staff(Random &rng)
{
    // 30 generated people plus the two appended at the end make 32. apostrophePerson and
    // accentedPerson depend on the two fixed people landing at indices 30 and 31.
    std::vector<Person> people;
    QHash<QString, int> taken;
    for (int i = 0; i < 30; ++i) {
        const QString first = QLatin1String(rng.pick(firstNames));
        const QString last = QString::fromUtf8(rng.pick(lastNames));
        // The id is the first initial plus the surname in capitals, with apostrophes removed.
        QString id = (first.left(1) + last).toUpper().remove(QLatin1Char('\''));
        // taken[id]++ returns how many already used this id: the second holder gets suffix 2, the
        // third gets 3.
        if (const int n = taken[id]++; n > 0)
            id += QString::number(n + 1);
        people.push_back({ id, first + QLatin1Char(' ') + last });
    }
    // Appended after the loop so their indices stay 30 and 31 for any seed. Random owners
    // below(30) never pick them.
    people.push_back({ QStringLiteral("O'REILLY"), QStringLiteral("Seán O'Reilly") });
    people.push_back({ QStringLiteral("MÜLLER"), QStringLiteral("Jürgen Müller-Ærø") });
    return people;
}

// Staff the named cases give their projects to (indices into the staff).
constexpr int apostrophePerson = 30, accentedPerson = 31;

struct Project {
    qint32 id = 0;
    QString name;
    // Indices here (owner, parent, extraParent, client, department, matterType, office) point into
    // vectors and arrays, not at database keys; loadProjects maps them to keys when it writes
    // rows.
    int owner = 0; // index into the staff
    // Index of the parent in the projects vector; -1 marks a top-level project.
    int parent = -1;
    int extraParent = -1; // a second parent: the sub-project is shared (or a cycle closes)
    // 0 for top level. loadProjects nests only under projects of depth below 3, so depth never
    // exceeds 3.
    int depth = 0;
    bool empty = false; // no documents of its own
    int client = 0;
    int department = 0;
    int matterType = -1; // -1: none
    int office = 0;
    QString reference; // empty: M-<id>
    // A negative entry w names group index -1 - w. For example, -3 is the third group.
    std::vector<std::pair<int, qint32>> trustees; // staff index (or -1 - group index), rights
    bool converted = false; // made a folder, marked as converted
    bool remoteOnly = false; // its only components are documents of the other library
    bool restricted = false; // its documents leave the operator without control
    bool nameClash = false; // profiles of its name already exist
    bool unsecuredTrustees = false; // its documents have trustee rows but no security of their own
};

// A document profile: its row key, its document number and its name.
struct Document {
    qint32 id = 0;
    // Equal to id unless the library numbers its documents from a sequence of its own.
    qint32 number = 0;
    QString name;
};

struct Counts {
    int projects = 0;
    int documents = 0;
    int folders = 0;
};

// Rounds a key up to the next multiple of ten million, plus 1: where a range of keys starts.
qint32 rangeStart(qint64 key)
{
    constexpr qint64 step = 10000000;
    return qint32((key + step - 1) / step * step + 1);
}

// Builds one library's content on its connection.
class LibraryDemo {
public:
    // `keyFloor`: the first key this library may give (the other library's keys lie below).
    LibraryDemo(dm::DMApplication &app, const LibraryPlan &plan, const DemoOptions &options,
        Random &rng, const std::vector<Person> &people, qint32 keyFloor)
        : m_plan(plan)
        , m_options(options)
        , m_rng(rng)
        , m_people(people)
        , m_keyFloor(keyFloor)
    {
        // Libraries are numbered from 1. If two share the name, the last match wins.
        auto libs = app.Libraries();
        for (int i = 1; i <= libs->Count(); ++i)
            if (libs->Item(i)->Name() == QLatin1String(plan.name))
                m_library = libs->Item(i);
        if (!m_library)
            fail(QStringLiteral("the library %1 is missing").arg(QLatin1String(plan.name)));
        // The schema name is the plan's owner, so every table name from t() is qualified as
        // OWNER.TABLE.
        m_db = &app.database(*m_library);
        m_schema = QLatin1String(plan.owner);
    }

    // The schema changes run before the savepoint opens and are not part of it. Rows and folders
    // then commit together, with folders after rows because they need the document numbers and
    // client lists that loadRows fills.
    Counts build()
    {
        // Written once, not through the write-ahead log: the demo is built in a folder of its own
        // that a failure throws away, so the log would only double the writing.
        exec(QStringLiteral("PRAGMA %1.journal_mode = MEMORY").arg(m_schema));
        addSchema();
        dm::Savepoint transaction(*m_db);
        begin(transaction);
        loadRows();
        makeFolders();
        commit(transaction);
        return m_counts;
    }

    const std::shared_ptr<dm::DMLibrary> &library() const { return m_library; }
    const std::vector<Document> &documents() const { return m_documents; }
    qint32 folderNumber(const QString &name) const { return m_folders.value(name); }
    // Reads the SYSTEMKEY row rather than m_nextKey, so it reflects what the table holds after
    // build. build() turns it into the next library's key floor through rangeStart.
    qint32 lastKey() const
    {
        return lookup(QStringLiteral("SELECT NEXT_VALUE - 1 FROM %1 WHERE KEY_NAME = 'SYSTEMKEY'")
                          .arg(t("STANDIN_KEYS")))
            .toInt();
    }

    // Components that are documents of `other`: the project whose only components they are, and
    // one document of the other library in every fortieth project with documents of its own.
    void fileRemoteDocuments(const LibraryDemo &other)
    {
        // toInt of a missing row gives 0, which stops the method before any transaction opens.
        const qint32 otherId
            = lookup(QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE LIBRARY_NAME = '%2'")
                         .arg(t("REMOTE_LIBRARIES"), other.library()->Name()))
                  .toInt();
        const std::vector<Document> &docs = other.documents();
        if (otherId == 0 || docs.empty())
            return;
        dm::Savepoint transaction(*m_db);
        begin(transaction);
        Statement component(m_db->handle(),
            QStringLiteral("INSERT INTO %1 (PROJECT_ID, LINK, TYPE, LIBRARY, DESCRIPTION, "
                           "COMP_ORDER) VALUES (?1, ?2, 'D', ?3, ?4, ?5)")
                .arg(t("PROJECT_COMPONENTS")));
        size_t next = 0;
        for (const Project &p : m_projects) {
            // A remote-only project gets two components. A project with documents of its own gets
            // one when its key is a multiple of 40. All others get none.
            const int wanted = p.remoteOnly ? 2 : (!p.empty && p.id % 40 == 0) ? 1 : 0;
            for (int n = 0; n < wanted; ++n) {
                // Walks the other library's documents round-robin. For example, with 3 documents
                // and 5 wanted, indices 0, 1, 2, 0 and 1 are used.
                const Document &d = docs[next++ % docs.size()];
                // COMP_ORDER starts at 1000, above the small counters loadProjects hands out, so
                // these components follow a project's local ones.
                component.run({ p.id, d.id, otherId, d.name, 1000 + n });
            }
        }
        commit(transaction);
    }

private:
    QString t(const char *table) const
    {
        return m_schema + QLatin1Char('.') + QLatin1String(table);
    }

    static void begin(dm::Savepoint &transaction)
    {
        QString error;
        if (!transaction.open(&error))
            fail(error);
    }

    static void commit(dm::Savepoint &transaction)
    {
        QString error;
        if (!transaction.release(&error))
            fail(error);
    }

    void exec(const QString &sql)
    {
        QString error;
        if (!m_db->exec(sql, &error))
            fail(QStringLiteral("%1\n  in: %2").arg(error, sql));
    }

    // Compares addresses, so only the entry in plans itself counts as first; a copied LibraryPlan
    // would not.
    bool first() const { return &m_plan == &plans[0]; }

    // Custom columns shared by PROFILE and PROJECT, the lookup tables they refer to, their
    // description in DOCSCOLUMN, and the maker's settings table (in the first library only).
    // MATTER_TYPES has a code column only, so the tree shows the project column itself; OFFICES
    // leads on to REGIONS, a lookup chain two levels deep.
    void addSchema()
    {
        QString error;
        // The same eight columns go into both PROFILE and PROJECT, so a project's values can be
        // copied onto its documents column for column. The number with each is passed to addColumn
        // as given.
        for (const char *table : { "PROFILE", "PROJECT" }) {
            const struct {
                const char *column;
                int cmsType;
            } custom[] = { { "CLIENT", 4 }, { "DEPARTMENT", 4 }, { "MATTER_DATE", 1 },
                { "REFERENCE", 0 }, { "MATTER_TYPE", 4 }, { "OFFICE", 4 }, { "MATTER_TIME", 2 },
                { "REVIEWED_AT", 8 } };
            for (const auto &c : custom)
                if (!m_db->addColumn(
                        QLatin1String(table), QLatin1String(c.column), c.cmsType, &error))
                    fail(error);
        }
        // Column definitions depend on the library's dialect, so each library's lookup tables
        // follow its own kind.
        const dm::Dialect dialect = m_db->config().dialect;
        auto text = [&](const char *column) {
            return dm::columnDefinition(QLatin1String(column), dm::ColumnType::Text, dialect);
        };
        auto number = [&](const char *column) {
            return dm::columnDefinition(QLatin1String(column), dm::ColumnType::Int, dialect);
        };
        // Every lookup table has an integer SYSTEM_ID key. STRICT makes SQLite enforce the
        // declared column types on every insert.
        const QString lookupTable
            = QStringLiteral("CREATE TABLE %1 (SYSTEM_ID INT NOT NULL PRIMARY KEY, %2) STRICT");
        exec(lookupTable.arg(
            t("CLIENTS"), text("CLIENT_ID") + QStringLiteral(", ") + text("CLIENT_NAME")));
        exec(lookupTable.arg(t("DEPARTMENTS"),
            text("DEPARTMENT_ID") + QStringLiteral(", ") + text("DEPARTMENT_NAME")));
        exec(lookupTable.arg(
            t("DIVISIONS"), text("DIVISION_ID") + QStringLiteral(", ") + number("DEPARTMENT")));
        exec(lookupTable.arg(t("MATTER_TYPES"), text("MATTER_TYPE_ID")));
        exec(lookupTable.arg(
            t("OFFICES"), text("OFFICE_ID") + QStringLiteral(", ") + number("REGION")));
        exec(lookupTable.arg(
            t("REGIONS"), text("REGION_ID") + QStringLiteral(", ") + text("REGION_NAME")));
        // Called after all six lookup tables exist, so their text columns are covered.
        if (!m_db->refreshEmptyTextRules(&error))
            fail(error);
        // Registers the six lookup tables in DOCSTABLE, as the DOCSCOLUMN rows below refer to them
        // by name.
        exec(QStringLiteral("INSERT INTO %1 (TABLE_NAME) VALUES ('CLIENTS'), ('DEPARTMENTS'), "
                            "('DIVISIONS'), ('MATTER_TYPES'), ('OFFICES'), ('REGIONS')")
                 .arg(t("DOCSTABLE")));
        // The same ten column rows are made for PROJECT and PROFILE. FTBNAME links CLIENT,
        // DEPARTMENT, MATTER_TYPE and OFFICE to their lookup tables.
        QStringList columns;
        for (const char *table : { "PROJECT", "PROFILE" })
            columns << QStringLiteral(
                "('%1', 'CLIENT', 'CLIENTS', 4, 'F'), ('%1', 'DEPARTMENT', 'DEPARTMENTS', 4, 'F'), "
                "('%1', 'MATTER_TYPE', 'MATTER_TYPES', 4, 'F'), "
                "('%1', 'OFFICE', 'OFFICES', 4, 'F'), "
                "('%1', 'MATTER_DATE', '', 1, ''), ('%1', 'MATTER_TIME', '', 2, ''), "
                "('%1', 'REVIEWED_AT', '', 8, ''), ('%1', 'REFERENCE', '', 0, ''), "
                "('%1', 'DESCRIPTION', '', 0, ''), ('%1', 'SYSTEM_ID', '', 4, '')")
                           .arg(QLatin1String(table));
        // DIVISIONS.DEPARTMENT and OFFICES.REGION carry an FTBNAME of their own, which makes the
        // lookups chain one table further.
        exec(QStringLiteral("INSERT INTO %1 (TBNAME, COLNAME, FTBNAME, CMSTYPE, CMSKEY) VALUES %2, "
                            "('CLIENTS', 'CLIENT_ID', '', 0, 'C'), "
                            "('CLIENTS', 'CLIENT_NAME', '', 0, 'X'), "
                            "('DEPARTMENTS', 'DEPARTMENT_ID', '', 0, 'C'), "
                            "('DEPARTMENTS', 'DEPARTMENT_NAME', '', 0, 'X'), "
                            "('DIVISIONS', 'DIVISION_ID', '', 0, 'C'), "
                            "('DIVISIONS', 'DEPARTMENT', 'DEPARTMENTS', 4, 'X'), "
                            "('MATTER_TYPES', 'MATTER_TYPE_ID', '', 0, 'C'), "
                            "('OFFICES', 'OFFICE_ID', '', 0, 'C'), "
                            "('OFFICES', 'REGION', 'REGIONS', 4, 'X'), "
                            "('REGIONS', 'REGION_ID', '', 0, 'C'), "
                            "('REGIONS', 'REGION_NAME', '', 0, 'X')")
                 .arg(t("DOCSCOLUMN"), columns.join(QLatin1String(", "))));
        // The settings table exists only in the first library, matching makeFolders, which writes
        // settings only there.
        if (first() && !m_db->createKestSettings(&error))
            fail(error);
    }

    // This library's keys start at the plan's range, above every key of the library before it;
    // the rows dm-admin init made move there too, so no id of one library names a row in the
    // other.
    void moveIntoKeyRange()
    {
        // 0 is taken to mean the sequence gave no key, and the build stops.
        const qint32 sequence = m_db->nextKey();
        if (sequence == 0)
            fail(QStringLiteral("no key from the SYSTEMKEY sequence"));
        // For the first library, base and floor are 0, so start equals the sequence and nothing
        // moves. For the second, start is 50000001 unless the first library's keys already reach
        // past it.
        const qint32 start = std::max({ sequence, m_plan.keyBase, m_keyFloor });
        m_nextKey = start;
        if (start == sequence)
            return;
        // offset = start - 1 moves a row keyed k to k + offset; for example, key 3 becomes
        // 50000003. Only keys below start move.
        const qint64 offset = qint64(start) - 1;
        for (const char *table : { "APPS", "DOCUMENTTYPES", "FORMS", "PEOPLE", "GROUPS" })
            exec(QStringLiteral("UPDATE %1 SET SYSTEM_ID = SYSTEM_ID + %2 WHERE SYSTEM_ID < %3")
                     .arg(t(table))
                     .arg(offset)
                     .arg(start));
        // Membership rows are shifted by the same offset so they keep pointing at the moved PEOPLE
        // and GROUPS rows.
        exec(QStringLiteral("UPDATE %1 SET PEOPLE_SYSTEM_ID = PEOPLE_SYSTEM_ID + %2, "
                            "GROUPS_SYSTEM_ID = GROUPS_SYSTEM_ID + %2")
                 .arg(t("PEOPLEGROUPS"))
                 .arg(offset));
        QStringList moved;
        for (const char *table : { "APPS", "DOCUMENTTYPES", "FORMS", "PEOPLE", "GROUPS" })
            moved << QStringLiteral("SELECT max(SYSTEM_ID) AS ID FROM %1").arg(t(table));
        // The next key goes past the highest moved key. For example, if the moved rows reach
        // 50000004, keys continue at 50000005.
        m_nextKey = std::max(start,
            lookup(QStringLiteral("SELECT max(ID) + 1 FROM (%1)")
                       .arg(moved.join(QLatin1String(" UNION ALL "))))
                .toInt());
    }

    // Everything numbered from one block of keys, then the key sequence moved past it.
    void loadRows()
    {
        sqlite3 *db = m_db->handle();
        moveIntoKeyRange();
        // Looked up after moveIntoKeyRange, so this is the operator's moved key. createLibrary
        // made this row with the library's user id.
        const QVariant self = lookup(QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE USER_ID = '%2'")
                                         .arg(t("PEOPLE"), QLatin1String(operatorId)));
        m_operatorId = self.toInt();
        exec(QStringLiteral("UPDATE %1 SET FULL_NAME = 'DM Administrator' WHERE USER_ID = '%2'")
                 .arg(t("PEOPLE"), QLatin1String(operatorId)));
        // The lowest FORMS key becomes the form of every profile loaded below.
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
        Statement person(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, USER_ID, FULL_NAME, "
                           "PRIMARY_LIB) VALUES (?1, ?2, ?3, ?4)")
                .arg(t("PEOPLE")));
        for (size_t i = 0; i < m_people.size(); ++i) {
            // Indices 5, 11, 17 and so on are primary in the second library and everyone else in
            // the first. Each person is primary in exactly one library, though both libraries get
            // every person.
            const bool primaryHere = (i % 6 == 5) != first();
            m_peopleIds.push_back(key());
            m_primaryHere.push_back(primaryHere);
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
        // Each person joins each group with a separate draw: 10% for a group whose UNIV_ACCESS
        // starts with '2', 35% for the others.
        for (const auto &g : groups) {
            m_groupIds.push_back(key());
            group.run(
                { m_groupIds.back(), QLatin1String(g[0]), QString::fromLatin1(g[1]).toInt() });
            for (qint32 p : m_peopleIds)
                if (m_rng.chance(g[1][0] == '2' ? 10 : 35))
                    member.run({ p, m_groupIds.back() });
        }
        // The operator is not among the staff keys, so this membership of the last group is never
        // a duplicate row.
        member.run({ self, m_groupIds.back() }); // the operator supervises

        loadLookups(db);
        loadProjects(db);
        loadPolicies(db);

        // The sequence is moved past every key handed out by key(), so keys later taken through
        // m_db->nextKey() do not collide with them.
        exec(QStringLiteral("UPDATE %1 SET NEXT_VALUE = %2 WHERE KEY_NAME = 'SYSTEMKEY'")
                 .arg(t("STANDIN_KEYS"))
                 .arg(m_nextKey));
    }

    void loadLookups(sqlite3 *db)
    {
        Statement client(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, CLIENT_ID, CLIENT_NAME) "
                           "VALUES (?1, ?2, ?3)")
                .arg(t("CLIENTS")));
        // Codes run C1001, C1002 and so on, in the order of clientNames.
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
        // Maps each department code to its new key so that DIVISIONS stores the key, not the code.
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
        // Division keys are not kept; no project or profile refers to a division.
        for (const auto &d : divisions)
            division.run({ key(), QLatin1String(d[0]), departmentIds.value(QLatin1String(d[1])) });
        Statement matterType(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, MATTER_TYPE_ID) VALUES (?1, ?2)")
                .arg(t("MATTER_TYPES")));
        for (const char *name : matterTypes) {
            m_matterTypes.push_back(key());
            matterType.run({ m_matterTypes.back(), QString::fromUtf8(name) });
        }
        Statement region(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, REGION_ID, REGION_NAME) VALUES (?1, ?2, ?3)")
                .arg(t("REGIONS")));
        // Regions are inserted before offices because each office row stores its region's key.
        QHash<QString, qint32> regionIds;
        for (const auto &r : regions) {
            regionIds.insert(QLatin1String(r[0]), key());
            region.run({ regionIds.value(QLatin1String(r[0])), QLatin1String(r[0]),
                QString::fromUtf8(r[1]) });
        }
        Statement office(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, OFFICE_ID, REGION) VALUES (?1, ?2, ?3)")
                .arg(t("OFFICES")));
        for (const auto &o : offices) {
            m_offices.push_back(key());
            office.run(
                { m_offices.back(), QLatin1String(o[0]), regionIds.value(QLatin1String(o[1])) });
        }
    }

    // Per-library policies in use: column flags, the operator's profile defaults and, in the
    // library that has them, document numbers of their own sequence.
    void loadPolicies(sqlite3 *db)
    {
        Statement policy(db,
            QStringLiteral("INSERT INTO %1 (POLICY_NAME, INT_VAL, CHAR_VAL) VALUES (?1, ?2, ?3)")
                .arg(t("STANDIN_POLICIES")));
        Statement defaults(db,
            QStringLiteral("INSERT INTO %1 (PEOPLE_SYSTEM_ID, PROPERTY_NAME, VALUE) "
                           "VALUES (?1, ?2, ?3)")
                .arg(t("STANDIN_PROFILE_DEFAULTS")));
        // The first library gets column rules for REFERENCE, MATTER_DATE and OFFICE plus two
        // operator defaults. The second gets rules for MATTER_TIME and DEPARTMENT and one default.
        if (first()) {
            policy.run({ QStringLiteral("SKIP_COLUMN"), QVariant(), QStringLiteral("REFERENCE") });
            policy.run(
                { QStringLiteral("OVERWRITE_COLUMN"), QVariant(), QStringLiteral("MATTER_DATE") });
            policy.run(
                { QStringLiteral("OVERWRITE_COLUMN"), QVariant(), QStringLiteral("OFFICE") });
            // The default is the first matter type's key written as decimal text.
            defaults.run({ m_operatorId, QStringLiteral("MATTER_TYPE"),
                QString::number(m_matterTypes.front()) });
            defaults.run({ m_operatorId, QStringLiteral("REFERENCE"),
                QStringLiteral("Migrated by the DM administrator") });
        } else {
            policy.run(
                { QStringLiteral("SKIP_COLUMN"), QVariant(), QStringLiteral("MATTER_TIME") });
            policy.run(
                { QStringLiteral("OVERWRITE_COLUMN"), QVariant(), QStringLiteral("DEPARTMENT") });
            defaults.run({ m_operatorId, QStringLiteral("DEPARTMENT"),
                QString::number(m_departments.back()) });
        }
        // m_nextDocNumber is set only in loadProjects for a plan with docNumberBase, which runs
        // before this. Because addDocument post-increments it, the DOCNUMBER row continues right
        // after the last number used.
        if (m_nextDocNumber != 0) {
            policy.run({ QStringLiteral("SEPARATE_DOCNUMBERS"), m_docNumberBase, QVariant() });
            exec(QStringLiteral("INSERT INTO %1 (KEY_NAME, NEXT_VALUE) VALUES ('DOCNUMBER', %2)")
                     .arg(t("STANDIN_KEYS"))
                     .arg(m_nextDocNumber));
        }
    }

    // Takes its key at once, so project keys interleave with the keys of earlier projects'
    // documents. The draws come in a fixed order: client, department, matter type chance (and
    // index), office.
    Project topLevel(int owner)
    {
        Project p;
        p.id = key();
        p.owner = owner;
        p.client = m_rng.below(int(std::size(clientNames)));
        p.department = m_rng.below(int(std::size(departments)));
        p.matterType = m_rng.chance(70) ? m_rng.below(int(std::size(matterTypes))) : -1;
        p.office = m_rng.below(int(std::size(offices)));
        return p;
    }

    // Copies owner, lookup values and trustees from the parent; loadProjects may then change the
    // owner and adjust the trustees.
    Project subProject(const Project &up, int upIndex)
    {
        Project p;
        p.id = key();
        p.parent = upIndex;
        p.depth = up.depth + 1;
        p.owner = up.owner;
        p.client = up.client;
        p.department = up.department;
        p.matterType = up.matterType;
        p.office = up.office;
        p.trustees = up.trustees;
        return p;
    }

    // The named cases, after the generated projects, so that a person browsing the tree finds
    // them by name (the README lists them).
    void addNamedCases(std::vector<Project> &projects)
    {
        // Returns the new project's index, which later named cases use as a parent.
        auto add = [&](Project p, const char *name) {
            p.name = QString::fromUtf8(name);
            projects.push_back(std::move(p));
            return int(projects.size()) - 1;
        };
        // Staff indices 2 to 13 below are fixed, so each named case has the same owner for every
        // seed.
        auto owned = [&](int owner) {
            Project p = topLevel(owner);
            addTrustee(p, owner, ownerRights);
            return p;
        };
        Project converted = owned(2);
        addTrustee(converted, 6, editRights);
        converted.converted = true;
        const int c = add(converted, "Already Converted Project");
        add(subProject(projects[size_t(c)], c), "Sub-project of a Converted Project");

        // The shared sub-project has `first` as parent and `second` as extraParent, giving it two
        // component rows.
        const int first = add(owned(3), "Two Parents - First");
        Project second = owned(4);
        addTrustee(second, 3, viewRights);
        const int secondIndex = add(second, "Two Parents - Second");
        Project shared = subProject(projects[size_t(first)], first);
        shared.extraParent = secondIndex;
        add(shared, "Shared Sub-project (two parents)");

        // A is a child of the entry, B a child of A, and setting A's extraParent to B makes B a
        // parent of A, closing the loop.
        if (m_plan.projectCycle) {
            const int entry = add(owned(5), "Cycle Entry");
            const int a
                = add(subProject(projects[size_t(entry)], entry), "Cycle A (contains Cycle B)");
            const int b = add(subProject(projects[size_t(a)], a), "Cycle B (contains Cycle A)");
            projects[size_t(a)].extraParent = b;
        }

        // Empty so it gets no documents of its own; fileRemoteDocuments later gives it two
        // documents of the other library.
        Project remote = owned(7);
        remote.empty = true;
        remote.remoteOnly = true;
        add(remote, "Remote Components Only");

        // No person trustee: index -1 - 2 is the third group with owner rights, and -1 - 3 the
        // fourth with view rights.
        Project groupOnly = topLevel(8);
        addTrustee(groupOnly, -1 - 2, ownerRights); // RECORDS
        addTrustee(groupOnly, -1 - 3, viewRights); // ALL_STAFF
        add(groupOnly, "Group Only Project");

        // Its highest right is 45, so no trustee holds more than read-only.
        Project readOnly = topLevel(9);
        addTrustee(readOnly, 9, readOnlyRights);
        addTrustee(readOnly, 10, viewRights);
        add(readOnly, "No Trustee Above 45");

        // Every document of this project is secured with the operator given edit rights only (see
        // the document loop below).
        Project restricted = owned(11);
        restricted.restricted = true;
        add(restricted, "Restricted Documents (operator without control)");

        // Only the library with unique names gets this case, together with the two clashing
        // profiles that loadProjects adds.
        if (m_plan.uniqueNames) {
            Project clash = owned(12);
            clash.nameClash = true;
            add(clash, "Name Clash - Harbour Lease");
        }
        add(owned(13),
            "Long Name - Reconciliation of Intercompany Balances for the Northern Region "
            "Subsidiaries");
        Project apostrophe = owned(apostrophePerson);
        apostrophe.reference = QStringLiteral("Réf. O'Brien ¾ Ærø");
        // 2 and 4 are indices into matterTypes, which loadProjects maps to keys.
        apostrophe.matterType = 2; // Owner's Claim
        add(apostrophe, "O'Brien Façade Survey ¾");
        Project accented = owned(accentedPerson);
        addTrustee(accented, apostrophePerson, editRights);
        accented.matterType = 4; // Zoë's Review
        // Its documents get trustee rows but are written with DEFAULT_RIGHTS 0.
        accented.unsecuredTrustees = true;
        add(accented, "Müller Ærø Shipping Dispute");
    }

    void loadProjects(sqlite3 *db)
    {
        // The first library takes what the others leave.
        int total = m_options.projects;
        // For example, with 200 projects ARCHIVE takes 200·30/100 = 60 and CENTRAL 140. With 7,
        // ARCHIVE takes 2 and CENTRAL the remaining 5, so rounding always favours the first
        // library.
        for (const LibraryPlan &plan : plans)
            if (&plan != &plans[0])
                total -= m_options.projects * plan.projectShare / 100;
        if (!first())
            total = m_options.projects * m_plan.projectShare / 100;
        std::vector<Project> &projects = m_projects;
        // The extra room covers the named cases that addNamedCases appends after the loop.
        projects.reserve(size_t(total) + 20);
        int topLevelCount = 0;
        for (int i = 0; i < total; ++i) {
            int parent = -1;
            // The first tenth (at least one) is always top-level. After that, 65% try up to four
            // random earlier projects for one of depth below 3 with documents; if none fits, the
            // project is top-level. For example, 140 projects keep indices 0 to 13 top-level.
            if (i >= std::max(1, total / 10) && !m_rng.chance(35)) {
                for (int attempt = 0; attempt < 4 && parent < 0; ++attempt) {
                    const int candidate = m_rng.below(i);
                    if (projects[size_t(candidate)].depth < 3 && !projects[size_t(candidate)].empty)
                        parent = candidate;
                }
            }
            Project p;
            if (parent >= 0) {
                const Project &up = projects[size_t(parent)];
                p = subProject(up, parent);
                // 80% keep the parent's owner; otherwise any of the 30 generated people.
                p.owner = m_rng.chance(80) ? up.owner : m_rng.below(30);
                p.name = QString::fromUtf8(m_rng.pick(matters)) + QStringLiteral(" - ")
                    + QString::fromUtf8(m_rng.pick(subjects));
                // 3% get a second parent, subject to the same depth and non-empty rules and never
                // the first parent itself.
                if (m_rng.chance(3)) {
                    const int other = m_rng.below(i);
                    if (other != parent && projects[size_t(other)].depth < 3
                        && !projects[size_t(other)].empty)
                        p.extraParent = other;
                }
            } else {
                // Names read client, matter and a year from 2008 to 2019.
                p = topLevel(m_rng.below(30));
                p.name = QString::fromUtf8(clientNames[p.client]) + QStringLiteral(" - ")
                    + QString::fromUtf8(m_rng.pick(matters)) + QLatin1Char(' ')
                    + QString::number(2008 + m_rng.below(12));
                addTrustee(p, p.owner, ownerRights);
                if (m_rng.chance(50))
                    addTrustee(p, m_rng.below(30), editRights);
                if (m_rng.chance(25))
                    addTrustee(p, m_rng.below(30), viewRights);
                // below(size - 1) never reaches the last group, so projects get no
                // supervisor-group trustee.
                if (m_rng.chance(30))
                    addTrustee(p, -1 - m_rng.below(int(std::size(groups)) - 1),
                        m_rng.chance(50) ? editRights : viewRights);
                // Every twentieth top-level project has a reader who was made read-only.
                if (++topLevelCount % 20 == 7)
                    addTrustee(p, m_rng.below(30), readOnlyRights);
            }
            // A sub-project with a new owner drops any inherited row for that person and puts the
            // owner first with owner rights; addTrustee alone would keep the inherited rights.
            if (p.parent >= 0 && p.owner != projects[size_t(p.parent)].owner) {
                // The sub-project's own owner holds it with full rights.
                std::erase_if(p.trustees, [&](const auto &t) { return t.first == p.owner; });
                p.trustees.insert(p.trustees.begin(), { p.owner, ownerRights });
            }
            // Drawn before the project is stored, so later iterations see it when choosing
            // parents. Only non-empty top-level projects can be converted.
            p.empty = m_rng.chance(6);
            // A few top-level projects were converted already.
            p.converted = p.parent < 0 && !p.empty && m_rng.chance(3);
            // Indices 24, 49, 74 and so on carry a reference with accented characters and the
            // project's key.
            if (i % 25 == 24)
                p.reference = QStringLiteral("Réf. O'Neill-Ærø ¾ %1").arg(p.id);
            projects.push_back(std::move(p));
        }
        addNamedCases(projects);

        Statement project(db,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DESCRIPTION, PROFILE_ID, ICONIZED, CLIENT, "
                           "DEPARTMENT, MATTER_DATE, REFERENCE, MATTER_TYPE, OFFICE, MATTER_TIME, "
                           "REVIEWED_AT) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                           "?12)")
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
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, DOCNAME, APPLICATION, "
                           "DOCUMENTTYPE, AUTHOR, TYPIST, FORM, STORAGETYPE, RETENTION, ABSTRACT, "
                           "FULLTEXT, DEFAULT_RIGHTS, CLIENT, DEPARTMENT, MATTER_DATE, REFERENCE, "
                           "MATTER_TYPE, OFFICE, MATTER_TIME, REVIEWED_AT) VALUES (?1, ?2, ?3, "
                           "?4, ?5, ?6, ?7, ?8, 'A', 0, ?9, 'Y', ?10, ?11, ?12, ?13, ?14, ?15, "
                           "?16, ?17, ?18)")
                .arg(t("PROFILE")));

        // Document numbers: the profile's key, or the library's own sequence.
        if (m_plan.docNumberBase != 0) {
            // An upper bound on keys this library can still take: the next key plus 2 + 2·M per
            // project plus 100000 spare. For example, 50000100 + 216·12 + 100000 = 50102692 rounds
            // up to 60000001, and the plan's 70000001 is larger and wins.
            const qint64 keysAtMost = qint64(m_nextKey)
                + qint64(projects.size())
                    * (2 + 2 * qint64(std::max(m_options.documentsPerProject, 1)))
                + 100000;
            m_docNumberBase = std::max(m_plan.docNumberBase, rangeStart(keysAtMost));
            m_nextDocNumber = m_docNumberBase;
        }
        // A time alone: T-SQL keeps it on 1900-01-01, Oracle on the first of the current month.
        const QString timeDay = isTransactSql(m_db->config().dialect)
            ? QStringLiteral("1900-01-01")
            : demoNow.date().toString(QStringLiteral("yyyy-MM-01"));

        // Counters start at 0 and are pre-incremented, so COMP_ORDER starts at 1. Child projects
        // and documents share the parent's counter.
        std::vector<int> order(projects.size(), 0); // next COMP_ORDER per project
        m_projectDocuments.assign(projects.size(), {});
        for (size_t i = 0; i < projects.size(); ++i) {
            const Project &p = projects[i];
            // One matter date, time and review moment is drawn per project, and all its documents
            // copy them.
            const QString matterDate
                = QDate(2008 + m_rng.below(12), 1 + m_rng.below(12), 1 + m_rng.below(28))
                      .toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
            // Hour 8 to 17 and minutes 00, 15, 30 or 45, zero-padded; for example, draws 3 and 2
            // give "11:30:00".
            const QString matterTime = QStringLiteral("%1 %2:%3:00")
                                           .arg(timeDay)
                                           .arg(8 + m_rng.below(10), 2, 10, QLatin1Char('0'))
                                           .arg(m_rng.below(4) * 15, 2, 10, QLatin1Char('0'));
            const QString reviewed
                = QDateTime(QDate(2015 + m_rng.below(5), 1 + m_rng.below(12), 1 + m_rng.below(28)),
                    QTime(9 + m_rng.below(8), m_rng.below(60), m_rng.below(60)))
                      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // Without its own reference, a project with key 50000123 gets "M-50100123".
            const QString reference
                = p.reference.isEmpty() ? QStringLiteral("M-%1").arg(100000 + p.id) : p.reference;
            const QVariant matterType
                = p.matterType < 0 ? QVariant() : QVariant(m_matterTypes[size_t(p.matterType)]);
            const QVariant office = m_offices[size_t(p.office)];
            // PROFILE_ID is NULL or 0 half the time each; ICONIZED is "Y" 15% of the time.
            project.run({ p.id, p.name, m_rng.chance(50) ? QVariant() : QVariant(0),
                m_rng.chance(15) ? QStringLiteral("Y") : QStringLiteral("N"),
                m_clients[size_t(p.client)], m_departments[size_t(p.department)], matterDate,
                reference, matterType, office, matterTime, reviewed });
            // Trustee indices become keys here: a person index maps through m_peopleIds, and a
            // negative one such as -3 maps to m_groupIds[2].
            for (const auto &[who, rights] : p.trustees)
                security.run({ who >= 0 ? m_peopleIds[size_t(who)] : m_groupIds[size_t(-1 - who)],
                    rights, p.id });
            // A component row goes into each parent. The cycle works because every project's key
            // was assigned before this loop, even for a parent that comes later in the vector.
            for (int parent : { p.parent, p.extraParent })
                if (parent >= 0)
                    component.run({ projects[size_t(parent)].id, p.id, QStringLiteral("P"), p.name,
                        ++order[size_t(parent)] });

            // Each document takes the next key, and its number is either that key or the next
            // value of the library's own sequence; it is filed as a component of this project and
            // recorded in the three lookups used for folders.
            auto addDocument = [&](const QString &name, int author, int typist, int type,
                                   const QString &subject, bool secured) {
                const qint32 id = key();
                const qint32 number = m_nextDocNumber ? m_nextDocNumber++ : id;
                profile.run({ id, number, name, m_apps[size_t(m_rng.below(int(m_apps.size())))],
                    m_types[size_t(type)], m_peopleIds[size_t(author)], m_peopleIds[size_t(typist)],
                    m_form, subject, secured ? 1 : 0, m_clients[size_t(p.client)],
                    m_departments[size_t(p.department)], matterDate, reference, matterType, office,
                    matterTime, reviewed });
                component.run({ p.id, id, QStringLiteral("D"), name, ++order[i] });
                const Document document { id, number, name };
                m_documents.push_back(document);
                m_projectDocuments[i].push_back(document);
                // Stores document numbers, since makeFolders opens profiles by number.
                m_documentsByClient[p.client].push_back(number);
                ++m_counts.documents;
                return id;
            };
            // Empty projects get none. With M of 0 or less, only restricted and name-clash
            // projects get one. Otherwise there are 1 to 2M−1.
            const int documents = p.empty ? 0
                : m_options.documentsPerProject <= 0
                ? (p.restricted || p.nameClash ? 1 : 0)
                : 1 + m_rng.below(2 * m_options.documentsPerProject - 1);
            for (int d = 0; d < documents; ++d) {
                // Authors are drawn from all 32 people, so the two fixed people can author
                // documents in any project.
                const int author = m_rng.chance(60) ? p.owner : m_rng.below(int(m_people.size()));
                const int typist = m_rng.chance(70) ? author : m_rng.below(int(m_people.size()));
                const int type = m_rng.below(int(std::size(documentTypes)));
                const QString subject = QString::fromUtf8(m_rng.pick(subjects));
                // Names carry the key: unique, as a library that demands it needs.
                const QString name
                    = QStringLiteral("%1 - %2 %3")
                          .arg(QString::fromUtf8(documentTypes[type]).toLower(), subject)
                          .arg(m_nextKey);
                // For unsecuredTrustees projects the DEFAULT_RIGHTS flag is forced to 0, yet the
                // trustee rows below are still written.
                const bool secured = p.restricted || m_rng.chance(30);
                const qint32 id = addDocument(
                    name, author, typist, type, subject, secured && !p.unsecuredTrustees);
                if (p.unsecuredTrustees)
                    security.run({ m_peopleIds[size_t(apostrophePerson)], editRights, id });
                // The author and a distinct typist get owner rights. A restricted project adds the
                // operator with edit rights only; otherwise 40% add any group, supervisors
                // included.
                if (secured) {
                    security.run({ m_peopleIds[size_t(author)], ownerRights, id });
                    if (typist != author)
                        security.run({ m_peopleIds[size_t(typist)], ownerRights, id });
                    if (p.restricted) // the operator may edit, but not control access
                        security.run({ m_operatorId, editRights, id });
                    else if (m_rng.chance(40))
                        security.run({ m_groupIds[size_t(m_rng.below(int(std::size(groups))))],
                            editRights, id });
                }
            }
            // The capitalised name matches the project's name under the case-insensitive
            // comparison nameTaken uses, and the second is the owner-suffixed name tried after it.
            if (p.nameClash) {
                // The project's name, in capitals, and the name the conversion tries next.
                const QString owner = m_people[size_t(p.owner)].userId;
                for (const QString &name :
                    { p.name.toUpper(), QStringLiteral("%1 (%2)").arg(p.name, owner) })
                    addDocument(name, p.owner, p.owner, 0, QStringLiteral("name clash"), false);
            }
            // Now and then a document of an earlier project is filed here too.
            if (!p.empty && !m_documents.empty() && m_rng.chance(5)) {
                const Document &shared = m_documents[size_t(m_rng.below(int(m_documents.size())))];
                component.run({ p.id, shared.id, QStringLiteral("D"),
                    QStringLiteral("Shared document"), ++order[i] });
            }
        }
        // The count includes the named cases.
        m_counts.projects = int(projects.size());
    }

    // Public root folders, a few ordinary folders with documents, the folders of converted
    // projects and the users' workspaces, through the DM objects.
    void makeFolders()
    {
        // Each root is created, made public and saved before anything is added. roots.front() is
        // the plan's first root folder.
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
        std::vector<std::shared_ptr<dm::DMFolder>> clientFolders;
        // The folder owner is a random person, drawn before the folder's documents are added.
        for (int c = 0; c < 8 && c < int(std::size(clientNames)); ++c) {
            auto folder = newFolder(QString::fromUtf8(clientNames[c]),
                m_people[size_t(m_rng.below(int(m_people.size())))].userId);
            save(folder);
            const auto &docs = m_documentsByClient[c];
            // Up to three of the client's documents. operator[] yields an empty list for a client
            // with none.
            for (size_t d = 0; d < docs.size() && d < 3; ++d)
                if (!folder->AddDocument(m_library->OpenProfile(docs[d])))
                    fail(folder->LastError().ErrorText());
            save(folder);
            if (!clientRoot->AddSubfolder(folder))
                fail(clientRoot->LastError().ErrorText());
            clientFolders.push_back(folder);
        }
        // A folder whose name is longer than 60 characters.
        auto longName = newFolder(QStringLiteral("Long Folder Name - Correspondence with the "
                                                 "Regulator about the 2018 Annual Filing Review"),
            m_people[0].userId);
        save(longName);
        if (!clientRoot->AddSubfolder(longName))
            fail(clientRoot->LastError().ErrorText());
        // The client root is saved again after its subfolders are added.
        save(clientRoot);
        // Only root folders are recorded, so folderNumber resolves root names and gives 0 for any
        // other.
        for (const auto &root : roots)
            m_folders.insert(root->Name(), root->DocNumber());

        makeRestrictedFolder();
        convertProjects();
        // Uses the first client's folder as the workspace entry. clientNames holds 20, so there
        // are always eight client folders.
        addWorkspaces(clientFolders.front());

        // QString::arg fills the lowest placeholder first: the table goes into %1, the folder
        // number into %2 and the workspace name into %3.
        if (first()) {
            // The maker's settings: the default workspace and the configured root folder.
            exec(QStringLiteral("INSERT INTO %1 (MASTER_KEY, SECTION_KEY, SUB_KEY, CHAR_VAL, "
                                "INT_VAL) VALUES ('TARNWELL', 'SETTINGS', 'DEFAULT_WORKSPACE', "
                                "'%3', NULL), ('TARNWELL', 'SETTINGS', "
                                "'PARENT_FOLDER', NULL, %2)")
                     .arg(t("KEST_SETTINGS"))
                     .arg(m_folders.value(QLatin1String(convertedRoot)))
                     .arg(QLatin1String(defaultWorkspace)));
        }
    }

    // The documents of the restricted project in a folder on which the operator, too, may edit
    // but not control access.
    void makeRestrictedFolder()
    {
        // The folder is owned by the project's owner and holds that project's documents.
        for (size_t i = 0; i < m_projects.size(); ++i) {
            if (!m_projects[i].restricted)
                continue;
            auto folder = newFolder(QStringLiteral("Restricted Folder (operator without control)"),
                m_people[size_t(m_projects[i].owner)].userId);
            save(folder);
            for (const Document &d : m_projectDocuments[i])
                if (!folder->AddDocument(m_library->OpenProfile(d.number)))
                    fail(folder->LastError().ErrorText());
            save(folder);
            // Lowers the operator's existing row on the folder's profile to edit rights. With no
            // such row, the update changes nothing.
            exec(QStringLiteral("UPDATE %1 SET ACCESSRIGHTS = %2 WHERE PERSONORGROUP = %3 AND "
                                "THING = (SELECT SYSTEM_ID FROM %4 WHERE DOCNUMBER = %5)")
                     .arg(t("SECURITY"))
                     .arg(editRights)
                     .arg(m_operatorId)
                     .arg(t("PROFILE"))
                     .arg(folder->DocNumber()));
        }
    }

    // Converted projects as the conversion leaves them: a folder of the project's name (its
    // apostrophes removed) in the owner's "<user> Converted Projects" folder, holding the
    // project's documents, with the project's trustees and the migration mark; the project
    // pointing to the folder's profile, its rights lowered to 45, and the activity row.
    void convertProjects()
    {
        // Caches one "<USER> Converted Projects" folder per owner index, made on that owner's
        // first converted project.
        std::vector<std::pair<int, std::shared_ptr<dm::DMFolder>>> ownerRoots;
        // Inserts a trustee row only when that person or group has none yet on the profile, so
        // rows the folder already has keep their rights.
        Statement security(m_db->handle(),
            QStringLiteral("INSERT INTO %1 (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT ?1, ?2, ?3 "
                           "WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE PERSONORGROUP = ?1 AND "
                           "THING = ?3)")
                .arg(t("SECURITY")));
        // Like timeDay in loadProjects, T-SQL keeps the time on 1900-01-01, while the other
        // dialect keeps the full moment.
        const QString startTime = isTransactSql(m_db->config().dialect)
            ? QStringLiteral("1900-01-01 ") + demoNow.time().toString(QStringLiteral("HH:mm:ss"))
            : demoNow.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (size_t i = 0; i < m_projects.size(); ++i) {
            const Project &p = m_projects[i];
            if (!p.converted)
                continue;
            const QString owner = m_people[size_t(p.owner)].userId;
            // Apostrophes are removed and runs of whitespace collapsed.
            QString name = QString(p.name).remove(QLatin1Char('\'')).simplified();
            // In a library with unique names, a taken name gets " (USER)". If that is taken too,
            // the project is skipped: no folder, and its rows stay unchanged.
            if (m_plan.uniqueNames && nameTaken(name))
                name += QStringLiteral(" (%1)").arg(owner);
            if (m_plan.uniqueNames && nameTaken(name))
                continue; // left unconverted
            auto root = std::find_if(ownerRoots.begin(), ownerRoots.end(),
                [&](const auto &r) { return r.first == p.owner; });
            // The iterator is reassigned after emplace_back, since growing the vector invalidates
            // old iterators.
            if (root == ownerRoots.end()) {
                auto folder = newFolder(owner + QStringLiteral(" Converted Projects"), owner);
                save(folder);
                ownerRoots.emplace_back(p.owner, folder);
                root = ownerRoots.end() - 1;
            }
            auto folder = newFolder(name, owner);
            save(folder);
            for (const Document &d : m_projectDocuments[i])
                if (!folder->AddDocument(m_library->OpenProfile(d.number)))
                    fail(folder->LastError().ErrorText());
            save(folder);
            if (!root->second->AddSubfolder(folder))
                fail(root->second->LastError().ErrorText());
            save(root->second);
            // The folder's profile key is found by its document number and receives the project's
            // trustees.
            const qint32 profileId = lookup(QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE "
                                                           "DOCNUMBER = %2")
                                                .arg(t("PROFILE"))
                                                .arg(folder->DocNumber()))
                                         .toInt();
            for (const auto &[who, rights] : p.trustees)
                security.run({ who >= 0 ? m_peopleIds[size_t(who)] : m_groupIds[size_t(-1 - who)],
                    rights, profileId });
            exec(QStringLiteral("UPDATE %1 SET PATH = 'TARNWELL MIGRATION' WHERE DOCNUMBER = %2")
                     .arg(t("FOLDER"))
                     .arg(folder->DocNumber()));
            exec(QStringLiteral("UPDATE %1 SET PROFILE_ID = %2 WHERE SYSTEM_ID = %3")
                     .arg(t("PROJECT"))
                     .arg(profileId)
                     .arg(p.id));
            // For example, project rights 255 and 63 become 45, while 7 stays.
            exec(QStringLiteral("UPDATE %1 SET ACCESSRIGHTS = %2 WHERE THING = %3 AND "
                                "ACCESSRIGHTS > %2")
                     .arg(t("SECURITY"))
                     .arg(readOnlyRights)
                     .arg(p.id));
            // The activity row takes a key from the library sequence. The owner's key fills both
            // AUTHOR and TYPIST through the repeated ?6.
            if (!m_db->query(QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, ACTIVITY_TYPE, "
                                            "ACTIVITY_DESC, START_DATE, START_TIME, AUTHOR, "
                                            "TYPIST, APPLICATION) VALUES (?1, ?2, 0, ?3, ?4, ?5, "
                                            "?6, ?6, 0)")
                                 .arg(t("ACTIVITYLOG")),
                    { m_db->nextKey(), folder->DocNumber(),
                        QStringLiteral("Converted from project ") + name,
                        demoNow.date().toString(QStringLiteral("yyyy-MM-dd 00:00:00")), startTime,
                        m_peopleIds[size_t(p.owner)] },
                    nullptr))
                fail(dm::lastError(m_db->handle()));
        }
    }

    bool nameTaken(const QString &name)
    {
        // A match on any profile, folders' own profiles included, counts as taken.
        std::vector<QVariantList> rows;
        if (!m_db->query(QStringLiteral("SELECT 1 FROM %1 WHERE upper(DOCNAME) = upper(?1)")
                             .arg(t("PROFILE")),
                { name }, &rows))
            fail(dm::lastError(m_db->handle()));
        return !rows.empty();
    }

    // Workspaces as DM keeps them in REGISTRY, in the user's primary library: of the people whose
    // primary library this is, every second has the root record, every fourth also the default
    // workspace holding a folder, and the first a second, empty workspace.
    void addWorkspaces(const std::shared_ptr<dm::DMFolder> &item)
    {
        // Every row is a PROPERTY row in REGISTRY whose key comes from the library sequence.
        Statement row(m_db->handle(),
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DATA, TYPE, ENTITYSCOPE, ENTITYID, NAME, "
                           "DATATYPE) VALUES (?1, ?2, 'PROPERTY', ?3, ?4, ?5, ?6)")
                .arg(t("REGISTRY")));
        const QString library = m_library->Name();
        const QString date = demoNow.date().toString(QStringLiteral("MM/dd/yyyy"));
        // Adds one named, typed value under `parent`.
        auto property = [&](qint32 parent, const QString &name, const QString &type,
                            const QString &data) {
            row.run({ m_db->nextKey(), data, QStringLiteral("REGISTRY"), parent, name, type });
        };
        // A SubTree row named "WS-" plus at most 13 characters of the name, with five property
        // rows below it.
        auto workspace = [&](qint32 root, const QString &name) {
            const qint32 id = m_db->nextKey();
            row.run({ id, name, QStringLiteral("REGISTRY"), root,
                QStringLiteral("WS-") + name.left(13), QStringLiteral("SubTree") });
            const QString string = QStringLiteral("String");
            property(id, QStringLiteral("NAME"), string, name);
            property(id, QStringLiteral("DESCRIPTION"), string, name + u'-' + library);
            property(id, QStringLiteral("DATE"), string, date);
            property(
                id, QStringLiteral("FAVORITE"), QStringLiteral("Boolean"), QStringLiteral("0"));
            property(id, QStringLiteral("WM"), string, QString());
            return id;
        };
        // n counts only people primary here, from 0. Even n gets the root record, n divisible by 4
        // also the default workspace, and n = 0 also "My Folders"; for example, n = 0, 2, 4 get
        // roots and n = 0, 4 workspaces.
        int n = -1; // among the people whose primary library this is
        for (size_t i = 0; i < m_people.size(); ++i) {
            if (!m_primaryHere[i] || ++n % 2 != 0)
                continue;
            const qint32 root = m_db->nextKey();
            // The root is scoped to the user, with ENTITYID holding the person's key.
            row.run(
                { root, m_people[i].userId + QStringLiteral(" Workspaces"), QStringLiteral("USER"),
                    m_peopleIds[i], QStringLiteral("WORKSPACES"), QStringLiteral("SubTree") });
            if (n % 4 != 0)
                continue;
            const qint32 ws = workspace(root, QLatin1String(defaultWorkspace));
            const QString name = item->Name();
            const qint32 entry = m_db->nextKey();
            // The folder entry inside the default workspace: "WM" plus 13 characters of its name,
            // linked by document number.
            row.run({ entry, name, QStringLiteral("REGISTRY"), ws,
                QStringLiteral("WM") + name.left(13), QStringLiteral("String") });
            const QString string = QStringLiteral("String");
            property(entry, QStringLiteral("NAME"), string, name);
            property(entry, QStringLiteral("DESCRIPTION"), string, name + u'-' + library);
            property(entry, QStringLiteral("ORDERNUMBER"), string, QStringLiteral("1"));
            property(entry, QStringLiteral("TYPE"), string, QStringLiteral("FOLDER"));
            property(entry, QStringLiteral("LINKID"), string, QString::number(item->DocNumber()));
            property(entry, QStringLiteral("LINKNAME"), string, name);
            property(entry, QStringLiteral("LIBRARY"), string, library);
            if (n == 0)
                workspace(root, QStringLiteral("My Folders"));
        }
    }

    // Title and name are the same. The author and typist are user ids, not keys. Every folder
    // counts, including owner and restricted folders, even before it is saved.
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

    // Returns the first column of the first row, or an invalid QVariant when there are no rows,
    // which callers' toInt turns into 0.
    QVariant lookup(const QString &sql) const
    {
        std::vector<QVariantList> rows;
        QString error;
        if (!m_db->query(sql, {}, &rows, &error))
            fail(error);
        return rows.empty() ? QVariant() : rows[0].value(0);
    }

    // Post-increments, so each call hands out a key distinct from all earlier ones.
    qint32 key() { return m_nextKey++; }

    // One trustee row per person or group.
    static void addTrustee(Project &p, int who, qint32 rights)
    {
        for (const auto &t : p.trustees)
            if (t.first == who)
                return;
        p.trustees.push_back({ who, rights });
    }

    // The plan, options, random source and people are held by reference and must outlive the
    // object; build() keeps them alive throughout.
    const LibraryPlan &m_plan;
    const DemoOptions &m_options;
    Random &m_rng;
    const std::vector<Person> &m_people;
    qint32 m_keyFloor = 0;
    std::shared_ptr<dm::DMLibrary> m_library;
    dm::LibraryDatabase *m_db = nullptr;
    QString m_schema;
    qint32 m_nextKey = 0;
    qint32 m_docNumberBase = 0;
    qint32 m_nextDocNumber = 0; // 0: document numbers are the profiles' keys
    qint32 m_form = 0;
    qint32 m_operatorId = 0;
    std::vector<qint32> m_apps, m_types, m_peopleIds, m_groupIds, m_clients, m_departments;
    std::vector<qint32> m_matterTypes, m_offices;
    std::vector<bool> m_primaryHere;
    std::vector<Project> m_projects;
    // Indexed like m_projects, filled in loadProjects and read when folders are made.
    std::vector<std::vector<Document>> m_projectDocuments; // per project
    std::vector<Document> m_documents;
    QHash<int, std::vector<qint32>> m_documentsByClient; // document numbers
    QHash<QString, qint32> m_folders;
    Counts m_counts;
};

bool writeRegistry(const QString &folder, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial registry file.
    QSaveFile file(QDir(folder).filePath(QLatin1String(registryFile)));
    QByteArray text;
    // Two sections with the same version values, using CRLF line endings.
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
        // Each library is created with the operator as its user and the plan's owner and database
        // name.
        if (!dm::createLibrary(folder, lib, &error))
            fail(error);
    }
    auto inst = dm::Installation::load(folder, &error);
    if (!inst)
        fail(error);
    for (dm::LibraryConfig &lib : inst->libraries()) {
        // Unique document names are switched on only for the library named like the second plan,
        // matching that plan's uniqueNames.
        const bool unique = lib.name == QLatin1String(plans[1].name);
        // Assigning replaces whatever properties createLibrary left.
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
    // For each plan: the lowercase name plus ".sqlite", and the same with the three SQLite
    // side-file suffixes.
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
    // The moved files are the registry file and each library's file, all relative to the two
    // folders.
    QStringList files { QLatin1String(registryFile) };
    for (const dm::LibraryConfig &lib : built->libraries()) {
        // Every connection is closed, so SQLite has folded its log into the file.
        if (QFile::exists(built->libraryPath(lib) + QStringLiteral("-wal")))
            fail(QStringLiteral("the library %1 was not closed").arg(lib.name));
        files << lib.file;
    }
    const QDir from(building), to(folder);
    QStringList moved;
    // Renames every moved file back, then throws. A failed rename back is not checked.
    const auto takeBack = [&](const QString &reason) {
        for (const QString &file : moved)
            QFile::rename(to.filePath(file), from.filePath(file));
        fail(reason);
    };
    for (const QString &file : files) {
        // QFile::rename refuses to overwrite an existing file, so an existing file makes the move
        // fail instead of being replaced.
        if (!QFile::rename(from.filePath(file), to.filePath(file)))
            takeBack(QStringLiteral("Cannot move %1 into %2 (is a file of that name there?)")
                         .arg(file, folder));
        moved << file;
    }
    // A fresh installation at the destination copies the library list and current library, and
    // saving it is the last step.
    dm::Installation installation(folder);
    installation.libraries() = built->libraries();
    installation.setCurrentLibrary(built->currentLibrary());
    if (!installation.save(&error))
        takeBack(error);
}

// Builds the installation and its content in `building`; returns the counts per library.
std::vector<Counts> build(const QString &building, const DemoOptions &options)
{
    // DM_HOME points at the building folder before the installation and the DM application object
    // are created.
    qputenv("DM_HOME", QFile::encodeName(building));
    createInstallation(building);
    auto app = dm::createObject<dm::DMApplication>(QLatin1String(dm::applicationClass));
    if (!app)
        fail(QStringLiteral("cannot start a DM session on %1").arg(building));
    // One random source serves the staff and both libraries in turn, so the first library's draws
    // shift every draw of the second.
    Random rng(options.seed);
    const std::vector<Person> people = staff(rng);
    std::vector<Counts> counts;
    std::vector<std::unique_ptr<LibraryDemo>> libraries;
    qint32 keyFloor = 0; // each library's keys lie above those of the one before
    for (const LibraryPlan &plan : plans) {
        libraries.push_back(
            std::make_unique<LibraryDemo>(*app, plan, options, rng, people, keyFloor));
        counts.push_back(libraries.back()->build());
        // For example, if the first library's last key is 40000, the next library's floor is
        // 10000001.
        keyFloor = rangeStart(libraries.back()->lastKey());
    }
    // Project components and a folder of the first library that are documents of the second.
    LibraryDemo &central = *libraries[0];
    LibraryDemo &archive = *libraries[1];
    // Runs only after both builds, so each side's document list is complete.
    central.fileRemoteDocuments(archive);
    archive.fileRemoteDocuments(central);
    // The first library's second root folder also receives the first two documents of the other
    // library.
    auto shared = central.library()->OpenFolder(
        central.folderNumber(QString::fromUtf8(plans[0].rootFolders[1])));
    for (size_t d = 0; d < 2 && d < archive.documents().size(); ++d)
        if (!shared->AddDocument(archive.library()->OpenProfile(archive.documents()[d].number)))
            fail(shared->LastError().ErrorText());
    if (!shared->Save(3))
        fail(shared->LastError().ErrorText());
    return counts;
}

bool parse(const QStringList &args, DemoOptions *options, QString *folder, QString *error)
{
    // Exactly one argument may lack "--", and it becomes DIR. Every option takes the next argument
    // as its value.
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
        // The value is checked before the name, so an unknown option with a bad value reports the
        // number error. The seed may be up to 0xFFFFFFFF, so it fits a quint32.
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
    // The path is made absolute before locking, so the lock and all later paths name the same
    // folder.
    folder = QDir(folder).absolutePath();
    dm::InstallationLock lock(folder);
    if (!lock.lock(&error))
        return failure(error);
    // Refuses to touch a folder that already holds an installation or any file the demo would
    // publish.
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

    // The fixed clock must be active before build so DM objects date their rows with demoNow. It
    // is cleared on both the success and failure paths.
    dm::FixedClock clock(demoNow);
    dm::setClock(&clock);
    std::vector<Counts> counts;
    try {
        counts = build(building.path(), options);
        // Connections must be closed before publish, which refuses a library that still has a -wal
        // file.
        dm::faults::reset(); // closes the library connections
        publish(building.path(), folder);
    } catch (const std::exception &e) {
        // Connections are closed on failure too, so the building folder can be removed.
        dm::faults::reset();
        dm::setClock(nullptr);
        return failure(QString::fromUtf8(e.what()));
    }
    dm::setClock(nullptr);
    // One line per plan, in plan order, matching the order build() filled the counts.
    for (size_t i = 0; i < counts.size(); ++i)
        std::printf("%s\t%d projects\t%d documents\t%d folders\n", plans[i].name,
            counts[i].projects, counts[i].documents, counts[i].folders);
    return 0;
}
