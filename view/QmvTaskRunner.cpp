#include "view/QmvTaskRunner.h"

#include "core/SuspendInhibitor.h"
#include "core/tr_exception.h"
#include "view/HolException.h"
#include "view/QmvMessageBoxes.h"

#include <QCoreApplication>

#include <mutex>
#include <new>

namespace QmvUtils {

std::atomic<int> runningTaskCount{0};

namespace {

std::mutex factoryMutex;
SuspendInhibitorFactory inhibitorFactory;

std::unique_ptr<SysUtils::SuspendInhibitor> makeInhibitor()
{
    SuspendInhibitorFactory factory;
    {
        std::lock_guard<std::mutex> lock(factoryMutex);
        factory = inhibitorFactory;
    }
    if (factory)
        return factory();
    return std::make_unique<SysUtils::SuspendInhibitor>();
}

QString translate(const char *key)
{
    return QCoreApplication::translate("QmvUtils", key);
}

} // namespace

void setSuspendInhibitorFactory(SuspendInhibitorFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex);
    inhibitorFactory = std::move(factory);
}

namespace detail {

RunScope::RunScope()
{
    ++runningTaskCount;
    try {
        mInhibitor = makeInhibitor();
    } catch (...) {
        --runningTaskCount;
        throw;
    }
}

RunScope::~RunScope()
{
    mInhibitor.reset();
    --runningTaskCount;
}

HolProgressDialog *createRunDialog(bool pausable, QWidget *parent, HolOutStream *&stream)
{
    auto *dialog = new HolProgressDialog(pausable, parent);
    stream = new HolOutStream(dialog);
    QObject::connect(stream, &HolOutStream::streamTitle, dialog, &HolProgressDialog::setTitle);
    QObject::connect(stream, &HolOutStream::streamOut, dialog, &HolProgressDialog::setStatus);
    QObject::connect(stream, &HolOutStream::streamErr, dialog, &HolProgressDialog::setError);
    QObject::connect(stream, &HolOutStream::progressEnable, dialog, &HolProgressDialog::onProgressEnable);
    QObject::connect(stream, &HolOutStream::progressChange, dialog, &HolProgressDialog::onProgressChange);
    QObject::connect(dialog, &HolProgressDialog::sigPause, stream, &HolOutStream::pause, Qt::DirectConnection);
    QObject::connect(dialog, &HolProgressDialog::sigResume, stream, &HolOutStream::resume, Qt::DirectConnection);
    QObject::connect(dialog, &HolProgressDialog::sigStop, stream, &HolOutStream::stop, Qt::DirectConnection);
    return dialog;
}

void rethrowAsHolException(HolOutStream *stream)
{
    stream->waitIfPaused();
    QString message;
    try {
        throw;
    } catch (const tr_exception &e) {
        message = e.translated();
    } catch (const std::bad_alloc &e) {
        message = translate("exception_bad_alloc");
        if (message.contains(QLatin1String("%1")))
            message = message.arg(QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        message = translate("exception").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        message = translate("exception_unknown");
    }
    throw HolException(message.toUtf8().constData());
}

void showFailure(HolProgressDialog *dialog, HolOutStream *stream, const std::exception &failure)
{
    if (stream->isHalted()) {
        dialog->setStatus(QCoreApplication::translate("ApproximatorHalter", "stopped"));
        return;
    }
    const QString message = QString::fromUtf8(failure.what());
    dialog->setError(QCoreApplication::translate("QmvUtils", message.toUtf8().constData()));
    reportException(message);
}

} // namespace detail

} // namespace QmvUtils
