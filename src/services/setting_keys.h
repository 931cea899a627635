#pragma once

// The per-user settings the program reads and writes, named in one place: the start-up's readers
// and the shut-down's writer take their sections and keys from here, so a key cannot be spelled
// one way when it is saved and another way when it is read back.

#include "services/session_services.h"

#include <QLatin1StringView>

namespace tarnwell::settings {

// Sections of the product's application ("Tarnwell Migration for DM Libraries").
inline constexpr QLatin1StringView General("General");
inline constexpr QLatin1StringView Warning("Warning");
// The per-library section is the library's name itself.

// Keys of the section "General".
inline constexpr QLatin1StringView LogFile("LogFile");
inline constexpr QLatin1StringView Path("Path");
inline constexpr QLatin1StringView ScreenTop("Screen.Top");
inline constexpr QLatin1StringView ScreenLeft("Screen.Left");
inline constexpr QLatin1StringView DefaultWorkspace("Default_Workspace");
inline constexpr QLatin1StringView ComboRootFolder("ComboRootFolder");
inline constexpr QLatin1StringView TextDefaultWorkspace("TextDefaultWorkspace");
// The organisation the installation serves; empty unless set by hand. Read once at start-up.
inline constexpr QLatin1StringView OrganisationName("OrganisationName");

// Key of the section "Warning": the server-interface message was shown once.
inline constexpr QLatin1StringView RegisterApi("RegisterAPI");

// Key of a library's own section: the unique-names warning was shown for it.
inline constexpr QLatin1StringView UniqueNameWarning("UniqueNameWarning");

// The one-time registration flags live under the maker's own application name, section
// "General".
inline constexpr QLatin1StringView MakerApp("KEST");
inline constexpr QLatin1StringView RegisterKestClasses("RegisterKestClasses");

// The main window's check boxes as stored: key, the option it holds and the value read when the
// key is missing. The shut-down writes them in this order.
struct OptionKey {
    QLatin1StringView key;
    int OptionValues::*value;
    QLatin1StringView defaultText;
};

inline constexpr OptionKey OptionKeys[] = {
    { QLatin1StringView("CheckAddToWorkspace"), &OptionValues::CheckAddToWorkspace,
        QLatin1StringView("1") },
    { QLatin1StringView("CheckPublicFolders"), &OptionValues::CheckPublicFolders,
        QLatin1StringView("1") },
    { QLatin1StringView("CheckLogMethod"), &OptionValues::CheckLogMethod, QLatin1StringView("1") },
    { QLatin1StringView("CheckEmptyFolders"), &OptionValues::CheckEmptyFolders,
        QLatin1StringView("0") },
    { QLatin1StringView("CheckSecurityMatch"), &OptionValues::CheckSecurityMatch,
        QLatin1StringView("0") },
    { QLatin1StringView("CheckDisplayErrors"), &OptionValues::CheckDisplayErrors,
        QLatin1StringView("0") },
};

} // namespace tarnwell::settings
