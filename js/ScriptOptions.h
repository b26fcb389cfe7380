#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

#include <optional>

namespace Holmvaren::js {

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
    // TypeError "'key' is not a number"; RangeError "'key' must be finite"
    // and "'key' must be at least minimum".
    void read(const QString &key, std::optional<double> &value, double minimum);

    // TypeError "'key' is not a number"; RangeError "'key' must be in range
    // [minimum, maximum]" for a number outside it or NaN.
    void readInRange(const QString &key, std::optional<double> &value, double minimum, double maximum);

    bool ok() const { return mOk; }

private:
    // The value of key, or nothing after an earlier error.
    std::optional<QJSValue> take(const QString &key) const;
    void refuse(QJSValue::ErrorType type, const QString &message);

    const QObject *mMethod;
    QJSValue mOptions;
    bool mOk = true;
};

} // namespace Holmvaren::js
