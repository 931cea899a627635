/*
 * Tests LibraryDatabase, a connection to one library file. On opening, the file is attached under
 * its owner's schema to an in-memory main database, and indexes and rules that an older file lacks
 * are rebuilt or made. The tests cover how the SQL Server kind compares and upper-cases text, the
 * checks on 32-bit integers and dates, and the QVariant kinds values are read as. They also cover
 * key allocation across tables and connections, column kinds taken from DOCSCOLUMN, and the Oracle
 * kind turning empty texts into NULL. Finally, they cover kept configuration reads that must
 * notice every change, and the indexes that folder look-ups use.
 */
#include "common/dm_fixture.h"
#include "dm/dialect.h"
#include "dm/library_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using dm::Dialect;

// Two libraries of the same installation: a SQL Server kind and an Oracle kind.
class LibraryDatabaseTest : public ::testing::Test {
protected:
    dmtest::DmFixture dm { { { "SQLLIB", 1 }, { "ORALIB", 2, "DOCS2" } } };
};

TEST_F(LibraryDatabaseTest, HasEveryTableAndColumnTheSystemUses)
{
    // Each table with the columns the code relies on. Extra columns are allowed, since only
    // containment is checked.
    const std::vector<std::pair<QString, QStringList>> expected = {
        { "PROFILE",
            { "SYSTEM_ID", "DOCNUMBER", "DOCNAME", "APPLICATION", "DOCUMENTTYPE", "AUTHOR",
                "TYPIST", "FORM", "STORAGETYPE", "PATH", "RETENTION", "ABSTRACT", "FULLTEXT",
                "EMAIL_SENT", "EMAIL_RECEIVED", "DEFAULT_RIGHTS" } },
        { "FOLDER", { "DOCNUMBER", "PATH" } },
        { "FOLDER_ITEM",
            { "SYSTEM_ID", "DOCNUMBER", "PARENT", "PARENT_LIBRARY", "LIBRARY", "NODE_TYPE",
                "DISPLAYNAME", "ISFIRST", "NEXT" } },
        { "ROOT_OBJECT", { "DOCNUMBER", "DISPLAYNAME", "NODE_TYPE" } },
        { "SECURITY", { "PERSONORGROUP", "ACCESSRIGHTS", "THING" } },
        { "PROJECT", { "SYSTEM_ID", "DESCRIPTION", "PROFILE_ID", "ICONIZED" } },
        { "PROJECT_COMPONENTS",
            { "PROJECT_ID", "LINK", "TYPE", "LIBRARY", "DESCRIPTION", "COMP_ORDER" } },
        { "PEOPLE", { "SYSTEM_ID", "USER_ID", "FULL_NAME", "PRIMARY_LIB" } },
        { "GROUPS", { "SYSTEM_ID", "GROUP_ID", "UNIV_ACCESS" } },
        { "PEOPLEGROUPS", { "PEOPLE_SYSTEM_ID", "GROUPS_SYSTEM_ID" } },
        { "APPS", { "SYSTEM_ID", "APPLICATION" } },
        { "DOCUMENTTYPES", { "SYSTEM_ID", "TYPE_ID" } },
        { "FORMS", { "SYSTEM_ID", "FORM_NAME" } },
        { "ACTIVITYLOG",
            { "SYSTEM_ID", "DOCNUMBER", "ACTIVITY_TYPE", "ACTIVITY_DESC", "START_DATE",
                "START_TIME", "AUTHOR", "TYPIST", "APPLICATION" } },
        { "REMOTE_LIBRARIES",
            { "SYSTEM_ID", "LIBRARY_NAME", "DATABASE_ENGINE", "OWNER", "DATABASE_NAME" } },
        { "REGISTRY",
            { "SYSTEM_ID", "DATA", "TYPE", "ENTITYSCOPE", "ENTITYID", "NAME", "DATATYPE" } },
        { "DOCSCOLUMN", { "TBNAME", "COLNAME", "FTBNAME", "CMSTYPE", "CMSKEY" } },
        { "DOCSTABLE", { "TABLE_NAME" } },
    };
    for (const auto &[table, columns] : expected) {
        QStringList actual;
        for (const auto &row :
            dm.rows("ORALIB", "SELECT name FROM pragma_table_info(?1, 'DOCS2')", { table }))
            actual << row[0].toString();
        for (const QString &column : columns)
            EXPECT_TRUE(actual.contains(column)) << (table + "." + column).toStdString();
        EXPECT_EQ(dm.value("ORALIB", "SELECT count(*) FROM DOCS2.DOCSTABLE WHERE TABLE_NAME = ?1",
                        { table })
                      .toInt(),
            1)
            << table.toStdString();
    }
}

TEST_F(LibraryDatabaseTest, OpensAsInMemoryMainWithTheLibraryUnderItsOwner)
{
    // The journal settings are read on the library's schema. main is the in-memory database, as
    // its empty file name shows.
    EXPECT_EQ(dm.value("SQLLIB", "PRAGMA DOCSADM.journal_mode"), "wal");
    EXPECT_EQ(dm.value("SQLLIB", "PRAGMA DOCSADM.synchronous").toInt(), 1); // NORMAL
    EXPECT_EQ(dm.value("SQLLIB", "SELECT file FROM pragma_database_list WHERE name = 'main'"), "");
    // "NEXT" in double quotes is always a column, never a string.
    EXPECT_NO_THROW(dm.rows("SQLLIB", "SELECT \"NEXT\" FROM DOCSADM.FOLDER_ITEM"));
    // An unknown name in double quotes must fail instead of being taken as a string. dm.rows
    // reports a failure by throwing.
    EXPECT_THROW(
        dm.rows("SQLLIB", "SELECT \"NOSUCH\" FROM DOCSADM.FOLDER_ITEM"), std::runtime_error);
    // ORALIB's tables exist only under DOCS2; no DOCSADM schema is attached there.
    EXPECT_THROW(dm.rows("ORALIB", "SELECT * FROM DOCSADM.PROFILE"), std::runtime_error);
}

