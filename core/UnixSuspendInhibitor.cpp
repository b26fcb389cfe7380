#include "core/UnixSuspendInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDebug>

namespace {

constexpr std::uint32_t noTopLevelWindow = 0;
constexpr std::uint32_t inhibitSuspend = 4;

std::unique_ptr<QDBusInterface> sessionManager(const QString &connectionName)
{
    const QDBusConnection bus =
        connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName);
    auto proxy = std::make_unique<QDBusInterface>(QStringLiteral("org.gnome.SessionManager"),
                                                  QStringLiteral("/org/gnome/SessionManager"),
                                                  QStringLiteral("org.gnome.SessionManager"), bus);
    if (!proxy->isValid()) {
        qWarning("Failed to create DBus interface for power management");
        return nullptr;
    }
    return proxy;
}

} // namespace

UnixSuspendInhibitor::UnixSuspendInhibitor() = default;

UnixSuspendInhibitor::UnixSuspendInhibitor(const QString &connectionName)
    : mConnectionName(connectionName)
{
}

UnixSuspendInhibitor::~UnixSuspendInhibitor()
{
    uninhibit();
}

void UnixSuspendInhibitor::inhibit()
{
    if (mCookie != 0)
        return;
    const std::unique_ptr<QDBusInterface> proxy = sessionManager(mConnectionName);
    if (!proxy)
        return;
    const QDBusMessage reply =
        proxy->call(QStringLiteral("Inhibit"), QCoreApplication::applicationName(), noTopLevelWindow,
                    QStringLiteral("Processing in progress"), inhibitSuspend);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning().noquote() << "Failed to inhibit system suspend:" << reply.errorMessage();
        return;
    }
    mCookie = reply.arguments().value(0).toUInt();
}

void UnixSuspendInhibitor::uninhibit()
{
    if (mCookie == 0)
        return;
    const std::unique_ptr<QDBusInterface> proxy = sessionManager(mConnectionName);
    if (!proxy)
        return;
    const QDBusMessage reply = proxy->call(QStringLiteral("Uninhibit"), mCookie);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning().noquote() << "Failed to uninhibit system suspend:" << reply.errorMessage();
        return;
    }
    mCookie = 0;
}
