#pragma once

#include "core/Approximator.h"

#include <QObject>
#include <QString>

#include <chrono>

// What a long task receives from the task runner: channels to the progress
// dialog, the run control of pause and stop, and the root of the task's
// progress tree. Lives on the GUI thread; the task emits its signals from its
// worker thread and they arrive queued.
class HolOutStream : public QObject
{
    Q_OBJECT

public:
    explicit HolOutStream(QObject *parent = nullptr);
    ~HolOutStream() override;

    // The root of the progress tree; hand it to operations, or turn it with
    // asMain(n) / asStepper(n) (a second call of the same kind returns the
    // first node).
    Approximator::Proxy &approximator() { return mRun.root(); }
    Approximator::RunControl &runControl() { return mRun.control(); }

    // Blocks a worker while the run is paused and not halted.
    void waitIfPaused() { mRun.control().waitIfPaused(); }
    bool isPaused() { return mRun.control().isPaused(); }
    bool isHalted() { return mRun.control().isHalted(); }

public slots:
    // The run control, called on the GUI thread.
    void pause();
    void resume();
    void stop();

    void onProgressChanged(double fraction, std::chrono::milliseconds elapsed, std::chrono::milliseconds remaining);
    void onStatusChanged(bool error, const QString &text);

signals:
    void streamTitle(const QString &title);
    void streamOut(const QString &text);
    void streamErr(const QString &text);
    void progressEnable(bool enabled);
    void progressChange(double fraction, std::chrono::milliseconds elapsed, std::chrono::milliseconds remaining);

private:
    Approximator::Run mRun;
};
