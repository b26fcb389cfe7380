#pragma once

#include <QJSValue>
#include <QMetaEnum>
#include <QObject>
#include <QString>

#include <limits>
#include <optional>

namespace Holmvaren::js {

// The range a number option must lie in; it must always be finite.
struct NumberBounds
{
    // Any finite number.
    NumberBounds() = default;
    // At least minimum.
    NumberBounds(double minimum) : minimum(minimum) {}
    // Above minimum (greater than, not equal).
    static NumberBounds above(double minimum)
    {
        NumberBounds bounds(minimum);
        bounds.minimumIncluded = false;
        return bounds;
    }

    double minimum = std::numeric_limits<double>::lowest();
    bool minimumIncluded = true;
    double maximum = std::numeric_limits<double>::max();
};

// Reads the options object of a script method key by key. An absent or
// undefined key keeps the default (the optional stays empty); a wrong value
// raises one error naming the key, and every later read then does nothing,
// so a method reads all its keys and checks ok() once before any work.
class ScriptOptions
{
public:
    ScriptOptions(const QObject *method, const QJSValue &options) : mMethod(method), mOptions(options) {}

    // TypeError "'key' is not a boolean".
    void read(const QString &key, std::optional<bool> &value);
    // TypeError "'key' is not a number"; RangeError "'key' must be finite",
    // "'key' must be at least N", "'key' must be greater than N" and
    // "'key' must be at most N".
    void read(const QString &key, std::optional<double> &value, NumberBounds bounds);
    // A finite number whose integer part is a value of enumeration; anything
    // else is the TypeError "'key' is not a <enumeration name>".
    void read(const QString &key, std::optional<int> &value, const QMetaEnum &enumeration);
    // The same for a key the method needs: absent or undefined is the
    // TypeError "'key' is not a number". Leaves value alone after an error.
    void require(const QString &key, double &value, NumberBounds bounds);

    // TypeError "'key' is not a number"; RangeError "'key' must be in range
    // [minimum, maximum]" for a number outside it or NaN.
    void readInRange(const QString &key, std::optional<double> &value, double minimum, double maximum);

    bool ok() const { return mOk; }

private:
    // The value of key, or nothing after an earlier error.
    std::optional<QJSValue> take(const QString &key) const;
    // The number of key; nothing when absent, after an earlier error or after
    // refusing a value that is not a number.
    std::optional<double> takeNumber(const QString &key);
    void refuse(QJSValue::ErrorType type, const QString &message);

    const QObject *mMethod;
    QJSValue mOptions;
    bool mOk = true;
};

} // namespace Holmvaren::js
