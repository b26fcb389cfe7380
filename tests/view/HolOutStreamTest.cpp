#include "tests/common/gui/GuiTestHelpers.h"
#include "view/HolOutStream.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace korvenda::test;

TEST(HolOutStream, RunControlStates)
{
    HolOutStream stream;
    EXPECT_FALSE(stream.isPaused());
    EXPECT_FALSE(stream.isHalted());
    stream.waitIfPaused(); // running: returns at once

    for (const bool byStop : {false, true}) {
        SCOPED_TRACE(byStop ? "released by stop" : "released by resume");
        HolOutStream run;
        run.pause();
        EXPECT_TRUE(run.isPaused());
        std::atomic<bool> released{false};
        std::thread worker([&] {
            run.waitIfPaused();
            released = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(released.load()) << "waitIfPaused returned while paused";
        if (byStop)
            run.stop();
        else
            run.resume();
        worker.join();
        EXPECT_TRUE(released.load());
        EXPECT_EQ(run.isHalted(), byStop);
        EXPECT_EQ(run.isPaused(), byStop) << "stop leaves the paused flag";
        if (byStop) {
            try {
                run.approximator().checkPoint();
                ADD_FAILURE() << "a halted run passed a check point";
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "Process stopped by user");
            }
        }
    }
}

TEST(HolOutStream, CastsOfTheRoot)
{
    HolOutStream stream;
    auto first = stream.approximator().asStepper(10);
    auto second = stream.approximator().asStepper(99);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->total(), 10u);
    try {
        stream.approximator().asMain(2);
        ADD_FAILURE() << "a second kind of cast passed";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Approximator mutliple cast");
    }
}

TEST(HolOutStream, ReportsOfTheTreeArriveQueuedOnTheStream)
{
    HolOutStream stream;
    QSignalSpy progress(&stream, &HolOutStream::progressChange);
    QSignalSpy out(&stream, &HolOutStream::streamOut);
    QSignalSpy err(&stream, &HolOutStream::streamErr);
    std::thread worker([&] {
        auto stepper = stream.approximator().asStepper(4);
        emit stream.approximator().statusChanged(false, QStringLiteral("reading"));
        emit stream.approximator().statusChanged(true, QStringLiteral("broken"));
        stepper->step(4);
    });
    worker.join();
    EXPECT_TRUE(progress.isEmpty()) << "reports must hop to the GUI thread";
    EXPECT_TRUE(waitUntil([&] { return !progress.isEmpty() && !out.isEmpty() && !err.isEmpty(); }));
    EXPECT_DOUBLE_EQ(progress.last().at(0).toDouble(), 1.0);
    EXPECT_EQ(out.first().at(0).toString(), QStringLiteral("reading"));
    EXPECT_EQ(err.first().at(0).toString(), QStringLiteral("broken"));
}
