/*
 * Gives the scripted presenter its answers and wires a Feedback to the harness's fakes and its
 * temporary log file. It then reads back the dated log file that the Feedback writes for the fixed
 * clock's day.
 */
#include "common/services_fakes.h"

#include <QFile>

namespace tarnwell::testing {

int ScriptedMessagePresenter::show(const QString &prompt, qint32 buttons, const QString &title)
{
    // A presenter that cannot show a box records nothing and returns None, even when answers are
    // queued.
    if (!canShow)
        return MessageResult::None;
    shown.append({ prompt, buttons, title });
    // Queued answers are used first, in order; after that, every box gets defaultAnswer.
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

// Feedback is built on the clock, which is declared before it, so the clock exists by then.
FeedbackHarness::FeedbackHarness()
    : feedback(clock)
{
    feedback.setVerboseOption(&verbose);
    feedback.setMainWindow(&mainWindow);
    feedback.setEventPump(&pump);
    feedback.setMessagePresenter(&presenter);
    feedback.setAppTitle(QStringLiteral("Tarnwell Migration for DM Libraries"));
    feedback.setLogFileName(dir.filePath(QStringLiteral("Migration.log")));
    feedback.setErrorStream([this](const QString &text) { errors.append(text); });
}

QString FeedbackHarness::datedLogPath() const
{
    // The path is made with the fixed clock's date, so it names the same file that Feedback writes
    // that day.
    return Feedback::datedFileName(feedback.LogFileName(), clock.now().date());
}

QByteArray FeedbackHarness::logBytes() const
{
    QFile file(datedLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList FeedbackHarness::logLines() const
{
    return logLines(datedLogPath());
}

QStringList FeedbackHarness::logLines(const QString &datedPath) const
{
    QFile file(datedPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Splitting at CR LF leaves an empty last element after the final terminator, and that element
    // is dropped.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace tarnwell::testing
