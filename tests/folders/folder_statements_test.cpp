// The statements of folder creation, filing and workspaces, per engine, and the small name rules
// the operations apply before they write anything.

#include "folders/creation_sql.h"
#include "folders/filing_sql.h"
#include "folders/folder_creation.h"
#include "folders/workspace_sql.h"
#include "folders/workspaces.h"
#include "services/sql_text.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

constexpr int kSqlServer = 1;
constexpr int kOracle = 2;

const QDateTime kNow(QDate(2020, 11, 14), QTime(14, 5, 9));

// Pins a locale whose dates read and write differently from the engines' forms.
class GermanLocale {
public:
    GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~GermanLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST(CustomColumnValues, EachTypeInEachEngineForm)
{
    const GermanLocale german;
    const struct {
        int engine;
        int cmsType;
        QString value;
        QString expected;
    } cases[] = {
        { kSqlServer, 4, u"42"_s, u" = 42"_s },
        { kOracle, 4, u""_s, u" = 0"_s },
        { kSqlServer, 4, u"12.6"_s, u" = 13"_s },
        { kSqlServer, 0, u"O'Brien"_s, u" = 'O''Brien'"_s },
        { kOracle, 3, u"LOOKUP1"_s, u" = 'LOOKUP1'"_s },
        // A date keeps its date part, a time its time part.
        { kSqlServer, 1, u"2019-03-07 00:00:00"_s, u" = '20190307'"_s },
        { kOracle, 1, u"2019-03-07 00:00:00"_s, u" = TO_DATE('2019-03-07', 'YYYY-MM-DD')"_s },
        { kSqlServer, 1, u"03/07/2019"_s, u" = '20190307'"_s },
        { kSqlServer, 2, u"1900-01-01 08:30:15"_s, u" = '08:30:15'"_s },
        { kOracle, 2, u"08:30:15"_s, u" = TO_DATE('08:30:15', 'HH24:MI:SS')"_s },
        { kSqlServer, 8, u"2019-03-07 08:30:15"_s, u" = '20190307 08:30:15'"_s },
        { kOracle, 8, u"2019-03-07 08:30:15"_s,
            u" = TO_DATE('2019-03-07 08:30:15', 'YYYY-MM-DD HH24:MI:SS')"_s },
        // Every date keeps its century.
        { kOracle, 8, u"1945-06-01 08:30:15"_s,
            u" = TO_DATE('1945-06-01 08:30:15', 'YYYY-MM-DD HH24:MI:SS')"_s },
        { kSqlServer, 8, u"1945-06-01 08:30:15"_s, u" = '19450601 08:30:15'"_s },
        { kOracle, 8, u"2051-01-31 23:59:59"_s,
            u" = TO_DATE('2051-01-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS')"_s },
        { kSqlServer, 8, u"2051-01-31 23:59:59"_s, u" = '20510131 23:59:59'"_s },
        { kOracle, 1, u"1899-12-31 00:00:00"_s, u" = TO_DATE('1899-12-31', 'YYYY-MM-DD')"_s },
        // Empty dates and times take the client clock.
        { kSqlServer, 1, u""_s, u" = '20201114'"_s },
        { kOracle, 1, u""_s, u" = TO_DATE('2020-11-14', 'YYYY-MM-DD')"_s },
        { kSqlServer, 2, u""_s, u" = '14:05:09'"_s },
        { kOracle, 8, u""_s, u" = TO_DATE('2020-11-14 14:05:09', 'YYYY-MM-DD HH24:MI:SS')"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("engine %1 type %2 value '%3'")
                         .arg(c.engine)
                         .arg(c.cmsType)
                         .arg(c.value)
                         .toStdString());
        const auto assignment
            = creation_sql::customAssignment(c.engine, { u"COL"_s, c.cmsType, c.value }, kNow);
        ASSERT_TRUE(assignment.has_value());
        EXPECT_EQ(*assignment, c.expected);
    }
}

TEST(CustomColumnValues, ATextThatIsNoDateIsRefused)
{
    for (const int type : { 1, 2, 8 })
        EXPECT_FALSE(
            creation_sql::customAssignment(kSqlServer, { u"COL"_s, type, u"soon"_s }, kNow));
}

TEST(ActivityCleanup, TodayInTheEngineFormAndTheConversionRowKept)
{
    const GermanLocale german;
    const QDate today(2020, 11, 14);
    const QString oracle = filing_sql::activityCleanup(kOracle, 42, u"O'HARA"_s, today, 7);
    EXPECT_EQ(oracle,
        u"DELETE FROM [OWNER].ACTIVITYLOG WHERE DOCNUMBER = 42 AND TYPIST = (SELECT SYSTEM_ID "
        u"FROM [OWNER].PEOPLE WHERE USER_ID = 'O''HARA') AND START_DATE = "
        u"TO_DATE('2020-11-14', 'YYYY-MM-DD') AND (ACTIVITY_DESC IS NULL OR ACTIVITY_DESC NOT "
        u"LIKE 'Converted from project %')"_s
            + u" AND SYSTEM_ID > 7"_s);
    EXPECT_TRUE(filing_sql::activityCleanup(kSqlServer, 42, u"OPERATOR"_s, today, 7)
                    .contains(u"START_DATE = '20201114'"_s));
}

TEST(WorkspaceRows, TheDateHasSlashesWhateverTheLocale)
{
    const GermanLocale german;
    const auto properties
        = workspace_sql::workspaceProperties(u"Files"_s, u"MAINLIB"_s, QDate(2020, 3, 7));
    ASSERT_EQ(properties.size(), 5u);
    EXPECT_EQ(properties[2].name, u"DATE"_s);
    EXPECT_EQ(properties[2].data, u"03/07/2020"_s);
}

TEST(WorkspaceRows, NamesAreCleanedAndCutBeforeCleaning)
{
    EXPECT_EQ(workspace_sql::insertEntry(7, u"Müller's Café Projects"_s, 3),
        u"INSERT INTO [OWNER].REGISTRY (SYSTEM_ID, DATA, TYPE, ENTITYSCOPE, ENTITYID, NAME, "
        u"DATATYPE) VALUES(7, 'M_ller''s Caf_ Projects', 'PROPERTY', 'REGISTRY', 3, "
        u"'WMM_ller''s Caf_', 'String')"_s);
    EXPECT_EQ(workspace_sql::insertRootRecord(9, u"O'HARA"_s, 4),
        u"INSERT INTO [OWNER].REGISTRY (SYSTEM_ID, DATA, TYPE, ENTITYSCOPE, ENTITYID, NAME, "
        u"DATATYPE) VALUES(9, 'O''HARA Workspaces', 'PROPERTY', 'USER', 4, 'WORKSPACES', "
        u"'SubTree')"_s);
}

// A name whose 13th unit is the first half of a surrogate pair (an emoji) is cut before the
// character: half a character would make the key text that is not valid Unicode.
TEST(WorkspaceRows, KeysAreCutAtACharacterBoundary)
{
    const QString emoji = u"ABCDEFGHIJKL\U0001F600 matter"_s;
    EXPECT_TRUE(workspace_sql::insertEntry(7, emoji, 3).endsWith(u"'WMABCDEFGHIJKL', 'String')"_s));
    EXPECT_TRUE(
        workspace_sql::insertWorkspace(8, emoji, 3).endsWith(u"'WS-ABCDEFGHIJKL', 'SubTree')"_s));
    // A pair that ends at the cut is kept whole.
    EXPECT_TRUE(workspace_sql::insertEntry(7, u"ABCDEFGHIJK\U0001F600 matter"_s, 3)
                    .endsWith(u"'WMABCDEFGHIJK\U0001F600', 'String')"_s));
}

TEST(WorkspaceNames, PlaceholderAndDefaultRules)
{
    const struct {
        QString asked;
        QString expected;
    } cases[] = {
        { u""_s, u"My Folders"_s },
        { u"Team *DEFAULT RULE*"_s, u"My Folders"_s },
        { u"*default rule*"_s, u"*default rule*"_s },
        { u"Files of %user_id%"_s, u"Files of JSMITH"_s },
        { u"%USER_ID% and %USER_ID%"_s, u"JSMITH and %USER_ID%"_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(workspaceNameFor(c.asked, u"JSMITH"_s), c.expected) << c.asked.toStdString();
}

// A converted project's default workspace sets the user's label off by one blank on either side
// and keeps no blanks at the ends; a name without the placeholder stays as it is.
TEST(WorkspaceNames, TheLabelStandsBetweenTheTrimmedTextsAroundThePlaceholder)
{
    const struct {
        QString asked;
        QString expected;
    } cases[] = {
        { u"%user_id% Matters"_s, u"John Smith Matters"_s },
        { u"Files of%USER_ID%here"_s, u"Files of John Smith here"_s },
        { u"  Files   %User_Id%   "_s, u"Files John Smith"_s },
        { u"%USER_ID% and %USER_ID%"_s, u"John Smith and %USER_ID%"_s },
        { u"  Team files  "_s, u"  Team files  "_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(labelledWorkspaceName(c.asked, u"John Smith"_s), c.expected)
            << c.asked.toStdString();
}

TEST(FolderNames, RunsOfBlanksBecomeOneBlank)
{
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        { u"A  B   C"_s, u"A B C"_s },
        { u"A B"_s, u"A B"_s },
        { u"  Lead"_s, u" Lead"_s },
        { u"Tail    "_s, u"Tail "_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(singleBlanks(c.name), c.expected) << c.name.toStdString();
}

TEST(FolderSearch, ComparesTheCleanedFormAndMatchesFoldersOnly)
{
    // "ÿ" (ANSI 255) is stored as "_"; its capital is outside the cleaned range, so the name
    // must be cleaned before it is upper-cased.
    const QString underParent = creation_sql::folderUnderParent(8, u"MainLib"_s, u"Bÿ O'Neil"_s);
    EXPECT_TRUE(underParent.contains(u"UPPER(DISPLAYNAME) = 'B_ O''NEIL'"_s));
    EXPECT_TRUE(underParent.contains(u"NODE_TYPE = 'F'"_s));
    EXPECT_TRUE(underParent.contains(u"UPPER(LIBRARY_NAME) = 'MAINLIB'"_s));

    EXPECT_TRUE(creation_sql::unfiledRootFolder(u"MAINLIB"_s, u"Café"_s)
                    .contains(u"UPPER(DOCNAME) IN ('CAFÉ', 'CAF_')"_s));
    EXPECT_TRUE(creation_sql::unfiledRootFolder(u"MAINLIB"_s, u"Plain"_s)
                    .contains(u"UPPER(DOCNAME) = 'PLAIN' AND"_s));
}

} // namespace
} // namespace tarnwell::testing
