// A batch run in a process of its own, for the tests that end a run abruptly or run two at once:
//
//   batch_child FOLDER USERS [--crash-at K] [--hold-at K FILE] [--workspaces] [--match-security]
//               [--quiet-log] [--step-lines] [--report-notes] [--fail TEXT] [--library NAME]
//
// Runs the batch of the comma-separated USERS on the DM installation in FOLDER with the window's
// default options; --workspaces adds the folders of iconized projects to the workspace
// "%USER_ID% Matters", --match-security gives each filed item its folder's trustees, --quiet-log
// clears the activity rows DM writes while filing, --library converts in that library only.
// --crash-at ends the process with status 86 just before its K-th step (a SQL statement or a DM
// change, 1-based); --hold-at writes FILE just before its K-th step and waits until FILE is
// removed; --fail makes every statement that contains TEXT fail in the database. Prints "steps N"
// (the steps taken) and ends with 0 when the batch was clean, 3 when it was not; the log goes to
// standard error. --step-lines then prints, for each step K, "step K: " and the log line written
// last before it.
// --report-notes prints "note steps K1 K2 ...": the steps that came first after a filing was
// noted in a ledger.

#include "common/session_fixture.h"
#include "conversion/batch.h"
#include "dm/dm_object.h"
#include "dm/server.h"
#include "dm/step_hook.h"
#include "folders/folder_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tarnwell;

namespace {

// Watches the ledgers of an installation for filing notes, by the lines each write adds (a note
// whose write happens to make the ledger be written afresh goes unseen).
class NoteWatch {
public:
    explicit NoteWatch(const QString &folder)
        : m_folder(folder)
    {
    }

    // True when a filing note was written to a ledger since the last call.
    bool noted()
    {
        bool found = false;
        std::map<QString, qint64> sizes;
        for (const QFileInfo &info :
            QDir(m_folder).entryInfoList({ u"*.conversion.ledger"_s }, QDir::Files)) {
            const auto was = m_sizes.find(info.fileName());
            const qint64 from = was == m_sizes.end() ? 0 : was->second;
            QFile file(info.filePath());
            if (info.size() > from && file.open(QIODevice::ReadOnly) && file.seek(from)) {
                for (const QByteArray &line : file.readAll().split('\n'))
                    found = found || line.startsWith("filing");
            }
            sizes[info.fileName()] = info.size();
        }
        m_sizes = std::move(sizes);
        return found;
    }

private:
    QString m_folder;
    std::map<QString, qint64> m_sizes;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("LANG", "C.UTF-8");
    QLocale::setDefault(QLocale::c());
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs("usage: batch_child FOLDER USERS [--crash-at K] [--hold-at K FILE] "
                   "[--workspaces] [--match-security] [--quiet-log] [--step-lines] "
                   "[--report-notes] [--fail TEXT] [--library NAME]\n",
            stderr);
        return 2;
    }
    qputenv("DM_HOME", args[1].toLocal8Bit());
    const QStringList users = args[2].split(u',', Qt::SkipEmptyParts);
    qint64 crashAt = 0;
    qint64 holdAt = 0;
    QString holdFile;
    bool stepLines = false;
    std::optional<NoteWatch> notes;
    QStringList noteSteps;
    QString library;
    RunOptions options;
    for (qsizetype i = 3; i < args.size(); ++i) {
        if (args[i] == u"--crash-at"_s && i + 1 < args.size()) {
            crashAt = args[++i].toLongLong();
        } else if (args[i] == u"--hold-at"_s && i + 2 < args.size()) {
            holdAt = args[++i].toLongLong();
            holdFile = args[++i];
        } else if (args[i] == u"--workspaces"_s) {
            options.options.CheckAddToWorkspace = 1;
            options.options.TextDefaultWorkspace = u"%USER_ID% Matters"_s;
        } else if (args[i] == u"--match-security"_s) {
            options.options.CheckSecurityMatch = 1;
        } else if (args[i] == u"--quiet-log"_s) {
            options.options.CheckLogMethod = 0;
        } else if (args[i] == u"--step-lines"_s) {
            stepLines = true;
        } else if (args[i] == u"--report-notes"_s) {
            notes.emplace(args[1]);
            notes->noted();
        } else if (args[i] == u"--fail"_s && i + 1 < args.size()) {
            dm::currentServer()->faults().failExecute(
                { 1, 4711, u"the statement failed on purpose"_s }, args[++i]);
        } else if (args[i] == u"--library"_s && i + 1 < args.size()) {
            library = args[++i];
        }
    }

    testing::FeedbackHarness feedback;
    qint64 steps = 0;
    std::vector<qsizetype> linesBeforeStep;
    dm::faults::setStepHook([&] {
        ++steps;
        if (stepLines)
            linesBeforeStep.push_back(feedback.logLines().size());
        if (notes && notes->noted())
            noteSteps.append(QString::number(steps));
        if (steps == crashAt)
            std::_Exit(86);
        if (steps == holdAt) {
            QFile mark(holdFile);
            if (mark.open(QIODevice::WriteOnly))
                mark.close();
            while (QFile::exists(holdFile))
                QThread::msleep(20);
        }
    });

    MemorySettingsStore settings;
    testing::RecordingProcessEnd processEnd;
    testing::FakeSessionWindow window;
    testing::FakeLibraryDisplay display;
    Session session(SessionServices {
        feedback.feedback, settings, processEnd, feedback.clock, &window, &display });
    session.connection.setSchemaOwner(u"DOCSADM"_s);
    if (!session.StartFusion()) {
        std::fputs("the DM session did not start\n", stderr);
        return 2;
    }
    FolderEngine engine(session);
    RunControl runs;
    NoProgressSink sink;
    BatchProjectList batch(session, session.services.display, engine, runs, sink);
    const BatchOutcome outcome = batch.ProcessInputFile(users, library, [&] { return options; });

    for (const QString &line : feedback.logLines())
        std::fprintf(stderr, "%s\n", qPrintable(line));
    std::printf("steps %lld\n", static_cast<long long>(steps));
    const QStringList lines = feedback.logLines();
    for (std::size_t k = 0; k < linesBeforeStep.size(); ++k) {
        std::printf("step %lld: %s\n", static_cast<long long>(k + 1),
            qPrintable(lines.value(linesBeforeStep[k] - 1)));
    }
    if (notes)
        std::printf("note steps %s\n", qPrintable(noteSteps.join(u' ')));
    std::fflush(stdout);
    return outcome.clean() ? 0 : 3;
}
