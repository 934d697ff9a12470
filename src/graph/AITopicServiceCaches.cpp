// The topic service's four caches: loading at start and on a browser switch, the moves of older
// file names, the recency list of the node cache, and the background saves.
#include "graph/AITopicService.h"

#include "graph/CacheFileWriter.h"
#include "platform/JsonStore.h"
#include "platform/Log.h"
#include "platform/SupportFolder.h"

#include <QCoreApplication>
#include <QFile>

namespace cadrix {

AITopicService& AITopicService::shared() {
    static AITopicService* const instance = [] {
        auto* service = new AITopicService();
        // The service lives until the process ends; saves still under way must reach the disk.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, service, [service] { service->waitForSaves(); });
        return service;
    }();
    return *instance;
}

AITopicService::AITopicService(QObject* parent) : QObject(parent) {
    const BrowserKind browser = BrowserKind::selectedBrowser();
    migrateLegacyCaches(promptVersion, browser);
    loadBrowserCaches(browser, true);
    m_urlCache = loadFile(urlCacheURL(promptVersion), topiccache::decodeURLCache).value_or(URLCache());
    for (auto it = m_urlCache.constBegin(); it != m_urlCache.constEnd(); ++it)
        indexURLTopic(it.key(), it->primaryTopic, 1);
    m_edgeCache = loadFile(edgeCacheURL(promptVersion), topiccache::decodeEdgeCache).value_or(EdgeCache());
}

AITopicService::~AITopicService() { waitForSaves(); }

QString AITopicService::nodeCacheURL(const QString& version, BrowserKind browser) {
    return supportFilePath(QStringLiteral("topic_cache_") + browser.rawValue() + QLatin1Char('_') + version + QStringLiteral(".json"));
}

QString AITopicService::engagementCacheURL(const QString& version, BrowserKind browser) {
    return supportFilePath(QStringLiteral("engagement_cache_") + browser.rawValue() + QLatin1Char('_') + version +
                           QStringLiteral(".json"));
}

QString AITopicService::urlCacheURL(const QString& version) {
    return supportFilePath(QStringLiteral("url_topic_cache_") + version + QStringLiteral(".json"));
}

QString AITopicService::edgeCacheURL(const QString& version) {
    return supportFilePath(QStringLiteral("edge_cache_") + version + QStringLiteral(".json"));
}

void AITopicService::migrateLegacyCaches(const QString& version, BrowserKind browser) {
    const std::pair<QString, QString> moves[] = {
        {QStringLiteral("topic_cache_") + version + QStringLiteral(".json"), nodeCacheURL(version, browser)},
        {QStringLiteral("engagement_cache_") + version + QStringLiteral(".json"), engagementCacheURL(version, browser)},
    };
    for (const auto& [oldName, newPath] : moves) {
        const QString oldPath = supportFilePath(oldName);
        if (!QFile::exists(oldPath) || QFile::exists(newPath))
            continue;
        QFile file(oldPath);
        const QString newName = newPath.section(QLatin1Char('/'), -1);
        if (file.rename(newPath))
            logLine(QStringLiteral("📦 [AITopicService] Migrated ") + oldName + QStringLiteral(" → ") + newName);
        else
            logLine(QStringLiteral("⚠️ [AITopicService] Legacy cache migration failed for ") + oldName + QStringLiteral(": ") +
                    file.errorString());
    }
}

template <typename T>
std::optional<T> AITopicService::loadFile(const QString& path, std::optional<T> (*decode)(const QByteArray&)) {
    // A save of this file still under way would otherwise be read half-old.
    if (const auto it = m_writers.constFind(path); it != m_writers.constEnd())
        (*it)->waitForIdle();
    JsonStore store(path);
    std::optional<T> value = store.load<T>(decode);
    if (store.isMarkedUndecodable())
        writer(path).setAsideBeforeNextWrite();
    return value;
}

QList<std::pair<QString, QList<TopicNode>>> AITopicService::loadNodeCache(const QString& version, BrowserKind browser) {
    return loadFile(nodeCacheURL(version, browser), topiccache::decodeNodeCache).value_or(QList<std::pair<QString, QList<TopicNode>>>());
}

void AITopicService::loadBrowserCaches(BrowserKind browser, bool trim) {
    m_browser = browser;
    const QList<std::pair<QString, QList<TopicNode>>> entries = loadNodeCache(promptVersion, browser);
    m_nodeCache.clear();
    m_recentNodeCacheKeys.clear();
    for (const auto& [key, nodes] : entries) {
        const bool listed = m_recentNodeCacheKeys.size() < maxRecentNodeCacheKeys;
        if (!listed && trim)
            break;
        m_nodeCache.insert(key, nodes);
        if (listed)
            m_recentNodeCacheKeys.append(key);
    }
    m_engagementCache =
        loadFile(engagementCacheURL(promptVersion, browser), topiccache::decodeEngagementCache).value_or(EngagementCache());
}

void AITopicService::touchNodeCacheKey(const QString& key) {
    m_recentNodeCacheKeys.removeAll(key);
    m_recentNodeCacheKeys.append(key);
    if (m_recentNodeCacheKeys.size() > maxRecentNodeCacheKeys)
        m_nodeCache.remove(m_recentNodeCacheKeys.takeFirst());
}

void AITopicService::storeURLTopic(const QString& url, const URLTopicResponse& answer) {
    if (const auto old = m_urlCache.constFind(url); old != m_urlCache.constEnd())
        indexURLTopic(url, old->primaryTopic, -1);
    m_urlCache.insert(url, answer);
    indexURLTopic(url, answer.primaryTopic, 1);
}

void AITopicService::indexURLTopic(const QString& url, const QString& topic, int change) {
    const QString host = cacheHost(url);
    QHash<QString, int>& topics = m_topicsByHost[host];
    if ((topics[topic] += change) <= 0)
        topics.remove(topic);
    if (topics.isEmpty())
        m_topicsByHost.remove(host);
}

CacheFileWriter& AITopicService::writer(const QString& path) {
    auto it = m_writers.find(path);
    if (it == m_writers.end())
        it = m_writers.insert(path, std::make_shared<CacheFileWriter>(path));
    return **it;
}

// Saves copy the cache (cheap: the containers are shared until either side changes) and leave the
// encoding and writing to the file's writer. The per-browser files are those of the browser whose
// caches are loaded, so one browser's data never lands in another browser's file.
void AITopicService::saveNodeCache() {
    writer(nodeCacheURL(promptVersion, m_browser)).save([copy = m_nodeCache] { return topiccache::encodeNodeCache(copy); });
}

void AITopicService::saveEngagementCache() {
    writer(engagementCacheURL(promptVersion, m_browser)).save([copy = m_engagementCache] {
        return topiccache::encodeEngagementCache(copy);
    });
}

void AITopicService::saveURLCache() {
    writer(urlCacheURL(promptVersion)).save([copy = m_urlCache] { return topiccache::encodeURLCache(copy); });
}

void AITopicService::saveEdgeCache() {
    writer(edgeCacheURL(promptVersion)).save([copy = m_edgeCache] { return topiccache::encodeEdgeCache(copy); });
}

void AITopicService::waitForSaves() {
    for (const std::shared_ptr<CacheFileWriter>& w : std::as_const(m_writers))
        w->waitForIdle();
}

void AITopicService::reloadForBrowser(BrowserKind browser) {
    const QHash<QString, std::shared_ptr<Extraction>> running = std::exchange(m_inFlightExtractions, {});
    for (const std::shared_ptr<Extraction>& extraction : running)
        cancelExtraction(extraction);
    loadBrowserCaches(browser, false);
    logLine(QStringLiteral("🔀 [AITopicService] Reloaded for ") + browser.rawValue() + QStringLiteral(" — nodeCache=") +
            QString::number(m_nodeCache.size()) + QStringLiteral(" engagement=") + QString::number(m_engagementCache.size()));
}

} // namespace cadrix
