#include "core/SuspendInhibitor.h"
#include "core/UnixSuspendInhibitor.h"

#include "tests/common/TestHelpers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Collects the warnings written while it lives.
class WarningCollector
{
public:
    WarningCollector()
    {
        sMessages.clear();
        mPrevious = qInstallMessageHandler(&WarningCollector::handle);
    }
    ~WarningCollector() { qInstallMessageHandler(mPrevious); }
    QStringList messages() const { return sMessages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            sMessages << message;
    }
    static inline QStringList sMessages;
    QtMessageHandler mPrevious = nullptr;
};

} // namespace

// A stand-in for the GNOME session manager; runs in its own thread.
class FakeSessionManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public:
    std::atomic<int> inhibitCalls{0};
    std::atomic<int> uninhibitCalls{0};
    std::atomic<bool> refuseInhibit{false};
    std::atomic<bool> refuseUninhibit{false};

    QStringList lastInhibit() const
    {
        QMutexLocker lock(&mMutex);
        return mLastInhibit;
    }
    uint lastCookie() const { return mLastCookie; }

public slots:
    uint Inhibit(const QString &application, uint toplevel, const QString &reason, uint flags)
    {
        ++inhibitCalls;
        {
            QMutexLocker lock(&mMutex);
            mLastInhibit = QStringList{application, QString::number(toplevel), reason, QString::number(flags)};
        }
        if (refuseInhibit) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed"));
            return 0;
        }
        return 4711;
    }

    void Uninhibit(uint cookie)
    {
        ++uninhibitCalls;
        mLastCookie = cookie;
        if (refuseUninhibit)
            sendErrorReply(QDBusError::Failed, QStringLiteral("busy"));
    }

private:
    mutable QMutex mMutex;
    QStringList mLastInhibit;
    std::atomic<uint> mLastCookie{0};
};

namespace {

const QString clientConnection = QStringLiteral("korvenda-test-inhibitor");
const QString serviceConnection = QStringLiteral("korvenda-test-session-manager");

// A private session bus for the whole suite, with the fake session manager
// published on it only by the tests that want it.
class SuspendInhibitorBus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString daemon = korvenda::test::findTool(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        sDaemon = new QProcess;
        sDaemon->start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        if (!sDaemon->waitForStarted(10000) || !sDaemon->waitForReadyRead(10000))
            return;
        const QString address = QString::fromUtf8(sDaemon->readLine()).trimmed();
        QDBusConnection::connectToBus(address, clientConnection);
        QDBusConnection::connectToBus(address, serviceConnection);
        sReady = QDBusConnection(clientConnection).isConnected() && QDBusConnection(serviceConnection).isConnected();
    }

    static void TearDownTestSuite()
    {
        QDBusConnection::disconnectFromBus(clientConnection);
        QDBusConnection::disconnectFromBus(serviceConnection);
        if (sDaemon) {
            sDaemon->kill();
            sDaemon->waitForFinished(10000);
            delete sDaemon;
            sDaemon = nullptr;
        }
        sReady = false;
    }

    void SetUp() override
    {
        if (!sReady)
            GTEST_SKIP() << "no private D-Bus session bus (dbus-daemon missing or failed to start)";
    }

    void TearDown() override
    {
        if (!mService)
            return;
        QDBusConnection bus(serviceConnection);
        bus.unregisterService(QStringLiteral("org.gnome.SessionManager"));
        bus.unregisterObject(QStringLiteral("/org/gnome/SessionManager"));
        mThread.quit();
        mThread.wait();
        mService.reset();
    }

