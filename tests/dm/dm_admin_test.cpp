#include "common/dm_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using dmtest::ToolRun;

ToolRun dmAdmin(const QStringList &args)
{
    return dmtest::runDmAdmin(args, 30000);
}

class DmAdmin : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString home() const { return dir.path() + "/dm"; }
};

TEST_F(DmAdmin, InitBuildsAnInstallationThatLibrariesLists)
{
    ToolRun r = dmAdmin({"init", home(), "--library", "MAINLIB", "--engine", "1", "--user", "JSMITH"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = dmAdmin({"init", home(), "--library", "OraLib", "--engine", "0", "--dialect", "oracle",
                 "--owner", "DOCS2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = dmAdmin({"libraries", home()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "MAINLIB\t1\nOraLib\t0\n");

    r = dmAdmin({"sql", home(), "mainlib",
                 "SELECT USER_ID, FULL_NAME, PRIMARY_LIB FROM DOCSADM.PEOPLE"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "JSMITH\tJSMITH\t0\n");
    r = dmAdmin({"sql", home(), "OraLib",
                 "SELECT LIBRARY_NAME, OWNER FROM DOCS2.REMOTE_LIBRARIES ORDER BY SYSTEM_ID"});
    EXPECT_EQ(r.out, "OraLib\tDOCS2\nMAINLIB\tDOCSADM\n");
}

TEST_F(DmAdmin, SqlPrintsRowsProcessedAndErrors)
{
    ASSERT_EQ(dmAdmin({"init", home(), "--library", "LIB", "--engine", "1"}).exitCode, 0);
    ToolRun r = dmAdmin({"sql", home(), "LIB",
                     "INSERT INTO DOCSADM.FORMS VALUES (900, 'two\tparts'), (901, NULL)"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "2 row(s) processed\n");
    r = dmAdmin({"sql", home(), "LIB",
                 "SELECT SYSTEM_ID, FORM_NAME FROM DOCSADM.FORMS WHERE SYSTEM_ID >= 900"});
    EXPECT_EQ(r.out, "900\ttwo\\tparts\n901\t\n");
    r = dmAdmin({"sql", home(), "LIB", "SELECT * FROM DOCSADM.NOSUCH"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "208\t[DM][ODBC SQL Server Driver][SQL Server]Invalid object name "
                     "'DOCSADM.NOSUCH'.\n");
    r = dmAdmin({"sql", home(), "NOLIB", "SELECT 1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("NOLIB")) << r.err.toStdString();
}

TEST_F(DmAdmin, RefusesWrongUse)
{
    const struct
    {
        QStringList args;
        int exitCode;
        const char *message;
    } cases[] = {
        {{}, 2, "usage"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"init", "x", "--library", "L"}, 2, "--engine"},
        {{"init", "x", "--library", "L", "--engine", "one"}, 2, "whole number"},
        {{"init", "x", "--library", "L", "--engine", "1", "--dialect", "db2"}, 2, "dialect"},
        {{"init", "x", "--library", "L", "--engine", "0"}, 1, "dialect"},
        {{"init", "x", "--library", "L", "--engine", "1", "--colour", "red"}, 2, "--colour"},
        {{"libraries", "nowhere"}, 1, "No DM installation"},
        {{"sql", "x", "L"}, 2, "statement"},
    };
    for (const auto &c : cases) {
        QStringList args = c.args;
        if (args.size() > 1)
            args[1] = dir.filePath(args[1]);
        const ToolRun r = dmAdmin(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x/installation.json")));
}

} // namespace
