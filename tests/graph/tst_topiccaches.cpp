#include "TestSupportFolder.h"
#include "graph/AITopicService.h"
#include "graph/CachedTopicNode.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QtTest>

using namespace cadrix;

namespace {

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
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList keys(const NodeCache& cache) {
    QStringList k = cache.keys();
    k.sort();
    return k;
}

} // namespace

class TestTopicCaches : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    void startTrimsTheNodeCacheToEightKeysAndTheNextSaveDropsTheRest() {
        test::TestSupportFolder folder;
        put(folder, "topic_cache_chrome_v12.json", nodeCacheFile(12));
        AITopicService service;
        const QStringList firstEight{"k01", "k02", "k03", "k04", "k05", "k06", "k07", "k08"};
        QCOMPARE(keys(service.nodeCache()), firstEight);
        QCOMPARE(service.recentNodeCacheKeys(), firstEight);
        const TopicNode node = service.nodeCache().value("k01").value(0);
        QCOMPARE(node.topic, QString("Topic 1"));
        QCOMPARE(node.relatedTopics, QStringList{"Other topic"});
        QCOMPARE(node.latestVisit, json::fromReferenceSeconds(790000000.5));

        service.saveNodeCache();
        service.waitForSaves();
        QCOMPARE(readObject(folder.filePath("topic_cache_chrome_v12.json")).keys(), firstEight);
    }

    void touchingMovesAKeyToTheEndAndANinthKeyEvictsTheOldest() {
        test::TestSupportFolder folder;
        put(folder, "topic_cache_chrome_v12.json", nodeCacheFile(8));
        AITopicService service;
        service.touchNodeCacheKey("k03");
        QCOMPARE(service.recentNodeCacheKeys(), QStringList({"k01", "k02", "k04", "k05", "k06", "k07", "k08", "k03"}));
        QCOMPARE(service.nodeCache().size(), 8);

        service.touchNodeCacheKey("k09");
        QCOMPARE(service.recentNodeCacheKeys(), QStringList({"k02", "k04", "k05", "k06", "k07", "k08", "k03", "k09"}));
        QVERIFY(!service.nodeCache().contains("k01"));
        QCOMPARE(service.nodeCache().size(), 7); // "k09" itself was never stored here
    }

    void reloadForBrowserLoadsEveryKeyButListsEight() {
        test::TestSupportFolder folder;
        put(folder, "topic_cache_chrome_v12.json", nodeCacheFile(2));
        put(folder, "topic_cache_firefox_v12.json", nodeCacheFile(12));
        put(folder, "engagement_cache_firefox_v12.json",
                             "{\"https://a.com/1\":{\"totalVisits\":3,\"totalTimeSecs\":12.5},\"https://b.com\":{\"totalVisits\":1,\"totalTimeSecs\":0}}");
        AITopicService service;
        QCOMPARE(service.nodeCache().size(), 2);
        QVERIFY(service.engagementCache().isEmpty());

        LogCapture log;
        service.reloadForBrowser(BrowserKind::firefox);
        QCOMPARE(service.cacheBrowser(), BrowserKind(BrowserKind::firefox));
        QCOMPARE(service.nodeCache().size(), 12);
        QCOMPARE(service.recentNodeCacheKeys().size(), 8);
        QCOMPARE(service.engagementCache().value("https://a.com/1"), (EngagementRecord{3, 12.5}));
        QCOMPARE(log.lines(), QStringList{"🔀 [AITopicService] Reloaded for firefox — nodeCache=12 engagement=2"});

        // The four unlisted keys are never evicted; every save writes them back.
        for (int i = 0; i < 8; ++i)
            service.touchNodeCacheKey(QString("new%1").arg(i));
        QCOMPARE(keys(service.nodeCache()), QStringList({"k09", "k10", "k11", "k12"}));
        service.saveNodeCache();
        service.waitForSaves();
        QCOMPARE(readObject(folder.filePath("topic_cache_firefox_v12.json")).keys(), QStringList({"k09", "k10", "k11", "k12"}));
        QCOMPARE(readObject(folder.filePath("topic_cache_chrome_v12.json")).size(), 2);
    }

    void aRecordWithoutLatestVisitLoadsAsTheDistantPastAndIsWrittenBackWithIt() {
        test::TestSupportFolder folder;
        QJsonObject node = nodeJson("Rust");
        node.remove("latestVisit");
        put(folder, "topic_cache_chrome_v12.json", json::compact(QJsonObject{{"k", QJsonArray{node}}}));
        AITopicService service;
        QCOMPARE(service.nodeCache().value("k").value(0).latestVisit, CachedTopicNode::distantPast());
        service.saveNodeCache();
        service.waitForSaves();
        const QJsonObject written = readObject(folder.filePath("topic_cache_chrome_v12.json"))["k"].toArray()[0].toObject();
        QCOMPARE(written["latestVisit"].toDouble(), -63114076800.0);
        QCOMPARE(written.keys(), QStringList({"category", "id", "latestVisit", "relatedTopics", "titles", "topic", "urls"}));
    }

    void undecodableFilesGiveEmptyCachesAndAreKeptAsideBeforeTheyAreReplaced_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QJsonObject noUrls = nodeJson("Rust");
        noUrls.remove("urls");
        QTest::newRow("node record without urls")
            << "topic_cache_chrome_v12.json" << json::compact(QJsonObject{{"a", QJsonArray{nodeJson("Go")}}, {"b", QJsonArray{noUrls}}});
        QTest::newRow("engagement with a fraction of a visit")
            << "engagement_cache_chrome_v12.json" << QByteArray("{\"u\":{\"totalVisits\":1.5,\"totalTimeSecs\":1}}");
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
        QVERIFY(service.nodeCache().isEmpty());
        QVERIFY(service.engagementCache().isEmpty());
        QVERIFY(service.urlCache().isEmpty());
        QVERIFY(service.edgeCache().isEmpty());

        service.saveNodeCache();
        service.saveEngagementCache();
        service.saveURLCache();
        service.saveEdgeCache();
        service.waitForSaves();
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
        QCOMPARE(service.urlCache().value("https://a.com/p"),
                 (URLTopicResponse{"https://a.com/p?x", "Rust", {}, "Technology", "R"}));
        QCOMPARE(service.edgeCache().value("Rust"), QStringList({"Go", "Cargo"}));
        QVERIFY(service.edgeCache().contains("Go"));

        service.saveURLCache();
        service.saveEdgeCache();
        service.waitForSaves();
        QCOMPARE(readObject(folder.filePath("edge_cache_v12.json")), QJsonObject({{"Rust", QJsonArray{"Go", "Cargo"}}, {"Go", QJsonArray()}}));
        QCOMPARE(readObject(folder.filePath("url_topic_cache_v12.json"))["https://a.com/p"].toObject()["relatedTopics"],
                 QJsonValue(QJsonArray()));
    }

    void olderFilesMoveToTheSelectedBrowsersNames() {
        test::TestSupportFolder folder;
        UserDefaults::shared().setString("selectedBrowser", "brave");
        put(folder, "topic_cache_v12.json", nodeCacheFile(1));
        put(folder, "engagement_cache_v12.json", "{\"u\":{\"totalVisits\":2,\"totalTimeSecs\":3}}");
        put(folder, "engagement_cache_brave_v12.json", "{\"v\":{\"totalVisits\":5,\"totalTimeSecs\":6}}");
        LogCapture log;
        AITopicService service;
        QCOMPARE(log.lines(), QStringList{"📦 [AITopicService] Migrated topic_cache_v12.json → topic_cache_brave_v12.json"});
        QVERIFY(!QFile::exists(folder.filePath("topic_cache_v12.json")));
        QCOMPARE(service.nodeCache().size(), 1);
        // The browser had its own engagement file: the older one stays and is not read.
        QVERIFY(QFile::exists(folder.filePath("engagement_cache_v12.json")));
        QCOMPARE(service.engagementCache().keys(), QStringList{"v"});
    }

    void savesLandInOrderAndInTheLoadedBrowsersFiles() {
        test::TestSupportFolder folder;
        put(folder, "topic_cache_chrome_v12.json", nodeCacheFile(8));
        AITopicService service;
        // Another browser is chosen, but this service has not been switched yet: its caches still
        // hold Chrome's data and must not overwrite the other browser's files.
        UserDefaults::shared().setString("selectedBrowser", "firefox");
        for (int i = 0; i < 8; ++i) {
            service.touchNodeCacheKey(QString("new%1").arg(i)); // evicts one stored key each time
            service.saveNodeCache();
        }
        service.waitForSaves();
        QCOMPARE(readObject(folder.filePath("topic_cache_chrome_v12.json")), QJsonObject());
        QVERIFY(!QFile::exists(folder.filePath("topic_cache_firefox_v12.json")));
    }
};

QTEST_GUILESS_MAIN(TestTopicCaches)
#include "tst_topiccaches.moc"
