// The folder-to-project trigger, installed from the system's T-SQL and PL/SQL texts.

#include "common/dm_fixture.h"
#include "dm/pcdsql.h"

#include <gtest/gtest.h>

using namespace dm;

namespace {

using dmtest::why;

// Tests the FOLDER_ITEM_TO_PROJECT trigger by building its T-SQL and PL/SQL texts as strings,
// running them on three libraries through the fixture, then inserting FOLDER_ITEM rows and reading
// what the trigger wrote to PROJECT_COMPONENTS. The builder functions produce the drop, create and
// check texts, with Parent and OracleBody choosing variants; tests derive further variants from
// them by string replace, to see which texts the engine refuses. The FolderToProjectTrigger
// fixture seeds PROFILE and PROJECT rows in SetUp but installs no trigger, so each test must run
// install() or its own texts before filing. file() clears only PROJECT_COMPONENTS, so FOLDER_ITEM
// rows persist between filings within a test.
const QString crlf = QStringLiteral("\r\n");

// Joins with CRLF and adds no trailing CRLF. The name inside object_id and drop trigger carries no
// owner, so which trigger it finds depends on the login's schema, as
// DropWithoutTheOwnerMissesTheTriggerOfAnotherLoginSchema shows.
QString transactSqlDrop()
{
    return QStringList { "if exists (select * from sysobjects ",
        "where id = object_id('FOLDER_ITEM_TO_PROJECT') ", "and sysstat & 0xf = 8) ",
        "drop trigger FOLDER_ITEM_TO_PROJECT" }
        .join(crlf);
}

// How a trigger text finds the project of the new item's folder: by comparing PROFILE_ID with
// PARENT itself, or with the profile id of the parent's document number.
enum class Parent { Direct, Mapped };

// Direct compares PROFILE_ID with the folder's number as stored in PARENT. Mapped first looks up
// the PROFILE SYSTEM_ID whose DOCNUMBER equals PARENT. With the mapped test's rows, parent 500
// maps to profile 9050 and so to project 9001, while Direct matches PROFILE_ID 500 and gives
// project 9002.
QString transactSqlParent(const QString &owner, Parent parent)
{
    return parent == Parent::Direct ? QStringLiteral("(SELECT PARENT FROM INSERTED)")
                                    : "(SELECT SYSTEM_ID FROM " + owner
            + ".PROFILE WHERE DOCNUMBER = (SELECT PARENT FROM INSERTED))";
}

// Same choice as transactSqlParent, written against the row trigger's :NEW record instead of the
// INSERTED table.
QString oracleParent(const QString &owner, Parent parent)
{
    return parent == Parent::Direct
        ? QStringLiteral(":NEW.PARENT")
        : "(SELECT SYSTEM_ID FROM " + owner + ".PROFILE WHERE DOCNUMBER = :NEW.PARENT)";
}

// cut is the SUBSTRING length applied to DISPLAYNAME, and install() uses the defaults (60,
// Direct). The body returns early when the statement inserted other than one row, when NODE_TYPE
// is not D or P, when LIBRARY is not 0, or when no project is found; otherwise it inserts exactly
// one component row.
QString transactSqlCreate(const QString &owner, int cut = 60, Parent parent = Parent::Direct)
{
    // Every statement here is checked by the engine: TextsOfTheOtherDialectOrUnknownAreRefused
    // shows that another column, another start of the cut, or an extra insert makes the create
    // fail.
    const QStringList lines {
        "CREATE TRIGGER FOLDER_ITEM_TO_PROJECT ON " + owner + ".FOLDER_ITEM ",
        "FOR INSERT AS ",
        "",
        "/* CREATED ON 2020/11/14 at 02:05:09 PM */",
        "/* check value of @@rowcount */",
        "If @@rowcount <> 1 ",
        "BEGIN",
        "RETURN",
        "END",
        "",
        "/* do not process if item is not a document*/",
        "IF (SELECT NODE_TYPE FROM INSERTED) NOT IN ('D', 'P') ",
        "BEGIN",
        "RETURN",
        "END",
        "",
        "/* Dont process other libraries */",
        "IF (SELECT LIBRARY FROM INSERTED) <> 0 ",
        "BEGIN",
        "RETURN",
        "END",
        "",
        "/* declare variables */",
        "DECLARE @DOCSID INT ",
        "DECLARE @DOCNAME VARCHAR(255) ",
        "DECLARE @PROJECT_ID INT ",
        "",
        "SELECT @DOCSID = (SELECT SYSTEM_ID FROM " + owner
            + ".PROFILE WHERE DOCNUMBER = (SELECT DOCNUMBER FROM INSERTED)) ",
        "SELECT @DOCNAME = (SELECT DISPLAYNAME FROM INSERTED) ",
        "SELECT @PROJECT_ID = (SELECT SYSTEM_ID FROM " + owner
            + ".PROJECT WHERE PROFILE_ID = " + transactSqlParent(owner, parent) + ") ",
        "",
        "/* Dont process if theres no matching project */",
        "IF @PROJECT_ID IS NULL ",
        "BEGIN",
        "RETURN",
        "END",
        "",
        "/* insert row into Project_Components */",
        "INSERT INTO " + owner + ".PROJECT_COMPONENTS ",
        "(DESCRIPTION, LIBRARY, TYPE, PROJECT_ID, LINK, COMP_ORDER) ",
        QStringLiteral("VALUES(SUBSTRING(@DOCNAME, 1, %1), 0, 'D', @PROJECT_ID, @DOCSID, NULL)")
            .arg(cut),
    };
    // Unlike the drop and check texts, the create text ends with a trailing CRLF.
    return lines.join(crlf) + crlf;
}

// Qualifies the name with the owner, so a check with another owner counts 0 even while the owner's
// trigger exists. The single count is read back through ColumnValue(1).
QString transactSqlCheck(const QString &owner)
{
    return QStringList { "Select Count(*) from sysobjects ",
        "where id = object_id('" + owner + ".FOLDER_ITEM_TO_PROJECT') ", "and sysstat & 0xf = 8 " }
        .join(crlf);
}

// Exact uses plain SELECT INTO, which raises on zero or on several rows. Max uses MAX(), which
// yields NULL when there are no rows and the highest SYSTEM_ID when there are several.
enum class OracleBody { Exact, Max };

// install() uses the defaults (Exact, 254, Direct). Only the header ends in CRLF; the rest is one
// line. The WHEN clause filters node type and library before the body runs.
QString oracleCreate(const QString &owner, OracleBody body = OracleBody::Exact, int cut = 254,
    Parent parent = Parent::Direct)
{
    // Shared by both bodies, so Parent changes the project look-up identically in each.
    const QString projectFilter = " WHERE PROFILE_ID = " + oracleParent(owner, parent) + "; ";
    const QString insert
        = QStringLiteral("INSERT INTO %1.PROJECT_COMPONENTS (DESCRIPTION, LIBRARY, "
                         "TYPE, PROJECT_ID, LINK, COMP_ORDER) VALUES "
                         "(SUBSTR(:NEW.DISPLAYNAME, 1, %2), 0, 'D', PROJECT_ID, "
                         "DOCSID, NULL); ")
              .arg(owner)
              .arg(cut);
    // Exact: a missing project raises NO_DATA_FOUND, which the final handler swallows, so no row
    // is written. The inner block turns a missing profile into a NULL DOCSID, so the insert still
    // runs with LINK NULL. Several projects raise an exception no handler catches, so the filing
    // fails. Max: a NULL project returns early, and a missing profile likewise leaves DOCSID NULL.
    const QString text = body == OracleBody::Exact
        ? "SELECT SYSTEM_ID INTO PROJECT_ID FROM " + owner + ".PROJECT" + projectFilter
            + "BEGIN SELECT SYSTEM_ID INTO DOCSID FROM " + owner
            + ".PROFILE WHERE DOCNUMBER = :NEW.DOCNUMBER; "
              "EXCEPTION WHEN NO_DATA_FOUND THEN DOCSID := NULL; END; "
            + insert + "EXCEPTION WHEN NO_DATA_FOUND THEN NULL; "
        : "SELECT MAX(SYSTEM_ID) INTO PROJECT_ID FROM " + owner + ".PROJECT" + projectFilter
            + "IF PROJECT_ID IS NULL THEN RETURN; END IF; "
              "SELECT MAX(SYSTEM_ID) INTO DOCSID FROM "
            + owner + ".PROFILE WHERE DOCNUMBER = :NEW.DOCNUMBER; " + insert;
    // The WHEN clause refers to NEW without a colon, whereas the body uses :NEW.
    return "CREATE OR REPLACE TRIGGER " + owner + ".FOLDER_ITEM_TO_PROJECT" + crlf
        + "AFTER INSERT ON " + owner + ".FOLDER_ITEM FOR EACH ROW "
        + "WHEN ((NEW.NODE_TYPE IN ('D', 'P')) AND (NEW.LIBRARY = 0)) "
        + "DECLARE DOCSID NUMBER; PROJECT_ID NUMBER; BEGIN " + text + "END; ";
}

// name is the fixture's library key; owner qualifies every table and the trigger name; oracle
// selects the dialect both for install() and for the tests' expected results.
struct Library {
    const char *name;
    const char *owner;
    bool oracle;
};

// Tests rely on this order: entries [0] and [1] are the T-SQL libraries and [2] is the Oracle one,
// which has its own owner.
const Library libraries[] = { { "SQLLIB", "DOCSADM", false }, { "SYBLIB", "DOCSADM", false },
    { "ORALIB", "DOCS2", true } };

// Folder 500 is the converted project 9001's folder; folder 501 belongs to no project; folder 502
// to two projects. Document 600 has a profile, 699 none.
class FolderToProjectTrigger : public ::testing::Test {
protected:
    // Each library gets the same rows. Profile 9050 belongs to folder document 500 and profile
    // 9060 to document 600. Project 9001 has PROFILE_ID 500, and projects 9002 and 9003 both have
    // 502. Because PROFILE_ID equals the folder's document number here, the Direct texts find
    // project 9001 for parent 500.
    void SetUp() override
    {
        for (const Library &lib : libraries) {
            const QString o = lib.owner;
            fixture.exec(lib.name,
                "INSERT INTO " + o
                    + ".PROFILE (SYSTEM_ID, DOCNUMBER, AUTHOR, "
                      "TYPIST) VALUES (9050, 500, 1, 1), (9060, 600, 1, 1)");
            fixture.exec(lib.name,
                "INSERT INTO " + o
                    + ".PROJECT (SYSTEM_ID, DESCRIPTION, "
                      "PROFILE_ID) VALUES (9001, 'Plans', 500), (9002, 'A', 502), "
                      "(9003, 'B', 502)");
        }
    }