// A library of many MB is read again and again (a large folder's items after every item filed):
// once read, its pages stay in the connection's cache instead of being read from the file again,
// on both kinds of library.
TEST_F(LibraryDatabaseTest, PagesReadOnceStayInTheCache)
{
    for (const auto &[name, owner] : { std::pair { "SQLLIB", "DOCSADM" }, { "ORALIB", "DOCS2" } }) {
        dm::LibraryDatabase &lib = dm.db(name);
        // About 8 MB, four times SQLite's default cache.
        dm.exec(name,
            QStringLiteral("CREATE TABLE %1.PAGE_FILL (V BLOB); INSERT INTO %1.PAGE_FILL "
                           "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N "
                           "WHERE I < 40000) SELECT randomblob(200) FROM N")
                .arg(owner));
        // V <> x'' makes every row's blob be examined, so every page of the table is read. The
        // count shows that all 40000 rows were seen.
        const QString readAll
            = QStringLiteral("SELECT count(*) FROM %1.PAGE_FILL WHERE V <> x''").arg(owner);
        // The connection's current count of page-cache misses, read without resetting it.
        const auto misses = [&] {
            int current = 0;
            int highest = 0;
            sqlite3_db_status(lib.handle(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
            return current;
        };
        // The first read fills the cache. A second read of pages that stayed cached adds no
        // misses.
        EXPECT_EQ(dm.value(name, readAll).toInt(), 40000);
        const int before = misses();
        EXPECT_EQ(dm.value(name, readAll).toInt(), 40000);
        EXPECT_EQ(misses() - before, 0) << name;
    }
}

TEST_F(LibraryDatabaseTest, OpenRefusesMissingAndForeignFiles)
{
    QTemporaryDir dir;
    const QString foreign = QDir(dir.path()).filePath("other.sqlite");
    dm::LibraryConfig config;
    config.name = "X";
    QString error;
    // A missing path must fail without being created. After that, an empty file, which holds no
    // library, must fail with the message checked below.
    EXPECT_FALSE(dm::LibraryDatabase::open(foreign, config, &error));
    EXPECT_FALSE(QFile::exists(foreign)) << "opening must not create the file";
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(dm::LibraryDatabase::open(foreign, config, &error));
    EXPECT_TRUE(error.contains("not a DM library")) << error.toStdString();
}

TEST_F(LibraryDatabaseTest, TextComparesLikeTheEngine)
{
    const struct {
        const char *stored;
        const char *compared;
        bool equalOnSqlServer;
    } cases[] = {
        { "Smith", "SMITH", true },
        { "Smith", "Smith   ", true },
        { "Café", "CAFÉ", true },
        { "Straße", "STRASSE", false },
        { "Smith", " Smith", false },
        { "Smith", "Smyth", false },
    };
    // FORMS is emptied before each insert, so the count is 1 for a match and 0 otherwise.
    for (const auto &c : cases) {
        for (const char *lib : { "SQLLIB", "ORALIB" }) {
            const QString owner = QString(lib) == "SQLLIB" ? "DOCSADM" : "DOCS2";
            dm.exec(lib, QString("DELETE FROM %1.FORMS").arg(owner));
            dm.rows(lib, QString("INSERT INTO %1.FORMS VALUES (1, ?1)").arg(owner), { c.stored });
            const bool equal
                = dm.value(lib,
                        QString("SELECT count(*) FROM %1.FORMS WHERE FORM_NAME = ?1").arg(owner),
                        { c.compared })
                      .toInt()
                == 1;
            // The Oracle kind counts only an exact match. The SQL Server kind ignores case,
            // including accented letters, and trailing blanks, but it does not expand ß to SS, and
            // leading blanks still matter.
            const bool expected
                = QString(lib) == "SQLLIB" ? c.equalOnSqlServer : QString(c.stored) == c.compared;
            EXPECT_EQ(equal, expected) << lib << ": " << c.stored << " = " << c.compared;
        }
    }
    // Ordering is case-insensitive too.
    dm.exec("SQLLIB",
        "DELETE FROM DOCSADM.FORMS; INSERT INTO DOCSADM.FORMS VALUES (1, 'b'), "
        "(2, 'A'), (3, 'C')");
    // Binary order would give A, C, b, since lower-case letters sort after capitals. Ignoring case
    // gives A, b, C.
    EXPECT_EQ(dm.rows("SQLLIB", "SELECT FORM_NAME FROM DOCSADM.FORMS ORDER BY FORM_NAME"),
        (std::vector<QVariantList> { { "A" }, { "b" }, { "C" } }));
}

TEST_F(LibraryDatabaseTest, UpperIsUnicodeAndTheNameIndexIsUsed)
{
    // One letter for one letter, as the engines' UPPER: 'ß' has no single capital and stays.
    EXPECT_EQ(dm.value("SQLLIB", "SELECT upper('café straße ǆ')"), "CAFÉ STRAßE Ǆ");
    EXPECT_EQ(dm.value("SQLLIB", "SELECT upper('𐐨x')"), "𐐀X"); // beyond the 16-bit range
    EXPECT_EQ(dm.value("SQLLIB", "SELECT upper(NULL)"), QVariant());
    // A name with an accented letter, to be found through the index on upper(DOCNAME).
    dm.exec("SQLLIB",
        "INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST) "
        "VALUES (100, 100, 'Café Plans', 1, 1)");
    EXPECT_EQ(dm.value("SQLLIB",
                    "SELECT DOCNUMBER FROM DOCSADM.PROFILE "
                    "WHERE upper(DOCNAME) = 'CAFÉ PLANS'")
                  .toInt(),
        100);
    // The last plan row's final column is its detail text, which must name the index; a scan of
    // the table would name none.
    const auto plan = dm.rows("SQLLIB",
        "EXPLAIN QUERY PLAN SELECT DOCNUMBER FROM DOCSADM.PROFILE "
        "WHERE upper(DOCNAME) = 'CAFÉ PLANS'");
    ASSERT_FALSE(plan.empty());
    EXPECT_TRUE(plan.back().last().toString().contains("PROFILE_UPPER_DOCNAME"))
        << plan.back().last().toString().toStdString();
    // The index entries must agree with upper as this connection computes it.
    EXPECT_EQ(dm.value("SQLLIB", "PRAGMA DOCSADM.integrity_check"), "ok");
}

// A library file whose name index was built by an earlier upper() gets it rebuilt when opened.
TEST_F(LibraryDatabaseTest, AnOlderNameIndexIsRebuiltOnOpening)
{
    // ß has no single capital, so the library's upper keeps it and the index holds STRAßE. A
    // full-mapping upper gives STRASSE instead.
    dm.exec("SQLLIB",
        "INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST) "
        "VALUES (100, 100, 'Straße', 1, 1)");
    const QString path = dm.db("SQLLIB").path();
    const dm::LibraryConfig config = dm.db("SQLLIB").config();
    {
        // The index as a full-mapping upper() left it, in a file of the first schema version.
        sqlite3 *db = nullptr;
        // A raw connection on the file itself, where the library's tables are in main and the
        // schema version can be set directly.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // The library's own functions are registered first. The upper registered next has the same
        // name and argument count, so it replaces theirs on this connection only.
        ASSERT_TRUE(dm::registerLibraryFunctions(db));
        sqlite3_create_function_v2(
            db, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
            [](sqlite3_context *ctx, int, sqlite3_value **argv) {
                const QByteArray upper
                    = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])))
                          .toUpper()
                          .toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the text, since the QByteArray is destroyed
                // when the lambda returns.
                sqlite3_result_text(ctx, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
            },
            nullptr, nullptr, nullptr);
        // The index is rebuilt with the full-mapping upper. user_version 1 marks the file as the
        // first schema version, which open must then bring up to date.
        ASSERT_EQ(sqlite3_exec(db, "REINDEX PROFILE_UPPER_DOCNAME; PRAGMA user_version = 1",
                      nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    QString error;
    // Opening must rebuild the index with the library's upper. Otherwise the search for STRAßE
    // would look for a key the index does not hold, and integrity_check would report the mismatch.
    auto lib = dm::LibraryDatabase::open(path, config, &error);
    ASSERT_TRUE(lib) << error.toStdString();
    std::vector<QVariantList> rows;
    ASSERT_TRUE(lib->query("SELECT DOCNUMBER FROM DOCSADM.PROFILE WHERE upper(DOCNAME) = 'STRAßE'",
        {}, &rows, &error));
    EXPECT_EQ(rows, (std::vector<QVariantList> { { 100 } }));
    rows.clear();
    ASSERT_TRUE(lib->query("PRAGMA DOCSADM.integrity_check", {}, &rows, &error));
    EXPECT_EQ(rows, (std::vector<QVariantList> { { "ok" } }));
}

TEST_F(LibraryDatabaseTest, IntegersAre32BitAndDatesCanonical)
{
    // 2147483647 is the largest 32-bit value; one past it in either direction, or text, is
    // refused. Dates must be written YYYY-MM-DD HH:MM:SS and must exist, so 30 February fails. A
    // time of day is stored on 1900-01-01, and NULL is allowed.
    const struct {
        const char *sql;
        bool accepted;
    } cases[] = {
        { "INSERT INTO DOCSADM.FORMS VALUES (2147483647, 'max')", true },
        { "INSERT INTO DOCSADM.FORMS VALUES (2147483648, 'too big')", false },
        { "INSERT INTO DOCSADM.FORMS VALUES (-2147483649, 'too small')", false },
        { "INSERT INTO DOCSADM.FORMS VALUES ('abc', 'not a number')", false },
        { "INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID, START_DATE, START_TIME) VALUES "
          "(1, '2020-11-14 00:00:00', '1900-01-01 14:05:09')",
            true },
        { "INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID, START_DATE) VALUES (2, '11/14/2020')",
            false },
        { "INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID, START_DATE) VALUES (3, '2020-11-14')",
            false },
        { "INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID, START_DATE) VALUES (4, '2020-02-30 "
          "00:00:00')",
            false },
        { "INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID, START_DATE) VALUES (5, NULL)", true },
    };
    for (const auto &c : cases) {
        QString error;
        // exec reports a refusal by returning false with a message, where the fixture's helpers
        // throw.
        EXPECT_EQ(dm.db("SQLLIB").exec(c.sql, &error), c.accepted)
            << c.sql << ": " << error.toStdString();
    }
}

// Each value comes back as its kind; short texts, which results hold in great numbers, read as
// every other text, and a text changed by its reader changes nowhere else.
TEST_F(LibraryDatabaseTest, ValuesReadAsTheirKinds)
{
    // 3000000000 does not fit in 32 bits and comes back as a 64-bit integer. char(0) must give a
    // one-character string, not an empty one, and a blob comes back as bytes.
    const struct {
        const char *literal;
        QVariant expected;
    } cases[] = {
        { "7", QVariant(qint32(7)) },
        { "3000000000", QVariant(qint64(3000000000)) },
        { "1.5", QVariant(1.5) },
        { "NULL", QVariant() },
        { "'Y'", QVariant(QStringLiteral("Y")) },
        { "'N'", QVariant(QStringLiteral("N")) },
        { "''", QVariant(QString("")) },
        { "'YN'", QVariant(QStringLiteral("YN")) },
        { "char(233)", QVariant(QString(QChar(233))) },
        { "char(127)", QVariant(QString(QChar(127))) },
        { "char(0)", QVariant(QString(QChar(0))) },
        { "x'41'", QVariant(QByteArray("A")) },
    };
    dm::LibraryDatabase &db = dm.db("SQLLIB");
    // The second pass reads the same texts again, so a text shared between reads and changed in
    // the first pass would show up here.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.literal);
            std::vector<QVariantList> rows;
            ASSERT_TRUE(db.query(QStringLiteral("SELECT %1").arg(c.literal), {}, &rows));
            ASSERT_EQ(rows.size(), 1u);
            const QVariant value = rows[0].value(0);
            EXPECT_EQ(value.typeId(), c.expected.typeId());
            EXPECT_EQ(value, c.expected);
            // Changing a copy of a read text must leave the value read untouched: the copy grows
            // by one character while the value keeps its length.
            if (value.typeId() == QMetaType::QString) {
                QString changed = value.toString();
                changed.append(u'!');
                changed[0] = u'?';
                EXPECT_EQ(changed.size(), value.toString().size() + 1);
            }
        }
    }
}

