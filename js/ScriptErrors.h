#pragma once

#include "core/tr_exception.h"

#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

// Raising script errors from the methods that scripts call. The engine only
// records the error; the script sees it thrown once the method returns.
namespace Holmvaren::js {

inline const QString kNoLongerValid = QStringLiteral("This object is no longer referencing valid C++ object");

// Raises an error of the type with message in the engine of object (a
// wrapped object); returns undefined.
inline QJSValue raise(const QObject *object, QJSValue::ErrorType type, const QString &message)
{
    if (QJSEngine *engine = qjsEngine(object))
        engine->throwError(type, message);
    return QJSValue();
}

// Runs body; a std::exception becomes a script Error with its text (a
// tr_exception with its translated text, not its key), anything else an
// Error "Unknown error", so no exception unwinds through the script engine. Returns body's result, or a default value after an error.
template <typename Body>
auto guarded(const QObject *object, Body &&body) -> decltype(body())
{
    using Result = decltype(body());
    QString message;
    try {
        return std::forward<Body>(body)();
    } catch (const tr_exception &e) {
        message = e.translated();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    raise(object, QJSValue::GenericError, message);
    if constexpr (!std::is_void_v<Result>)
        return Result();
}

} // namespace Holmvaren::js
