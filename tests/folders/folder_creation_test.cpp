// Finding or making a folder: root and sub-folders in both engines, the new folder's profile,
// custom column values and security, folders found again, and what each failure leaves.

#include "common/library_dump.h"
#include "folders/folder_fixture.h"

#include "dm/server.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// Joins the harness's plain log with newlines into one std::string, so a failed assertion streams
// the whole log after `<<` and shows what CreateFolder reported.
std::string logOf(FolderHarness &f)
{
    return f.h.plainLog().join(u'\n').toStdString();
}

// One column of a folder's PROFILE row.
QVariant profileColumn(
    FolderHarness &f, const QString &library, qint32 docNumber, const char *column)
{
    return f.value(library,
        u"SELECT %1 FROM %2 WHERE DOCNUMBER = ?1"_s.arg(
            QLatin1String(column), FolderHarness::table(library, "PROFILE")),
        { docNumber });
}

QString pathMark(FolderHarness &f, const QString &library, qint32 docNumber)
{
    // Reads the PATH column of the folder's FOLDER row, where CreateFolder writes its migration
    // mark. The tests expect the same mark on root and sub-folders.
    return f
        .value(library,
            u"SELECT PATH FROM %1 WHERE DOCNUMBER = ?1"_s.arg(
                FolderHarness::table(library, "FOLDER")),
            { docNumber })
        .toString();
}

qint32 rootObjects(FolderHarness &f, const QString &library, qint32 docNumber)
{
    // Counts the folder's ROOT_OBJECT rows. The tests expect one for a public root folder and none
    // otherwise, so the result equals isPublic for a root and is 0 for a sub-folder.
    return f.count(library,
        u"SELECT COUNT(*) FROM %1 WHERE DOCNUMBER = ?1"_s.arg(
            FolderHarness::table(library, "ROOT_OBJECT")),
        { docNumber });
}

QString entry(qint32 person, qint32 rights)
{
    // Formats a security entry as "person:rights". For example, entry(7, 255) gives "7:255", which
    // is the string shape FolderHarness::security returns and rowsOf filters.
    return u"%1:%2"_s.arg(person).arg(rights);
}

// Security entries in the order FolderHarness::security lists them.
QStringList entries(QStringList list)
{
    // A plain string sort, so an expected list can be compared with EXPECT_EQ against security's
    // output. Note that "12:63" sorts before "3:255" because the comparison is by text, not by
    // number.
    list.sort();
    return list;
}

qint32 makeRoot(FolderHarness &f, const QString &library, const QString &owner)
{
    // Makes the owner's private root folder, named owner + " Converted Projects" with parent 0.
    // Later tests find it again under exactly that name. ADD_FAILURE is used because ASSERT_*
    // cannot return from a non-void function, so a failure is recorded and 0 is handed back to the
    // caller.
    const qint32 root
        = f.engine.CreateFolder(owner + u" Converted Projects"_s, 0, {}, 0, library, owner, 0, {});
    if (root == 0)
        ADD_FAILURE() << logOf(f);
    return root;
}

TEST(CreateFolder, RootFoldersPublicAndPrivateInEachEngine)
{
    // Two engines times two public flags gives four runs, each with a fresh FolderHarness so that
    // no folder or log carries over between them.
    for (const QString &library : { kMain, kOracle }) {
        for (const qint32 isPublic : { 0, 1 }) {
            SCOPED_TRACE((library + u" public "_s + QString::number(isPublic)).toStdString());
            FolderHarness f;
            const qint32 alice = f.addUser(library, u"ALICE"_s);
            const qint32 root = f.engine.CreateFolder(
                u"Alice  Converted Projects"_s, 0, {}, isPublic, library, u"ALICE"_s, 0, {});
            ASSERT_NE(root, 0) << logOf(f);
            EXPECT_EQ(pathMark(f, library, root), u"TARNWELL MIGRATION"_s);
            // A public root folder gets one ROOT_OBJECT row and a private one gets none, so the
            // expected count is simply isPublic.
            EXPECT_EQ(rootObjects(f, library, root), isPublic);
            EXPECT_EQ(profileColumn(f, library, root, "DOCNAME").toString(),
                u"Alice Converted Projects"_s);
            EXPECT_EQ(profileColumn(f, library, root, "AUTHOR").toInt(), alice);
            EXPECT_EQ(profileColumn(f, library, root, "TYPIST").toInt(), alice);
            EXPECT_EQ(profileColumn(f, library, root, "DEFAULT_RIGHTS").toInt(), 1);
            // The owner's entry carries 255, the full rights the later test names refer to.
            // contains() is used because other rows may sit beside it.
            EXPECT_TRUE(f.security(library, root).contains(entry(alice, 255)));
            // The folder was made in the case's library, yet afterwards the session must be
            // connected to kMain again, so CreateFolder switches the connection back when it
            // finishes.
            EXPECT_EQ(f.h.session.connection.Lib()->Name(), kMain);

            // Found again, not made twice.
            EXPECT_EQ(f.engine.CreateFolder(u"alice converted projects"_s, 0, {}, isPublic, library,
                          u"ALICE"_s, 0, {}),
                root);
            EXPECT_EQ(f.foldersNamed(library, u"Alice Converted Projects"_s), 1);
        }
    }
}

