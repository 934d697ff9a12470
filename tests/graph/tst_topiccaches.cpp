/*
 * Exercises how AITopicService loads, keeps and saves its caches on disk: per-browser node and
 * engagement files, the shared page-topic and edge files, and the topiccache, CacheDocument and
 * NodeRecordMemo helpers beneath them. Each service test writes input files into a
 * TestSupportFolder and constructs the service. It then waits with waitForCaches for the
 * asynchronous load, saves, and calls waitForSaves before reading the files back. The node cache
 * keeps a recency list of at most maxRecentNodeCacheKeys keys, which these tests treat as sixteen.
 * RenameWatch counts file replacements, which shows how many writes a save made.
 */
#include "RenameWatch.h"
#include "TestSupportFolder.h"
#include "TopicGraphTesting.h"
#include "graph/AITopicService.h"
#include "TestClock.h"
#include "graph/CachedTopicNode.h"
#include "graph/NodeRecordMemo.h"
#include "graphviews/BrainTab.h"
#include "platform/Json.h"
#include "platform/JsonStore.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <sys/socket.h>
#include <unistd.h>

using namespace cadrix;

namespace {

// A record with every key a node needs. The titles reuse the urls list, and latestVisit is in the
// seconds json::fromReferenceSeconds reads.
QJsonObject nodeJson(const QString& topic, const QStringList& urls = {"https://a.com/1"}) {
    return QJsonObject{{"id", topic},
                       {"topic", topic},
                       {"category", "Technology"},
                       {"relatedTopics", QJsonArray{"Other topic"}},
                       {"urls", QJsonArray::fromStringList(urls)},
                       {"titles", QJsonArray::fromStringList(urls)},
                       {"latestVisit", 790000000.5}};
}

// A node cache document with the keys "k01" ... "k<count>", one node each.
QByteArray nodeCacheFile(int count) {
    QJsonObject file;
    for (int i = 1; i <= count; ++i)
        file.insert(QString("k%1").arg(i, 2, 10, QChar('0')), QJsonArray{nodeJson(QString("Topic %1").arg(i))});
    return json::compact(file);
}

// Writes one file of the support folder (stops the test run when it cannot).
void put(const test::TestSupportFolder& folder, const QString& name, const QByteArray& bytes) {
    if (!folder.write(name, bytes))
        qFatal("cannot write %s", qPrintable(name));
}

QJsonObject readObject(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as an empty object. A comparison with QJsonObject()
    // therefore also passes when the file is absent.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList keys(const NodeCache& cache) {
    // Sorted so comparisons do not depend on the cache's iteration order.
    QStringList k = cache.keys();
    k.sort();
    return k;
}

} // namespace