    // Files an item as DM does (one row) and returns the rows the trigger added.
    std::vector<QVariantList> file(const Library &lib, const QString &values, qint32 *error)
    {
        // Clearing components first means the returned rows are only this filing's. FOLDER_ITEM is
        // not cleared, so callers must vary SYSTEM_ID or delete the rows themselves.
        const QString o = lib.owner;
        fixture.exec(lib.name, "DELETE FROM " + o + ".PROJECT_COMPONENTS");
        // The insert's return code goes to *error unchecked and the rows are read even after a
        // failure, so each caller decides whether failure was expected.
        auto sql = fixture.sql(lib.name);
        *error = sql->Execute("INSERT INTO " + o
            + ".FOLDER_ITEM (SYSTEM_ID, NODE_TYPE, LIBRARY, "
              "PARENT, DOCNUMBER, DISPLAYNAME) VALUES ("
            + values + ")");
        // The column order fixes the indices the tests use: 0 PROJECT_ID, 1 LINK, 2 TYPE, 3
        // LIBRARY, 4 DESCRIPTION, 5 COMP_ORDER.
        return fixture.rows(lib.name,
            "SELECT PROJECT_ID, LINK, TYPE, LIBRARY, DESCRIPTION, "
            "COMP_ORDER FROM "
                + o + ".PROJECT_COMPONENTS");
    }

