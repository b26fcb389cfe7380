#pragma once

#include "app/services/AbstractEventLogger.h"
#include "app/services/Promise.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The answer of an update check.
struct VersionUpdateResponse
{
    VersionUpdateResponse() = default;
    explicit VersionUpdateResponse(const QJsonObject &reply);
    // No newer version: the name is null or the address empty.
    bool isEmpty() const { return name.isNull() || url.isEmpty(); }

    QString name;
    QUrl url;
    QString releaseNotes;
};

// The service's error form {"statusCode": n, "message": text}.
struct ErrorResponse
{
    int statusCode = 0;
};

Q_DECLARE_METATYPE(VersionUpdateResponse)
Q_DECLARE_METATYPE(ErrorResponse)

// The client of the product's web service: posts usage events, asks for a
// newer version and downloads grid files. The base address is read from the
// setting "services/ServiceBaseUrl" per request and must pass
// ServiceUrls::checkedBaseUrl; otherwise the promise fails on the next turn
// and nothing is sent. Redirects are never followed (a 3xx fails), every
// request fails after transferTimeout without data, JSON replies and grid
// bodies are capped. GUI thread.
class SupervisorService : public QObject
{
    Q_OBJECT
public:
    using ManagerFactory = std::function<QNetworkAccessManager *(QObject *parent)>;

    static constexpr qint64 kMaxJsonReply = 1 << 20;
    static constexpr qint64 kMaxGridFile = qint64(1) << 30;
    // Bytes of a grid download held in memory before they reach the disk.
    static constexpr qint64 kGridReadBuffer = qint64(1) << 20;
    static constexpr int kTransferTimeoutMs = 30000;

    explicit SupervisorService(QObject *parent = nullptr);

    static SupervisorService &instance();
    // Makes the network manager of services made afterwards (tests: the guard).
    static void setManagerFactory(ManagerFactory factory);

    void setTransferTimeout(int milliseconds) { mTransferTimeoutMs = milliseconds; }
    void setMaxJsonReply(qint64 bytes) { mMaxJsonReply = bytes; }
    void setMaxGridFile(qint64 bytes) { mMaxGridFile = bytes; }

    // POST "<base>/events" with the indented JSON array of the events; data:
    // the compact JSON of the reply's object ("{}" for none); error value:
    // the HTTP status (invalid when none was received).
    Promise *postEvents(const QVector<AbstractEventLogger::Event> &events);
    // GET "<base>/updates/4.2.1/<identifier>" (percent-encoded; "/", "?", "#"
    // refused); data: a VersionUpdateResponse, or an ErrorResponse when a
    // failed reply carries the error form.
    Promise *checkUpdates(const QString &identifier);
    // GET "<base>/gridFiles/<name>" (a plain file name, percent-encoded),
    // streamed into a private temporary file in CrsUtils::crsDataFolder();
    // data: the file's path once PROJ reads it as a grid; error value: name.
    // A failure leaves no file.
    Promise *downloadGridFile(const QString &name);

    static QString networkErrorText(QNetworkReply *reply);
    static bool isErrorResponse(const QJsonObject &object);

private:
    // The request for path below the base address, or null with *reason.
    QNetworkReply *send(const QByteArray &method, const QString &path, const QByteArray &body, QString *reason);
    Promise *failSoon(const QString &reason, const QVariant &value);
    // Collects a capped JSON body; calls done(reply, body, failureText) once.
    void readJson(QNetworkReply *reply, std::function<void(QNetworkReply *, const QByteArray &, const QString &)> done);

    QNetworkAccessManager *mManager;
    int mTransferTimeoutMs = kTransferTimeoutMs;
    qint64 mMaxJsonReply = kMaxJsonReply;
    qint64 mMaxGridFile = kMaxGridFile;
};
