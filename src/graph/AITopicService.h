#pragma once

#include "backend/ModelProxyOutcome.h"
#include "graph/TopicCacheCoding.h"
#include "models/BrowserKind.h"
#include "models/HistoryEntry.h"
#include "models/TopicNode.h"
#include "models/TopicStreamEvent.h"
#include "models/URLTopicResponse.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

namespace cadrix {

class CacheFileWriter;
class Clock;
class SleepWakeMonitor;
class NodeRecordMemo;
class PageAnswerMemo;
class CoroutineWaitList;

// The progress of one topic extraction, read with QCORO_FOREACH or begin()/++ on the main thread.
// It stays silent while the extraction runs and then delivers every event of the run, in order.
using TopicEventStream = QCoro::AsyncGenerator<TopicStreamEvent>;

// Turns history entries into the topic nodes of the knowledge graph and keeps the caches that make
// each page and each topic cost one model request only. One shared instance on the main thread:
// its state is touched by one operation at a time, and an operation that waits (a model request, a
// batch, a stream, the caches' load) lets the others run meanwhile.
//
// The cache files are read and decoded on a worker, at start and after a browser switch. Until they
// are in place the caches read as empty; an extraction waits for them before it looks anything up,
// and a save asked for meanwhile is made once they are in place, so a file is never replaced by a
// cache that is still loading.
class AITopicService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool topicsUnnamed READ topicsUnnamed NOTIFY topicsUnnamedChanged)
public:
    static inline const QString promptVersion = QStringLiteral("v12");
    static inline const QString model = QStringLiteral("grok-4-1-fast-non-reasoning");
    static constexpr int batchSize = 100;
    static constexpr int maxBatchesInFlight = 2;
    // Two builds' keys: a build writes the week and each of the eight calendar days it touches.
    static constexpr int maxRecentNodeCacheKeys = 16;
    // A run in which a page got no answer, though its batch was answered, keeps no node list, so
    // that the next run asks for the page again; from the third run that leaves the same page
    // without an answer on, the run's nodes are kept without it.
    static constexpr int runsBeforeUnansweredPagesAreLeftOut = 3;

    // The process-wide instance, created on first use for the selected browser.
    static AITopicService& shared();

    // The page-topic and engagement files are the large ones (tens of megabytes for a long-used
    // installation) and change with every new page: while new pages come they are written at most
    // once in this time. What a crash loses of them is only asked again.
    static constexpr std::chrono::minutes largeFileSaveInterval{10};

    // Moves older cache files to the selected browser's names and starts loading the four caches
    // on a worker; a missing or undecodable file gives an empty cache. The node cache keeps at most
    // maxRecentNodeCacheKeys keys. `clock` (the shared one unless given) paces the large files'
    // saves.
    explicit AITopicService(QObject* parent = nullptr);
    explicit AITopicService(Clock& clock, QObject* parent = nullptr);
    // Ends the running extractions' streams with the events so far, and waits for the cache files
    // being read or written.
    ~AITopicService() override;

    // Endpoint of both requests: the backend base URL followed by "/functions/v1/ai-proxy".
    static QUrl apiBase();

    // ---- Extraction

    // The extraction of `entries` as a stream: read, it starts the run (or joins the one running for
    // the same set of entries, told by a key made on a worker). Every stream of one extraction
    // delivers the same events when the run has ended:
    //     QCORO_FOREACH(TopicStreamEvent & event, stream) { ... }
    TopicEventStream extractTopics(QList<HistoryEntry> entries);
    // Extracts every non-empty day group in turn, so that each day has its own node-cache entry.
    QCoro::Task<void> prewarmDayCaches(QList<QList<HistoryEntry>> groups);

    // Whether the last run got no topic from the model at all (the AI service could not be reached,
    // or answered nothing usable), so that its nodes were named after the pages' domains. A later
    // run that gets topics clears it.
    bool topicsUnnamed() const { return m_topicsUnnamed; }

    // "v12_" followed by the entry ids in ascending order, without separators.
    static QString extractionKey(const QList<HistoryEntry>& entries);
    // `prefix` followed by the entry ids in ascending (code-unit) order, without separators: equal
    // sets of entries give equal keys. It sorts the ids of every entry, tens of milliseconds for a
    // week of a busy history (the sorted ids of the stretches keyed lately are kept, so a week whose
    // days but one were keyed before sorts that day's): the main thread awaits idKeyOnWorker.
    static QString idKey(const QList<HistoryEntry>& entries, QStringView prefix = {});
    static QCoro::Task<QString> idKeyOnWorker(QList<HistoryEntry> entries, QString prefix = {});
    // The address as written up to its first "?" or "#": what goes to the model of a page.
    static QString normalizedURL(const QString& text);
    // Each url of the entries with the latest visit among the entries that have it.
    static QHash<QString, QDateTime> latestVisits(const QList<HistoryEntry>& entries);
    // Where each local calendar day of `entries` starts and ends ([first, second) positions), in
    // list order: one run per day for entries in time order, one per piece of a day otherwise.
    static QList<std::pair<qsizetype, qsizetype>> localDayRuns(const QList<HistoryEntry>& entries);
    // The stretches of `entries` that the work of a run is kept by from one run to the next: its
    // local calendar days, runs of days shorter than kShortestStretchKept joined.
    static constexpr qsizetype kShortestStretchKept = 64;
    static QList<std::pair<qsizetype, qsizetype>> entryStretches(const QList<HistoryEntry>& entries);
    // Keeps the later of `visit` and the one `latest` holds for `url`.
    static void noteVisit(QHash<QString, QDateTime>& latest, const QString& url, const QDateTime& visit);

    // ---- Node building (pure)

    // One node per primary topic, with its pages, one category and the latest visit; the topics
    // with more pages first.
    static QList<TopicNode> buildNodes(const QList<URLTopicResponse>& answers, const QHash<QString, QDateTime>& latestVisits);
    // One answer per entry, from its domain alone (for a run without any answer).
    static QList<URLTopicResponse> fallbackResponses(const QList<HistoryEntry>& entries);
    static QString fallbackTopicLabel(const QString& domain);
    static QString fallbackCategory(const QString& domain);

    // ---- Page topic requests (Phase 1)

    // Asks the model what each page of the batch is about; nullopt on any failure (one line printed).
    // The answers are those about pages of the batch, each under the page's whole address.
    QCoro::Task<std::optional<QList<URLTopicResponse>>> extractURLTopics(QList<HistoryEntry> batch);
    // The model sees each address without its query, so the k-th answer about one such address
    // goes to the k-th page of the batch that has it; answers about pages that were not asked about
    // (addresses the model made up) are dropped, and so are answers beyond the pages sent.
    static QList<URLTopicResponse> answersForPages(const QList<HistoryEntry>& batch, const QList<URLTopicResponse>& answers);
    // The user text of a page topic request.
    static QString pageListText(const QList<HistoryEntry>& batch);

    // ---- Edge resolution (Phase 2)

    // The new nodes followed by at most 15 cached nodes that look related to them (a host in the
    // page-topic cache or the category), the most visited first.
    QList<TopicNode> domainOverlapSignals(const QList<TopicNode>& newNodes, const QList<TopicNode>& cachedNodes) const;
    // Asks the model which nodes relate; the given nodes with symmetric related topic names, or
    // nullopt on any failure (fewer than two nodes send nothing).
    QCoro::Task<std::optional<QList<TopicNode>>> resolveEdges(QList<TopicNode> nodes, QList<HistoryEntry> entries);

    // One page's visits and seconds of a run, added up on a worker.
    // With it, once added to the cache, the page's record before and after.
    struct EngagementSum {
        QString url;
        EngagementRecord added;
        EngagementRecord before;
        EngagementRecord after;
    };

    // ---- Caches

    // Whether the caches of the files are in place (false while a load at start or after a
    // browser switch runs).
    bool cachesAreLoaded() const { return m_sharedLoaded && m_browserLoaded; }
    // Returns once the caches are in place; at once when they are.
    QCoro::Task<void> waitForCaches();

    // Replaces the per-browser caches with `browser`'s files, loaded on a worker (empty until then),
    // and cancels the running extractions: their streams end with the events so far, their runs
    // stop at their next step without a further request, and nothing of them reaches a per-browser
    // cache (the shared page-topic and edge caches still take the answers of requests under way).
    // Main thread, like every operation here.
    void reloadForBrowser(BrowserKind browser);
    // Records that `key` was just written or read; beyond maxRecentNodeCacheKeys keys the least
    // recently used one goes.
    void touchNodeCacheKey(const QString& key);
    // The node and edge files are written at each save (the edge file only when it changed). The
    // page-topic file (when it changed) and the engagement file are written at once when their
    // last write is largeFileSaveInterval or more ago, else when that time is up; a save meanwhile
    // only notes that the file is due.
    void saveNodeCache();
    void saveURLCache();
    void saveEdgeCache();
    void saveEngagementCache();
    // Starts the writes of every save still waiting, for its interval or under a hold: at sleep,
    // at a browser switch and at quit nothing saved stays in memory only.
    void writeWaitingSaves();
    // Writes the waiting saves whenever `monitor` says the machine is about to sleep.
    void observeSleep(SleepWakeMonitor& monitor);
    // Writes the waiting saves and blocks until every cache file saved so far is on disk (tests,
    // the application's quit).
    void waitForSaves();
    // Blocks until the writes already started are on disk; saves waiting for their interval keep
    // waiting (benchmarks measuring what the application writes as it runs).
    void waitForWrites();

    // While a hold lives, saves are noted rather than written; when a hold ends, each file saved
    // meanwhile is written once, with its cache as it is then (what its last save would have
    // written). A graph build holds them from its first extraction to the end of its prewarm, so
    // that a build writes each file once however many of its extractions saved it.
    class SaveHold {
    public:
        SaveHold() = default;
        SaveHold(SaveHold&& other) noexcept : m_service(std::exchange(other.m_service, nullptr)) {}
        SaveHold& operator=(SaveHold&& other) noexcept;
        SaveHold(const SaveHold&) = delete;
        SaveHold& operator=(const SaveHold&) = delete;
        ~SaveHold() { release(); }
        void release();

    private:
        friend class AITopicService;
        explicit SaveHold(AITopicService* service) : m_service(service) {}
        QPointer<AITopicService> m_service;
    };
    [[nodiscard]] SaveHold holdSaves();
    // Hands the memory freed by a build back to the system once the saves under way are on disk,
    // when the process has grown by a quarter since memory last went back (on a worker;
    // waitForSaves() waits for it too). The next build reuses what this one freed.
    void releaseFreedMemoryAfterSaves();

    // Copies of the caches. The per-browser caches are those of cacheBrowser(), and their saves go
    // to that browser's files.
    BrowserKind cacheBrowser() const { return m_browser; }
    // Moves on at every browser switch: work begun for one generation of the per-browser caches
    // (a graph build, a prewarm) stops rather than put its results into the next.
    quint64 cacheGeneration() const { return m_extractionEpoch; }
    NodeCache nodeCache() const { return m_nodeCache; }
    QStringList recentNodeCacheKeys() const { return m_recentNodeCacheKeys; }
    // Decodes every record: for tests and tools, not for the pipeline.
    URLCache urlCache() const { return topiccache::decodeURLDocument(m_urlDocument); }
    EdgeCache edgeCache() const { return m_edgeCache; }
    EngagementCache engagementCache() const { return m_engagementCache; }

    // File locations in the support folder.
    static QString nodeCacheURL(const QString& version, BrowserKind browser);
    static QString engagementCacheURL(const QString& version, BrowserKind browser);
    static QString urlCacheURL(const QString& version);
    static QString edgeCacheURL(const QString& version);
    // Moves "topic_cache_v12.json" and "engagement_cache_v12.json" to the browser's names when the
    // browser has no file of its own yet.
    static void migrateLegacyCaches(const QString& version, BrowserKind browser);

