/*
 * Exercises StartUp::Form_Load, which takes a DMMain window through the DM session start, the
 * options, one-time registrations and an optional batch run. It runs on a two-library installation
 * built by SessionHarness. Each test builds a StartUp with makeStartUp and may replace entries in
 * steps() to watch a stage from inside or make it fail. Results are read back from the harness:
 * the log with time stamps taken out, the prompts recorded by its presenter, the statuses passed
 * to the process end, and the settings store. Tests that start more than once call newWindow
 * between runs, which also drops the previous StartUp.
 */
#include "ui/start_up.h"

#include "common/session_fixture.h"
#include "dm/dm_objects.h"
#include "dm/sql_error.h"
#include "services/text_utils.h"
#include "ui/dm_main.h"
#include "ui/kest_splash.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

using testing::SessionHarness;

const QString kGeneral = u"General"_s;
// The read-me the start-up looks for in the program folder; whether it exists decides if the help
// menu item shows.
const QString kReadme = u"Tarnwell_Migration_Readme.txt"_s;

// Records the library paths the start-up asks to register, in call order, so the tests can compare
// them.
class RecordingRegistration final : public ComponentRegistration {
public:
    void RegisterLibrary(const QString &libraryPath) override { registered.append(libraryPath); }
    QStringList registered;
};

// ASSERT_TRUE in a void helper returns only from the helper, so a failed open marks the test
// failed while the caller goes on.
void writeFile(const QString &path, const QByteArray &content = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QString joined(const QStringList &lines)
{
    return lines.join(u'\n');
}

// The main window and its start-up on a temporary DM installation of two libraries whose first
// is current. The program folder holds the companion library file and the read-me; the log goes
// to the harness's "Migration.log".
class StartUpTest : public ::testing::Test {
protected:
    // The registry text gives DM 5.3.1 patch 6, which the banner and splash expectations rely on.
    // The two ROOT_OBJECT rows become the root-folder combo items, with Archive [#5] expected
    // first.
    StartUpTest()
        : h({ dmtest::LibrarySpec(u"MAINLIB"_s), dmtest::LibrarySpec(u"SECONDLIB"_s) })
    {
        // With KestClasses.Dll present, no registration question is asked unless a test removes
        // it.
        writeFile(programFolder.filePath(u"KestClasses.Dll"_s));
        writeFile(programFolder.filePath(kReadme));
        writeRegistry("[HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient]\n"
                      "CurrentVersion=5.3.1\nPatchLevel=6\n");
        h.settings.SaveSetting(ProductName(), kGeneral, u"LogFile"_s, logFileName());
        h.dm.exec(u"MAINLIB"_s,
            u"INSERT INTO DOCSADM.ROOT_OBJECT (DOCNUMBER, DISPLAYNAME, NODE_TYPE) "
            u"VALUES (12, 'Client Matters', 'F'), (5, 'Archive', 'F')"_s);
        // makeStartUp builds on *window, so a window must exist before any test starts.
        newWindow();
    }

    // Destroys the start-up before the window it was built on.
    ~StartUpTest() override
    {
        startUp.reset();
        window.reset();
    }

    QString logFileName() const { return h.feedback.dir.filePath(u"Migration.log"_s); }

    // The fake installation reads its registry from registry.ini; writing it before a start
    // changes the DM version found.
    void writeRegistry(const QByteArray &text)
    {
        writeFile(QDir(h.dm.folder()).filePath(u"registry.ini"_s), text);
    }

    // A new main window for the next start (the previous one and its start-up go).
    DMMain &newWindow()
    {
        // The start-up goes first, because it was built on the window that is about to be
        // replaced.
        startUp.reset();
        window = std::make_unique<DMMain>(h.feedback.feedback, h.settings);
        // The fake pointer lets tests see whether start-up left the busy state on.
        window->setBusyPointer(&busy);
        return *window;
    }

    StartUp &makeStartUp(const QStringList &arguments = {})
    {
        startUp.reset();
        // Each StartUp gets the window, the harness session, the parsed arguments and the program
        // folder holding the companion library and read-me.
        startUp = std::make_unique<StartUp>(
            *window, h.session, CommandLine(arguments), programFolder.path());
        startUp->setRegistration(&registration);
        return *startUp;
    }

    // Runs the whole start-up: Waiting means the window is up for an operator, Ended means the end
    // path was taken.
    StartUp::Result load(const QStringList &arguments = {})
    {
        return makeStartUp(arguments).Form_Load();
    }

    QString setting(const QString &app, const QString &key) const
    {
        return h.settings.GetSetting(app, kGeneral, key, u"(absent)"_s);
    }

    // The prompts of every box the fake presenter recorded, in the order shown.
    QStringList shownPrompts() const
    {
        QStringList prompts;
        for (const auto &box : h.feedback.presenter.shown)
            prompts.append(box.prompt);
        return prompts;
    }

    SessionHarness h;
    QTemporaryDir programFolder;
    testing::FakeBusyPointer busy;
    RecordingRegistration registration;
    std::unique_ptr<DMMain> window;
    std::unique_ptr<StartUp> startUp;
};

// --- A good start -------------------------------------------------------------------------------

TEST_F(StartUpTest, GoodInstallationShowsTheMainWindowConnectedToTheCurrentLibrary)
{
    ASSERT_EQ(load(), StartUp::Result::Waiting);

    const DMMainControls &ui = window->controls();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->windowTitle(), u"Tarnwell\u2122 Migration for DM Libraries"_s);
    EXPECT_EQ(h.feedback.feedback.AppTitle(), window->windowTitle());
    EXPECT_EQ(ui.LabelStatus->text(), u"Waiting for user input"_s);
    EXPECT_EQ(ui.LabelLibraryName->text(), u"MAINLIB"_s);
    EXPECT_EQ(ui.LabelUserName->text(), u"OPERATOR"_s);
    EXPECT_EQ(ui.LabelPrimaryGroup->text(), u"ADMINISTRATORS"_s);
    // One item per ROOT_OBJECT row inserted by the fixture.
    EXPECT_EQ(ui.ComboRootFolder->count(), 2);
    EXPECT_EQ(ui.ComboRootFolder->itemText(0), u"Archive [#5]"_s);
    EXPECT_EQ(ui.ButtonLogDir->toolTip(), logFileName());

    // The Libraries menu: one item per library, the current one checked.
    ASSERT_EQ(ui.MNLibList.size(), 2);
    // Each Libraries menu action carries its library name as data; the checked one is the current
    // library.
    EXPECT_EQ(ui.MNLibList[0]->data().toString(), u"MAINLIB"_s);
    EXPECT_EQ(ui.MNLibList[1]->data().toString(), u"SECONDLIB"_s);
    EXPECT_TRUE(ui.MNLibList[0]->isChecked());
    EXPECT_FALSE(ui.MNLibList[1]->isChecked());

    // The splash window is gone and the main window shows the status texts.
    EXPECT_EQ(startUp->splash(), nullptr);
    // Once the splash is gone, progress texts go to the main window.
    EXPECT_EQ(h.feedback.feedback.StatusForm(), window.get());
    EXPECT_EQ(window->MousePointer(), Pointer::Default);
    EXPECT_FALSE(busy.busy);
    EXPECT_TRUE(h.session.dm.OptionsLoaded());
    EXPECT_EQ(h.session.connection.SchemaOwner(), u"DOCSADM"_s);
    EXPECT_TRUE(h.feedback.presenter.shown.isEmpty()) << joined(shownPrompts()).toStdString();
    EXPECT_TRUE(h.processEnd.statuses.isEmpty());
    // 43783 is the day number of the Nov 14, 2019 build date; see StartUpBuild below.
    EXPECT_EQ(window->versionInfo().BuildNumber, u"43783"_s);
    EXPECT_EQ(window->versionInfo().DMVersion, u"5.3.1"_s);
}

