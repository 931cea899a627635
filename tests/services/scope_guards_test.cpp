/*
 * Tests the scope guards that put state back when an operation's scope ends. EntryLibrary returns
 * the connection to the library current when it was built; StatusCaptionScope, MousePointerScope
 * and BusyScope give back the status caption, the mouse pointer and the busy state. Each guard is
 * tried on a normal end, on a thrown failure, and after an explicit restore(), which gives back
 * once so that changes made afterwards stand. Session tests use a harness whose start leaves
 * MAINLIB current, and the fakes record every change in order.
 */
#include "common/services_fakes.h"
#include "common/session_fixture.h"
#include "dm/dm_objects.h"
#include "services/scope_guards.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

std::vector<dmtest::LibrarySpec> twoLibraries()
{
    return { { u"MAINLIB"_s, 1 }, { u"ORALIB"_s, 2, u"SCOTT"_s } };
}

// Gives an empty name when no library is current, so tests can compare without dereferencing a
// null library.
QString currentLibrary(const Session &session)
{
    return session.connection.Lib() ? session.connection.Lib()->Name() : QString();
}

// Runs `body` and swallows the failure it was made to end with, as the operations' own catch
// blocks do around a scope.
void leave(const std::function<void()> &body)
{
    // Only std::runtime_error is swallowed; any other exception still ends the test.
    try {
        body();
    } catch (const std::runtime_error &) {
        return;
    }
}

// The third way calls restore() before the throw, so the guard's destructor runs after a give-back
// and must still leave MAINLIB current.
TEST(EntryLibrary, EveryWayOutOfTheScopeMakesTheEntryLibraryCurrentAgain)
{
    const struct {
        const char *way;
        std::function<void(Session &, EntryLibrary &)> end;
    } ways[] = {
        { "end of the scope", [](Session &, EntryLibrary &) {} },
        { "thrown failure",
            [](Session &, EntryLibrary &) { throw std::runtime_error("step failed"); } },
        { "restore, then a thrown failure",
            [](Session &, EntryLibrary &entry) {
                EXPECT_TRUE(entry.restore());
                throw std::runtime_error("step failed");
            } },
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        // A fresh harness for each way keeps one way's library switch from carrying into the next.
        SessionHarness h(twoLibraries());
        ASSERT_TRUE(h.start());
        leave([&] {
            EntryLibrary entry(h.session.connection);
            EXPECT_EQ(entry.name(), u"MAINLIB"_s);
            // An ASSERT here returns only from the lambda, so the checks after leave() still run.
            ASSERT_TRUE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
            way.end(h.session, entry);
        });
        EXPECT_EQ(currentLibrary(h.session), u"MAINLIB"_s);
        // The schema owner comes back together with the library.
        EXPECT_EQ(h.session.connection.SchemaOwner(), u"DOCSADM"_s);
    }
}

// restore() gives back MAINLIB; the switch to ORALIB made afterwards still stands when the
// destructor runs, so the destructor gives back nothing more.
TEST(EntryLibrary, GivesBackOnceSoALaterSwitchStands)
{
    SessionHarness h(twoLibraries());
    ASSERT_TRUE(h.start());
    {
        EntryLibrary entry(h.session.connection);
        ASSERT_TRUE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
        EXPECT_TRUE(entry.restore());
        EXPECT_EQ(currentLibrary(h.session), u"MAINLIB"_s);
        // A switch the operation makes after giving back is its own to keep.
        ASSERT_TRUE(h.session.connection.ConnectLibrary(u"ORALIB"_s));
    }
    EXPECT_EQ(currentLibrary(h.session), u"ORALIB"_s);
}

TEST(EntryLibrary, WithoutACurrentLibraryThereIsNothingToGoBackTo)
{
    SessionHarness h(twoLibraries());
    ASSERT_TRUE(h.start());
    // Dropping the session's current library leaves the connection without one; the log is cleared
    // so only what the guard writes is checked.
    h.session.current.lib.reset();
    h.clearLog();
    {
        EntryLibrary entry(h.session.connection);
        EXPECT_TRUE(entry.name().isEmpty());
        // With no library to go back to, restore() still reports success and changes nothing.
        EXPECT_TRUE(entry.restore());
    }
    EXPECT_EQ(h.session.connection.Lib(), nullptr);
    // Going back to a blank name would log a warning about it.
    EXPECT_TRUE(h.plainLog().isEmpty()) << h.plainLog().join(u'\n').toStdString();
}

// All three guards are undone while the throw unwinds the lambda, giving back the caption, the
// Default pointer and a cleared busy state.
TEST(ScopeGuards, CaptionPointerAndBusyPointerAreGivenBackOnAThrownFailure)
{
    FakeStatusWindow status;
    status.caption = u"Waiting for user input"_s;
    FakeSessionWindow window;
    window.pointer = Pointer::Default;
    FakeBusyPointer busy;

    leave([&] {
        StatusCaptionScope caption(&status);
        MousePointerScope pointer(&window, Pointer::Hourglass);
        BusyScope busyScope(&busy);
        EXPECT_EQ(window.pointer, Pointer::Hourglass);
        EXPECT_TRUE(busy.busy);
        status.setStatusCaption(u"Loading"_s);
        throw std::runtime_error("step failed");
    });

    EXPECT_EQ(status.caption, u"Waiting for user input"_s);
    EXPECT_EQ(window.pointer, Pointer::Default);
    EXPECT_FALSE(busy.busy);
}

// The fakes append each change, so the expected lists show one give-back per guard and no further
// change when the scope ends after the later settings.
TEST(ScopeGuards, ARestoredScopeLeavesLaterChangesAlone)
{
    FakeStatusWindow status;
    status.caption = u"Before"_s;
    FakeSessionWindow window;
    window.pointer = Pointer::Hourglass;
    FakeBusyPointer busy;
    {
        // Records "Before" as the caption to give back.
        StatusCaptionScope caption(&status);
        // The pointer named to follow stands, whatever was shown before the scope.
        MousePointerScope pointer(&window, Pointer::Hourglass, Pointer::Default);
        BusyScope busyScope(&busy);
        status.setStatusCaption(u"During"_s);
        caption.restore();
        pointer.restore();
        busyScope.restore();
        status.setStatusCaption(u"After"_s);
        window.setMousePointer(Pointer::Hourglass);
        busy.setBusy(true);
    }
    // "During" is the setStatusCaption call, "Before" comes from restore(), "After" is the later
    // call; the destructor adds nothing.
    EXPECT_EQ(status.captions, (QStringList { u"During"_s, u"Before"_s, u"After"_s }));
    EXPECT_EQ(
        window.pointers, (QList<int> { Pointer::Hourglass, Pointer::Default, Pointer::Hourglass }));
    EXPECT_EQ(busy.changes, (QList<bool> { true, false, true }));
}

} // namespace
} // namespace tarnwell::testing
