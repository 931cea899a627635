// The folder-to-project trigger and the test environment, run on small libraries of each engine
// kind through the session, the SQL object and the DM objects.

#include "conversion/library_tools.h"

#include "common/session_fixture.h"
#include "conversion/library_run_lock.h"
#include "conversion/run_control.h"
#include "conversion/tool_statements.h"
#include "dm/dm_objects.h"
#include "dm/server.h"
#include "dm/step_hook.h"

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

using dmtest::LibrarySpec;
using testing::FakeBusyPointer;
using testing::SessionHarness;

// Libraries of each kind: their names are their positions in the picker.
const LibrarySpec sqlServer(u"SQLLIB"_s, 1);
const LibrarySpec sybase(u"SYBLIB"_s, 6, u"SYBADM"_s);
const LibrarySpec oracle(u"ORALIB"_s, 2, u"ORAADM"_s);

// A started session on the libraries (the first is current), the tools on it, and helpers that
// shape a library through the DM objects or straight in its database. Every question is answered
// Yes unless a test scripts otherwise.
class ToolHarness {
public:
    explicit ToolHarness(const std::vector<LibrarySpec> &libraries)
        : h(libraries)
        , tools(h.session, pointer, runs)
    {
        for (const LibrarySpec &spec : libraries) {
            m_owners[spec.name] = spec.owner;
            m_names << spec.name;
        }
        if (!h.start())
            throw std::runtime_error("the test session does not start");
        h.feedback.presenter.defaultAnswer = MessageResult::Yes;
        h.feedback.mainWindow.caption = u"Waiting for user input"_s;
    }

    QString table(const QString &library, const QString &name) const
    {
        return m_owners.at(library) + u'.' + name;
    }
    QString currentLibrary() const { return h.session.connection.Lib()->Name(); }
    QStringList prompts() const
    {
        QStringList list;
        for (const auto &box : h.feedback.presenter.shown)
            list << box.prompt;
        return list;
    }
    // The picker answers with this library (nothing: cancelled).
    void pick(const std::optional<QString> &library)
    {
        const std::optional<int> index
            = library ? std::optional<int>(int(m_names.indexOf(*library))) : std::nullopt;
        dm::setLibraryPicker([index](const QStringList &) { return index; });
    }

    std::shared_ptr<dm::DMLibrary> library(const QString &name) const
    {
        auto libs = h.session.dm.Fusion()->Libraries();
        for (int i = 1; i <= libs->Count(); ++i) {
            if (libs->Item(i)->Name() == name)
                return libs->Item(i);
        }
        throw std::runtime_error("no such library");
    }
    // A new folder saved through the DM objects, filed in `parent` when given; its document number.
    qint32 newFolder(const QString &lib, const QString &name, qint32 parent = 0,
        const QString &parentLib = QString())
    {
        auto folder = library(lib)->NewFolder();
        folder->SetName(name);
        EXPECT_TRUE(folder->Save(3)) << folder->LastError().ErrorText().toStdString();
        if (parent) {
            const QString holder = parentLib.isEmpty() ? lib : parentLib;
            auto into = library(holder)->OpenFolder(parent);
            EXPECT_TRUE(into->AddSubfolder(folder));
            EXPECT_TRUE(into->Save(3));
        }
        return folder->DocNumber();
    }
    // A document profile written straight into the library; its document number.
    qint32 addDocument(const QString &lib, const QString &name, qint32 docNumberOffset = 0)
    {
        const qint32 id = h.dm.db(lib).nextKey();
        h.dm.exec(lib,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST) VALUES "
                           "(%2, %3, '%4', 1, 1)")
                .arg(table(lib, u"PROFILE"_s))
                .arg(id)
                .arg(id + docNumberOffset)
                .arg(name));
        return id + docNumberOffset;
    }
    // Files a document of `docLib` into a folder of `lib` through the DM objects.
    void file(const QString &lib, qint32 folder, qint32 document, const QString &docLib = {})
    {
        auto into = library(lib)->OpenFolder(folder);
        auto profile = library(docLib.isEmpty() ? lib : docLib)->OpenProfile(document);
        ASSERT_TRUE(into && profile);
        EXPECT_TRUE(into->AddDocument(profile));
        EXPECT_TRUE(into->Save(3));
    }
    qint32 profileId(const QString &lib, qint32 docNumber)
    {
        return h.dm
            .value(lib,
                "SELECT SYSTEM_ID FROM " + table(lib, u"PROFILE"_s) + " WHERE DOCNUMBER = ?1",
                { docNumber })
            .toInt();
    }
    void policy(const QString &lib, const QString &name, qint32 value, const QString &text = {})
    {
        h.dm.rows(lib,
            "INSERT INTO " + table(lib, u"STANDIN_POLICIES"_s)
                + " (POLICY_NAME, INT_VAL, CHAR_VAL) VALUES (?1, ?2, ?3)",
            { name, value, text.isNull() ? QVariant() : QVariant(text) });
    }
    // The rows of a query, each as "a|b|c" with NULL written <null>, in the query's order.
    QStringList rows(const QString &lib, const QString &sql)
    {
        QStringList out;
        for (const QVariantList &row : h.dm.rows(lib, sql)) {
            QStringList values;
            for (const QVariant &v : row)
                values << (v.isValid() ? v.toString() : u"<null>"_s);
            out << values.join(u'|');
        }
        return out;
    }
    qint32 triggers(const QString &lib)
    {
        return h.dm
            .value(lib,
                QStringLiteral("SELECT COUNT(*) FROM \"%1\".sqlite_master WHERE type = 'trigger' "
                               "AND name = 'FOLDER_ITEM_TO_PROJECT'")
                    .arg(m_owners.at(lib)))
            .toInt();
    }

    SessionHarness h;
    FakeBusyPointer pointer;
    RunControl runs;
    LibraryTools tools;

