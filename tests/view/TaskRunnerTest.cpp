#include "core/SuspendInhibitor.h"
#include "core/tr_exception.h"
#include "tests/common/gui/GuiTestHelpers.h"
#include "tests/common/gui/RecordingEventLogger.h"
#include "tests/view/ViewTestSupport.h"
#include "view/HolException.h"
#include "view/HolProgressDialog.h"
#include "view/QmvTaskRunner.h"

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>

using namespace korvenda::test;

namespace {

class TaskRunner : public ::testing::Test
{
protected:
    void TearDown() override
    {
        closeProgressDialogs();
        EXPECT_EQ(QmvUtils::runningTaskCount.load(), 0);
        EXPECT_EQ(inhibitors.inhibits(), inhibitors.uninhibits()) << "inhibit pairs";
    }

    QString status(HolProgressDialog *dialog) const
    {
        return dialog->findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
    }
    QString statusStyle(HolProgressDialog *dialog) const
    {
        return dialog->findChild<QLabel *>(QStringLiteral("statusLabel"))->styleSheet();
    }
    QStringList notices()
    {
        QStringList result;
        for (const auto &event : log.readEvents()) {
            EXPECT_EQ(event.type, 1);
            EXPECT_EQ(event.name, QStringLiteral("reportException"));
            result << event.data.value(QStringLiteral("notice")).toString();
        }
        return result;
    }

    RecordingEventLogger log;
    CountingInhibitors inhibitors;
};

const char *const kRed = "QLabel { color : red; }";
const char *const kBlack = "QLabel { color : black; }";

} // namespace

