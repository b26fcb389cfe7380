#include "core/TimingLog.h"

#include <QDebug>

#include <chrono>

namespace {

QString seconds(qint64 from, qint64 to)
{
    return QString::number(static_cast<double>(to - from) / 1e9, 'g', 6);
}

} // namespace

void TimingLog::mark(const QString &label)
{
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    mMarks.append({static_cast<qint64>(now.count()), label});
}

void TimingLog::report() const
{
    for (int i = 1; i < mMarks.size(); ++i) {
        qDebug() << QStringLiteral("Diff '%1'->'%2': %3 sec")
                        .arg(mMarks[i - 1].second, mMarks[i].second, seconds(mMarks[i - 1].first, mMarks[i].first));
    }
    if (!mMarks.isEmpty()) {
        qDebug() << QStringLiteral("Total '%1'->'%2': %3 sec")
                        .arg(mMarks.first().second, mMarks.last().second,
                             seconds(mMarks.first().first, mMarks.last().first));
    }
}
