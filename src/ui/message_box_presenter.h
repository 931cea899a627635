#pragma once

#include "services/feedback.h"

#include <QMessageBox>
#include <QPointer>

#include <memory>

namespace tarnwell {

// Shows the system's message boxes as application-modal Qt message boxes. The style's button
// group (0 OK, 3 Yes/No/Cancel, 4 Yes/No; others show OK), icon (16 critical, 32 question,
// 48 warning, 64 information) and default-button flag (256 second, 512 third) are honoured.
// Texts are always shown as plain text.
class MessageBoxPresenter final : public MessagePresenter {
public:
    // The parent centres the boxes; without one the active window does.
    explicit MessageBoxPresenter(QWidget *parent = nullptr);

    int show(const QString &prompt, qint32 buttons, const QString &title) override;

    // The box for a style, ready to be run.
    static std::unique_ptr<QMessageBox> createBox(
        const QString &prompt, qint32 buttons, const QString &title, QWidget *parent = nullptr);
    // The answer code of a box that has been closed: 6 Yes, 7 No, 2 Cancel, else 0.
    static int answerOf(const QMessageBox &box);

private:
    QPointer<QWidget> m_parent;
};

} // namespace tarnwell
