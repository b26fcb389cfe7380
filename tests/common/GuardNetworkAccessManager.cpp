#include "tests/common/GuardNetworkAccessManager.h"

#include <QNetworkRequest>

#include <gtest/gtest.h>

namespace korvenda::test {

QNetworkReply *GuardNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *data)
{
    const QString host = request.url().host();
    if (host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost"))
        return QNetworkAccessManager::createRequest(op, request, data);
    ADD_FAILURE() << "request to a host other than the loopback: " << request.url().toString().toStdString();
    QNetworkRequest nowhere(request);
    nowhere.setUrl(QUrl(QStringLiteral("http://127.0.0.1:1/refused")));
    return QNetworkAccessManager::createRequest(op, nowhere, data);
}

} // namespace korvenda::test