TEST_F(LibraryDatabaseTest, NextKeyNeverReturnsAKeyInUse)
{
    dm::LibraryDatabase &db = dm.db("SQLLIB");
    // Keys start above 0, because 0 is what nextKey returns on failure, as a later test shows.
    const qint32 first = db.nextKey();
    ASSERT_GT(first, 0);
    // Rows numbered outside the sequence, in several tables, take the next keys.
    dm.rows("SQLLIB", "INSERT INTO DOCSADM.PROJECT (SYSTEM_ID) VALUES (?1)", { first + 1 });
    dm.rows("SQLLIB", "INSERT INTO DOCSADM.REGISTRY (SYSTEM_ID) VALUES (?1)", { first + 2 });
    dm.rows("SQLLIB", "INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID) VALUES (?1)", { first + 5000 });
    // The next key must skip first + 1 and first + 2, which are used in other tables, and must
    // also avoid first + 5000. So a key is checked against the rows of every table, not only
    // against the counter.
    const qint32 next = db.nextKey();
    EXPECT_GT(next, first + 2);
    EXPECT_NE(next, first + 5000);
    EXPECT_EQ(
        dm.value("SQLLIB", "SELECT count(*) FROM DOCSADM.PROJECT WHERE SYSTEM_ID = ?1", { next })
            .toInt(),
        0);

    // A table created later (a lookup table) is seen too.
    dm.exec("SQLLIB", "CREATE TABLE DOCSADM.CLIENTS (SYSTEM_ID INT, CLIENT_ID TEXT)");
    const qint32 after = db.nextKey();
    dm.rows("SQLLIB", "INSERT INTO DOCSADM.CLIENTS VALUES (?1, 'C'), (?2, 'D')",
        { after + 1, after + 2 });
    // after + 1 and after + 2 are now used in CLIENTS, so the next key must lie beyond them.
    EXPECT_GT(db.nextKey(), after + 2);

    // Every key is distinct, also across connections.
    dm::LibraryDatabase &other = *dm.server()->library("SQLLIB");
    // Each connection takes 50 keys. 100 distinct values show that no key is handed out twice,
    // even across connections.
    QSet<qint32> seen;
    for (int i = 0; i < 50; ++i) {
        seen.insert(db.nextKey());
        seen.insert(other.nextKey());
    }
    EXPECT_EQ(seen.size(), 100);
    EXPECT_FALSE(seen.contains(0));
}

