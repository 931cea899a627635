// Batch mode as a process: unattended runs ("/G /X") on a stand-in installation with a SQL
// Server-kind and an Oracle-kind library, judged by the libraries' rows and the exit status.

#include "common/library_dump.h"
#include "common/project_fixture.h"
#include "dm/installation.h"
#include "program_run.h"
#include "services/session.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>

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

    // Every row of the tables a conversion writes, in one text per library.
    QString rows(const QString &library)
    {
        const QString owner = dm.db(library).config().owner;
        QString dump;
        for (const char *table : { "PROJECT", "PROFILE", "FOLDER", "FOLDER_ITEM", "SECURITY",
                 "ROOT_OBJECT", "REGISTRY", "ACTIVITYLOG" }) {
            dump += QString::fromLatin1(table) + u":\n"_s;
            for (const QVariantList &row : dm.rows(library,
                     u"SELECT * FROM %1.%2 ORDER BY rowid"_s.arg(owner, QLatin1String(table)))) {
                QStringList cells;
                for (const QVariant &cell : row)
                    cells << cell.toString();
                dump += cells.join(u'|') + u'\n';
            }
        }
        return dump;
    }

    // The folder the owner's converted projects are filed in: its DOCNUMBER, 0 when none.
    qint32 rootFolder(const QString &library, const QString &owner)
    {
        return dm
            .value(library,
                u"SELECT DOCNUMBER FROM %1.PROFILE WHERE DOCNAME = ?1"_s.arg(
                    dm.db(library).config().owner),
                { owner + u" Converted Projects"_s })
            .toInt();
    }

    dmtest::DmFixture dm;
    dmtest::ProjectFixture central;
    dmtest::ProjectFixture archive;
};

// The users and projects of the conversion runs. In CENTRAL: JSMITH owns "Smith v Jones" (with
// the sub-project "Pleadings") and "Smith estate"; O'BRIEN owns "O'Brien lease"; LOWRIGHTS holds
// only right 63 on "Read only matter". In ARCHIVE: JSMITH owns "Archived Smith matter". Every
// project holds a document.
struct BatchProjects {
    explicit BatchProjects(BatchInstallation &inst)
    {
        dmtest::ProjectFixture &c = inst.central;
        const qint32 jsmith = c.person(u"JSMITH"_s);
        const qint32 obrien = c.person(u"O'BRIEN"_s);
        const qint32 low = c.person(u"LOWRIGHTS"_s);
        smithVJones = owned(c, u"Smith v Jones"_s, jsmith, 255);
        pleadings = owned(c, u"Pleadings"_s, jsmith, 255);
        c.component(smithVJones, pleadings);
        smithEstate = owned(c, u"Smith estate"_s, jsmith, 255);
        obrienLease = owned(c, u"O'Brien lease"_s, obrien, 255);
        readOnly = owned(c, u"Read only matter"_s, low, 63);

        dmtest::ProjectFixture &a = inst.archive;
        archived = owned(a, u"Archived Smith matter"_s, a.person(u"JSMITH"_s), 255);
    }

    static qint32 owned(dmtest::ProjectFixture &p, const QString &name, qint32 owner, int rights)
    {
        const qint32 project = p.project(name);
        p.grant(project, owner, rights);
        p.document(project, name + u" - letter"_s, owner);
        return project;
    }

