#include "view/HolOutStream.h"

HolOutStream::HolOutStream(QObject *parent)
    : QObject(parent)
{
    static const int metaType = qRegisterMetaType<std::chrono::milliseconds>("std::chrono::milliseconds");
    Q_UNUSED(metaType);
    connect(&mRun.root(), &Approximator::Base::progressChanged, this, &HolOutStream::onProgressChanged,
            Qt::QueuedConnection);
    connect(&mRun.root(), &Approximator::Base::statusChanged, this, &HolOutStream::onStatusChanged,
            Qt::QueuedConnection);
}

HolOutStream::~HolOutStream() = default;

void HolOutStream::pause()
{
    mRun.control().pause();
}

void HolOutStream::resume()
{
    mRun.control().resume();
}

void HolOutStream::stop()
{
    mRun.control().stop();
}

void HolOutStream::onProgressChanged(double fraction, std::chrono::milliseconds elapsed,
                                     std::chrono::milliseconds remaining)
{
    emit progressChange(fraction, elapsed, remaining);
}

void HolOutStream::onStatusChanged(bool error, const QString &text)
{
    if (error)
        emit streamErr(text);
    else
        emit streamOut(text);
}
