#include "tests/common/FakeHttpService.h"
#include "tests/common/GuardNetworkAccessManager.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace korvenda::test;

namespace {

struct Outcome
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

// Sends one request through the guard manager and waits for its end.
Outcome fetch(const QUrl &url, const QByteArray &method = "GET", const QByteArray &body = {}, int timeoutMs = 0)
{
    GuardNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (timeoutMs > 0)
        request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(reply->isFinished()) << "no answer in 20 s";
    Outcome outcome{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                    reply->isOpen() ? reply->readAll() : QByteArray()};
    reply->abort();
    delete reply;
    return outcome;
}

TEST(FakeHttpService, AnswersRoutesAndLogsEveryRequest)
{
    FakeHttpService fake;
    ASSERT_TRUE(fake.isListening());
    fake.route("POST", "/api/events", [](const FakeRequest &r) { return FakeResponse::json("{\"got\":" + QByteArray::number(r.bodyLength) + "}"); });
    const Outcome posted = fetch(QUrl(fake.baseUrl().toString() + "/api/events?x=1"), "POST", "hello");
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.body, QByteArray("{\"got\":5}"));
    const Outcome missing = fetch(QUrl(fake.baseUrl().toString() + "/nothing"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.error, QNetworkReply::ContentNotFoundError);

    const QVector<FakeRequest> log = fake.requests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].method, QByteArray("POST"));
    EXPECT_EQ(log[0].path, QByteArray("/api/events"));
    EXPECT_EQ(log[0].query, QByteArray("x=1"));
    EXPECT_EQ(log[0].headers.value("content-type"), QByteArray("application/octet-stream"));
    EXPECT_EQ(log[0].sha256, QCryptographicHash::hash("hello", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(log[1].path, QByteArray("/nothing"));
}

TEST(FakeHttpService, PlaysItsFaults)
{
    FakeHttpService fake;
    FakeHttpService other;
    const QByteArray body(4096, 'g');
    const auto with = [&](auto change) {
        return [=](const FakeRequest &) {
            FakeResponse response;
            response.body = body;
            change(response);
            return response;
        };
    };
    fake.route("GET", "/dropped", with([](FakeResponse &r) { r.dropConnection = true; }));
    fake.route("GET", "/cut", with([](FakeResponse &r) { r.cutAfter = 100; }));
    fake.route("GET", "/stalled", with([](FakeResponse &r) { r.stall = true; }));
    fake.route("GET", "/unsized", with([](FakeResponse &r) { r.omitContentLength = true; }));
    fake.route("GET", "/late", with([](FakeResponse &r) { r.delayMs = 300; }));
    fake.route("GET", "/moved", [&](const FakeRequest &) { return FakeResponse::redirect(QUrl(other.baseUrl().toString() + "/x")); });
    const QString base = fake.baseUrl().toString();

    EXPECT_EQ(fetch(QUrl(base + "/dropped")).error, QNetworkReply::RemoteHostClosedError);
    EXPECT_NE(fetch(QUrl(base + "/cut")).error, QNetworkReply::NoError);
    EXPECT_EQ(fetch(QUrl(base + "/stalled"), "GET", {}, 500).error, QNetworkReply::OperationCanceledError);
    const Outcome unsized = fetch(QUrl(base + "/unsized"));
    EXPECT_EQ(unsized.error, QNetworkReply::NoError);
    EXPECT_EQ(unsized.body, body);
    EXPECT_EQ(fetch(QUrl(base + "/late")).body, body);
    const Outcome moved = fetch(QUrl(base + "/moved"));
    EXPECT_EQ(moved.status, 302);
    EXPECT_TRUE(other.requests().isEmpty()) << "a manual redirect policy follows nothing";
}

TEST(FakeHttpService, TlsVariantPresentsAnUntrustedCertificate)
{
    FakeHttpService fake(FakeHttpService::Transport::Tls);
    if (!fake.isListening())
        GTEST_SKIP() << "openssl could not make a test certificate";
    EXPECT_EQ(fake.baseUrl().scheme(), QStringLiteral("https"));
    EXPECT_EQ(fetch(QUrl(fake.baseUrl().toString() + "/x")).error, QNetworkReply::SslHandshakeFailedError);
}

} // namespace