    qint32 smithVJones = 0;
    qint32 pleadings = 0;
    qint32 smithEstate = 0;
    qint32 obrienLease = 0;
    qint32 readOnly = 0;
    qint32 archived = 0;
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

// Runs the program unattended on the batch file with the extra switches; returns its exit code.
int runBatch(BatchInstallation &inst, ProgramRun &run, const QByteArray &users,
    const QStringList &switches = {})
{
    const QString path = batchFile(run, users);
    run.start(QStringList { u"/F"_s, path, u"/G"_s, u"/X"_s } + switches, inst.dm.folder());
    if (!run.process.waitForFinished(kTimeoutMs)) {
        ADD_FAILURE() << "the batch did not end";
        return -1;
    }
    return run.process.exitCode();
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
        const QString errors = QString::fromLocal8Bit(run.process.readAllStandardError());
        EXPECT_EQ(run.process.exitCode(), ExitStatus::StartFailed) << errors.toStdString();

        const QStringList log = run.plainLogLines();
        for (QString reason : c.reasons)
            EXPECT_TRUE(log.contains(reason.replace(u"{file}"_s, path)))
                << joined(log).toStdString();
        // Nobody reads the log as an unattended run ends: the cause is on the error stream too.
        QString cause = c.reasons.first();
        EXPECT_TRUE(errors.contains(u"Tarnwell Migration for DM Libraries did not start: "_s
            + cause.replace(u"{file}"_s, path) + u'\n'))
            << errors.toStdString();
        EXPECT_TRUE(anyLineContains(log, u") Ended on "_s));
        EXPECT_EQ(inst.profileOf(u"CENTRAL"_s, inst.central, project), 0);
    }
}

// An installation whose current library is none of its libraries cannot start a session; the
// error stream and the log say why.
TEST(BatchProgram, ACurrentLibraryThatIsNoLibraryIsNamedAsTheCause)
{
    BatchInstallation inst;
    std::optional<dm::Installation> installation = dm::Installation::load(inst.dm.folder());
    ASSERT_TRUE(installation);
    installation->setCurrentLibrary(u"NOSUCH"_s);
    ASSERT_TRUE(installation->save());
    ProgramRun run;
    EXPECT_EQ(runBatch(inst, run, "jsmith\n"), ExitStatus::StartFailed);
    const QString cause = u"Error: Unable to identify CurrentLibrary object (the DM installation's "
                          u"current library NOSUCH is none of its libraries) - cannot start "
                          u"Tarnwell Migration for DM Libraries"_s;
    EXPECT_TRUE(run.plainLogLines().contains(cause)) << joined(run.plainLogLines()).toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(run.process.readAllStandardError())
                    .contains(u"Tarnwell Migration for DM Libraries did not start: "_s + cause))
        << run.process.readAllStandardError().toStdString();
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

