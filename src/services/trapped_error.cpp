/*
 * Turns the exception being handled into an ErrorInfo, and builds the fixed not-set error.
 * TrappedError rethrows with a bare throw, so it has to be called inside a catch handler; outside
 * one it ends the program through std::terminate.
 */
#include "services/trapped_error.h"

#include "dm/dm_object.h"

#include <exception>

namespace tarnwell {

namespace {

constexpr qint32 kObjectNotSet = 91;
constexpr qint32 kUnspecifiedFailure = qint32(0x80004005);

} // namespace

ErrorInfo TrappedError()
{
    try {
        throw;
    } catch (const dm::DMError &e) {
        return { e.number(), e.source(), e.description() };
    } catch (const std::exception &e) {
        return { kUnspecifiedFailure, QString(), QString::fromLocal8Bit(e.what()) };
    } catch (...) {
        return {};
    }
}

ErrorInfo ObjectNotSetError(const QString &source)
{
    return { kObjectNotSet, source, QStringLiteral("Object variable not set") };
}

} // namespace tarnwell
