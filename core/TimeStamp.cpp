#include "core/TimeStamp.h"

#include <chrono>
#include <stdexcept>

namespace {

// Stored data relies on these exact offsets to Unix time.
std::int64_t offsetToUnix(TimeStamp::Scale scale)
{
    switch (scale) {
    case TimeStamp::StandardGps:
        return 315961200;
    case TimeStamp::AdjustedStandardGps:
        return 1315961200;
    case TimeStamp::Unix:
        return 0;
    }
    throw std::logic_error("TimeStamp::convertTo(): unknown time scale");
}

} // namespace

double TimeStamp::convertTo(Scale target) const
{
    const std::int64_t offset = offsetToUnix(scale) - offsetToUnix(target);
    return seconds + static_cast<double>(offset);
}

double TimeStamp::now(Scale scale)
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    return TimeStamp{static_cast<double>(wholeSeconds), Unix}.convertTo(scale);
}
