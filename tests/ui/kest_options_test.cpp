// The "DM Local Settings" dialog on two libraries of different operators and properties.

#include "ui/kest_options.h"

#include "common/session_fixture.h"
#include "dm/dm_objects.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

using testing::FakeBusyPointer;
using testing::SessionHarness;

// SECONDLIB's user id and primary group are what the dialog's second and third panels show while
// it is current.
std::vector<dmtest::LibrarySpec> twoLibraries()
{
    dmtest::LibrarySpec main(u"MAINLIB"_s, 1);
    dmtest::LibrarySpec second(u"SECONDLIB"_s, 2, u"ORAADM"_s);
    second.userId = u"CLERK"_s;
    second.primaryGroup = u"CLERKS"_s;
    return { main, second };
}

// The combo's item texts in list order.
QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// MAINLIB (current, primary) grants every folder right and has a text parameter of its own;
// SECONDLIB, another operator's, withholds CreateFolder.
class KestOptionsTest : public ::testing::Test {
protected:
    // The default argument lets a derived fixture pass a longer library list; the properties below
    // are set before the session starts.
    explicit KestOptionsTest(const std::vector<dmtest::LibrarySpec> &libraries = twoLibraries())
        : h(libraries)
    {
        // Only MAINLIB gets DOCSParms.Region, so on SECONDLIB that name has no value.
        h.setLibraryProperty(u"MAINLIB"_s, u"DOCSParms.Region"_s, u"North"_s);
        h.setLibraryProperty(u"SECONDLIB"_s, u"User.CreateFolder"_s, false);
    }

    // Compared after each choice to see whether the dialog switched the connection.
    QString current() const { return h.session.connection.Lib()->Name(); }
    QStringList panels(const KestOptions &dialog) const
    {
        QStringList texts;
        for (QLabel *panel : dialog.controls().Panels)
            texts << panel->text();
        return texts;
    }

    SessionHarness h;
    FakeBusyPointer pointer;
};

TEST_F(KestOptionsTest, OpensOnTheCurrentLibraryWithTheFirstPropertyShown)
{
    ASSERT_TRUE(h.start());
    KestOptions dialog(h.session, pointer);
    EXPECT_EQ(dialog.windowTitle(), u"DM Local Settings"_s);
    // Set busy beforehand to check that Form_Load leaves the pointer idle.
    pointer.setBusy(true);
    dialog.Form_Load();
    const KestOptionsControls &ui = dialog.controls();
    EXPECT_EQ(itemsOf(ui.ComboLibList), QStringList({ u"MAINLIB"_s, u"SECONDLIB"_s }));
    EXPECT_EQ(ui.ComboLibList->currentText(), u"MAINLIB"_s);
    // MAINLIB's own Region comes last, after the shared names.
    EXPECT_EQ(itemsOf(ui.ComboPropertyItem),
        QStringList({ u"User.ManageRootFolders"_s, u"User.CreateFolder"_s,
            u"User.SaveToRemoteLibrary"_s, u"DOCSParms.UniqueDocNames"_s, u"DOCSParms.Region"_s }));
    EXPECT_EQ(ui.ComboPropertyItem->currentIndex(), 0);
    EXPECT_EQ(ui.LabelPropertyResult->text(), u"True"_s);
    EXPECT_EQ(panels(dialog), QStringList({ u"MAINLIB"_s, u"OPERATOR"_s, u"ADMINISTRATORS"_s }));
    // The library current at opening is saved so that it can be restored when the dialog is left.
    EXPECT_EQ(dialog.SavedLibraryName(), u"MAINLIB"_s);
    EXPECT_FALSE(pointer.busy);
    EXPECT_EQ(ui.ButtonExit->text(), u"&Close"_s);
}

