#include "app/services/Promise.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// What a promise reported, in order.
struct Trace
{
    explicit Trace(Promise *promise)
    {
        QObject::connect(promise, &Promise::progress, [this](qint64 d, qint64 t) { log << QStringLiteral("p %1/%2").arg(d).arg(t); });
        QObject::connect(promise, &Promise::completedData, [this](const QVariant &v) {
            data = v;
            log << QStringLiteral("data");
        });
        QObject::connect(promise, QOverload<QString, QVariant>::of(&Promise::error),
                         [this](const QString &m, const QVariant &v) {
                             log << QStringLiteral("error %1").arg(m);
                             errorValue = v;
                         });
        QObject::connect(promise, &Promise::finished, [this] { log << QStringLiteral("finished"); });
    }
    QStringList log;
    QVariant data;
    QVariant errorValue;
};

void turnEventLoop()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Promise, FinishedFollowsTheOutcomeAndThePromiseGoes)
{
    auto *promise = new Promise;
    QPointer<Promise> alive(promise);
    Trace trace(promise);
    promise->resolve(7);
    promise->reject(QStringLiteral("late"));
    EXPECT_EQ(trace.log, QStringList({"data", "finished"}));
    EXPECT_EQ(trace.data.toInt(), 7);
    turnEventLoop();
    EXPECT_TRUE(alive.isNull());
}

TEST(Promise, ThenMapsDataAndPassesErrorsAndProgress)
{
    auto *source = new Promise;
    Trace trace(source->then([](const QVariant &v) { return v.toInt() * 2; }));
    emit source->progress(3, 10);
    source->resolve(21);
    EXPECT_EQ(trace.log, QStringList({"p 3/10", "data", "finished"}));
    EXPECT_EQ(trace.data.toInt(), 42);

    auto *failing = new Promise;
    Trace failed(failing->then([](const QVariant &v) { return v; }));
    failing->reject(QStringLiteral("no route"), 404);
    EXPECT_EQ(failed.log, QStringList({"error no route", "finished"}));
    EXPECT_EQ(failed.errorValue.toInt(), 404);

    auto *throwing = new Promise;
    Trace thrown(throwing->then([](const QVariant &) -> QVariant { throw std::runtime_error("bad reply"); }));
    throwing->resolve(1);
    EXPECT_EQ(thrown.log, QStringList({"error bad reply", "finished"}));
    EXPECT_FALSE(thrown.errorValue.isValid());
    turnEventLoop();
}

TEST(Promise, RecoverTurnsErrorsIntoData)
{
    auto *source = new Promise;
    Trace trace(source->recover([](const QString &m, const QVariant &v) { return QStringLiteral("%1:%2").arg(m).arg(v.toInt()); }));
    source->reject(QStringLiteral("gone"), 410);
    EXPECT_EQ(trace.log, QStringList({"data", "finished"}));
    EXPECT_EQ(trace.data.toString(), QStringLiteral("gone:410"));

    auto *fine = new Promise;
    Trace passed(fine->recover([](const QString &, const QVariant &) { return QVariant(); }));
    fine->resolve(5);
    EXPECT_EQ(passed.data.toInt(), 5);

    auto *throwing = new Promise;
    Trace thrown(throwing->recover([](const QString &, const QVariant &) -> QVariant { throw std::runtime_error("still bad"); }));
    throwing->reject(QStringLiteral("x"));
    EXPECT_EQ(thrown.log, QStringList({"error still bad", "finished"}));
    turnEventLoop();
}

TEST(Promise, AllReportsCountsThenTheFirstError)
{
    auto *first = new Promise;
    auto *second = new Promise;
    Trace trace(Promise::All({first, second}));
    first->reject(QStringLiteral("first"), QStringLiteral("a.gsb"));
    second->resolve(2);
    EXPECT_EQ(trace.log, QStringList({"p 0/2", "p 1/2", "error first", "finished"}));
    EXPECT_EQ(trace.errorValue.toString(), QStringLiteral("a.gsb"));
    turnEventLoop();
}

TEST(Promise, AllCollectsDataInMemberOrderAndSumsBytes)
{
    auto *first = new Promise;
    auto *second = new Promise;
    Trace trace(Promise::All({first, second}));
    emit first->progress(10, 100);
    emit second->progress(5, 50);
    emit first->progress(60, 100);
    second->resolve(QStringLiteral("b"));
    first->resolve(QStringLiteral("a"));
    EXPECT_EQ(trace.log, QStringList({"p 10/100", "p 15/150", "p 65/150", "p 1/2", "p 2/2", "data", "finished"}));
    EXPECT_EQ(trace.data.toList(), QVariantList({"a", "b"}));
    turnEventLoop();
}

TEST(Promise, AllOverNothingCompletesOnTheNextTurn)
{
    Promise *all = Promise::All({});
    Trace trace(all);
    EXPECT_TRUE(trace.log.isEmpty());
    turnEventLoop();
    EXPECT_EQ(trace.log, QStringList({"data", "finished"}));
    EXPECT_TRUE(trace.data.toList().isEmpty());
    EXPECT_EQ(trace.data.userType(), QMetaType::QVariantList);
    turnEventLoop();
}

} // namespace
