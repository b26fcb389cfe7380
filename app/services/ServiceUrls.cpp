#include "app/services/ServiceUrls.h"

#include <QCoreApplication>
#include <QSettings>

namespace ServiceUrls {

const char *const kServiceBaseUrlKey = "services/ServiceBaseUrl";
const char *const kCloudApiBaseUrlKey = "services/CloudApiBaseUrl";
const char *const kCloudWebAppUrlKey = "services/CloudWebAppUrl";

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ServiceUrls", text);
}

bool isLoopback(const QString &host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost");
}

} // namespace

QUrl checkedBaseUrl(const QString &text, QString *reason)
{
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return QUrl();
    };
    if (text.trimmed().isEmpty())
        return refuse(tr("No service address is configured"));
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return refuse(tr("The service address is not valid"));
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return refuse(tr("The service address must not hold credentials, a query or a fragment"));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopback(url.host())))
        return refuse(tr("The service address must use https"));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return url;
}

QUrl configuredBaseUrl(const char *key, QString *reason)
{
    return checkedBaseUrl(QSettings().value(QLatin1String(key)).toString(), reason);
}

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    const auto port = [](const QUrl &url) {
        return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.isValid() && b.isValid() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

} // namespace ServiceUrls
