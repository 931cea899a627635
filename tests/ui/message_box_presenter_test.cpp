/*
 * Checks how MessageBoxPresenter turns a numeric style into a QMessageBox and what its show()
 * hands back. createBox is tested directly for buttons, icon, default button, text format, title
 * and modality. show() is driven through a real modal box by showAndAct, whose timer waits until
 * the box is the active modal widget and then clicks a button on it or closes it.
 */
#include "ui/message_box_presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace tarnwell {
namespace {

using Button = QMessageBox::StandardButton;

// The rows show the style as a sum of parts: 52 is 48 + 4, so it gets the Warning icon of 48 and
// the Yes/No buttons of 4. Adding 256 to 4 keeps Yes/No but makes No the default, and 3 + 512
// makes Cancel the default.
TEST(MessageBoxPresenter, StylesMapToButtonsIconsAndDefaults)
{
    const struct {
        qint32 style;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        Button defaultButton;
    } cases[] = {
        { 0, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok },
        { 16, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok },
        { 32, QMessageBox::Ok, QMessageBox::Question, QMessageBox::Ok },
        { 48, QMessageBox::Ok, QMessageBox::Warning, QMessageBox::Ok },
        { 64, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok },
        { 4, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoIcon, QMessageBox::Yes },
        { 52, QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning, QMessageBox::Yes },
        { 35, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question,
            QMessageBox::Yes },
        { 4 + 256, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoIcon, QMessageBox::No },
        { 3 + 512, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoIcon,
            QMessageBox::Cancel },
        { 1, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok },
    };
    for (const auto &c : cases) {
        const auto box
            = MessageBoxPresenter::createBox(QStringLiteral("p"), c.style, QStringLiteral("t"));
        EXPECT_EQ(box->standardButtons(), c.buttons) << c.style;
        EXPECT_EQ(box->icon(), c.icon) << c.style;
        // ASSERT ends the whole test at the first row with no default button, before a null
        // pointer could reach standardButton().
        ASSERT_NE(box->defaultButton(), nullptr) << c.style;
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton) << c.style;
    }
}

TEST(MessageBoxPresenter, ShowsPlainTextWithTheTitleApplicationModal)
{
    // Markup and an ampersand must come back unchanged, which only holds while the box shows plain
    // text rather than rich text.
    const QString prompt = QStringLiteral("Convert project <b>Q&A</b> <img src=x>?");
    const auto box = MessageBoxPresenter::createBox(prompt, 52, QStringLiteral("Title"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), prompt);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
}

// Runs show() and acts on the box once it is up; returns show()'s result.
int showAndAct(
    qint32 style, const std::function<void(QMessageBox &)> &act, QString *seenTitle = nullptr)
{
    // show() blocks in the box's modal event loop, and this timer fires inside that loop. It stops
    // at the first hit, so act runs once, and the title is read before act can close the box.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        if (seenTitle)
            *seenTitle = box->windowTitle();
        act(*box);
    });
    poll.start();
    MessageBoxPresenter presenter;
    return presenter.show(QStringLiteral("Sure?"), style, QStringLiteral("Tarnwell"));
}

// Only question styles report the button pressed: No gives 7, Yes 6 and Cancel 2. An Ok-only box
// gives 0.
TEST(MessageBoxPresenter, ReturnsTheButtonPressedForQuestionsOnly)
{
    const struct {
        qint32 style;
        Button press;
        int result;
    } cases[] = {
        { 52, QMessageBox::No, 7 },
        { 4, QMessageBox::Yes, 6 },
        { 3, QMessageBox::Cancel, 2 },
        { 35, QMessageBox::No, 7 },
        { 64, QMessageBox::Ok, 0 },
        { 16, QMessageBox::Ok, 0 },
    };
    for (const auto &c : cases) {
        QString title;
        const int result = showAndAct(
            c.style, [&](QMessageBox &box) { box.button(c.press)->click(); }, &title);
        EXPECT_EQ(result, c.result) << c.style;
        EXPECT_EQ(title, QStringLiteral("Tarnwell"));
    }
}

// Closing the window counts as No (7) on a Yes/No box and as Cancel (2) on a Yes/No/Cancel box.
TEST(MessageBoxPresenter, ClosingAQuestionAnswersCancelOrNo)
{
    EXPECT_EQ(showAndAct(4, [](QMessageBox &box) { box.close(); }), 7);
    EXPECT_EQ(showAndAct(3, [](QMessageBox &box) { box.close(); }), 2);
}

} // namespace
} // namespace tarnwell
