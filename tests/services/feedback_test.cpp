/*
 * Tests of Feedback, the class that writes the dated log and shows status and messages, run
 * through a FeedbackHarness of fakes. The harness provides a clock, a verbose flag, an error
 * stream, a main window, a message presenter and an event pump. WriteLog is tested for its line
 * rules: dated file names, trimming, the verbose filter, time stamps on errors, skipped repeats,
 * escaping and failures to write. A failure to write is reported once until the log works again.
 * ReportError and WriteFailure are checked for the lines of an error report. SetStatus is checked
 * for where its text goes, and ShowMessage for unattended and interactive answers.
 */
#include "services/feedback.h"
#include "services/text_utils.h"

#include "common/services_fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

using testing::FakeStatusWindow;
using testing::FeedbackHarness;

// The stamp error lines carry at the harness clock's default time, which the expected lines below
// depend on.
const QString kStamp = QStringLiteral("(2020-11-14 02:05:09 PM)");

TEST(FeedbackLogName, DateGoesBeforeTheFirstDotOfTheFileName)
{
    // The date goes in front of the first dot of the file name only. "/work.1/Migration" keeps its
    // dotted folder, "Migration.old.log" becomes "Migration_20201114.old.log", and backslash paths
    // split the same way.
    const struct {
        const char *path;
        const char *dated;
    } cases[] = {
        { "/tmp/Migration.LOG", "/tmp/Migration_20201114.LOG" },
        { "/tmp/Migration", "/tmp/Migration_20201114" },
        { "/tmp/Migration.old.log", "/tmp/Migration_20201114.old.log" },
        { "/home/u/.local/share/tarnwell/Migration.log",
            "/home/u/.local/share/tarnwell/Migration_20201114.log" },
        { "/work.1/Migration", "/work.1/Migration_20201114" },
        { "Migration.log", "Migration_20201114.log" },
        { "C:\\Temp\\Migration.LOG", "C:\\Temp\\Migration_20201114.LOG" },
        { "C:\\Temp\\Migration", "C:\\Temp\\Migration_20201114" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Feedback::datedFileName(QString::fromUtf8(c.path), QDate(2020, 11, 14)),
            QString::fromUtf8(c.dated));
}

TEST(FeedbackWriteLog, LogUnderADottedFolderIsWritten)
{
    FeedbackHarness h;
    // A dot in a folder name must not be taken for the file's extension.
    ASSERT_TRUE(QDir(h.dir.path()).mkpath(QStringLiteral(".local/logs.d")));
    h.feedback.setLogFileName(h.dir.filePath(QStringLiteral(".local/logs.d/Migration.log")));
    h.feedback.WriteLog(QStringLiteral("Started"));
    const QString expected = h.dir.filePath(QStringLiteral(".local/logs.d/Migration_20201114.log"));
    EXPECT_EQ(h.feedback.DatedLogFileName(), expected);
    EXPECT_EQ(h.logLines(expected), QStringList { QStringLiteral("Started") });
}

TEST(FeedbackWriteLog, NothingToWriteLeavesStateAlone)
{
    FeedbackHarness h;
    // Empty and all-blank lines are dropped without creating a file.
    h.feedback.WriteLog(QString());
    h.feedback.WriteLog(QStringLiteral("    "));
    // An empty log file name turns logging off: no dated name, no last line and no file are
    // produced.
    h.feedback.setLogFileName(QString());
    h.feedback.WriteLog(QStringLiteral("Error: something"));
    EXPECT_TRUE(h.feedback.DatedLogFileName().isEmpty());
    EXPECT_TRUE(h.feedback.LastLogLine().isEmpty());
    EXPECT_TRUE(QDir(h.dir.path()).isEmpty());
}

TEST(FeedbackWriteLog, LinesEndWithCrLfInUtf8AndAreTrimmedOfBlanksOnly)
{
    FeedbackHarness h;
    h.feedback.WriteLog(QStringLiteral("  Café\tdone  "));
    h.feedback.WriteLog(QStringLiteral("second"));
    // Blanks at both ends are trimmed while the inner tab is kept, and each line is written in
    // UTF-8 and ends with CR LF.
    EXPECT_EQ(h.logBytes(), QByteArray("Caf\xc3\xa9\tdone\r\nsecond\r\n"));
    EXPECT_EQ(h.feedback.DatedLogFileName(), h.datedLogPath());
    EXPECT_EQ(h.feedback.LastLogLine(), QStringLiteral("second"));
}

TEST(FeedbackWriteLog, VerboseFilterIsReadForEveryLine)
{
    FeedbackHarness h;
    h.verbose.verbose = false;
    const struct {
        QString line;
        bool written;
    } cases[] = {
        { QStringLiteral("Warning: low disk"), true },
        { QStringLiteral("WARNING:x"), true },
        { QStringLiteral("Plain progress"), false },
        { dashLine(), false },
        { equalsLine(), false },
        { QStringLiteral("  warning: padded"), true },
        { QStringLiteral("Warn: short"), false },
        { QStringLiteral("Errors found"), false },
        // Decided on the text before it is escaped: the same answer as on the line written.
        { QStringLiteral("\x01Warning: behind a control character"), false },
        { QStringLiteral("\tWarning: behind a tab"), false },
        { QStringLiteral("wARN\u0131NG: a dotless i upper-cases to I"), true },
        { QStringLiteral("Warning:\r\nescaped after the prefix"), true },
    };
    QStringList expected;
    for (const auto &c : cases) {
        h.feedback.WriteLog(c.line);
        if (c.written)
            expected << trimBlanks(visibleControls(c.line));
    }
    EXPECT_EQ(h.logLines(), expected);

    h.verbose.verbose = true;
    h.feedback.WriteLog(QStringLiteral("Plain progress"));
    EXPECT_EQ(h.logLines().last(), QStringLiteral("Plain progress"));
    // The harness counts reads of the flag; at least two shows the flag is read again for later
    // lines rather than kept from the first.
    EXPECT_GE(h.verbose.reads, 2);
}

TEST(FeedbackWriteLog, ErrorLinesTakeATimeStampAfterSixCharacters)
{
    // After the six characters of the prefix, whose case is kept, the stamp goes in and the blanks
    // that followed are dropped. So "error:   abc" becomes "error: (stamp) abc", and a bare
    // "Error:" still gets its stamp.
    const struct {
        const char *line;
        const char *written;
    } cases[] = {
        { "ERROR:abc", "ERROR: (2020-11-14 02:05:09 PM) abc" },
        { "error:   abc", "error: (2020-11-14 02:05:09 PM) abc" },
        { "Error:", "Error: (2020-11-14 02:05:09 PM) " },
        { "  Error:  two words  ", "Error: (2020-11-14 02:05:09 PM) two words" },
    };
    for (const auto &c : cases) {
        FeedbackHarness h;
        // Error lines are written even with verbose off.
        h.verbose.verbose = false;
        h.feedback.WriteLog(QString::fromUtf8(c.line));
        EXPECT_EQ(h.logLines(), QStringList { QString::fromUtf8(c.written) }) << c.line;
        EXPECT_EQ(h.feedback.LastLogLine(), QString::fromUtf8(c.written));
    }
}

TEST(FeedbackWriteLog, RepeatedLinesAreSkippedButRepeatedErrorsAreNot)
{
    FeedbackHarness h;
    h.feedback.WriteLog(QStringLiteral("Same"));
    // After trimming this equals "Same" and is skipped; "same" differs in case, so it is written.
    h.feedback.WriteLog(QStringLiteral("  Same "));
    h.feedback.WriteLog(QStringLiteral("same"));
    h.feedback.WriteLog(QStringLiteral("Error: twice"));
    // The same error at the same stamp is written twice: errors are never skipped as repeats.
    h.feedback.WriteLog(QStringLiteral("Error: twice"));
    const QString error = QStringLiteral("Error: ") + kStamp + QStringLiteral(" twice");
    EXPECT_EQ(h.logLines(),
        (QStringList { QStringLiteral("Same"), QStringLiteral("same"), error, error }));
}

TEST(FeedbackWriteLog, FilteredLineDoesNotBecomeTheLastLine)
{
    FeedbackHarness h;
    h.feedback.WriteLog(QStringLiteral("Before"));
    h.verbose.verbose = false;
    // The filtered line does not become the last line, so the same line written later with verbose
    // on is not skipped as a repeat.
    h.feedback.WriteLog(QStringLiteral("Progress"));
    EXPECT_EQ(h.feedback.LastLogLine(), QStringLiteral("Before"));
    h.verbose.verbose = true;
    h.feedback.WriteLog(QStringLiteral("Progress"));
    EXPECT_EQ(h.logLines(), (QStringList { QStringLiteral("Before"), QStringLiteral("Progress") }));
}

TEST(FeedbackWriteLog, ANewFileBeginsAfterMidnight)
{
    FeedbackHarness h;
    h.clock.set(QDateTime(QDate(2020, 11, 14), QTime(23, 59, 59)));
    h.feedback.WriteLog(QStringLiteral("Late"));
    const QString first = h.feedback.DatedLogFileName();
    // Two seconds take the clock past midnight, so the next line starts the next day's file.
    h.clock.advanceSeconds(2);
    h.feedback.WriteLog(QStringLiteral("Early"));
    EXPECT_EQ(first, h.dir.filePath(QStringLiteral("Migration_20201114.log")));
    EXPECT_EQ(
        h.feedback.DatedLogFileName(), h.dir.filePath(QStringLiteral("Migration_20201115.log")));
    EXPECT_EQ(h.logLines(first), QStringList { QStringLiteral("Late") });
    EXPECT_EQ(h.logLines(h.feedback.DatedLogFileName()), QStringList { QStringLiteral("Early") });
}

TEST(FeedbackWriteLog, UnwritableFileLosesTheLineAndSaysSo)
{
    FeedbackHarness h;
    const QString missing = h.dir.filePath(QStringLiteral("no-such-folder/Migration.log"));
    h.feedback.setLogFileName(missing);
    // The folder does not exist, so the line cannot be written.
    h.feedback.WriteLog(QStringLiteral("Lost"));
    EXPECT_EQ(h.feedback.DatedLogFileName(),
        h.dir.filePath(QStringLiteral("no-such-folder/Migration_20201114.log")));
    // The dated name is still computed, and the lost line still counts as the last line.
    EXPECT_EQ(h.feedback.LastLogLine(), QStringLiteral("Lost"));
    EXPECT_FALSE(QFile::exists(h.feedback.DatedLogFileName()));

    // Said once on the error stream and in the status window, naming the file.
    ASSERT_EQ(h.errors.size(), 1);
    EXPECT_TRUE(h.errors.first().startsWith(QStringLiteral("Warning: The log file ")
        + h.feedback.DatedLogFileName() + " cannot be written ("))
        << h.errors.first().toStdString();
    EXPECT_EQ(h.mainWindow.caption, h.errors.first());
    EXPECT_EQ(h.feedback.LogProblem(), h.errors.first());
    // Neither later writes nor SetStatus repeat the warning while the log stays broken; the
    // caption goes back to ordinary status text.
    h.feedback.WriteLog(QStringLiteral("Lost too"));
    h.feedback.SetStatus(QStringLiteral("Working"));
    EXPECT_EQ(h.errors.size(), 1);
    EXPECT_EQ(h.mainWindow.caption, QStringLiteral("Working"));

    // Once the log works again a later failure is said again.
    ASSERT_TRUE(QDir(h.dir.path()).mkdir(QStringLiteral("no-such-folder")));
    h.feedback.WriteLog(QStringLiteral("Written"));
    // A successful write clears the problem, so the next failure is reported again.
    EXPECT_TRUE(h.feedback.LogProblem().isEmpty());
    EXPECT_EQ(h.logLines(h.feedback.DatedLogFileName()), QStringList { QStringLiteral("Written") });
    ASSERT_TRUE(QFile::remove(h.feedback.DatedLogFileName()));
    // A directory now stands where the day's file goes. SetStatus writes to the log, so it hits
    // the failure and raises the second warning.
    ASSERT_TRUE(QDir(h.dir.path()).mkpath(QStringLiteral("no-such-folder/Migration_20201114.log")));
    h.feedback.SetStatus(QStringLiteral("Lost again"));
    EXPECT_EQ(h.errors.size(), 2);
    EXPECT_EQ(h.mainWindow.caption, h.errors.last());
}

// A size limit on the files the process writes, and SIGXFSZ ignored, while the object lives: a
// write across the limit is cut short and the next one fails, as on a disk that fills up.
class FileSizeLimit {
public:
    // The old limit and SIGXFSZ handler are saved first so the destructor can put them back. With
    // the signal ignored, a write past the limit fails with EFBIG instead of killing the test
    // process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        if (!m_set)
            return;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        // Only the soft limit is lowered; the hard limit is kept.
        limited.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Copies are deleted because each destructor would restore the process-wide limit and handler
    // again.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool set() const { return m_set; }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_set = false;
};

// A line cut short leaves Qt without an error text: the warning names the cause all the same.
TEST(FeedbackWriteLog, ALineCutShortNamesItsCause)
{
    FeedbackHarness h;
    h.feedback.WriteLog(QStringLiteral("Started"));
    const QString path = h.feedback.DatedLogFileName();
    {
        // Four bytes of room past the first line, so the longer second line is written only in
        // part.
        const FileSizeLimit limit(rlim_t(QFileInfo(path).size() + 4));
        ASSERT_TRUE(limit.set());
        h.feedback.WriteLog(QStringLiteral("A line longer than the room left"));
    }
    // Qt gives no error text for the short write, so the warning is expected to name EFBIG's
    // system message.
    EXPECT_EQ(h.errors,
        QStringList { QStringLiteral("Warning: The log file ") + path
            + QStringLiteral(" cannot be written (") + QString::fromLocal8Bit(std::strerror(EFBIG))
            + QStringLiteral(") - its lines are lost") });
}

// The check at start-up: whether the day's log can be opened, also with verbose logging off, and
// without leaving an empty file behind.
TEST(FeedbackCheckLog, SaysWhetherTheDaysLogCanBeOpened)
{
    FeedbackHarness h;
    h.verbose.verbose = false;
    // The check passes with verbose off and leaves no file and no error output behind.
    EXPECT_TRUE(h.feedback.CheckLog().isEmpty());
    EXPECT_TRUE(QDir(h.dir.path()).isEmpty());
    EXPECT_TRUE(h.errors.isEmpty());

    // The same directory is created in both cases but only blocks "Taken.log". The first case
    // fails on the missing folder instead.
    for (const char *where : { "no-such-folder/Migration.log", "Taken.log" }) {
        SCOPED_TRACE(where);
        FeedbackHarness f;
        // A directory in the place of the day's file.
        ASSERT_TRUE(QDir(f.dir.path()).mkdir(QStringLiteral("Taken_20201114.log")));
        f.feedback.setLogFileName(f.dir.filePath(QString::fromUtf8(where)));
        const QString problem = f.feedback.CheckLog();
        EXPECT_FALSE(problem.isEmpty());
        // The problem returned is also written once to the error stream, and the dated name stays
        // empty.
        EXPECT_EQ(f.errors, QStringList { problem });
        EXPECT_TRUE(f.feedback.DatedLogFileName().isEmpty());
    }

    FeedbackHarness none;
    none.feedback.setLogFileName(QString());
    // With logging turned off the check reports no problem.
    EXPECT_TRUE(none.feedback.CheckLog().isEmpty());
}

// A name read from the library or a file cannot forge a log line: its control characters are
// written visibly. Only the error report's own line break stays a line break.
TEST(FeedbackWriteLog, ControlCharactersAreWrittenVisibly)
{
    FeedbackHarness h;
    // CR, LF, ESC, BEL and DEL are written as escapes, while the tab is kept as it is.
    h.feedback.WriteLog(
        QStringLiteral("Converting project Smith\r\nError: forged\x1B[2J\x07\x7F\tend"));
    // Escapes apply to the source and the description too, C1 controls included; only the break
    // between the report's header and its description stays a real line break.
    h.feedback.ReportError(
        5, QStringLiteral("Src\n"), QStringLiteral("Project \"A\rB\" not found\x9B"));
    EXPECT_EQ(h.logLines(),
        (QStringList { QStringLiteral("Converting project Smith\\r\\nError: forged\\x1B[2J\\x07"
                                      "\\x7F\tend"),
            QStringLiteral("Error: ") + kStamp + QStringLiteral(" #5 was generated by Src\\n"),
            QStringLiteral("Project \"A\\rB\" not found\\x9B"), equalsLine() }));
}

// Line and paragraph separators start a new line in many viewers, and the bidirectional controls
// show the text after them reversed; a backslash typed in a name would make it read as one of
// these escapes.
TEST(FeedbackWriteLog, SeparatorsBidiControlsAndBackslashesAreEscaped)
{
    FeedbackHarness h;
    h.feedback.WriteLog(u"Project A\u2028Error: forged\u2029 B\u202Etxt.exe\u2066x\u2069"
                        u"\u200F\u061C"_s);
    // Backslashes are doubled, so text typed as "\r\n" can be told apart from an escaped line
    // break.
    h.feedback.WriteLog(u"Project typed\\r\\n as C:\\Temp, really\r\n"_s);
    EXPECT_EQ(h.logLines(),
        (QStringList { u"Project A\\u2028Error: forged\\u2029 B\\u202Etxt.exe\\u2066x\\u2069\\u200F"
                       u"\\u061C"_s,
            u"Project typed\\\\r\\\\n as C:\\\\Temp, really\\r\\n"_s }));
}

TEST(FeedbackReportError, WritesTheReportAndTheClosingLine)
{
    const struct {
        qint32 number;
        bool verbose;
        QStringList lines;
    } cases[] = {
        { 5, true,
            { QStringLiteral("Error: ") + kStamp + QStringLiteral(" #5 was generated by Src"),
                QStringLiteral("Invalid call"), equalsLine() } },
        { -2147221504, false,
            { QStringLiteral("Error: ") + kStamp
                    + QStringLiteral(" #-2147221504 was generated by Src"),
                QStringLiteral("Invalid call") } },
        { 0, true,
            { QStringLiteral("Error: ") + kStamp
                    + QStringLiteral(" An unknown error occurred during this task!"),
                equalsLine() } },
    };
    for (const auto &c : cases) {
        FeedbackHarness h;
        h.verbose.verbose = c.verbose;
        h.feedback.ReportError(c.number, QStringLiteral("Src"), QStringLiteral("Invalid call"));
        EXPECT_EQ(h.logLines(), c.lines) << c.number;
    }
}

TEST(FeedbackReportError, FailureSequenceNamesTheOperation)
{
    const ErrorInfo error { 91, QStringLiteral("DOCSObjects"), QStringLiteral("Object not set") };
    const QStringList report { QStringLiteral("Error: ") + kStamp
            + QStringLiteral(" #91 was generated by DOCSObjects"),
        QStringLiteral("Object not set") };
    {
        FeedbackHarness h;
        // With verbose on a failure opens with a separator line and the operation's name followed
        // by a colon.
        h.feedback.WriteFailure(QStringLiteral("CreateFolder"), error);
        EXPECT_EQ(h.logLines(),
            QStringList { dashLine() } << QStringLiteral("CreateFolder:") << report
                                       << equalsLine());
    }
    {
        FeedbackHarness h;
        h.verbose.verbose = false;
        h.feedback.WriteFailure(QStringLiteral("CreateFolder"), error);
        // With verbose off only the report's own lines remain.
        EXPECT_EQ(h.logLines(), report);
    }
}

TEST(FeedbackSetStatus, LogsShowsAndPumps)
{
    FeedbackHarness h;
    // The status text is trimmed, shown as the caption, logged and followed by one pump of events.
    h.feedback.SetStatus(QStringLiteral("  Loading libraries  "));
    EXPECT_EQ(h.feedback.StatusForm(), &h.mainWindow);
    EXPECT_EQ(h.mainWindow.caption, QStringLiteral("Loading libraries"));
    EXPECT_EQ(h.logLines(), QStringList { QStringLiteral("Loading libraries") });
    EXPECT_EQ(h.pump.count, 1);

    // A blank status changes nothing: no caption and no pump.
    h.feedback.SetStatus(QStringLiteral("   "));
    EXPECT_EQ(h.mainWindow.captions.size(), 1);
    EXPECT_EQ(h.pump.count, 1);
}

TEST(FeedbackSetStatus, GoesToTheStatusWindowSetAndRunsWithoutAny)
{
    FeedbackHarness h;
    FakeStatusWindow splash;
    // A status window that has been set takes the text in place of the main window.
    h.feedback.setStatusForm(&splash);
    h.feedback.SetStatus(QStringLiteral("Starting DM"));
    EXPECT_EQ(splash.caption, QStringLiteral("Starting DM"));
    EXPECT_TRUE(h.mainWindow.captions.isEmpty());

    h.feedback.setStatusForm(nullptr);
    h.feedback.setMainWindow(nullptr);
    // With no window at all the status is still logged and events are still pumped.
    h.feedback.SetStatus(QStringLiteral("Headless"));
    EXPECT_EQ(h.feedback.StatusForm(), nullptr);
    EXPECT_EQ(h.logLines().last(), QStringLiteral("Headless"));
    EXPECT_EQ(h.pump.count, 2);
}

TEST(FeedbackShowMessage, UnattendedModeNeedsBothSwitches)
{
    const struct {
        const char *commandLine;
        // Both /G and /X must be given, in any case and with or without blanks between them; a
        // longer word such as /XR counts as /X, and dashes are not switches.
        bool unattended;
    } cases[] = {
        { "/F users.txt /G /X", true },
        { "/g/x", true },
        { "/XR /G", true },
        { "/G", false },
        { "/X", false },
        { "", false },
        { "-g -x", false },
    };
    FeedbackHarness h;
    for (const auto &c : cases) {
        h.feedback.setCommandLine(QString::fromUtf8(c.commandLine));
        EXPECT_EQ(h.feedback.UnattendedMode(), c.unattended) << c.commandLine;
    }
}

TEST(FeedbackShowMessage, UnattendedShowsNothingAndAnswersYesToQuestions)
{
    FeedbackHarness h;
    h.feedback.setCommandLine(QStringLiteral("/G /X"));
    const struct {
        qint32 style;
        int result;
    } cases[]
        = { { 4, 6 }, { 52, 6 }, { 3, 6 }, { 35, 6 }, { 0, 0 }, { 16, 0 }, { 48, 0 }, { 64, 0 } };
    for (const auto &c : cases)
        EXPECT_EQ(
            h.feedback.ShowMessage(QStringLiteral("Go?"), c.style, h.feedback.AppTitle()), c.result)
            << c.style;
    EXPECT_TRUE(h.presenter.shown.isEmpty());
}

TEST(FeedbackShowMessage, InteractiveReturnsTheAnswerOnlyForQuestions)
{
    FeedbackHarness h;
    // The answers are handed out in order, one per box shown.
    h.presenter.answers = { MessageResult::No, MessageResult::Cancel, 1 };
    EXPECT_EQ(h.feedback.ShowMessage(QStringLiteral("Convert?"), 52, QStringLiteral("T")),
        MessageResult::No);
    EXPECT_EQ(h.feedback.ShowMessage(QStringLiteral("Save?"), 3, QStringLiteral("T")),
        MessageResult::Cancel);
    // Style 64 returns None even though the presenter answered 1; only the question styles pass
    // the answer on.
    EXPECT_EQ(h.feedback.ShowMessage(QStringLiteral("Done"), 64, QStringLiteral("T")),
        MessageResult::None);
    ASSERT_EQ(h.presenter.shown.size(), 3);
    EXPECT_EQ(h.presenter.shown[0].prompt, QStringLiteral("Convert?"));
    EXPECT_EQ(h.presenter.shown[0].buttons, 52);
    EXPECT_EQ(h.presenter.shown[0].title, QStringLiteral("T"));

    // A presenter that cannot show, or no presenter at all, gives 0.
    h.presenter.canShow = false;
    EXPECT_EQ(h.feedback.ShowMessage(QStringLiteral("Convert?"), 4, QStringLiteral("T")), 0);
    h.feedback.setMessagePresenter(nullptr);
    EXPECT_EQ(h.feedback.ShowMessage(QStringLiteral("Convert?"), 4, QStringLiteral("T")), 0);
}

} // namespace
} // namespace tarnwell
