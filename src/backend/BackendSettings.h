#pragma once

#include <QString>
#include <QUrl>

namespace cadrix {

// Where the hosted backend and the analytics service live. Each value has a build-time default
// (CMake cache variables CADRIX_BACKEND_URL, CADRIX_BACKEND_KEY, CADRIX_ANALYTICS_HOST) that the
// environment variable of the same name overrides. Both URLs must use https; plain http is
// accepted only for a loopback host (a local stand-in). Any other URL is refused with one line and
// left empty, so the application runs offline (or without analytics). Keys are never printed.
struct BackendSettings {
    QUrl baseURL;           // the project's base URL, without a trailing slash
    QString publishableKey; // sent as "apikey" with every auth and table request
    QUrl analyticsHost;     // the analytics ingestion host

    // Both the base URL and the key are set.
    bool isConfigured() const;
    // The base URL followed by `path` ("/auth/v1/signup", "/functions/v1/ai-proxy", ...).
    QUrl url(const QString& path) const;

    // Read once per process; later calls return the same settings.
    static BackendSettings fromEnvironment();
    // Builds settings from texts, as read from the build defaults or the environment; prints one
    // line for each URL it refuses.
    static BackendSettings fromTexts(const QString& baseURL, const QString& publishableKey, const QString& analyticsHost);
};

} // namespace cadrix