TEST(CreateFolder, SubFoldersTakeTheParentsDataAndAreFiledUnderIt)
{
    for (const QString &library : { kMain, kOracle }) {
        for (const qint32 isPublic : { 0, 1 }) {
            SCOPED_TRACE((library + u" public "_s + QString::number(isPublic)).toStdString());
            FolderHarness f;
            const qint32 alice = f.addUser(library, u"ALICE"_s);
            const qint32 root = makeRoot(f, library, u"ALICE"_s);
            const qint32 sub = f.engine.CreateFolder(
                u"Matter   42"_s, root, {}, isPublic, library, u"ALICE"_s, 0, {});
            ASSERT_NE(sub, 0) << logOf(f);

            // The exact list proves that the root holds only this one item, so the sub-folder is
            // filed once under its parent.
            EXPECT_EQ(f.items(library, root), QStringList { u"%1:F:Matter 42"_s.arg(sub) });
            EXPECT_EQ(profileColumn(f, library, sub, "ABSTRACT").toString(),
                u"Matter 42 folder created"_s);
            EXPECT_EQ(profileColumn(f, library, sub, "FULLTEXT").toString(), u"Y"_s);
            // Both QVariants come from the same query shape, so equality means the sub-folder's
            // FORM was copied from its parent.
            EXPECT_EQ(
                profileColumn(f, library, sub, "FORM"), profileColumn(f, library, root, "FORM"));
            EXPECT_EQ(profileColumn(f, library, sub, "AUTHOR").toInt(), alice);
            EXPECT_EQ(pathMark(f, library, sub), u"TARNWELL MIGRATION"_s);
            // A sub-folder is never a public root; under the public option it gets the
            // profile-level row.
            EXPECT_EQ(rootObjects(f, library, sub), 0);
            // The owner's 255 entry is present whether public or not. Entry 0:1 exists only when
            // isPublic is 1, which is the profile-level row the comment above refers to.
            const QStringList security = f.security(library, sub);
            EXPECT_TRUE(security.contains(entry(alice, 255)));
            EXPECT_EQ(security.contains(entry(0, 1)), isPublic == 1);
        }
    }
}

TEST(CreateFolder, CustomColumnValuesInEachEngineForm)
{
    for (const QString &library : { kMain, kOracle }) {
        SCOPED_TRACE(library.toStdString());
        FolderHarness f;
        f.addUser(library, u"ALICE"_s);
        // Each custom column is registered with the type code paired with it. The test only checks
        // that a value of each kind survives being copied from the project onto the folder's
        // profile.
        const struct {
            const char *column;
            int cmsType;
        } columns[] = { { "CLIENT", 0 }, { "FEE", 4 }, { "OPENED", 1 }, { "MEETS", 2 },
            { "REVIEWED", 8 }, { "OFFICE", 3 } };
        for (const auto &c : columns)
            f.addCustomColumn(library, QLatin1String(c.column), c.cmsType);
        // This project fills every custom column. The text value contains an apostrophe and an
        // ampersand, so it must be passed through without being altered.
        const qint32 full = f.addProject(library, u"Full"_s,
            { { u"CLIENT"_s, u"O'Brien & Co"_s }, { u"FEE"_s, 42 },
                { u"OPENED"_s, u"2019-03-07 00:00:00"_s }, { u"MEETS"_s, u"1900-01-01 08:30:15"_s },
                { u"REVIEWED"_s, u"2019-03-07 08:30:15"_s }, { u"OFFICE"_s, u"LDN"_s } });
        const qint32 empty = f.addProject(library, u"Empty"_s);
        const qint32 root = makeRoot(f, library, u"ALICE"_s);

        // Filed as the conversion files project folders: no values pass through the root.
        const qint32 a = f.engine.CreateFolder(
            u"Full"_s, root, {}, 0, library, u"ALICE"_s, full, {}, SyncMode::NoSync);
        // The project number is passed as the seventh argument and the trustee list is empty. The
        // values must come from that project alone, since the root was made without a project.
        ASSERT_NE(a, 0) << logOf(f);
        EXPECT_EQ(profileColumn(f, library, a, "CLIENT").toString(), u"O'Brien & Co"_s);
        EXPECT_EQ(profileColumn(f, library, a, "FEE").toInt(), 42);
        EXPECT_EQ(profileColumn(f, library, a, "OPENED").toString(), u"2019-03-07 00:00:00"_s);
        // Only the time part is compared, with endsWith, because the date in front of it is not
        // part of what this column type is checked for.
        EXPECT_TRUE(profileColumn(f, library, a, "MEETS").toString().endsWith(u" 08:30:15"_s));
        EXPECT_EQ(profileColumn(f, library, a, "REVIEWED").toString(), u"2019-03-07 08:30:15"_s);
        EXPECT_EQ(profileColumn(f, library, a, "OFFICE").toString(), u"LDN"_s);

        // A project without values: dates and times from the clock, the number 0.
        const qint32 b = f.engine.CreateFolder(
            u"Empty"_s, root, {}, 0, library, u"ALICE"_s, empty, {}, SyncMode::NoSync);
        ASSERT_NE(b, 0) << logOf(f);
        // An empty number column becomes 0 rather than staying empty.
        EXPECT_EQ(profileColumn(f, library, b, "FEE").toInt(), 0);
        EXPECT_EQ(profileColumn(f, library, b, "OPENED").toString(), u"2020-11-14 00:00:00"_s);
        EXPECT_TRUE(profileColumn(f, library, b, "MEETS").toString().endsWith(u" 14:05:09"_s));
        EXPECT_EQ(profileColumn(f, library, b, "REVIEWED").toString(), u"2020-11-14 14:05:09"_s);
    }
}

