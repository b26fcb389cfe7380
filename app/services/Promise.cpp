#include "app/services/Promise.h"

#include <QMap>
#include <QTimer>
#include <QVariantList>

#include <exception>
#include <memory>
#include <utility>

namespace {

const auto kFailed = QOverload<QString, QVariant>::of(&Promise::error);

} // namespace

Promise::Promise()
{
    connect(this, &Promise::finished, this, &QObject::deleteLater);
}

void Promise::resolve(const QVariant &data)
{
    if (std::exchange(mSettled, true))
        return;
    emit completedData(data);
    emit finished();
}

void Promise::reject(const QString &message, const QVariant &value)
{
    if (std::exchange(mSettled, true))
        return;
    emit error(message, value);
    emit finished();
}

Promise *Promise::then(std::function<QVariant(const QVariant &)> f)
{
    auto *next = new Promise;
    connect(this, &Promise::progress, next, &Promise::progress);
    connect(this, kFailed, next, [next](const QString &message, const QVariant &value) { next->reject(message, value); });
    connect(this, &Promise::completedData, next, [next, f = std::move(f)](const QVariant &data) {
        QVariant result;
        try {
            result = f(data);
        } catch (const std::exception &e) {
            next->reject(QString::fromUtf8(e.what()));
            return;
        }
        next->resolve(result);
    });
    return next;
}

Promise *Promise::recover(std::function<QVariant(const QString &, const QVariant &)> g)
{
    auto *next = new Promise;
    connect(this, &Promise::progress, next, &Promise::progress);
    connect(this, &Promise::completedData, next, [next](const QVariant &data) { next->resolve(data); });
    connect(this, kFailed, next, [next, g = std::move(g)](const QString &message, const QVariant &value) {
        QVariant result;
        try {
            result = g(message, value);
        } catch (const std::exception &e) {
            next->reject(QString::fromUtf8(e.what()));
            return;
        }
        next->resolve(result);
    });
    return next;
}

Promise *Promise::All(const std::vector<Promise *> &promises)
{
    struct Results
    {
        QVariantList values;
        int completed = 0;
        int failed = 0;
        bool hasError = false;
        QString errorText;
        QVariant errorValue;
        QMap<int, QPair<qint64, qint64>> progress;
    };
    auto *all = new Promise;
    const int n = int(promises.size());
    if (n == 0) {
        QTimer::singleShot(0, all, [all] { all->resolve(QVariantList()); });
        return all;
    }
    auto results = std::make_shared<Results>();
    for (int i = 0; i < n; ++i)
        results->values << QVariant();
    const auto settleIfDone = [all, results, n] {
        emit all->progress(results->completed, n);
        if (results->completed == n)
            all->resolve(results->values);
        else if (results->completed + results->failed == n)
            all->reject(results->errorText, results->errorValue);
    };
    for (int i = 0; i < n; ++i) {
        Promise *member = promises[size_t(i)];
        connect(member, &Promise::completedData, all, [results, settleIfDone, i](const QVariant &data) {
            results->values[i] = data;
            ++results->completed;
            settleIfDone();
        });
        connect(member, kFailed, all, [results, settleIfDone](const QString &message, const QVariant &value) {
            ++results->failed;
            if (!results->hasError) {
                results->hasError = true;
                results->errorText = message;
                results->errorValue = value;
            }
            settleIfDone();
        });
        connect(member, &Promise::progress, all, [all, results, i](qint64 done, qint64 total) {
            results->progress[i] = {done, total};
            qint64 doneSum = 0;
            qint64 totalSum = 0;
            for (const auto &pair : qAsConst(results->progress)) {
                doneSum += pair.first;
                totalSum += pair.second;
            }
            emit all->progress(doneSum, totalSum);
        });
    }
    return all;
}
