#include "core/SuspendInhibitor.h"

#include "core/UnixSuspendInhibitor.h"

namespace SysUtils {

SuspendInhibitor::SuspendInhibitor()
    : SuspendInhibitor(std::make_unique<UnixSuspendInhibitor>())
{
}

SuspendInhibitor::SuspendInhibitor(std::unique_ptr<PlatformSuspendInhibitor> inhibitor)
    : mInhibitor(std::move(inhibitor))
{
    if (mInhibitor)
        mInhibitor->inhibit();
}

SuspendInhibitor::~SuspendInhibitor()
{
    if (mInhibitor) {
        mInhibitor->uninhibit();
        mInhibitor.reset();
    }
}

} // namespace SysUtils
