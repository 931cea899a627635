/*
 * Keeps a DM installation's configuration as JSON. load reads installation.json through
 * readRegularFile, and fromJson turns each entry of its libraries list into a LibraryConfig, with
 * a Members reader that rejects any member of the wrong type. save turns the libraries back with
 * toJson and writes them through QSaveFile after makeFolder. Library names are compared without
 * regard to case, both in look-ups and in the duplicate check at load. InstallationLock guards a
 * read-change-write cycle, so a second process changing the same folder waits for it or fails with
 * the holder's details.
 */
#include "dm/installation.h"

#include "dm/file_reading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>
#include <limits>

namespace dm {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Makes the folder and the folders above it; false with the reason when it cannot, naming what
// stands in the way when it can be seen: a file where a folder should be, or a folder that cannot
// be written.
bool makeFolder(const QString &folder, QString *error)
{
    // When mkpath fails, the loop below walks up to the nearest path that exists (or is a link, or
    // the root) to name what blocks it.
    if (QDir().mkpath(folder))
        return true;
    QString why;
    QFileInfo at(QDir(folder).absolutePath());
    while (!at.exists() && !at.isSymLink() && !at.isRoot())
        at = QFileInfo(at.absolutePath());
    // Example: for /a/b/c where /a/b is a plain file, the walk stops at /a/b and the reason names
    // it as a file. A writable existing folder leaves why empty, so only the folder is named.
    if (!at.isDir())
        why = QStringLiteral(": %1 is a file, not a folder").arg(at.absoluteFilePath());
    else if (!at.isWritable())
        why = QStringLiteral(": the folder %1 cannot be written").arg(at.absoluteFilePath());
    setError(error, QStringLiteral("Cannot create the folder %1%2").arg(folder, why));
    return false;
}

// Writes every field, the dialect by its name. Property values go through QJsonValue::fromVariant,
// and fromJson reads them back with toVariant.
QJsonObject toJson(const LibraryConfig &lib)
{
    QJsonArray properties;
    for (const LibraryProperty &p : lib.properties)
        properties.append(QJsonObject { { QStringLiteral("name"), p.name },
            { QStringLiteral("value"), QJsonValue::fromVariant(p.value) } });
    return QJsonObject {
        { QStringLiteral("name"), lib.name },
        { QStringLiteral("file"), lib.file },
        { QStringLiteral("engineCode"), lib.engineCode },
        { QStringLiteral("dialect"), dialectName(lib.dialect) },
        { QStringLiteral("owner"), lib.owner },
        { QStringLiteral("databaseName"), lib.databaseName },
        { QStringLiteral("userId"), lib.userId },
        { QStringLiteral("primaryGroup"), lib.primaryGroup },
        { QStringLiteral("primary"), lib.primary },
        { QStringLiteral("quotedIdentifier"), lib.quotedIdentifier },
        { QStringLiteral("properties"), properties },
    };
}

// Reads members of a configuration object. An absent member keeps the value it was given; a
// member of the wrong type is an error (with its name), never replaced by the default.
class Members {
public:
    // Only a reference to the object is kept, so the Members must not outlive it; load and
    // fromJson both pass objects that outlast the reader.
    explicit Members(const QJsonObject &object)
        : m_object(object)
    {
    }

