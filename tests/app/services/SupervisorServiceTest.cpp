#include "app/services/ServiceUrls.h"
#include "app/services/SupervisorService.h"
#include "crs/CrsUtils.h"
#include "tests/common/FakeHttpService.h"
#include "tests/common/GuardNetworkAccessManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

using namespace korvenda::test;

namespace {

// What a promise reported.
struct Outcome
{
    bool done = false;
    bool failed = false;
    QVariant data;
    QString message;
    QVariant value;
    QVector<QPair<qint64, qint64>> progress;
};

Outcome await(Promise *promise)
{
    Outcome outcome;
    QEventLoop loop;
    QObject::connect(promise, &Promise::progress, [&](qint64 d, qint64 t) { outcome.progress << qMakePair(d, t); });
    QObject::connect(promise, &Promise::completedData, [&](const QVariant &v) { outcome.data = v; });
    QObject::connect(promise, QOverload<QString, QVariant>::of(&Promise::error), [&](const QString &m, const QVariant &v) {
        outcome.failed = true;
        outcome.message = m;
        outcome.value = v;
    });
    QObject::connect(promise, &Promise::finished, &loop, [&] {
        outcome.done = true;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(outcome.done) << "no outcome in 30 s";
    return outcome;
}

class Service : public ::testing::Test
{
protected:
    Service()
    {
        SupervisorService::setManagerFactory([](QObject *parent) { return new GuardNetworkAccessManager(parent); });
        setBase(fake.baseUrl().toString());
        service = std::make_unique<SupervisorService>();
        QDir(CrsUtils::crsDataFolder()).removeRecursively();
    }
    ~Service() override { QSettings().remove(QLatin1String(ServiceUrls::kServiceBaseUrlKey)); }

    static void setBase(const QString &base) { QSettings().setValue(QLatin1String(ServiceUrls::kServiceBaseUrlKey), base); }
    QStringList crsDataFiles() const
    {
        return QDir(CrsUtils::crsDataFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    FakeHttpService fake;
    std::unique_ptr<SupervisorService> service;
};

TEST(ServiceUrls, BaseAddressPolicy)
{
    const struct { const char *text; bool accepted; } cases[] = {
        {"https://api.example.com/v1", true},
        {"https://api.example.com/v1/", true},
        {"http://127.0.0.1:8080", true},
        {"http://[::1]:8080/api", true},
        {"http://localhost/api", true},
        {"http://api.example.com", false},
        {"ftp://api.example.com", false},
        {"https://user:secret@api.example.com", false},
        {"https://api.example.com/?token=abc", false},
        {"https://api.example.com/#x", false},
        {"", false},
        {"not a url", false},
    };
    for (const auto &c : cases) {
        QString reason;
        const QUrl url = ServiceUrls::checkedBaseUrl(QString::fromLatin1(c.text), &reason);
        EXPECT_EQ(!url.isEmpty(), c.accepted) << c.text << ": " << reason.toStdString();
        EXPECT_EQ(reason.isEmpty(), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_FALSE(url.path().endsWith(QLatin1Char('/'))) << c.text;
        }
    }
    EXPECT_TRUE(ServiceUrls::isSameOrigin(QUrl("https://a.example/x"), QUrl("https://a.example:443/y")));
    EXPECT_FALSE(ServiceUrls::isSameOrigin(QUrl("https://a.example"), QUrl("http://a.example")));
    EXPECT_FALSE(ServiceUrls::isSameOrigin(QUrl("https://a.example"), QUrl("https://b.example")));
    EXPECT_FALSE(ServiceUrls::isSameOrigin(QUrl("https://a.example"), QUrl("https://a.example:8443")));
}

TEST_F(Service, PostsEventsAsAnIndentedArray)
{
    fake.route("POST", "/events", [](const FakeRequest &) { return FakeResponse::json("{ \"accepted\" : 2 }"); });
    Outcome none = await(service->postEvents({}));
    EXPECT_FALSE(none.failed) << none.message.toStdString();
    EXPECT_EQ(none.data.toByteArray(), QByteArray("{\"accepted\":2}"));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0].body, QByteArray("[\n]\n"));
    EXPECT_EQ(QJsonDocument::fromJson(fake.requests()[0].body).array(), QJsonArray());
    EXPECT_EQ(fake.requests()[0].headers.value("content-type"), QByteArray("application/json"));
    EXPECT_FALSE(fake.requests()[0].headers.contains("authorization"));

    AbstractEventLogger::Event event;
    event.uuid = QStringLiteral("u1");
    event.name = QStringLiteral("loadProject");
    event.datetime = QStringLiteral("2024-05-17T14:03:59");
    await(service->postEvents({event, event}));
    const QByteArray body = fake.requests()[1].body;
    EXPECT_TRUE(body.contains("\n    {\n        \"clientId\"")) << body.toStdString();
    const QJsonArray array = QJsonDocument::fromJson(body).array();
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0].toObject().keys(), QStringList({"clientId", "created", "data", "id", "name", "sessionId", "typeId"}));

    fake.route("POST", "/events", [](const FakeRequest &) { return FakeResponse::json("too large", 413); });
    const Outcome refused = await(service->postEvents({event}));
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(refused.value.toInt(), 413);

    fake.route("POST", "/events", [](const FakeRequest &) { return FakeResponse::json("[1, 2]"); });
    EXPECT_EQ(await(service->postEvents({event})).data.toByteArray(), QByteArray("{}"));
}

TEST_F(Service, UpdateCheckAnswers)
{
    const struct { const char *reply; int status; bool empty; } cases[] = {
        {"{}", 200, true},
        {"{\"name\": \"4.3.0\"}", 200, true},
        {"{\"name\": \"4.3.0\", \"url\": \"https://example.com/get\", \"release_notes\": \"faster\"}", 200, false},
    };
    for (const auto &c : cases) {
        fake.route("GET", "/updates/4.2.1/linux-x86_64", [&](const FakeRequest &) { return FakeResponse::json(c.reply, c.status); });
        const Outcome outcome = await(service->checkUpdates(QStringLiteral("linux-x86_64")));
        ASSERT_FALSE(outcome.failed) << c.reply << ": " << outcome.message.toStdString();
        ASSERT_TRUE(outcome.data.canConvert<VersionUpdateResponse>()) << c.reply;
        const VersionUpdateResponse response = outcome.data.value<VersionUpdateResponse>();
        EXPECT_EQ(response.isEmpty(), c.empty) << c.reply;
        if (!c.empty) {
            EXPECT_EQ(response.name, QStringLiteral("4.3.0"));
            EXPECT_EQ(response.url, QUrl("https://example.com/get"));
            EXPECT_EQ(response.releaseNotes, QStringLiteral("faster"));
        }
    }

    fake.route("GET", "/updates/4.2.1/linux-x86_64", [](const FakeRequest &) {
        return FakeResponse::json("{\"statusCode\": 404, \"message\": \"no such platform\"}", 404);
    });
    const Outcome errorForm = await(service->checkUpdates(QStringLiteral("linux-x86_64")));
    EXPECT_FALSE(errorForm.failed);
    ASSERT_TRUE(errorForm.data.canConvert<ErrorResponse>());
    EXPECT_EQ(errorForm.data.value<ErrorResponse>().statusCode, 404);

    fake.route("GET", "/updates/4.2.1/linux-x86_64", [](const FakeRequest &) { return FakeResponse::json("<html>", 500); });
    const Outcome broken = await(service->checkUpdates(QStringLiteral("linux-x86_64")));
    EXPECT_TRUE(broken.failed);
    EXPECT_FALSE(broken.value.isValid());

    await(service->checkUpdates(QStringLiteral("linux x86")));
    EXPECT_EQ(fake.requests().last().path, QByteArray("/updates/4.2.1/linux%20x86"));
    const int sent = fake.requests().size();
    for (const char *bad : {"a/b", "a?b", "a#b", "../x", ""})
        EXPECT_TRUE(await(service->checkUpdates(QString::fromLatin1(bad))).failed) << bad;
    EXPECT_EQ(fake.requests().size(), sent - 0) << "refused identifiers are never sent";
}

TEST_F(Service, RefusedAddressesSendNothing)
{
    for (const QString &base : {QString(), QStringLiteral("http://example.com"), QStringLiteral("https://u:p@127.0.0.1:1")}) {
        setBase(base);
        const Outcome outcome = await(service->checkUpdates(QStringLiteral("linux-x86_64")));
        EXPECT_TRUE(outcome.failed) << base.toStdString();
        EXPECT_FALSE(outcome.message.isEmpty());
    }
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(Service, RedirectsAreNotFollowedAndRepliesAreCapped)
{
    FakeHttpService other;
    other.route("GET", "/updates/4.2.1/linux-x86_64", [](const FakeRequest &) { return FakeResponse::json("{}"); });
    fake.route("GET", "/updates/4.2.1/linux-x86_64", [&](const FakeRequest &) {
        return FakeResponse::redirect(QUrl(other.baseUrl().toString() + "/updates/4.2.1/linux-x86_64"));
    });
    const Outcome moved = await(service->checkUpdates(QStringLiteral("linux-x86_64")));
    EXPECT_TRUE(moved.failed);
    EXPECT_TRUE(moved.message.contains(QStringLiteral("302"))) << moved.message.toStdString();
    EXPECT_TRUE(other.requests().isEmpty());

    service->setMaxJsonReply(1000);
    fake.route("POST", "/events", [](const FakeRequest &) { return FakeResponse::json("\"" + QByteArray(5000, 'x') + "\""); });
    const Outcome large = await(service->postEvents({}));
    EXPECT_TRUE(large.failed);
}

TEST_F(Service, TlsPeerWithAnUntrustedCertificateFails)
{
    FakeHttpService tls(FakeHttpService::Transport::Tls);
    if (!tls.isListening())
        GTEST_SKIP() << "openssl could not make a test certificate";
    setBase(tls.baseUrl().toString());
    const Outcome outcome = await(service->checkUpdates(QStringLiteral("linux-x86_64")));
    EXPECT_TRUE(outcome.failed);
    EXPECT_TRUE(tls.requests().isEmpty());
}

QByteArray readGrid()
{
    QFile file(QDir(CrsUtils::systemCrsDataFolder()).filePath(QStringLiteral("BETA2007.gsb")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(Service, DownloadsAGridIntoThePrivateDataFolder)
{
    const QByteArray grid = readGrid();
    if (grid.isEmpty())
        GTEST_SKIP() << "PROJ's BETA2007.gsb (proj-data) is not installed";
    // Handlers copy what they serve: the server thread may still answer a
    // late request while the test body unwinds.
    fake.route("GET", "/gridFiles/renamed%20grid.gsb", [grid](const FakeRequest &) {
        FakeResponse response;
        response.body = grid;
        return response;
    });
    const Outcome outcome = await(service->downloadGridFile(QStringLiteral("renamed grid.gsb")));
    ASSERT_FALSE(outcome.failed) << outcome.message.toStdString();
    const QString path = outcome.data.toString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(CrsUtils::crsDataFolder()).absoluteFilePath());
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), grid);
    EXPECT_FALSE(outcome.progress.isEmpty());
    EXPECT_EQ(outcome.progress.last(), qMakePair(qint64(grid.size()), qint64(grid.size())));
    QFile::remove(path);

    fake.route("GET", "/gridFiles/unsized.gsb", [grid](const FakeRequest &) {
        FakeResponse response;
        response.body = grid;
        response.omitContentLength = true;
        return response;
    });
    const Outcome unsized = await(service->downloadGridFile(QStringLiteral("unsized.gsb")));
    EXPECT_FALSE(unsized.failed) << unsized.message.toStdString();
    EXPECT_TRUE(unsized.progress.isEmpty());
    QFile unsizedFile(unsized.data.toString());
    ASSERT_TRUE(unsizedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(unsizedFile.readAll(), grid);
    QFile::remove(unsizedFile.fileName());
}

TEST_F(Service, FailedGridDownloadsLeaveNoFile)
{
    const QByteArray grid = readGrid();
    if (grid.isEmpty())
        GTEST_SKIP() << "PROJ's BETA2007.gsb (proj-data) is not installed";
    service->setTransferTimeout(500);
    const struct { const char *what; std::function<void(FakeResponse &)> fault; qint64 cap; } cases[] = {
        {"cut", [](FakeResponse &r) { r.cutAfter = 1000; }, SupervisorService::kMaxGridFile},
        {"stalled", [](FakeResponse &r) { r.stall = true; }, SupervisorService::kMaxGridFile},
        {"long length", [](FakeResponse &r) { r.contentLength = r.body.size() + 1000; }, SupervisorService::kMaxGridFile},
        {"over the cap", [](FakeResponse &) {}, 10000},
        {"not a grid", [](FakeResponse &r) { r.body = QByteArray(5000, 'z'); }, SupervisorService::kMaxGridFile},
        {"not found", [](FakeResponse &r) { r.status = 404; }, SupervisorService::kMaxGridFile},
        {"dropped", [](FakeResponse &r) { r.dropConnection = true; }, SupervisorService::kMaxGridFile},
    };
    for (const auto &c : cases) {
        fake.route("GET", "/gridFiles/g.gsb", [grid, fault = c.fault](const FakeRequest &) {
            FakeResponse response;
            response.body = grid;
            fault(response);
            return response;
        });
        service->setMaxGridFile(c.cap);
        const Outcome outcome = await(service->downloadGridFile(QStringLiteral("g.gsb")));
        EXPECT_TRUE(outcome.failed) << c.what;
        EXPECT_EQ(outcome.value.toString(), QStringLiteral("g.gsb")) << c.what;
        EXPECT_TRUE(crsDataFiles().isEmpty()) << c.what << ": " << crsDataFiles().join(' ').toStdString();
    }
    const int sent = fake.requests().size();
    for (const char *bad : {"../x", "a/b.gsb", ""})
        EXPECT_TRUE(await(service->downloadGridFile(QString::fromLatin1(bad))).failed) << bad;
    EXPECT_EQ(fake.requests().size(), sent);
}

} // namespace
