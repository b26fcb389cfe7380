#include "view/QmvMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <exception>
#include <stdexcept>

namespace QmvUtils {

void runInMainThread(const std::function<void()> &f)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr)
        throw std::logic_error("runInMainThread without an application");
    if (QThread::currentThread() == application->thread()) {
        f();
        return;
    }
    QSemaphore done;
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        application,
        [&f, &done, &failure]() {
            try {
                f();
            } catch (...) {
                failure = std::current_exception();
            }
            done.release();
        },
        Qt::QueuedConnection);
    done.acquire();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace QmvUtils
