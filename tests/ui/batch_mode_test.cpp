/*
 * Runs a whole batch in process over three users read from a file and cancels it partway through.
 * The log must report only the users that finished, and the window's commands must be unlocked
 * afterwards.
 */
#include "ui/batch_mode.h"

#include "common/project_fixture.h"
#include "common/session_fixture.h"
#include "folders/folder_engine.h"
#include "ui/dm_main.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

// Three users of MAINLIB, each owning one project with a document.
TEST(BatchMode, ACancelledBatchCountsOnlyTheUsersItGotTo)
{
    SessionHarness h;
    dmtest::ProjectFixture main(h.dm, u"MAINLIB"_s);
    const QStringList users { u"AUSER"_s, u"BUSER"_s, u"CUSER"_s };
    for (const QString &user : users) {
        const qint32 person = main.person(user);
        const qint32 project = main.project(user + u" matter"_s);
        // Right 255 on each user's own project gives each user something to convert.
        main.grant(project, person, 255);
        main.document(project, u"Letter"_s, person);
    }
    const QString path = h.feedback.dir.filePath(u"users.txt"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The IDs are written in lower case, while the log and the status caption show them in
        // upper case.
        file.write("auser\nbuser\ncuser\n");
    }
    ASSERT_TRUE(h.start());

    FakeBusyPointer busy;
    DMMain window(h.feedback.feedback, h.settings);
    window.setBusyPointer(&busy);
    FolderEngine engine(h.session);
    window.setSession(&h.session);
    window.setFolderEngine(&engine);
    h.feedback.feedback.setStatusForm(&window);
    BatchMode batch(window, h.session, engine, CommandLine({ u"/F"_s, path }));
    // One user is counted per line of the file.
    ASSERT_EQ(batch.BatchInputFile(), 3);

    // The Exit button pressed while the second user's projects are converted.
    HookedEventPump pump;
    // The hook requests cancellation once the caption names BUSER, so only AUSER has finished when
    // the batch stops.
    pump.hook = [&] {
        if (window.statusCaption() == u"Processing projects for user BUSER"_s)
            window.runControl().cancellation().requestCancel();
    };
    h.feedback.feedback.setEventPump(&pump);
    // Clearing the log leaves only the lines written by this run.
    h.clearLog();
    batch.BatchRun();
    // The default pump is restored so that later event handling does not cancel again.
    h.feedback.feedback.setEventPump(&h.feedback.pump);

    const QStringList log = h.plainLog();
    EXPECT_TRUE(log.contains(u"Warning: Batch processing cancelled by the operator after user "
                             u"AUSER (1 of 3 user(s) processed)"_s))
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(u"Finished processing 1 user(s) from input file "_s + path))
        << log.join(u'\n').toStdString();
    // A cancelled batch must not leave the window's commands locked.
    EXPECT_FALSE(window.commandsLocked());
}

} // namespace
} // namespace tarnwell::testing
