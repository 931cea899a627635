#pragma once

#include "dm/clock.h"
#include "services/message_style.h"

#include <QString>

#include <functional>

namespace tarnwell {

// A trapped error, captured before anything can clear it.
struct ErrorInfo {
    qint32 number = 0;
    QString source;
    QString description;
};

// The "Verbose Logging" option, read afresh for every log line.
class VerboseOption {
public:
    virtual ~VerboseOption() = default;
    virtual bool isVerbose() const = 0;
};

// A window with a status label (LabelStatus): the splash window or the main window.
class StatusWindow {
public:
    virtual ~StatusWindow() = default;
    virtual QString statusCaption() const = 0;
    virtual void setStatusCaption(const QString &caption) = 0;
};

// Lets the event loop handle pending events (repaints, clicks) during long operations.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void processEvents() = 0;
};

// The QCoreApplication event loop; does nothing when there is no application object.
class CoreEventPump final : public EventPump {
public:
    void processEvents() override;
};

// Shows a modal message box. Returns the code of the button pressed (MessageResult) for the
// Yes/No and Yes/No/Cancel groups, 0 otherwise, and 0 when no box can be shown.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual int show(const QString &prompt, qint32 buttons, const QString &title) = 0;
};

// The mouse pointer: the hourglass while a long step runs.
class BusyPointer {
public:
    virtual ~BusyPointer() = default;
    virtual void setBusy(bool busy) = 0;
};

// The separator lines of the log: steps are framed by dashes, failures closed by equals signs.
inline QString dashLine()
{
    return QString(70, u'-');
}
inline QString equalsLine()
{
    return QString(70, u'=');
}

// Log, status line and message boxes: the one way the system reports to the operator.
//
// The log is one file per day: the configured LogFileName with "_" and the date (YYYYMMDD) put
// before the first "." of its file name. Every line is appended by opening and closing the file.
// A line that cannot be written is lost, but not without a word: the first loss (and the first
// after the log worked again) is said on the error stream and in the status window. Nothing here
// ever fails to a caller.
//
// The collaborators are borrowed and must outlive this object (or be unset first). Without a
// verbose option verbose logging is off; without a presenter no box can be shown; without an event
// pump the QCoreApplication event loop runs; without an error stream the words go to the standard
// error stream.
class Feedback {
public:
    explicit Feedback(dm::Clock &clock = dm::clock());
    Feedback(const Feedback &) = delete;
    Feedback &operator=(const Feedback &) = delete;

    // Collaborators.
    void setVerboseOption(const VerboseOption *option) { m_verbose = option; }
    void setMessagePresenter(MessagePresenter *presenter) { m_presenter = presenter; }
    void setEventPump(EventPump *pump) { m_pump = pump; }
    void setErrorStream(std::function<void(const QString &)> stream)
    {
        m_errorStream = std::move(stream);
    }
    // The main window: becomes the status window when none is set.
    StatusWindow *MainWindow() const { return m_mainWindow; }
    void setMainWindow(StatusWindow *window) { m_mainWindow = window; }
    // The program's command line as one text; unattended mode is read from it at every call.
    QString CommandLine() const { return m_commandLine; }
    void setCommandLine(const QString &commandLine) { m_commandLine = commandLine; }

    // Module state.
    QString LogFileName() const { return m_logFileName; }
    void setLogFileName(const QString &path) { m_logFileName = path; }
    QString DatedLogFileName() const { return m_datedLogFileName; }
    QString LastLogLine() const { return m_lastLogLine; }
    StatusWindow *StatusForm() const { return m_statusForm; }
    void setStatusForm(StatusWindow *window) { m_statusForm = window; }
    QString AppTitle() const { return m_appTitle; }
    void setAppTitle(const QString &title) { m_appTitle = title; }

    // Appends one line to the day's log (see the class comment). Lines equal to the last one
    // written are skipped; with verbose logging off only lines beginning "ERROR:" or "WARNING:"
    // (any case) are written; error lines get a time stamp after their first six characters.
    // Control characters in the text are written visibly, so no text starts a line of its own.
    void WriteLog(const QString &logText);
    // The same for a text of the system's own whose CR LF pairs are meant as line breaks of the
    // file (a message that is also shown in a box); its other control characters are written
    // visibly. Never for a text that holds a value read from outside.
    void WriteLogLines(const QString &ownText);
    // Whether the day's log can be opened for appending, whatever the verbose option says; a log
    // that cannot is said as a lost line is. The reason, empty when it can (or nothing is logged).
    QString CheckLog();
    // Why the last attempt to write the log failed; empty once a line was written again.
    QString LogProblem() const { return m_logProblem; }
    // The last line beginning "Error:" given to the log, before its time stamp, whether or not it
    // could be written; the unknown-error report names no cause and leaves it as it was.
    QString LastErrorLine() const { return m_lastErrorLine; }
    // Writes one line to the error stream (the standard error stream unless set).
    void WriteErrorStream(const QString &text);
    // Writes the error report ("Error: #n was generated by source", CR LF, description; or the
    // unknown-error line when the number is 0) and a line of 70 "=".
    void ReportError(qint32 errNumber, const QString &errSource, const QString &errDescription);
    void ReportError(const ErrorInfo &error);
    // The failure sequence of an operation's trap: 70 "-", "<operationName>:", the error report.
    void WriteFailure(const QString &operationName, const ErrorInfo &error);
    // Logs a progress text, shows it in the status window's label and lets the event loop run.
    void SetStatus(const QString &statusText);
    // The only way a message box is shown. In unattended mode nothing is shown and questions
    // count as answered Yes.
    int ShowMessage(const QString &prompt, qint32 buttons, const QString &title);
    // "/G" and "/X" both anywhere in the upper-cased command line.
    bool UnattendedMode() const;

    // Lets the event loop run (the event pump).
    void processEvents();

    // The dated log name for a configured path and a date.
    static QString datedFileName(const QString &logFileName, const QDate &date);

private:
    bool written(const QString &text) const;
    void writeLine(const QString &text);
    void logWritten(bool written, const QString &path, const QString &reason);

    dm::Clock &m_clock;
    const VerboseOption *m_verbose = nullptr;
    MessagePresenter *m_presenter = nullptr;
    EventPump *m_pump = nullptr;
    StatusWindow *m_mainWindow = nullptr;
    std::function<void(const QString &)> m_errorStream;
    QString m_commandLine;

    QString m_logFileName;
    QString m_datedLogFileName;
    QString m_lastLogLine;
    StatusWindow *m_statusForm = nullptr;
    QString m_appTitle;
    QString m_logProblem;
    QString m_lastErrorLine;
};

// The log and the status line as the system's parts write them: the contexts of operations, the
// session's own pieces and the batch.
struct FeedbackLines {
    Feedback &feedback;

    void log(const QString &text) const;
    void separator() const; // a line of 70 "-"
    void status(const QString &text) const;
};

} // namespace tarnwell