    bool text(const char *key, QString *value) { return read(key, value, "a text"); }
    bool flag(const char *key, bool *value) { return read(key, value, "true or false"); }
    bool whole(const char *key, qint32 *value) { return read(key, value, "a whole number"); }
    bool list(const char *key, QJsonArray *value) { return read(key, value, "a list"); }
    const QString &error() const { return m_error; }

private:
    // An absent member returns true and leaves *value untouched, which is how the defaults set
    // before reading survive. A present member of the wrong kind records the key and fails.
    template<class T> bool read(const char *key, T *value, const char *kind)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (convert(v, value))
            return true;
        m_error = QStringLiteral("\"%1\" is not %2").arg(QLatin1String(key), QLatin1String(kind));
        return false;
    }
    static bool convert(const QJsonValue &v, QString *value)
    {
        if (!v.isString())
            return false;
        *value = v.toString();
        return true;
    }
    static bool convert(const QJsonValue &v, bool *value)
    {
        if (!v.isBool())
            return false;
        *value = v.toBool();
        return true;
    }
    static bool convert(const QJsonValue &v, qint32 *value)
    {
        // The 0.5 default is not whole, so a non-number fails even before isDouble is checked.
        // Example: 3.0 gives 3, while 2.5 and 3000000000 (above the qint32 maximum) are rejected.
        const double d = v.toDouble(0.5);
        if (!v.isDouble() || d != std::trunc(d) || d < std::numeric_limits<qint32>::min()
            || d > std::numeric_limits<qint32>::max())
            return false;
        *value = qint32(d);
        return true;
    }
    static bool convert(const QJsonValue &v, QJsonArray *value)
    {
        if (!v.isArray())
            return false;
        *value = v.toArray();
        return true;
    }

    const QJsonObject &m_object;
    QString m_error;
};

std::optional<LibraryConfig> fromJson(const QJsonValue &value, QString *error)
{
    if (!value.isObject()) {
        setError(error, QStringLiteral("not an object"));
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    Members m(o);
    LibraryConfig lib;
    QString dialect;
    QJsonArray properties;
    // The && chain stops at the first bad member, so m.error() names exactly that one and later
    // members stay unread.
    const bool read = m.text("name", &lib.name) && m.text("file", &lib.file)
        && m.whole("engineCode", &lib.engineCode) && m.text("dialect", &dialect)
        && m.text("owner", &lib.owner) && m.text("databaseName", &lib.databaseName)
        && m.text("userId", &lib.userId) && m.text("primaryGroup", &lib.primaryGroup)
        && m.flag("primary", &lib.primary) && m.flag("quotedIdentifier", &lib.quotedIdentifier)
        && m.list("properties", &properties);
    if (!read) {
        setError(error, m.error());
        return std::nullopt;
    }
    if (lib.name.isEmpty() || lib.file.isEmpty()) {
        setError(error, QStringLiteral("no name or no file"));
        return std::nullopt;
    }
    // A valid named dialect wins. With no name given, the one the engine code implies is used. A
    // name SQLite-side unknown, or no name with engine code 0, is an error. Example: "" with code
    // 6 gives Sybase; "db2" with code 1 fails, because the name is not empty.
    if (const auto d = dialectFromName(dialect)) {
        lib.dialect = *d;
    } else if (const auto implied = dialectForEngine(lib.engineCode);
               implied && dialect.isEmpty()) {
        lib.dialect = *implied;
    } else {
        setError(error, QStringLiteral("no valid dialect"));
        return std::nullopt;
    }
    // Only an absent databaseName takes the library name; one written as an empty text stays
    // empty.
    if (!o.contains(QLatin1String("databaseName")))
        lib.databaseName = lib.name;
    for (const QJsonValue &v : properties) {
        // A non-object entry reads as an empty object here; the isObject test just below rejects
        // it.
        const QJsonObject p = v.toObject();
        const QJsonValue name = p.value(QStringLiteral("name"));
        if (!v.isObject() || !name.isString() || name.toString().isEmpty()) {
            setError(error, QStringLiteral("a property without a name"));
            return std::nullopt;
        }
        lib.properties.append({ name.toString(), p.value(QStringLiteral("value")).toVariant() });
    }
    return lib;
}

} // namespace

// The first property matching without regard to case is overwritten and keeps its stored spelling;
// a new name goes to the end, so the configured order holds.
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

// SqlServer, and any value outside the three cases, falls through to "sqlserver".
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
    // Matching ignores case, so "Oracle" and "ORACLE" both read; an empty or unknown name gives
    // nothing.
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
    // The default case covers 1, any other positive code and negative codes alike.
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
{
}

