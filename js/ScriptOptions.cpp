#include "js/ScriptOptions.h"

#include "js/ScriptErrors.h"

#include <cmath>

namespace Holmvaren::js {

std::optional<QJSValue> ScriptOptions::take(const QString &key) const
{
    if (!mOk || !mOptions.isObject())
        return std::nullopt;
    QJSValue value = mOptions.property(key);
    if (value.isUndefined())
        return std::nullopt;
    return value;
}

void ScriptOptions::refuse(QJSValue::ErrorType type, const QString &message)
{
    raise(mMethod, type, message);
    mOk = false;
}

void ScriptOptions::read(const QString &key, std::optional<bool> &value)
{
    const std::optional<QJSValue> given = take(key);
    if (!given)
        return;
    if (!given->isBool())
        return refuse(QJSValue::TypeError, QStringLiteral("'%1' is not a boolean").arg(key));
    value = given->toBool();
}

std::optional<double> ScriptOptions::takeFinite(const QString &key)
{
    const std::optional<QJSValue> given = take(key);
    if (!given)
        return std::nullopt;
    if (!given->isNumber()) {
        refuse(QJSValue::TypeError, QStringLiteral("'%1' is not a number").arg(key));
        return std::nullopt;
    }
    const double number = given->toNumber();
    if (!std::isfinite(number)) {
        refuse(QJSValue::RangeError, QStringLiteral("'%1' must be finite").arg(key));
        return std::nullopt;
    }
    return number;
}

void ScriptOptions::read(const QString &key, std::optional<double> &value, double minimum)
{
    const std::optional<double> number = takeFinite(key);
    if (!number)
        return;
    if (*number < minimum)
        return refuse(QJSValue::RangeError, QStringLiteral("'%1' must be at least %2").arg(key).arg(minimum));
    value = number;
}

void ScriptOptions::readPositive(const QString &key, std::optional<double> &value)
{
    const std::optional<double> number = takeFinite(key);
    if (!number)
        return;
    if (*number <= 0.0)
        return refuse(QJSValue::RangeError, QStringLiteral("'%1' must be greater than 0").arg(key));
    value = number;
}

void ScriptOptions::readEnum(const QString &key, std::optional<int> &value, const QMetaEnum &enumeration,
                             const QString &typeName)
{
    const std::optional<QJSValue> given = take(key);
    if (!given)
        return;
    const double number = given->isNumber() ? given->toNumber() : std::nan("");
    const int integer = std::isfinite(number) ? given->toInt() : 0;
    if (!std::isfinite(number) || !enumeration.valueToKey(integer))
        return refuse(QJSValue::TypeError, QStringLiteral("'%1' is not a %2").arg(key, typeName));
    value = integer;
}

} // namespace Holmvaren::js
