#pragma once

#include "view/HolOutStream.h"
#include "view/HolProgressDialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QWidget;

namespace SysUtils {
class SuspendInhibitor;
}

// The runner of long tasks: the task runs on a worker of the global thread
// pool with its HolOutStream, while the GUI thread shows the modal progress
// dialog and keeps processing events. For its caller the call is synchronous.
namespace QmvUtils {

// The number of runs in progress (nested runs count each).
extern std::atomic<int> runningTaskCount;

// Makes the suspend inhibitor held during a run; the default asks the desktop
// session. An empty factory restores the default.
using SuspendInhibitorFactory = std::function<std::unique_ptr<SysUtils::SuspendInhibitor>()>;
void setSuspendInhibitorFactory(SuspendInhibitorFactory factory);

namespace detail {

// Counts the run and holds the suspend inhibitor from construction to
// destruction (released first, then the count lowered).
class RunScope
{
public:
    RunScope();
    ~RunScope();
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

private:
    std::unique_ptr<SysUtils::SuspendInhibitor> mInhibitor;
};

// The dialog of a run with its stream, wired both ways.
HolProgressDialog *createRunDialog(bool pausable, QWidget *parent, HolOutStream *&stream);
// Inside a catch block on the worker: waits while paused, then throws a
// HolException whose message is the translated failure of the current exception.
[[noreturn]] void rethrowAsHolException(HolOutStream *stream);
// On the GUI thread after the task failed: a stop shows the stop text in the
// normal colour; another failure its message in red, recorded as a notice.
void showFailure(HolProgressDialog *dialog, HolOutStream *stream, const std::exception &failure);

} // namespace detail

// Runs task and returns its value; empty when it failed or was stopped (the
// dialog then stays open with the message until the user closes it). T must
// be default-constructible and copyable.
template <typename T>
std::optional<T> runAsyncTask(bool pausable, const std::function<T(HolOutStream *)> &task, QWidget *parent)
{
    static_assert(!std::is_void_v<T>, "use invokeLongRunningTask for a task without a value");
    detail::RunScope scope;
    HolOutStream *stream = nullptr;
    HolProgressDialog *dialog = detail::createRunDialog(pausable, parent, stream);
    auto *watcher = new QFutureWatcher<T>(dialog);
    std::optional<T> result;
    bool handled = false;
    QEventLoop loop;
    QObject::connect(watcher, &QFutureWatcherBase::started, dialog, &QWidget::show, Qt::DirectConnection);
    QObject::connect(watcher, &QFutureWatcherBase::finished, dialog, &HolProgressDialog::setFinished,
                     Qt::DirectConnection);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, dialog, stream, &result, &handled, &loop]() {
            try {
                result = watcher->result();
                dialog->close();
            } catch (const std::exception &failure) {
                detail::showFailure(dialog, stream, failure);
            }
            handled = true;
            loop.quit();
        },
        Qt::DirectConnection);
    std::function<T(HolOutStream *)> body = task;
    QFuture<T> future = QtConcurrent::run(
        QThreadPool::globalInstance(),
        [body](HolOutStream *runStream) -> T {
            try {
                T value = body(runStream);
                runStream->waitIfPaused();
                return value;
            } catch (...) {
                detail::rethrowAsHolException(runStream);
            }
        },
        stream);
    watcher->setFuture(future);
    loop.exec();
    // QCoreApplication::exit also ends the loop (and any new one at once); the
    // run still ends with its finished handler.
    while (!handled) {
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }
    return result;
}

// Runs task, then hands its optional value to completion on the GUI thread.
// An empty completion throws std::bad_function_call after the run.
template <typename T>
void runAsyncTaskWithCallback(bool pausable, const std::function<T(HolOutStream *)> &task,
                              const std::function<void(std::optional<T>)> &completion, QWidget *parent)
{
    std::optional<T> result = runAsyncTask<T>(pausable, task, parent);
    completion(std::move(result));
}

// Runs task for its effect; its value and its outcome are dropped.
template <typename T>
void invokeLongRunningTask(bool pausable, const std::function<T(HolOutStream *)> &task, QWidget *parent)
{
    runAsyncTaskWithCallback<bool>(
        pausable,
        [task](HolOutStream *stream) {
            task(stream);
            return true;
        },
        [](std::optional<bool>) {}, parent);
}

} // namespace QmvUtils
