#include "app/services/EventSender.h"
#include "app/services/HolOptions.h"
#include "app/services/ServiceUrls.h"
#include "app/services/SupervisorService.h"
#include "tests/common/FakeHttpService.h"
#include "tests/common/GuardNetworkAccessManager.h"
#include "tests/common/TestHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <gtest/gtest.h>

using namespace korvenda::test;

namespace {

// A log whose deletes can be made to fail.
class TestLog : public SQLITEEventLogger
{
public:
    bool failDeletes = false;
    bool deleteEvents(const QVector<Event> &events) override
    {
        return !failDeletes && SQLITEEventLogger::deleteEvents(events);
    }
};

class Sender : public ::testing::Test
{
protected:
    Sender()
        : mReporting(HolOptions::instance().usageReporting)
    {
        HolOptions::instance().usageReporting = true;
        SupervisorService::setManagerFactory([](QObject *parent) { return new GuardNetworkAccessManager(parent); });
        QSettings().setValue(QLatin1String(ServiceUrls::kServiceBaseUrlKey), fake.baseUrl().toString());
        log.setDatabasePath(dir.filePath(QStringLiteral("event_log.db")));
    }
    ~Sender() override
    {
        HolOptions::instance().usageReporting = mReporting;
        QSettings().remove(QLatin1String(ServiceUrls::kServiceBaseUrlKey));
    }

    void store(int count)
    {
        QVector<AbstractEventLogger::Event> events;
        for (int i = 0; i < count; ++i) {
            AbstractEventLogger::Event event;
            event.uuid = QStringLiteral("e%1").arg(i);
            event.name = QStringLiteral("loadProject");
            events << event;
        }
        log.insertEvents(events);
    }

    // Accepts batches of at most limit events, answers 413 above.
    void acceptUpTo(int limit)
    {
        fake.route("POST", "/events", [limit](const FakeRequest &request) {
            const int size = QJsonDocument::fromJson(request.body).array().size();
            return size > limit ? FakeResponse::json("{}", 413) : FakeResponse::json("{}");
        });
    }

    QList<int> batchSizes() const
    {
        QList<int> sizes;
        for (const FakeRequest &request : fake.requests())
            sizes << QJsonDocument::fromJson(request.body).array().size();
        return sizes;
    }

    // Runs the event loop until the sender waits for its timer.
    void runUntilWaiting(EventSender &sender)
    {
        QElapsedTimer clock;
        clock.start();
        while (!sender.isWaiting() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(sender.isWaiting()) << "the sender never settled";
    }

    TempDir dir;
    FakeHttpService fake;
    TestLog log;
    SupervisorService service;

private:
    bool mReporting;
};

TEST_F(Sender, SendsEverythingInBatchesThenWaits)
{
    acceptUpTo(1000);
    store(450);
    EventSender sender(nullptr, &log, &service, 3600000);
    runUntilWaiting(sender);
    EXPECT_EQ(batchSizes(), QList<int>({200, 200, 50}));
    EXPECT_EQ(log.countEvents(), 0);
}

TEST_F(Sender, HalvesBatchesTheServiceFindsTooLarge)
{
    acceptUpTo(60);
    store(450);
    EventSender sender(nullptr, &log, &service, 3600000);
    runUntilWaiting(sender);
    // 200 and 100 refused, 50 taken; the next pass starts at 200 again.
    EXPECT_EQ(batchSizes().mid(0, 6), QList<int>({200, 100, 50, 200, 100, 50}));
    EXPECT_EQ(log.countEvents(), 0);
}

TEST_F(Sender, WithdrawnConsentEmptiesTheLogAndSendsNothing)
{
    acceptUpTo(1000);
    store(1000);
    HolOptions::instance().usageReporting = false;
    EventSender sender(nullptr, &log, &service, 3600000);
    runUntilWaiting(sender);
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_EQ(log.countEvents(), 0);
}

TEST_F(Sender, FailuresWaitForTheTimer)
{
    // A failed delete: the same batch is not posted again before the timer.
    acceptUpTo(1000);
    store(10);
    log.failDeletes = true;
    {
        EventSender sender(nullptr, &log, &service, 3600000);
        runUntilWaiting(sender);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
        EXPECT_EQ(batchSizes(), QList<int>({10}));
    }
    // A service error other than 413, then the timer's next pass sends.
    fake.route("POST", "/events", [](const FakeRequest &) { return FakeResponse::json("{}", 500); });
    log.failDeletes = false;
    EventSender sender(nullptr, &log, &service, 300);
    runUntilWaiting(sender);
    EXPECT_EQ(fake.requests().size(), 2);
    acceptUpTo(1000);
    QElapsedTimer clock;
    clock.start();
    while (log.countEvents() != 0 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(log.countEvents(), 0);
    EXPECT_GE(fake.requests().size(), 3);
}

} // namespace