class TestTopicCaches : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    // The bound holds two builds' keys (a build writes the week and eight days); an older file with
    // more keys still loads.
    void startTrimsTheNodeCacheToSixteenKeysAndTheNextSaveDropsTheRest() {
        test::TestSupportFolder folder;
        put(folder, "topic_cache_chrome_v12.json", nodeCacheFile(20));
        AITopicService service;
        QVERIFY(test::waitForCaches(service));
        QStringList firstSixteen;
        for (int k = 1; k <= 16; ++k)
            firstSixteen.append(QString("k%1").arg(k, 2, 10, QLatin1Char('0')));
        QCOMPARE(keys(service.nodeCache()), firstSixteen);
        QCOMPARE(service.recentNodeCacheKeys(), firstSixteen);
        const TopicNode node = service.nodeCache().value("k01").value(0);
        QCOMPARE(node.topic, QString("Topic 1"));
        QCOMPARE(node.relatedTopics, QStringList{"Other topic"});
        // latestVisit converts from the file's seconds to a QDateTime when loaded.
        QCOMPARE(node.latestVisit, json::fromReferenceSeconds(790000000.5));

        service.saveNodeCache();
        service.waitForSaves();
        QCOMPARE(readObject(folder.filePath("topic_cache_chrome_v12.json")).keys(), firstSixteen);
    }

    void touchingMovesAKeyToTheEndAndASeventeenthKeyEvictsTheOldest() {
        test::TestSupportFolder folder;
        put(folder, "topic_cache_chrome_v12.json", nodeCacheFile(16));
        AITopicService service;
        QVERIFY(test::waitForCaches(service));
        // Touching an existing key moves it to the end of the list: k01, k02, k04 ... k16, k03.
        service.touchNodeCacheKey("k03");
        QCOMPARE(service.recentNodeCacheKeys().mid(0, 3), QStringList({"k01", "k02", "k04"}));
        QCOMPARE(service.recentNodeCacheKeys().last(), QString("k03"));
        QCOMPARE(service.nodeCache().size(), 16);

        // k17 makes a seventeenth listed key, so the oldest, k01, is evicted from both the list
        // and the cache. The list becomes k02, k04 ... k16, k03, k17.
        service.touchNodeCacheKey("k17");
        QCOMPARE(service.recentNodeCacheKeys().mid(0, 2), QStringList({"k02", "k04"}));
        QCOMPARE(service.recentNodeCacheKeys().mid(14), QStringList({"k03", "k17"}));
        QVERIFY(!service.nodeCache().contains("k01"));
        QCOMPARE(service.nodeCache().size(), 15); // "k17" itself was never stored here
    }

    void reloadForBrowserLoadsEveryKeyButListsSixteen() {
        test::TestSupportFolder folder;
        put(folder, "topic_cache_chrome_v12.json", nodeCacheFile(2));
        put(folder, "topic_cache_firefox_v12.json", nodeCacheFile(20));
        // Only the other browser has an engagement file, so the starting browser's engagement
        // cache stays empty.
        put(folder, "engagement_cache_firefox_v12.json",
                             "{\"https://a.com/1\":{\"totalVisits\":3,\"totalTimeSecs\":12.5},\"https://b.com\":{\"totalVisits\":1,\"totalTimeSecs\":0}}");
        AITopicService service;
        QVERIFY(test::waitForCaches(service));
        QCOMPARE(service.nodeCache().size(), 2);
        QVERIFY(service.engagementCache().isEmpty());

        LogCapture log;
        service.reloadForBrowser(BrowserKind::firefox);
        QCOMPARE(service.cacheBrowser(), BrowserKind(BrowserKind::firefox));
        QVERIFY(test::waitForCaches(service));
        // All twenty node keys are loaded here, while the list holds only sixteen. Compare the
        // startup trim in the first test.
        QCOMPARE(service.nodeCache().size(), 20);
        QCOMPARE(service.recentNodeCacheKeys().size(), 16);
        QCOMPARE(service.engagementCache().value("https://a.com/1"), (EngagementRecord{3, 12.5}));
        // The reload logs one line with the counts it loaded.
        QCOMPARE(log.lines(), QStringList{"🔀 [AITopicService] Reloaded for firefox — nodeCache=20 engagement=2"});

        // The four unlisted keys are never evicted; every save writes them back.
        for (int i = 0; i < 16; ++i)
            service.touchNodeCacheKey(QString("new%1").arg(i));
        QCOMPARE(keys(service.nodeCache()), QStringList({"k17", "k18", "k19", "k20"}));
        service.saveNodeCache();
        service.waitForSaves();
        QCOMPARE(readObject(folder.filePath("topic_cache_firefox_v12.json")).keys(), QStringList({"k17", "k18", "k19", "k20"}));
        // The starting browser's file is left as it was: still two members.
        QCOMPARE(readObject(folder.filePath("topic_cache_chrome_v12.json")).size(), 2);
    }

    void aRecordWithoutLatestVisitLoadsAsTheDistantPastAndIsWrittenBackWithIt() {
        test::TestSupportFolder folder;
        QJsonObject node = nodeJson("Rust");
        // Without latestVisit, the record loads as CachedTopicNode::distantPast().
        node.remove("latestVisit");
        put(folder, "topic_cache_chrome_v12.json", json::compact(QJsonObject{{"k", QJsonArray{node}}}));
        AITopicService service;
        QVERIFY(test::waitForCaches(service));
        QCOMPARE(service.nodeCache().value("k").value(0).latestVisit, CachedTopicNode::distantPast());
        service.saveNodeCache();
        service.waitForSaves();
        const QJsonObject written = readObject(folder.filePath("topic_cache_chrome_v12.json"))["k"].toArray()[0].toObject();
        // The distant past is written back as a fixed number of seconds rather than left out.
        QCOMPARE(written["latestVisit"].toDouble(), -63114076800.0);
        // All seven keys are written, listed in the sorted order of QJsonObject.
        QCOMPARE(written.keys(), QStringList({"category", "id", "latestVisit", "relatedTopics", "titles", "topic", "urls"}));
    }

    void undecodableFilesGiveEmptyCachesAndAreKeptAsideBeforeTheyAreReplaced_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QJsonObject noUrls = nodeJson("Rust");
        noUrls.remove("urls");
        // One bad member makes the whole file undecodable, even when the member beside it is fine.
        QTest::newRow("node record without urls")
            << "topic_cache_chrome_v12.json" << json::compact(QJsonObject{{"a", QJsonArray{nodeJson("Go")}}, {"b", QJsonArray{noUrls}}});
        // A fractional visit count is refused rather than rounded.
        QTest::newRow("engagement with a fraction of a visit")
            << "engagement_cache_chrome_v12.json" << QByteArray("{\"u\":{\"totalVisits\":1.5,\"totalTimeSecs\":1}}");
        // Each row damages a different cache file; every row expects all four caches empty.
        QTest::newRow("page answer without title")
            << "url_topic_cache_v12.json" << QByteArray("{\"u\":{\"url\":\"u\",\"primaryTopic\":\"p\",\"category\":\"c\"}}");
        QTest::newRow("edge list with a number") << "edge_cache_v12.json" << QByteArray("{\"Rust\":[\"Go\",3]}");
        QTest::newRow("not JSON") << "edge_cache_v12.json" << QByteArray("{\"Rust\":");
    }
    void undecodableFilesGiveEmptyCachesAndAreKeptAsideBeforeTheyAreReplaced() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        test::TestSupportFolder folder;
        put(folder, file, bytes);
        AITopicService service;
        QVERIFY(test::waitForCaches(service));
        QVERIFY(service.nodeCache().isEmpty());
        QVERIFY(service.engagementCache().isEmpty());
        QVERIFY(service.urlCache().isEmpty());
        QVERIFY(service.edgeCache().isEmpty());

        service.saveNodeCache();
        service.saveEngagementCache();
        service.saveURLCache();
        service.saveEdgeCache();
        service.waitForSaves();
        // Before the empty cache replaces the file, the original bytes are kept under the same
        // name plus ".corrupt".
        QFile kept(folder.filePath(file + ".corrupt"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
        QCOMPARE(readObject(folder.filePath(file)), QJsonObject());
    }

    void sharedCachesLoadFromTheirFiles() {
        test::TestSupportFolder folder;
        put(folder, "url_topic_cache_v12.json",
                             "{\"https://a.com/p\":{\"url\":\"https://a.com/p?x\",\"primaryTopic\":\"Rust\",\"category\":\"Technology\",\"title\":\"R\"}}");
        put(folder, "edge_cache_v12.json", "{\"Rust\":[\"Go\",\"Cargo\"],\"Go\":[]}");
        AITopicService service;
        QVERIFY(test::waitForCaches(service));
        QCOMPARE(service.urlCache().value("https://a.com/p"),
                 (URLTopicResponse{"https://a.com/p?x", "Rust", {}, "Technology", "R"}));
        QCOMPARE(service.edgeCache().value("Rust"), QStringList({"Go", "Cargo"}));
        // An edge list that is empty still keeps its topic as a key.
        QVERIFY(service.edgeCache().contains("Go"));

        service.saveURLCache();
        service.saveEdgeCache();
        service.waitForSaves();
        QCOMPARE(readObject(folder.filePath("edge_cache_v12.json")), QJsonObject({{"Rust", QJsonArray{"Go", "Cargo"}}, {"Go", QJsonArray()}}));
        // A record read without relatedTopics is written back with an empty array.
        QCOMPARE(readObject(folder.filePath("url_topic_cache_v12.json"))["https://a.com/p"].toObject()["relatedTopics"],
                 QJsonValue(QJsonArray()));
    }

    // The page-topic cache is kept encoded and decoded per lookup; the engagement cache shares its
    // page URLs. Neither may change a record on the way from the file back to the file.
    void pageTopicAndEngagementRecordsComeBackAsTheyWereRead() {
        test::TestSupportFolder folder;
        // Quotes, a backslash, non-ASCII text, an emoji and a tab exercise every escaping path of
        // the encoder.
        const QString odd = QString("Crème \"brûlée\" \\ 東京 😀\ttab");
        const URLCache urls{
            {"https://a.com/p", {"https://a.com/p?x#y", "Rust", {"Go", odd}, "Technology", "R"}},
            {"https://b.com/" + odd, {"https://b.com/" + odd, odd, {}, odd, odd}},
            {"https://c.com/q?id=1", {"https://c.com/q?id=1", "Rust", {"Go", "Go"}, "Technology", ""}},
        };
        const EngagementCache engagement{{"https://a.com/p", {3, 12.5}},
                                         {"https://b.com/" + odd, {1, 0.1 + 0.2}},
                                         {"https://only-visited.com/", {7, 1e21}}};
        put(folder, "url_topic_cache_v12.json", topiccache::encodeURLCache(urls));
        put(folder, "engagement_cache_chrome_v12.json", topiccache::encodeEngagementCache(engagement));
        const QJsonObject urlFile = readObject(folder.filePath("url_topic_cache_v12.json"));
        const QJsonObject engagementFile = readObject(folder.filePath("engagement_cache_chrome_v12.json"));
        QCOMPARE(urlFile.size(), 3);

        AITopicService service;
        QVERIFY(test::waitForCaches(service));
        QCOMPARE(service.urlCache(), urls);
        QCOMPARE(service.engagementCache(), engagement);

        service.saveURLCache();
        service.saveEngagementCache();
        service.waitForSaves();
        // After a load and a save, each file parses to the same object it held before.
        QCOMPARE(readObject(folder.filePath("url_topic_cache_v12.json")), urlFile);
        QCOMPARE(readObject(folder.filePath("engagement_cache_chrome_v12.json")), engagementFile);

        // A browser switch reads the engagement file against the page-topic cache in memory.
        service.reloadForBrowser(BrowserKind::chrome);
        QVERIFY(test::waitForCaches(service));
        QCOMPARE(service.engagementCache(), engagement);
        QCOMPARE(service.urlCache(), urls);
    }

    void anEngagementCacheSharesPageURLsWithThePageTopicDocumentYetOutlivesItsChanges() {
        CacheDocument urls;
        const QString page = QString("https://a.com/") + "p";
        urls.insert(page, topiccache::encodeURLTopic({page, "Rust", {}, "Technology", "R"}));
        const QByteArray file = "{\"https://a.com/p\":{\"totalTimeSecs\":2.5,\"totalVisits\":2},"
                                "\"https://b.com/\":{\"totalTimeSecs\":1,\"totalVisits\":1}}";
        std::optional<EngagementCache> engagement = topiccache::decodeEngagementCache(file, urls);
        QVERIFY(engagement);
        QCOMPARE(engagement->size(), 2);
        // The engagement key points at the same characters as the document's key, so the address
        // text is held once.
        QCOMPARE(engagement->constFind(page).key().constData(), urls.sharedKey(page).constData()); // one copy of the text
        // For an address the document lacks, sharedKey hands back the text it was given.
        QCOMPARE(urls.sharedKey("https://b.com/"), QString("https://b.com/"));

        // The document replaces, then drops the member, and compacts its text on the way.
        for (int round = 0; round < 100; ++round)
            urls.insert(page, topiccache::encodeURLTopic({page, QString("Topic %1").arg(round).repeated(20), {}, "C", "T"}));
        QCOMPARE(topiccache::urlTopic(urls, page)->primaryTopic, QString("Topic 99").repeated(20));
        urls.remove(page);
        QVERIFY(!topiccache::urlTopic(urls, page));
        // The engagement record is unaffected by those changes.
        QCOMPARE(engagement->value("https://a.com/p"), (EngagementRecord{2, 2.5}));
        // Decoding without a document yields an equal cache; the document only affects how the
        // keys are shared.
        QCOMPARE(topiccache::decodeEngagementCache(file), engagement);
    }

    // The engagement file is written from the records kept encoded member by member: the whole
    // object (members in their own order), and a failed write is told.
    void anEngagementSaveWritesTheWholeEncodingMemberByMember() {
        EngagementCache cache;
        // 5,000 records over forty sites, with quotes and non-ASCII text in the keys.
        for (int i = 0; i < 5000; ++i)
            cache.insert(QString("https://site%1.example/\"q\"/東京/%2").arg(i % 40).arg(i), EngagementRecord{i, i * 0.25});
        // Both a full and an empty cache must stream to the same size as the one-piece encoding
        // and decode back unchanged.
        for (const EngagementCache& written : {cache, EngagementCache()}) {
            QBuffer file;
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(topiccache::engagementCacheDocument(written).writeTo(file));
            QCOMPARE(file.data().size(), topiccache::encodeEngagementCache(written).size());
            QCOMPARE(topiccache::decodeEngagementCache(file.data()), std::optional(written));
        }
        QBuffer readOnly;
        QVERIFY(readOnly.open(QIODevice::ReadOnly));
        // A device opened read-only makes writeTo return false.
        QVERIFY(!topiccache::engagementCacheDocument(cache).writeTo(readOnly));
    }

    void olderFilesMoveToTheSelectedBrowsersNames() {
        test::TestSupportFolder folder;
        // Set before the service exists, so the migration names files after this browser.
        UserDefaults::shared().setString("selectedBrowser", "brave");
        put(folder, "topic_cache_v12.json", nodeCacheFile(1));
        put(folder, "engagement_cache_v12.json", "{\"u\":{\"totalVisits\":2,\"totalTimeSecs\":3}}");
        put(folder, "engagement_cache_brave_v12.json", "{\"v\":{\"totalVisits\":5,\"totalTimeSecs\":6}}");
        LogCapture log;
        AITopicService service;
        QVERIFY(test::waitForCaches(service));
        // The node file without a browser name is renamed to the selected browser's name, with one
        // log line.
        QCOMPARE(log.lines(), QStringList{"📦 [AITopicService] Migrated topic_cache_v12.json → topic_cache_brave_v12.json"});
        QVERIFY(!QFile::exists(folder.filePath("topic_cache_v12.json")));
        QCOMPARE(service.nodeCache().size(), 1);
        // The browser had its own engagement file: the older one stays and is not read.
        QVERIFY(QFile::exists(folder.filePath("engagement_cache_v12.json")));
        QCOMPARE(service.engagementCache().keys(), QStringList{"v"});
    }

    // A graph build holds the saves of its extractions: each file is written once, when the hold
    // ends, with the cache as it is then. A browser switch meanwhile writes what the last browser's
    // runs saved to that browser's files first.
    void savesUnderAHoldAreWrittenOnceWhenItEnds() {
        test::TestSupportFolder folder;
        put(folder, "topic_cache_chrome_v12.json", nodeCacheFile(2));
        AITopicService service;
        QVERIFY(test::waitForCaches(service));
        test::RenameWatch writes(folder.path());
        {
            // Saves asked for while a SaveHold is alive are only noted. The 50 ms wait gives any
            // stray write time to show.
            const AITopicService::SaveHold hold = service.holdSaves();
            for (int i = 0; i < 3; ++i) {
                service.saveNodeCache();
                service.saveEngagementCache();
            }
            QTest::qWait(50);
            writes.settle();
            QVERIFY(writes.counts().isEmpty());
        }
        // When the hold leaves scope, each cache that was saved is written exactly once.
        service.waitForSaves();
        writes.settle();
        QCOMPARE(writes.counts(), (QHash<QString, int>{{"topic_cache_chrome_v12.json", 1}, {"engagement_cache_chrome_v12.json", 1}}));
        QCOMPARE(readObject(folder.filePath("topic_cache_chrome_v12.json")).keys(), QStringList({"k01", "k02"}));

        writes.reset();
        // Under a hold, a save is noted for the current browser's caches and then the browser
        // switches. Releasing the hold writes only that earlier browser's node file, with its two
        // keys. The new browser's file is not created.
        AITopicService::SaveHold hold = service.holdSaves();
        service.touchNodeCacheKey("k01");
        service.saveNodeCache();
        service.reloadForBrowser(BrowserKind::firefox);
        QVERIFY(test::waitForCaches(service));
        hold.release();
        service.waitForSaves();
        writes.settle();
        QCOMPARE(writes.counts(), (QHash<QString, int>{{"topic_cache_chrome_v12.json", 1}}));
        QCOMPARE(readObject(folder.filePath("topic_cache_chrome_v12.json")).size(), 2);
        QVERIFY(!QFile::exists(folder.filePath("topic_cache_firefox_v12.json")));
    }

    void aSaveOfASharedCacheThatDidNotChangeLeavesItsFileAlone() {
        test::TestSupportFolder folder;
        put(folder, "edge_cache_v12.json", "{\"Rust\":[\"Go\"]}");
        put(folder, "url_topic_cache_v12.json", topiccache::encodeURLCache({{"https://a.com/", {"https://a.com/", "Rust", {}, "Technology", "A"}}}));
        AITopicService service;
        QVERIFY(test::waitForCaches(service));

        // The first save writes; one that failed is made again by the next save, changed or not.
        QVERIFY(QFile::remove(folder.filePath("url_topic_cache_v12.json")));
        // A folder where the file should be makes the replace fail, so this save does not land.
        QVERIFY(QDir(folder.path()).mkdir("url_topic_cache_v12.json")); // the file cannot replace a folder
        service.saveURLCache();
        service.waitForSaves();
        QVERIFY(QDir(folder.path()).rmdir("url_topic_cache_v12.json"));
        test::RenameWatch writes(folder.path());
        service.saveEdgeCache();
        service.saveURLCache();
        service.waitForSaves();
        writes.settle();
        // The edge file is written on its first save. The page-topic file is written again because
        // the last attempt failed, though nothing changed.
        QCOMPARE(writes.counts(), (QHash<QString, int>{{"edge_cache_v12.json", 1}, {"url_topic_cache_v12.json", 1}}));
        QCOMPARE(topiccache::decodeURLCache(readFile(folder.filePath("url_topic_cache_v12.json"))), std::optional(service.urlCache()));
        const QByteArray edges = readFile(folder.filePath("edge_cache_v12.json"));

        // Nothing changed since: the files stay as they are, however often they are saved.
        writes.reset();
        for (int i = 0; i < 3; ++i) {
            service.saveEdgeCache();
            service.saveURLCache();
        }
        service.waitForSaves();
        writes.settle();
        QVERIFY2(writes.counts().isEmpty(), qPrintable(writes.counts().keys().join(' ')));
        QCOMPARE(readFile(folder.filePath("edge_cache_v12.json")), edges);
    }

    void savesLandInOrderAndInTheLoadedBrowsersFiles() {
        test::TestSupportFolder folder;
        // Exactly as many keys as the list holds, so every touch below evicts a stored key.
        put(folder, "topic_cache_chrome_v12.json", nodeCacheFile(AITopicService::maxRecentNodeCacheKeys));
        AITopicService service;
        QVERIFY(test::waitForCaches(service));
        // Another browser is chosen, but this service has not been switched yet: its caches still
        // hold Chrome's data and must not overwrite the other browser's files.
        UserDefaults::shared().setString("selectedBrowser", "firefox");
        // After sixteen touches of new keys, none of the stored nodes remains. The new keys hold
        // no data, so the saved file is an empty object.
        for (int i = 0; i < AITopicService::maxRecentNodeCacheKeys; ++i) {
            service.touchNodeCacheKey(QString("new%1").arg(i)); // evicts one stored key each time
            service.saveNodeCache();
        }
        service.waitForSaves();
        QCOMPARE(readObject(folder.filePath("topic_cache_chrome_v12.json")), QJsonObject());
        // Saves land in the files of the browser the caches were loaded for, not the newly
        // selected one.
        QVERIFY(!QFile::exists(folder.filePath("topic_cache_firefox_v12.json")));
    }

    void aLargeCacheLoadsOnAWorkerWhileTheEventLoopTurns() {
        test::TestSupportFolder folder;
        URLCache urls;
        EngagementCache engagement;
        // 40,000 records make the load long enough to span several event-loop turns.
        for (int i = 0; i < 40000; ++i) {
            const QString url = QString("https://site%1.example/page%2").arg(i % 500).arg(i);
            urls.insert(url, URLTopicResponse{url, QString("Topic %1").arg(i % 900), {"Related"}, "Technology", QString("Page %1").arg(i)});
            engagement.insert(url, EngagementRecord{1 + i % 7, 12.5});
        }
        put(folder, "url_topic_cache_v12.json", topiccache::encodeURLCache(urls));
        put(folder, "engagement_cache_chrome_v12.json", topiccache::encodeEngagementCache(engagement));
        put(folder, "topic_cache_chrome_v12.json", nodeCacheFile(3));

        AITopicService service;
        int ticksWhileLoading = 0;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        // The timer counts ticks while the caches are still loading. Ticks can happen only if the
        // load leaves the event loop free.
        connect(&timer, &QTimer::timeout, this, [&] { ticksWhileLoading += service.cachesAreLoaded() ? 0 : 1; });
        timer.start();
        QSignalSpy loaded(&service, &AITopicService::cachesLoaded);

        // Until the files are read the caches are empty, and saves asked for meanwhile wait for them.
        QVERIFY(!service.cachesAreLoaded());
        QVERIFY(service.urlCache().isEmpty());
        QVERIFY(service.nodeCache().isEmpty());
        QVERIFY(service.engagementCache().isEmpty());
        // Saves asked for before the load finishes are held back. The files checked at the end
        // show they wrote the loaded data, not the empty caches.
        service.saveURLCache();
        service.saveEngagementCache();
        service.saveNodeCache();

        QVERIFY(loaded.wait(30000));
        QVERIFY2(ticksWhileLoading >= 3, qPrintable(QString("the event loop turned %1 times during the load").arg(ticksWhileLoading)));
        // cachesLoaded is emitted once, even though three files were read.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(service.urlCache(), urls);
        QCOMPARE(service.engagementCache(), engagement);
        QCOMPARE(service.nodeCache().size(), 3);

        service.waitForSaves();
        QCOMPARE(topiccache::decodeURLCache(readFile(folder.filePath("url_topic_cache_v12.json"))), std::optional(urls));
        QCOMPARE(topiccache::decodeEngagementCache(readFile(folder.filePath("engagement_cache_chrome_v12.json"))), std::optional(engagement));
        QCOMPARE(readObject(folder.filePath("topic_cache_chrome_v12.json")).size(), 3);
    }

    void aBrowserSwitchDuringTheFirstLoadKeepsTheNewBrowsersCaches() {
        test::TestSupportFolder folder;
        put(folder, "topic_cache_chrome_v12.json", nodeCacheFile(2));
        put(folder, "topic_cache_firefox_v12.json", nodeCacheFile(5));
        put(folder, "edge_cache_v12.json", "{\"Rust\":[\"Go\"]}");
        AITopicService service;
        // The switch comes before the first load finishes. The new browser's five node keys win,
        // and the shared edge cache still loads.
        service.reloadForBrowser(BrowserKind::firefox);
        QVERIFY(test::waitForCaches(service));
        QCOMPARE(service.cacheBrowser(), BrowserKind(BrowserKind::firefox));
        QCOMPARE(service.nodeCache().size(), 5);
        QCOMPARE(service.edgeCache().value("Rust"), QStringList{"Go"});
    }

    // Each record is written as the JSON writer writes it, so files stay what they were.
    void recordsEncodeAsTheJsonWriterWritesThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("plain") << "Rust" << 0.0;
        QTest::newRow("quotes and backslashes") << "a \"b\" c\\d / e" << 12.5;
        // NUL, 0x1f and 0x7f sit beside the usual escapes; 1e-7 exercises exponent notation.
        QTest::newRow("control characters") << QString("tab\tline\nret\rbell\x07nul") + QChar(0) + QChar(0x1f) + QChar(0x7f) << 1e-7;
        QTest::newRow("outside ASCII") << "Crème brûlée 東京 😀" << 1e21;
        // Lone surrogates cannot be valid UTF-16, yet the encoder must write them exactly as Qt's
        // writer does.
        QTest::newRow("lone surrogate") << QString("x") + QChar(0xd800) + "y" << 0.1 + 0.2;
        QTest::newRow("lone surrogates at the ends") << QString(QChar(0xdc00)) + "mid" + QChar(0xd83d) << -2.5;
        QTest::newRow("large count") << "" << 123456789.0;
    }
    void recordsEncodeAsTheJsonWriterWritesThem() {
        QFETCH(QString, text);
        QFETCH(double, number);
        const URLTopicResponse answer{"https://a.com/" + text, text, {text, "Other"}, "Cat " + text, text + " title"};
        // Each hand-written encoder must match the compact Qt JSON writer byte for byte.
        QCOMPARE(topiccache::encodeURLTopic(answer), json::compact(answer.toJson()));
        // The visit count is number + 3, truncated toward zero: for 12.5 it is 15.
        const EngagementRecord record{qint64(number) + 3, number};
        QCOMPARE(topiccache::encodeEngagement(record), json::compact(record.toJson()));
        QCOMPARE(topiccache::encodeTopicNames({text, "b"}), json::compact(QJsonArray::fromStringList({text, "b"})));

        // A node list, with a known visit and without one (written as the distant past).
        const QList<TopicNode> nodes{
            {text, "T " + text, "Cat", {text, "b"}, {"https://a.com/" + text, "https://b.com"}, {text + " t", ""},
             QDateTime::fromMSecsSinceEpoch(1700000000123 + qint64(number), Qt::UTC), QPointF(3, 4), 5.0},
            {"", "", "", {}, {}, {}, QDateTime(), QPointF(), 0.0},
        };
        QCOMPARE(topiccache::encodeNodeList(nodes),
                 json::compact(json::encodeArray(nodes, [](const TopicNode& n) { return CachedTopicNode::fromNode(n).toJson(); })));
        // The whole file from its members.
        const NodeCache cache{{"v12_" + text, nodes}, {"v12_", {}}};
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        // writeNodeCache streams the encoded members. The result must parse like the one-piece
        // encoding and have the same length.
        QVERIFY(topiccache::writeNodeCache(topiccache::encodeNodeLists(cache), file));
        QCOMPARE(QJsonDocument::fromJson(file.data()).object(), QJsonDocument::fromJson(topiccache::encodeNodeCache(cache)).object());
        QCOMPARE(file.data().size(), topiccache::encodeNodeCache(cache).size());

        // The memo's members, joined, are the same bytes: a new list, the same again (its records
        // shared), one node changed, an empty list.
        NodeRecordMemo memo;
        QList<TopicNode> changed = nodes;
        changed[0].urls.append("https://c.com/" + text);
        for (const auto& [key, list] : {std::pair<QString, QList<TopicNode>>{"v12_" + text, nodes}, {"v12_" + text, nodes},
                                        {"v12_x" + text, changed}, {"v12_", {}}}) {
            const EncodedNodeMember member = memo.encodeMember(key, list);
            QCOMPARE(member.join(), topiccache::encodeNodeCacheMember(key, list));
        }
        QCOMPARE(memo.size(), 3);

        // A stored record reads back as the JSON parser reads it.
        for (const URLTopicResponse& stored : {answer, URLTopicResponse{text, "", {}, "", ""}}) {
            const QByteArray encoded = topiccache::encodeURLTopic(stored);
            const std::optional<QJsonDocument> parsed = json::parse(encoded);
            QVERIFY(parsed);
            QCOMPARE(topiccache::decodeURLTopic(encoded), URLTopicResponse::fromJson(parsed->object()));
        }
    }

    void aCacheDocumentCopyKeepsWhatItHeldWhileTheOriginalChanges() {
        CacheDocument document;
        for (int i = 0; i < 1000; ++i)
            document.insert(QString("k%1").arg(i), QByteArray::number(i));
        // The copy keeps what it held while the original is replaced, extended and shrunk.
        const CacheDocument saved = document; // what a save under way holds
        document.insert("k1", "\"changed\"");
        document.insert("new", "[]");
        document.remove("k2");

        const QJsonObject before = QJsonDocument::fromJson(saved.document()).object();
        QCOMPARE(before.size(), 1000);
        QCOMPARE(before["k1"].toInt(), 1);
        QCOMPARE(before["k2"].toInt(), 2);
        const QJsonObject after = QJsonDocument::fromJson(document.document()).object();
        QCOMPARE(after.size(), 1000);
        QCOMPARE(after["k1"].toString(), QString("changed"));
        QVERIFY(!after.contains("k2"));
        QCOMPARE(after["new"].toArray(), QJsonArray());
        // An empty document writes as "{}".
        QCOMPARE(CacheDocument().document(), QByteArray("{}"));

        // Many replacements of one member: the replaced text is dropped on the way.
        for (int round = 0; round < 200; ++round)
            document.insert("k1", QByteArray::number(round).repeated(50).prepend('"').append('"'));
        document.remove("new");
        const QJsonObject replaced = QJsonDocument::fromJson(document.document()).object();
        QCOMPARE(replaced.size(), 999);
        QCOMPARE(replaced["k1"].toString(), QString("199").repeated(50));
        QCOMPARE(replaced["k3"].toInt(), 3);

        // Members read one by one agree with the whole document, in the original and in the copy.
        QCOMPARE(document.value("k1"), QByteArray::number(199).repeated(50).prepend('"').append('"'));
        QCOMPARE(saved.value("k1"), QByteArray("1"));
        QVERIFY(document.value("k2").isEmpty());
        QVERIFY(!document.contains("k2") && saved.contains("k2"));
        QJsonObject visited;
        // Each key is visited once. The value is wrapped in brackets because QJsonDocument parses
        // only an array or object at the top level.
        document.forEach([&visited](const QString& key, QByteArrayView value) {
            QVERIFY(!visited.contains(key));
            visited.insert(key, QJsonDocument::fromJson("[" + value.toByteArray() + "]").array().at(0));
        });
        QCOMPARE(visited, replaced);

        // A save writes the same bytes shard by shard: members in one piece, members between
        // replaced ones, a shard emptied by removals, no member at all.
        CacheDocument emptied;
        emptied.insert("gone", "1");
        emptied.remove("gone");
        // For the changed original, the untouched copy and the emptied document, the streamed
        // bytes equal document().
        for (const CacheDocument* written : std::initializer_list<const CacheDocument*>{&document, &saved, &emptied}) {
            QBuffer file;
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(written->writeTo(file));
            QCOMPARE(file.data(), written->document());
        }
        QCOMPARE(emptied.document(), QByteArray("{}"));

        // Members replaced and removed in any order of where they stand (several to a shard).
        CacheDocument crowded;
        QJsonObject expected;
        for (int i = 0; i < 5000; ++i) {
            crowded.insert(QString("m%1").arg(i), QByteArray::number(i));
            expected.insert(QString("m%1").arg(i), i);
        }
        // Runs from i = 4998 down by 3. Each step sets m(i+1) to true and removes m(i): first
        // m4999 and m4998, last m1 and m0. This touches neighbouring members back to front across
        // shards.
        for (int i = 4998; i >= 0; i -= 3) {
            crowded.insert(QString("m%1").arg(i + 1), "true");
            expected.insert(QString("m%1").arg(i + 1), true);
            crowded.remove(QString("m%1").arg(i));
            expected.remove(QString("m%1").arg(i));
        }
        QBuffer crowdedFile;
        QVERIFY(crowdedFile.open(QIODevice::WriteOnly));
        QVERIFY(crowded.writeTo(crowdedFile));
        QCOMPARE(QJsonDocument::fromJson(crowdedFile.data()).object(), expected);
        QBuffer readOnly;
        QVERIFY(readOnly.open(QIODevice::ReadOnly));
        // The failure is reported, so the caller does not replace the file.
        QVERIFY(!document.writeTo(readOnly)); // a failed write is told, so the file is not replaced
    }

    // A record stored again unchanged keeps its text where it stands; one of the same length takes
    // the old one's place; neither reaches a copy being saved.
    void aMemberStoredAgainKeepsItsPlaceWhenItsLengthStays() {
        CacheDocument document;
        for (int i = 0; i < 3000; ++i)
            document.insert(QString("k%1").arg(i), QByteArray::number(i));
        // The address of the stored value shows whether a later insert moved it.
        const char* const place = document.valueView("k7").data();
        // The same value again keeps the same place.
        document.insert("k7", "7");
        QCOMPARE(document.valueView("k7").data(), place);
        // A different value of the same length also overwrites it in place.
        document.insert("k7", "8");
        QCOMPARE(document.valueView("k7").data(), place);
        QCOMPARE(document.value("k7"), QByteArray("8"));

        const CacheDocument saved = document; // what a save under way holds
        // Storing the same value while a copy exists still leaves the bytes in place, shared with
        // the copy.
        document.insert("k7", "8");
        QCOMPARE(document.valueView("k7").data(), place); // still shared with the copy
        // Changing the value now does not reach the copy: it keeps "8" for k7 and 8 for k8.
        document.insert("k7", "9");
        document.insert("k8", "\"eight\"");
        QCOMPARE(saved.value("k7"), QByteArray("8"));
        QCOMPARE(saved.value("k8"), QByteArray("8"));
        QCOMPARE(document.value("k7"), QByteArray("9"));
        QCOMPARE(document.value("k8"), QByteArray("\"eight\""));
        const QJsonObject after = QJsonDocument::fromJson(document.document()).object();
        QCOMPARE(after.size(), 3000);
        QCOMPARE(after["k7"].toInt(), 9);
        QCOMPARE(after["k8"].toString(), QString("eight"));
        QCOMPARE(QJsonDocument::fromJson(saved.document()).object()["k7"].toInt(), 8);
    }

    // A save to a real file hands the members to it in batches, straight from the shards or
    // copied together when short: the same bytes as the whole document, whatever the pieces.
    void aSaveToAFileWritesTheDocumentsBytes() {
        CacheDocument document;
        // 40,000 members spread over 97 sites.
        for (int i = 0; i < 40000; ++i)
            document.insert(QString("https://site%1.example/page/%2").arg(i % 97).arg(i), QByteArray::number(i * 7));
        // Every second member becomes i + 1 written three times, so short replaced pieces sit
        // between original ones.
        for (int i = 0; i < 40000; i += 2) // short pieces between the replaced members
            document.insert(QString("https://site%1.example/page/%2").arg(i % 97).arg(i), QByteArray::number(i + 1).repeated(3));
        // One value of 300,000 bytes is larger than any single batch.
        document.insert("long", QByteArray(300000, 'x').prepend('"').append('"')); // a piece longer than any batch room
        test::TestSupportFolder folder;
        const QString path = folder.path() + "/document.json";
        // The file already exists, so the second write replaces it.
        QVERIFY(JsonStore::writeFile(path, QByteArray("{}"))); // the file a save replaces
        QVERIFY(JsonStore::writeFile(path, [&document](QIODevice& file) { return document.writeTo(file); }));
        QCOMPARE(readFile(path), document.document());
        QVERIFY(QJsonDocument::fromJson(readFile(path)).isObject());

        // A handle that is not a regular file (here a socket) gets the same bytes.
        CacheDocument small;
        for (int i = 0; i < 500; ++i)
            small.insert(QString("k%1").arg(i), QByteArray::number(i).repeated(20));
        // A socket is not a regular file. AutoCloseHandle lets socket.close() close ends[0], so
        // the read loop on ends[1] meets end of file.
        int ends[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        QFile socket;
        QVERIFY(socket.open(ends[0], QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QVERIFY(small.writeTo(socket));
        socket.close();
        QByteArray received;
        char chunk[4096];
        // Reads until end of file or error; either way the result must equal document().
        for (ssize_t n; (n = ::read(ends[1], chunk, sizeof chunk)) > 0;)
            received.append(chunk, n);
        ::close(ends[1]);
        QCOMPARE(received, small.document());
    }

    // The Brain tab of the application reads the shared service; nodes it read while the caches
    // were still loading are read again once they are in place.
    void theBrainTabReadsItsNodesAgainOnceTheCachesAreLoaded() {
        test::TestSupportFolder folder;
        NodeCache cache;
        // Eight keys: k0 holds 300 nodes, and each later key one fewer, down to 293 for k7.
        for (int k = 0; k < 8; ++k) {
            QList<TopicNode> nodes;
            for (int i = 0; i < 300; ++i) {
                const QStringList urls{QString("https://a.com/%1/%2").arg(k).arg(i), QString("https://b.com/%1/%2").arg(k).arg(i)};
                nodes.append(TopicNode{QString("T%1").arg(i), QString("T%1").arg(i), "Technology", {}, urls, urls, {}, {}, 0.0});
            }
            cache.insert(QString("k%1").arg(k), nodes.mid(0, 300 - k));
        }
        put(folder, "topic_cache_chrome_v12.json", topiccache::encodeNodeCache(cache));
        test::TestClock clock;
        BrainTab::Sources sources;
        sources.clock = &clock;
        // The tab's sources say no build is running and today's build is done. Capturing does
        // nothing.
        sources.isBuilding = [] { return false; };
        sources.hasBuiltToday = [] { return true; };
        sources.captureShowMe = [] {};
        // The tab reads the node cache through AITopicService::shared() rather than through its
        // arguments.
        BrainTab tab({}, {}, sources); // the node cache is the shared service's
        tab.appear();
        QVERIFY(tab.brainReady());
        // QTRY_COMPARE keeps the event loop turning until the caches load and the tab reads its
        // nodes again, reaching 300.
        QTRY_COMPARE(tab.brainNodes().value_or(QList<TopicNode>()).size(), 300);
        // The shared service has finished its load by the time the tab shows all its nodes.
        QVERIFY(test::waitForCaches(AITopicService::shared()));
    }
};

QTEST_GUILESS_MAIN(TestTopicCaches)
#include "tst_topiccaches.moc"
