#pragma once

#include "app/services/AbstractEventLogger.h"
#include "app/services/HolOptions.h"

#include <QMutex>
#include <QMutexLocker>

namespace korvenda::test {

// A usage-event log in memory, installed behind SQLITEEventLogger::instance
// with usage reporting switched on for the object's life.
class RecordingEventLogger : public AbstractEventLogger
{
public:
    RecordingEventLogger()
        : mReporting(HolOptions::instance().usageReporting)
    {
        HolOptions::instance().usageReporting = true;
        SQLITEEventLogger::setInstanceForTesting(this);
    }
    ~RecordingEventLogger() override
    {
        SQLITEEventLogger::setInstanceForTesting(nullptr);
        HolOptions::instance().usageReporting = mReporting;
    }

    void insertEvents(const QVector<Event> &events) override
    {
        QMutexLocker lock(&mMutex);
        mEvents += events;
    }
    qint32 countEvents() override
    {
        QMutexLocker lock(&mMutex);
        return mEvents.size();
    }
    QVector<Event> readEvents() override
    {
        QMutexLocker lock(&mMutex);
        return mEvents;
    }
    bool deleteEvents(const QVector<Event> &) override { return false; }
    void clear()
    {
        QMutexLocker lock(&mMutex);
        mEvents.clear();
    }

private:
    bool mReporting;
    QMutex mMutex;
    QVector<Event> mEvents;
};

} // namespace korvenda::test
