#include "ui/dm_library_picker.h"

#include <QApplication>
#include <QInputDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

// Answers the picker once it shows: chooses `name`, or cancels when `name` is empty.
void answerPicker(const QString &name)
{
    QTimer::singleShot(0, [name] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->comboBoxItems(), QStringList({ "MAINLIB", "ORALIB" }));
        if (name.isEmpty()) {
            dialog->reject();
        } else {
            dialog->setTextValue(name);
            dialog->accept();
        }
    });
}

TEST(DmLibraryPicker, ReturnsThePositionChosenOrNothing)
{
    const QStringList names { "MAINLIB", "ORALIB" };
    answerPicker("ORALIB");
    EXPECT_EQ(pickLibrary(names), std::optional<int>(1));
    answerPicker({});
    EXPECT_EQ(pickLibrary(names), std::nullopt);
    EXPECT_EQ(pickLibrary({}), std::nullopt); // nothing to choose: nothing shown
}

} // namespace
} // namespace tarnwell
