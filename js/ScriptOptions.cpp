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

std::optional<double> ScriptOptions::takeNumber(const QString &key)
{
    const std::optional<QJSValue> given = take(key);
    if (!given)
        return std::nullopt;
    if (!given->isNumber()) {
        refuse(QJSValue::TypeError, QStringLiteral("'%1' is not a number").arg(key));
        return std::nullopt;
    }
    return given->toNumber();
}

void ScriptOptions::read(const QString &key, std::optional<double> &value, NumberBounds bounds)
{
    const std::optional<double> given = takeNumber(key);
    if (!given)
        return;
    const double number = *given;
    if (!std::isfinite(number))
        return refuse(QJSValue::RangeError, QStringLiteral("'%1' must be finite").arg(key));
    if (bounds.minimumIncluded && number < bounds.minimum)
        return refuse(QJSValue::RangeError, QStringLiteral("'%1' must be at least %2").arg(key).arg(bounds.minimum));
    if (!bounds.minimumIncluded && number <= bounds.minimum)
        return refuse(QJSValue::RangeError,
                      QStringLiteral("'%1' must be greater than %2").arg(key).arg(bounds.minimum));
    if (number > bounds.maximum)
        return refuse(QJSValue::RangeError,
                      QStringLiteral("'%1' must be at most %2").arg(key).arg(bounds.maximum, 0, 'f', 0));
    value = number;
}

void ScriptOptions::read(const QString &key, std::optional<int> &value, const QMetaEnum &enumeration)
{
    const std::optional<QJSValue> given = take(key);
    if (!given)
        return;
    // NaN and the infinities have no integer part (toInt would make them 0).
    const bool finite = given->isNumber() && std::isfinite(given->toNumber());
    if (!finite || !enumeration.valueToKey(given->toInt()))
        return refuse(QJSValue::TypeError,
                      QStringLiteral("'%1' is not a %2").arg(key, QString::fromLatin1(enumeration.name())));
    value = given->toInt();
}

void ScriptOptions::require(const QString &key, double &value, NumberBounds bounds)
{
    if (!mOk)
        return;
    std::optional<double> given;
    read(key, given, bounds);
    if (!mOk)
        return;
    if (!given)
        return refuse(QJSValue::TypeError, QStringLiteral("'%1' is not a number").arg(key));
    value = *given;
}

void ScriptOptions::readInRange(const QString &key, std::optional<double> &value, double minimum, double maximum)
{
    const std::optional<double> given = takeNumber(key);
    if (!given)
        return;
    const double number = *given;
    if (!(number >= minimum && number <= maximum))
        return refuse(QJSValue::RangeError,
                      QStringLiteral("'%1' must be in range [%2, %3]").arg(key).arg(minimum).arg(maximum));
    value = number;
}

} // namespace Holmvaren::js