    // A failure is recorded non-fatally, with the statement text and why(*sql), and the test goes
    // on. The return code lets callers react if they need to.
    qint32 run(const Library &lib, const QString &statement)
    {
        auto sql = fixture.sql(lib.name);
        const qint32 rc = sql->Execute(statement);
        EXPECT_EQ(rc, 0) << statement.toStdString() << " " << why(*sql);
        return rc;
    }

    // T-SQL must drop first because creating over an existing trigger fails (2714 in
    // TransactSqlDropCreateAndCheck); Oracle's text replaces through OR REPLACE.
    void install(const Library &lib)
    {
        if (lib.oracle) {
            run(lib, oracleCreate(lib.owner));
        } else {
            run(lib, transactSqlDrop());
            run(lib, transactSqlCreate(lib.owner));
        }
    }

    // Counts trigger entries of that name in the sqlite_master catalogue of the schema named after
    // the owner, independent of either dialect's own catalogue.
    qint32 triggerCount(const Library &lib, const QString &name = "FOLDER_ITEM_TO_PROJECT")
    {
        return fixture
            .value(lib.name,
                QStringLiteral("SELECT COUNT(*) FROM \"%1\".sqlite_master WHERE "
                               "type = 'trigger' AND name = '%2'")
                    .arg(lib.owner, name))
            .toInt();
    }

