#pragma once

// Stand-ins for the operator-facing interfaces of the shared services, for tests of every
// subsystem: they record what the system showed and answer as scripted.

#include "dm/clock.h"
#include "services/feedback.h"
#include "services/file_utils.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace tarnwell::testing {

class FakeVerboseOption final : public VerboseOption {
public:
    explicit FakeVerboseOption(bool verbose = true)
        : verbose(verbose)
    {
    }
    bool isVerbose() const override
    {
        ++reads;
        return verbose;
    }

    bool verbose;
    mutable int reads = 0;
};

class FakeStatusWindow final : public StatusWindow {
public:
    QString statusCaption() const override { return caption; }
    void setStatusCaption(const QString &text) override
    {
        caption = text;
        captions.append(text);
    }

    QString caption;
    QStringList captions; // every caption set, in order
};

class CountingEventPump final : public EventPump {
public:
    void processEvents() override { ++count; }
    int count = 0;
};

// Lets a test act whenever the code under test lets events happen, as the operator would.
class HookedEventPump final : public EventPump {
public:
    void processEvents() override
    {
        if (hook)
            hook();
    }
    std::function<void()> hook;
};

class FakeBusyPointer final : public BusyPointer {
public:
    void setBusy(bool on) override
    {
        busy = on;
        changes.append(on);
    }
    bool busy = false;
    QList<bool> changes;
};

// Records the files it was asked to open, with what each does when its opener gives up later;
// reports success unless told otherwise.
class RecordingLauncher final : public FileLauncher {
public:
    bool openInViewer(const QString &filePath, std::function<void()> gaveUp) override
    {
        opened.append(filePath);
        if (starts)
            giveUp.append(std::move(gaveUp));
        return starts;
    }
    QStringList opened;
    QList<std::function<void()>> giveUp;
    bool starts = true;
};

// Records every box and answers from a queue; once the queue is empty it answers
// defaultAnswer. Set canShow to false to act as a presenter that cannot show a box.
class ScriptedMessagePresenter final : public MessagePresenter {
public:
    struct Shown {
        QString prompt;
        qint32 buttons;
        QString title;
    };

    int show(const QString &prompt, qint32 buttons, const QString &title) override;

    QList<Shown> shown;
    QList<int> answers;
    int defaultAnswer = MessageResult::None;
    bool canShow = true;
};

// A Feedback wired to fakes, a fixed clock (14 November 2020, 14:05:09) and a log file
// "Migration.log" in a fresh temporary folder; verbose logging on.
class FeedbackHarness {
public:
    FeedbackHarness();

    // The lines of the day's log file (split at CR LF), empty when it does not exist.
    QStringList logLines() const;
    QStringList logLines(const QString &datedPath) const;
    // The raw bytes of the day's log file.
    QByteArray logBytes() const;
    QString datedLogPath() const;

    QTemporaryDir dir;
    dm::FixedClock clock;
    FakeVerboseOption verbose;
    FakeStatusWindow mainWindow;
    CountingEventPump pump;
    ScriptedMessagePresenter presenter;
    Feedback feedback;
    QStringList errors; // what was said on the error stream
};

} // namespace tarnwell::testing