private:
    std::map<QString, QString> m_owners;
    QStringList m_names;
};

// --- Folder-to-project trigger -----------------------------------------------------------------

// The trigger as the system wrote it before it mapped the parent's document number.
QString directParentTrigger(const LibrarySpec &library)
{
    const QString text = library.engineCode == 2
        ? tools::oracleCreateTrigger().replace(
            u"(SELECT SYSTEM_ID FROM [OWNER].PROFILE WHERE DOCNUMBER = :NEW.PARENT)"_s,
            u":NEW.PARENT"_s)
        : tools::transactSqlCreateTrigger(QDateTime(QDate(2020, 11, 14), QTime(14, 5, 9)))
              .replace(u"(SELECT SYSTEM_ID FROM [OWNER].PROFILE WHERE DOCNUMBER = "
                       u"(SELECT PARENT FROM INSERTED))"_s,
                  u"(SELECT PARENT FROM INSERTED)"_s);
    return QString(text).replace(u"[OWNER]"_s, library.owner);
}

TEST(FolderToProjectTriggerCommand, InstalledTriggerRecordsDocumentsFiledIntoConvertedFolders)
{
    const QString longName = u"Quarterly report "_s.repeated(20);
    for (const LibrarySpec &target : { sqlServer, sybase, oracle }) {
        // Document numbers equal to profile ids, and numbered apart from them.
        for (const bool separateNumbers : { false, true }) {
            SCOPED_TRACE(target.name.toStdString() + (separateNumbers ? " separate" : ""));
            ToolHarness t({ sqlServer, sybase, oracle });
            const QString lib = target.name;
            if (separateNumbers)
                t.policy(lib, u"SEPARATE_DOCNUMBERS"_s, 70000);
            t.pick(lib);
            t.tools.MNCreateFolderToProjectTrigger_Click();
            EXPECT_EQ(t.prompts(), QStringList { "Trigger created successfully in " + lib });
            EXPECT_EQ(t.h.feedback.presenter.shown.value(0).buttons, MessageStyle::Information);
            EXPECT_EQ(t.currentLibrary(), sqlServer.name);
            EXPECT_EQ(t.h.feedback.mainWindow.caption, u"Waiting for user input"_s);
            EXPECT_FALSE(t.pointer.busy);

            const qint32 converted = t.newFolder(lib, u"Plans"_s);
            const qint32 loose = t.newFolder(lib, u"Loose"_s);
            t.h.dm.exec(lib,
                QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DESCRIPTION, PROFILE_ID) VALUES "
                               "(9001, 'Plans', %2)")
                    .arg(t.table(lib, u"PROJECT"_s))
                    .arg(t.profileId(lib, converted)));
            if (separateNumbers) {
                // A project whose folder's profile id happens to be the document number of Plans.
                t.h.dm.exec(lib,
                    QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DESCRIPTION, PROFILE_ID) VALUES "
                                   "(9002, 'Decoy', %2)")
                        .arg(t.table(lib, u"PROJECT"_s))
                        .arg(converted));
            }
            const qint32 document = t.addDocument(lib, longName, separateNumbers ? 70000 : 0);
            const QString components = "SELECT PROJECT_ID, LINK, TYPE, LIBRARY, DESCRIPTION, "
                                       "COMP_ORDER FROM "
                + t.table(lib, u"PROJECT_COMPONENTS"_s);

            t.file(lib, converted, document);
            const QString expected
                = QStringList { u"9001"_s, QString::number(t.profileId(lib, document)), u"D"_s,
                      u"0"_s, longName.left(target.engineCode == 2 ? 254 : 60), u"<null>"_s }
                      .join(u'|');
            EXPECT_EQ(t.rows(lib, components), QStringList { expected });

            // Not for a folder that is no converted project, nor for another library's document.
            t.file(lib, loose, document);
            const QString elsewhere = lib == sqlServer.name ? sybase.name : sqlServer.name;
            t.file(lib, converted, t.addDocument(elsewhere, u"Remote"_s), elsewhere);
            EXPECT_EQ(t.rows(lib, components).size(), 1);
        }
    }
}