    // The keys match the names in libraries; ORALIB alone receives the owner DOCS2 as a third
    // value.
    dmtest::DmFixture fixture { { { "SQLLIB", 1 }, { "SYBLIB", 6 }, { "ORALIB", 2, "DOCS2" } } };
};

TEST_F(FolderToProjectTrigger, FiresExactlyForDocumentsFiledIntoConvertedFolders)
{
    // 17 characters repeated 20 times give 340, longer than both cuts (60 and 254), so every
    // stored DESCRIPTION is truncated.
    const QString longName = QString("Quarterly report ").repeated(20); // 340 characters
    const struct {
        const char *values; // SYSTEM_ID, NODE_TYPE, LIBRARY, PARENT, DOCNUMBER, DISPLAYNAME
        bool transactSql; // a row on SQL Server and Sybase
        bool oracle; // a row on Oracle
        const char *link;
    } cases[] = {
        { "1, 'D', 0, 500, 600, '%1'", true, true, "9060" },
        { "2, 'P', 0, 500, 600, '%1'", true, true, "9060" },
        { "3, 'D', 0, 500, 699, '%1'", true, true, nullptr }, // no profile: LINK NULL
        { "4, 'F', 0, 500, 600, '%1'", false, false, nullptr },
        { "5, 'D', 1, 500, 600, '%1'", false, false, nullptr }, // another library's item
        { "6, 'D', 0, 501, 600, '%1'", false, false, nullptr }, // not a converted folder
        { "7, NULL, 0, 500, 600, '%1'", true, false, "9060" }, // T-SQL's IF lets NULL through
        { "8, 'D', NULL, 500, 600, '%1'", true, false, "9060" },
        { "9, 'd', 0, 500, 600, '%1'", true, false, "9060" }, // T-SQL compares without case
    };
    // Each library installs its own dialect once, then files all nine cases; SYSTEM_IDs differ
    // because FOLDER_ITEM keeps earlier rows. Cases 7 and 8 split the dialects because a NULL
    // makes NOT IN (...) or <> 0 unknown, so the T-SQL IF does not RETURN, while Oracle's WHEN
    // needs a true condition.
    for (const Library &lib : libraries) {
        install(lib);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(lib.name) + ": " + c.values);
            qint32 error = 0;
            const auto rows = file(lib, QString(c.values).arg(longName), &error);
            EXPECT_EQ(error, 0);
            // The same case table drives both dialects; the flag for the library's dialect decides
            // whether a component row is expected.
            const bool expected = lib.oracle ? c.oracle : c.transactSql;
            // ASSERT rather than EXPECT, so rows[0] is never read when the count is wrong.
            ASSERT_EQ(rows.size(), expected ? 1u : 0u);
            if (!expected)
                continue;
            const QVariantList &row = rows[0];
            EXPECT_EQ(row[0].toInt(), 9001);
            // A NULL LINK arrives as an invalid QVariant and compares as an empty string, matching
            // a nullptr link in the table (case 3, document 699 with no profile).
            EXPECT_EQ(row[1].isValid() ? row[1].toString() : QString(), c.link ? c.link : "");
            EXPECT_EQ(row[2].toString(), "D");
            EXPECT_EQ(row[3].toInt(), 0);
            // T-SQL keeps the first 60 characters and Oracle the first 254, the defaults install()
            // passes.
            EXPECT_EQ(row[4].toString(), longName.left(lib.oracle ? 254 : 60));
            EXPECT_FALSE(row[5].isValid());
        }
    }
}