TEST_F(TaskRunner, ValuesAndFailures)
{
    struct Case
    {
        const char *name;
        std::function<int(HolOutStream *)> task;
        std::optional<int> result;
        QString message; // empty: success
    };
    const Case cases[] = {
        {"value", [](HolOutStream *) { return 42; }, 42, {}},
        {"zero", [](HolOutStream *) { return 0; }, 0, {}},
        {"tr_exception", [](HolOutStream *) -> int { throw tr_exception("QmvWidget", "error"); }, {},
         QStringLiteral("Error")},
        {"bad_alloc", [](HolOutStream *) -> int { throw std::bad_alloc(); }, {},
         QStringLiteral("Unable to allocate enough memory.")},
        {"runtime_error", [](HolOutStream *) -> int { throw std::runtime_error("x"); }, {},
         QStringLiteral("An error has occurred: x")},
        {"cyrillic", [](HolOutStream *) -> int { throw HolException("Файл /данные/облако.las не найден"); }, {},
         QStringLiteral("An error has occurred: Файл /данные/облако.las не найден")},
        {"int", [](HolOutStream *) -> int { throw 7; }, {}, QStringLiteral("Unknown error has occurred")},
        {"empty task", {}, {}, QStringLiteral("An error has occurred: bad_function_call")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const std::optional<int> result = QmvUtils::runAsyncTask<int>(true, c.task, nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(QmvUtils::runningTaskCount.load(), 0);
        const QList<HolProgressDialog *> open = progressDialogs();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(open.isEmpty()) << "a successful run closes its dialog";
            EXPECT_TRUE(notices().isEmpty());
            continue;
        }
        ASSERT_EQ(open.size(), 1);
        EXPECT_TRUE(open[0]->isFinished());
        EXPECT_EQ(status(open[0]), c.message);
        EXPECT_EQ(statusStyle(open[0]), QLatin1String(kRed));
        // The usage notice keeps only the file name of an absolute path.
        EXPECT_EQ(notices(), QStringList{QString(c.message).replace(QStringLiteral("/данные/"), QString())});
        if (QString(c.name) == QLatin1String("cyrillic"))
            saveScreenshot(open[0], QStringLiteral("failed"));
        closeProgressDialogs();
    }
    EXPECT_EQ(inhibitors.inhibits(), int(std::size(cases)));
}

TEST_F(TaskRunner, BoolFalseIsAValueAndCallbackReceivesIt)
{
    std::optional<bool> received;
    bool called = false;
    QmvUtils::runAsyncTaskWithCallback<bool>(
        false, [](HolOutStream *) { return false; },
        [&](std::optional<bool> value) {
            called = true;
            received = value;
        },
        nullptr);
    EXPECT_TRUE(called);
    EXPECT_EQ(received, std::optional<bool>(false));
}

TEST_F(TaskRunner, InvokeForEffectReturnsAfterFailure)
{
    std::atomic<bool> ran{false};
    QmvUtils::invokeLongRunningTask<void>(
        true, [&](HolOutStream *) { ran = true; }, nullptr);
    EXPECT_TRUE(ran);
    QmvUtils::invokeLongRunningTask<void>(
        true, [](HolOutStream *) { throw std::runtime_error("lost"); }, nullptr);
    EXPECT_EQ(notices(), QStringList{QStringLiteral("An error has occurred: lost")});
}

TEST_F(TaskRunner, StopAtFirstCheckPointIsAStopNotAFailure)
{
    std::atomic<bool> running{false};
    onProgressDialog([&](HolProgressDialog *dialog) {
        EXPECT_TRUE(waitUntil([&] { return running.load(); }));
        answerNextMessageBox(QMessageBox::Yes);
        clickDialogButton(dialog, "stopButton");
        saveScreenshot(dialog, QStringLiteral("stopping"));
    });
    const std::optional<int> result = QmvUtils::runAsyncTask<int>(
        true,
        [&](HolOutStream *stream) {
            auto stepper = stream->approximator().asStepper(1000);
            running = true;
            while (true) {
                stepper->checkPoint();
                QThread::msleep(2);
            }
            return 1;
        },
        nullptr);
    EXPECT_FALSE(result);
    const QList<HolProgressDialog *> open = progressDialogs();
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(status(open[0]), QStringLiteral("Process stopped by user"));
    EXPECT_EQ(statusStyle(open[0]), QLatin1String(kBlack));
    saveScreenshot(open[0], QStringLiteral("stopped"));
    EXPECT_TRUE(notices().isEmpty()) << "a stop records no notice";
}

TEST_F(TaskRunner, StopWhilePausedWakesTheWorker)
{
    std::atomic<bool> running{false};
    std::atomic<int> checks{0};
    onProgressDialog([&](HolProgressDialog *dialog) {
        EXPECT_TRUE(waitUntil([&] { return running.load(); }));
        clickDialogButton(dialog, "pauseButton");
        const int before = checks.load();
        QThread::msleep(50);
        EXPECT_LE(checks.load(), before + 1) << "the worker goes on while paused";
        saveScreenshot(dialog, QStringLiteral("paused"));
        answerNextMessageBox(QMessageBox::Yes);
        clickDialogButton(dialog, "stopButton");
    });
    const std::optional<int> result = QmvUtils::runAsyncTask<int>(
        true,
        [&](HolOutStream *stream) {
            running = true;
            while (true) {
                stream->approximator().checkPoint();
                ++checks;
                QThread::msleep(2);
            }
            return 1;
        },
        nullptr);
    EXPECT_FALSE(result);
    ASSERT_EQ(progressDialogs().size(), 1);
    EXPECT_EQ(status(progressDialogs()[0]), QStringLiteral("Process stopped by user"));
}

TEST_F(TaskRunner, PauseAfterTheLastCheckPointHoldsTheResult)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "resume");
        std::atomic<bool> paused{false};
        std::atomic<bool> returned{false};
        onProgressDialog([&, stop](HolProgressDialog *dialog) {
            clickDialogButton(dialog, "pauseButton");
            paused = true;
            EXPECT_TRUE(waitUntil([&] { return returned.load(); }));
            QThread::msleep(30);
            QCoreApplication::processEvents();
            EXPECT_FALSE(dialog->isFinished()) << "never finished while paused";
            if (stop) {
                answerNextMessageBox(QMessageBox::Yes);
                clickDialogButton(dialog, "stopButton");
            } else {
                clickDialogButton(dialog, "resumeButton");
            }
        });
        const std::optional<int> result = QmvUtils::runAsyncTask<int>(
            true,
            [&](HolOutStream *) {
                while (!paused.load())
                    QThread::msleep(1);
                returned = true;
                return 7;
            },
            nullptr);
        EXPECT_EQ(result, std::optional<int>(7)) << "the task had already returned";
        EXPECT_TRUE(progressDialogs().isEmpty());
    }
}

