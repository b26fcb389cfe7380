// The task runner's overhead as a person sees it: the round trip of an empty
// task (the runner's event-loop wait beside a 10 ms sleep-and-process loop),
// and how late a 16 ms GUI timer fires while a task floods the dialog with
// status lines and progress. Run under xvfb-run (or on a desktop).

#include "core/SuspendInhibitor.h"
#include "view/HolOutStream.h"
#include "view/HolProgressDialog.h"
#include "view/QmvTaskRunner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace {

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

void report(benchmark::State &state, const std::vector<double> &ms, const char *prefix)
{
    state.counters[std::string(prefix) + "median_ms"] = percentile(ms, 0.5);
    state.counters[std::string(prefix) + "p95_ms"] = percentile(ms, 0.95);
    state.counters[std::string(prefix) + "max_ms"] = percentile(ms, 1.0);
}

// The runner as it ships: the wait is an event loop left by the finished handler.
void BM_RunnerRoundTrip(benchmark::State &state)
{
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const std::optional<int> value =
            QmvUtils::runAsyncTask<int>(false, [](HolOutStream *) { return 1; }, nullptr);
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(value);
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    report(state, ms, "");
}

// The same run waited for by sleeping 10 ms and processing events in turn.
void BM_PollLoopRoundTrip(benchmark::State &state)
{
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QmvUtils::detail::RunScope scope;
        HolOutStream *stream = nullptr;
        HolProgressDialog *dialog = QmvUtils::detail::createRunDialog(false, nullptr, stream);
        auto *watcher = new QFutureWatcher<int>(dialog);
        std::optional<int> result;
        bool handled = false;
        QObject::connect(watcher, &QFutureWatcherBase::started, dialog, &QWidget::show);
        QObject::connect(watcher, &QFutureWatcherBase::finished, dialog, &HolProgressDialog::setFinished);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [&] {
            result = watcher->result();
            dialog->close();
            handled = true;
        });
        watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [](HolOutStream *) { return 1; }, stream));
        do {
            QThread::msleep(10);
            QCoreApplication::processEvents();
        } while (!handled);
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(result);
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    report(state, ms, "");
}

// 10,000 status lines and 1,000 progress reports per second for state.range(0)
// seconds; lateness of a 16 ms timer on the GUI thread meanwhile.
void BM_FloodedDialogTimerLateness(benchmark::State &state)
{
    const int seconds = int(state.range(0));
    std::vector<double> lateness;
    for (auto _ : state) {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(16);
        QElapsedTimer sinceLast;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (sinceLast.isValid())
                lateness.push_back(std::max(0.0, double(sinceLast.nsecsElapsed()) / 1e6 - 16.0));
            sinceLast.restart();
        });
        timer.start();
        QmvUtils::runAsyncTask<int>(
            false,
            [seconds](HolOutStream *stream) {
                emit stream->progressEnable(true);
                const auto start = std::chrono::steady_clock::now();
                const auto end = start + std::chrono::seconds(seconds);
                long long lines = 0;
                while (std::chrono::steady_clock::now() < end) {
                    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    for (; lines < (long long)(t * 10000); ++lines) {
                        emit stream->streamOut(QStringLiteral("line %1").arg(lines));
                        if (lines % 10 == 0)
                            emit stream->progressChange(t / seconds, std::chrono::milliseconds(0),
                                                        std::chrono::milliseconds(0));
                    }
                    QThread::usleep(200);
                }
                return 1;
            },
            nullptr);
        timer.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    report(state, lateness, "timer_late_");
}

BENCHMARK(BM_RunnerRoundTrip)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollLoopRoundTrip)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodedDialogTimerLateness)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTranslator english;
    if (english.load(QStringLiteral(":/translations/i18n_en.qm")))
        QCoreApplication::installTranslator(&english);
    // The desktop's suspend inhibitor is not part of what is measured.
    QmvUtils::setSuspendInhibitorFactory([] { return std::make_unique<SysUtils::SuspendInhibitor>(nullptr); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