// The T-SQL trigger acts once per statement and only when it inserted one row; the Oracle row
// trigger acts for each row.
TEST_F(FolderToProjectTrigger, SeveralItemsInOneStatement)
{
    // Both tables are cleared before each case, so the SELECT cases can reuse profile SYSTEM_IDs
    // 9050 and 9060 as item ids.
    for (const Library &lib : libraries) {
        SCOPED_TRACE(lib.name);
        install(lib);
        const QString o = lib.owner;
        const QString insert = "INSERT INTO " + o
            + ".FOLDER_ITEM (SYSTEM_ID, NODE_TYPE, LIBRARY, PARENT, DOCNUMBER, DISPLAYNAME) ";
        const QString components = "SELECT COUNT(*) FROM " + o + ".PROJECT_COMPONENTS";
        const struct {
            QString values;
            qint32 items;
            qint32 transactSql; // component rows on SQL Server and Sybase
            qint32 oracle;
        } cases[] = {
            { "VALUES (1, 'D', 0, 500, 600, 'A'), (2, 'D', 0, 500, 600, 'B')", 2, 0, 2 },
            { "SELECT SYSTEM_ID, 'D', 0, 500, 600, 'X' FROM " + o + ".PROFILE", 2, 0, 2 },
            { "SELECT SYSTEM_ID, 'D', 0, 500, 600, 'X' FROM " + o
                    + ".PROFILE WHERE SYSTEM_ID = 9060",
                1, 1, 1 },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.values.toStdString());
            // Clearing FOLDER_ITEM here matters: without it, the repeated SYSTEM_IDs of the SELECT
            // cases could collide.
            fixture.exec(lib.name,
                "DELETE FROM " + o + ".FOLDER_ITEM; DELETE FROM " + o + ".PROJECT_COMPONENTS");
            auto sql = fixture.sql(lib.name);
            // Oracle inserts one row of VALUES per statement.
            if (lib.oracle && c.values.startsWith("VALUES")) {
                // A multi-row VALUES list on the Oracle library is expected to fail with 933, and
                // the count checks are skipped for it.
                EXPECT_EQ(sql->Execute(insert + c.values), 933) << why(*sql);
                continue;
            }
            ASSERT_EQ(sql->Execute(insert + c.values), 0) << why(*sql);
            // RowsProcessed counts FOLDER_ITEM rows only. With two rows the T-SQL trigger returns
            // at its rowcount guard and adds 0 components, while the Oracle trigger adds one per
            // row.
            EXPECT_EQ(sql->RowsProcessed(), c.items);
            EXPECT_EQ(
                fixture.value(lib.name, components).toInt(), lib.oracle ? c.oracle : c.transactSql);
        }
    }
}

// Two projects on one folder: the exact look-ups of both texts fail the filing, as the engines
// do; the MAX() reads of either text take the higher project.
TEST_F(FolderToProjectTrigger, SeveralProjectsOnOneFolder)
{
    // Folder 502 has projects 9002 and 9003, so the exact look-up meets two rows and the filing
    // fails: 512 on T-SQL and 1422 on Oracle, as expected here.
    for (const Library &lib : libraries) {
        SCOPED_TRACE(lib.name);
        install(lib);
        qint32 error = 0;
        EXPECT_TRUE(file(lib, "1, 'D', 0, 502, 600, 'Doc'", &error).empty());
        EXPECT_EQ(error, lib.oracle ? 1422 : 512);
        // The failed trigger also leaves no FOLDER_ITEM row, so the whole filing is undone. That
        // in turn lets the second loop reuse SYSTEM_ID 1.
        EXPECT_EQ(fixture
                      .value(lib.name,
                          QStringLiteral("SELECT COUNT(*) FROM %1.FOLDER_ITEM").arg(lib.owner))
                      .toInt(),
            0);
    }
    // The second pass swaps in the MAX forms. For T-SQL the replace matches only the @PROJECT_ID
    // look-up; MAX over 9002 and 9003 gives 9003.
    for (const Library &lib : libraries) {
        SCOPED_TRACE(lib.name);
        if (lib.oracle) {
            run(lib, oracleCreate(lib.owner, OracleBody::Max));
        } else {
            run(lib, transactSqlDrop());
            run(lib,
                transactSqlCreate(lib.owner).replace(
                    QStringLiteral("@PROJECT_ID = (SELECT SYSTEM_ID"),
                    QStringLiteral("@PROJECT_ID = (SELECT MAX(SYSTEM_ID)")));
        }
        qint32 error = 0;
        const auto rows = file(lib, "1, 'D', 0, 502, 600, 'Doc'", &error);
        EXPECT_EQ(error, 0);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0].toInt(), 9003);
    }
}

