/*
 * Turns text into a page address only for http or https with a host, and opens only such an
 * address in the default browser.
 */
#include "platform/PageOpener.h"

#include <QDesktopServices>

namespace cadrix {

std::optional<QUrl> pageURL(const QString& text) {
    const QUrl url(text, QUrl::TolerantMode);
    // Tolerant parsing accepts loose text, but a bare path still parses with an empty host and is
    // refused.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

bool openPage(const QString& text) {
    const std::optional<QUrl> url = pageURL(text);
    if (!url)
        return false;
    return QDesktopServices::openUrl(*url);
}

} // namespace cadrix
