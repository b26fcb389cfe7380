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

void ScriptOptions::read(const QString &key, std::optional<double> &value, double minimum)
{
    const std::optional<QJSValue> given = take(key);
    if (!given)
        return;
    if (!given->isNumber())
        return refuse(QJSValue::TypeError, QStringLiteral("'%1' is not a number").arg(key));
    const double number = given->toNumber();
    if (!std::isfinite(number))
        return refuse(QJSValue::RangeError, QStringLiteral("'%1' must be finite").arg(key));
    if (number < minimum)
        return refuse(QJSValue::RangeError, QStringLiteral("'%1' must be at least %2").arg(key).arg(minimum));
    value = number;
}

void ScriptOptions::readInRange(const QString &key, std::optional<double> &value, double minimum, double maximum)
{
    const std::optional<QJSValue> given = take(key);
    if (!given)
        return;
    if (!given->isNumber())
        return refuse(QJSValue::TypeError, QStringLiteral("'%1' is not a number").arg(key));
    const double number = given->toNumber();
    if (!(number >= minimum && number <= maximum))
        return refuse(QJSValue::RangeError,
                      QStringLiteral("'%1' must be in range [%2, %3]").arg(key).arg(minimum).arg(maximum));
    value = number;
}

} // namespace Holmvaren::js
