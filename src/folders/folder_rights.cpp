/*
 * Reads the operator's rights from a DM library's properties, and builds the refusal lines for an
 * operator who may not manage folders or a library that is read-only.
 */
#include "folders/folder_rights.h"

#include "dm/dm_objects.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace tarnwell {

bool libraryRight(dm::DMLibrary &library, const QString &key)
{
    try {
        const QVariant value = library.Properties()->Item(key)->Value();
        // Only a genuine Boolean counts: a property holding the text "True" or the number 1 is not
        // a held right.
        return value.typeId() == QMetaType::Bool && value.toBool();
    } catch (const dm::DMError &) {
        return false; // DM knows no such property in this library
    }
}

bool holdsFolderRights(dm::DMLibrary &library)
{
    // The && stops at the first missing right, so CreateFolder is read only when ManageRootFolders
    // holds.
    return libraryRight(library, u"User.ManageRootFolders"_s)
        && libraryRight(library, u"User.CreateFolder"_s);
}

QString folderRightsRefusal(const QString &userName, const QString &libraryName)
{
    return u"Error: "_s + userName + u" does not have rights to manage folders in library "_s
        + libraryName;
}

QString libraryWriteRefusal(dm::DMLibrary &library)
{
    if (!library.IsReadOnly())
        return {};
    return u"Error: Library "_s + library.Name() + u" cannot be written (its database file "_s
        + QDir::toNativeSeparators(library.DatabaseFile())
        + u" is read-only) - it is not converted by this run"_s;
}

} // namespace tarnwell