// A folder that two converted projects share (a library converted before the conversion kept
// projects apart): filing into it still works, and one of the projects, the one with the larger
// id, records the document.
TEST(FolderToProjectTriggerCommand, FilingIntoAFolderTwoProjectsShareIsRecordedOnce)
{
    for (const LibrarySpec &target : { sqlServer, sybase, oracle }) {
        SCOPED_TRACE(target.name.toStdString());
        ToolHarness t({ sqlServer, sybase, oracle });
        const QString lib = target.name;
        t.pick(lib);
        t.tools.MNCreateFolderToProjectTrigger_Click();
        ASSERT_EQ(t.triggers(lib), 1);
        const qint32 shared = t.newFolder(lib, u"Plans"_s);
        t.h.dm.exec(lib,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DESCRIPTION, PROFILE_ID) VALUES "
                           "(9001, 'Plans', %2), (9002, 'Plans', %2)")
                .arg(t.table(lib, u"PROJECT"_s))
                .arg(t.profileId(lib, shared)));
        const qint32 document = t.addDocument(lib, u"Minutes"_s);

        t.file(lib, shared, document);
        EXPECT_EQ(t.rows(lib,
                      "SELECT DOCNUMBER FROM " + t.table(lib, u"FOLDER_ITEM"_s)
                          + " WHERE PARENT = " + QString::number(shared)),
            QStringList { QString::number(document) });
        EXPECT_EQ(
            t.rows(lib, "SELECT PROJECT_ID, LINK FROM " + t.table(lib, u"PROJECT_COMPONENTS"_s)),
            QStringList { u"9002|"_s + QString::number(t.profileId(lib, document)) });
    }
}

// SQL Server and Sybase fire the trigger once per statement: an insert of several items at once
// records none of them.
TEST(FolderToProjectTriggerCommand, TransactSqlTriggerIgnoresAnInsertOfSeveralItems)
{
    ToolHarness t({ sqlServer });
    t.tools.MNCreateFolderToProjectTrigger_Click();
    ASSERT_EQ(t.prompts().value(1), u"Trigger created successfully in SQLLIB"_s);
    const qint32 folder = t.newFolder(u"SQLLIB"_s, u"Plans"_s);
    t.h.dm.exec(u"SQLLIB"_s,
        QStringLiteral("INSERT INTO DOCSADM.PROJECT (SYSTEM_ID, DESCRIPTION, PROFILE_ID) VALUES "
                       "(9001, 'Plans', %1)")
            .arg(t.profileId(u"SQLLIB"_s, folder)));
    const qint32 document = t.addDocument(u"SQLLIB"_s, u"Doc"_s);
    auto sql = t.h.dm.sql(u"SQLLIB"_s);
    ASSERT_EQ(sql->Execute(QStringLiteral("INSERT INTO DOCSADM.FOLDER_ITEM (SYSTEM_ID, NODE_TYPE, "
                                          "LIBRARY, PARENT, DOCNUMBER, DISPLAYNAME) VALUES "
                                          "(90001, 'D', 0, %1, %2, 'A'), (90002, 'D', 0, %1, %2, "
                                          "'B')")
                               .arg(folder)
                               .arg(document)),
        0)
        << dmtest::why(*sql);
    EXPECT_EQ(
        t.h.dm.value(u"SQLLIB"_s, u"SELECT COUNT(*) FROM DOCSADM.PROJECT_COMPONENTS"_s).toInt(), 0);
}

// A trigger written before document numbers were mapped, and on SQL Server a login whose default
// schema is not the schema owner: each run replaces the trigger, and the new one records the
// right project.
TEST(FolderToProjectTriggerCommand, EachRunReplacesTheTriggerOfTheSchemaOwner)
{
    for (const LibrarySpec &spec : { sqlServer, oracle }) {
        SCOPED_TRACE(spec.name.toStdString());
        ToolHarness t({ sqlServer, oracle });
        const QString lib = spec.name;
        t.pick(lib);
        t.policy(lib, u"LOGIN_SCHEMA"_s, 0, u"dbo"_s);
        t.policy(lib, u"SEPARATE_DOCNUMBERS"_s, 70000);
        auto sql = t.h.dm.sql(lib);
        ASSERT_EQ(sql->Execute(directParentTrigger(spec)), 0) << dmtest::why(*sql);

        for (int run = 0; run < 2; ++run) {
            t.h.feedback.presenter.shown.clear();
            t.tools.MNCreateFolderToProjectTrigger_Click();
            EXPECT_EQ(t.prompts(), QStringList { "Trigger created successfully in " + lib });
            EXPECT_EQ(t.triggers(lib), 1);
        }
        const qint32 folder = t.newFolder(lib, u"Plans"_s);
        t.h.dm.exec(lib,
            QStringLiteral("INSERT INTO %1 (SYSTEM_ID, DESCRIPTION, PROFILE_ID) VALUES "
                           "(9001, 'Plans', %2), (9002, 'Decoy', %3)")
                .arg(t.table(lib, u"PROJECT"_s))
                .arg(t.profileId(lib, folder))
                .arg(folder));
        t.file(lib, folder, t.addDocument(lib, u"Doc"_s, 70000));
        EXPECT_EQ(t.rows(lib, "SELECT PROJECT_ID FROM " + t.table(lib, u"PROJECT_COMPONENTS"_s)),
            QStringList { u"9001"_s });
    }
}