// Dates before 1950 and after 2049 keep their century in either engine, also where the library's
// sessions read month names in another language.
TEST(CreateFolder, CustomDatesKeepTheirCentury)
{
    for (const QString &library : { kMain, kOracle }) {
        // An empty language string means the library's default session language. `*language` is
        // then false, so the policy row is inserted only for the second language.
        for (const char *language : { "", "GERMAN" }) {
            SCOPED_TRACE(library.toStdString() + " " + language);
            FolderHarness f;
            // The DATE_LANGUAGE policy row goes into STANDIN_POLICIES before any folder is made,
            // so every date the engine writes is read back under that language.
            if (*language)
                f.rows(library,
                    u"INSERT INTO %1 (POLICY_NAME, CHAR_VAL) VALUES ('DATE_LANGUAGE', ?1)"_s.arg(
                        FolderHarness::table(library, "STANDIN_POLICIES")),
                    { QString::fromLatin1(language) });
            f.addUser(library, u"ALICE"_s);
            f.addCustomColumn(library, u"OPENED"_s, 1);
            f.addCustomColumn(library, u"REVIEWED"_s, 8);
            const qint32 root = makeRoot(f, library, u"ALICE"_s);
            // One pair lies before 1950 and one after 2049, the two ranges where a two-digit year
            // would land in the wrong century.
            for (const auto &[opened, reviewed] :
                { std::pair { u"1945-06-01 00:00:00"_s, u"1945-06-01 08:30:15"_s },
                    std::pair { u"2051-01-31 00:00:00"_s, u"2051-01-31 23:59:59"_s } }) {
                // The name takes the first four characters of the date, giving "Matter 1945" and
                // "Matter 2051". Each pair therefore gets its own project and folder instead of
                // finding the earlier one.
                const QString name = u"Matter "_s + opened.left(4);
                const qint32 project = f.addProject(
                    library, name, { { u"OPENED"_s, opened }, { u"REVIEWED"_s, reviewed } });
                const qint32 folder = f.engine.CreateFolder(
                    name, root, {}, 0, library, u"ALICE"_s, project, {}, SyncMode::NoSync);
                ASSERT_NE(folder, 0) << logOf(f);
                // The comparison is on the full string, so a date written back with the wrong
                // century fails here even if the day and month are right.
                EXPECT_EQ(profileColumn(f, library, folder, "OPENED").toString(), opened);
                EXPECT_EQ(profileColumn(f, library, folder, "REVIEWED").toString(), reviewed);
            }
        }
    }
}

TEST(CreateFolder, ACatalogueColumnNameThatIsNotPlainIsSkipped)
{
    FolderHarness f;
    f.addUser(kMain, u"ALICE"_s);
    f.addCustomColumn(kMain, u"CLIENT"_s, 0);
    // Adds a DOCSCOLUMN row whose COLNAME is not a plain identifier, for both the PROJECT and
    // PROFILE tables. CreateFolder must skip that column rather than place it into its SQL.
    for (const char *tableName : { "PROJECT", "PROFILE" })
        f.rows(kMain,
            u"INSERT INTO %1 (TBNAME, COLNAME, CMSTYPE) VALUES (?1, 'X) FROM X; --', 0)"_s.arg(
                FolderHarness::table(kMain, "DOCSCOLUMN")),
            { QLatin1String(tableName) });
    const qint32 project = f.addProject(kMain, u"P"_s, { { u"CLIENT"_s, u"Acme"_s } });
    const qint32 root = makeRoot(f, kMain, u"ALICE"_s);

    const qint32 folder
        = f.engine.CreateFolder(u"P"_s, root, {}, 0, kMain, u"ALICE"_s, project, {});
    ASSERT_NE(folder, 0) << logOf(f);
    // The plain column CLIENT beside the odd one is still copied, so one skipped column does not
    // stop the others.
    EXPECT_EQ(profileColumn(f, kMain, folder, "CLIENT").toString(), u"Acme"_s);
    // The log must hold this exact line, naming the skipped column, because contains() on a
    // QStringList matches whole entries.
    EXPECT_TRUE(f.h.plainLog().contains(
        u"Error: Custom column \"X) FROM X; --\" is not a plain column name - it is skipped"_s));
}

TEST(CreateFolder, ProjectTrusteesUsersGroupsOwnerAndOperator)
{
    FolderHarness f;
    const qint32 alice = f.addUser(kMain, u"ALICE"_s);
    const qint32 bob = f.addUser(kMain, u"BOB"_s);
    const qint32 lawyers = f.addGroup(kMain, u"LAWYERS"_s);
    const qint32 operatorId = f.peopleId(kMain, u"OPERATOR"_s);
    const qint32 root = makeRoot(f, kMain, u"ALICE"_s);

    // The owner listed with lower rights keeps 255; the operator, no trustee, loses its row.
    const qint32 a = f.engine.CreateFolder(u"A"_s, root, {}, 0, kMain, u"ALICE"_s, 0,
        { { alice, 63 }, { bob, 127 }, { lawyers, 63 } });
    // Trustees are {person or group, rights} pairs, and the group LAWYERS is listed like a user.
    ASSERT_NE(a, 0) << logOf(f);
    // The exact list shows three things: ALICE's listed 63 is raised to 255 because she is the
    // owner, BOB and LAWYERS keep their listed rights, and the operator, not being a trustee, has
    // no row.
    EXPECT_EQ(
        f.security(kMain, a), entries({ entry(alice, 255), entry(bob, 127), entry(lawyers, 63) }));

    // The operator as a trustee gets the listed rights.
    const qint32 b
        = f.engine.CreateFolder(u"B"_s, root, {}, 0, kMain, u"ALICE"_s, 0, { { operatorId, 63 } });
    ASSERT_NE(b, 0) << logOf(f);
    // When the operator is itself a trustee, its row holds the listed 63 instead of being removed.
    EXPECT_EQ(f.security(kMain, b), entries({ entry(alice, 255), entry(operatorId, 63) }));

    // No trustees: the rows DM and the default security wrote stay.
    const qint32 c = f.engine.CreateFolder(u"C"_s, root, {}, 0, kMain, u"ALICE"_s, 0, {});
    ASSERT_NE(c, 0) << logOf(f);
    // An empty trustee list leaves both 255 rows written at creation: the owner's and the
    // operator's.
    EXPECT_EQ(f.security(kMain, c), entries({ entry(alice, 255), entry(operatorId, 255) }));

    // An owner unknown to the library: the operator owns the folder.
    const qint32 d = f.engine.CreateFolder(u"D"_s, 0, {}, 0, kMain, u"NOBODY"_s, 0, {});
    ASSERT_NE(d, 0) << logOf(f);
    EXPECT_EQ(profileColumn(f, kMain, d, "AUTHOR").toInt(), operatorId);
}