// The property list stays the one of the library current at opening; each name is looked up in
// the library chosen, whichever of the two is chosen first.
TEST_F(KestOptionsTest, ShowsThePropertiesOfEachLibrary)
{
    ASSERT_TRUE(h.start());
    const struct {
        QString library;
        QString property;
        QString value;
    } cases[] = {
        { u"MAINLIB"_s, u"User.CreateFolder"_s, u"True"_s },
        { u"MAINLIB"_s, u"DOCSParms.UniqueDocNames"_s, u"False"_s },
        { u"MAINLIB"_s, u"DOCSParms.Region"_s, u"North"_s },
        { u"SECONDLIB"_s, u"User.CreateFolder"_s, u"False"_s },
        { u"SECONDLIB"_s, u"User.ManageRootFolders"_s, u"True"_s },
        { u"SECONDLIB"_s, u"DOCSParms.Region"_s, QString() },
    };
    // Both orders check that the value is refreshed whether the library or the property is chosen
    // last.
    for (const bool libraryFirst : { true, false }) {
        for (const auto &c : cases) {
            SCOPED_TRACE((c.library + u' ' + c.property).toStdString());
            // A fresh dialog for each case starts on MAINLIB, because the previous dialog restored
            // it when destroyed.
            KestOptions dialog(h.session, pointer);
            dialog.Form_Load();
            const KestOptionsControls &ui = dialog.controls();
            const auto chooseLibrary
                = [&] { ui.ComboLibList->setCurrentIndex(ui.ComboLibList->findText(c.library)); };
            const auto chooseProperty = [&] {
                ui.ComboPropertyItem->setCurrentIndex(ui.ComboPropertyItem->findText(c.property));
            };
            if (libraryFirst) {
                chooseLibrary();
                chooseProperty();
            } else {
                chooseProperty();
                chooseLibrary();
            }
            EXPECT_EQ(ui.LabelPropertyResult->text(), c.value);
            EXPECT_EQ(current(), c.library);
            // The main window's label follows the choice while the dialog is open.
            EXPECT_EQ(h.display.LabelLibraryName, c.library);
            // The first panel stays MAINLIB whichever library is chosen; the other two show the
            // chosen library's user and group.
            EXPECT_EQ(panels(dialog),
                c.library == u"MAINLIB"_s
                    ? QStringList({ u"MAINLIB"_s, u"OPERATOR"_s, u"ADMINISTRATORS"_s })
                    : QStringList({ u"MAINLIB"_s, u"CLERK"_s, u"CLERKS"_s }));
        }
    }
}

// However the dialog is left, the library current at opening is current again, and the main
// window's labels show it.
TEST_F(KestOptionsTest, LibraryCurrentAtOpeningIsRestoredOnEveryWayOut)
{
    ASSERT_TRUE(h.start());
    const struct {
        const char *way;
        // The pointer is taken by reference so that the "owner gone" way can destroy the dialog.
        std::function<void(std::unique_ptr<KestOptions> &)> leave;
    } ways[] = {
        { "Close button", [](auto &d) { d->controls().ButtonExit->click(); } },
        { "close box", [](auto &d) { d->close(); } },
        { "Esc key",
            [](auto &d) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(d.get(), &escape);
            } },
        { "owner gone", [](auto &d) { d.reset(); } },
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        auto dialog = std::make_unique<KestOptions>(h.session, pointer);
        dialog->Form_Load();
        // Shown so that its being hidden afterwards is checked.
        dialog->show();
        dialog->controls().ComboLibList->setCurrentIndex(1);
        ASSERT_EQ(current(), u"SECONDLIB"_s);
        ASSERT_EQ(h.display.LabelLibraryName, u"SECONDLIB"_s);
        way.leave(dialog);
        // After reset there is no dialog left to inspect; only the restored library is checked.
        if (dialog) {
            EXPECT_FALSE(dialog->isVisible());
            // The saved name is cleared once the library has been restored.
            EXPECT_TRUE(dialog->SavedLibraryName().isEmpty());
        }
        EXPECT_EQ(current(), u"MAINLIB"_s);
        EXPECT_EQ(h.display.LabelLibraryName, u"MAINLIB"_s);
    }
}

// LOSTLIB is listed by DM but its file is gone, as after a failed disk: it cannot be connected.
class KestOptionsLostLibraryTest : public KestOptionsTest {
protected:
    KestOptionsLostLibraryTest()
        : KestOptionsTest(withLostLibrary())
    {
    }

    // Static, because it is called in the member initializer list before the base fixture exists.
    static std::vector<dmtest::LibrarySpec> withLostLibrary()
    {
        auto libraries = twoLibraries();
        libraries.emplace_back(u"LOSTLIB"_s, 1);
        return libraries;
    }

    void loseLibraryFile()
    {
        // Removes the SQLite database together with its write-ahead log and shared-memory files.
        for (const char *suffix : { "", "-wal", "-shm" })
            QFile::remove(
                QDir(h.dm.folder()).filePath(u"lostlib.sqlite"_s + QLatin1String(suffix)));
        ASSERT_FALSE(QFile::exists(QDir(h.dm.folder()).filePath(u"lostlib.sqlite"_s)));
    }
};

