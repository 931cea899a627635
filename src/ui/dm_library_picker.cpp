/*
 * Shows a modal list of library names, returns the chosen 0-based position, and registers that
 * dialog over the active window as the DM library picker.
 */
#include "ui/dm_library_picker.h"

#include "dm/dm_objects.h"

#include <QApplication>
#include <QInputDialog>

namespace tarnwell {

std::optional<int> pickLibrary(const QStringList &libraryNames, QWidget *parent)
{
    if (libraryNames.isEmpty())
        return std::nullopt;
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent, QStringLiteral("DM Libraries"),
        QStringLiteral("Library:"), libraryNames, 0, false, &ok);
    if (!ok)
        return std::nullopt;
    // indexOf finds the first match, so with duplicate names the earlier position is returned.
    const int index = int(libraryNames.indexOf(chosen));
    return index < 0 ? std::nullopt : std::optional<int>(index);
}

void installLibraryPicker()
{
    dm::setLibraryPicker(
        [](const QStringList &names) { return pickLibrary(names, QApplication::activeWindow()); });
}

} // namespace tarnwell