// A read whose row reader throws part-way ends there: the connection holds no read open that would
// hide later changes by other connections, and the same read runs again in full.
TEST_F(LibraryDatabaseTest, ARowReaderThatThrowsLeavesNoReadOpen)
{
    dm::LibraryDatabase &db = dm.db("SQLLIB");
    // A second connection on the same file, which writes while db would still be holding an open
    // read.
    auto other = dm::LibraryDatabase::open(db.path(), db.config());
    ASSERT_TRUE(other);
    for (int id : { 1, 2, 3 })
        dm.rows("SQLLIB", "INSERT INTO DOCSADM.PROJECT (SYSTEM_ID) VALUES (?1)", { id });
    const QString ids = QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PROJECT ORDER BY SYSTEM_ID");
    // The reader throws at the first row, and the exception must reach the caller.
    EXPECT_THROW(db.eachRow(ids, {}, [](sqlite3_stmt *) { throw std::runtime_error("reader"); }),
        std::runtime_error);

    QString error;
    // In WAL mode a read left open keeps its snapshot, so db would then still see only three rows.
    ASSERT_TRUE(
        other->exec(QStringLiteral("INSERT INTO DOCSADM.PROJECT (SYSTEM_ID) VALUES (4)"), &error))
        << error.toStdString();
    std::vector<QVariantList> rows;
    ASSERT_TRUE(db.query(ids, {}, &rows, &error)) << error.toStdString();
    // Four rows show that db held no old snapshot after the throw.
    EXPECT_EQ(rows.size(), 4u);
}

// The tables a key is checked against are those of the schema as it is when the key is taken.
TEST_F(LibraryDatabaseTest, NextKeyChecksTheTablesOfTheSchemaAsItIsNow)
{
    dm::LibraryDatabase &db = dm.db("SQLLIB");
    dm::LibraryDatabase &other = *dm.server()->library("SQLLIB");
    // Takes a key to find the counter's position, has `by` fill the next two numbers in the table,
    // then requires db's next key to pass them.
    const auto occupyNextKeys = [&](dm::LibraryDatabase &by, const char *table) {
        const qint32 peek = db.nextKey();
        QString error;
        ASSERT_TRUE(by.query(
            QStringLiteral("INSERT INTO DOCSADM.%1 (SYSTEM_ID) VALUES (?1), (?2)").arg(table),
            { peek + 1, peek + 2 }, nullptr, &error))
            << error.toStdString();
        EXPECT_GT(db.nextKey(), peek + 2) << table;
    };

    // A table another connection made.
    ASSERT_GT(db.nextKey(), 0);
    ASSERT_TRUE(other.exec("CREATE TABLE DOCSADM.MATTERS2 (SYSTEM_ID INT)"));
    occupyNextKeys(other, "MATTERS2");

    // A table made in a transaction that was rolled back: the key statements listed it, and must
    // not go on checking a table that is gone.
    ASSERT_TRUE(db.exec("BEGIN; CREATE TABLE DOCSADM.SCRATCH (SYSTEM_ID INT)"));
    // A key taken while SCRATCH exists lists it among the tables to check.
    ASSERT_GT(db.nextKey(), 0);
    ASSERT_TRUE(db.exec("ROLLBACK"));
    // After the rollback SCRATCH is gone. Taking keys must still work and must still see PROJECT.
    occupyNextKeys(other, "PROJECT");
}

TEST_F(LibraryDatabaseTest, NextKeyFailsWithZeroPastTheLargestKey)
{
    // The counter is set to the largest 32-bit value, which FORMS already uses, so no key is left.
    dm.exec("SQLLIB",
        "UPDATE DOCSADM.STANDIN_KEYS SET NEXT_VALUE = 2147483647; "
        "INSERT INTO DOCSADM.FORMS VALUES (2147483647, 'last')");
    QString error;
    // Failure is reported as key 0 with a message.
    EXPECT_EQ(dm.db("SQLLIB").nextKey(&error), 0);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(LibraryDatabaseTest, ColumnKindsComeFromDocscolumn)
{
    dm::LibraryDatabase &db = dm.db("SQLLIB");
    // START_DATE and START_TIME are described in DOCSCOLUMN from the start. A column with no
    // description is Other.
    EXPECT_EQ(db.columnKind("ACTIVITYLOG", "START_DATE"), dm::ColumnKind::Date);
    EXPECT_EQ(db.columnKind("ACTIVITYLOG", "START_TIME"), dm::ColumnKind::Time);
    EXPECT_EQ(db.columnKind("PROFILE", "OPENED"), dm::ColumnKind::Other);
    // A column described later, by another connection, is seen at once; PROJECT shares it.
    dm::LibraryDatabase &other = *dm.server()->library("SQLLIB");
    // The checks below expect type 1 to give Date, 8 DateTime, 2 Time and 4 Other. A lower-case
    // 'profile' still matches PROFILE.
    ASSERT_TRUE(other.exec("INSERT INTO DOCSADM.DOCSCOLUMN (TBNAME, COLNAME, CMSTYPE) VALUES "
                           "('PROFILE', 'OPENED', 1), ('PROJECT', 'DUE_AT', 8), "
                           "('profile', 'AT_TIME', 2), ('PROFILE', 'AMOUNT', 4)"));
    // Read on db straight after the other connection's insert, without reopening.
    EXPECT_EQ(db.columnKind("PROFILE", "OPENED"), dm::ColumnKind::Date);
    // PROFILE's description applies to PROJECT, and PROJECT's to PROFILE. FOLDER shares neither.
    EXPECT_EQ(db.columnKind("PROJECT", "OPENED"), dm::ColumnKind::Date);
    EXPECT_EQ(db.columnKind("PROFILE", "DUE_AT"), dm::ColumnKind::DateTime);
    EXPECT_EQ(db.columnKind("PROFILE", "AT_TIME"), dm::ColumnKind::Time);
    EXPECT_EQ(db.columnKind("PROFILE", "AMOUNT"), dm::ColumnKind::Other);
    EXPECT_EQ(db.columnKind("FOLDER", "OPENED"), dm::ColumnKind::Other);
}

TEST_F(LibraryDatabaseTest, AddedColumnsFollowTheirType)
{
    dm::LibraryDatabase &db = dm.db("SQLLIB");
    QString error;
    // The types follow DOCSCOLUMN's numbering as the checks below show: 1 makes a date column, 0 a
    // text column and 4 an integer column.
    ASSERT_TRUE(db.addColumn("PROJECT", "OPENED", 1, &error)) << error.toStdString();
    ASSERT_TRUE(db.addColumn("PROJECT", "CLIENT", 0, &error)) << error.toStdString();
    ASSERT_TRUE(db.addColumn("PROJECT", "AMOUNT", 4, &error)) << error.toStdString();
    // A column name that is no plain identifier is refused rather than placed into the statement.
    EXPECT_FALSE(db.addColumn("PROJECT", "X; DROP TABLE Y", 0, &error));
    dm.exec("SQLLIB", "INSERT INTO DOCSADM.PROJECT (SYSTEM_ID, CLIENT) VALUES (1, 'acme')");
    // The added text column compares like the SQL Server kind, ignoring case and a trailing blank.
    EXPECT_EQ(
        dm.value("SQLLIB", "SELECT SYSTEM_ID FROM DOCSADM.PROJECT WHERE CLIENT = 'ACME '").toInt(),
        1);
    // The date column refuses text that is not a date, and the integer column refuses a value
    // beyond 32 bits.
    EXPECT_FALSE(db.exec("UPDATE DOCSADM.PROJECT SET OPENED = 'soon'"));
    EXPECT_FALSE(db.exec("UPDATE DOCSADM.PROJECT SET AMOUNT = 3000000000"));
    // createKestSettings makes its table and lists it in DOCSTABLE.
    ASSERT_TRUE(db.createKestSettings(&error)) << error.toStdString();
    EXPECT_EQ(dm.value("SQLLIB",
                    "SELECT count(*) FROM DOCSADM.DOCSTABLE WHERE TABLE_NAME = "
                    "'KEST_SETTINGS'")
                  .toInt(),
        1);
}

} // namespace

