#pragma once

// The operator's rights in a library as its DM library properties give them, and whether the
// library can be written at all. Every place that lists, creates or files folders asks here, so a
// library the lists accept is one the folder operations accept too.

#include <QString>

namespace dm {
class DMLibrary;
} // namespace dm

namespace tarnwell {

// True when the library's property `key` (a right) holds the Boolean True. A right the library
// does not know is not held.
bool libraryRight(dm::DMLibrary &library, const QString &key);

// "User.ManageRootFolders" and "User.CreateFolder" both held: the operator may manage folders.
bool holdsFolderRights(dm::DMLibrary &library);

// "Error: ", the operator's user ID, " does not have rights to manage folders in library " and the
// library's name.
QString folderRightsRefusal(const QString &userName, const QString &libraryName);

// "Error: Library ", its name, " cannot be written (its database file ", the file, " is
// read-only) - it is not converted by this run"; empty when the library can be written. Raises
// when the library's database cannot be opened.
QString libraryWriteRefusal(dm::DMLibrary &library);

} // namespace tarnwell
