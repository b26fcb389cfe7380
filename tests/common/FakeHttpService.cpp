#include "tests/common/FakeHttpService.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace korvenda::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// One connection's parser state.
struct Connection
{
    QByteArray buffer;
    bool busy = false; // answering; further bytes wait
};

class Server : public QTcpServer
{
public:
    std::function<void(qintptr)> onIncoming;

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
};

} // namespace

FakeResponse FakeResponse::json(const QByteArray &body, int status)
{
    FakeResponse response;
    response.status = status;
    response.body = body;
    response.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/json"));
    return response;
}

FakeResponse FakeResponse::redirect(const QUrl &target, int status)
{
    FakeResponse response;
    response.status = status;
    response.headers << qMakePair(QByteArray("Location"), target.toEncoded());
    return response;
}

// Lives on the server thread except for the locked route table and log.
class FakeHttpService::Worker : public QObject
{
public:
    QThread thread;
    Server *server = nullptr;
    QSslCertificate certificate;
    QSslKey key;
    bool tls = false;

    mutable QMutex mutex;
    QMap<QPair<QByteArray, QByteArray>, FakeHandler> routes;
    QVector<FakeRequest> log;

    void start()
    {
        server = new Server;
        server->onIncoming = [this](qintptr descriptor) { accept(descriptor); };
        server->listen(QHostAddress::LocalHost, 0);
    }

    void stop()
    {
        delete server;
        server = nullptr;
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
    }

    void accept(qintptr descriptor)
    {
        QTcpSocket *socket = nullptr;
        if (tls) {
            auto *ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            ssl->setLocalCertificate(certificate);
            ssl->setPrivateKey(key);
            connect(ssl, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), ssl, [] {});
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        auto state = std::make_shared<Connection>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] { readMore(socket, state); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void readMore(QTcpSocket *socket, const std::shared_ptr<Connection> &state)
    {
        state->buffer += socket->readAll();
        while (!state->busy) {
            const int headEnd = state->buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const QList<QByteArray> lines = state->buffer.left(headEnd).split('\n');
            FakeRequest request;
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            const QByteArray target = requestLine.value(1);
            const int question = target.indexOf('?');
            request.path = question < 0 ? target : target.left(question);
            request.query = question < 0 ? QByteArray() : target.mid(question + 1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qint64 length = request.headers.value("content-length", "0").toLongLong();
            if (state->buffer.size() < headEnd + 4 + length)
                return;
            request.body = state->buffer.mid(headEnd + 4, int(length));
            state->buffer.remove(0, int(headEnd + 4 + length));
            request.bodyLength = request.body.size();
            request.sha256 = QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex();
            FakeHandler handler;
            {
                QMutexLocker lock(&mutex);
                log << request;
                handler = routes.value(qMakePair(request.method, request.path));
            }
            FakeResponse response = handler ? handler(request) : FakeResponse::json("{\"statusCode\":404,\"message\":\"Not Found\"}", 404);
            state->busy = true;
            QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(response.delayMs, this, [this, guarded, state, response] {
                if (!guarded)
                    return;
                answer(guarded, response);
                state->busy = false;
                if (guarded && guarded->state() == QAbstractSocket::ConnectedState)
                    readMore(guarded, state);
            });
        }
    }

    void answer(QTcpSocket *socket, const FakeResponse &response)
    {
        if (response.dropConnection) {
            socket->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto &header : response.headers)
            head += header.first + ": " + header.second + "\r\n";
        if (!response.bodyFile.isEmpty()) {
            streamFile(socket, head, response.bodyFile);
            return;
        }
        const bool closes = response.omitContentLength || response.cutAfter >= 0;
        if (!response.omitContentLength)
            head += "Content-Length: "
                    + QByteArray::number(response.contentLength >= 0 ? response.contentLength : response.body.size()) + "\r\n";
        if (closes)
            head += "Connection: close\r\n";
        head += "\r\n";
        socket->write(head);
        if (response.stall) {
            socket->write(response.body.left(response.body.size() / 2));
            return;
        }
        const QByteArray body = response.cutAfter >= 0 ? response.body.left(int(response.cutAfter)) : response.body;
        socket->write(body);
        if (closes)
            socket->disconnectFromHost();
    }

    // Sends the file in pieces, keeping at most a few pieces queued in the socket.
    void streamFile(QTcpSocket *socket, QByteArray head, const QString &path)
    {
        auto *file = new QFile(path, socket);
        if (!file->open(QIODevice::ReadOnly)) {
            socket->abort();
            return;
        }
        head += "Content-Length: " + QByteArray::number(file->size()) + "\r\n\r\n";
        socket->write(head);
        constexpr qint64 kPiece = 256 * 1024;
        const auto refill = [socket, file] {
            while (!file->atEnd() && socket->bytesToWrite() < 4 * kPiece)
                socket->write(file->read(kPiece));
            if (file->atEnd())
                file->close();
        };
        connect(socket, &QTcpSocket::bytesWritten, file, refill);
        refill();
    }
};

FakeHttpService::FakeHttpService(Transport transport)
    : mWorker(std::make_unique<Worker>())
    , mTransport(transport)
{
    if (transport == Transport::Tls) {
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                       "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return;
        QFile cert(dir.filePath("cert.pem"));
        QFile key(dir.filePath("key.pem"));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return;
        mWorker->certificate = QSslCertificate(cert.readAll());
        mWorker->key = QSslKey(key.readAll(), QSsl::Rsa);
        mWorker->tls = true;
    }
    mWorker->moveToThread(&mWorker->thread);
    mWorker->thread.start();
    QMetaObject::invokeMethod(mWorker.get(), [this] { mWorker->start(); }, Qt::BlockingQueuedConnection);
}

FakeHttpService::~FakeHttpService()
{
    if (!mWorker->thread.isRunning())
        return;
    QMetaObject::invokeMethod(mWorker.get(), [this] { mWorker->stop(); }, Qt::BlockingQueuedConnection);
    mWorker->thread.quit();
    mWorker->thread.wait();
}

bool FakeHttpService::isListening() const
{
    return mWorker->server && mWorker->server->isListening();
}

quint16 FakeHttpService::port() const
{
    return mWorker->server ? mWorker->server->serverPort() : 0;
}

QUrl FakeHttpService::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                    .arg(mTransport == Transport::Tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port()));
}

void FakeHttpService::route(const QByteArray &method, const QByteArray &path, FakeHandler handler)
{
    QMutexLocker lock(&mWorker->mutex);
    mWorker->routes.insert(qMakePair(method, path), std::move(handler));
}

QVector<FakeRequest> FakeHttpService::requests() const
{
    QMutexLocker lock(&mWorker->mutex);
    return mWorker->log;
}

} // namespace korvenda::test
