/*
 * Turns the configured site text and base64 key text into the update feed URL and the raw
 * verification key. Either value stays empty when its text is rejected.
 */
#include "app/UpdateSettings.h"

#include "platform/BuildSetting.h"
#include "platform/WebURL.h"

#include <QtGlobal>

#ifndef CADRIX_DEFAULT_UPDATE_FEED_URL
// Used only when the build defines no default of its own.
#define CADRIX_DEFAULT_UPDATE_FEED_URL ""
#endif
#ifndef CADRIX_DEFAULT_UPDATE_PUBLIC_KEY
#define CADRIX_DEFAULT_UPDATE_PUBLIC_KEY ""
#endif

namespace cadrix {

UpdateSettings UpdateSettings::fromTexts(const QString& site, const QString& publicKeyBase64) {
    UpdateSettings settings;
    const QUrl url(site.trimmed(), QUrl::StrictMode);
    if (isSecureWebURL(url)) {
        // Only the scheme, host and port are kept, so a site given with a path or query still
        // yields /appcast.xml at its root. An unset port passes through as -1 and stays unset.
        QUrl feed;
        feed.setScheme(url.scheme());
        feed.setHost(url.host());
        feed.setPort(url.port());
        feed.setPath(QStringLiteral("/appcast.xml"));
        settings.feedURL = feed;
    }
    // Any invalid base64 leaves publicKey empty instead of holding partly decoded bytes. The key's
    // length is not checked here.
    const auto key = QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (key)
        settings.publicKey = key.decoded;
    return settings;
}

UpdateSettings UpdateSettings::fromEnvironment() {
    // Each value is looked up by its variable name, with the compile-time default as the fallback.
    return fromTexts(buildSetting("CADRIX_UPDATE_FEED_URL", CADRIX_DEFAULT_UPDATE_FEED_URL),
                     buildSetting("CADRIX_UPDATE_PUBLIC_KEY", CADRIX_DEFAULT_UPDATE_PUBLIC_KEY));
}

} // namespace cadrix
