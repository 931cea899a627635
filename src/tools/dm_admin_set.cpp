// dm-admin set and current: shape an installation without editing installation.json by hand.

#include "tools/dm_admin.h"

#include "dm/installation.h"
#include "dm/library_database.h"
#include "dm/sql_tokens.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

void warn(const QString &text)
{
    std::fputs(
        QStringLiteral("dm-admin: warning: %1\n").arg(text).toLocal8Bit().constData(), stderr);
}

// A property value as written on the command line: true or false (any case) a Boolean, a whole
// number a number, anything else a text.
QVariant propertyValue(const QString &text)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (ok && number >= std::numeric_limits<qint32>::min()
        && number <= std::numeric_limits<qint32>::max())
        return qint32(number);
    return text;
}

// The folder of an installation that exists, made absolute; empty (with the reason) otherwise.
QString installationFolder(const QString &dir, QString *error)
{
    const QString folder = QDir(dir).absolutePath();
    if (!QFileInfo::exists(QDir(folder).filePath(QLatin1String(dm::installationFileName)))) {
        *error = QStringLiteral("No DM installation at %1").arg(folder);
        return {};
    }
    return folder;
}

// The installation at DIR, loaded under its lock, which `lock` holds until the caller has saved
// its change; nothing (with the reason) when there is none or it cannot be locked or read.
std::optional<dm::Installation> lockedInstallation(
    const QString &dir, std::optional<dm::InstallationLock> &lock, QString *error)
{
    const QString folder = installationFolder(dir, error);
    if (folder.isEmpty())
        return std::nullopt;
    lock.emplace(folder);
    if (!lock->lock(error))
        return std::nullopt;
    return dm::Installation::load(folder, error);
}

// Whether the library knows a row of `table` whose `column` is `value`; nothing when the library
// cannot be read.
std::optional<bool> knows(const dm::Installation &inst, const dm::LibraryConfig &lib,
    const char *table, const char *column, const QString &value)
{
    auto db = dm::LibraryDatabase::open(inst.libraryPath(lib), lib);
    if (!db)
        return std::nullopt;
    std::vector<QVariantList> rows;
    if (!db->query(
            QStringLiteral("SELECT 1 FROM %1.%2 WHERE %3 = ?1")
                .arg(dm::sql::quotedName(lib.owner), QLatin1String(table), QLatin1String(column)),
            { value }, &rows))
        return std::nullopt;
    return !rows.empty();
}

} // namespace

int runSet(const QStringList &args)
{
    QStringList positional;
    QList<dm::LibraryProperty> properties;
    std::optional<QString> user, group;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            positional << a;
            continue;
        }
        if (a != QLatin1String("--property") && a != QLatin1String("--user")
            && a != QLatin1String("--group"))
            return usageError(QStringLiteral("unknown option %1").arg(a));
        if (i + 1 >= args.size())
            return usageError(QStringLiteral("option %1 needs a value").arg(a));
        const QString value = args[++i];
        if (a == QLatin1String("--user")) {
            user = value;
        } else if (a == QLatin1String("--group")) {
            group = value;
        } else {
            const qsizetype equals = value.indexOf(u'=');
            if (equals <= 0)
                return usageError(QStringLiteral("--property needs NAME=VALUE, not %1").arg(value));
            properties.append({ value.left(equals), propertyValue(value.mid(equals + 1)) });
        }
    }
    if (positional.size() != 2)
        return usageError(QStringLiteral("set needs DIR and LIBRARY"));
    if (properties.isEmpty() && !user && !group)
        return usageError(QStringLiteral("set needs --property, --user or --group"));

    QString error;
    std::optional<dm::InstallationLock> lock;
    auto inst = lockedInstallation(positional[0], lock, &error);
    if (!inst)
        return failure(error);
    dm::LibraryConfig *found = nullptr;
    for (dm::LibraryConfig &candidate : inst->libraries())
        if (!found && candidate.name.compare(positional[1], Qt::CaseInsensitive) == 0)
            found = &candidate;
    if (!found)
        return failure(QStringLiteral("The installation at %1 has no library %2")
                           .arg(inst->folder(), positional[1]));
    dm::LibraryConfig &lib = *found;
    for (const dm::LibraryProperty &p : properties)
        lib.setProperty(p.name, p.value);
    if (user)
        lib.userId = *user;
    if (group)
        lib.primaryGroup = *group;
    if (!inst->save(&error))
        return failure(error);
    // Allowed (a test may want an operator the library does not know), but rarely meant.
    if (user && !user->isEmpty() && knows(*inst, lib, "PEOPLE", "USER_ID", *user) == false)
        warn(QStringLiteral("library %1 has no user %2").arg(lib.name, *user));
    if (group && !group->isEmpty() && knows(*inst, lib, "GROUPS", "GROUP_ID", *group) == false)
        warn(QStringLiteral("library %1 has no group %2").arg(lib.name, *group));
    return 0;
}

int runCurrent(const QStringList &args)
{
    if (args.size() != 2)
        return usageError(QStringLiteral("current needs DIR and LIBRARY"));
    QString error;
    std::optional<dm::InstallationLock> lock;
    auto inst = lockedInstallation(args[0], lock, &error);
    if (!inst)
        return failure(error);
    const dm::LibraryConfig *lib = inst->library(args[1]);
    if (!lib)
        return failure(QStringLiteral("The installation at %1 has no library %2")
                           .arg(inst->folder(), args[1]));
    inst->setCurrentLibrary(lib->name);
    return inst->save(&error) ? 0 : failure(error);
}
