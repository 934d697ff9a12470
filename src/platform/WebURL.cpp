/*
 * Allows https URLs with a host, and plain http only to localhost or a loopback IP address.
 */
#include "platform/WebURL.h"

#include <QHostAddress>

namespace cadrix {

bool isLoopbackHost(const QString& host) {
    if (host == QLatin1String("localhost"))
        return true;
    // QHostAddress parses IP literals only, so any other host name gives a null address and false.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSecureWebURL(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

} // namespace cadrix