// A create that fails is a failure even when the check finds a trigger: the one found is the old.
TEST(FolderToProjectTriggerCommand, FailedCreateIsReportedAsNotCreated)
{
    for (const LibrarySpec &target : { sqlServer, oracle }) {
        SCOPED_TRACE(target.name.toStdString());
        ToolHarness t({ sqlServer, oracle });
        t.pick(target.name);
        t.tools.MNCreateFolderToProjectTrigger_Click();
        ASSERT_EQ(t.prompts(), QStringList { "Trigger created successfully in " + target.name });

        // Both the drop and the create fail on SQL Server; the create on Oracle.
        t.h.dm.server()->faults().failExecute({ 1, 2714, u"Injected failure"_s }, u"TRIGGER "_s, 2);
        t.h.feedback.presenter.shown.clear();
        t.h.clearLog();
        t.tools.MNCreateFolderToProjectTrigger_Click();
        const QString outcome = "Error: Trigger was NOT created in " + target.name;
        EXPECT_EQ(t.prompts(), QStringList { outcome });
        EXPECT_TRUE(t.h.plainLog().contains(outcome));
        EXPECT_EQ(t.triggers(target.name), 1);
        EXPECT_EQ(t.currentLibrary(), sqlServer.name);
    }
}

TEST(FolderToProjectTriggerCommand, SingleLibraryIsNamedInAQuestionAndNoChangesNothing)
{
    ToolHarness t({ sqlServer });
    t.h.feedback.presenter.answers = { MessageResult::No };
    t.h.clearLog();
    t.tools.MNCreateFolderToProjectTrigger_Click();
    ASSERT_EQ(t.h.feedback.presenter.shown.size(), 1);
    EXPECT_EQ(t.h.feedback.presenter.shown[0].prompt,
        u"Create the FOLDER_ITEM_TO_PROJECT trigger in library SQLLIB?"_s);
    EXPECT_EQ(t.h.feedback.presenter.shown[0].buttons, MessageStyle::YesNo);
    EXPECT_EQ(t.triggers(u"SQLLIB"_s), 0);
    EXPECT_TRUE(t.h.log().isEmpty());
}

// The picker cancelled, a library of an engine not reported, a library that cannot be connected:
// one message each, no trigger anywhere, and the entry library current again.
TEST(FolderToProjectTriggerCommand, NoTriggerWhenTheLibraryCannotBeUsed)
{
    const LibrarySpec unknown(u"ORA0LIB"_s, 0, u"ORA0ADM"_s, dm::Dialect::Oracle);
    const struct {
        std::optional<QString> picked;
        bool failingUser;
        QString message;
        qint32 style;
    } cases[] = {
        { std::nullopt, false, u"Selection canceled"_s, MessageStyle::Information },
        { u"ORA0LIB"_s, false, u"Error: Unable to identify the database for library ORA0LIB"_s,
            MessageStyle::Exclamation },
        { u"ORALIB"_s, true, u"Error: Unable to connect to library ORALIB"_s,
            MessageStyle::Critical },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        ToolHarness t({ sqlServer, oracle, unknown });
        t.pick(c.picked);
        if (c.failingUser)
            dm::faults::injectFault(
                { dm::faults::Call::UserName, dm::faults::Outcome::Nothing, u"ORALIB"_s });
        t.tools.MNCreateFolderToProjectTrigger_Click();
        ASSERT_EQ(t.h.feedback.presenter.shown.size(), 1);
        EXPECT_EQ(t.h.feedback.presenter.shown[0].prompt, c.message);
        EXPECT_EQ(t.h.feedback.presenter.shown[0].buttons, c.style);
        for (const QString &lib : { u"SQLLIB"_s, u"ORALIB"_s, u"ORA0LIB"_s })
            EXPECT_EQ(t.triggers(lib), 0);
        EXPECT_EQ(t.currentLibrary(), u"SQLLIB"_s);
        EXPECT_EQ(t.h.feedback.mainWindow.caption, u"Waiting for user input"_s);
        EXPECT_FALSE(t.pointer.busy);
    }
}

// --- Test environment --------------------------------------------------------------------------

