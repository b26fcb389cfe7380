#include "app/services/AbstractEventLogger.h"

#include "app/services/HolOptions.h"

#include <QDateTime>
#include <QUuid>

#include <atomic>

namespace {

std::atomic<AbstractEventLogger *> testLogger{nullptr};

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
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
    event.data = data;
    event.datetime = QDateTime::currentDateTime().toString(Qt::ISODate);
    event.clientID = mClientID;
    event.sessionID = mSessionID;
    insertEvents({event});
}

AbstractEventLogger &SQLITEEventLogger::instance()
{
    if (AbstractEventLogger *installed = testLogger.load())
        return *installed;
    static SQLITEEventLogger logger;
    return logger;
}

void SQLITEEventLogger::setInstanceForTesting(AbstractEventLogger *logger)
{
    testLogger.store(logger);
}

void SQLITEEventLogger::insertEvents(const QVector<Event> &)
{
}

qint32 SQLITEEventLogger::countEvents()
{
    return 0;
}

QVector<AbstractEventLogger::Event> SQLITEEventLogger::readEvents()
{
    return {};
}

bool SQLITEEventLogger::deleteEvents(const QVector<Event> &)
{
    return false;
}
