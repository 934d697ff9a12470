// The topic service's four caches: loading at start and on a browser switch, the moves of older
// file names, the recency list of the node cache, and the background saves.
#include "graph/AITopicService.h"

#include "graph/CacheFileWriter.h"
#include "graph/CoroutineWaitList.h"
#include "graph/NodeRecordMemo.h"
#include "graph/PageAnswerMemo.h"
#include "platform/Clock.h"
#include "platform/FreedMemory.h"
#include "platform/JsonStore.h"
#include "platform/ReleaseOnWorker.h"
#include "platform/Log.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/SupportFolder.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFile>
#include <QPointer>
#include <QtConcurrent>

namespace cadrix {

AITopicService& AITopicService::shared() {
    static AITopicService* const instance = [] {
        auto* service = new AITopicService();
        // The service lives until the process ends; saves still waiting or under way must reach
        // the disk, and the machine's sleep (which may end in a battery running out) writes them.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, service, [service] { service->waitForSaves(); });
        service->observeSleep(SleepWakeMonitor::system());
        return service;
    }();
    return *instance;
}

AITopicService::AITopicService(QObject* parent) : AITopicService(Clock::shared(), parent) {}

AITopicService::AITopicService(Clock& clock, QObject* parent)
    : QObject(parent),
      m_clock(&clock),
      m_nodeRecords(std::make_shared<NodeRecordMemo>()),
      m_pageAnswers(std::make_shared<PageAnswerMemo>()),
      m_loadWaiters(std::make_unique<CoroutineWaitList>()) {
    const BrowserKind browser = BrowserKind::selectedBrowser();
    m_browser = browser;
    migrateLegacyCaches(promptVersion, browser);
    loadCaches(browser, true, true); // runs on by itself; cachesLoaded() tells its end
}

AITopicService::~AITopicService() {
    // The streams end now; suspended runs see the service gone when they resume, and stop.
    cancelRunningExtractions();
    m_loadWaiters->wakeAll();
    for (QFuture<void>& load : m_loads)
        load.waitForFinished();
    waitForSaves();
}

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

// What a load read from the files, on the worker that read them.
struct AITopicService::LoadedCaches {
    NodeCache nodes;
    QStringList recentNodeKeys;
    EncodedNodeLists encodedNodeLists;
    EngagementCache engagement;
    CacheDocument engagementDocument;
    // The page-topic and edge caches, when the load asked for them.
    CacheDocument urlDocument;
    TopicsByHost topicsByHost;
    EdgeCache edges;
    CacheDocument edgeDocument;
    // Files that exist but could not be decoded.
    QStringList undecodable;
};

namespace {

template <typename T, typename Decode>
std::optional<T> readCacheFile(const QString& path, Decode decode, QStringList& undecodable) {
    JsonStore store(path);
    std::optional<T> value = store.load<T>(decode);
    if (store.isMarkedUndecodable())
        undecodable.append(path);
    return value;
}

// A save of `copy` (the caller's document stays free to change), written member by member.
CacheFileWriter::Write documentWrite(CacheDocument copy) {
    return [copy = std::move(copy)](QIODevice& file) { return copy.writeTo(file); };
}

} // namespace

// The node cache keeps its first maxRecentNodeCacheKeys keys in file order as the recency list;
// with `trim` the others are dropped, without it they stay, unlisted.
AITopicService::LoadedCaches AITopicService::readCaches(const CachePaths& paths, bool withShared, bool trim,
                                                       const CacheDocument& knownURLs) {
    LoadedCaches loaded;
    if (withShared) {
        const auto index = [&loaded](const QString& url, const URLTopicResponse& answer) {
            indexURLTopic(loaded.topicsByHost, url, answer.primaryTopic, 1);
        };
        const auto decode = [&index](const QByteArray& bytes) { return topiccache::decodeURLCacheDocument(bytes, index); };
        std::optional<CacheDocument> urls = readCacheFile<CacheDocument>(paths.urls, decode, loaded.undecodable);
        if (urls)
            loaded.urlDocument = std::move(*urls);
        else
            loaded.topicsByHost.clear(); // a file that failed half-way indexed the records before the bad one
        loaded.edges = readCacheFile<EdgeCache>(paths.edges, topiccache::decodeEdgeCache, loaded.undecodable).value_or(EdgeCache());
        loaded.edgeDocument = topiccache::edgeCacheDocument(loaded.edges);
    }
    const QList<std::pair<QString, QList<TopicNode>>> entries =
        readCacheFile<QList<std::pair<QString, QList<TopicNode>>>>(paths.nodes, topiccache::decodeNodeCache, loaded.undecodable)
            .value_or(QList<std::pair<QString, QList<TopicNode>>>());
    for (const auto& [key, list] : entries) {
        const bool listed = loaded.recentNodeKeys.size() < maxRecentNodeCacheKeys;
        if (!listed && trim)
            break;
        loaded.nodes.insert(key, list);
        if (listed)
            loaded.recentNodeKeys.append(key);
    }
    loaded.encodedNodeLists = topiccache::encodeNodeLists(loaded.nodes);
    // The engagement cache and the page-topic cache are both keyed by page URL: one copy of each.
    const CacheDocument& urls = withShared ? loaded.urlDocument : knownURLs;
    loaded.engagement = readCacheFile<EngagementCache>(paths.engagement,
                                                       [&urls](const QByteArray& bytes) {
                                                           return topiccache::decodeEngagementCache(bytes, urls);
                                                       },
                                                       loaded.undecodable)
                            .value_or(EngagementCache());
    loaded.engagementDocument = topiccache::engagementCacheDocument(loaded.engagement);
    return loaded;
}

QCoro::Task<void> AITopicService::loadCaches(BrowserKind browser, bool withShared, bool trim) {
    QPointer<AITopicService> self(this);
    const quint64 load = ++m_newestBrowserLoad;
    m_browserLoaded = false;
    if (withShared)
        m_sharedLoaded = false;

    // A save of one of these files still under way would otherwise be read half-old: the read
    // starts once the writes asked for so far have ended (without a thread waiting for them). No
    // new save of these files starts meanwhile: saves wait for the load.
    const CachePaths paths{nodeCacheURL(promptVersion, browser), engagementCacheURL(promptVersion, browser),
                           urlCacheURL(promptVersion), edgeCacheURL(promptVersion)};
    auto read = std::make_shared<LoadedCaches>();
    const QFuture<void> reading =
        CacheFileWriter::afterWrites([] {}).then(QThreadPool::globalInstance(), [paths, withShared, trim, read, urls = m_urlDocument] {
            *read = readCaches(paths, withShared, trim, urls);
        });
    m_loads.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
    m_loads.append(reading);
    co_await reading;
    if (!self)
        co_return;

    LoadedCaches loaded = std::move(*read);
    markUndecodable(loaded.undecodable);
    if (withShared)
        publishSharedCaches(loaded);
    if (load == m_newestBrowserLoad)
        publishBrowserCaches(loaded);
    releaseOnWorker(std::move(loaded), FreedMemoryHandBack::yes);
    if (!cachesAreLoaded())
        co_return;
    m_loadWaiters->wakeAll();
    emit cachesLoaded();
}

void AITopicService::markUndecodable(const QStringList& paths) {
    for (const QString& path : paths)
        writer(path).setAsideBeforeNextWrite();
}

// Whatever changed while the files were read stays on top of what they held.
void AITopicService::publishSharedCaches(LoadedCaches& loaded) {
    const CacheDocument stored = std::exchange(m_urlDocument, std::move(loaded.urlDocument));
    m_pageAnswers->clear();
    ++m_urlChanges.made;
    ++m_edgeChanges.made;
    m_topicsByHost = std::move(loaded.topicsByHost);
    stored.forEach([this](const QString& url, QByteArrayView encoded) {
        if (const std::optional<URLTopicResponse> answer = topiccache::decodeURLTopic(encoded))
            storeURLTopic(url, *answer);
    });
    const EdgeCache edges = std::exchange(m_edgeCache, std::move(loaded.edges));
    m_edgeDocument = std::move(loaded.edgeDocument);
    for (auto it = edges.constBegin(); it != edges.constEnd(); ++it)
        storeEdges(it.key(), *it);
    m_sharedLoaded = true;
    const int deferred = std::exchange(m_deferredSaves, m_deferredSaves & ~(urlFile | edgeFile));
    if (deferred & urlFile)
        saveURLCache();
    if (deferred & edgeFile)
        saveEdgeCache();
}

void AITopicService::publishBrowserCaches(LoadedCaches& loaded) {
    const NodeCache nodes = std::exchange(m_nodeCache, std::move(loaded.nodes));
    const QStringList touched = std::exchange(m_recentNodeCacheKeys, std::move(loaded.recentNodeKeys));
    const EncodedNodeLists encoded = std::exchange(m_encodedNodeLists, std::move(loaded.encodedNodeLists));
    for (const QString& key : touched) {
        if (const auto it = nodes.constFind(key); it != nodes.constEnd())
            storeNodeList(key, *it, encoded.value(key));
        touchNodeCacheKey(key);
    }
    const EngagementCache engagement = std::exchange(m_engagementCache, std::move(loaded.engagement));
    m_engagementDocument = std::move(loaded.engagementDocument);
    // The records changed meanwhile are stored again below, whole.
    releaseOnWorker(std::exchange(m_engagementDocumentBehind, {}));
    m_engagementDocumentDone = 0;
    ++m_engagementVersion;
    for (auto it = engagement.constBegin(); it != engagement.constEnd(); ++it)
        storeEngagement(it.key(), *it);
    m_browserLoaded = true;
    if (m_newestBrowserLoad > 1) // a browser switch, not the start
        logLine(QStringLiteral("🔀 [AITopicService] Reloaded for ") + m_browser.rawValue() + QStringLiteral(" — nodeCache=") +
                QString::number(m_nodeCache.size()) + QStringLiteral(" engagement=") + QString::number(m_engagementCache.size()));
    const int deferred = std::exchange(m_deferredSaves, m_deferredSaves & ~(nodeFile | engagementFile));
    if (deferred & nodeFile)
        saveNodeCache();
    if (deferred & engagementFile)
        saveEngagementCache();
}

QCoro::Task<void> AITopicService::waitForCaches() {
    QPointer<AITopicService> self(this);
    while (self && !cachesAreLoaded())
        co_await m_loadWaiters->wait();
}

void AITopicService::touchNodeCacheKey(const QString& key) {
    m_recentNodeCacheKeys.removeAll(key);
    m_recentNodeCacheKeys.append(key);
    if (m_recentNodeCacheKeys.size() > maxRecentNodeCacheKeys) {
        const QString evicted = m_recentNodeCacheKeys.takeFirst();
        m_nodeCache.remove(evicted);
        m_encodedNodeLists.remove(evicted);
    }
}

void AITopicService::storeNodeList(const QString& key, const QList<TopicNode>& nodes, const EncodedNodeMember& encoded) {
    m_nodeCache.insert(key, nodes);
    m_encodedNodeLists.insert(key, encoded);
}

void AITopicService::storeURLTopic(const QString& url, const URLTopicResponse& answer) {
    if (const std::optional<URLTopicResponse> old = topiccache::urlTopic(m_urlDocument, url))
        indexURLTopic(m_topicsByHost, url, old->primaryTopic, -1);
    m_urlDocument.insert(url, topiccache::encodeURLTopic(answer));
    m_pageAnswers->forget(url);
    ++m_urlChanges.made;
    indexURLTopic(m_topicsByHost, url, answer.primaryTopic, 1);
}

void AITopicService::storeEdges(const QString& topic, const QStringList& related) {
    storeEdges(topic, related, topiccache::encodeTopicNames(related));
}

void AITopicService::storeEdges(const QString& topic, const QStringList& related, const QByteArray& encoded) {
    m_edgeCache.insert(topic, related);
    m_edgeDocument.insert(topic, encoded);
    ++m_edgeChanges.made;
}

void AITopicService::storeEngagement(const QString& url, const EngagementRecord& record) {
    const auto it = m_engagementCache.insert(url, record);
    m_engagementDocument.insert(it.key(), topiccache::encodeEngagement(record));
    ++m_engagementVersion;
}

void AITopicService::indexURLTopic(TopicsByHost& index, const QString& url, const QString& topic, int change) {
    const QString host = cacheHost(url);
    QHash<QString, int>& topics = index[host];
    if ((topics[topic] += change) <= 0)
        topics.remove(topic);
    if (topics.isEmpty())
        index.remove(host);
}

CacheFileWriter& AITopicService::writer(const QString& path) {
    auto it = m_writers.find(path);
    if (it == m_writers.end())
        it = m_writers.insert(path, std::make_shared<CacheFileWriter>(path));
    return **it;
}

bool AITopicService::readyToSave(SaveFlag file) {
    if (m_saveHolds > 0) {
        m_heldSaves |= file;
        return false;
    }
    const bool loaded = (file == nodeFile || file == engagementFile) ? m_browserLoaded : m_sharedLoaded;
    if (!loaded)
        m_deferredSaves |= file;
    return loaded;
}

// Saves copy what they write (cheap: the containers are shared until either side changes) and
// leave the joining and writing to the file's writer. The per-browser files are those of the
// browser whose caches are loaded, so one browser's data never lands in another browser's file.
void AITopicService::saveNodeCache() {
    if (readyToSave(nodeFile))
        writer(nodeCacheURL(promptVersion, m_browser)).save([lists = m_encodedNodeLists](QIODevice& file) {
            return topiccache::writeNodeCache(lists, file);
        });
}

void AITopicService::saveEngagementCache() {
    if (readyToSave(engagementFile) && mayWriteNow(engagementFile))
        writeEngagementFile();
}

void AITopicService::saveURLCache() {
    if (readyToSave(urlFile) && mayWriteNow(urlFile))
        writeURLFile();
}

void AITopicService::saveEdgeCache() {
    CacheFileWriter& file = writer(edgeCacheURL(promptVersion));
    if (readyToSave(edgeFile) && m_edgeChanges.takeUnsaved(file.lastWriteFailed()))
        file.save(documentWrite(m_edgeDocument));
}

void AITopicService::writeEngagementFile() {
    encodeEngagementBehind(m_engagementDocumentBehind.size());
    writer(engagementCacheURL(promptVersion, m_browser)).save(documentWrite(m_engagementDocument));
    m_lastEngagementFileWrite = m_clock->continuousNow();
}

void AITopicService::writeURLFile() {
    CacheFileWriter& file = writer(urlCacheURL(promptVersion));
    if (!m_urlChanges.takeUnsaved(file.lastWriteFailed()))
        return;
    file.save(documentWrite(m_urlDocument));
    m_lastURLFileWrite = m_clock->continuousNow();
}

bool AITopicService::mayWriteNow(SaveFlag file) {
    const std::optional<std::chrono::nanoseconds> last = file == urlFile ? m_lastURLFileWrite : m_lastEngagementFileWrite;
    if (!last || m_clock->continuousNow() - *last >= largeFileSaveInterval) {
        m_pacedSaves &= ~file;
        return true;
    }
    m_pacedSaves |= file;
    if (!m_pacedWaitRunning)
        writePacedSavesWhenDue(); // runs on by itself
    return false;
}

QCoro::Task<void> AITopicService::writePacedSavesWhenDue() {
    QPointer<AITopicService> self(this);
    m_pacedWaitRunning = true;
    while (m_pacedSaves != 0) {
        // The earliest end of an interval among the files due.
        std::optional<std::chrono::nanoseconds> due;
        for (const auto& [file, last] : {std::pair(urlFile, m_lastURLFileWrite), std::pair(engagementFile, m_lastEngagementFileWrite)})
            if ((m_pacedSaves & file) && last && (!due || *last + largeFileSaveInterval < *due))
                due = *last + largeFileSaveInterval;
        const std::chrono::nanoseconds now = m_clock->continuousNow();
        if (!due || *due <= now) {
            int ripe = 0;
            for (const auto& [file, last] : {std::pair(urlFile, m_lastURLFileWrite), std::pair(engagementFile, m_lastEngagementFileWrite)})
                if ((m_pacedSaves & file) && (!last || now - *last >= largeFileSaveInterval))
                    ripe |= file;
            writePacedSaves(ripe);
            continue;
        }
        co_await m_clock->sleep(std::chrono::ceil<std::chrono::milliseconds>(*due - now));
        if (!self)
            co_return;
    }
    m_pacedWaitRunning = false;
}

// A paced save is written even under a hold: the hold would only put it off to the end of a build,
// and these writes are the ones that must not wait (the interval is up, or the machine sleeps).
void AITopicService::writePacedSaves(int files) {
    files &= m_pacedSaves;
    m_pacedSaves &= ~files;
    const int holds = std::exchange(m_saveHolds, 0);
    if ((files & urlFile) && readyToSave(urlFile))
        writeURLFile();
    if ((files & engagementFile) && readyToSave(engagementFile))
        writeEngagementFile();
    m_saveHolds = holds;
}

void AITopicService::writeWaitingSaves() {
    writeHeldSaves(m_heldSaves);
    writePacedSaves(urlFile | engagementFile);
}

void AITopicService::observeSleep(SleepWakeMonitor& monitor) {
    connect(&monitor, &SleepWakeMonitor::willSleep, this, &AITopicService::writeWaitingSaves);
}

void AITopicService::releaseFreedMemoryAfterSaves() {
    m_releasing = CacheFileWriter::afterWrites([] { releaseFreedMemoryIfGrown(); });
}

AITopicService::SaveHold AITopicService::holdSaves() {
    ++m_saveHolds;
    return SaveHold(this);
}

AITopicService::SaveHold& AITopicService::SaveHold::operator=(SaveHold&& other) noexcept {
    if (this != &other) {
        release();
        m_service = std::exchange(other.m_service, nullptr);
    }
    return *this;
}

void AITopicService::SaveHold::release() {
    if (AITopicService* service = std::exchange(m_service, nullptr).data())
        service->endSaveHold();
}

// Builds may overlap; each one's end writes what was saved meanwhile, so a file is never held for
// longer than one build, however many start while it runs.
void AITopicService::endSaveHold() {
    if (m_saveHolds > 0)
        --m_saveHolds;
    writeHeldSaves(m_heldSaves);
}

void AITopicService::writeHeldSaves(int files) {
    files &= m_heldSaves;
    m_heldSaves &= ~files;
    const int holds = std::exchange(m_saveHolds, 0);
    if (files & urlFile)
        saveURLCache();
    if (files & edgeFile)
        saveEdgeCache();
    if (files & engagementFile)
        saveEngagementCache();
    if (files & nodeFile)
        saveNodeCache();
    m_saveHolds = holds;
}

void AITopicService::waitForSaves() {
    writeWaitingSaves();
    waitForWrites();
}

void AITopicService::waitForWrites() {
    for (const std::shared_ptr<CacheFileWriter>& w : std::as_const(m_writers))
        w->waitForIdle();
    m_releasing.waitForFinished();
}

void AITopicService::reloadForBrowser(BrowserKind browser) {
    cancelRunningExtractions();
    // What the last browser's runs saved under a hold or paced goes to that browser's files; the
    // page-topic file is written with it.
    writeHeldSaves(nodeFile | engagementFile);
    writePacedSaves(urlFile | engagementFile);
    m_browser = browser;
    m_nodeCache.clear();
    m_encodedNodeLists.clear();
    m_recentNodeCacheKeys.clear();
    releaseOnWorker(std::tuple(std::exchange(m_engagementCache, {}), std::exchange(m_engagementDocument, {}),
                               std::exchange(m_engagementDocumentBehind, {})),
                    FreedMemoryHandBack::yes);
    m_engagementDocumentDone = 0;
    ++m_engagementVersion;
    loadCaches(browser, false, false); // runs on by itself; cachesLoaded() tells its end
}

} // namespace cadrix
