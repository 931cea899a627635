#pragma once

#include <QString>

namespace dm {

// The folder of the DM installation: $DM_HOME, else the stand-in's folder in the user's
// application data ("~/.local/share/dm"). It holds the installation's configuration, one SQLite
// file per library and registry.ini.
QString installationFolder();

} // namespace dm