TEST(CreateFolder, TheOwnerKeepsFullRightsWhenThePeopleComeFromTheParent)
{
    FolderHarness f;
    const qint32 alice = f.addUser(kMain, u"ALICE"_s);
    const qint32 bob = f.addUser(kMain, u"BOB"_s);
    const qint32 root = makeRoot(f, kMain, u"ALICE"_s);

    // Made for BOB under ALICE's folder: author and typist are ALICE's.
    const qint32 folder = f.engine.CreateFolder(
        u"Bob's matter"_s, root, {}, 0, kMain, u"BOB"_s, 0, { { bob, 63 } });
    ASSERT_NE(folder, 0) << logOf(f);
    EXPECT_EQ(profileColumn(f, kMain, folder, "AUTHOR").toInt(), alice);
    const QStringList security = f.security(kMain, folder);
    EXPECT_TRUE(security.contains(entry(bob, 255))) << security.join(u' ').toStdString();
    EXPECT_TRUE(security.contains(entry(alice, 255)));
}

TEST(CreateFolder, AFoundFolderGivesItsOwnerFullRightsBack)
{
    FolderHarness f;
    const qint32 alice = f.addUser(kMain, u"ALICE"_s);
    const qint32 bob = f.addUser(kMain, u"BOB"_s);
    const qint32 root = makeRoot(f, kMain, u"ALICE"_s);
    const qint32 folder = f.engine.CreateFolder(u"Shared"_s, root, {}, 0, kMain, u"ALICE"_s, 0, {});
    ASSERT_NE(folder, 0) << logOf(f);
    // Someone took ALICE off the folder; found again, the folder is hers with 255 once more, and
    // the operator, no trustee, loses its row.
    f.rows(kMain,
        u"DELETE FROM %1 WHERE PERSONORGROUP = ?1"_s.arg(FolderHarness::table(kMain, "SECURITY")),
        { alice });

    ASSERT_EQ(
        f.engine.CreateFolder(u"Shared"_s, root, {}, 0, kMain, u"ALICE"_s, 0, { { bob, 63 } }),
        folder);
    EXPECT_EQ(f.security(kMain, folder), entries({ entry(alice, 255), entry(bob, 63) }));

    // Without trustees too, and for a root folder found again.
    for (const qint32 found : { folder, root }) {
        f.rows(kMain,
            u"DELETE FROM %1 WHERE PERSONORGROUP = ?1"_s.arg(
                FolderHarness::table(kMain, "SECURITY")),
            { alice });
        // The root is found with parent 0 and makeRoot's name. The sub-folder is found under the
        // root with its own name.
        const qint32 parent = found == root ? 0 : root;
        const QString name = found == root ? u"ALICE Converted Projects"_s : u"Shared"_s;
        ASSERT_EQ(f.engine.CreateFolder(name, parent, {}, 0, kMain, u"ALICE"_s, 0, {}), found);
        // Only ALICE's entry is checked here. With no trustees, the pass does not assert what
        // happens to other rows.
        EXPECT_TRUE(f.security(kMain, found).contains(entry(alice, 255))) << found;
    }
}

// The rows one person holds on a folder, as "PERSONORGROUP:ACCESSRIGHTS".
QStringList rowsOf(FolderHarness &f, const QString &library, qint32 docNumber, qint32 person)
{
    // Matching on the prefix "person:" with the colon means person 1 does not also pick up the
    // rows of person 12.
    QStringList rows;
    for (const QString &row : f.security(library, docNumber))
        if (row.startsWith(QString::number(person) + u':'))
            rows << row;
    return rows;
}

// Every folder made for an owner gives it 255, once, whether its author and typist come from a
// parent (the owner among them or not) and whether "Secure Documents to match Folders" copies the
// parent's trustees onto it when it is filed; no one holds two rows.
TEST(CreateFolder, TheOwnerHoldsFullRightsWhateverThePeopleAndTheSecurityOption)
{
    // Four owner and author combinations run under two engines and two settings of the security
    // option, 16 fresh harnesses in all.
    const struct {
        const char *what;
        const char *owner;
        const char *parentTypist; // nullptr: the parent's author, ALICE
    } cases[] = {
        { "owner the parent's author and typist", "ALICE", nullptr },
        { "owner neither", "BOB", nullptr },
        { "author and typist differ, owner neither", "BOB", "CAROL" },
        { "owner the parent's typist", "CAROL", "CAROL" },
    };
    for (const QString &library : { kMain, kOracle }) {
        for (const qint32 secure : { 0, 1 }) {
            for (const auto &c : cases) {
                SCOPED_TRACE(
                    (library + u" /S "_s + QString::number(secure) + u' ').toStdString() + c.what);
                FolderHarness f;
                OptionValues options;
                // CheckSecurityMatch carries the "Secure Documents to match Folders" option that
                // the comment above the test names. It is set before any folder is made.
                options.CheckSecurityMatch = secure;
                f.engine.setOptions(options);
                QHash<QString, qint32> people;
                for (const QString &user : { u"ALICE"_s, u"BOB"_s, u"CAROL"_s })
                    people[user] = f.addUser(library, user);
                const qint32 root = makeRoot(f, library, u"ALICE"_s);
                // Only cases with a parentTypist overwrite the root's TYPIST, so the root's author
                // and typist can differ, as in the CAROL cases.
                if (c.parentTypist)
                    f.rows(library,
                        u"UPDATE %1 SET TYPIST = ?1 WHERE DOCNUMBER = ?2"_s.arg(
                            FolderHarness::table(library, "PROFILE")),
                        { people[QLatin1String(c.parentTypist)], root });
                const QString owner = QLatin1String(c.owner);

                const qint32 folder = f.engine.CreateFolder(
                    u"Matter"_s, root, {}, 0, library, owner, 0, { { people[owner], 63 } });
                // The owner is listed as a trustee at only 63.
                ASSERT_NE(folder, 0) << logOf(f);
                // The owner must then hold exactly one row, at 255, whatever else was copied from
                // the parent.
                EXPECT_EQ(rowsOf(f, library, folder, people[owner]),
                    QStringList { entry(people[owner], 255) })
                    << f.security(library, folder).join(u' ').toStdString();
                const QStringList security = f.security(library, folder);
                EXPECT_EQ(QSet<QString>(security.begin(), security.end()).size(), security.size())
                    << security.join(u' ').toStdString();
            }
        }
    }
}