namespace {

// Every way of writing an empty text into an Oracle library stores NULL; SQL Server keeps ''.
TEST_F(LibraryDatabaseTest, OracleStoresAnEmptyTextAsNull)
{
    struct Library {
        const char *name;
        const char *owner;
        bool oracle;
    };
    for (const Library lib :
        { Library { "SQLLIB", "DOCSADM", false }, { "ORALIB", "DOCS2", true } }) {
        SCOPED_TRACE(lib.name);
        const QString o = QLatin1String(lib.owner);
        dm::LibraryDatabase &db = dm.db(lib.name);
        QString error;
        // A column added after the library was made, to show that the rule reaches it too.
        ASSERT_TRUE(db.addColumn("PROJECT", "CLIENT", 0, &error)) << error.toStdString();
        // Bound values, literals, a column added later, an update, and a table made through the
        // SQL object.
        ASSERT_TRUE(db.query(QStringLiteral("INSERT INTO %1.PROJECT (SYSTEM_ID, DESCRIPTION, "
                                            "ICONIZED, CLIENT) VALUES (1, ?1, ?1, '')")
                                 .arg(o),
            { QString("") }, nullptr, &error))
            << error.toStdString();
        // A row written with text, then updated to ''.
        dm.exec(lib.name,
            QStringLiteral("INSERT INTO %1.PROJECT (SYSTEM_ID, DESCRIPTION) VALUES (2, 'Two'); "
                           "UPDATE %1.PROJECT SET DESCRIPTION = '' WHERE SYSTEM_ID = 2")
                .arg(o));
        // A table made through the SQL object after opening. Execute returns 0 on success.
        auto sql = dm.sql(lib.name);
        ASSERT_EQ(
            sql->Execute(QStringLiteral("CREATE TABLE %1.CODES (CODE VARCHAR(10))").arg(o)), 0)
            << dmtest::why(*sql);
        dm.exec(lib.name, QStringLiteral("INSERT INTO %1.CODES VALUES ('')").arg(o));
        // Each query targets one row, so the count is 1 where '' became NULL and 0 where '' was
        // kept.
        const int nulls = lib.oracle ? 1 : 0;
        for (const char *where :
            { "PROJECT WHERE SYSTEM_ID = 1 AND DESCRIPTION IS NULL",
                "PROJECT WHERE SYSTEM_ID = 1 AND ICONIZED IS NULL",
                "PROJECT WHERE SYSTEM_ID = 1 AND CLIENT IS NULL",
                "PROJECT WHERE SYSTEM_ID = 2 AND DESCRIPTION IS NULL", "CODES WHERE CODE IS NULL" })
            EXPECT_EQ(
                dm.value(lib.name, QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(o, where)),
                nulls)
                << where;
    }
}

// Rows written before the rule existed are changed when the file is opened.
TEST_F(LibraryDatabaseTest, AnOracleLibraryLosesItsEmptyTextsOnOpening)
{
    const QString path = dm.db("ORALIB").path();
    const dm::LibraryConfig config = dm.db("ORALIB").config();
    // Dropping FORMS's insert trigger lets an empty FORM_NAME be stored, as in a file written
    // before the rule.
    dm.exec("ORALIB",
        "DROP TRIGGER DOCS2.STANDIN_EMPTY_TEXT_I_FORMS; "
        "INSERT INTO DOCS2.FORMS (SYSTEM_ID, FORM_NAME) VALUES (900, '')");
    ASSERT_EQ(dm.value("ORALIB", "SELECT FORM_NAME FROM DOCS2.FORMS WHERE SYSTEM_ID = 900"), "");
    QString error;
    // Opening again turns the stored '' into NULL and applies the rule to new rows too.
    auto lib = dm::LibraryDatabase::open(path, config, &error);
    ASSERT_TRUE(lib) << error.toStdString();
    std::vector<QVariantList> rows;
    ASSERT_TRUE(lib->query(
        "SELECT FORM_NAME IS NULL FROM DOCS2.FORMS WHERE SYSTEM_ID = 900", {}, &rows, &error));
    EXPECT_EQ(rows, (std::vector<QVariantList> { { 1 } }));
    ASSERT_TRUE(lib->query(
        "INSERT INTO DOCS2.FORMS (SYSTEM_ID, FORM_NAME) VALUES (901, '')", {}, nullptr, &error));
    rows.clear();
    // No row holds '', so row 901 became NULL as well.
    ASSERT_TRUE(
        lib->query("SELECT COUNT(*) FROM DOCS2.FORMS WHERE FORM_NAME = ''", {}, &rows, &error));
    EXPECT_EQ(rows, (std::vector<QVariantList> { { 0 } }));
}

} // namespace