// A small folder tree in one library: Alpha (a name of 70 characters) holds Beta and a document,
// Beta holds Gamma, and a folder of another library is filed in Alpha. Alpha has two trustees of
// its own. Two legacy projects with a trustee and a component stand where the rebuild will go.
struct FolderTree {
    FolderTree(ToolHarness &t, const QString &lib, const QString &otherLib)
        : lib(lib)
    {
        alpha = t.newFolder(lib, u"Alpha "_s + QString(64, u'a'));
        beta = t.newFolder(lib, u"Beta"_s, alpha);
        gamma = t.newFolder(lib, u"Gamma"_s, beta);
        t.file(lib, alpha, document = t.addDocument(lib, u"Doc"_s));
        t.newFolder(otherLib, u"Remote"_s, alpha, lib);
        alphaId = t.profileId(lib, alpha);
        betaId = t.profileId(lib, beta);
        gammaId = t.profileId(lib, gamma);
        documentId = t.profileId(lib, document);
        t.h.dm.exec(lib,
            QStringLiteral("INSERT INTO %1 (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES "
                           "(501, 63, %2), (502, 255, %2), (503, 255, %3), (504, 7, 8001);"
                           "INSERT INTO %4 (SYSTEM_ID, DESCRIPTION) VALUES (8001, 'Old'), "
                           "(8002, 'Older');"
                           "INSERT INTO %5 (PROJECT_ID, LINK, TYPE, LIBRARY) VALUES "
                           "(8001, 8002, 'P', 0)")
                .arg(t.table(lib, u"SECURITY"_s))
                .arg(alphaId)
                .arg(documentId)
                .arg(t.table(lib, u"PROJECT"_s), t.table(lib, u"PROJECT_COMPONENTS"_s)));
    }

    QString lib;
    qint32 alpha = 0, beta = 0, gamma = 0, document = 0;
    qint32 alphaId = 0, betaId = 0, gammaId = 0, documentId = 0;
};

// The tools on a SQL Server and an Oracle library, with a FolderTree in `lib` whose remote folder
// comes from the other library.
struct TreeHarness : ToolHarness {
    explicit TreeHarness(const QString &lib = sqlServer.name)
        : ToolHarness({ sqlServer, oracle })
        , tree(*this, lib, lib == sqlServer.name ? oracle.name : sqlServer.name)
    {
    }

    const FolderTree tree;
};

QString projectsOf(ToolHarness &t, const QString &lib)
{
    return t
        .rows(lib,
            "SELECT SYSTEM_ID, DESCRIPTION, ICONIZED, PROFILE_ID FROM " + t.table(lib, u"PROJECT"_s)
                + " ORDER BY SYSTEM_ID")
        .join(u'\n');
}

QStringList securityOf(ToolHarness &t, const QString &lib, qint64 thing)
{
    return t.rows(lib,
        "SELECT PERSONORGROUP, ACCESSRIGHTS FROM " + t.table(lib, u"SECURITY"_s)
            + " WHERE THING = " + QString::number(thing) + " ORDER BY PERSONORGROUP");
}

TEST(TestEnvironmentCommand, RebuildsProjectsTrusteesAndSubProjectsFromTheFolders)
{
    for (const LibrarySpec &target : { sqlServer, oracle }) {
        SCOPED_TRACE(target.name.toStdString());
        const QString lib = target.name;
        TreeHarness t(lib);
        ASSERT_TRUE(t.h.session.connection.ConnectLibrary(lib));
        const QStringList documentTrustees = securityOf(t, lib, t.tree.documentId);
        const QStringList alphaTrustees = securityOf(t, lib, t.tree.alphaId);
        ASSERT_EQ(alphaTrustees.size(), 3); // the creator's row and the two added

        t.h.clearLog();
        t.tools.MNTarnwellSetupTest_Click();
        ASSERT_EQ(t.prompts().size(), 2);
        EXPECT_EQ(t.prompts()[0],
            "This procedure will remove ALL projects that exist in library " + lib
                + " and create a project structure that mimicks your folder structure. Are you "
                  "sure you wish to do this?");
        EXPECT_EQ(t.prompts()[1],
            "One last chance - are you ABSOLUTELY sure you want to remove all the existing "
            "Project information from library "
                + lib + "?");

        const qint64 offset = 1000000;
        const auto project = [&](qint32 id, const QString &name) {
            return QStringLiteral("%1|%2|N|<null>").arg(id + offset).arg(name);
        };
        EXPECT_EQ(projectsOf(t, lib),
            QStringList(
                { project(t.tree.alphaId, (u"Alpha "_s + QString(64, u'a')).left(60)),
                    project(t.tree.betaId, u"Beta"_s), project(t.tree.gammaId, u"Gamma"_s) })
                .join(u'\n'));
        EXPECT_EQ(securityOf(t, lib, t.tree.alphaId + offset), alphaTrustees);
        EXPECT_EQ(securityOf(t, lib, t.tree.betaId + offset), securityOf(t, lib, t.tree.betaId));
        EXPECT_TRUE(securityOf(t, lib, 8001).isEmpty());
        EXPECT_EQ(securityOf(t, lib, t.tree.documentId), documentTrustees);
        EXPECT_EQ(t.rows(lib,
                      "SELECT DESCRIPTION, LINK, PROJECT_ID, TYPE, LIBRARY FROM "
                          + t.table(lib, u"PROJECT_COMPONENTS"_s) + " ORDER BY PROJECT_ID"),
            QStringList({ QStringLiteral("Beta|%1|%2|P|0")
                              .arg(t.tree.betaId + offset)
                              .arg(t.tree.alphaId + offset),
                QStringLiteral("Gamma|%1|%2|P|0")
                    .arg(t.tree.gammaId + offset)
                    .arg(t.tree.betaId + offset) }));
        EXPECT_EQ(t.h.feedback.mainWindow.caption, u"Waiting for user input"_s);
        EXPECT_FALSE(t.pointer.busy);
        EXPECT_TRUE(t.h.log().contains("Clearing projects from " + lib));
        EXPECT_TRUE(t.h.log().contains("Creating project structure in " + lib));
    }
}