std::optional<Installation> Installation::load(const QString &folder, QString *error)
{
    const QString path = QDir(folder).filePath(QLatin1String(installationFileName));
    QFile file(path);
    // Checked before reading, so a missing installation gets the DM_HOME hint rather than a read
    // error; readRegularFile then reports a non-regular or oversized file itself.
    if (!QFileInfo(folder).isDir() || !file.exists()) {
        setError(error,
            QStringLiteral("No DM installation at %1 (no %2; set DM_HOME to the "
                           "installation folder)")
                .arg(folder, QLatin1String(installationFileName)));
        return std::nullopt;
    }
    // Far more than any installation's libraries need.
    constexpr qint64 maxBytes = 16 * 1024 * 1024;
    const std::optional<QByteArray> content = readRegularFile(path, maxBytes, error);
    if (!content)
        return std::nullopt;
    const auto damaged = [&](const QString &what) {
        setError(
            error, QStringLiteral("The DM installation file %1 is damaged: %2").arg(path, what));
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(*content, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return damaged(
            QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    if (!doc.isObject())
        return damaged(QStringLiteral("it does not hold an object"));
    Installation inst(folder);
    const QJsonObject root = doc.object();
    Members m(root);
    QJsonArray libraries;
    // Both members may be absent: no libraries gives an empty installation, and no currentLibrary
    // leaves it empty.
    if (!m.list("libraries", &libraries) || !m.text("currentLibrary", &inst.m_currentLibrary))
        return damaged(m.error());
    for (qsizetype i = 0; i < libraries.size(); ++i) {
        QString reason;
        auto lib = fromJson(libraries.at(i), &reason);
        if (!lib)
            return damaged(QStringLiteral("library %1: %2").arg(i + 1).arg(reason));
        // The look-up ignores case, so "Main" and "MAIN" count as the same library listed twice.
        if (inst.library(lib->name))
            return damaged(QStringLiteral("the library %1 is listed twice").arg(lib->name));
        inst.m_libraries.append(*lib);
    }
    return inst;
}

bool Installation::save(QString *error) const
{
    // The folder is made first, so saving into a new installation folder works; QSaveFile then
    // writes a temporary file and commit() puts it in place.
    if (!makeFolder(m_folder, error))
        return false;
    QJsonArray libraries;
    for (const LibraryConfig &lib : m_libraries)
        libraries.append(toJson(lib));
    const QJsonObject root { { QStringLiteral("currentLibrary"), m_currentLibrary },
        { QStringLiteral("libraries"), libraries } };
    QSaveFile file(QDir(m_folder).filePath(QLatin1String(installationFileName)));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        setError(
            error, QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
        return false;
    }
    return true;
}

// The pointer refers into m_libraries and stops being valid once that list changes.
const LibraryConfig *Installation::library(const QString &name) const
{
    for (const LibraryConfig &lib : m_libraries)
        if (lib.name.compare(name, Qt::CaseInsensitive) == 0)
            return &lib;
    return nullptr;
}

QString Installation::libraryPath(const LibraryConfig &library) const
{
    // A relative file name resolves against the installation folder; an absolute one is returned
    // as it is.
    return QDir(m_folder).absoluteFilePath(library.file);
}

InstallationLock::InstallationLock(const QString &folder)
    : m_folder(folder)
    , m_file(QDir(folder).filePath(QLatin1String(installationLockName)))
{
    // A command may hold the lock for as long as it runs: only the lock of a process that has
    // ended is stale.
    m_file.setStaleLockTime(0);
}

bool InstallationLock::lock(QString *error, int timeoutMs)
{
    if (!makeFolder(m_folder, error))
        return false;
    // tryLock waits up to timeoutMs, two minutes by default, before giving up.
    if (m_file.tryLock(timeoutMs))
        return true;
    // LockFailedError means another process holds the lock, so its details are read from the lock
    // file for the message. Any other error is reported as the lock file being unwritable.
    if (m_file.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, application;
        m_file.getLockInfo(&pid, &host, &application);
        setError(error,
            QStringLiteral("The DM installation at %1 is being changed by another "
                           "process (%2, process %3 on %4); try again when it has "
                           "ended")
                .arg(m_folder, application)
                .arg(pid)
                .arg(host));
    } else {
        setError(error,
            QStringLiteral("Cannot lock the DM installation at %1: cannot write %2")
                .arg(m_folder, m_file.fileName()));
    }
    return false;
}

} // namespace dm
