// Batch mode as a process: unattended runs ("/G /X") on a stand-in installation with a SQL
// Server-kind and an Oracle-kind library, judged by the libraries' rows and the exit status.

#include "common/project_fixture.h"
#include "program_run.h"
#include "services/session.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// Two libraries: CENTRAL (SQL Server kind, DOCSADM, current at start-up) and ARCHIVE (Oracle
// kind, ARCHADM).
class BatchInstallation {
public:
    BatchInstallation()
        : dm({ { u"CENTRAL"_s, 1, u"DOCSADM"_s }, { u"ARCHIVE"_s, 2, u"ARCHADM"_s } })
        , central(dm, u"CENTRAL"_s)
        , archive(dm, u"ARCHIVE"_s)
    {
    }

    // PROFILE_ID of a project: 0 while it is unconverted.
    qint32 profileOf(const QString &library, dmtest::ProjectFixture &p, qint32 project)
    {
        return dm
            .value(library,
                u"SELECT COALESCE(PROFILE_ID, 0) FROM %1 WHERE SYSTEM_ID = ?1"_s.arg(
                    p.table(u"PROJECT"_s)),
                { project })
            .toInt();
    }

    dmtest::DmFixture dm;
    dmtest::ProjectFixture central;
    dmtest::ProjectFixture archive;
};

// Writes a batch input file into the run's home; returns its path.
QString batchFile(ProgramRun &run, const QByteArray &bytes, const QString &name = u"users.txt"_s)
{
    const QString path = run.home.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QString joined(const QStringList &lines)
{
    return lines.join(u'\n');
}

TEST(BatchProgram, AnUnattendedRunThatCannotStartEndsAtOnceWithStatusOne)
{
    const struct {
        const char *name;
        QByteArray file; // written as users.txt; empty = no file
        bool fileSwitch; // "/F" names users.txt
        bool withoutUniversalAccess; // the operator's groups lose universal access 255
        QStringList reasons; // lines the log must hold
    } cases[] = {
        { "no group with universal access 255", "jsmith\r\n", true, true,
            { u"Error: You are not a member of any groups in library CENTRAL with Universal "
              u"Access = 255. This is a requirement for running Tarnwell Migration for DM "
              u"Libraries"_s,
                u"Form_Load:"_s } },
        { "missing batch file", QByteArray(), true, false,
            { u"Error: Unable to locate input file {file} - cannot continue"_s } },
        { "blank batch file", "\r\n   \r\n\n", true, false,
            { u"Error: No users defined for processing - cannot continue"_s } },
        { "no batch file named", QByteArray(), false, false,
            { u"Error: No input file named for batch processing - cannot continue"_s } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BatchInstallation inst;
        const qint32 jsmith = inst.central.person(u"JSMITH"_s);
        const qint32 project = inst.central.project(u"Smith v Jones"_s);
        inst.central.grant(project, jsmith, 255);
        if (c.withoutUniversalAccess)
            inst.dm.exec(u"CENTRAL"_s, u"UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = 127"_s);

        ProgramRun run;
        const QString path
            = c.file.isEmpty() ? run.home.filePath(u"users.txt"_s) : batchFile(run, c.file);
        QStringList arguments { u"/G"_s, u"/X"_s };
        if (c.fileSwitch)
            arguments << u"/F"_s << path;
        run.start(arguments, inst.dm.folder());
        ASSERT_TRUE(run.process.waitForFinished(kTimeoutMs));
        EXPECT_EQ(run.process.exitCode(), ExitStatus::StartFailed)
            << run.process.readAllStandardError().toStdString();

        const QStringList log = run.plainLogLines();
        for (QString reason : c.reasons)
            EXPECT_TRUE(log.contains(reason.replace(u"{file}"_s, path)))
                << joined(log).toStdString();
        EXPECT_TRUE(anyLineContains(log, u") Ended on "_s));
        EXPECT_EQ(inst.profileOf(u"CENTRAL"_s, inst.central, project), 0);
    }
}

TEST(BatchProgram, ABatchFileThatCannotBeReadIsAStartUpFailure)
{
    BatchInstallation inst;
    ProgramRun run;
    // A folder where the file should be: it exists but cannot be read as a file.
    const QString path = run.home.filePath(u"users.txt"_s);
    ASSERT_TRUE(QDir().mkpath(path));
    run.start({ u"/F"_s, path, u"/G"_s, u"/X"_s }, inst.dm.folder());
    ASSERT_TRUE(run.process.waitForFinished(kTimeoutMs));
    EXPECT_EQ(run.process.exitCode(), ExitStatus::StartFailed);
    const QStringList log = run.logLines();
    EXPECT_TRUE(log.contains(u"Form_Load:"_s)) << joined(log).toStdString();
    EXPECT_TRUE(anyLineContains(log, u"Unable to read input file"_s));
}

TEST(BatchProgram, TheBatchFileIsLoggedUserByUser)
{
    BatchInstallation inst;
    ProgramRun run;
    const QString path = batchFile(run, "jsmith\r\n\r\n   \r\n  grp1  \r\nbad\tline\r\njsmith\r\n");
    run.start({ u"/F"_s, path, u"/G"_s, u"/X"_s }, inst.dm.folder());
    ASSERT_TRUE(run.process.waitForFinished(kTimeoutMs));
    const QStringList log = run.plainLogLines();
    const QStringList expected {
        u"Adding The following users from input file "_s + path + u" for batch processing:"_s,
        u"1:JSMITH"_s,
        u"2:GRP1"_s,
        u"3:JSMITH"_s,
        u"3 user(s) will be processed from input file "_s + path,
        u"Now processing 3 user(s) from input file "_s + path,
        u"Finished processing 3 user(s) from input file "_s + path,
    };
    qsizetype at = 0;
    for (const QString &line : expected) {
        at = log.indexOf(line, at);
        EXPECT_GE(at, 0) << line.toStdString() << "\n" << joined(log).toStdString();
    }
    EXPECT_TRUE(log.contains(u"Warning: Line 5 of input file "_s + path
        + u" holds the control character U+0009, which no user or group ID can hold - the line "
          u"is left out"_s));
}

TEST(BatchProgram, ALibrarySwitchLeavesTheOperatorsSavedOptionsAlone)
{
    // CENTRAL has a public root folder, ARCHIVE none: switching to ARCHIVE clears "Make Folders
    // Public" on the window, and switching back does not tick it again.
    BatchInstallation inst;
    inst.dm.exec(u"CENTRAL"_s,
        u"INSERT INTO DOCSADM.ROOT_OBJECT (DOCNUMBER, DISPLAYNAME, NODE_TYPE) "
        u"VALUES (1, 'Public', 'F')"_s);
    inst.central.person(u"JSMITH"_s);
    ProgramRun run;
    {
        IniSettingsStore settings = run.settings();
        settings.SaveSetting(ProductName(), u"General"_s, u"CheckPublicFolders"_s, u"1"_s);
        ASSERT_TRUE(settings.flush());
    }
    const QString path = batchFile(run, "jsmith\n");
    run.start({ u"/F"_s, path, u"/G"_s, u"/X"_s }, inst.dm.folder());
    ASSERT_TRUE(run.process.waitForFinished(kTimeoutMs));
    EXPECT_EQ(run.process.exitCode(), ExitStatus::Normal);
    EXPECT_EQ(run.setting(ProductName(), u"CheckPublicFolders"_s), u"1"_s)
        << joined(run.plainLogLines()).toStdString();
}

} // namespace
} // namespace tarnwell::testing
