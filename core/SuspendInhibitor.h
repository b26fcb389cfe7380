#pragma once

#include <memory>

namespace SysUtils {

// Asks the platform not to suspend the computer while work runs.
class PlatformSuspendInhibitor
{
public:
    virtual ~PlatformSuspendInhibitor() = default;
    // Requests inhibition; does nothing while a request is outstanding.
    virtual void inhibit() = 0;
    // Withdraws an outstanding request.
    virtual void uninhibit() = 0;
};

// Scope guard: keeps the computer from suspending from construction to
// destruction. Failures only write warnings; the work goes on. Construct and
// destroy on the same thread; each D-Bus call blocks it until the reply.
class SuspendInhibitor
{
public:
    // Inhibits through the desktop session manager on the session bus.
    SuspendInhibitor();
    // Inhibits through the given platform inhibitor, which it keeps.
    explicit SuspendInhibitor(std::unique_ptr<PlatformSuspendInhibitor> inhibitor);
    ~SuspendInhibitor();
    SuspendInhibitor(const SuspendInhibitor &) = delete;
    SuspendInhibitor &operator=(const SuspendInhibitor &) = delete;

private:
    std::unique_ptr<PlatformSuspendInhibitor> mInhibitor;
};

} // namespace SysUtils
