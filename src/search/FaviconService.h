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
// again the next time a card wants it. Main thread.
class FaviconService : public QObject {
    Q_OBJECT
public:
    static constexpr int requestedSize = 32;

    static FaviconService& shared();

    // `host` is the service's base address ("https://www.google.com").
    explicit FaviconService(QUrl host, QObject* parent = nullptr);

    // The service's base address: the build default, overridden by CADRIX_FAVICON_HOST.
    static QUrl hostFromSettings();
    // The address of one domain's icon; an invalid URL when the host or the domain cannot form one.
    static QUrl faviconURL(const QUrl& host, const QString& domain);

    // The loaded icon of the domain, or a null image.
    QImage image(const QString& domain) const { return m_images.value(domain); }
    // Starts loading the domain's icon unless it is loaded or loading; faviconLoaded follows.
    void request(const QString& domain);

signals:
    void faviconLoaded(const QString& domain);

private:
    void load(QString domain);

    QUrl m_host;
    QHash<QString, QImage> m_images;
    QSet<QString> m_loading;
};

} // namespace cadrix