    FakeSessionManager &publishSessionManager()
    {
        mService = std::make_unique<FakeSessionManager>();
        mService->moveToThread(&mThread);
        mThread.start();
        QDBusConnection bus(serviceConnection);
        EXPECT_TRUE(bus.registerObject(QStringLiteral("/org/gnome/SessionManager"), mService.get(),
                                       QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(bus.registerService(QStringLiteral("org.gnome.SessionManager")));
        return *mService;
    }

    static inline QProcess *sDaemon = nullptr;
    static inline bool sReady = false;
    QThread mThread;
    std::unique_ptr<FakeSessionManager> mService;
};

TEST_F(SuspendInhibitorBus, WithoutSessionManagerOnlyOneWarning)
{
    WarningCollector warnings;
    {
        SysUtils::SuspendInhibitor guard(std::make_unique<UnixSuspendInhibitor>(clientConnection));
    }
    EXPECT_EQ(warnings.messages(), QStringList{QStringLiteral("Failed to create DBus interface for power management")});
}

TEST_F(SuspendInhibitorBus, InhibitsOnceAndWithdrawsWithTheCookie)
{
    FakeSessionManager &manager = publishSessionManager();
    WarningCollector warnings;
    UnixSuspendInhibitor inhibitor(clientConnection);
    inhibitor.uninhibit(); // nothing outstanding: nothing sent
    EXPECT_EQ(manager.uninhibitCalls, 0);

    inhibitor.inhibit();
    inhibitor.inhibit();
    EXPECT_EQ(manager.inhibitCalls, 1);
    EXPECT_EQ(inhibitor.cookie(), 4711u);
    EXPECT_EQ(manager.lastInhibit(), (QStringList{QCoreApplication::applicationName(), QStringLiteral("0"),
                                                  QStringLiteral("Processing in progress"), QStringLiteral("4")}));

    inhibitor.uninhibit();
    EXPECT_EQ(manager.uninhibitCalls, 1);
    EXPECT_EQ(manager.lastCookie(), 4711u);
    EXPECT_EQ(inhibitor.cookie(), 0u);
    inhibitor.uninhibit();
    EXPECT_EQ(manager.uninhibitCalls, 1);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SuspendInhibitorBus, ScopeGuardCoversItsLifetime)
{
    FakeSessionManager &manager = publishSessionManager();
    {
        SysUtils::SuspendInhibitor guard(std::make_unique<UnixSuspendInhibitor>(clientConnection));
        EXPECT_EQ(manager.inhibitCalls, 1);
        EXPECT_EQ(manager.uninhibitCalls, 0);
    }
    EXPECT_EQ(manager.uninhibitCalls, 1);
}

TEST_F(SuspendInhibitorBus, RefusalsAreWarningsAndAFailedWithdrawalIsRetried)
{
    FakeSessionManager &manager = publishSessionManager();
    WarningCollector warnings;
    {
        manager.refuseInhibit = true;
        UnixSuspendInhibitor inhibitor(clientConnection);
        inhibitor.inhibit();
        EXPECT_EQ(inhibitor.cookie(), 0u);
    }
    EXPECT_EQ(manager.uninhibitCalls, 0);
    ASSERT_EQ(warnings.messages().size(), 1);
    EXPECT_EQ(warnings.messages()[0], QStringLiteral("Failed to inhibit system suspend: not allowed"));

    manager.refuseInhibit = false;
    manager.refuseUninhibit = true;
    {
        SysUtils::SuspendInhibitor guard(std::make_unique<UnixSuspendInhibitor>(clientConnection));
    }
    // The guard withdraws, then the inhibitor's destructor tries once more.
    EXPECT_EQ(manager.uninhibitCalls, 2);
    EXPECT_EQ(warnings.messages().size(), 3);
    EXPECT_EQ(warnings.messages().back(), QStringLiteral("Failed to uninhibit system suspend: busy"));
}

// The program's own form: whatever session bus the test runs under (often
// none), the guard never throws and the work goes on.
TEST(SuspendInhibitor, SessionBusGuardNeverThrows)
{
    EXPECT_NO_THROW({ SysUtils::SuspendInhibitor guard; });
}

TEST(SuspendInhibitor, DisconnectedBusOnlyWarns)
{
    const QString name = QStringLiteral("korvenda-test-no-bus");
    QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/korvenda-bus"), name);
    WarningCollector warnings;
    {
        SysUtils::SuspendInhibitor guard(std::make_unique<UnixSuspendInhibitor>(name));
    }
    QDBusConnection::disconnectFromBus(name);
    EXPECT_EQ(warnings.messages(), QStringList{QStringLiteral("Failed to create DBus interface for power management")});
}

} // namespace

#include "SuspendInhibitorTest.moc"