TEST_F(StartUpTest, LogHoldsTheBannerAndTheSessionLinesButNoSplashTexts)
{
    ASSERT_EQ(load(), StartUp::Result::Waiting);
    // plainLog takes the time stamps out of error lines so whole lines can be compared.
    const QStringList log = h.plainLog();
    const QDateTime now = h.feedback.clock.now();
    const QString banner = u"Tarnwell Migration for DM Libraries Build 43783 (Nov 14, 2019) "
                           u"initiating startup on "_s
        + formatLongDate(now.date()) + u" at "_s + formatLongTime(now.time())
        + u" using DM 5.3.1 patch 6"_s;

    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), banner);
    // The banner is followed by a rule of 70 '=' signs.
    EXPECT_EQ(log.value(1), QString(70, u'='));
    for (const QString &line :
        { u"Starting DM Browser Object"_s, u"Connecting to current library MAINLIB"_s,
            u"Fusion started with connection to MAINLIB"_s }) {
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << joined(log).toStdString();
    }
    // The log ends with the "started on" line and a rule of 70 '-' signs.
    EXPECT_EQ(log.mid(log.size() - 2),
        (QStringList { u"Tarnwell Migration for DM Libraries Build 43783 (Nov 14, 2019) "
                       u"started on "_s
                + formatLongDate(now.date()),
            QString(70, u'-') }));
    // These progress texts go only to the splash or the status line and must not reach the log.
    for (const QString &splashOnly : { u"One moment..."_s, u"Retrieving Command Line Parameters"_s,
             u"Retrieving Session information"_s, u"Connecting to DM 5.3.1 patch 6"_s,
             u"Looking for custom Project columns"_s, u"Setting 2 libraries"_s,
             u"Activating the main form"_s, u"Waiting for user input"_s }) {
        EXPECT_FALSE(log.contains(splashOnly)) << splashOnly.toStdString();
    }
}

