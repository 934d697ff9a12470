#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

namespace cadrix {

// The favicons of the search results, by domain, from a public favicon service ("/s2/favicons"
// with the keys "domain" and "sz"). Loaded asynchronously and kept in memory for the session; a
// domain that could not be loaded (offline, a dead host, a bad image) has no image and is asked
// again the next time a card wants it. The service is asked only in a run with a backend (an
// offline run sends nothing), and only for web pages: the host of an http(s) address, never a
// local path or another scheme's text. Main thread.
class FaviconService : public QObject {
    Q_OBJECT
public:
    static constexpr int requestedSize = 32;

    static FaviconService& shared();

    // `host` is the service's base address ("https://www.google.com"); a service that is not
    // `enabled` asks nothing.
    FaviconService(QUrl host, bool enabled, QObject* parent = nullptr);

    // The service's base address: the build default, overridden by CADRIX_FAVICON_HOST.
    static QUrl hostFromSettings();
    // The address of one domain's icon; an invalid URL when the host or the domain cannot form one.
    static QUrl faviconURL(const QUrl& host, const QString& domain);
    // The domain whose icon stands for `page`: its host when it is an http(s) page with one, else
    // empty (no icon is asked for it).
    static QString iconDomain(const QUrl& page);

    // The loaded icon of the page's domain, or a null image.
    QImage image(const QUrl& page) const { return m_images.value(iconDomain(page)); }
    // Starts loading the icon of the page's domain unless it is loaded or loading (or the page has
    // none, or the service is off); faviconLoaded follows.
    void request(const QUrl& page);

signals:
    void faviconLoaded(const QString& domain);

private:
    void load(QString domain);

    QUrl m_host;
    bool m_enabled;
    QHash<QString, QImage> m_images;
    QSet<QString> m_loading;
};

} // namespace cadrix
