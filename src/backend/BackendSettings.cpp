#include "backend/BackendSettings.h"

#include "platform/BuildSetting.h"
#include "platform/Log.h"
#include "platform/WebURL.h"

#include <QtGlobal>

#ifndef CADRIX_DEFAULT_BACKEND_URL
#define CADRIX_DEFAULT_BACKEND_URL ""
#endif
#ifndef CADRIX_DEFAULT_BACKEND_KEY
#define CADRIX_DEFAULT_BACKEND_KEY ""
#endif
#ifndef CADRIX_DEFAULT_ANALYTICS_HOST
#define CADRIX_DEFAULT_ANALYTICS_HOST ""
#endif

namespace cadrix {

namespace {
// An absolute https URL without a trailing slash (plain http only to a loopback host), or an
// empty URL. A text that is set but turned down is reported with `refusal`: the service then
// stays off rather than carry tokens and page lists in the clear.
QUrl webURL(QString text, const QString& refusal) {
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (isSecureWebURL(url))
        return url;
    logLine(refusal);
    return {};
}
} // namespace

bool BackendSettings::isConfigured() const { return baseURL.isValid() && !baseURL.isEmpty() && !publishableKey.isEmpty(); }

QUrl BackendSettings::url(const QString& path) const {
    if (baseURL.isEmpty())
        return {};
    return QUrl(baseURL.toString() + path);
}

BackendSettings BackendSettings::fromTexts(const QString& baseURL, const QString& publishableKey,
                                           const QString& analyticsHost) {
    return {webURL(baseURL, QStringLiteral("[Supabase] Refused the backend URL: it must use https (plain http only on "
                                           "loopback); running offline")),
            publishableKey.trimmed(),
            webURL(analyticsHost, QStringLiteral("[PostHog] Refused the analytics host: it must use https (plain http "
                                                 "only on loopback); analytics stay off"))};
}

BackendSettings BackendSettings::fromEnvironment() {
    // Read once, at start, so that a refused URL is reported once.
    static const BackendSettings settings = fromTexts(buildSetting("CADRIX_BACKEND_URL", CADRIX_DEFAULT_BACKEND_URL),
                                                      buildSetting("CADRIX_BACKEND_KEY", CADRIX_DEFAULT_BACKEND_KEY),
                                                      buildSetting("CADRIX_ANALYTICS_HOST", CADRIX_DEFAULT_ANALYTICS_HOST));
    return settings;
}

} // namespace cadrix