namespace {

// Kept configuration reads follow every way their tables and the schema can change.
TEST_F(LibraryDatabaseTest, ConfigurationReadsSeeEveryChange)
{
    dm::LibraryDatabase &db = dm.db("SQLLIB");
    auto other = dm::LibraryDatabase::open(db.path(), db.config());
    ASSERT_TRUE(other);
    const QString policies = QStringLiteral(
        "SELECT INT_VAL FROM DOCSADM.STANDIN_POLICIES WHERE POLICY_NAME = ?1 ORDER BY INT_VAL");
    // Reads the P policies through configurationQuery, whose kept result must be refreshed
    // whenever the data could differ.
    auto read = [&] {
        std::vector<QVariantList> rows;
        QString error;
        EXPECT_TRUE(db.configurationQuery(policies, { "P" }, &rows, &error)) << error.toStdString();
        QList<int> values;
        for (const QVariantList &row : rows)
            values << row[0].toInt();
        return values;
    };
    auto run = [](dm::LibraryDatabase &on, const char *sql) {
        QString error;
        ASSERT_TRUE(on.exec(QString::fromLatin1(sql), &error)) << error.toStdString();
    };
    struct Case {
        const char *what;
        std::function<void()> change;
        QList<int> expected;
    };
    // The cases run in order on one table, each starting from what the last one left. The row is
    // 1, then changed to 2, then 3 is added by the other connection, then everything is deleted.
    const std::vector<Case> cases = {
        { "a row added here",
            [&] {
                run(db,
                    "INSERT INTO DOCSADM.STANDIN_POLICIES (POLICY_NAME, INT_VAL) VALUES ('P', 1)");
            },
            { 1 } },
        { "a row changed here",
            [&] {
                run(db, "UPDATE DOCSADM.STANDIN_POLICIES SET INT_VAL = 2 WHERE POLICY_NAME = 'P'");
            },
            { 2 } },
        { "a row added by another connection",
            [&] {
                run(*other,
                    "INSERT INTO DOCSADM.STANDIN_POLICIES (POLICY_NAME, INT_VAL) VALUES ('P', 3)");
            },
            { 2, 3 } },
        { "the table emptied at once", [&] { run(db, "DELETE FROM DOCSADM.STANDIN_POLICIES"); },
            {} },
        { "a change read inside its transaction, then rolled back",
            [&] {
                run(db,
                    "BEGIN; INSERT INTO DOCSADM.STANDIN_POLICIES (POLICY_NAME, INT_VAL) VALUES "
                    "('P', 4)");
                // Inside the open transaction the uncommitted row is seen.
                EXPECT_EQ(read(), QList<int> { 4 });
                run(db, "ROLLBACK");
            },
            {} },
        { "a change rolled back to a savepoint",
            [&] {
                run(db,
                    "BEGIN; SAVEPOINT s; INSERT INTO DOCSADM.STANDIN_POLICIES (POLICY_NAME, "
                    "INT_VAL) VALUES ('P', 5)");
                // The row is also seen before the rollback to the savepoint.
                EXPECT_EQ(read(), QList<int> { 5 });
                run(db, "ROLLBACK TO s; RELEASE s; COMMIT");
            },
            {} },
    };
    // The table starts empty.
    EXPECT_TRUE(read().isEmpty());
    for (const Case &c : cases) {
        c.change();
        EXPECT_EQ(read(), c.expected) << c.what;
    }

    // A column added to a table shows in its kept column list.
    const QString columns
        = QStringLiteral("SELECT upper(name) FROM pragma_table_info('PROFILE', 'DOCSADM')");
    // Looks for a column in the kept result of PROFILE's column list.
    auto hasColumn = [&](const char *name) {
        std::vector<QVariantList> rows;
        EXPECT_TRUE(db.configurationQuery(columns, {}, &rows));
        return std::any_of(rows.begin(), rows.end(),
            [&](const QVariantList &row) { return row[0].toString() == QLatin1String(name); });
    };
    EXPECT_FALSE(hasColumn("CLIENT_ID"));
    // The column list changes through this connection, then through the other one, then through a
    // raw ALTER on db's handle that bypasses LibraryDatabase.
    ASSERT_TRUE(db.addColumn("PROFILE", "CLIENT_ID", 0));
    EXPECT_TRUE(hasColumn("CLIENT_ID"));
    ASSERT_TRUE(other->addColumn("PROFILE", "MATTER_ID", 0));
    EXPECT_TRUE(hasColumn("MATTER_ID"));
    // Changed by any statement of this connection, also one the stand-in did not write.
    ASSERT_EQ(sqlite3_exec(db.handle(), "ALTER TABLE DOCSADM.PROFILE ADD COLUMN RAW_ID INT",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_TRUE(hasColumn("RAW_ID"));
    // Added and taken back in one transaction: seen while it lasts, gone after.
    run(db, "BEGIN; ALTER TABLE DOCSADM.PROFILE ADD COLUMN TRIAL_ID INT");
    // The column is seen while the transaction holding the ALTER is still open.
    EXPECT_TRUE(hasColumn("TRIAL_ID"));
    run(db, "ROLLBACK");
    EXPECT_FALSE(hasColumn("TRIAL_ID"));
}

// Whether the kept configuration still holds is asked with one statement.
TEST_F(LibraryDatabaseTest, AConfigurationCheckIsOneStatement)
{
    dm::LibraryDatabase &db = dm.db("SQLLIB");
    const QString policies = QStringLiteral(
        "SELECT INT_VAL FROM DOCSADM.STANDIN_POLICIES WHERE POLICY_NAME = ?1 ORDER BY INT_VAL");
    std::vector<QVariantList> rows;
    // The first call reads and keeps the result; only the next call is traced.
    ASSERT_TRUE(db.configurationQuery(policies, { "P" }, &rows)); // read and kept
    QStringList statements;
    // With SQLITE_TRACE_STMT, SQLite calls back once for each statement run, passing its text,
    // which is appended to statements.
    sqlite3_trace_v2(
        db.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void *list, void *, void *text) {
            static_cast<QStringList *>(list)->append(QString::fromUtf8(static_cast<char *>(text)));
            return 0;
        },
        &statements);
    EXPECT_TRUE(db.configurationQuery(policies, { "P" }, &rows));
    // Tracing is switched off before the list is used, since the callback holds its address.
    sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
    // Only one statement runs, the check that the kept result still holds; the table is not read
    // again.
    EXPECT_EQ(statements.size(), 1) << statements.join(u'\n').toStdString();
}

// Inside a read transaction the check runs no statement while only this connection committed
// since the last one; another connection's commit is seen however it falls among this one's.
TEST_F(LibraryDatabaseTest, AConfigurationCheckInsideAReadSeesEveryOtherConnectionsCommit)
{
    dm::LibraryDatabase &db = dm.db("SQLLIB");
    auto other = dm::LibraryDatabase::open(db.path(), db.config());
    ASSERT_TRUE(other);
    auto run = [](dm::LibraryDatabase &on, const QString &sql) {
        QString error;
        ASSERT_TRUE(on.exec(sql, &error)) << error.toStdString();
    };
    int policies = 0;
    // Commits a change to the key table, which the policy read does not touch.
    const std::function<void()> ownCommit = [&] {
        run(db,
            "UPDATE DOCSADM.STANDIN_KEYS SET NEXT_VALUE = NEXT_VALUE + 1 WHERE KEY_NAME = "
            "'SYSTEMKEY'");
    };
    // Matches no row, so it commits without changing anything.
    const std::function<void()> ownEmptyCommit = [&] {
        run(db, "UPDATE DOCSADM.STANDIN_KEYS SET NEXT_VALUE = 0 WHERE KEY_NAME = 'NONE'");
    };
    // SCRATCH lives in main, the in-memory database, so writing to it commits to a database other
    // than the library file.
    run(db, "CREATE TABLE main.SCRATCH (X INT)");
    const std::function<void()> ownCommitElsewhere
        = [&] { run(db, "INSERT INTO main.SCRATCH (X) VALUES (1)"); };
    // The other connection adds the next P policy, numbered 1, 2 and so on in the order of calls.
    const std::function<void()> othersPolicy = [&] {
        run(*other,
            QStringLiteral("INSERT INTO DOCSADM.STANDIN_POLICIES (POLICY_NAME, INT_VAL) VALUES "
                           "('P', %1)")
                .arg(++policies));
    };
    // The policy values, read where a read transaction is open, with the statements the check
    // and read ran.
    auto readInTransaction = [&](QStringList *statements) {
        // BEGIN alone opens no read. The PEOPLE query starts it, so the check runs inside an open
        // read transaction.
        run(db, "BEGIN");
        std::vector<QVariantList> rows;
        EXPECT_TRUE(db.query("SELECT count(*) FROM DOCSADM.PEOPLE", {}, &rows));
        rows.clear();
        sqlite3_trace_v2(
            db.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *list, void *, void *text) {
                static_cast<QStringList *>(list)->append(
                    QString::fromUtf8(static_cast<char *>(text)));
                return 0;
            },
            statements);
        EXPECT_TRUE(db.configurationQuery(
            "SELECT INT_VAL FROM DOCSADM.STANDIN_POLICIES WHERE POLICY_NAME = 'P' ORDER BY INT_VAL",
            {}, &rows));
        // Tracing stops before the commit, so only the statements of the check and the read are
        // recorded.
        sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
        run(db, "COMMIT");
        QList<int> values;
        for (const QVariantList &row : rows)
            values << row[0].toInt();
        return values;
    };
    struct Case {
        const char *what;
        std::vector<std::function<void()>> commits;
        QList<int> expected;
        bool noStatement;
    };
    // The policies build up across the cases in order. Each othersPolicy adds the next number, six
    // in all. Only cases with no commit by the other connection since the last check must run no
    // statement.
    const std::vector<Case> cases = {
        { "nothing committed", {}, {}, true },
        { "this connection's commit", { ownCommit }, {}, true },
        { "this connection's commits", { ownCommit, ownCommit }, {}, true },
        { "another connection's commit", { othersPolicy }, { 1 }, false },
        { "another connection's, then this one's", { othersPolicy, ownCommit }, { 1, 2 }, false },
        { "this connection's, then another's", { ownCommit, othersPolicy }, { 1, 2, 3 }, false },
        { "this connection's that changed no row, then another's", { ownEmptyCommit, othersPolicy },
            { 1, 2, 3, 4 }, false },
        { "another connection's, then this one's that changed no row",
            { othersPolicy, ownEmptyCommit }, { 1, 2, 3, 4, 5 }, false },
        { "this connection's commit of another database, then another connection's",
            { ownCommitElsewhere, othersPolicy }, { 1, 2, 3, 4, 5, 6 }, false },
        { "this connection's after all that", { ownCommit, ownEmptyCommit, ownCommitElsewhere },
            { 1, 2, 3, 4, 5, 6 }, true },
    };
    std::vector<QVariantList> rows;
    // The first read keeps the result that the cases then check.
    ASSERT_TRUE(db.configurationQuery(
        "SELECT INT_VAL FROM DOCSADM.STANDIN_POLICIES WHERE POLICY_NAME = 'P' ORDER BY INT_VAL", {},
        &rows)); // read and kept
    QStringList statements;
    for (const Case &c : cases) {
        for (const auto &commit : c.commits)
            commit();
        statements.clear();
        EXPECT_EQ(readInTransaction(&statements), c.expected) << c.what;
        if (c.noStatement) {
            EXPECT_TRUE(statements.isEmpty())
                << c.what << ": " << statements.join(u'\n').toStdString();
        }
    }
}

} // namespace

