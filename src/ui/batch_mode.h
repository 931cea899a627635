#pragma once

// The start-up steps of batch mode: the operator's rights check, the batch input file, the batch
// run after the main window is shown, and the end of an unattended run.

#include "services/command_line.h"
#include "services/feedback.h"

#include <QString>
#include <QStringList>

namespace tarnwell {

class DMMain;
class FolderEngine;
class Session;
struct StartUpSteps;

class BatchMode {
public:
    BatchMode(DMMain &window, Session &session, FolderEngine &engine, CommandLine commandLine);

    // Puts the four steps into start-up; the operator's rights check (a false answer ends the
    // program as a start-up failure) is OperatorRightsCheck's.
    void install(StartUpSteps &steps);

    // Reads the "/F" file into InputUsers; returns InputUserCount. A file that cannot be read
    // ends start-up as a failure.
    int BatchInputFile();
    // Converts the users' projects (ProcessInputFile) and sets the exit status by the outcome and
    // the lines of the file that named no ID.
    void BatchRun();
    // Whether the program ends now: after a batch with "/X"; and always in an unattended run
    // whose batch file was missing or named nobody, which nobody would ever answer.
    bool EndAfterBatch(int inputUserCount) const;

    const QStringList &InputUsers() const { return m_inputUsers; }
    qint32 InputUserCount() const { return qint32(m_inputUsers.size()); }

private:
    // `reason`: the error line to log; empty when the log has said it already.
    void endUnattended(const QString &reason);

    DMMain &m_window;
    Session &m_session;
    FeedbackLines m_lines;
    FolderEngine &m_engine;
    CommandLine m_commandLine;
    QString m_fileName;
    QStringList m_inputUsers;
    qint32 m_lineErrors = 0; // lines of the file that name no ID
    bool m_endUnattended = false;
};

} // namespace tarnwell
