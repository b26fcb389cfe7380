#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

// The outcome of one asynchronous request: progress reports, then exactly one
// of completedData or error(QString, QVariant), then finished; the promise
// deletes itself on the next turn of the event loop. Receivers connect right
// after the call that returned it and never keep the pointer. Signals are
// delivered on the thread that made the promise.
class Promise : public QObject
{
    Q_OBJECT
public:
    Promise();

    // Emit the outcome, then finished (after every receiver of the outcome).
    // Only the first outcome counts.
    void resolve(const QVariant &data);
    void reject(const QString &message, const QVariant &value = QVariant());

    // A promise of f(data) when this one completes; progress and errors pass
    // through. A std::exception thrown by f becomes an error with its what().
    Promise *then(std::function<QVariant(const QVariant &)> f);
    // A promise that completes with g(message, value) when this one fails;
    // progress and data pass through. A std::exception of g becomes an error.
    Promise *recover(std::function<QVariant(const QString &, const QVariant &)> g);
    // Completes with the list of the members' data (in member order) once all
    // completed; fails with the first error once all finished and one failed.
    // Progress: (completed, n) after each outcome, byte sums after a member's
    // progress. Over no member it completes on the next turn with an empty list.
    static Promise *All(const std::vector<Promise *> &promises);

signals:
    void completedData(QVariant data);
    void progress(qint64 done, qint64 total);
    void finished();
    void canceled();
    void error(QString message, QVariant value);
    void error(QString message);

private:
    bool mSettled = false;
};
