/*
 * Checks the splash window: its static text builders, the texts and colours it starts with, how
 * fillAbout fills every line, and that its status label is also the StatusWindow caption. It also
 * checks how a status text too long for the label is drawn and given as a tool tip, and which
 * input closes the splash. The closing tests show it over a disabled parent and expect that parent
 * to be enabled again once the splash hides.
 */
#include "ui/kest_splash.h"

#include "ui/fitted_label.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

// The rows show that an empty patch drops the whole " patch N" part, while an empty version still
// keeps the "DM " prefix and the parentheses.
TEST(KestSplashTexts, VersionAndBuildLines)
{
    const struct {
        QString version;
        QString patch;
        QString line;
    } cases[] = {
        { "5.3.1", "6", "(DM 5.3.1 patch 6)" },
        { "5.3.1", "", "(DM 5.3.1)" },
        { "", "", "(DM )" },
    };
    // dmVersionLine is static, so the cases need no widget.
    for (const auto &c : cases)
        EXPECT_EQ(KestSplash::dmVersionLine(c.version, c.patch), c.line);
    EXPECT_EQ(KestSplash::buildLine("43783", "Nov 14, 2019"), "Build 43783 - Nov 14, 2019");
}

TEST(KestSplashTexts, DesignTextsAndColours)
{
    KestSplash splash;
    // The trailing spaces belong to the designed text: fillAbout appends a newline and the version
    // line after them, as the About test expects.
    EXPECT_EQ(splash.ProductName()->text(),
        "Tarnwell Migration for DM Libraries Migration Module        ");
    EXPECT_EQ(splash.KestVersion()->text(), "Build Date");
    EXPECT_EQ(splash.Copyright()->text(), "Copyright");
    EXPECT_TRUE(splash.LabelStatus()->text().isEmpty());
    // A null pixmap would mean the logo image failed to load.
    EXPECT_FALSE(splash.KestLogo()->pixmap().isNull());

    EXPECT_EQ(splash.palette().color(QPalette::Window), QColor(0, 0, 255));
    EXPECT_EQ(splash.KestSplashFrame()->palette().color(QPalette::Window), QColor(224, 224, 224));
    EXPECT_EQ(splash.ProductName()->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    EXPECT_EQ(splash.ProductName()->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_EQ(splash.KestVersion()->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_EQ(splash.Copyright()->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_EQ(splash.LabelStatus()->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    // EXPECT_DOUBLE_EQ because the designed point size is fractional.
    EXPECT_DOUBLE_EQ(splash.ProductName()->font().pointSizeF(), 14.25);
}

TEST(KestSplashTexts, AboutFillsEveryLineOnce)
{
    VersionInfo info { 2019, "43783", "Nov 14, 2019", "5.3.1", "" };
    KestSplash about;
    about.fillAbout(info);
    EXPECT_EQ(about.ProductName()->text(),
        "Tarnwell Migration for DM Libraries Migration Module        \n(DM 5.3.1)");
    EXPECT_EQ(about.KestVersion()->text(), "Build 43783 - Nov 14, 2019");
    EXPECT_EQ(about.Copyright()->text(), KestSplash::copyrightLine(2019));
    EXPECT_TRUE(about.Copyright()->text().contains(" 2019 "));
    EXPECT_EQ(about.LabelStatus()->text(), KestSplash::aboutText());
    // section(u'\n', 1) keeps everything after the first newline, so the About text must be
    // exactly two lines with the prompt as the second.
    EXPECT_EQ(about.LabelStatus()->text().section(u'\n', 1), "Press any key to continue");
}

TEST(KestSplashTexts, StatusLineIsTheStatusLabel)
{
    KestSplash splash;
    // The caption is set through the StatusWindow reference, so the call must reach the splash's
    // label through that interface.
    StatusWindow &status = splash;
    status.setStatusCaption("One moment...");
    EXPECT_EQ(splash.LabelStatus()->text(), "One moment...");
    EXPECT_EQ(status.statusCaption(), "One moment...");
}

// A status text longer than the label's two lines shows its start, and wholly in the tool tip.
TEST(KestSplashTexts, ALongStatusTextShowsItsStartAndWhollyInTheToolTip)
{
    KestSplash splash;
    // Shown so that grab() draws the label at its real size and with its real layout.
    splash.show();
    QString rest = QStringLiteral(" to library ");
    // Eight copies of one long word with no spaces make a text that is far beyond two lines and
    // that cannot wrap at a space.
    for (int i = 0; i < 8; ++i)
        rest += QStringLiteral("CENTRAL_CLIENT_MATTERS_ARCHIVE_");
    const auto shown = [&](const QString &text) {
        splash.setStatusCaption(text);
        return splash.LabelStatus()->grab().toImage();
    };
    // Centred, it would lose its first line and both ends of its longest word.
    const QImage first = shown(QStringLiteral("Connecting 1") + rest);
    // The two texts differ only in their opening digit, so different images prove that the start
    // of the text is what gets drawn.
    EXPECT_NE(first, shown(QStringLiteral("Connecting 2") + rest));
    EXPECT_EQ(splash.LabelStatus()->toolTip(), QStringLiteral("Connecting 2") + rest);
    const auto *label = dynamic_cast<FittedLabel *>(splash.LabelStatus());
    ASSERT_NE(label, nullptr);
    const QStringList lines = label->shownLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Connecting 2")));
    // U+2026 is the horizontal ellipsis, marking that the shown lines stop short of the whole
    // text.
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));

    // The About text keeps its two lines.
    splash.fillAbout(VersionInfo {});
    // A default VersionInfo still sets the two-line About text, which fits and so is shown line
    // for line, unshortened.
    EXPECT_EQ(label->shownLines(), KestSplash::aboutText().split(u'\n'));
}

// The splash shown over a disabled main window, as during start-up.
class KestSplashClosing : public ::testing::Test {
protected:
    // The splash is a child of mainWindow; it must re-enable that parent when it closes.
    KestSplashClosing()
        : splash(&mainWindow)
    {
        mainWindow.setEnabled(false);
        splash.show();
    }

    // mainWindow is declared first so it exists when splash takes its address, and it is destroyed
    // after splash, so the child is not deleted twice.
    QWidget mainWindow;
    KestSplash splash;
};

TEST_F(KestSplashClosing, AKeyThatTypesACharacterClosesIt)
{
    // Shift alone types no character, so it must neither close the splash nor enable the parent.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(&splash, &shift);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_FALSE(mainWindow.isEnabled());

    // The "\r" text makes Return a key that types a character, which closes the splash.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(&splash, &enter);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(KestSplashClosing, ReleasingAMouseButtonOverTheFrameClosesIt)
{
    // Over a label inside the frame: the label passes the click on to the frame.
    QLabel *label = splash.Copyright();
    // The positions are in the label's own coordinates; mapToGlobal gives the matching screen
    // point.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    // A press alone does not close the splash; only the release does.
    EXPECT_TRUE(splash.isVisible());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2),
        label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &release);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
}

} // namespace
} // namespace tarnwell
