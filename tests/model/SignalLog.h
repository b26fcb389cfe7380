#pragma once

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace korvenda::test {

// Records every signal of one sender in emission order, as its name, with
// "(true)" or "(false)" appended for a signal whose first parameter is a
// bool. Connects like QSignalSpy does, so no signal needs naming.
class SignalLog : public QObject
{
public:
    explicit SignalLog(QObject *sender)
    {
        const QMetaObject *meta = sender->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal || (method.attributes() & QMetaMethod::Cloned))
                continue;
            QMetaObject::connect(sender, i, this, QObject::staticMetaObject.methodCount(), Qt::DirectConnection);
        }
    }

    int qt_metacall(QMetaObject::Call call, int id, void **args) override
    {
        id = QObject::qt_metacall(call, id, args);
        if (id < 0)
            return id;
        if (call == QMetaObject::InvokeMetaMethod && id == 0)
            record(args);
        return -1;
    }

    QStringList entries;

private:
    void record(void **args)
    {
        const QMetaMethod method = sender()->metaObject()->method(senderSignalIndex());
        QString entry = QString::fromLatin1(method.name());
        if (method.parameterCount() > 0 && method.parameterType(0) == QMetaType::Bool)
            entry += *static_cast<bool *>(args[1]) ? QStringLiteral("(true)") : QStringLiteral("(false)");
        entries << entry;
    }
};

} // namespace korvenda::test
