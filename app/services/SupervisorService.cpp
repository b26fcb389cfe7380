#include "app/services/SupervisorService.h"

#include "app/services/EventData.h"
#include "app/services/ServiceUrls.h"
#include "crs/CrsUtils.h"
#include "crs/GridFileCheck.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>

#include <memory>

namespace {

const char *const kProgramVersion = "4.2.1";

SupervisorService::ManagerFactory &managerFactory()
{
    static SupervisorService::ManagerFactory factory = [](QObject *parent) { return new QNetworkAccessManager(parent); };
    return factory;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("SupervisorService", text);
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QVariant statusValue(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? QVariant(status.toInt()) : QVariant();
}

// The failure text of a finished reply, empty when it succeeded.
QString failureOf(QNetworkReply *reply)
{
    const int status = statusOf(reply);
    if (status >= 300 && status < 400)
        return tr("The service answered with a redirect (%1), which is not followed").arg(status);
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    return QString();
}

QJsonObject jsonObjectOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

} // namespace

VersionUpdateResponse::VersionUpdateResponse(const QJsonObject &reply)
{
    if (reply.contains(QLatin1String("name")))
        name = reply.value(QLatin1String("name")).toString(QLatin1String(""));
    url = QUrl(reply.value(QLatin1String("url")).toString());
    releaseNotes = reply.value(QLatin1String("release_notes")).toString();
}

SupervisorService::SupervisorService(QObject *parent)
    : QObject(parent)
    , mManager(managerFactory()(this))
{
    static const int registered = [] {
        qRegisterMetaType<VersionUpdateResponse>("VersionUpdateResponse");
        return qRegisterMetaType<ErrorResponse>("ErrorResponse");
    }();
    Q_UNUSED(registered);
}

SupervisorService &SupervisorService::instance()
{
    // Never destroyed: the network manager must not outlive Qt's globals.
    static SupervisorService *service = new SupervisorService;
    return *service;
}

void SupervisorService::setManagerFactory(ManagerFactory factory)
{
    managerFactory() = std::move(factory);
}

bool SupervisorService::isErrorResponse(const QJsonObject &object)
{
    return object.contains(QLatin1String("statusCode")) && object.contains(QLatin1String("message"));
}

QString SupervisorService::networkErrorText(QNetworkReply *reply)
{
    qDebug() << reply->errorString();
    qDebug() << reply->readAll().left(4096);
    return QStringLiteral("There was an error (%1). Please make sure your internet connection is established and try "
                          "again. If this error persists please contact support.")
        .arg(int(reply->error()));
}

Promise *SupervisorService::failSoon(const QString &reason, const QVariant &value)
{
    auto *promise = new Promise;
    QTimer::singleShot(0, promise, [promise, reason, value] { promise->reject(reason, value); });
    return promise;
}

QNetworkReply *SupervisorService::send(const QByteArray &method, const QString &path, const QByteArray &body,
                                       QString *reason)
{
    const QUrl base = ServiceUrls::configuredBaseUrl(ServiceUrls::kServiceBaseUrlKey, reason);
    if (base.isEmpty())
        return nullptr;
    const QUrl url = QUrl::fromEncoded(base.toEncoded() + path.toUtf8(), QUrl::StrictMode);
    if (!url.isValid()) {
        *reason = tr("The service address is not valid");
        return nullptr;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(mTransferTimeoutMs);
    if (method == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        return mManager->post(request, body);
    }
    return mManager->get(request);
}

void SupervisorService::readJson(QNetworkReply *reply,
                                 std::function<void(QNetworkReply *, const QByteArray &, const QString &)> done)
{
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 cap = mMaxJsonReply;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge, cap] {
        if (*tooLarge)
            return;
        *body += reply->readAll();
        if (body->size() > cap) {
            *tooLarge = true;
            body->clear();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, reply, [reply, body, tooLarge, done] {
        if (!*tooLarge)
            *body += reply->readAll();
        done(reply, *body, *tooLarge ? tr("The service's reply is too large") : failureOf(reply));
        reply->deleteLater();
    });
}

Promise *SupervisorService::postEvents(const QVector<AbstractEventLogger::Event> &events)
{
    QJsonArray array;
    for (const AbstractEventLogger::Event &event : events)
        array.append(eventToJson(event));
    QString reason;
    QNetworkReply *reply = send("POST", QStringLiteral("/events"), QJsonDocument(array).toJson(QJsonDocument::Indented), &reason);
    if (!reply)
        return failSoon(reason, QVariant());
    auto *promise = new Promise;
    readJson(reply, [promise](QNetworkReply *r, const QByteArray &body, const QString &failure) {
        if (!failure.isEmpty()) {
            promise->reject(failure, statusValue(r));
            return;
        }
        promise->resolve(QJsonDocument(jsonObjectOf(body)).toJson(QJsonDocument::Compact));
    });
    return promise;
}

Promise *SupervisorService::checkUpdates(const QString &identifier)
{
    if (identifier.isEmpty() || identifier.contains(QLatin1Char('/')) || identifier.contains(QLatin1Char('?'))
        || identifier.contains(QLatin1Char('#')))
        return failSoon(tr("Invalid update identifier"), QVariant());
    const QString path = QStringLiteral("/updates/%1/%2")
                             .arg(QLatin1String(kProgramVersion),
                                  QString::fromLatin1(QUrl::toPercentEncoding(identifier)));
    QString reason;
    QNetworkReply *reply = send("GET", path, {}, &reason);
    if (!reply)
        return failSoon(reason, QVariant());
    auto *promise = new Promise;
    readJson(reply, [promise](QNetworkReply *, const QByteArray &body, const QString &failure) {
        const QJsonObject object = jsonObjectOf(body);
        if (failure.isEmpty())
            promise->resolve(QVariant::fromValue(VersionUpdateResponse(object)));
        else if (isErrorResponse(object))
            promise->resolve(QVariant::fromValue(ErrorResponse{object.value(QLatin1String("statusCode")).toInt()}));
        else
            promise->reject(failure, QVariant());
    });
    return promise;
}

Promise *SupervisorService::downloadGridFile(const QString &name)
{
    if (CrsUtils::crsDataFilePath(name).isEmpty())
        return failSoon(tr("Invalid grid file name"), name);
    const QString folder = CrsUtils::crsDataFolder();
    QDir().mkpath(folder);
    auto file = std::make_shared<QTemporaryFile>(folder + QStringLiteral("/.download-XXXXXX"));
    if (!file->open())
        return failSoon(QStringLiteral("Can't open temporary file"), name);
    QString reason;
    QNetworkReply *reply = send("GET", QStringLiteral("/gridFiles/") + QString::fromLatin1(QUrl::toPercentEncoding(name)), {}, &reason);
    if (!reply)
        return failSoon(reason, name);

    // A bounded read buffer makes the transfer wait for the disk instead of
    // queueing the file in memory.
    reply->setReadBufferSize(kGridReadBuffer);
    auto *promise = new Promise;
    auto failure = std::make_shared<QString>();
    const qint64 cap = mMaxGridFile;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, file, failure, cap] {
        if (!failure->isEmpty())
            return;
        const QByteArray chunk = reply->readAll();
        if (file->size() + chunk.size() > cap)
            *failure = tr("The grid file is larger than %1 bytes").arg(cap);
        else if (file->write(chunk) != chunk.size())
            *failure = tr("Can't write temporary file");
        if (!failure->isEmpty())
            reply->abort();
    });
    // Qt reports (n, n) at the end even without a length; only a known one counts.
    connect(reply, &QNetworkReply::downloadProgress, promise, [promise, reply](qint64 received, qint64 total) {
        if (total >= 0 && reply->header(QNetworkRequest::ContentLengthHeader).isValid())
            emit promise->progress(received, total);
    });
    connect(reply, &QNetworkReply::finished, reply, [reply, file, failure, promise, name] {
        reply->deleteLater();
        if (failure->isEmpty())
            *failure = failureOf(reply);
        if (failure->isEmpty()) {
            const QByteArray rest = reply->readAll();
            if (file->write(rest) != rest.size() || !file->flush())
                *failure = tr("Can't write temporary file");
        }
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (failure->isEmpty() && announced.isValid() && announced.toLongLong() != file->size())
            *failure = tr("The grid file arrived incomplete");
        file->close();
        if (failure->isEmpty() && !CrsUtils::isReadableGridFile(file->fileName()))
            *failure = tr("The downloaded file is not a grid file");
        if (!failure->isEmpty()) {
            file->remove();
            promise->reject(*failure, name);
            return;
        }
        file->setAutoRemove(false);
        promise->resolve(file->fileName());
    });
    return promise;
}