namespace {

// Look-ups that start from the row they are about find it through an index, also in a library
// made before the index existed.
TEST_F(LibraryDatabaseTest, LookUpsUseTheirIndexesEvenInAnOlderLibrary)
{
    // Each statement is paired with the part of its plan that shows its index searched on the
    // given columns. <expr> is an upper() term.
    const struct {
        const char *index;
        const char *statement;
        const char *plan;
    } cases[] = {
        { "FOLDER_ITEM_HEADS",
            "SELECT SYSTEM_ID, PARENT, DISPLAYNAME, NODE_TYPE FROM DOCSADM.FOLDER_ITEM WHERE "
            "ISFIRST = 'Y' AND PARENT = 7 ORDER BY DISPLAYNAME",
            "FOLDER_ITEM_HEADS (PARENT=? AND ISFIRST=?)" },
        { "FOLDER_ITEM_PARENT_NAME",
            "SELECT DOCNUMBER FROM DOCSADM.FOLDER_ITEM WHERE PARENT = 7 AND NODE_TYPE = 'F' AND "
            "UPPER(DISPLAYNAME) = 'X' AND LIBRARY = 0",
            "FOLDER_ITEM_PARENT_NAME (PARENT=? AND NODE_TYPE=? AND <expr>=? AND LIBRARY=?)" },
        { "FOLDER_ITEM_DOCNUMBER_NODE",
            "SELECT DISTINCT PARENT FROM DOCSADM.FOLDER_ITEM WHERE NODE_TYPE = 'F' AND DOCNUMBER "
            "IN (7, 8)",
            "FOLDER_ITEM_DOCNUMBER_NODE (DOCNUMBER=? AND NODE_TYPE=?)" },
        { "PROFILE_UPPER_DOCNAME_APP",
            "SELECT DOCNUMBER FROM DOCSADM.PROFILE WHERE UPPER(DOCNAME) = 'X' AND APPLICATION = 3",
            "PROFILE_UPPER_DOCNAME_APP (<expr>=? AND APPLICATION=?)" },
        { "PROFILE_DOCNAME_APP",
            "SELECT DOCNUMBER FROM DOCSADM.PROFILE WHERE DOCNAME = 'X' AND APPLICATION = 3",
            "PROFILE_DOCNAME_APP (DOCNAME=? AND APPLICATION=?)" },
        { "REGISTRY_NAME_ENTITYID",
            "SELECT DATA FROM DOCSADM.REGISTRY WHERE UPPER(NAME) = 'ORDERNUMBER' AND ENTITYID IN "
            "(SELECT SYSTEM_ID FROM DOCSADM.REGISTRY WHERE ENTITYID = 7)",
            "REGISTRY_NAME_ENTITYID (<expr>=? AND ENTITYID=?)" },
        // The stand-in's own read of a folder's whole contents.
        { "FOLDER_ITEM_CONTENTS",
            "SELECT SYSTEM_ID, DOCNUMBER, LIBRARY, NODE_TYPE, DISPLAYNAME, ISFIRST, \"NEXT\" FROM "
            "DOCSADM.FOLDER_ITEM WHERE PARENT = 7 AND typeof(PARENT) = 'integer'",
            "COVERING INDEX FOLDER_ITEM_CONTENTS (PARENT=?)" },
        // And its look-up of the row that links to an item it removes.
        { "FOLDER_ITEM_PREVIOUS",
            "UPDATE DOCSADM.FOLDER_ITEM SET \"NEXT\" = 9 WHERE PARENT = 7 AND typeof(PARENT) = "
            "'integer' AND \"NEXT\" = 8",
            "FOLDER_ITEM_PREVIOUS (PARENT=? AND NEXT=?)" },
    };
    const QString path = dm.db("SQLLIB").path();
    const dm::LibraryConfig config = dm.db("SQLLIB").config();
    // All these indexes are dropped, as in a library made before they existed, and opening the
    // file again must make them.
    for (const auto &c : cases)
        dm.exec("SQLLIB", QStringLiteral("DROP INDEX DOCSADM.%1").arg(c.index));
    QString error;
    auto lib = dm::LibraryDatabase::open(path, config, &error);
    ASSERT_TRUE(lib) << error.toStdString();
    for (const auto &c : cases) {
        std::vector<QVariantList> plan;
        ASSERT_TRUE(
            lib->query(QStringLiteral("EXPLAIN QUERY PLAN ") + c.statement, {}, &plan, &error))
            << error.toStdString();
        QStringList lines;
        for (const QVariantList &line : plan)
            lines << line.last().toString();
        // The plan lines are joined, because the index may appear on any of them, for example in a
        // sub-query's line.
        EXPECT_TRUE(lines.join(u'\n').contains(c.plan)) << lines.join(u'\n').toStdString();
    }
}

// A folder's items in display order, as its re-sort reads them after every item filed, and the
// links of its chain, which a save that files an item reads, come from one index alone: no look-up
// of the table's rows and no sort of their own, on both kinds of library, also in a library made
// with the index the new one replaces.
TEST_F(LibraryDatabaseTest, AFoldersItemsComeFromOneIndexWithoutASort)
{
    const struct {
        const char *what;
        const char *statement; // %1 the owner
        bool sentByTheProgram; // translated for the library's engine as the SQL object does
        const char *oraclePlanEnd; // after the search, on Oracle
    } cases[] = {
        { "the re-sort's read",
            "SELECT SYSTEM_ID, DISPLAYNAME, NEXT, ISFIRST FROM %1.FOLDER_ITEM WHERE PARENT = 7 "
            "ORDER BY DISPLAYNAME, SYSTEM_ID",
            true,
            // Oracle's ORDER BY puts NULLs last, which the index serves for the first term only:
            // SYSTEM_ID, never NULL, goes without it.
            "" },
        { "the chain's links",
            "SELECT SYSTEM_ID, \"NEXT\", ISFIRST FROM %1.FOLDER_ITEM WHERE PARENT = 7", false, "" },
    };
    for (const auto &[name, owner] : { std::pair { "SQLLIB", "DOCSADM" }, { "ORALIB", "DOCS2" } }) {
        // The library as it was before: the items by parent and name only.
        dm.exec(name,
            QStringLiteral("DROP INDEX %1.FOLDER_ITEM_PARENT_ORDER; CREATE INDEX "
                           "%1.FOLDER_ITEM_PARENT ON FOLDER_ITEM (PARENT, DISPLAYNAME)")
                .arg(owner));
        QString error;
        // Reopening must replace the old index with FOLDER_ITEM_PARENT_ORDER, the index the
        // expected plan names.
        auto lib = dm::LibraryDatabase::open(dm.db(name).path(), dm.db(name).config(), &error);
        ASSERT_TRUE(lib) << error.toStdString();
        const bool oracle = lib->config().dialect == Dialect::Oracle;
        dm::TranslationContext context;
        context.dialect = lib->config().dialect;
        context.owner = owner;
        // The translator asks the opened library whether a column is NOT NULL, and the answer
        // decides how the Oracle kind's ORDER BY is written.
        context.notNullColumn
            = [&](const QString &schema, const QString &table, const QString &column) {
                  return lib->notNullColumn(schema, table, column);
              };
        for (const auto &c : cases) {
            QString statement = QString::fromLatin1(c.statement).arg(owner);
            if (c.sentByTheProgram) {
                // The program's statement, once translated for this engine, must remain a single
                // statement.
                const dm::Translation sent = dm::translate(statement, context);
                ASSERT_EQ(sent.statements.size(), 1) << c.what;
                statement = sent.statements[0];
            }
            std::vector<QVariantList> plan;
            ASSERT_TRUE(
                lib->query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement, {}, &plan, &error))
                << error.toStdString();
            QStringList lines;
            for (const QVariantList &line : plan)
                lines << line.last().toString();
            // The whole plan must be this one line: a search on the covering index, with no line
            // for a temporary sort and no look-up of the table's rows.
            EXPECT_EQ(lines.join(u'\n').toStdString(),
                QStringLiteral("SEARCH %1.FOLDER_ITEM USING COVERING INDEX "
                               "FOLDER_ITEM_PARENT_ORDER (PARENT=?)%2")
                    .arg(owner, QLatin1String(oracle ? c.oraclePlanEnd : ""))
                    .toStdString())
                << name << ", " << c.what << ": " << statement.toStdString();
        }
    }
}

} // namespace
