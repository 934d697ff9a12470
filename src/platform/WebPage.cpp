/*
 * Accepts only trimmed, valid http or https URLs with a host, the scheme in any letter case, and
 * opens them through QDesktopServices.
 */
#include "platform/WebPage.h"

#include <QDesktopServices>

namespace cadrix {

std::optional<QUrl> WebPage::url(const QString& text) {
    const QUrl url(text.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

bool WebPage::open(const QString& text) {
    const std::optional<QUrl> page = url(text);
    // Also false when the desktop fails to open an accepted page.
    return page && QDesktopServices::openUrl(*page);
}

} // namespace cadrix