// An owner's root folder made under a public root folder whose author is the operator: the
// operator holds one row, not two, and the owner keeps 255 with the security option on or off.
TEST(CreateFolder, UnderThePublicRootOfTheOperatorEachPersonHoldsOneRow)
{
    for (const QString &library : { kMain, kOracle }) {
        for (const qint32 secure : { 0, 1 }) {
            SCOPED_TRACE((library + u" /S "_s + QString::number(secure)).toStdString());
            FolderHarness f;
            OptionValues options;
            options.CheckSecurityMatch = secure;
            f.engine.setOptions(options);
            const qint32 alice = f.addUser(library, u"ALICE"_s);
            const qint32 operatorId = f.peopleId(library, u"OPERATOR"_s);
            // The operator owns a public root folder. ALICE's root folder is then made under it
            // with the public flag set.
            const qint32 publicRoot
                = f.engine.CreateFolder(u"Clients"_s, 0, {}, 1, library, u"OPERATOR"_s, 0, {});
            ASSERT_NE(publicRoot, 0) << logOf(f);
            const qint32 root = f.engine.CreateFolder(
                u"ALICE Converted Projects"_s, publicRoot, {}, 1, library, u"ALICE"_s, 0, {});
            ASSERT_NE(root, 0) << logOf(f);
            // The operator is both the parent's author and the account that runs the engine, yet
            // it must hold a single 255 row on the new folder, and ALICE likewise.
            EXPECT_EQ(rowsOf(f, library, root, operatorId), QStringList { entry(operatorId, 255) })
                << f.security(library, root).join(u' ').toStdString();
            EXPECT_EQ(rowsOf(f, library, root, alice), QStringList { entry(alice, 255) })
                << f.security(library, root).join(u' ').toStdString();
        }
    }
}

TEST(CreateFolder, AFoundFolderGetsTheTrusteesAndTheEmptyCustomValues)
{
    FolderHarness f;
    f.addUser(kMain, u"ALICE"_s);
    const qint32 bob = f.addUser(kMain, u"BOB"_s);
    const qint32 carol = f.addUser(kMain, u"CAROL"_s);
    f.addCustomColumn(kMain, u"CLIENT"_s, 0);
    f.addCustomColumn(kMain, u"FEE"_s, 4);
    // Both projects share the name "P". The first project sets only FEE, while the second sets
    // CLIENT and a different FEE.
    const qint32 first = f.addProject(kMain, u"P"_s, { { u"FEE"_s, 5 } });
    const qint32 second
        = f.addProject(kMain, u"P"_s, { { u"CLIENT"_s, u"Acme"_s }, { u"FEE"_s, 9 } });
    const qint32 root = makeRoot(f, kMain, u"ALICE"_s);
    const qint32 folder
        = f.engine.CreateFolder(u"P"_s, root, {}, 0, kMain, u"ALICE"_s, first, { { bob, 63 } });
    ASSERT_NE(folder, 0) << logOf(f);

    EXPECT_EQ(
        f.engine.CreateFolder(u"P"_s, root, {}, 0, kMain, u"ALICE"_s, second, { { carol, 127 } }),
        folder);
    const QStringList security = f.security(kMain, folder);
    EXPECT_TRUE(security.contains(entry(carol, 127))) << security.join(u' ').toStdString();
    EXPECT_TRUE(security.contains(entry(bob, 63)));
    EXPECT_EQ(profileColumn(f, kMain, folder, "CLIENT").toString(), u"Acme"_s);
    EXPECT_EQ(profileColumn(f, kMain, folder, "FEE").toInt(), 5);
}

TEST(CreateFolder, ADocumentOfTheSameNameIsNotTheFolder)
{
    FolderHarness f;
    f.addUser(kMain, u"ALICE"_s);
    const qint32 root = makeRoot(f, kMain, u"ALICE"_s);
    const qint32 document = f.addDocument(kMain, u"Minutes"_s);
    // A document named "Minutes" is filed under the root first, so a look-up by name alone would
    // find it.
    ASSERT_TRUE(f.engine.AddFolderItem(document, root, u"D"_s, 0, kMain, kMain)) << logOf(f);

    const qint32 folder
        = f.engine.CreateFolder(u"Minutes"_s, root, {}, 0, kMain, u"ALICE"_s, 0, {});
    ASSERT_NE(folder, 0) << logOf(f);
    EXPECT_NE(folder, document);
    EXPECT_TRUE(f.items(kMain, root).contains(u"%1:F:Minutes"_s.arg(folder)));
}

TEST(CreateFolder, NamesStoredCleanedAreFoundAgain)
{
    const struct {
        QString name;
        bool subFolder;
        qint32 isPublic;
    } cases[] = {
        { u"Café Übersicht"_s, false, 0 },
        { u"Café Übersicht"_s, false, 1 },
        { u"Bÿte O'Neil"_s, true, 0 },
    };
    // Each case makes a folder once and then asks for it again with the same arguments. The second
    // call must return the same number, so the stored form of the name is what the look-up
    // matches.
    for (const QString &library : { kMain, kOracle }) {
        for (const auto &c : cases) {
            SCOPED_TRACE((library + u' ' + c.name).toStdString());
            FolderHarness f;
            f.addUser(library, u"ALICE"_s);
            // Only the third case is a sub-folder. Its parent is makeRoot's root folder.
            const qint32 parent = c.subFolder ? makeRoot(f, library, u"ALICE"_s) : 0;
            const qint32 folder
                = f.engine.CreateFolder(c.name, parent, {}, c.isPublic, library, u"ALICE"_s, 0, {});
            ASSERT_NE(folder, 0) << logOf(f);
            EXPECT_EQ(
                f.engine.CreateFolder(c.name, parent, {}, c.isPublic, library, u"ALICE"_s, 0, {}),
                folder);
        }
    }
}

