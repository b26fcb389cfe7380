#pragma once

#include <QString>
#include <QUrl>

// Rules for the addresses of the product's services.
namespace ServiceUrls {

// The settings holding the base addresses (no address is built in).
extern const char *const kServiceBaseUrlKey;  // "services/ServiceBaseUrl"
extern const char *const kCloudApiBaseUrlKey; // "services/CloudApiBaseUrl"
extern const char *const kCloudWebAppUrlKey;  // "services/CloudWebAppUrl"

// Checks a base address: parsed strictly; https, or http to 127.0.0.1, ::1
// or localhost; no user info, query or fragment. Returns the address without
// a trailing slash, or an empty URL with the reason in *reason.
QUrl checkedBaseUrl(const QString &text, QString *reason);

// Reads the setting key of the application's settings and checks it.
QUrl configuredBaseUrl(const char *key, QString *reason);

// Same scheme, host and port (the origin an Authorization header may go to).
bool isSameOrigin(const QUrl &a, const QUrl &b);

} // namespace ServiceUrls