// Everything the command would change, to compare before and after.
QString libraryState(ToolHarness &t, const QString &lib)
{
    return projectsOf(t, lib) + u'\n'
        + t.rows(lib, "SELECT * FROM " + t.table(lib, u"SECURITY"_s) + " ORDER BY 1, 2, 3")
              .join(u';')
        + u'\n'
        + t.rows(lib, "SELECT * FROM " + t.table(lib, u"PROJECT_COMPONENTS"_s) + " ORDER BY 1, 2")
              .join(u';');
}

// Both tools refuse a library another run is converting, with the refusal a conversion shows,
// and change nothing there; in a free library they hold its lock for every statement they run.
TEST(LibraryToolsLock, ALibraryAnotherRunIsConvertingIsRefusedAndAFreeOneIsHeldWhileTheToolWorks)
{
    const struct {
        const char *tool;
        void (LibraryTools::*click)();
    } cases[] = {
        { "folder-to-project trigger", &LibraryTools::MNCreateFolderToProjectTrigger_Click },
        { "test environment", &LibraryTools::MNTarnwellSetupTest_Click },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tool);
        ToolHarness t({ sqlServer, oracle });
        t.pick(u"SQLLIB"_s);
        const FolderTree tree(t, u"SQLLIB"_s, u"ORALIB"_s);
        const QString before = libraryState(t, u"SQLLIB"_s);
        {
            LibraryRunLock otherRun(u"SQLLIB"_s);
            ASSERT_TRUE(otherRun.take());
            (t.tools.*c.click)();
            ASSERT_FALSE(t.prompts().isEmpty());
            const QString refusal = t.prompts().last();
            EXPECT_TRUE(refusal.startsWith(
                u"Error: Library SQLLIB is being converted by another run (process "_s))
                << refusal.toStdString();
            EXPECT_EQ(t.h.feedback.presenter.shown.last().buttons, MessageStyle::Exclamation);
            EXPECT_EQ(t.triggers(u"SQLLIB"_s), 0);
            EXPECT_EQ(libraryState(t, u"SQLLIB"_s), before);
            EXPECT_FALSE(t.pointer.busy);
        }

        int statements = 0;
        bool held = true;
        // The tool is also a run of the window's: its commands stay locked while it works.
        bool running = true;
        dm::faults::setStepHook([&] {
            ++statements;
            LibraryRunLock probe(u"SQLLIB"_s);
            held = held && !probe.take();
            running = running && t.runs.active();
        });
        (t.tools.*c.click)();
        dm::faults::setStepHook({});
        EXPECT_GT(statements, 0);
        EXPECT_TRUE(held);
        EXPECT_TRUE(running);
        EXPECT_FALSE(t.runs.active());
        EXPECT_TRUE(t.triggers(u"SQLLIB"_s) == 1 || libraryState(t, u"SQLLIB"_s) != before);
    }
}