TEST(CreateFolder, RefusedWithoutTheFolderRights)
{
    FolderHarness f;
    f.addUser(kMain, u"ALICE"_s);
    const qint32 root = makeRoot(f, kMain, u"ALICE"_s);

    // With root-folder management turned off, even a root folder for a known owner is refused. The
    // log names the operator and the library.
    f.h.setLibraryProperty(kMain, u"User.ManageRootFolders"_s, false);
    f.h.clearLog();
    EXPECT_EQ(f.engine.CreateFolder(u"Root"_s, 0, {}, 0, kMain, u"ALICE"_s, 0, {}), 0);
    EXPECT_TRUE(f.h.plainLog().contains(
        u"Error: OPERATOR does not have rights to manage folders in library MAINLIB"_s));
    // A sub-folder is made, but filing it needs both rights: nothing unfinished stays.
    EXPECT_EQ(f.engine.CreateFolder(u"Sub"_s, root, {}, 0, kMain, u"ALICE"_s, 0, {}), 0);
    // Filing "Sub" under the root is refused too, and the folder made for it must be gone, not
    // left standing unfiled.
    EXPECT_EQ(f.foldersNamed(kMain, u"Sub"_s), 0);

    // User.CreateFolder is now off as well, with root management still off.
    f.h.setLibraryProperty(kMain, u"User.CreateFolder"_s, false);
    EXPECT_EQ(f.engine.CreateFolder(u"Other"_s, root, {}, 0, kMain, u"ALICE"_s, 0, {}), 0);
    EXPECT_EQ(f.foldersNamed(kMain, u"Root"_s) + f.foldersNamed(kMain, u"Other"_s), 0);
    EXPECT_EQ(f.h.session.connection.Lib()->Name(), kMain);
}

