#pragma once

// The DM library picker: a small modal list of the session's libraries behind
// DMApplication.PickLibrary.

#include <QStringList>
#include <optional>

class QWidget;

namespace tarnwell {

// Asks the operator to choose one of `libraryNames`; the 0-based position chosen, or nothing when
// the operator cancels (or there is nothing to choose).
std::optional<int> pickLibrary(const QStringList &libraryNames, QWidget *parent = nullptr);

// Makes pickLibrary() (over the active window) the DM stand-in's library picker.
void installLibraryPicker();

} // namespace tarnwell
