#pragma once

// The base of the DM platform's COM-like objects, their error and the factory that makes them by
// class name ("DOCSObjects.Application", "PCDClient.PCDSQL", the DM browser and client).

#include <QByteArray>
#include <QString>
#include <exception>
#include <memory>

namespace dm {

class Server;

// Every object the factory makes.
class DMObject {
public:
    virtual ~DMObject() = default;
};

// The error a DM object raises: a number (signed 32-bit, as a caller reads it), the source (the
// raising object's class name) and a description.
class DMError : public std::exception {
public:
    DMError(qint32 number, QString source, QString description);

    qint32 number() const { return m_number; }
    const QString &source() const { return m_source; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    qint32 m_number;
    QString m_source;
    QString m_description;
    QByteArray m_what;
};

// The numbers the DM objects raise or report in DMLastError.
namespace dmerror {
inline constexpr qint32 BadIndex = qint32(0x8002000B); // collection position out of range
inline constexpr qint32 UnknownName = qint32(0x80020006); // no property or column of that name
inline constexpr qint32 TypeMismatch = qint32(0x80020005); // a text where a number is wanted
inline constexpr qint32 ObjectClosed = qint32(0x80040201); // the profile was closed
inline constexpr qint32 UnknownUser = qint32(0x80040202); // AUTHOR_ID/TYPIST_ID not in PEOPLE
inline constexpr qint32 UnknownValue = qint32(0x80040203); // TYPE_ID/APP_ID not in the library
inline constexpr qint32 DuplicateName = qint32(0x80040204); // unique document names violated
inline constexpr qint32 NotSaved = qint32(0x80040205); // the object has no profile yet
inline constexpr qint32 UnknownLibrary = qint32(0x80040206); // library not in REMOTE_LIBRARIES
inline constexpr qint32 NotFound = qint32(0x80040207); // the row behind the object is gone
inline constexpr qint32 Database = qint32(0x80040208); // the library database failed
inline constexpr qint32 Injected = qint32(0x80040299); // a fault a test injected
} // namespace dmerror

// Class names the factory knows.
inline constexpr const char *applicationClass = "DOCSObjects.Application";
inline constexpr const char *sqlClass = "PCDClient.PCDSQL";
inline constexpr const char *browserClass = "DOCSObjects.Browser";
inline constexpr const char *clientClass = "DOCSObjects.Client";

// Creates an object by class name; nothing when the class is unknown, when no DM installation
// exists at $DM_HOME (no DM client installed) or when a test made creation fail. Creating the
// application object logs the session in.
std::shared_ptr<DMObject> createObject(const QString &className);

template<class T> std::shared_ptr<T> createObject(const QString &className)
{
    return std::dynamic_pointer_cast<T>(createObject(className));
}

// Why the last createObject() made nothing: the DM installation at $DM_HOME is missing or damaged
// (the folder or file and what is wrong), the class is unknown, or a test made creation fail.
// Empty after a call that made its object.
QString creationError();

// The DM server the factory's objects talk to: started on first use from the installation at
// $DM_HOME (and again when $DM_HOME names another folder); nullptr when there is none. Tests
// reach the SQL object's fault injection through it.
std::shared_ptr<Server> currentServer();

} // namespace dm