// A connection lost while a tool reads the library stops the tool with the SQL object's error,
// reported as a raised error is, never as a statement that failed; the rebuild changes nothing.
TEST(LibraryTools, ARowReadThatFailsStopsTheToolWithTheEnginesError)
{
    const struct {
        const char *what;
        void (LibraryTools::*click)();
        QString statement;
        int questions;
    } cases[] = {
        { "trigger check", &LibraryTools::MNCreateFolderToProjectTrigger_Click,
            u"Select Count(*) from sysobjects"_s, 0 },
        { "folders", &LibraryTools::MNTarnwellSetupTest_Click, u"SELECT COUNT(*), MAX("_s, 2 },
        { "ids in use", &LibraryTools::MNTarnwellSetupTest_Click,
            u"SELECT MAX(SYSTEM_ID) FROM DOCSADM.PROFILE"_s, 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TreeHarness t;
        t.pick(u"SQLLIB"_s);
        const QString before = libraryState(t, u"SQLLIB"_s);
        t.h.clearLog();
        {
            const testing::LostReadOn lost(t.h, c.statement);
            (t.tools.*c.click)();
            EXPECT_EQ(lost.statements(), 1);
        }

        const QStringList log = t.h.plainLog();
        EXPECT_GE(testing::lostReadReport(log), 0);
        EXPECT_EQ(t.prompts().size(), c.questions) << t.prompts().join(u'\n').toStdString();
        EXPECT_TRUE(log.filter(u"Trigger"_s).filter(u"created"_s).isEmpty());
        if (c.questions != 0) {
            EXPECT_EQ(libraryState(t, u"SQLLIB"_s), before);
        }
        EXPECT_FALSE(t.pointer.busy);
    }
}

TEST(TestEnvironmentCommand, EitherNoLeavesTheLibraryAsItWas)
{
    const struct {
        QList<int> answers;
        QStringList lastPrompts;
    } cases[] = {
        { { MessageResult::No }, {} },
        { { MessageResult::Yes, MessageResult::No }, { u"Wise choice!"_s } },
    };
    for (const auto &c : cases) {
        TreeHarness t;
        const QString before = libraryState(t, u"SQLLIB"_s);
        t.h.feedback.presenter.answers = c.answers;
        t.tools.MNTarnwellSetupTest_Click();
        EXPECT_EQ(t.prompts().mid(c.answers.size()), c.lastPrompts);
        if (!c.lastPrompts.isEmpty()) {
            EXPECT_EQ(t.h.feedback.presenter.shown.last().buttons, MessageStyle::Exclamation);
        }
        EXPECT_EQ(libraryState(t, u"SQLLIB"_s), before);
    }
}

// Nothing is deleted unless the rebuild can run: a library without folders, and a library whose
// engine the session could not tell (so the rebuild would be written in the other dialect).
TEST(TestEnvironmentCommand, NothingIsDeletedWhenTheRebuildCannotRun)
{
    const LibrarySpec unknown(u"ORA0LIB"_s, 0, u"ORA0ADM"_s, dm::Dialect::Oracle);
    const struct {
        QString library;
        bool folders;
        QString message;
        qint32 style;
    } cases[] = {
        { u"SQLLIB"_s, false, u"No folders were found in SQLLIB - cannot continue"_s,
            MessageStyle::Exclamation },
        { u"ORALIB"_s, false, u"No folders were found in ORALIB - cannot continue"_s,
            MessageStyle::Exclamation },
        { u"ORA0LIB"_s, true,
            u"Error: Unable to read the folders of library ORA0LIB - nothing was changed"_s,
            MessageStyle::Critical },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library.toStdString());
        ToolHarness t({ sqlServer, oracle, unknown });
        if (c.folders)
            t.newFolder(c.library, u"Alpha"_s);
        t.h.dm.exec(c.library,
            "INSERT INTO " + t.table(c.library, u"PROJECT"_s)
                + " (SYSTEM_ID, DESCRIPTION) VALUES (8001, 'Old'); INSERT INTO "
                + t.table(c.library, u"SECURITY"_s)
                + " (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES (7, 255, 8001)");
        ASSERT_TRUE(t.h.session.connection.ConnectLibrary(c.library));
        const QString before = libraryState(t, c.library);
        t.tools.MNTarnwellSetupTest_Click();
        EXPECT_EQ(t.prompts().value(2), c.message);
        EXPECT_EQ(t.h.feedback.presenter.shown.value(2).buttons, c.style);
        EXPECT_EQ(libraryState(t, c.library), before);
    }
}

// Ids in use at or past 1,000,000 (a document, the key sequence) move the rebuilt projects to the
// next power of ten, so no copied trustee row lands on an existing document. A project does not:
// the rebuild deletes it.
TEST(TestEnvironmentCommand, RebuiltIdsStayClearOfEveryIdInUse)
{
    const struct {
        const char *what;
        QString setup; // %1 the owner, %2 Alpha's profile id
        qint64 offset; // 0: refused
    } cases[] = {
        { "ids below", QString(), 1000000 },
        { "document",
            u"INSERT INTO %1.PROFILE (SYSTEM_ID, DOCNUMBER, AUTHOR, TYPIST) VALUES "
            "(%2 + 1000000, %2 + 1000000, 1, 1); INSERT INTO %1.SECURITY "
            "(PERSONORGROUP, ACCESSRIGHTS, THING) VALUES (9, 255, %2 + 1000000)"_s,
            10000000 },
        { "project", u"INSERT INTO %1.PROJECT (SYSTEM_ID, DESCRIPTION) VALUES (54321000, 'Big')"_s,
            1000000 },
        { "key sequence",
            u"UPDATE %1.STANDIN_KEYS SET NEXT_VALUE = 2500000 WHERE KEY_NAME = 'SYSTEMKEY'"_s,
            10000000 },
        { "no room",
            u"INSERT INTO %1.PROFILE (SYSTEM_ID, DOCNUMBER, AUTHOR, TYPIST) VALUES "
            "(1500000000, 1500000000, 1, 1)"_s,
            0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TreeHarness t;
        if (!c.setup.isEmpty())
            t.h.dm.exec(u"SQLLIB"_s, c.setup.arg(u"DOCSADM"_s).arg(t.tree.alphaId));
        const QString before = libraryState(t, u"SQLLIB"_s);
        const QStringList clashing = securityOf(t, u"SQLLIB"_s, t.tree.alphaId + 1000000);

        t.tools.MNTarnwellSetupTest_Click();
        if (c.offset == 0) {
            EXPECT_EQ(t.prompts().value(2),
                u"Error: The ids in use in library SQLLIB leave no room for a test set of "
                "projects - nothing was changed"_s);
            EXPECT_EQ(libraryState(t, u"SQLLIB"_s), before);
            continue;
        }
        EXPECT_EQ(t.prompts().size(), 2);
        EXPECT_EQ(t.rows(u"SQLLIB"_s,
                      u"SELECT SYSTEM_ID FROM DOCSADM.PROJECT WHERE DESCRIPTION = 'Gamma'"_s),
            QStringList { QString::number(t.tree.gammaId + c.offset) });
        EXPECT_EQ(securityOf(t, u"SQLLIB"_s, t.tree.alphaId + c.offset),
            securityOf(t, u"SQLLIB"_s, t.tree.alphaId));
        if (c.offset != 1000000) {
            EXPECT_EQ(securityOf(t, u"SQLLIB"_s, t.tree.alphaId + 1000000), clashing);
        }
    }
}

// The projects of an earlier run are deleted by the next: each run gives the same ids.
TEST(TestEnvironmentCommand, RunAgainGivesTheSameIds)
{
    for (const LibrarySpec &target : { sqlServer, oracle }) {
        SCOPED_TRACE(target.name.toStdString());
        const QString lib = target.name;
        TreeHarness t(lib);
        ASSERT_TRUE(t.h.session.connection.ConnectLibrary(lib));
        QString first;
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(run);
            t.tools.MNTarnwellSetupTest_Click();
            EXPECT_EQ(t.rows(lib,
                          "SELECT SYSTEM_ID FROM " + t.table(lib, u"PROJECT"_s)
                              + " WHERE DESCRIPTION = 'Gamma'"),
                QStringList { QString::number(t.tree.gammaId + 1000000) });
            if (run == 1)
                first = libraryState(t, lib);
            EXPECT_EQ(libraryState(t, lib), first);
        }
    }
}