TEST_F(FolderToProjectTrigger, TransactSqlDropCreateAndCheck)
{
    for (const Library &lib : { libraries[0], libraries[1] }) {
        SCOPED_TRACE(lib.name);
        auto sql = fixture.sql(lib.name);
        // Runs the owner-qualified count and returns the first column of its result row.
        const auto check = [&] {
            EXPECT_EQ(sql->Execute(transactSqlCheck(lib.owner)), 0) << why(*sql);
            return sql->ColumnValue(1).toInt();
        };
        // The command twice: each run drops the trigger and creates it anew.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(sql->Execute(transactSqlDrop()), 0) << why(*sql);
            EXPECT_EQ(check(), 0);
            ASSERT_EQ(sql->Execute(transactSqlCreate(lib.owner)), 0) << why(*sql);
            EXPECT_EQ(check(), 1);
        }
        // Creating it again without the drop fails as SQL Server does.
        EXPECT_NE(sql->Execute(transactSqlCreate(lib.owner, 100)), 0);
        EXPECT_EQ(sql->ErrorCode(), 2714) << why(*sql);
        EXPECT_EQ(triggerCount(lib), 1);
        // A check with another owner finds nothing; a drop guarded by it drops nothing.
        EXPECT_EQ(sql->Execute(transactSqlCheck("OTHER")), 0);
        EXPECT_EQ(sql->ColumnValue(1).toInt(), 0);
        // The replace qualifies only the name in the exists test; the guard finds no OTHER
        // trigger, so the drop statement is not reached.
        EXPECT_EQ(
            sql->Execute(QString(transactSqlDrop()).replace("object_id('", "object_id('OTHER.")), 0)
            << why(*sql);
        EXPECT_EQ(triggerCount(lib), 1);
        // Dropped, it no longer fires.
        ASSERT_EQ(sql->Execute(transactSqlDrop()), 0);
        EXPECT_EQ(triggerCount(lib), 0);
        qint32 error = 0;
        // After the drop, filing into converted folder 500 writes no component row.
        EXPECT_TRUE(file(lib, "1, 'D', 0, 500, 600, 'Doc'", &error).empty());
    }
}

TEST_F(FolderToProjectTrigger, OracleCreateOrReplaceReplaces)
{
    const Library &lib = libraries[2];
    // The second create, with cut 5, replaces the first rather than adding a second trigger, as
    // the count of 1 shows.
    run(lib, oracleCreate(lib.owner, OracleBody::Exact, 254));
    run(lib, oracleCreate(lib.owner, OracleBody::Exact, 5));
    EXPECT_EQ(triggerCount(lib), 1);
    qint32 error = 0;
    const auto rows = file(lib, "1, 'D', 0, 500, 600, 'Quarterly report'", &error);
    ASSERT_EQ(rows.size(), 1u);
    // Only the replacing text's cut is in force: the first 5 characters of the name.
    EXPECT_EQ(rows[0][4].toString(), "Quart");
    // Without OR REPLACE an existing trigger is an error.
    auto sql = fixture.sql(lib.name);
    // Removing OR REPLACE turns the same text into a create over an existing name, which fails.
    EXPECT_NE(sql->Execute(QString(oracleCreate(lib.owner)).remove("OR REPLACE ")), 0);
}

TEST_F(FolderToProjectTrigger, TextsOfTheOtherDialectOrUnknownAreRefused)
{
    const struct {
        const Library &lib;
        QString text;
    } cases[] = {
        { libraries[0], oracleCreate("DOCSADM") },
        { libraries[1], oracleCreate("DOCSADM", OracleBody::Max) },
        { libraries[2], transactSqlCreate("DOCS2") },
        { libraries[2], transactSqlDrop() },
        // Changed meaning: another column, another start of the cut, a second insert.
        { libraries[0],
            QString(transactSqlCreate("DOCSADM"))
                .replace("SELECT PARENT FROM", "SELECT DOCNUMBER FROM") },
        { libraries[0],
            QString(transactSqlCreate("DOCSADM")).replace("@DOCNAME, 1,", "@DOCNAME, 2,") },
        { libraries[0],
            transactSqlCreate("DOCSADM")
                + "INSERT INTO DOCSADM.PROJECT_COMPONENTS "
                  "(TYPE) VALUES ('D')" },
        { libraries[2], QString(oracleCreate("DOCS2")).replace("'D', 'P'", "'D', 'F'") },
        { libraries[2], QString(oracleCreate("DOCS2")).replace("THEN NULL;", "THEN RAISE;") },
        { libraries[1], QString(transactSqlDrop()).replace("= 8)", "= 3)") },
    };
    // Each refused text fails with 900 on Oracle or 102 on T-SQL and leaves no trigger, whether
    // the text is in the other dialect or in the right dialect with a changed meaning.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto sql = fixture.sql(c.lib.name);
        EXPECT_EQ(sql->Execute(c.text), c.lib.oracle ? 900 : 102) << why(*sql);
        EXPECT_EQ(triggerCount(c.lib), 0);
    }
}

TEST_F(FolderToProjectTrigger, AnotherOwnerIsAnUnknownObject)
{
    auto sql = fixture.sql("SQLLIB");
    // The owner must be the library's own: T-SQL fails with 208, and Oracle fails with 942 when
    // given the T-SQL libraries' owner.
    EXPECT_EQ(sql->Execute(transactSqlCreate("OTHER")), 208) << why(*sql);
    auto oracle = fixture.sql("ORALIB");
    EXPECT_EQ(oracle->Execute(oracleCreate("DOCSADM")), 942) << why(*oracle);
}

