#pragma once

#include <QNetworkAccessManager>

namespace korvenda::test {

// A network manager that fails the running test on any request to a host
// other than 127.0.0.1, ::1 or localhost, and sends such a request nowhere.
class GuardNetworkAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override;
};

} // namespace korvenda::test