TEST_F(TaskRunner, NestedRunsCountEachAndInnerReturnsFirst)
{
    std::atomic<bool> innerDone{false};
    std::atomic<int> countInside{0};
    std::optional<int> inner;
    QTimer::singleShot(20, [&] {
        inner = QmvUtils::runAsyncTask<int>(
            false,
            [&](HolOutStream *) {
                countInside = QmvUtils::runningTaskCount.load();
                return 2;
            },
            nullptr);
        innerDone = true;
    });
    const std::optional<int> outer = QmvUtils::runAsyncTask<int>(
        false,
        [&](HolOutStream *) {
            while (!innerDone.load())
                QThread::msleep(1);
            return 1;
        },
        nullptr);
    EXPECT_EQ(outer, std::optional<int>(1));
    EXPECT_EQ(inner, std::optional<int>(2));
    EXPECT_EQ(countInside.load(), 2);
}

TEST_F(TaskRunner, CloseRequestMidRunIsRefused)
{
    std::atomic<bool> closed{false};
    std::atomic<bool> stillVisible{false};
    onProgressDialog([&](HolProgressDialog *dialog) {
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stillVisible = progressDialogs().contains(dialog);
        closed = true;
    });
    const std::optional<int> result = QmvUtils::runAsyncTask<int>(
        true,
        [&](HolOutStream *stream) {
            while (!closed.load())
                QThread::msleep(1);
            emit stream->streamOut(QStringLiteral("still here"));
            return 3;
        },
        nullptr);
    EXPECT_TRUE(stillVisible.load());
    EXPECT_EQ(result, std::optional<int>(3));
}

TEST_F(TaskRunner, DialogAtFortyTwoPercent)
{
    std::atomic<bool> shot{false};
    onProgressDialog([&](HolProgressDialog *dialog) {
        EXPECT_TRUE(waitUntil([&] {
            return dialog->findChild<QLabel *>(QStringLiteral("timeLabel"))->isVisible() &&
                   status(dialog) == QLatin1String("cloud.las");
        }));
        saveScreenshot(dialog, QStringLiteral("busy-42"));
        shot = true;
    });
    QmvUtils::runAsyncTask<bool>(
        true,
        [&](HolOutStream *stream) {
            emit stream->streamTitle(QStringLiteral("Loading point clouds"));
            emit stream->streamOut(QStringLiteral("cloud.las"));
            emit stream->progressEnable(true);
            emit stream->progressChange(0.42, std::chrono::milliseconds(4200), std::chrono::milliseconds(0));
            while (!shot.load())
                QThread::msleep(1);
            return true;
        },
        nullptr);
}

TEST_F(TaskRunner, ExitRequestDuringARunStillEndsIt)
{
    std::atomic<bool> exitRequested{false};
    QTimer::singleShot(10, [&] {
        QCoreApplication::exit(0);
        exitRequested = true;
    });
    const std::optional<int> result = QmvUtils::runAsyncTask<int>(
        false,
        [&](HolOutStream *) {
            while (!exitRequested.load())
                QThread::msleep(1);
            QThread::msleep(20);
            return 5;
        },
        nullptr);
    EXPECT_EQ(result, std::optional<int>(5));
    EXPECT_TRUE(progressDialogs().isEmpty());
    // Clear the pending exit for the tests that follow: exec starts afresh and quits.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST(TaskRunnerSetUp, FailureOnTheGuiThreadReachesTheCallerWithTheCountRestored)
{
    QmvUtils::setSuspendInhibitorFactory([]() -> std::unique_ptr<SysUtils::SuspendInhibitor> {
        throw std::runtime_error("no inhibitor");
    });
    std::atomic<bool> ran{false};
    EXPECT_THROW(QmvUtils::runAsyncTask<int>(
                     true,
                     [&](HolOutStream *) {
                         ran = true;
                         return 1;
                     },
                     nullptr),
                 std::runtime_error);
    QmvUtils::setSuspendInhibitorFactory({});
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(QmvUtils::runningTaskCount.load(), 0);
    EXPECT_TRUE(progressDialogs().isEmpty());
}