// Layout, letter case and comments do not matter.
TEST_F(FolderToProjectTrigger, LayoutDoesNotMatter)
{
    const Library &lib = libraries[0];
    QString text = transactSqlCreate(lib.owner).toLower().simplified();
    // Puts the quoted values back in upper case, so the text differs from the original only in
    // layout, keyword and identifier case, and comments.
    text.replace("'d', 'p'", "'D', 'P'").replace("'d', @project_id", "'D', @project_id");
    // Adds a line comment ended by CRLF and a block comment between insert and into.
    run(lib, text.replace("insert into", "-- filed\r\n insert /* x */ into"));
    qint32 error = 0;
    EXPECT_EQ(file(lib, "1, 'D', 0, 500, 600, 'Doc'", &error).size(), 1u);
}

// A library whose document numbers are not its profile ids. Folder profile 9050 (document 500) is
// the folder of project 9001; folder profile 500 (document 7000) that of project 9002, so a text
// that compares PROFILE_ID with the parent's document number files into 500 as if into 7000.
// Folder profile 9052 (document 502) belongs to two projects.
TEST_F(FolderToProjectTrigger, MappedParentFindsTheProjectOfTheFoldersProfile)
{
    // none means no component row is expected; several stands for a folder with two projects,
    // whose result depends on the form.
    constexpr qint32 none = 0;
    constexpr qint32 several = -1; // the form's answer to a folder of two projects
    const struct {
        const char *parent;
        qint32 mapped; // project of the component row, none, or several
        qint32 direct;
    } filings[] = {
        { "500", 9001, 9002 },
        { "7000", 9002, none },
        { "501", none, none },
        { "502", several, none },
    };
    // Only forms of the library's own dialect run, so the T-SQL libraries test one form and the
    // Oracle library two.
    const struct {
        bool oracle;
        OracleBody body;
        qint32 severalError; // the filing fails with this error ...
        qint32 severalProject; // ... or records this project
    } forms[] = {
        { false, OracleBody::Exact, 512, none },
        { true, OracleBody::Exact, 1422, none },
        { true, OracleBody::Max, 0, 9005 },
    };
    for (const Library &lib : libraries) {
        const QString o = lib.owner;
        // Replaces SetUp's projects. Profile 500 now belongs to document 7000, and 9052 to 502.
        // Traced mapped: 500→9050→9001, 7000→500→9002, 502→9052→9004 and 9005. Traced direct:
        // 500→9002, while 7000 and 502 match no PROFILE_ID.
        fixture.exec(lib.name,
            "DELETE FROM " + o + ".PROJECT; INSERT INTO " + o
                + ".PROFILE (SYSTEM_ID, DOCNUMBER, AUTHOR, TYPIST) VALUES (500, 7000, 1, 1), "
                  "(9052, 502, 1, 1); INSERT INTO "
                + o
                + ".PROJECT (SYSTEM_ID, DESCRIPTION, PROFILE_ID) VALUES (9001, 'Plans', 9050), "
                  "(9002, 'Other', 500), (9004, 'A', 9052), (9005, 'B', 9052)");
        for (const auto &form : forms) {
            if (form.oracle != lib.oracle)
                continue;
            for (const Parent parent : { Parent::Mapped, Parent::Direct }) {
                if (lib.oracle) {
                    run(lib, oracleCreate(o, form.body, 254, parent));
                } else {
                    run(lib, transactSqlDrop());
                    run(lib, transactSqlCreate(o, 60, parent));
                }
                for (const auto &filing : filings) {
                    SCOPED_TRACE(std::string(lib.name)
                        + (form.body == OracleBody::Max ? " max" : "")
                        + (parent == Parent::Mapped ? " mapped " : " direct ") + filing.parent);
                    const qint32 expected
                        = parent == Parent::Mapped ? filing.mapped : filing.direct;
                    // For several, the Exact forms expect no row and Max expects 9005, the higher
                    // of 9004 and 9005.
                    const qint32 project = expected == several ? form.severalProject : expected;
                    qint32 error = 0;
                    const auto rows = file(lib,
                        QStringLiteral("1, 'D', 0, %1, 600, 'Doc'").arg(filing.parent), &error);
                    // Clearing FOLDER_ITEM lets every filing reuse SYSTEM_ID 1; file() cleared
                    // only the components.
                    fixture.exec(lib.name, "DELETE FROM " + o + ".FOLDER_ITEM");
                    EXPECT_EQ(error, expected == several ? form.severalError : 0);
                    ASSERT_EQ(rows.size(), project == none ? 0u : 1u);
                    if (project != none) {
                        EXPECT_EQ(rows[0][0].toInt(), project);
                        // LINK is profile 9060 of document 600, the same for every filing.
                        EXPECT_EQ(rows[0][1].toInt(), 9060);
                    }
                }
            }
        }
    }
}