TEST(TestEnvironmentOffset, IsTheFirstPowerOfTenAboveEveryIdFromOneMillionOn)
{
    const struct {
        qint64 largest;
        std::optional<qint64> offset;
    } cases[] = {
        { 0, 1000000 }, { 999999, 1000000 }, { 1000000, 10000000 }, { 54321000, 100000000 },
        { 999999999, 1000000000 },
        { 1000000000, std::nullopt }, // the next power of ten is past 32 bits
    };
    for (const auto &c : cases)
        EXPECT_EQ(tools::testProjectOffset(c.largest), c.offset) << c.largest;
}

// A step that fails stops the command with a message and a log line that name the step.
TEST(TestEnvironmentCommand, FailingStepIsReported)
{
    const struct {
        QString statement;
        QString step;
    } cases[] = {
        { u"DELETE FROM DOCSADM.PROJECT_COMPONENTS"_s, u"clearing the projects"_s },
        { u"INSERT INTO DOCSADM.PROJECT ("_s, u"creating the projects"_s },
        { u"INSERT INTO DOCSADM.SECURITY"_s, u"copying the folders' trustees"_s },
        { u"INSERT INTO DOCSADM.PROJECT_COMPONENTS"_s, u"linking the sub-projects"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step.toStdString());
        TreeHarness t;
        t.h.dm.server()->faults().failExecute({ 1, 1205, u"Injected failure"_s }, c.statement, 1);
        t.tools.MNTarnwellSetupTest_Click();
        const QString message = "Error: Setup Test Environment stopped in library SQLLIB while "
            + c.step + " - its projects may be incomplete; run the command again to rebuild them";
        EXPECT_EQ(t.prompts().mid(2), QStringList { message });
        EXPECT_EQ(t.h.feedback.presenter.shown.last().buttons, MessageStyle::Critical);
        EXPECT_TRUE(t.h.plainLog().contains(message));

        // Run again, it rebuilds the whole set.
        t.tools.MNTarnwellSetupTest_Click();
        EXPECT_EQ(t.rows(u"SQLLIB"_s, u"SELECT COUNT(*) FROM DOCSADM.PROJECT_COMPONENTS"_s),
            QStringList { u"2"_s });
    }
}

// The command never runs with "/G": no question is answered for the operator.
TEST(TestEnvironmentCommand, RefusesToRunWithTheGSwitch)
{
    for (const QString &commandLine : { u"/g"_s, u"/G /X"_s, u"/F=USERS.TXT /G"_s }) {
        SCOPED_TRACE(commandLine.toStdString());
        TreeHarness t;
        const QString before = libraryState(t, u"SQLLIB"_s);
        t.h.feedback.feedback.setCommandLine(commandLine);
        t.h.clearLog();
        t.tools.MNTarnwellSetupTest_Click();
        const QString reason
            = u"Setup Test Environment does not run with the /G switch: it removes "
              "every project of the library, so only an operator may answer its "
              "questions."_s;
        EXPECT_EQ(t.h.log(), QStringList { "Warning: " + reason });
        const bool unattended = commandLine.toUpper().contains(u"/X"_s);
        EXPECT_EQ(t.prompts(), unattended ? QStringList() : QStringList { reason });
        EXPECT_EQ(libraryState(t, u"SQLLIB"_s), before);
    }
}

} // namespace
} // namespace tarnwell
