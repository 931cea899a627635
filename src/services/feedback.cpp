#include "services/feedback.h"

#include "services/text_utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarnwell {

namespace {

const QString kErrorPrefix = QStringLiteral("ERROR:");
const QString kWarningPrefix = QStringLiteral("WARNING:");
constexpr qsizetype kErrorPrefixLength = 6;

enum class LineKind { Error, Warning, Other };

// Read from the text's start alone: blanks, letters and the colon are never escaped, so the text
// as written begins the same way, and only the few characters of a prefix are upper-cased.
LineKind lineKind(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == u' ')
        ++start;
    const QString head = upperCase(text.mid(start, kWarningPrefix.size()));
    if (head.startsWith(kErrorPrefix))
        return LineKind::Error;
    if (head.startsWith(kWarningPrefix))
        return LineKind::Warning;
    return LineKind::Other;
}

} // namespace

void CoreEventPump::processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

Feedback::Feedback(dm::Clock &clock)
    : m_clock(clock)
{
}

QString Feedback::datedFileName(const QString &logFileName, const QDate &date)
{
    // The date goes before the first "." of the file name itself; a "." in a folder name
    // (~/.local, ~/.config) must not move it into the folder part.
    const qsizetype nameStart = logFileName.lastIndexOf(u'/') + 1;
    const qsizetype dot = logFileName.indexOf(u'.', nameStart);
    const QString stamp = u'_' + formatDateCompact(date);
    if (dot < 0)
        return logFileName + stamp;
    return logFileName.left(dot) + stamp + logFileName.mid(dot);
}

void Feedback::WriteLog(const QString &logText)
{
    if (!written(logText))
        return;
    writeLine(visibleControls(logText));
}

void Feedback::WriteLogLines(const QString &ownText)
{
    if (!written(ownText))
        return;
    const QString lineBreak = QStringLiteral("\r\n");
    QStringList lines = ownText.split(lineBreak);
    for (QString &line : lines)
        line = visibleControls(line);
    writeLine(lines.join(lineBreak));
}

// Most lines of a conversion are verbose ones: with verbose logging off they are dropped here,
// before anything is escaped, formatted or stamped.
bool Feedback::written(const QString &text) const
{
    if (m_logFileName.isEmpty())
        return false;
    return (m_verbose && m_verbose->isVerbose()) || lineKind(text) != LineKind::Other;
}

void Feedback::writeLine(const QString &text)
{
    QString line = trimBlanks(text);
    if (line.isEmpty() || !written(line))
        return;
    if (line == m_lastLogLine)
        return;

    const bool isError = lineKind(line) == LineKind::Error;

    const QDateTime now = m_clock.now();
    m_datedLogFileName = datedFileName(m_logFileName, now.date());

    if (isError) {
        m_lastErrorLine = line;
        line = line.left(kErrorPrefixLength) + QStringLiteral(" (") + formatDateIso(now.date())
            + u' ' + formatTime12(now.time()) + QStringLiteral(") ")
            + trimBlanks(line.mid(kErrorPrefixLength));
    }

    QFile file(m_datedLogFileName);
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append);
    errno = 0;
    const bool written = opened && file.write(bytes) == bytes.size() && file.flush();
    // A write cut short (a disk filling up) leaves Qt without an error text: the failed call
    // after it knows the cause.
    const int cause = errno;
    const QString reason = written ? QString()
        : opened && cause != 0     ? QString::fromLocal8Bit(std::strerror(cause))
                                   : file.errorString();
    file.close();
    m_lastLogLine = line;
    logWritten(written, m_datedLogFileName, reason);
}

QString Feedback::CheckLog()
{
    if (m_logFileName.isEmpty())
        return QString();
    const QString path = datedFileName(m_logFileName, m_clock.now().date());
    QFile file(path);
    const bool existed = file.exists();
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append);
    const QString reason = opened ? QString() : file.errorString();
    file.close();
    // The check leaves no empty file behind: with verbose logging off a run may write no line.
    if (opened && !existed)
        file.remove();
    logWritten(opened, path, reason);
    return opened ? QString() : m_logProblem;
}

// A log that fails is said once, on the error stream and in the status window, until a line is
// written again: an unattended run must not end as if it had logged.
void Feedback::logWritten(bool written, const QString &path, const QString &reason)
{
    if (written) {
        m_logProblem.clear();
        return;
    }
    const bool first = m_logProblem.isEmpty();
    m_logProblem = QStringLiteral("Warning: The log file ") + path
        + QStringLiteral(" cannot be written (") + reason
        + QStringLiteral(") - its lines are lost");
    if (!first)
        return;
    WriteErrorStream(m_logProblem);
    if (!m_statusForm)
        m_statusForm = m_mainWindow;
    if (m_statusForm)
        m_statusForm->setStatusCaption(m_logProblem);
}

void Feedback::WriteErrorStream(const QString &text)
{
    if (m_errorStream) {
        m_errorStream(text);
        return;
    }
    const QByteArray bytes = (text + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void Feedback::ReportError(
    qint32 errNumber, const QString &errSource, const QString &errDescription)
{
    if (errNumber != 0) {
        // The report's own line break is the only one a log line may hold.
        writeLine(QStringLiteral("Error: #") + QString::number(errNumber)
            + QStringLiteral(" was generated by ") + visibleControls(errSource)
            + QStringLiteral("\r\n") + visibleControls(errDescription));
    } else {
        const QString cause = m_lastErrorLine;
        WriteLog(QStringLiteral("Error: An unknown error occurred during this task!"));
        m_lastErrorLine = cause;
    }
    WriteLog(equalsLine());
}

void Feedback::ReportError(const ErrorInfo &error)
{
    ReportError(error.number, error.source, error.description);
}

void Feedback::WriteFailure(const QString &operationName, const ErrorInfo &error)
{
    WriteLog(dashLine());
    WriteLog(operationName + u':');
    ReportError(error);
}

void Feedback::SetStatus(const QString &statusText)
{
    const QString text = trimBlanks(statusText);
    if (text.isEmpty())
        return;
    const bool logWasWritable = m_logProblem.isEmpty();
    WriteLog(text);
    if (!m_statusForm)
        m_statusForm = m_mainWindow;
    // A log that has just failed keeps its word in the status line until the next text.
    if (m_statusForm && (!logWasWritable || m_logProblem.isEmpty()))
        m_statusForm->setStatusCaption(text);
    processEvents();
}

int Feedback::ShowMessage(const QString &prompt, qint32 buttons, const QString &title)
{
    const bool question = MessageStyle::asksQuestion(buttons);
    if (UnattendedMode())
        return question ? MessageResult::Yes : MessageResult::None;
    if (!m_presenter)
        return MessageResult::None;
    const int answer = m_presenter->show(prompt, buttons, title);
    return question ? answer : MessageResult::None;
}

bool Feedback::UnattendedMode() const
{
    const QString upper = upperCase(m_commandLine);
    return upper.contains(QStringLiteral("/G")) && upper.contains(QStringLiteral("/X"));
}

void Feedback::processEvents()
{
    if (m_pump) {
        m_pump->processEvents();
    } else {
        CoreEventPump pump;
        pump.processEvents();
    }
}

void FeedbackLines::log(const QString &text) const
{
    feedback.WriteLog(text);
}

void FeedbackLines::separator() const
{
    feedback.WriteLog(dashLine());
}

void FeedbackLines::status(const QString &text) const
{
    feedback.SetStatus(text);
}

} // namespace tarnwell