TEST(BatchProgram, ABatchFileThatIsNoTextFileIsRefusedOnceAndEndsTheRun)
{
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray unicode = utf16.encode(u"jsmith\r\nmjones\r\n"_s);
    const struct {
        const char *name;
        std::function<QString(ProgramRun &)> make;
        QString reason; // after the file's name
    } cases[] = {
        // Unattended, a named pipe nobody writes to would hold the run forever.
        { "a FIFO",
            [](ProgramRun &run) {
                const QString path = run.home.filePath(u"users.txt"_s);
                ::mkfifo(QFile::encodeName(path).constData(), 0600);
                return path;
            },
            u" is a FIFO (named pipe), not a regular file"_s },
        { "an endless device", [](ProgramRun &) { return u"/dev/zero"_s; },
            u" is a device, not a regular file"_s },
        { "UTF-16 text", [&](ProgramRun &run) { return batchFile(run, unicode); },
            u" is UTF-16 text (\"Unicode\"); input files are read as UTF-8 or Windows-1252 "
            u"(\"ANSI\") text"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BatchInstallation inst;
        ProgramRun run;
        const QString path = c.make(run);
        run.start({ u"/F"_s, path, u"/G"_s, u"/X"_s }, inst.dm.folder());
        ASSERT_TRUE(run.process.waitForFinished(kTimeoutMs));
        EXPECT_EQ(run.process.exitCode(), ExitStatus::StartFailed);
        const QStringList log = run.plainLogLines();
        EXPECT_TRUE(log.contains(u"Form_Load:"_s)) << joined(log).toStdString();
        EXPECT_EQ(log.filter(u"Unable to read input file: "_s + path + c.reason).size(), 1)
            << joined(log).toStdString();
        EXPECT_TRUE(log.filter(u"control character"_s).isEmpty()) << joined(log).toStdString();
    }
}

TEST(BatchProgram, TheBatchFileIsLoggedUserByUser)
{
    BatchInstallation inst;
    ProgramRun run;
    const QString path = batchFile(run, "jsmith\r\n\r\n   \r\n  grp1  \r\nbad\tline\r\njsmith\r\n");
    run.start({ u"/F"_s, path, u"/G"_s, u"/X"_s }, inst.dm.folder());
    ASSERT_TRUE(run.process.waitForFinished(kTimeoutMs));
    // The line left out is an error of the batch.
    EXPECT_EQ(run.process.exitCode(), ExitStatus::BatchErrors);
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
    EXPECT_TRUE(log.contains(u"Error: Line 5 of input file "_s + path
        + u" holds the control character U+0009, which no user or group ID can hold - the line "
          u"is left out"_s));
}

// A settings file that is a FIFO would hold the run for good before its first log line; it is
// neither read nor replaced, and the log says so once.
TEST(BatchProgram, ASettingsFileThatIsAFifoHoldsNothingUpAndIsLeftAlone)
{
    BatchInstallation inst;
    inst.central.person(u"JSMITH"_s);
    ProgramRun run;
    ASSERT_TRUE(QDir().mkpath(run.configFolder()));
    const QString settingsFile = run.settings().fileName(ProductName());
    ASSERT_EQ(::mkfifo(QFile::encodeName(settingsFile).constData(), 0600), 0);
    EXPECT_EQ(runBatch(inst, run, "jsmith\n"), ExitStatus::Normal);
    const QStringList log = run.plainLogLines();
    EXPECT_EQ(log.filter(u"Warning: The settings file "_s + settingsFile
                     + u" is a FIFO (named pipe), not a regular file - it is left alone and the "
                       u"options cannot be kept"_s)
                  .size(),
        1)
        << joined(log).toStdString();
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(settingsFile).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The search for the folders an item is filed in looks in every library: one that cannot be
// opened or read is named once and left out, and the healthy library converts.
TEST(BatchProgram, ADamagedOtherLibraryDoesNotStopTheConversionsInAHealthyOne)
{
    const struct {
        const char *name;
        std::function<bool(const QString &)> damage;
    } cases[] = {
        { "truncated", [](const QString &f) { return QFile::resize(f, 100); } },
        { "empty", [](const QString &f) { return QFile::resize(f, 0); } },
        { "not a database",
            [](const QString &f) {
                QFile file(f);
                return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                    && file.write(QByteArray(8192, 'x')) == 8192;
            } },
        { "a folder", [](const QString &f) { return QFile::remove(f) && QDir().mkpath(f); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BatchInstallation inst;
        const BatchProjects p(inst);
        const std::optional<dm::Installation> installation
            = dm::Installation::load(inst.dm.folder());
        ASSERT_TRUE(installation);
        const QString archive = installation->libraryPath(*installation->library(u"ARCHIVE"_s));
        ASSERT_TRUE(c.damage(archive));

        ProgramRun run;
        EXPECT_EQ(runBatch(inst, run, "jsmith\n", { u"/L=CENTRAL"_s }), ExitStatus::Normal)
            << joined(run.plainLogLines()).toStdString();
        for (const qint32 project : { p.smithVJones, p.pleadings, p.smithEstate })
            EXPECT_NE(inst.profileOf(u"CENTRAL"_s, inst.central, project), 0);
        EXPECT_EQ(
            run.plainLogLines().filter(u"Warning: Library ARCHIVE cannot be read ("_s).size(), 1)
            << joined(run.plainLogLines()).toStdString();
    }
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

TEST(BatchProgram, ConvertsAUsersProjectsInBothLibrariesAndASecondRunChangesNothing)
{
    BatchInstallation inst;
    const BatchProjects p(inst);
    {
        ProgramRun run;
        ASSERT_EQ(runBatch(inst, run, "jsmith\r\n"), ExitStatus::Normal)
            << joined(run.plainLogLines()).toStdString();
    }
    for (const qint32 project : { p.smithVJones, p.pleadings, p.smithEstate })
        EXPECT_NE(inst.profileOf(u"CENTRAL"_s, inst.central, project), 0);
    EXPECT_NE(inst.profileOf(u"ARCHIVE"_s, inst.archive, p.archived), 0);
    for (const qint32 project : { p.obrienLease, p.readOnly })
        EXPECT_EQ(inst.profileOf(u"CENTRAL"_s, inst.central, project), 0);
    EXPECT_NE(inst.rootFolder(u"CENTRAL"_s, u"JSMITH"_s), 0);
    EXPECT_NE(inst.rootFolder(u"ARCHIVE"_s, u"JSMITH"_s), 0);

    const QString central = inst.rows(u"CENTRAL"_s);
    const QString archive = inst.rows(u"ARCHIVE"_s);
    ProgramRun again;
    EXPECT_EQ(runBatch(inst, again, "jsmith\r\n"), ExitStatus::Normal);
    EXPECT_EQ(inst.rows(u"CENTRAL"_s), central);
    EXPECT_EQ(inst.rows(u"ARCHIVE"_s), archive);
}

// The run's end writes what it converted into the library files themselves: a file copied
// alone, without the write-ahead log beside it, holds the whole library.
TEST(BatchProgram, TheLibraryFilesAloneHoldWhatTheRunConverted)
{
    BatchInstallation inst;
    const BatchProjects p(inst);
    inst.dm.closeConnections();
    ProgramRun run;
    ASSERT_EQ(runBatch(inst, run, "jsmith\r\n"), ExitStatus::Normal)
        << joined(run.plainLogLines()).toStdString();

    QTemporaryDir copy;
    const QDir folder(inst.dm.folder());
    for (const QString &file : folder.entryList(QDir::Files)) {
        EXPECT_FALSE(file.endsWith(u"-wal"_s)) << file.toStdString() << " is left beside it";
        if (!file.endsWith(u"-wal"_s) && !file.endsWith(u"-shm"_s)) {
            ASSERT_TRUE(QFile::copy(folder.filePath(file), QDir(copy.path()).filePath(file)));
        }
    }
    const QStringList converted = dmtest::canonicalDump(inst.dm.folder());
    ASSERT_TRUE(joined(converted).contains(u"Smith estate"_s));
    EXPECT_EQ(
        joined(dmtest::canonicalDump(copy.path())).toStdString(), joined(converted).toStdString());
}

TEST(BatchProgram, TheLibrarySwitchLimitsTheRunToOneLibrary)
{
    const struct {
        const char *name;
        QStringList switches;
        bool central;
        bool archive;
    } cases[] = {
        { "/L=archive", { u"/L=archive"_s }, false, true },
        { "/L==-ARCHIVE", { u"/L==-ARCHIVE"_s }, false, true },
        { "/L followed by an equals sign, a blank and more switches",
            { u"/L="_s, u"central"_s, u"/E"_s }, true, false },
        { "/L alone", { u"/L"_s }, true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BatchInstallation inst;
        const BatchProjects p(inst);
        ProgramRun run;
        EXPECT_EQ(runBatch(inst, run, "jsmith\n", c.switches), ExitStatus::Normal);
        EXPECT_EQ(inst.profileOf(u"CENTRAL"_s, inst.central, p.smithEstate) != 0, c.central);
        EXPECT_EQ(inst.profileOf(u"ARCHIVE"_s, inst.archive, p.archived) != 0, c.archive);
    }
}

TEST(BatchProgram, WhoseProjectsAreConverted)
{
    const struct {
        const char *name;
        QByteArray users;
        bool obrien;
        bool readOnly;
        QString logLine;
    } cases[] = {
        { "an ID with an apostrophe", "o'brien\n", true, false, {} },
        { "a user with right 63 only", "lowrights\n", false, false, {} },
        { "a group ID", "administrators\n", false, false,
            u"Warning: ADMINISTRATORS is not a user in library CENTRAL - no projects are "
            u"converted for it there"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BatchInstallation inst;
        const BatchProjects p(inst);
        const QString archive = inst.rows(u"ARCHIVE"_s);
        ProgramRun run;
        EXPECT_EQ(runBatch(inst, run, c.users), ExitStatus::Normal);
        EXPECT_EQ(inst.profileOf(u"CENTRAL"_s, inst.central, p.obrienLease) != 0, c.obrien);
        EXPECT_EQ(inst.profileOf(u"CENTRAL"_s, inst.central, p.readOnly) != 0, c.readOnly);
        EXPECT_EQ(inst.profileOf(u"CENTRAL"_s, inst.central, p.smithEstate), 0);
        EXPECT_EQ(inst.rows(u"ARCHIVE"_s), archive);
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(run.plainLogLines().contains(c.logLine));
        }
    }
}

TEST(BatchProgram, AProjectThatFailsEndsTheBatchWithStatusThree)
{
    BatchInstallation inst;
    const BatchProjects p(inst);
    // A legacy project without a name (blanks only) cannot become a folder.
    const qint32 jsmith
        = inst.dm
              .value(
                  u"CENTRAL"_s, u"SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'JSMITH'"_s)
              .toInt();
    const qint32 broken = BatchProjects::owned(inst.central, u"   "_s, jsmith, 255);

    ProgramRun run;
    EXPECT_EQ(runBatch(inst, run, "jsmith\n"), ExitStatus::BatchErrors)
        << joined(run.plainLogLines()).toStdString();
    EXPECT_EQ(inst.profileOf(u"CENTRAL"_s, inst.central, broken), 0);
    // The other projects were converted all the same.
    EXPECT_NE(inst.profileOf(u"CENTRAL"_s, inst.central, p.smithVJones), 0);
    EXPECT_NE(inst.profileOf(u"ARCHIVE"_s, inst.archive, p.archived), 0);
}

// A failed statement, a project with no folder behind its lowered rights, a nameless project, a
// component of another type, a line of the file that names no ID and an ID found nowhere are each
// an error of the batch: the run ends with status 3 and none of them is counted as done.
TEST(BatchProgram, WhatIsLeftUndoneEndsTheBatchWithStatusThree)
{
    const auto table = [](BatchInstallation &inst, const QString &library, const char *name) {
        return inst.dm.db(library).config().owner + u'.' + QLatin1String(name);
    };
    const struct {
        const char *name;
        QByteArray users;
        // Changes the installation; answers the project that must stay unconverted (0: none).
        std::function<qint32(BatchInstallation &, const BatchProjects &)> arrange;
        QString logLine;
    } cases[] = {
        { "PROJECT_COMPONENTS is missing in CENTRAL", "jsmith\n",
            [&](BatchInstallation &inst, const BatchProjects &p) {
                inst.dm.exec(u"CENTRAL"_s,
                    u"DROP TABLE "_s + table(inst, u"CENTRAL"_s, "PROJECT_COMPONENTS"));
                return p.smithEstate;
            },
            u"Error: Unable to read the projects of JSMITH in library CENTRAL - no projects are "
            u"converted for it there"_s },
        { "a sub-project whose rights are all 45 and which has no folder", "jsmith\n",
            [&](BatchInstallation &inst, const BatchProjects &p) {
                inst.dm.exec(u"CENTRAL"_s,
                    u"UPDATE "_s + table(inst, u"CENTRAL"_s, "SECURITY")
                        + u" SET ACCESSRIGHTS = 45 WHERE THING = "_s
                        + QString::number(p.pleadings));
                return p.pleadings;
            },
            u"Error: Project \"Pleadings\" has no trustee with rights other than 0 and 45 but no "
            u"folder either"_s },
        { "a project without a name in the Oracle-kind library", "jsmith\n",
            [&](BatchInstallation &inst, const BatchProjects &) {
                const qint32 jsmith
                    = inst.dm
                          .value(u"ARCHIVE"_s,
                              u"SELECT SYSTEM_ID FROM "_s + table(inst, u"ARCHIVE"_s, "PEOPLE")
                                  + u" WHERE USER_ID = 'JSMITH'"_s)
                          .toInt();
                return BatchProjects::owned(inst.archive, QString(), jsmith, 255);
            },
            QString() },
        { "a component of another type", "jsmith\n",
            [&](BatchInstallation &inst, const BatchProjects &p) {
                inst.dm.exec(u"CENTRAL"_s,
                    u"UPDATE "_s + table(inst, u"CENTRAL"_s, "PROJECT_COMPONENTS")
                        + u" SET TYPE = 'X' WHERE TYPE = 'D' AND PROJECT_ID = "_s
                        + QString::number(p.smithEstate));
                return p.smithEstate;
            },
            QString() },
        // Every statement in ARCHIVE then fails: JSMITH is not taken for someone who is no user.
        { "a library whose owner is wrong (the Oracle-kind ARCHIVE)", "jsmith\n",
            [&](BatchInstallation &inst, const BatchProjects &p) {
                inst.dm.exec(u"CENTRAL"_s,
                    u"UPDATE "_s + table(inst, u"CENTRAL"_s, "REMOTE_LIBRARIES")
                        + u" SET OWNER = 'NOSUCHOWNER' WHERE LIBRARY_NAME = 'ARCHIVE'"_s);
                return p.archived;
            },
            u"Error: Unable to read the projects of JSMITH in library ARCHIVE - no projects are "
            u"converted for it there"_s },
        // Read without its control character it would name JSMITH, whose projects stay.
        { "a line naming a real user with a control character", "o'brien\njs\x01mith\n",
            [](BatchInstallation &, const BatchProjects &p) { return p.smithEstate; }, QString() },
        { "an ID that is no user or group in any library", "nobody\n",
            [](BatchInstallation &, const BatchProjects &) { return 0; },
            u"Error: NOBODY is not a user or group in any library - no projects were processed "
            u"for it"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BatchInstallation inst;
        const BatchProjects p(inst);
        const qint32 undone = c.arrange(inst, p);
        ProgramRun run;
        EXPECT_EQ(runBatch(inst, run, c.users), ExitStatus::BatchErrors)
            << joined(run.plainLogLines()).toStdString();
        if (undone != 0) {
            const bool archive = QLatin1String(c.name).contains(u"Oracle"_s);
            EXPECT_EQ(inst.profileOf(archive ? u"ARCHIVE"_s : u"CENTRAL"_s,
                          archive ? inst.archive : inst.central, undone),
                0);
        }
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(run.plainLogLines().contains(c.logLine))
                << joined(run.plainLogLines()).toStdString();
        }
        EXPECT_FALSE(joined(run.plainLogLines()).contains(u"JSMITH is not a user"_s));
    }
}

// A document component whose type is "d" or "D " (an Oracle-kind library keeps the blank): the
// components query does not pair it with its document, so it is an error and the project stays
// unmarked instead of being passed over.
TEST(BatchProgram, ADocumentComponentOfAnotherCaseOrWithATrailingBlankIsNotPassedOver)
{
    for (const QString &type : { u"d"_s, u"D "_s }) {
        SCOPED_TRACE(type.toStdString());
        BatchInstallation inst;
        const BatchProjects p(inst);
        inst.dm.exec(u"ARCHIVE"_s,
            u"UPDATE "_s + inst.dm.db(u"ARCHIVE"_s).config().owner
                + u".PROJECT_COMPONENTS SET TYPE = '"_s + type + u"' WHERE PROJECT_ID = "_s
                + QString::number(p.archived));
        ProgramRun run;
        EXPECT_EQ(runBatch(inst, run, "jsmith\n"), ExitStatus::BatchErrors)
            << joined(run.plainLogLines()).toStdString();
        EXPECT_EQ(inst.profileOf(u"ARCHIVE"_s, inst.archive, p.archived), 0);
        const QString log = joined(run.plainLogLines());
        EXPECT_TRUE(log.contains(u"has the type \""_s + type + u"\" and cannot be read"_s))
            << log.toStdString();
        // The other library's projects are converted all the same.
        EXPECT_NE(inst.profileOf(u"CENTRAL"_s, inst.central, p.smithEstate), 0);
    }
}

} // namespace
} // namespace tarnwell::testing
