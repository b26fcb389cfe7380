#include "core/FormatDuration.h"

QString formatDuration(std::chrono::nanoseconds d)
{
    const qint64 ns = d.count();
    if (ns < 0)
        return QStringLiteral("0s");
    const qint64 hours = ns / 3600000000000LL;
    const qint64 s = (ns / 1000000000LL) % 3600;
    const qint64 minutes = s / 60;
    const qint64 seconds = s % 60;
    if (hours != 0)
        return QStringLiteral("%1h %2m %3s").arg(hours).arg(minutes).arg(seconds);
    if (minutes != 0)
        return QStringLiteral("%1m %2s").arg(minutes).arg(seconds);
    return QStringLiteral("%1s").arg(seconds);
}
