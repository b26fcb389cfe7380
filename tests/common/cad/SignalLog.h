#pragma once

#include <QByteArray>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>

#include <ostream>
#include <vector>

// Lets GoogleTest print strings and string lists of the CAD tests readably.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace cadtest {

// Records the signals of watched objects in emission order, as "name" or
// "name(arg,arg)". Arguments of type bool, int-based enums, double, snap-mode
// lists, info pointers ("data"/"null") and cursors (shape) are written out.
class SignalLog : public QObject
{
public:
    // Watches every signal sender's own class declares, or only the one named.
    void watch(QObject *sender, const QByteArray &onlySignal = {});

    QStringList entries;
    // Entries with this name (without arguments), in order.
    QStringList named(const QString &name) const;
    int count(const QString &name) const { return named(name).size(); }

    int qt_metacall(QMetaObject::Call call, int id, void **args) override;

private:
    std::vector<QMetaMethod> mSignals;
};

} // namespace cadtest
