#include "ui/batch_mode.h"

#include "conversion/batch.h"
#include "conversion/batch_file.h"
#include "conversion/operator_rights.h"
#include "dm/file_reading.h"
#include "services/session.h"
#include "services/text_utils.h"
#include "ui/dm_main.h"
#include "ui/start_up.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// The platform's "Path/File access error".
constexpr qint32 kFileAccessError = 75;

QString usersText(int count)
{
    return formatWhole(qint64(count)) + u" user(s)"_s;
}

} // namespace

BatchMode::BatchMode(
    DMMain &window, Session &session, FolderEngine &engine, CommandLine commandLine)
    : m_window(window)
    , m_session(session)
    , m_lines { session.services.feedback }
    , m_engine(engine)
    , m_commandLine(std::move(commandLine))
{
}

void BatchMode::install(StartUpSteps &steps)
{
    steps.OperatorRightsCheck
        = [this] { return OperatorRightsCheck(m_session, StartUp::AppTitle()); };
    steps.BatchInputFile = [this] { return BatchInputFile(); };
    steps.BatchRun = [this] { BatchRun(); };
    steps.EndAfterBatch = [this](int count) { return EndAfterBatch(count); };
}

int BatchMode::BatchInputFile()
{
    Feedback &feedback = m_session.services.feedback;
    m_inputUsers.clear();
    m_lineErrors = 0;
    m_fileName.clear();
    m_endUnattended = false;

    bool fileMissing = false;
    if (m_commandLine.hasSwitch(u"/F"_s)) {
        m_fileName = m_commandLine.batchFileName();
        m_lines.log(u"Will use input file "_s + m_fileName + u" for batch processing:"_s);
        m_lines.separator();
        if (m_fileName.isEmpty() || !QFileInfo::exists(m_fileName)) {
            const QString message
                = u"Error: Unable to locate input file "_s + m_fileName + u" - cannot continue"_s;
            m_lines.log(message);
            feedback.ShowMessage(message, MessageStyle::Exclamation, StartUp::AppTitle());
            m_fileName.clear();
            fileMissing = true;
        }
    }

    if (!m_fileName.isEmpty()) {
        m_lines.log(u"Adding The following users from input file "_s + m_fileName
            + u" for batch processing:"_s);
        m_lines.separator();
        // Unattended, a named pipe or a device would hold the run forever or fill the memory.
        QString reason;
        const std::optional<QByteArray> bytes
            = dm::readRegularFile(m_fileName, kBatchFileMaxBytes, &reason);
        if (!bytes)
            throw StartUp::Failure { { kFileAccessError, m_fileName,
                u"Unable to read input file: "_s + reason } };

        const BatchFileContents contents = readBatchFile(*bytes);
        if (!contents.refusal.isEmpty())
            throw StartUp::Failure { { kFileAccessError, m_fileName,
                u"Unable to read input file: "_s + m_fileName + u' ' + contents.refusal } };
        // A line left out is a user not converted: an error of the batch, like an ID found
        // nowhere.
        m_lineErrors = qint32(contents.problems.size());
        for (const BatchFileProblem &problem : contents.problems)
            m_lines.log(u"Error: Line "_s + formatWhole(qint64(problem.line)) + u" of input file "_s
                + m_fileName + u" "_s + problem.reason + u" - the line is left out"_s);
        m_inputUsers = contents.users;
        for (qsizetype i = 0; i < m_inputUsers.size(); ++i)
            m_lines.log(formatWhole(qint64(i + 1)) + u":"_s + m_inputUsers.at(i));
        m_lines.separator();
        m_lines.log(
            usersText(InputUserCount()) + u" will be processed from input file "_s + m_fileName);
        m_lines.separator();
    }

    // The workspace cache is the folder engine's and starts empty with it.

    if (m_inputUsers.isEmpty() && feedback.UnattendedMode()) {
        if (!m_commandLine.hasSwitch(u"/F"_s))
            endUnattended(u"Error: No input file named for batch processing - cannot continue"_s);
        else if (fileMissing)
            endUnattended(QString()); // the missing file is the reason, and was said
        else
            endUnattended(u"Error: No users defined for processing - cannot continue"_s);
    }
    return InputUserCount();
}

void BatchMode::endUnattended(const QString &reason)
{
    // Nobody would ever answer the window: the run ends now, as a failed start.
    if (!reason.isEmpty())
        m_lines.log(reason);
    m_lines.log(equalsLine());
    m_session.dm.setExitStatus(ExitStatus::StartFailed);
    m_endUnattended = true;
}

void BatchMode::BatchRun()
{
    m_lines.log(
        u"Now processing "_s + usersText(InputUserCount()) + u" from input file "_s + m_fileName);
    m_lines.log(equalsLine());

    // Until the batch has ended cleanly, an end of the program reports it unfinished.
    m_session.dm.setExitStatus(ExitStatus::BatchErrors);
    const OptionValues operatorOptions = m_window.optionValues();
    BatchProjectList batch(
        m_session, m_session.services.display, m_engine, m_window.runControl(), m_window);
    const BatchOutcome outcome = batch.ProcessInputFile(
        m_inputUsers, m_commandLine.libraryValue(), [this] { return m_window.runOptions(); });
    // The library switches of the batch reload per-library values into the option controls;
    // the operator's own options are what the shut-down saves.
    m_window.setOptionValues(operatorOptions);
    m_session.dm.setExitStatus(
        outcome.clean() && m_lineErrors == 0 ? ExitStatus::Normal : ExitStatus::BatchErrors);

    // A cancelled batch counts only the users it got to.
    m_lines.log(u"Finished processing "_s
        + usersText(outcome.cancelled ? outcome.users : InputUserCount()) + u" from input file "_s
        + m_fileName);
    m_lines.log(equalsLine());
}

bool BatchMode::EndAfterBatch(int inputUserCount) const
{
    return m_endUnattended || (m_commandLine.hasSwitch(u"/X"_s) && inputUserCount > 0);
}

} // namespace tarnwell
