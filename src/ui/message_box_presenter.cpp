/*
 * Turns a numeric message style into a Qt message box and its answer back into a result code.
 * show() picks the parent, builds the box through createBox(), runs it modally and reads the
 * clicked button through answerOf(). The icon and button helpers each read their own bits of the
 * same style value, so one number selects the icon, the buttons and the default button together.
 */
#include "ui/message_box_presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QList>

namespace tarnwell {

namespace {

QMessageBox::Icon iconFor(qint32 style)
{
    // Only the icon bits count; any other icon value shows no icon.
    switch (style & MessageStyle::IconMask) {
    case MessageStyle::Critical:
        return QMessageBox::Critical;
    case MessageStyle::Question:
        return QMessageBox::Question;
    case MessageStyle::Exclamation:
        return QMessageBox::Warning;
    case MessageStyle::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QList<QMessageBox::StandardButton> buttonsFor(qint32 style)
{
    switch (MessageStyle::buttonGroup(style)) {
    case MessageStyle::YesNoCancel:
        return { QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel };
    case MessageStyle::YesNo:
        return { QMessageBox::Yes, QMessageBox::No };
    // Any group other than Yes/No/Cancel or Yes/No shows a single OK.
    default:
        return { QMessageBox::Ok };
    }
}

} // namespace

MessageBoxPresenter::MessageBoxPresenter(QWidget *parent)
    : m_parent(parent)
{
}

std::unique_ptr<QMessageBox> MessageBoxPresenter::createBox(
    const QString &prompt, qint32 buttons, const QString &title, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setTextFormat(Qt::PlainText); // names from a database are never markup
    box->setText(prompt);
    box->setWindowTitle(title);
    box->setIcon(iconFor(buttons));
    box->setWindowModality(Qt::ApplicationModal);

    const QList<QMessageBox::StandardButton> standard = buttonsFor(buttons);
    QMessageBox::StandardButtons set;
    for (const QMessageBox::StandardButton b : standard)
        set |= b;
    box->setStandardButtons(set);
    // With the header's values, the 256 flag gives index 1 (second button) and 512 gives index 2
    // (third).
    const int defaultIndex
        = (buttons & MessageStyle::DefaultButtonMask) / MessageStyle::DefaultButton2;
    // An index past the list falls back to the first button: a third default on Yes/No (two
    // buttons) selects Yes.
    box->setDefaultButton(standard.value(defaultIndex, standard.first()));
    return box;
}

int MessageBoxPresenter::answerOf(const QMessageBox &box)
{
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
        return MessageResult::Yes;
    case QMessageBox::No:
        return MessageResult::No;
    case QMessageBox::Cancel:
        return MessageResult::Cancel;
    default:
        return MessageResult::None;
    }
}

int MessageBoxPresenter::show(const QString &prompt, qint32 buttons, const QString &title)
{
    // Without a widget application no box can be shown, so the call answers None at once.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return MessageResult::None;
    QWidget *parent = m_parent ? m_parent.data() : QApplication::activeWindow();
    std::unique_ptr<QMessageBox> box = createBox(prompt, buttons, title, parent);
    const QPointer<QMessageBox> alive = box.get();
    box->exec();
    if (!alive) { // its parent went away while it was shown
        (void)box.release();
        return MessageResult::None;
    }
    // A style with no question gets None, whatever was clicked.
    return MessageStyle::asksQuestion(buttons) ? answerOf(*box) : MessageResult::None;
}

} // namespace tarnwell
