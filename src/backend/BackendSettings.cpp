#include "backend/BackendSettings.h"

#include "platform/BuildSetting.h"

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
// An absolute http(s) URL without a trailing slash, or an empty URL.
QUrl webURL(QString text) {
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return {};
    return url;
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
    return {webURL(baseURL), publishableKey.trimmed(), webURL(analyticsHost)};
}

BackendSettings BackendSettings::fromEnvironment() {
    return fromTexts(buildSetting("CADRIX_BACKEND_URL", CADRIX_DEFAULT_BACKEND_URL),
                     buildSetting("CADRIX_BACKEND_KEY", CADRIX_DEFAULT_BACKEND_KEY),
                     buildSetting("CADRIX_ANALYTICS_HOST", CADRIX_DEFAULT_ANALYTICS_HOST));
}

} // namespace cadrix