signals:
    // The caches of the files are in place (after the start and after each browser switch).
    void cachesLoaded();
    void topicsUnnamedChanged();

private:
    struct Extraction;
    struct BatchGroup;
    struct LoadedCaches;
    struct EdgePlan;
    struct MergedEdges;
    using TopicsByHost = QHash<QString, QHash<QString, int>>;
    struct PageTopicsAnswer {
        QStringList lines; // to log, in order
        std::optional<QList<URLTopicResponse>> answers;
    };
    static PageTopicsAnswer readPageTopicsAnswer(const ModelProxyOutcome& outcome, const QList<HistoryEntry>& batch);
    static QList<TopicNode> contextNodes(const QList<TopicNode>& newNodes, const QList<TopicNode>& cachedNodes,
                                         const TopicsByHost& topicsByHost, const EngagementCache& engagement);
    // The same for nodes that stay where they are: only the nodes chosen are copied.
    static QList<TopicNode> contextNodes(const QList<const TopicNode*>& newNodes, const QList<const TopicNode*>& cachedNodes,
                                         const TopicsByHost& topicsByHost, const EngagementCache& engagement);
    void setTopicsUnnamed(bool unnamed);
    enum SaveFlag { nodeFile = 1, engagementFile = 2, urlFile = 4, edgeFile = 8 };

    QCoro::Task<void> runExtractionPipeline(QList<HistoryEntry> entries, std::shared_ptr<Extraction> extraction);
    // True when the edge request failed.
    QCoro::Task<bool> resolveAndMergeEdges(const QList<TopicNode>& nodes, const QList<HistoryEntry>& entries);
    QCoro::Task<void> runBatch(int index, int count, QList<HistoryEntry> batch, std::shared_ptr<BatchGroup> group);
    // Ends the extraction's streams with the events so far and forgets its key.
    void finishExtraction(const std::shared_ptr<Extraction>& extraction);
    // The same for a browser switch: the run stops at its next step, sends no further request,
    // keeps its nodes to itself and takes back the engagement it added.
    void cancelExtraction(const std::shared_ptr<Extraction>& extraction);
    void takeBackEngagement(Extraction& extraction);
    void cancelRunningExtractions();
    // Stores a finished node list under its key, unless the run was cancelled by a browser switch.
    void storeNodes(const QString& key, const QList<TopicNode>& nodes, const EncodedNodeMember& encoded, const Extraction& extraction);
    // Reads the browser's caches (and with `withShared` the page-topic and edge caches) on a worker
    // and puts them in place; a newer browser load makes this one's browser caches void.
    QCoro::Task<void> loadCaches(BrowserKind browser, bool withShared, bool trim);
    struct CachePaths {
        QString nodes, engagement, urls, edges;
    };
    // `knownURLs`: the page-topic document in memory, when the load does not read its file.
    static LoadedCaches readCaches(const CachePaths& paths, bool withShared, bool trim, const CacheDocument& knownURLs);
    void publishSharedCaches(LoadedCaches& loaded);
    void publishBrowserCaches(LoadedCaches& loaded);
    void markUndecodable(const QStringList& paths);
    // `encoded`: the key and list as the cache file keeps them (topiccache::encodeNodeCacheMember).
    void storeNodeList(const QString& key, const QList<TopicNode>& nodes, const EncodedNodeMember& encoded);
    // Stores a page's answer in the page-topic cache and keeps the host index in step.
    void storeURLTopic(const QString& url, const URLTopicResponse& answer);
    void storeEdges(const QString& topic, const QStringList& related);
    void storeEdges(const QString& topic, const QStringList& related, const QByteArray& encoded);
    // Adds a run's sums to the engagement cache in one step unless the run was cancelled meanwhile.
    QCoro::Task<void> addEngagement(QList<EngagementSum> sums, std::shared_ptr<Extraction> extraction);
    // Adds the sums to the cache here and now, unless the run has many pages new to the cache or a
    // reader holds a copy of it (false, nothing changed).
    bool addEngagementInPlace(QList<EngagementSum>& sums);
    // Encodes the records of the pages the document is behind on, `count` pages at most (from
    // the cache as it is then), or a hundred per turn of the event loop until none is left.
    void encodeEngagementBehind(qsizetype count);
    QCoro::Task<void> catchUpEngagementDocument();
    void storeEngagement(const QString& url, const EngagementRecord& record);
    // Counts `topic` once more (or, with -1, once less) for the host of `url`.
    static void indexURLTopic(TopicsByHost& index, const QString& url, const QString& topic, int change);
    // The host of a page address without a leading "www."; the whole text when it has none.
    static QString cacheHost(const QString& url);
    CacheFileWriter& writer(const QString& path);
    // False, after noting the save for later, while the file's cache is still loading or saves
    // are held.
    bool readyToSave(SaveFlag file);
    void endSaveHold();
    // Writes the held saves of `files` now.
    void writeHeldSaves(int files);
    // Whether a save of the page-topic or engagement file may write now; if not, notes it as due
    // when its interval is up.
    bool mayWriteNow(SaveFlag file);
    void writeURLFile();
    void writeEngagementFile();
    // Writes the paced saves of `files` now (those still waiting for a load or a hold go on waiting
    // for it).
    void writePacedSaves(int files);
    QCoro::Task<void> writePacedSavesWhenDue();

    Clock* m_clock;
    BrowserKind m_browser = BrowserKind::chrome;
    NodeCache m_nodeCache;
    QStringList m_recentNodeCacheKeys;
    // The node lists as the node-cache file keeps them, each encoded on a worker when it was stored:
    // a save joins them on its own worker.
    EncodedNodeLists m_encodedNodeLists;
    // The node records the runs encoded: a list that repeats most nodes of an earlier one encodes
    // only those that changed.
    std::shared_ptr<NodeRecordMemo> m_nodeRecords;
    // The files as they are saved: a save encodes only the records that changed since the last one.
    // The page-topic cache lives only here, a record decoded when it is looked up: decoded, its
    // texts took several times the file's size.
    CacheDocument m_urlDocument;
    // Its records as the runs' look-ups decoded them.
    std::shared_ptr<PageAnswerMemo> m_pageAnswers;
    CacheDocument m_edgeDocument;
    // Changes of the two shared documents, and the change each last save wrote: a save of a
    // document that did not change since leaves its file as it is, unless that write failed.
    struct Changes {
        quint64 made = 0;
        quint64 saved = ~quint64(0);
        // Whether a save has to write, noting that it does.
        bool takeUnsaved(bool lastWriteFailed) { return std::exchange(saved, made) != made || lastWriteFailed; }
    };
    Changes m_urlChanges;
    Changes m_edgeChanges;
    // The primary topics of the page-topic cache by host, with how many pages give each: the URLs
    // are parsed once, when cached, not at every edge resolution.
    TopicsByHost m_topicsByHost;
    EdgeCache m_edgeCache;
    EngagementCache m_engagementCache;
    // The engagement file as it is saved, kept in step with m_engagementCache: a save copies its
    // text rather than encoding every page's record again.
    CacheDocument m_engagementDocument;
    // Moves on with every change of the engagement cache: a run's sums added on a worker to a copy
    // go in only when the cache did not change since the copy.
    quint64 m_engagementVersion = 0;
    // The pages whose records changed since the document last encoded them, in the order of the
    // changes (those before m_engagementDocumentDone are encoded), and whether they are being
    // encoded. A write of the file encodes the rest first.
    QStringList m_engagementDocumentBehind;
    qsizetype m_engagementDocumentDone = 0;
    bool m_engagementDocumentCatchingUp = false;
    QHash<QString, std::shared_ptr<Extraction>> m_inFlightExtractions;
    quint64 m_extractionEpoch = 0; // moves on when running extractions are cancelled
    QHash<QString, std::shared_ptr<CacheFileWriter>> m_writers;

    bool m_sharedLoaded = false;
    bool m_browserLoaded = false;
    // Numbers the browser loads; only the newest one puts its caches in place.
    quint64 m_newestBrowserLoad = 0;
    // The loads under way (the destructor waits for them).
    QList<QFuture<void>> m_loads;
    QFuture<void> m_releasing;
    int m_deferredSaves = 0;
    int m_saveHolds = 0;
    int m_heldSaves = 0;
    // The page-topic and engagement files' last writes (continuous clock), the saves waiting for
    // their interval, and whether a wait for the first of them is under way.
    std::optional<std::chrono::nanoseconds> m_lastURLFileWrite;
    std::optional<std::chrono::nanoseconds> m_lastEngagementFileWrite;
    int m_pacedSaves = 0;
    bool m_pacedWaitRunning = false;
    std::unique_ptr<CoroutineWaitList> m_loadWaiters;
    bool m_topicsUnnamed = false;
    // The pages a batch answer left out, with the number of runs that left each of them out; a
    // page goes when an answer about it comes.
    QHash<QString, int> m_unansweredRuns;
};

} // namespace cadrix
