#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVector>

#include <functional>
#include <memory>

namespace korvenda::test {

// One request as the fake received it.
struct FakeRequest
{
    QByteArray method;
    QByteArray path;  // without the query, still percent-encoded
    QByteArray query; // after "?", empty when none
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    qint64 bodyLength = 0;
    QByteArray sha256; // of the body, hexadecimal
};

// The answer of a route, with faults to play.
struct FakeResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    int delayMs = 0;           // wait before answering
    bool dropConnection = false; // close without any answer
    bool stall = false;        // send the head and half the body, then nothing
    qint64 cutAfter = -1;      // send only this many body bytes, then close
    qint64 contentLength = -1; // announce this length instead of the body's
    bool omitContentLength = false; // no length: the body ends with the connection
    // When set, the body is this file's content, read and sent piece by piece
    // as the socket drains, so that large bodies never sit in memory.
    QString bodyFile;

    static FakeResponse json(const QByteArray &body, int status = 200);
    // A 3xx whose Location is target.
    static FakeResponse redirect(const QUrl &target, int status = 302);
};

using FakeHandler = std::function<FakeResponse(const FakeRequest &)>;

// An HTTP/1.1 server on 127.0.0.1 (port chosen by the system) running on a
// thread of its own, so that a test's event loop drives only the client.
// Unknown routes answer 404. Every request is logged.
class FakeHttpService
{
public:
    enum class Transport { Plain, Tls };

    // Tls: a self-signed certificate made by "openssl req -x509" at start;
    // isListening() is false when that failed (tests skip then).
    explicit FakeHttpService(Transport transport = Transport::Plain);
    ~FakeHttpService();
    FakeHttpService(const FakeHttpService &) = delete;
    FakeHttpService &operator=(const FakeHttpService &) = delete;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" (https for Tls).
    QUrl baseUrl() const;

    // Answers method and path (without query) with handler; a later route
    // for the same pair replaces the earlier.
    void route(const QByteArray &method, const QByteArray &path, FakeHandler handler);
    QVector<FakeRequest> requests() const;

    class Worker;

private:
    std::unique_ptr<Worker> mWorker;
    Transport mTransport;
};

} // namespace korvenda::test