// Each failure after DM has saved the new folder: the call answers 0, nothing unfinished stays
// behind, and the next call for the same name and parent makes exactly one folder.
TEST(CreateFolder, AFailedFolderIsRemovedAndARetryMakesExactlyOne)
{
    // Each case arms one fault that hits after the new folder exists in the library. The inject
    // function receives the harness because the failExecute cases need its server.
    const struct {
        const char *what;
        std::function<void(FolderHarness &)> inject;
    } cases[] = {
        { "the folder save fails",
            [](FolderHarness &) {
                ::dm::faults::injectFault({ ::dm::faults::Call::FolderSave,
                    ::dm::faults::Outcome::FalseWithError, {}, 0, 1 });
            } },
        { "filing under the parent fails",
            [](FolderHarness &) {
                ::dm::faults::injectFault({ ::dm::faults::Call::AddSubfolder,
                    ::dm::faults::Outcome::FalseWithError, {}, 0, 1 });
            } },
        { "the migration mark touches no row",
            [](FolderHarness &f) {
                // failExecute fails the next statement whose text contains the given fragment,
                // here the UPDATE that writes the migration mark. The trailing 1 limits it to one
                // failure, so the retry runs clean.
                f.h.dm.server()->faults().failExecute(
                    { 1, 208, u"Invalid object name"_s, false }, u"SET PATH = 'TARNWELL"_s, 1);
            } },
        { "the profile update touches no row",
            [](FolderHarness &f) {
                // The fragment matches the profile update through the end of its ABSTRACT text, "
                // folder created" followed by the closing quote.
                f.h.dm.server()->faults().failExecute(
                    { 1, 208, u"Invalid object name"_s, false }, u"folder created'"_s, 1);
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FolderHarness f;
        f.addUser(kMain, u"ALICE"_s);
        const qint32 root = makeRoot(f, kMain, u"ALICE"_s);
        // The fault is armed only after makeRoot, so the root's own creation is never affected.
        c.inject(f);
        EXPECT_EQ(f.engine.CreateFolder(u"Matter"_s, root, {}, 0, kMain, u"ALICE"_s, 0, {}), 0);
        // After the failure no "Matter" folder stands, so the folder that was saved has been
        // removed again.
        EXPECT_EQ(f.foldersNamed(kMain, u"Matter"_s), 0) << logOf(f);
        EXPECT_EQ(f.h.session.connection.Lib()->Name(), kMain);

        const qint32 folder
            = f.engine.CreateFolder(u"Matter"_s, root, {}, 0, kMain, u"ALICE"_s, 0, {});
        ASSERT_NE(folder, 0) << logOf(f);
        EXPECT_EQ(f.foldersNamed(kMain, u"Matter"_s), 1);
        // The retry leaves one item under the root, so the failed folder's filing was removed
        // along with it.
        EXPECT_EQ(f.items(kMain, root), QStringList { u"%1:F:Matter"_s.arg(folder) });
    }
}

// A statement that fails inside CreateFolder, on either engine kind: the call answers 0 after an
// "Error:" line, no folder is made twice and no folder is removed on the strength of a failed
// read; the next call completes what is left.
TEST(CreateFolder, AFailedStatementMakesNothingTwiceAndRemovesNothingUnread)
{
    // These values exist only after setup, so each `failing` lambda receives them to build
    // statement text that names the right root, trustee or found folder.
    struct Setup {
        qint32 root = 0;
        qint32 bob = 0;
        qint32 project = 0;
        qint32 existing = 0; // the folder a case finds again
    };
    const struct {
        const char *what;
        // The statement text that fails (every time when `times` is -1), given the setup.
        std::function<QString(const Setup &)> failing;
        // With 1, only the first matching statement fails and a later call succeeds. With -1,
        // every match fails, and such cases skip the retry.
        int times;
        bool rootFolder;
        bool folderExists;
        // folderLeft means a folder "Matter" stands after the failing call, either found
        // beforehand or made and deliberately kept.
        bool folderLeft; // a folder "Matter" stands afterwards
        QString line;
    } cases[] = {
        { "the search under the parent fails",
            [](const Setup &s) { return u"WHERE PARENT = %1 AND PARENT_LIBRARY"_s.arg(s.root); }, 1,
            false, true, true, u"Error: Unable to read the items of parent folder #"_s },
        { "the search for an unfiled root folder fails",
            [](const Setup &) { return u"AND DOCNUMBER NOT IN (SELECT DOCNUMBER"_s; }, 1, true,
            true, true, u"Error: Unable to read the folders named \"ALICE Converted Projects\""_s },
        { "the owner's look-up fails", [](const Setup &) { return u"SELECT COUNT(*) FROM"_s; }, 1,
            false, false, false, u"Error: Unable to read the user ALICE"_s },
        { "the trustee insert fails",
            [](const Setup &s) { return u"SELECT %1, 63, SYSTEM_ID"_s.arg(s.bob); }, 1, false,
            false, true, u"Error: Unable to complete the folder in library "_s },
        { "the custom values update fails", [](const Setup &) { return u"PROFILE SET CLIENT"_s; },
            1, false, false, false, u"Error: Unable to complete the folder in library "_s },
        { "the filed count fails: the folder is kept",
            [](const Setup &) { return u"FOLDER_ITEM WHERE DOCNUMBER"_s; }, -1, false, false, true,
            u"Error: Unable to read the items of folder #"_s },
        { "the found folder's own values cannot be read: nothing is written",
            [](const Setup &s) { return u"PROFILE WHERE DOCNUMBER = %1"_s.arg(s.existing); }, 1,
            false, true, true, u"Error: Unable to read the custom values of folder #"_s },
    };
    for (const QString &library : { kMain, kOracle }) {
        for (const auto &c : cases) {
            SCOPED_TRACE((library + u": "_s + QLatin1String(c.what)).toStdString());
            FolderHarness f;
            ASSERT_TRUE(f.h.session.connection.ConnectLibrary(library));
            f.addUser(library, u"ALICE"_s);
            Setup s;
            s.bob = f.addUser(library, u"BOB"_s);
            f.addCustomColumn(library, u"CLIENT"_s, 0);
            s.project = f.addProject(library, u"P"_s, { { u"CLIENT"_s, u"Acme"_s } });
            s.root = makeRoot(f, library, u"ALICE"_s);
            const qint32 parent = c.rootFolder ? 0 : s.root;
            const QString name = c.rootFolder ? u"ALICE Converted Projects"_s : u"Matter"_s;
            // Only sub-folder cases make the folder to be found. In the root case, makeRoot's root
            // already is that folder.
            if (c.folderExists && !c.rootFolder) {
                s.existing = f.engine.CreateFolder(name, parent, {}, 0, library, u"ALICE"_s, 0, {});
                ASSERT_NE(s.existing, 0) << logOf(f);
            }
            const qint32 before = f.foldersNamed(library, name);
            // The fault is armed after setup and the log cleared after it, so only the
            // CreateFolder under test meets the failure and writes to the log.
            f.h.dm.server()->faults().failExecute(
                { 1, 1105, u"Injected failure"_s }, c.failing(s), c.times);
            f.h.clearLog();

            // This call carries both a project with CLIENT "Acme" and the trustee BOB at 63, so
            // that the custom-value and trustee statements are actually reached.
            EXPECT_EQ(f.engine.CreateFolder(
                          name, parent, {}, 0, library, u"ALICE"_s, s.project, { { s.bob, 63 } }),
                0);
            const QStringList log = f.h.plainLog();
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString &line) {
                return line.startsWith(c.line);
            })) << logOf(f);
            // Wherever a folder is expected to remain, the log must not claim it was removed.
            if (c.folderLeft) {
                EXPECT_FALSE(log.join(u'\n').contains(u"Removed the unfinished folder"_s))
                    << logOf(f);
            }
            // For example, when the owner's look-up fails, neither flag is set and no folder
            // stands. When the trustee insert fails, folderLeft is set and one folder stands.
            EXPECT_EQ(f.foldersNamed(library, name), c.folderLeft || c.folderExists ? 1 : 0)
                << logOf(f);
            EXPECT_GE(f.foldersNamed(library, name), before);
            EXPECT_EQ(f.h.session.connection.Lib()->Name(), library);
            if (c.folderExists && !c.rootFolder) {
                // The project's CLIENT is "Acme", so finding it on the existing folder would mean
                // values were written after its own values could not be read.
                EXPECT_EQ(f.value(library,
                               u"SELECT CLIENT FROM %1 WHERE DOCNUMBER = ?1"_s.arg(
                                   FolderHarness::table(library, "PROFILE")),
                               { s.existing })
                              .toString(),
                    QString())
                    << "a failed read wrote the found folder's values";
            }

            // The next call, with nothing failing, ends with exactly one complete folder. (A
            // folder kept unfiled because its count could not be read is not found again.)
            if (c.times < 0)
                continue;
            f.h.dm.server()->faults().clear();
            const qint32 folder = f.engine.CreateFolder(name, parent, {}, 0, library, u"ALICE"_s,
                c.rootFolder ? 0 : s.project, { { s.bob, 63 } });
            ASSERT_NE(folder, 0) << logOf(f);
            EXPECT_EQ(f.foldersNamed(library, name), 1);
            EXPECT_TRUE(f.security(library, folder).contains(entry(s.bob, 63)));
        }
    }
}

// Removing an unfinished folder: only its rows going is "Removed"; DELETEs that fail (a full
// disk) leave it standing, with an "Error:" line saying so.
TEST(CreateFolder, AnUnfinishedFolderWhoseRowsCannotBeDeletedIsNotReportedRemoved)
{
    for (const QString &library : { kMain, kOracle }) {
        SCOPED_TRACE(library.toStdString());
        FolderHarness f;
        f.addUser(library, u"ALICE"_s);
        // The folder save fails, so the new folder must be removed. Every DELETE FROM is also made
        // to fail, so that removal cannot succeed.
        const qint32 root = makeRoot(f, library, u"ALICE"_s);
        ::dm::faults::injectFault(
            { ::dm::faults::Call::FolderSave, ::dm::faults::Outcome::FalseWithError, {}, 0, 1 });
        f.h.dm.server()->faults().failExecute({ 1, 1105, u"Disk full"_s }, u"DELETE FROM"_s);
        f.h.clearLog();

        EXPECT_EQ(f.engine.CreateFolder(u"Matter"_s, root, {}, 0, library, u"ALICE"_s, 0, {}), 0);
        const QString log = f.h.plainLog().join(u'\n');
        EXPECT_FALSE(log.contains(u"Removed the unfinished folder"_s)) << log.toStdString();
        EXPECT_TRUE(log.contains(u"\"Matter\" was left unfinished in library "_s + library))
            << log.toStdString();
        EXPECT_EQ(f.foldersNamed(library, u"Matter"_s), 1);
    }
}

