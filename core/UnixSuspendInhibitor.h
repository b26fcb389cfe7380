#pragma once

#include "core/SuspendInhibitor.h"

#include <QString>

#include <cstdint>

// Inhibits suspend through the GNOME session manager's Inhibit and Uninhibit
// on a D-Bus connection. Every failure writes a warning and nothing else.
class UnixSuspendInhibitor : public SysUtils::PlatformSuspendInhibitor
{
public:
    // Talks over the session bus.
    UnixSuspendInhibitor();
    // Talks over the named, already opened connection (QDBusConnection name).
    explicit UnixSuspendInhibitor(const QString &connectionName);
    // Withdraws an outstanding request.
    ~UnixSuspendInhibitor() override;

    void inhibit() override;
    void uninhibit() override;
    // Returns the session manager's cookie of the outstanding request, 0 when idle.
    std::uint32_t cookie() const { return mCookie; }

private:
    QString mConnectionName;
    std::uint32_t mCookie = 0;
};
