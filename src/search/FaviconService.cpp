/*
 * Fetches the icon of each web page's host once and keeps the decoded images in memory. request
 * turns a page into its host, skips domains that are already loaded or being loaded, and hands the
 * rest to load. load builds the address, marks the domain as loading and starts a coroutine that
 * fetches and decodes the reply. The domain leaves the loading set whatever the outcome, so a
 * failed domain can be asked for again. Only a decoded image is stored and announced through
 * faviconLoaded.
 */
#include "search/FaviconService.h"

#include "backend/BackendSettings.h"
#include "backend/HttpExchange.h"
#include "platform/BuildSetting.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrlQuery>

namespace cadrix {

namespace {
// An icon is small; anything larger is not one.
constexpr qsizetype maxIconBytes = 512 * 1024;

QCoro::Task<HttpReply> fetch(QUrl url) {
    QNetworkRequest request(url);
    // The transfer timeout is in milliseconds: a request that moves no data for 15 s is aborted.
    request.setTransferTimeout(15000);
    // The icon service answers with a redirect to its image host; the request carries no secret.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    co_return co_await sendHttpRequest(request, "GET");
}
} // namespace

FaviconService& FaviconService::shared() {
    // Built on the first call and never deleted, so it lives for the rest of the process; whether
    // it is enabled is decided once, at that call.
    static FaviconService* service = new FaviconService(hostFromSettings(), BackendSettings::fromEnvironment().isConfigured());
    return *service;
}

FaviconService::FaviconService(QUrl host, bool enabled, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_enabled(enabled) {}

QUrl FaviconService::hostFromSettings() { return QUrl(buildSetting("CADRIX_FAVICON_HOST", CADRIX_DEFAULT_FAVICON_HOST)); }

QUrl FaviconService::faviconURL(const QUrl& host, const QString& domain) {
    // An empty domain, or a host with no host part or a scheme other than http(s), yields an
    // invalid URL, which load treats as nothing to fetch.
    if (!host.isValid() || host.host().isEmpty() || domain.isEmpty() ||
        (host.scheme() != QLatin1String("https") && host.scheme() != QLatin1String("http")))
        return {};
    QUrl url = host;
    url.setPath(QStringLiteral("/s2/favicons"));
    QUrlQuery query;
    // The domain is percent-encoded first, so a character such as & or = in it cannot split the
    // query into further keys.
    query.addQueryItem(QStringLiteral("domain"), QString::fromLatin1(QUrl::toPercentEncoding(domain)));
    query.addQueryItem(QStringLiteral("sz"), QString::number(requestedSize));
    url.setQuery(query);
    return url.isValid() ? url : QUrl();
}

QString FaviconService::iconDomain(const QUrl& page) {
    const QString scheme = page.scheme();
    if (!page.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return {};
    return page.host();
}

void FaviconService::request(const QUrl& page) {
    const QString domain = iconDomain(page);
    // A domain in either collection is skipped, so many cards of one site start a single fetch; a
    // domain that failed is in neither and is fetched again.
    if (!m_enabled || domain.isEmpty() || m_images.contains(domain) || m_loading.contains(domain))
        return;
    load(domain);
}

void FaviconService::load(QString domain) {
    const QUrl url = faviconURL(m_host, domain);
    if (!url.isValid())
        return;
    m_loading.insert(domain);
    // The coroutine outlives this call; the QPointer tells it, after the await, whether the
    // service still exists before it touches any member.
    QPointer<FaviconService> self(this);
    [](QPointer<FaviconService> self, QUrl url, QString domain) -> QCoro::Task<void> {
        const HttpReply reply = co_await fetch(url);
        if (!self)
            co_return;
        self->m_loading.remove(domain);
        // A missing status counts as 0, so only a reply with no transport failure, status 200 and
        // a body of at most 512 KiB is decoded.
        if (reply.transportFailed || reply.status.value_or(0) != 200 || reply.body.size() > maxIconBytes)
            co_return;
        const QImage image = QImage::fromData(reply.body);
        if (image.isNull())
            co_return;
        self->m_images.insert(domain, image);
        emit self->faviconLoaded(domain);
    }(self, url, domain);
}

} // namespace cadrix