// A DM raise while a found folder is completed ends the call with the trap's report and leaves
// the folder, which the call did not make, exactly as it was: root folders are not filed anywhere,
// so nothing but the call's own bookkeeping keeps them from being removed as unfinished.
TEST(CreateFolder, ARaiseWhileCompletingAFoundFolderRemovesNothing)
{
    const struct {
        const char *what;
        bool rootFolder;
    } cases[] = {
        { "an unfiled root folder", true },
        { "a folder under its parent", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FolderHarness f;
        f.addUser(kMain, u"ALICE"_s);
        const qint32 root = makeRoot(f, kMain, u"ALICE"_s);
        const qint32 parent = c.rootFolder ? 0 : root;
        const QString name = c.rootFolder ? u"ALICE Converted Projects"_s : u"Matter"_s;
        // In the root case the folder to find is makeRoot's root itself. Otherwise a sub-folder is
        // made first so it can be found.
        const qint32 found = c.rootFolder
            ? root
            : f.engine.CreateFolder(name, parent, {}, 0, kMain, u"ALICE"_s, 0, {});
        ASSERT_NE(found, 0) << logOf(f);
        const QStringList before = dmtest::canonicalDump(f.h.dm.folder());
        ::dm::faults::injectFault(
            { ::dm::faults::Call::UserName, ::dm::faults::Outcome::Raise, kMain, 0, 1 });
        f.h.clearLog();

        // The UserName call raises once in kMain while the found folder is being completed. The
        // call answers 0 and logs the raise's report.
        EXPECT_EQ(f.engine.CreateFolder(name, parent, {}, 0, kMain, u"ALICE"_s, 0, {}), 0);
        const QString log = f.h.plainLog().join(u'\n');
        EXPECT_TRUE(log.contains(u"already exists"_s)) << log.toStdString();
        EXPECT_TRUE(log.contains(u"was generated by DOCSObjects.Library"_s)) << log.toStdString();
        EXPECT_TRUE(log.contains(u"Error: Unable to create folder \""_s + name + u'"'))
            << log.toStdString();
        // No "unfinished" line may appear, because the found folder was not made by this call and
        // must not be treated as one to remove.
        EXPECT_FALSE(log.contains(u"unfinished"_s)) << log.toStdString();
        EXPECT_EQ(dmtest::canonicalDump(f.h.dm.folder()), before);

        // The raise was one-shot, so the same call now returns the folder that was found before.
        EXPECT_EQ(f.engine.CreateFolder(name, parent, {}, 0, kMain, u"ALICE"_s, 0, {}), found)
            << logOf(f);
    }
}

TEST(CreateFolder, DmSaveOutcomes)
{
    FolderHarness f;
    f.addUser(kMain, u"ALICE"_s);
    const qint32 root = makeRoot(f, kMain, u"ALICE"_s);

    // The profile is not saved: nothing is made.
    ::dm::faults::injectFault({ ::dm::faults::Call::ProfileSave,
        ::dm::faults::Outcome::FalseWithError, {}, 0, 1, 77, u"Disk full"_s });
    f.h.clearLog();
    // The profile save fails with error 77, whose message appears in the log as "#77 - Disk full".
    // No folder "A" exists afterwards.
    EXPECT_EQ(f.engine.CreateFolder(u"A"_s, root, {}, 0, kMain, u"ALICE"_s, 0, {}), 0);
    EXPECT_TRUE(f.h.plainLog().contains(u"Error: #77 - Disk full"_s));
    EXPECT_EQ(f.foldersNamed(kMain, u"A"_s), 0);

    // A folder save that answers False without an error counts as done.
    ::dm::faults::injectFault(
        { ::dm::faults::Call::FolderSave, ::dm::faults::Outcome::FalseWithoutError, {}, 0, 1 });
    // FalseWithoutError on the folder save must still yield a folder number, because only an error
    // makes the save count as failed.
    EXPECT_NE(f.engine.CreateFolder(u"B"_s, root, {}, 0, kMain, u"ALICE"_s, 0, {}), 0) << logOf(f);
}

TEST(CreateFolder, UniqueDocumentNamesRefuseANameInUse)
{
    FolderHarness f;
    // With unique names required, an existing document named "Taken" blocks a root folder of that
    // name. The call answers 0 and logs a "must be unique" line.
    f.requireUniqueNames();
    f.addUser(kMain, u"ALICE"_s);
    f.addDocument(kMain, u"Taken"_s);
    f.h.clearLog();
    EXPECT_EQ(f.engine.CreateFolder(u"Taken"_s, 0, {}, 0, kMain, u"ALICE"_s, 0, {}), 0);
    EXPECT_EQ(f.foldersNamed(kMain, u"Taken"_s), 0);
    EXPECT_TRUE(f.h.plainLog().join(u'\n').contains(u"must be unique"_s)) << logOf(f);
}

TEST(CreateFolder, ABlankNameTouchesNothing)
{
    FolderHarness f;
    // A name of blanks only is rejected before any library work. The log holds just the message
    // and a rule of 70 dashes, compared exactly.
    EXPECT_EQ(f.engine.CreateFolder(u"   "_s, 0, {}, 0, kMain, u"ALICE"_s, 0, {}), 0);
    EXPECT_EQ(
        f.h.plainLog(), (QStringList { u"Folder Name is not specified"_s, QString(70, u'-') }));
}

} // namespace
} // namespace tarnwell::testing
