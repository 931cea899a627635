/*
 * Uses a non-empty DM_HOME, cleaned, as the installation folder; otherwise uses a dm folder under
 * the platform's writable generic data location.
 */
#include "dm/dm_home.h"

#include <QDir>
#include <QStandardPaths>

namespace dm {

QString installationFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("DM_HOME");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/dm"));
}

} // namespace dm
