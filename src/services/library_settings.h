#pragma once

#include "services/feedback.h"

#include <QString>
#include <optional>

namespace dm {
class DMLibrary;
} // namespace dm

namespace tarnwell {

class SqlRunner;
struct CurrentLibrary;
struct SessionServices;

// The current library's display in the main window and its per-library values: the identity
// labels, the Libraries menu checks, the one-time warnings, the settings table KEST_SETTINGS, the
// root-folder list and the default workspace. Run by the library connection at each switch.
class LibrarySettings {
public:
    // Borrowed; they must outlive the settings, which fill in the current library's cache row.
    LibrarySettings(const SessionServices &services, CurrentLibrary &current, SqlRunner &sql);

    // True when the table (upper case, no owner) exists in the current library; a failing query
    // counts as a missing table, and a count that cannot be read is reported first.
    bool TableExists(const QString &TableName);

    // The LabelUserName tool tip, for a library that is the operator's primary library.
    void PrimaryLibraryToolTip(dm::DMLibrary &library);
    // The user, primary group and library labels for the current library.
    void IdentityLabels();
    // The library settings and display steps of a switch, in their order; errors are left to the
    // connection. The SQL object's error when a read failed, which stops the steps there and ends
    // the switch as a raised error does.
    std::optional<ErrorInfo> ApplyLibrarySettings();

    // Values of the current library. The last two are kept from the library before when the new
    // one has no settings table or no such setting.
    bool HasSettingsTable() const { return m_hasSettingsTable; }
    const QString &LibraryDefaultWorkspace() const { return m_libraryDefaultWorkspace; }
    qint32 RootFolderNumber() const { return m_rootFolderNumber; }

private:
    void checkUniqueNames(const QString &libName);
    std::optional<ErrorInfo> checkQuotedIdentifier(const QString &libName);
    std::optional<ErrorInfo> readSettingsTable();
    std::optional<ErrorInfo> fillRootFolders();
    void showDefaultWorkspace();

    const SessionServices &m_services;
    CurrentLibrary &m_current;
    SqlRunner &m_sql;
    bool m_hasSettingsTable = false;
    QString m_libraryDefaultWorkspace;
    qint32 m_rootFolderNumber = 0;
};

} // namespace tarnwell
