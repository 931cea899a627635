/*
 * Builds a DM session over a temporary installation for tests and adds helpers around it.
 * SessionHarness loads the installation to fill the fake library list, wires the Session to its
 * fakes, and slices the shared Feedback log from a saved start index. It resets the global faults
 * when made and when destroyed, so faults from one test do not reach the next. LostReadOn installs
 * a step hook that arms a column-read fault on the running server while the matching statement's
 * result is read, and removes the hook when destroyed.
 */
#include "common/session_fixture.h"

#include "dm/dm_objects.h"
#include "dm/installation.h"
#include "dm/server.h"
#include "dm/step_hook.h"

#include <QRegularExpression>
#include <stdexcept>

namespace tarnwell::testing {

namespace {

// Matches names case-insensitively and returns a pointer into the given installation's list, or
// null when no library has the name.
dm::LibraryConfig *findLibrary(dm::Installation &installation, const QString &name)
{
    for (dm::LibraryConfig &library : installation.libraries()) {
        if (library.name.compare(name, Qt::CaseInsensitive) == 0)
            return &library;
    }
    return nullptr;
}

} // namespace

// Members are built in declaration order, so the session, declared last, is made after the fixture
// and every fake it is handed.
SessionHarness::SessionHarness(const std::vector<dmtest::LibrarySpec> &libraries)
    : dm(libraries)
    , session(SessionServices {
          feedback.feedback, settings, processEnd, feedback.clock, &window, &display })
{
    auto installation = ::dm::Installation::load(dm.folder());
    if (!installation)
        throw std::runtime_error("cannot read the test installation");
    // The fake library list takes the installation's order, which MNLibListNames then hands to the
    // session.
    for (const ::dm::LibraryConfig &library : installation->libraries())
        display.MNLibList.append(library.name);
    ::dm::faults::reset();
    session.connection.setSchemaOwner(QStringLiteral("DOCSADM"));
}

SessionHarness::~SessionHarness()
{
    ::dm::faults::reset();
}

bool SessionHarness::start()
{
    return session.StartFusion();
}

void SessionHarness::setLibraryProperty(
    const QString &library, const QString &name, const QVariant &value)
{
    auto installation = ::dm::Installation::load(dm.folder());
    if (!installation || !findLibrary(*installation, library))
        throw std::runtime_error("no such library in the test installation");
    findLibrary(*installation, library)->setProperty(name, value);
    installation->save();
    // The saved installation only reaches sessions started later; a running server keeps its own
    // copy, which is changed here too.
    if (auto server = ::dm::currentServer()) {
        if (::dm::LibraryConfig *config = findLibrary(server->installation(), library))
            config->setProperty(name, value);
    }
}

QStringList SessionHarness::log() const
{
    return feedback.logLines().mid(m_logStart);
}

QStringList SessionHarness::plainLog() const
{
    // The pattern needs exactly six characters before the stamp, so "Error:" lines lose their
    // stamp while a longer prefix such as "Warning:" keeps it.
    static const QRegularExpression stamp(
        QStringLiteral("^(.{6}) \\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [^)]*\\) "));
    QStringList lines = log();
    for (QString &line : lines)
        line.replace(stamp, QStringLiteral("\\1 "));
    return lines;
}

void SessionHarness::clearLog()
{
    // Later log() and plainLog() calls skip every line present now.
    m_logStart = int(feedback.logLines().size());
}

LostReadOn::LostReadOn(const SessionHarness &h, const QString &statement)
{
    ::dm::faults::setStepHook([this, &h, statement] {
        const QStringList lines = h.feedback.logLines();
        // The hook runs before each step, and a step counts when the line logged last begins with
        // the statement.
        const bool lost = !lines.isEmpty() && lines.last().startsWith(statement);
        m_statements += lost ? 1 : 0;
        // Passing 0 on every other step disarms the fault again, so only reads of the matching
        // statement's result fail.
        if (auto server = ::dm::currentServer())
            server->faults().raiseColumnValue(lost ? -1 : 0);
    });
}

LostReadOn::~LostReadOn()
{
    ::dm::faults::setStepHook({});
    // Set back to 0 after the hook is gone, so reads after this object ends succeed.
    if (auto server = ::dm::currentServer())
        server->faults().raiseColumnValue(0);
}

} // namespace tarnwell::testing