// A login whose default schema is not the owner's: a drop that names the trigger without the owner
// tests and drops nothing, so the create that follows finds the old trigger; the drop that names
// the owner replaces it.
TEST_F(FolderToProjectTrigger, DropWithoutTheOwnerMissesTheTriggerOfAnotherLoginSchema)
{
    // Names the owner both in object_id and in the drop, so it finds the trigger whatever the
    // login's schema.
    const QString qualifiedDrop = QStringList { "if exists (select * from sysobjects ",
        "where id = object_id('DOCSADM.FOLDER_ITEM_TO_PROJECT') ", "and sysstat & 0xf = 8) ",
        "drop trigger DOCSADM.FOLDER_ITEM_TO_PROJECT" }
                                      .join(crlf);
    const QString objectId = "SELECT object_id('%1')";
    const struct {
        const char *loginSchema; // nullptr: no policy
        bool plainDropDrops;
    } cases[] = { { nullptr, true }, { "docsadm", true }, { "dbo", false } };
    for (const Library &lib : { libraries[0], libraries[1] }) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(lib.name) + " " + (c.loginSchema ? c.loginSchema : "-"));
            // The policy table is reset for each case, and a LOGIN_SCHEMA row is written only when
            // the case names a schema.
            fixture.exec(lib.name, "DELETE FROM DOCSADM.STANDIN_POLICIES");
            if (c.loginSchema)
                fixture.exec(lib.name,
                    QStringLiteral("INSERT INTO DOCSADM.STANDIN_POLICIES (POLICY_NAME, CHAR_VAL) "
                                   "VALUES ('LOGIN_SCHEMA', '%1')")
                        .arg(c.loginSchema));
            auto sql = fixture.sql(lib.name);
            // Created without a drop; this works because each earlier case ends with the qualified
            // drop, and SetUp installs no trigger.
            ASSERT_EQ(sql->Execute(transactSqlCreate(lib.owner)), 0) << why(*sql);
            ASSERT_EQ(sql->Execute(objectId.arg("FOLDER_ITEM_TO_PROJECT")), 0) << why(*sql);
            // The bare name resolves only when the login schema is absent or is the owner's; the
            // lower-case docsadm still counts as the owner's.
            EXPECT_EQ(sql->ColumnValue(1).isValid(), c.plainDropDrops);
            ASSERT_EQ(sql->Execute(transactSqlDrop()), 0) << why(*sql);
            // With the dbo schema the plain drop's guard misses the owner's trigger, so it
            // survives until the qualified drop.
            EXPECT_EQ(triggerCount(lib), c.plainDropDrops ? 0 : 1);
            ASSERT_EQ(sql->Execute(qualifiedDrop), 0) << why(*sql);
            EXPECT_EQ(triggerCount(lib), 0);
        }
    }
}

TEST_F(FolderToProjectTrigger, OracleCatalogueListsTheTriggerAsAValidObject)
{
    const Library &lib = libraries[2];
    // Checks the Oracle catalogue view, not sqlite_master: one row for a VALID trigger of that
    // owner and name.
    const QString count = "SELECT COUNT(*) FROM ALL_OBJECTS WHERE OWNER = 'DOCS2' AND OBJECT_NAME "
                          "= 'FOLDER_ITEM_TO_PROJECT' AND OBJECT_TYPE = 'TRIGGER' AND STATUS = "
                          "'VALID'";
    auto sql = fixture.sql(lib.name);
    ASSERT_EQ(sql->Execute(count), 0) << why(*sql);
    EXPECT_EQ(sql->ColumnValue(1).toInt(), 0);
    // Any accepted form appears in the view; here the Max body with the mapped parent.
    run(lib, oracleCreate(lib.owner, OracleBody::Max, 254, Parent::Mapped));
    ASSERT_EQ(sql->Execute(count), 0) << why(*sql);
    EXPECT_EQ(sql->ColumnValue(1).toInt(), 1);
    // The view is Oracle's own: a SQL Server library knows no such object.
    auto server = fixture.sql("SQLLIB");
    // Querying the same view with the T-SQL owner on a T-SQL library fails with 208.
    EXPECT_EQ(server->Execute(QString(count).replace("DOCS2", "DOCSADM")), 208) << why(*server);
}

} // namespace
