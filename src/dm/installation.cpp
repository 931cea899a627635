#include "dm/installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace dm {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QJsonObject toJson(const LibraryConfig &lib)
{
    QJsonArray properties;
    for (const LibraryProperty &p : lib.properties)
        properties.append(QJsonObject{{QStringLiteral("name"), p.name},
                                      {QStringLiteral("value"), QJsonValue::fromVariant(p.value)}});
    return QJsonObject{
        {QStringLiteral("name"), lib.name},
        {QStringLiteral("file"), lib.file},
        {QStringLiteral("engineCode"), lib.engineCode},
        {QStringLiteral("dialect"), dialectName(lib.dialect)},
        {QStringLiteral("owner"), lib.owner},
        {QStringLiteral("databaseName"), lib.databaseName},
        {QStringLiteral("userId"), lib.userId},
        {QStringLiteral("primaryGroup"), lib.primaryGroup},
        {QStringLiteral("primary"), lib.primary},
        {QStringLiteral("quotedIdentifier"), lib.quotedIdentifier},
        {QStringLiteral("properties"), properties},
    };
}

std::optional<LibraryConfig> fromJson(const QJsonObject &o, QString *error)
{
    LibraryConfig lib;
    lib.name = o.value(QStringLiteral("name")).toString();
    lib.file = o.value(QStringLiteral("file")).toString();
    if (lib.name.isEmpty() || lib.file.isEmpty()) {
        setError(error, QStringLiteral("a library has no name or no file"));
        return std::nullopt;
    }
    lib.engineCode = o.value(QStringLiteral("engineCode")).toInt(1);
    const QString dialect = o.value(QStringLiteral("dialect")).toString();
    if (const auto d = dialectFromName(dialect)) {
        lib.dialect = *d;
    } else if (const auto implied = dialectForEngine(lib.engineCode); implied && dialect.isEmpty()) {
        lib.dialect = *implied;
    } else {
        setError(error, QStringLiteral("library %1 has no valid dialect").arg(lib.name));
        return std::nullopt;
    }
    lib.owner = o.value(QStringLiteral("owner")).toString(QStringLiteral("DOCSADM"));
    lib.databaseName = o.value(QStringLiteral("databaseName")).toString(lib.name);
    lib.userId = o.value(QStringLiteral("userId")).toString();
    lib.primaryGroup = o.value(QStringLiteral("primaryGroup")).toString();
    lib.primary = o.value(QStringLiteral("primary")).toBool(false);
    lib.quotedIdentifier = o.value(QStringLiteral("quotedIdentifier")).toBool(true);
    for (const QJsonValue &v : o.value(QStringLiteral("properties")).toArray()) {
        const QJsonObject p = v.toObject();
        lib.properties.append(
            {p.value(QStringLiteral("name")).toString(), p.value(QStringLiteral("value")).toVariant()});
    }
    return lib;
}

} // namespace

void LibraryConfig::setProperty(const QString &propertyName, const QVariant &value)
{
    for (LibraryProperty &p : properties) {
        if (p.name.compare(propertyName, Qt::CaseInsensitive) == 0) {
            p.value = value;
            return;
        }
    }
    properties.append({ propertyName, value });
}

QList<LibraryProperty> defaultLibraryProperties()
{
    return { { QStringLiteral("User.ManageRootFolders"), true },
             { QStringLiteral("User.CreateFolder"), true },
             { QStringLiteral("User.SaveToRemoteLibrary"), true },
             { QStringLiteral("DOCSParms.UniqueDocNames"), false } };
}

QString dialectName(Dialect d)
{
    switch (d) {
    case Dialect::Oracle:
        return QStringLiteral("oracle");
    case Dialect::Sybase:
        return QStringLiteral("sybase");
    case Dialect::SqlServer:
        break;
    }
    return QStringLiteral("sqlserver");
}

std::optional<Dialect> dialectFromName(const QString &name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("oracle"))
        return Dialect::Oracle;
    if (n == QLatin1String("sqlserver"))
        return Dialect::SqlServer;
    if (n == QLatin1String("sybase"))
        return Dialect::Sybase;
    return std::nullopt;
}

std::optional<Dialect> dialectForEngine(qint32 engineCode)
{
    switch (engineCode) {
    case 0:
        return std::nullopt;
    case 2:
    case 5:
        return Dialect::Oracle;
    case 6:
        return Dialect::Sybase;
    default:
        return Dialect::SqlServer;
    }
}

Installation::Installation(QString folder)
    : m_folder(std::move(folder))
{}

std::optional<Installation> Installation::load(const QString &folder, QString *error)
{
    const QString path = QDir(folder).filePath(QLatin1String(installationFileName));
    QFile file(path);
    if (!QFileInfo(folder).isDir() || !file.exists()) {
        setError(error, QStringLiteral("No DM installation at %1").arg(folder));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        setError(error, QStringLiteral("%1 is not a valid installation file: %2")
                            .arg(path, parseError.errorString()));
        return std::nullopt;
    }
    Installation inst(folder);
    const QJsonObject root = doc.object();
    for (const QJsonValue &v : root.value(QStringLiteral("libraries")).toArray()) {
        QString reason;
        auto lib = fromJson(v.toObject(), &reason);
        if (!lib) {
            setError(error, QStringLiteral("%1: %2").arg(path, reason));
            return std::nullopt;
        }
        inst.m_libraries.append(*lib);
    }
    inst.m_currentLibrary = root.value(QStringLiteral("currentLibrary")).toString();
    return inst;
}

bool Installation::save(QString *error) const
{
    if (!QDir().mkpath(m_folder)) {
        setError(error, QStringLiteral("Cannot create the folder %1").arg(m_folder));
        return false;
    }
    QJsonArray libraries;
    for (const LibraryConfig &lib : m_libraries)
        libraries.append(toJson(lib));
    const QJsonObject root{{QStringLiteral("currentLibrary"), m_currentLibrary},
                           {QStringLiteral("libraries"), libraries}};
    QSaveFile file(QDir(m_folder).filePath(QLatin1String(installationFileName)));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        setError(error,
                 QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
        return false;
    }
    return true;
}

const LibraryConfig *Installation::library(const QString &name) const
{
    for (const LibraryConfig &lib : m_libraries)
        if (lib.name.compare(name, Qt::CaseInsensitive) == 0)
            return &lib;
    return nullptr;
}

QString Installation::libraryPath(const LibraryConfig &library) const
{
    return QDir(m_folder).absoluteFilePath(library.file);
}

} // namespace dm
