#include "app/services/AbstractEventLogger.h"

#include "app/services/HolOptions.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// "Cannot read /home/ann/site/a.Kvp" becomes "Cannot read a.Kvp"; also
// file:// addresses and paths in quotes or brackets.
QString withoutFolders(QString text)
{
    static const QRegularExpression absolutePath(
        QStringLiteral(R"((?:file://)?(?<![^\s"'(\[=:/])/(?:[^\s/"')\]]+/)*([^\s/"')\]]+))"));
    // Quoted paths may hold blanks.
    static const QRegularExpression quotedPath(QStringLiteral(R"((["'])(?:file://)?/(?:[^"'\n]*/)?([^/"'\n]+)\1)"));
    text.replace(quotedPath, QStringLiteral("\\1\\2\\1"));
    return text.replace(absolutePath, QStringLiteral("\\1"));
}

QVariant withoutFolders(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString:
        return withoutFolders(value.toString());
    case QMetaType::QStringList: {
        QStringList list = value.toStringList();
        for (QString &text : list)
            text = withoutFolders(text);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = withoutFolders(item);
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (QVariant &item : map)
            item = withoutFolders(item);
        return map;
    }
    default:
        return value;
    }
}

} // namespace

AbstractEventLogger::AbstractEventLogger()
    : mClientID(HolOptions::instance().clientId)
    , mSessionID(newUuid())
{
}

AbstractEventLogger::~AbstractEventLogger() = default;

void AbstractEventLogger::logEvent(const QString &name, const QVariantMap &data)
{
    record(0, name, data);
}

void AbstractEventLogger::logNotice(const QString &name, const QVariantMap &data)
{
    record(1, name, data);
}

void AbstractEventLogger::record(qint32 type, const QString &name, const QVariantMap &data)
{
    if (!HolOptions::instance().usageReporting)
        return;
    Event event;
    event.uuid = newUuid();
    event.type = type;
    event.name = name;
    event.data = type == 1 ? withoutFolders(QVariant(data)).toMap() : data;
    event.datetime = QDateTime::currentDateTime().toString(Qt::ISODate);
    event.clientID = mClientID;
    event.sessionID = mSessionID;
    insertEvents({event});
}

