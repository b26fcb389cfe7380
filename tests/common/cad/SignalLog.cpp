#include "tests/common/cad/SignalLog.h"

#include "view/cad/ControllerTypes.h"

#include <QCursor>
#include <QMetaMethod>

#include <memory>

namespace cadtest {

namespace {

QString argumentText(const QByteArray &type, const void *arg)
{
    if (type == "bool")
        return *static_cast<const bool *>(arg) ? QStringLiteral("true") : QStringLiteral("false");
    if (type == "int" || type == "Tool" || type == "Snappers::Functions" || type == "cad::Controller::Tool")
        return QString::number(*static_cast<const int *>(arg));
    if (type == "double")
        return QString::number(*static_cast<const double *>(arg));
    if (type == "RenderUtility::SnapModeOptions") {
        QStringList modes;
        for (int mode : *static_cast<const RenderUtility::SnapModeOptions *>(arg))
            modes << QString::number(mode);
        return modes.join(' ');
    }
    if (type == "std::shared_ptr<InfoData::AbstractData>")
        return *static_cast<const std::shared_ptr<InfoData::AbstractData> *>(arg) ? QStringLiteral("data")
                                                                                   : QStringLiteral("null");
    if (type == "QCursor")
        return QString::number(int(static_cast<const QCursor *>(arg)->shape()));
    return QStringLiteral("?");
}

} // namespace

void SignalLog::watch(QObject *sender, const QByteArray &onlySignal)
{
    const QMetaObject *meta = sender->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // A signal with default arguments has clones; its emission reaches them too.
        if (method.methodType() != QMetaMethod::Signal || (method.attributes() & QMetaMethod::Cloned)
            || (!onlySignal.isEmpty() && method.name() != onlySignal))
            continue;
        // As QSignalSpy does: slot indices past QObject's own methods land in qt_metacall.
        QMetaObject::connect(sender, i, this, QObject::staticMetaObject.methodCount() + int(mSignals.size()),
                             Qt::DirectConnection);
        mSignals.push_back(method);
    }
}

QStringList SignalLog::named(const QString &name) const
{
    QStringList found;
    for (const QString &entry : entries)
        if (entry == name || entry.startsWith(name + '('))
            found << entry;
    return found;
}

int SignalLog::qt_metacall(QMetaObject::Call call, int id, void **args)
{
    id = QObject::qt_metacall(call, id, args);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod)
        return id;
    if (id < int(mSignals.size())) {
        const QMetaMethod &method = mSignals[id];
        QString entry = QString::fromLatin1(method.name());
        const QList<QByteArray> types = method.parameterTypes();
        if (!types.isEmpty()) {
            QStringList texts;
            for (int i = 0; i < types.size(); ++i)
                texts << argumentText(types[i], args[i + 1]);
            entry += '(' + texts.join(',') + ')';
        }
        entries << entry;
    }
    return -1;
}

} // namespace cadtest
