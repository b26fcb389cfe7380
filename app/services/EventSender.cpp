#include "app/services/EventSender.h"

#include "app/services/AbstractEventLogger.h"
#include "app/services/HolOptions.h"
#include "app/services/SupervisorService.h"

#include <QTimer>

EventSender::EventSender(QObject *parent, AbstractEventLogger *logger, SupervisorService *service, int intervalMs)
    : QObject(parent)
    , mLogger(logger ? logger : &SQLITEEventLogger::instance())
    , mService(service ? service : &SupervisorService::instance())
    , mTimer(new QTimer(this))
{
    mTimer->setSingleShot(true);
    mTimer->setInterval(intervalMs);
    connect(mTimer, &QTimer::timeout, this, [this] { sendEvents(kBatchSize); });
    sendEvents(kBatchSize);
}

EventSender &EventSender::instance()
{
    static EventSender *sender = new EventSender;
    return *sender;
}

bool EventSender::isWaiting() const
{
    return mTimer->isActive();
}

void EventSender::wait()
{
    mTimer->start();
}

void EventSender::sendEvents(int batchSize)
{
    const QVector<AbstractEventLogger::Event> stored = mLogger->readEvents();
    if (!HolOptions::instance().usageReporting) {
        // Withdrawn consent removes what waited.
        mLogger->deleteEvents(stored);
        wait();
        return;
    }
    const QVector<AbstractEventLogger::Event> batch = stored.mid(0, qMax(batchSize, 0));
    if (batch.isEmpty()) {
        wait();
        return;
    }
    Promise *promise = mService->postEvents(batch);
    connect(promise, &Promise::completedData, promise, [this, batch] {
        if (mLogger->deleteEvents(batch))
            sendEvents(kBatchSize);
        else
            wait(); // posting the same batch again at once would loop
    });
    connect(promise, QOverload<QString, QVariant>::of(&Promise::error), promise,
            [this, batchSize](const QString &, const QVariant &value) {
                bool isNumber = false;
                if (value.toInt(&isNumber) == 413 && isNumber)
                    sendEvents(batchSize / 2);
                else
                    wait();
            });
}