TEST_F(StartUpTest, SplashWindowIsTheStatusWindowWhileTheMainWindowWaitsHidden)
{
    // The splash only exists during Form_Load, so the checks run from inside a replaced step.
    StartUp &s = makeStartUp();
    bool checked = false;
    const auto check = [&] {
        checked = true;
        KestSplash *splash = s.splash();
        ASSERT_NE(splash, nullptr);
        EXPECT_TRUE(splash->isVisible());
        EXPECT_EQ(h.feedback.feedback.StatusForm(), splash);
        EXPECT_EQ(splash->ProductName()->text(),
            u"Tarnwell Migration for DM Libraries Migration Module        \n(DM 5.3.1 patch 6)"_s);
        EXPECT_EQ(splash->KestVersion()->text(), u"Build 43783 - Nov 14, 2019"_s);
        EXPECT_EQ(splash->LabelStatus()->text(), u"Looking for custom Project columns"_s);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->isEnabled());
        EXPECT_EQ(window->MousePointer(), Pointer::Hourglass);
    };
    // Replaces the custom-columns step; an empty optional means the step succeeded and the start
    // goes on.
    s.steps().CustomProjectColumns = [&] {
        check();
        return std::optional<ErrorInfo>();
    };
    ASSERT_EQ(s.Form_Load(), StartUp::Result::Waiting);
    EXPECT_TRUE(checked);
}

// The build version is read as year, month and day. The number counts days from Dec 30, 1899,
// which is day 0, so Jan 1, 2000 is 36526. The Feb 29 row checks that the leap day is counted.
TEST(StartUpBuild, DateAndDayNumberComeFromTheVersion)
{
    const struct {
        int major, minor, revision;
        const char16_t *date;
        const char16_t *number;
    } cases[] = {
        { 2019, 11, 14, u"Nov 14, 2019", u"43783" },
        { 2000, 1, 1, u"Jan 1, 2000", u"36526" },
        { 2020, 2, 29, u"Feb 29, 2020", u"43890" },
        { 1899, 12, 30, u"Dec 30, 1899", u"0" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.major);
        EXPECT_EQ(StartUp::buildDate(c.major, c.minor, c.revision), QString::fromUtf16(c.date));
        EXPECT_EQ(StartUp::buildNumber(c.major, c.minor, c.revision), QString::fromUtf16(c.number));
    }
}

// --- DM version from the registry ------------------------------------------------------------