// The library left current after the failed connect is another one: the dialog says so and shows
// none of its values under the lost library's name, until a library that can be connected (the
// one still current included) is chosen.
TEST_F(KestOptionsLostLibraryTest, ALibraryThatCannotBeConnectedShowsAMessageAndNoValues)
{
    ASSERT_TRUE(h.start());
    loseLibraryFile();
    const struct {
        QString library;
        QString value;
        QStringList panels;
    } thenChosen[] = {
        { u"MAINLIB"_s, u"True"_s, { u"MAINLIB"_s, u"OPERATOR"_s, u"ADMINISTRATORS"_s } },
        { u"SECONDLIB"_s, u"False"_s, { u"MAINLIB"_s, u"CLERK"_s, u"CLERKS"_s } },
    };
    // After the failed connect, each pass chooses either MAINLIB, which is still current, or
    // SECONDLIB.
    for (const auto &then : thenChosen) {
        SCOPED_TRACE(then.library.toStdString());
        h.feedback.presenter.shown.clear();
        KestOptions dialog(h.session, pointer);
        dialog.Form_Load();
        const KestOptionsControls &ui = dialog.controls();
        const auto choose = [](QComboBox *combo, const QString &text) {
            combo->setCurrentIndex(combo->findText(text));
        };
        // Chosen first, so a stale value would show as MAINLIB's True under LOSTLIB's name.
        choose(ui.ComboPropertyItem, u"User.CreateFolder"_s);

        choose(ui.ComboLibList, u"LOSTLIB"_s);
        ASSERT_EQ(h.feedback.presenter.shown.size(), 1);
        EXPECT_EQ(
            h.feedback.presenter.shown[0].prompt, u"Error: Unable to connect to library LOSTLIB"_s);
        EXPECT_EQ(h.feedback.presenter.shown[0].buttons, MessageStyle::Critical);
        EXPECT_EQ(ui.LabelPropertyResult->text(), QString());
        // The first panel still shows MAINLIB; the user and group panels are emptied.
        EXPECT_EQ(panels(dialog), QStringList({ u"MAINLIB"_s, QString(), QString() }));
        EXPECT_FALSE(pointer.busy);
        // Changing the property while LOSTLIB is selected still shows nothing, though MAINLIB
        // remains connected.
        for (const QString &property : { u"User.ManageRootFolders"_s, u"User.CreateFolder"_s }) {
            choose(ui.ComboPropertyItem, property);
            EXPECT_EQ(ui.LabelPropertyResult->text(), QString()) << property.toStdString();
        }

        // Choosing MAINLIB must refresh the values even though it never stopped being current.
        choose(ui.ComboLibList, then.library);
        EXPECT_EQ(current(), then.library);
        EXPECT_EQ(ui.LabelPropertyResult->text(), then.value);
        EXPECT_EQ(panels(dialog), then.panels);
        // The good connect adds no message.
        EXPECT_EQ(h.feedback.presenter.shown.size(), 1);
    }
}

TEST_F(KestOptionsTest, WithoutACurrentLibraryTheDialogOpensEmpty)
{
    // The session is never started, so there is no current library.
    KestOptions dialog(h.session, pointer);
    dialog.Form_Load();
    ASSERT_EQ(h.feedback.presenter.shown.size(), 1);
    EXPECT_EQ(h.feedback.presenter.shown[0].prompt, u"Library object not set - cannot continue"_s);
    EXPECT_EQ(h.feedback.presenter.shown[0].buttons, MessageStyle::Critical);
    EXPECT_EQ(dialog.controls().ComboLibList->count(), 0);
    EXPECT_EQ(dialog.controls().ComboPropertyItem->count(), 0);
    EXPECT_TRUE(dialog.SavedLibraryName().isEmpty());
}

// Booleans come out capitalized, other values as their text, and a null variant as an empty
// string.
TEST(KestOptionsValue, BooleansAreWrittenAsThePlatformWritesThem)
{
    const struct {
        QVariant value;
        QString text;
    } cases[] = {
        { true, u"True"_s },
        { false, u"False"_s },
        { u"North"_s, u"North"_s },
        { 42, u"42"_s },
        { QVariant(), QString() },
    };
    for (const auto &c : cases)
        EXPECT_EQ(KestOptions::valueText(c.value), c.text);
}

} // namespace
} // namespace tarnwell