TEST_F(StartUpTest, DMVersionComesFromTheClientKeyElseFromTheApiKey)
{
    // The client key wins, the API key fills in, and each value falls back on its own. Without a
    // patch level, the splash drops " patch".
    const struct {
        const char *name;
        QByteArray registry;
        QString version;
        QString patch;
        QString splashLine;
    } cases[] = {
        { "client key first",
            "[HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient]\nCurrentVersion=5.3.1\n"
            "PatchLevel=6\n[HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DM Extensions API]\n"
            "CurrentVersion=4.0\nPatchLevel=2\n",
            u"5.3.1"_s, u"6"_s, u"(DM 5.3.1 patch 6)"_s },
        { "api key when the client key is absent",
            "[HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DM Extensions API]\n"
            "CurrentVersion=5.2\nPatchLevel=3\n",
            u"5.2"_s, u"3"_s, u"(DM 5.2 patch 3)"_s },
        { "each value falls back on its own",
            "[HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient]\nCurrentVersion=5.3.1\n"
            "[HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DM Extensions API]\nPatchLevel=9\n",
            u"5.3.1"_s, u"9"_s, u"(DM 5.3.1 patch 9)"_s },
        { "no patch level",
            "[HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient]\nCurrentVersion=5.3.1\n",
            u"5.3.1"_s, QString(), u"(DM 5.3.1)"_s },
        { "neither key", "", QString(), QString(), u"(DM )"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new registry needs a new window and start-up; clearing the log makes the first plain
        // line the banner of this run.
        writeRegistry(c.registry);
        newWindow();
        h.clearLog();
        StartUp &s = makeStartUp();
        QString splashText;
        // The splash text is read while the splash is still up, because it is gone once Form_Load
        // returns.
        s.steps().CustomProjectColumns = [&] {
            splashText = s.splash()->ProductName()->text();
            return std::optional<ErrorInfo>();
        };
        ASSERT_EQ(s.Form_Load(), StartUp::Result::Waiting);
        EXPECT_EQ(s.DMVersion(), c.version);
        EXPECT_EQ(s.DMPatchLevel(), c.patch);
        EXPECT_TRUE(splashText.endsWith(u'\n' + c.splashLine)) << splashText.toStdString();
        // " patch " stays in the banner even without a patch level.
        const QString banner = h.plainLog().value(0);
        // trimmed() strips the trailing space left by an empty patch, e.g. " using DM 5.3.1 patch
        // " becomes " using DM 5.3.1 patch". With neither key the expected end is " using DM
        // patch", with two spaces.
        EXPECT_TRUE(
            banner.endsWith((u" using DM "_s + c.version + u" patch "_s + c.patch).trimmed()))
            << banner.toStdString();
    }
}

// The registry is read four times at start-up, before there is a log: what is wrong with it is
// logged once, after the banner, and the start goes on without a DM version.
TEST_F(StartUpTest, ARegistryThatCannotBeReadIsLoggedOnce)
{
    const QString registry = QDir(h.dm.folder()).filePath(u"registry.ini"_s);
    ASSERT_TRUE(QFile::remove(registry));
    // A named pipe in place of registry.ini makes every read of it fail without a regular file to
    // read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(registry).constData(), 0600), 0);
    h.clearLog();
    ASSERT_EQ(makeStartUp().Form_Load(), StartUp::Result::Waiting);
    const QStringList log = h.plainLog();
    // The size of 1 checks that the warning is logged once, not once for each of the four reads.
    EXPECT_EQ(log.filter(u"Warning: The DM registry cannot be read: "_s + registry
                     + u" is a FIFO (named pipe), not a regular file - the DM version and patch "
                       u"level are not known"_s)
                  .size(),
        1)
        << log.join(u'\n').toStdString();
    // The start still reaches Waiting, only without a DM version.
    EXPECT_TRUE(startUp->DMVersion().isEmpty());
}

// --- Window placement ---------------------------------------------------------------------------

TEST(StartUpPlacement, SavedPositionIsKeptOnScreenAxisByAxis)
{
    const QSize screen(12000, 9000);
    const QSize windowSize(10605, 5760);
    // Sizes are in twips. Centred left is (12000 - 10605) / 2 = 697.5, rounded to 698; centred top
    // is (9000 - 5760) / 2 = 1620.
    const int centredLeft = 698; // (12000 - 10605) / 2, rounded
    const int centredTop = 1620;
    const struct {
        const char *name;
        QString left, top;
        QPoint expected;
    } cases[] = {
        { "first start", QString(), QString(), { centredLeft, centredTop } },
        { "saved position", u"300"_s, u"450"_s, { 300, 450 } },
        { "last twip on screen", u"11999"_s, u"8999"_s, { 11999, 8999 } },
        { "left below 0", u"-15"_s, u"450"_s, { centredLeft, 450 } },
        { "left at the screen width", u"12000"_s, u"450"_s, { centredLeft, 450 } },
        { "top below 0", u"300"_s, u"-1"_s, { 300, centredTop } },
        { "top at the screen height", u"300"_s, u"9000"_s, { 300, centredTop } },
        { "not a number", u"abc"_s, u"450"_s, { centredLeft, 450 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartUp::windowPlacement(screen, windowSize, c.left, c.top), c.expected);
    }
}

TEST_F(StartUpTest, WindowTakesItsSavedPlaceAndAtLeastTheMinimumHeight)
{
    // A left of 1500 twips is 100 pixels at 15 twips a pixel; the top of -30 is off screen, so
    // that axis is centred.
    h.settings.SaveSetting(ProductName(), kGeneral, u"Screen.Left"_s, u"1500"_s);
    h.settings.SaveSetting(ProductName(), kGeneral, u"Screen.Top"_s, u"-30"_s);
    window->setOuterSizeTwips(QSize(10605, 3000));
    ASSERT_EQ(load(), StartUp::Result::Waiting);

    // The screen size in pixels times 15 gives twips, the unit windowPlacement works in.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size() * 15;
    const QPoint expected
        = StartUp::windowPlacement(screen, QSize(10605, 3000), u"1500"_s, u"-30"_s);
    EXPECT_EQ(window->x(), 100);
    EXPECT_EQ(window->y(), expected.y() / 15);
    EXPECT_EQ(window->outerSizeTwips().height(), 5760);
}

// --- One-time registrations -----------------------------------------------------------------

TEST_F(StartUpTest, RegistrationsRunOnceAndTheKestClassesQuestionSetsItsFlagUnlessAnsweredYes)
{
    // The API library lives in the DM folder and the companion library in the program folder. A
    // flag of "-1" means that registration is done and is not tried again.
    const QString apiFile = QDir(h.dm.folder()).filePath(u"Pcdserverifps.dll"_s);
    const QString kestFile = programFolder.filePath(u"KestClasses.Dll"_s);
    const struct {
        const char *name;
        QString flags; // stored value of both flags; empty: absent
        bool apiPresent;
        bool kestPresent;
        QStringList arguments;
        int answer;
        QStringList registered;
        bool asked;
        QString apiFlag;
        QString kestFlag;
    } cases[] = {
        { "flags already set", u"-1"_s, true, true, {}, 0, {}, false, u"-1"_s, u"-1"_s },
        { "both libraries present", QString(), true, true, {}, 0, { apiFile, kestFile }, false,
            u"-1"_s, u"-1"_s },
        { "text that is not a number is no flag", u"yes"_s, false, true, {}, 0, { kestFile }, false,
            u"-1"_s, u"-1"_s },
        { "companion library missing, answered No", QString(), false, false, {}, MessageResult::No,
            {}, true, u"-1"_s, u"-1"_s },
        { "companion library missing, answered Yes", QString(), false, false, {},
            MessageResult::Yes, {}, true, u"-1"_s, u"(absent)"_s },
        { "unattended: counts as Yes, nothing shown", QString(), false, false, { u"/G"_s, u"/X"_s },
            MessageResult::No, {}, false, u"-1"_s, u"(absent)"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings for each row, so flags saved by one row do not reach the next; the log
        // setting is written again.
        h.settings = MemorySettingsStore();
        h.settings.SaveSetting(ProductName(), kGeneral, u"LogFile"_s, logFileName());
        if (!c.flags.isEmpty()) {
            h.settings.SaveSetting(u"KEST"_s, kGeneral, u"RegisterAPI"_s, c.flags);
            h.settings.SaveSetting(u"KEST"_s, kGeneral, u"RegisterKestClasses"_s, c.flags);
        }
        // Both files are removed and only those the row asks for are written back.
        QFile::remove(apiFile);
        QFile::remove(kestFile);
        if (c.apiPresent)
            writeFile(apiFile);
        if (c.kestPresent)
            writeFile(kestFile);
        registration.registered.clear();
        h.feedback.presenter.shown.clear();
        // The fake presenter gives this answer to any question; a row that expects no question
        // still sets one.
        h.feedback.presenter.defaultAnswer = c.answer;
        newWindow();

        ASSERT_EQ(load(c.arguments), StartUp::Result::Waiting);
        EXPECT_EQ(registration.registered, c.registered);
        const QStringList prompts = shownPrompts();
        if (c.asked) {
            ASSERT_EQ(prompts.size(), 1) << joined(prompts).toStdString();
            // The question names the program folder where the companion library was looked for.
            EXPECT_EQ(prompts.first(),
                u"Tarnwell Migration for DM Libraries needs to register the KestClasses.dll on "
                u"this computer, but it cannot be located in "_s
                    + programFolder.path()
                    + u". You may not be able to continue running it until this is resolved. "
                      u"\r\nDo you want to be reminded of this again?"_s);
            // The question is asked with Yes/No buttons under the application title.
            EXPECT_EQ(h.feedback.presenter.shown.first().buttons, MessageStyle::YesNo);
            EXPECT_EQ(h.feedback.presenter.shown.first().title, StartUp::AppTitle());
        } else {
            EXPECT_TRUE(prompts.isEmpty()) << joined(prompts).toStdString();
        }
        // Answering No sets the companion flag so the question is not asked again; answering Yes
        // leaves it absent. The API flag is "-1" in every row, whether or not its file was there.
        EXPECT_EQ(setting(u"KEST"_s, u"RegisterAPI"_s), c.apiFlag);
        EXPECT_EQ(setting(u"KEST"_s, u"RegisterKestClasses"_s), c.kestFlag);
    }
    h.feedback.presenter.defaultAnswer = MessageResult::None;
}

// Yes leaves the flag unset, so the second start asks again; that No sets the flag, so the third
// start asks nothing, for two questions in all.
TEST_F(StartUpTest, QuestionAnsweredYesComesAgainAtTheNextStart)
{
    QFile::remove(programFolder.filePath(u"KestClasses.Dll"_s));
    h.feedback.presenter.defaultAnswer = MessageResult::Yes;
    ASSERT_EQ(load(), StartUp::Result::Waiting);
    newWindow();
    h.feedback.presenter.defaultAnswer = MessageResult::No;
    ASSERT_EQ(load(), StartUp::Result::Waiting);
    newWindow();
    ASSERT_EQ(load(), StartUp::Result::Waiting);
    EXPECT_EQ(h.feedback.presenter.shown.size(), 2);
}

TEST_F(StartUpTest, PathSettingNamesTheProgram)
{
    ASSERT_EQ(load(), StartUp::Result::Waiting);
    const QString path = setting(ProductName(), u"Path"_s);
    // The saved path names a file inside the program folder.
    EXPECT_TRUE(path.startsWith(programFolder.path() + u'/')) << path.toStdString();
}

// --- Read-me ----------------------------------------------------------------------------------

TEST_F(StartUpTest, ReadmeMenuItemIsHiddenOnlyWhenTheFileIsMissing)
{
    // The read-me path is reported either way; only the help menu item's visibility follows the
    // file.
    for (const bool present : { true, false }) {
        SCOPED_TRACE(present);
        if (!present)
            QFile::remove(programFolder.filePath(kReadme));
        newWindow();
        ASSERT_EQ(load(), StartUp::Result::Waiting);
        EXPECT_EQ(startUp->ReadmeFile(), programFolder.filePath(kReadme));
        EXPECT_EQ(window->ReadmeFile(), programFolder.filePath(kReadme));
        EXPECT_EQ(window->controls().MNHelpReadme->isVisible(), present);
    }
}

// --- The end path -------------------------------------------------------------------------------

TEST_F(StartUpTest, FailedDMStartShowsOneMessageAndEndsWithStatusOne)
{
    ::dm::faults::injectFault(
        { ::dm::faults::Call::UserName, ::dm::faults::Outcome::Nothing, u"MAINLIB"_s });
    // The injected fault makes the user-name call on MAINLIB return nothing, and that fails the DM
    // start.
    ASSERT_EQ(load(), StartUp::Result::Ended);

    ASSERT_EQ(h.feedback.presenter.shown.size(), 1) << joined(shownPrompts()).toStdString();
    const auto &box = h.feedback.presenter.shown.first();
    const QString head = u"Error: Unable to start the DM 5.3.1 (patch 6) application ("_s;
    const QString tail = u") - I will end the program now"_s;
    // A single Critical box under the application title explains the failure before the program
    // ends.
    EXPECT_EQ(box.buttons, MessageStyle::Critical);
    EXPECT_EQ(box.title, StartUp::AppTitle());
    ASSERT_TRUE(box.prompt.startsWith(head) && box.prompt.endsWith(tail))
        << box.prompt.toStdString();
    // The message names the session start's last progress text.
    const QString lastStatus
        = box.prompt.mid(head.size(), box.prompt.size() - head.size() - tail.size());
    const QStringList log = h.plainLog();
    EXPECT_TRUE(log.contains(lastStatus)) << lastStatus.toStdString();
    EXPECT_EQ(lastStatus, u"Connecting to current library MAINLIB"_s);

    EXPECT_TRUE(startUp->EndRequested());
    // The error is logged under StartFusion, not Form_Load, because the DM start failed before the
    // window's own load.
    EXPECT_TRUE(log.contains(u"StartFusion:"_s));
    EXPECT_FALSE(log.contains(u"Form_Load:"_s)) << joined(log).toStdString();
    // The log ends with a line that starts with '=', right after the "Ended on" line.
    EXPECT_TRUE(log.last().startsWith(QString(70, u'='))) << joined(log).toStdString();
    EXPECT_TRUE(log.value(log.size() - 2).contains(u") Ended on "_s));
    // One process end, with the start-failed status.
    EXPECT_EQ(h.processEnd.statuses, QList<int> { ExitStatus::StartFailed });
    EXPECT_FALSE(window->isVisible());
}

TEST_F(StartUpTest, FailedStepTakesTheEndPathNamingTheLastStatusText)
{
    // Each row fails a different stage and gives the error line expected in the log and the last
    // progress text the message must name.
    const struct {
        const char *name;
        std::function<void(StartUp &)> arrange;
        QString errorLine; // the first line of the error report, time stamp left out
        QString lastStatus;
    } cases[] = {
        { "run-time error while the tree is built",
            [](StartUp &s) {
                // An exception thrown by a step is logged as error -2147467259 with nothing named
                // after "by".
                s.steps().LibraryTree = [] { throw std::runtime_error("tree node failed"); };
            },
            u"Error: #-2147467259 was generated by"_s, u"Setting 2 libraries"_s },
        { "lost row read while the custom columns are built",
            [](StartUp &s) {
                s.steps().CustomProjectColumns = [] {
                    // A step that returns an ErrorInfo is logged with its number and its source;
                    // this one uses the same number and names PCDClient.PCDSQL.
                    return std::optional<ErrorInfo>(ErrorInfo { dm::injectedReadCode,
                        u"PCDClient.PCDSQL"_s,
                        u"[DM]The connection to the database was lost while reading a result."_s });
                };
            },
            u"Error: #-2147467259 was generated by PCDClient.PCDSQL"_s,
            u"Looking for custom Project columns"_s },
        { "failed rights check",
            [](StartUp &s) {
                // Sets the splash caption and then returns false, so the caption becomes the last
                // status and the log shows the unknown-error text.
                s.steps().OperatorRightsCheck = [&s] {
                    s.splash()->setStatusCaption(
                        u"Verifying rights for OPERATOR in library MAINLIB"_s);
                    return false;
                };
            },
            u"Error: An unknown error occurred during this task!"_s,
            u"Verifying rights for OPERATOR in library MAINLIB"_s },
        { "error in the batch run after the window is shown",
            [](StartUp &s) {
                // One batch user makes BatchRun happen after the window is shown, so the last
                // status is the "Starting" text of the main window.
                s.steps().BatchInputFile = [] { return 1; };
                s.steps().BatchRun = [] { throw std::runtime_error("batch failed"); };
            },
            u"Error: #-2147467259 was generated by"_s,
            u"Starting Tarnwell Migration for DM Libraries"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        newWindow();
        h.clearLog();
        h.processEnd.statuses.clear();
        h.feedback.presenter.shown.clear();
        StartUp &s = makeStartUp();
        c.arrange(s);
        ASSERT_EQ(s.Form_Load(), StartUp::Result::Ended);

        const QStringList log = h.plainLog();
        // The error block is framed like this: a '-' rule, "Form_Load:", the error line, later a
        // '=' rule, a '-' rule and the "Ended on" line.
        const qsizetype at = log.indexOf(u"Form_Load:"_s);
        ASSERT_GE(at, 1) << joined(log).toStdString();
        EXPECT_EQ(log.at(at - 1), QString(70, u'-'));
        EXPECT_EQ(log.value(at + 1).trimmed(), c.errorLine);
        const qsizetype equals = log.indexOf(QString(70, u'='), at);
        ASSERT_GT(equals, at);
        EXPECT_EQ(log.value(equals + 1), QString(70, u'-'));
        EXPECT_TRUE(log.value(equals + 2).contains(u") Ended on "_s)) << joined(log).toStdString();

        // Whatever the stage, the operator sees one Critical box that names where the program
        // stopped.
        ASSERT_EQ(shownPrompts(),
            QStringList { u"Tarnwell Migration for DM Libraries stopped at point where the program "
                          u"was "_s
                + c.lastStatus });
        EXPECT_EQ(h.feedback.presenter.shown.first().buttons, MessageStyle::Critical);
        EXPECT_EQ(h.processEnd.statuses, QList<int> { ExitStatus::StartFailed });
    }
}

TEST_F(StartUpTest, FailureBeforeTheOptionsAreLoadedKeepsTheSavedOptions)
{
    // A folder at the log path cannot be deleted by "/P": start-up fails at the command line.
    const QString busyLog = h.feedback.dir.filePath(u"Busy.LOG"_s);
    ASSERT_TRUE(QDir().mkpath(busyLog));
    h.settings.SaveSetting(ProductName(), kGeneral, u"LogFile"_s, busyLog);
    h.settings.SaveSetting(ProductName(), kGeneral, u"CheckEmptyFolders"_s, u"1"_s);
    h.settings.SaveSetting(ProductName(), kGeneral, u"CheckLogMethod"_s, u"1"_s);

    ASSERT_EQ(load({ u"/P"_s }), StartUp::Result::Ended);
    // Because the options were never loaded, the shut-down must not overwrite the saved ones; the
    // absent Screen.Left shows that no window place was saved either.
    EXPECT_FALSE(h.session.dm.OptionsLoaded());
    EXPECT_EQ(setting(ProductName(), u"CheckEmptyFolders"_s), u"1"_s);
    EXPECT_EQ(setting(ProductName(), u"CheckLogMethod"_s), u"1"_s);
    EXPECT_EQ(setting(ProductName(), u"Screen.Left"_s), u"(absent)"_s);
    EXPECT_EQ(shownPrompts(),
        QStringList { u"Tarnwell Migration for DM Libraries stopped at point where the program "
                      u"was Retrieving Command Line Parameters"_s });
    EXPECT_EQ(h.processEnd.statuses, QList<int> { ExitStatus::StartFailed });
    // The log is read from DatedLogFileName, the dated file actually written, rather than the
    // configured name.
    const QStringList log = h.feedback.logLines(h.feedback.feedback.DatedLogFileName());
    EXPECT_TRUE(joined(log).contains(busyLog)) << joined(log).toStdString();
}

// A log that cannot be opened at start: unattended, the start fails (status 1); an operator is
// told in the status line and may choose another place. Both hear it on the error stream.
class StartUpWithoutALogTest : public StartUpTest {
protected:
    StartUpWithoutALogTest()
    {
        // The log's folder does not exist, so the log cannot be opened at start.
        h.settings.SaveSetting(ProductName(), kGeneral, u"LogFile"_s,
            h.feedback.dir.filePath(u"no-such-folder/Migration.log"_s));
        h.settings.SaveSetting(ProductName(), kGeneral, u"CheckLogMethod"_s, u"0"_s);
    }
};

TEST_F(StartUpWithoutALogTest, EndsAnUnattendedStart)
{
    ASSERT_EQ(load({ u"/G"_s, u"/X"_s }), StartUp::Result::Ended);
    EXPECT_EQ(h.processEnd.statuses, QList<int> { ExitStatus::StartFailed });
    // Exactly one line goes to the error stream, and it names the missing folder.
    ASSERT_EQ(h.feedback.errors.size(), 1);
    EXPECT_TRUE(h.feedback.errors.first().contains(u"no-such-folder"_s))
        << h.feedback.errors.first().toStdString();
}

TEST_F(StartUpWithoutALogTest, IsShownToAnOperator)
{
    ASSERT_EQ(load(), StartUp::Result::Waiting);
    EXPECT_TRUE(h.processEnd.statuses.isEmpty());
    ASSERT_EQ(h.feedback.errors.size(), 1);
    // With an operator, the start goes on and the status line shows the same text as the error
    // stream.
    EXPECT_EQ(window->controls().LabelStatus->text(), h.feedback.errors.first());
}

// --- Batch hooks and the "/X" end ---------------------------------------------------------------

TEST_F(StartUpTest, XEndsTheProgramOnlyAfterABatchWithUsers)
{
    // The batch runs whenever there are users; "/X" ends the program only after such a batch. A
    // word that begins with "/x", in any case, counts as the switch.
    const struct {
        const char *name;
        QStringList arguments;
        int users;
        bool batchRuns;
        bool ends;
    } cases[] = {
        { "no users, no switch", {}, 0, false, false },
        { "no users with /X", { u"/X"_s }, 0, false, false },
        { "users without /X", {}, 2, true, false },
        { "users with /X", { u"/G"_s, u"/X"_s }, 2, true, true },
        { "a word beginning /X", { u"/xyz"_s }, 1, true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        newWindow();
        h.clearLog();
        h.processEnd.statuses.clear();
        h.feedback.presenter.shown.clear();
        StartUp &s = makeStartUp(c.arguments);
        int runs = 0;
        bool windowShownForTheBatch = false;
        // BatchInputFile gives the number of batch users; with none, BatchRun is never called.
        s.steps().BatchInputFile = [&] { return c.users; };
        s.steps().BatchRun = [&] {
            ++runs;
            // Records, at batch time, that the window is visible, enabled and the status form.
            windowShownForTheBatch = window->isVisible() && window->isEnabled()
                && h.feedback.feedback.StatusForm() == window.get();
        };
        EXPECT_EQ(s.Form_Load(), c.ends ? StartUp::Result::Ended : StartUp::Result::Waiting);
        EXPECT_EQ(runs, c.batchRuns ? 1 : 0);
        EXPECT_EQ(windowShownForTheBatch, c.batchRuns);
        EXPECT_TRUE(h.feedback.presenter.shown.isEmpty());
        if (c.ends) {
            EXPECT_EQ(h.processEnd.statuses, QList<int> { ExitStatus::Normal });
            const QStringList log = h.plainLog();
            // A normal "/X" end leaves a '-' rule, the "Ended on" line and then one more line,
            // with no Form_Load error block.
            EXPECT_EQ(log.value(log.size() - 3), QString(70, u'-'));
            EXPECT_TRUE(log.value(log.size() - 2).contains(u") Ended on "_s));
            EXPECT_FALSE(log.contains(u"Form_Load:"_s));
        } else {
            EXPECT_TRUE(h.processEnd.statuses.isEmpty());
            EXPECT_EQ(window->controls().LabelStatus->text(), u"Waiting for user input"_s);
        }
    }
}

// --- Options across runs ----------------------------------------------------------------------

TEST_F(StartUpTest, OptionsAndPlaceSavedAtExitAreReadBackAtTheNextStart)
{
    // "/E" and "/S" switch on CheckEmptyFolders and CheckSecurityMatch; closing the window saves
    // the options and ends with the normal status.
    ASSERT_EQ(load({ u"/E"_s, u"/S"_s }), StartUp::Result::Waiting);
    window->controls().CheckLogMethod->setChecked(false);
    window->move(120, 90);
    window->close();
    ASSERT_EQ(h.processEnd.statuses, QList<int> { ExitStatus::Normal });
    EXPECT_EQ(setting(ProductName(), u"CheckEmptyFolders"_s), u"1"_s);
    EXPECT_EQ(setting(ProductName(), u"CheckSecurityMatch"_s), u"1"_s);
    EXPECT_EQ(setting(ProductName(), u"CheckLogMethod"_s), u"0"_s);
    // The place is saved in twips: 120 pixels times 15 is 1800, and 90 times 15 is 1350.
    EXPECT_EQ(setting(ProductName(), u"Screen.Left"_s), u"1800"_s);
    EXPECT_EQ(setting(ProductName(), u"Screen.Top"_s), u"1350"_s);

    newWindow();
    ASSERT_EQ(load(), StartUp::Result::Waiting);
    const DMMainControls &ui = window->controls();
    EXPECT_TRUE(ui.CheckEmptyFolders->isChecked());
    EXPECT_TRUE(ui.CheckSecurityMatch->isChecked());
    EXPECT_FALSE(ui.CheckLogMethod->isChecked());
    // The next start reads the saved options back and puts the window at the same pixel position.
    EXPECT_EQ(window->pos(), QPoint(120, 90));
}

} // namespace
} // namespace tarnwell
