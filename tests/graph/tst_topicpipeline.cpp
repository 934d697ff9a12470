#include "RenameWatch.h"
#include "TestSupportFolder.h"
#include "TopicGraphTesting.h"
#include "graph/AITopicService.h"
#include "graph/RecommendationGraphService.h"
#include "graph/TopicCacheCoding.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>
#include <algorithm>

using namespace cadrix;
using namespace std::chrono_literals;
using test::makeEntry;
using test::StandInTopicModel;
using test::testVisit;
using Phase = StandInTopicModel::Phase;

namespace {

const QString kProxy = "/functions/v1/ai-proxy";

// Keeps every thread of the shared worker pool busy while it lives: work handed to the pool
// meanwhile waits for it to go.
class HeldWorkers {
public:
    HeldWorkers() {
        auto started = std::make_shared<QSemaphore>();
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([started, gate = m_gate] {
                started->release();
                gate->acquire();
            });
        started->acquire(m_threads);
    }
    ~HeldWorkers() { m_gate->release(m_threads); }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;

private:
    const int m_threads = QThreadPool::globalInstance()->maxThreadCount();
    const std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
};

struct Fixture {
    test::TestSupportFolder folder;
    test::TopicGraphBackend stand;
    std::unique_ptr<AITopicService> service;

    Fixture() { service = std::make_unique<AITopicService>(); }
    // The service again, its large files' saves paced by the stand-in's clock.
    void useTestClock() {
        service.reset();
        service = std::make_unique<AITopicService>(stand.clock);
    }
    ~Fixture() {
        if (service)
            service->waitForSaves();
    }
    // Writes a cache file and loads the service again.
    void reloadWith(const QString& file, const QByteArray& bytes) {
        service.reset();
        folder.write(file, bytes);
        service = std::make_unique<AITopicService>();
    }
    QStringList run(const QList<HistoryEntry>& entries) { return test::collectAll(service->extractTopics(entries)).describe(); }
    qsizetype requests(Phase phase) const { return stand.model.requests(phase).size(); }
    void answerEdges(const QString& content) {
        stand.model.setEdgeScript([content](const StandInTopicModel::Request&) { return std::optional(StandInTopicModel::content(content)); });
    }
    void failEdges() {
        stand.model.setEdgeScript([](const StandInTopicModel::Request&) { return std::optional(StandInTopicModel::status(500)); });
    }
    QJsonObject file(const QString& name) const {
        QFile f(folder.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
};

// Lines without their time stamp, when they have one.
QStringList unstamped(const QStringList& lines) {
    static const QRegularExpression stamp("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d(?= )");
    QStringList out;
    for (QString line : lines)
        out.append(line.remove(stamp));
    return out;
}

// Answers in the page-topic cache file for pages of one topic each: {address: topic}.
QByteArray urlCacheFile(const QList<std::pair<QString, QString>>& pages, const QString& category = "Technology") {
    QJsonObject file;
    for (const auto& [address, topic] : pages)
        file.insert(address, URLTopicResponse{address, topic, {}, category, topic + " page"}.toJson());
    return json::compact(file);
}

// `count` pages on `hosts` sites, page i of topic "T" + i % topics: {address: topic}.
QList<std::pair<QString, QString>> cachedPages(int count, int hosts, int topics) {
    QList<std::pair<QString, QString>> cached;
    for (int i = 0; i < count; ++i)
        cached.append({QString("https://c%1.org/p%2").arg(i % hosts).arg(i), QString("T%1").arg(i % topics)});
    return cached;
}

// One visit of a page of its own, the i-th of day 0.
QList<HistoryEntry> newPage(int i) {
    return {makeEntry(QString("https://n%1.org/p").arg(i), QString("Page %1").arg(i), testVisit(0, i), 1, 10)};
}

QList<HistoryEntry> pages(int count, const QString& site, int day, const std::function<QString(int)>& title) {
    QList<HistoryEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append(makeEntry(QString("https://%1/p%2").arg(site).arg(i), title(i), testVisit(day, i), 2, 30));
    return entries;
}

// Every field of the nodes a cache keeps, one text per node.
QStringList nodeRecords(const QList<TopicNode>& nodes) {
    QStringList out;
    for (const TopicNode& n : nodes)
        out.append(QStringList{n.id, n.topic, n.category, n.relatedTopics.join(','), n.urls.join(','), n.titles.join(','),
                               QString::number(n.latestVisit.toMSecsSinceEpoch())}
                       .join(QLatin1Char(';')));
    return out;
}

// What the four cache files of the folder hold, decoded (the order of an object's members has no
// meaning).
struct CacheFiles {
    QMap<QString, QStringList> nodes;
    EngagementCache engagement;
    URLCache urls;
    EdgeCache edges;

    static CacheFiles read() {
        const auto bytes = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        CacheFiles files;
        const BrowserKind browser = BrowserKind::selectedBrowser();
        const auto lists = topiccache::decodeNodeCache(bytes(AITopicService::nodeCacheURL("v12", browser))).value();
        for (const auto& [key, list] : lists)
            files.nodes.insert(key, nodeRecords(list));
        files.engagement = topiccache::decodeEngagementCache(bytes(AITopicService::engagementCacheURL("v12", browser))).value();
        files.urls = topiccache::decodeURLCache(bytes(AITopicService::urlCacheURL("v12"))).value();
        files.edges = topiccache::decodeEdgeCache(bytes(AITopicService::edgeCacheURL("v12"))).value();
        return files;
    }
};

// The files of the folder as they are, to be put back later.
QMap<QString, QByteArray> snapshot(const test::TestSupportFolder& folder) {
    QMap<QString, QByteArray> files;
    for (const QFileInfo& info : QDir(folder.path()).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            files.insert(info.fileName(), file.readAll());
    }
    return files;
}

} // namespace

class TestTopicPipeline : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    void eventsOfEachPath() {
        Fixture f;
        f.answerEdges("[{\"node\":\"node1\",\"related\":[\"node2\"]}]");
        const QList<HistoryEntry> week{makeEntry("https://a.com/1?ref=x", "Rust Lang", testVisit(0), 3, 120),
                                       makeEntry("https://a.com/2", "Rust Lang", testVisit(0, 5), 1, 30),
                                       makeEntry("https://b.com/1", "Go Lang", testVisit(0, 9), 2, 10)};

        // Nothing cached: Phase 1, then Phase 2.
        LogCapture log;
        QCOMPARE(f.run(week), QStringList({"nodes:Rust Lang|Go Lang", "edges", "nodes:Rust Lang(Go Lang)|Go Lang(Rust Lang)"}));
        QCOMPARE(f.requests(Phase::pageTopics), 1);
        QCOMPARE(f.requests(Phase::edges), 1);
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d 🔵 \\[AITopicService\\] extractTopics called — 3 entries$")
                    .match(log.lines().first())
                    .hasMatch());
        const QStringList lines = unstamped(log.lines());
        QVERIFY(lines.contains(" 🔍 [AITopicService] 0 URLs from cache, 3 new URLs to tag"));
        QVERIFY(lines.contains(" 🔵 [AITopicService] Phase 1 batch 1/1 starting (3 URLs)"));
        QVERIFY(lines.contains(" 🔗 [AITopicService] Calculating edges — 2 new topic(s), 0 cached, 2 total"));
        QVERIFY(lines.contains(" 🔵 [AITopicService] Phase 2 starting edge resolution — 2 new topics"));
        QVERIFY(lines.contains(" ✅ [AITopicService] Edge calculation done — 2 new edge(s) resolved for 2 topic(s)"));
        QCOMPARE(f.service->urlCache().keys().size(), 3);
        QVERIFY(f.service->urlCache().contains("https://a.com/1?ref=x"));
        QCOMPARE(f.service->engagementCache().value("https://a.com/1?ref=x"), (EngagementRecord{3, 120}));
        const QString weekKey = AITopicService::extractionKey(week);
        QCOMPARE(f.service->recentNodeCacheKeys(), QStringList{weekKey});

        // The same entries in another order: the node cache answers, nothing else happens.
        log.clear();
        QList<HistoryEntry> reversed = week;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(f.run(reversed), QStringList({"nodes:Rust Lang(Go Lang)|Go Lang(Rust Lang)"}));
        QCOMPARE(unstamped(log.lines()), QStringList({" 🔵 [AITopicService] extractTopics called — 3 entries",
                                                      " ✅ [AITopicService] Node cache hit (2 nodes)"}));
        QCOMPARE(f.service->engagementCache().value("https://a.com/1?ref=x"), (EngagementRecord{3, 120}));

        // The same pages on another day: every page and topic cached, no request, but engagement grows.
        QList<HistoryEntry> nextDay;
        for (const HistoryEntry& e : week)
            nextDay.append(makeEntry(e.url(), e.title(), e.lastVisit().addDays(1), e.visitCount(), e.timeOnPage()));
        log.clear();
        QCOMPARE(f.run(nextDay), QStringList({"nodes:Rust Lang|Go Lang", "nodes:Rust Lang(Go Lang)|Go Lang(Rust Lang)"}));
        QVERIFY(unstamped(log.lines())
                    .contains(" ⚡️ [AITopicService] Edge cache hit — 2/2 topics cached, 2 total edges, skipping Phase 2"));
        QCOMPARE(f.requests(Phase::pageTopics) + f.requests(Phase::edges), 2);
        QCOMPARE(f.service->engagementCache().value("https://a.com/1?ref=x"), (EngagementRecord{6, 240}));
        QCOMPARE(f.service->recentNodeCacheKeys(), QStringList({weekKey, AITopicService::extractionKey(nextDay)}));
        // The file holds the sums as they are now.
        f.service->waitForSaves();
        QCOMPARE(topiccache::decodeEngagementCache(json::compact(f.file("engagement_cache_chrome_v12.json"))),
                 std::optional(f.service->engagementCache()));

        // A page of three days is three entries: its answer is looked up and counted three times.
        const QList<HistoryEntry> threeDays = week + nextDay + QList<HistoryEntry>{makeEntry(week[0].url(), "Rust Lang", testVisit(3))};
        const QList<TopicNode> threeDayNodes = test::collectAll(f.service->extractTopics(threeDays)).events.last().nodes();
        QCOMPARE(threeDayNodes.first().urls.count("https://a.com/1?ref=x"), 3);
        QCOMPARE(threeDayNodes.first().urls.size(), 5);
        QCOMPARE(f.requests(Phase::pageTopics) + f.requests(Phase::edges), 2);

        // Some pages cached, some new.
        const QList<HistoryEntry> mixed{makeEntry("https://a.com/1?ref=x", "Rust Lang", testVisit(2)),
                                        makeEntry("https://c.com/1", "Cooking Pasta", testVisit(2, 1))};
        QCOMPARE(f.run(mixed), QStringList({"nodes:Rust Lang", "nodes:Rust Lang|Cooking Pasta", "edges",
                                            "nodes:Rust Lang(Go Lang,Cooking Pasta)|Cooking Pasta(Rust Lang)"}));
        QCOMPARE(f.requests(Phase::pageTopics), 2);
        QCOMPARE(f.stand.model.requests(Phase::pageTopics).last().pages.size(), 1);
        // The new topic first, then the cached one of the same category as context.
        QCOMPARE(f.stand.model.requests(Phase::edges).last().nodeTopics, QStringList({"Cooking Pasta", "Rust Lang"}));

        // A node-cache hit makes its key the most recently used: a list in use is not evicted.
        f.run(week);
        QCOMPARE(f.service->recentNodeCacheKeys().last(), weekKey);
        f.service->waitForSaves();
        QCOMPARE(f.file("topic_cache_chrome_v12.json").size(), 4);
        QCOMPARE(f.file("edge_cache_v12.json").value("Rust Lang").toArray(), QJsonArray({"Go Lang", "Cooking Pasta"}));
    }

    void identicalCallsShareOneExtractionAndItsEvents() {
        Fixture f;
        f.stand.model.setHoldAnswers(true);
        const QList<HistoryEntry> week = pages(3, "a.com", 0, [](int i) { return i < 2 ? "Rust Lang" : "Go Lang"; });
        QList<HistoryEntry> reversed = week;
        std::reverse(reversed.begin(), reversed.end());

        LogCapture log;
        const auto first = test::collect(f.service->extractTopics(week));
        const auto second = test::collect(f.service->extractTopics(reversed));
        QTRY_VERIFY(unstamped(log.lines()).contains(" ♻️ [AITopicService] Deduplicating — reusing in-flight extraction"));
        QTRY_COMPARE(f.stand.model.heldRequests().size(), 1);
        f.stand.model.releaseAll();
        QTRY_COMPARE(f.requests(Phase::edges), 1);
        // Phase 1 is over, but the streams stay silent until the run ends.
        QVERIFY(first->events.isEmpty() && second->events.isEmpty());
        f.stand.model.releaseAll();
        QTRY_VERIFY(first->done && second->done);

        QCOMPARE(first->describe(), QStringList({"nodes:Rust Lang|Go Lang", "edges", "nodes:Rust Lang(Go Lang)|Go Lang(Rust Lang)"}));
        QCOMPARE(second->describe(), first->describe());
        QCOMPARE(f.requests(Phase::pageTopics), 1);
        QCOMPARE(f.requests(Phase::edges), 1);
        QCOMPARE(f.service->engagementCache().value(week[0].url()).totalVisits, 2); // counted once
    }

    void batchesOfAHundredWithAtMostTwoInFlightHandledAsTheyFinish() {
        Fixture f;
        f.answerEdges("[]");
        f.stand.model.setHoldAnswers(true);
        // One topic per page: the node order after Phase 1 is the order in which answers were handled.
        const QList<HistoryEntry> entries = pages(250, "site.org", 0, [](int i) { return QString("Page %1").arg(i); });
        LogCapture log;
        const auto events = test::collect(f.service->extractTopics(entries));

        QTRY_COMPARE(f.stand.model.heldRequests(), QList<int>({0, 1}));
        QTest::qWait(50); // a third request would have arrived by now
        QCOMPARE(f.stand.model.heldRequests(), QList<int>({0, 1}));
        QVERIFY(unstamped(log.lines()).contains(" 🔵 [AITopicService] Phase 1 batch 2/3 starting (100 URLs)"));
        QVERIFY(!unstamped(log.lines()).contains(" 🔵 [AITopicService] Phase 1 batch 3/3 starting (50 URLs)"));

        f.stand.model.release(1); // batch 2 finishes first
        QTRY_COMPARE(f.stand.model.heldRequests(), QList<int>({0, 2}));
        QVERIFY(unstamped(log.lines()).contains(" 🔵 [AITopicService] Phase 1 batch 3/3 starting (50 URLs)"));
        f.stand.model.release(2); // then batch 3, then batch 1
        QTRY_COMPARE(f.service->urlCache().size(), 150);
        f.stand.model.release(0);
        QTRY_COMPARE(f.requests(Phase::edges), 1);
        f.stand.model.releaseAll();
        QTRY_VERIFY(events->done);

        const QList<StandInTopicModel::Request> phase1 = f.stand.model.requests(Phase::pageTopics);
        QCOMPARE(phase1.size(), 3);
        QCOMPARE(phase1[0].pages.first().first, QString("https://site.org/p0"));
        QCOMPARE(phase1[1].pages.first().first, QString("https://site.org/p100"));
        QCOMPARE(phase1[2].pages.size(), 50);
        QCOMPARE(f.stand.model.maxInFlight(), 2);

        const QList<TopicNode> afterPhase1 = events->events.first().nodes();
        QCOMPARE(afterPhase1.size(), 250);
        QCOMPARE(afterPhase1[0].topic, QString("Page 100"));
        QCOMPARE(afterPhase1[100].topic, QString("Page 200"));
        QCOMPARE(afterPhase1[150].topic, QString("Page 0"));
        QCOMPARE(f.service->urlCache().size(), 250);
    }

    // A run that missed answers shows what it has, but its node list is not what the model would
    // say: it is kept neither in memory nor in the file. The answers that came stay in the
    // page-topic cache, so after a restart with a healthy backend the same entries ask only for
    // what is missing and end with the whole graph.
    void aRunThatMissedAnswersIsNotCachedAndTheNextAsksOnlyForWhatIsMissing_data() {
        QTest::addColumn<bool>("batchFails");
        QTest::newRow("a page-topic batch fails") << true;
        QTest::newRow("the edge request fails") << false;
    }
    void aRunThatMissedAnswersIsNotCachedAndTheNextAsksOnlyForWhatIsMissing() {
        QFETCH(bool, batchFails);
        Fixture f;
        if (batchFails) {
            f.stand.model.setPageTopicScript([](const StandInTopicModel::Request& r) -> std::optional<test::HttpAnswer> {
                if (r.number == 0) // the first batch of the first run
                    return StandInTopicModel::status(500, "{\"error\":\"overloaded\"}");
                return std::nullopt;
            });
        } else {
            f.failEdges();
        }
        const QList<HistoryEntry> entries = pages(150, "site.org", 0, [](int i) { return i % 2 ? "Topic Odd" : "Topic Even"; });
        const QString key = AITopicService::extractionKey(entries);
        LogCapture log;
        QCOMPARE(f.run(entries), batchFails ? QStringList({"nodes:Topic Even|Topic Odd", "edges", "nodes:Topic Even(Topic Odd)|Topic Odd(Topic Even)"})
                                            : QStringList({"nodes:Topic Even|Topic Odd", "edges", "nodes:Topic Even|Topic Odd"}));
        QVERIFY(log.contains(batchFails ? "❌ [AITopicService] HTTP 500: {\"error\":\"overloaded\"}" : "❌ [AITopicService] Edge calculation failed"));
        QCOMPARE(f.service->urlCache().size(), batchFails ? 50 : 150);
        QVERIFY(!f.service->nodeCache().contains(key));
        f.service->waitForSaves();
        QVERIFY(!f.file("topic_cache_chrome_v12.json").contains(key));

        // The backend is healthy again, and the application starts anew.
        f.stand.model.setPageTopicScript({});
        f.stand.model.setEdgeScript({});
        f.stand.model.clearRequests();
        f.service.reset();
        f.service = std::make_unique<AITopicService>();
        const QList<TopicStreamEvent> events = test::collectAll(f.service->extractTopics(entries)).events;
        QCOMPARE(f.requests(Phase::pageTopics), batchFails ? 1 : 0);
        if (batchFails)
            QCOMPARE(f.stand.model.requests(Phase::pageTopics).first().pages.size(), 100);
        QCOMPARE(f.requests(Phase::edges), batchFails ? 0 : 1);
        const QList<TopicNode> graph = events.last().nodes();
        QCOMPARE(test::describeNodes(graph), QString("Topic Even(Topic Odd)|Topic Odd(Topic Even)"));
        QCOMPARE(graph[0].urls.size() + graph[1].urls.size(), 150);
        QCOMPARE(f.service->nodeCache().value(key), graph);
    }

    // An answer that leaves a page out, with no error, is a missed answer too: the run shows the
    // pages it has but keeps no node list, and the next run asks for that page alone. A page the
    // model never answers keeps the entries uncached for a few runs only: the third run that
    // leaves it out keeps its nodes without it, and the run after that is a node cache hit.
    void aRunWhoseAnswerLeftAPageOutIsNotCachedAndTheNextAsksForThatPage_data() {
        QTest::addColumn<int>("answeredInRun"); // 0: never
        QTest::newRow("answered by the next run") << 2;
        QTest::newRow("never answered") << 0;
    }
    void aRunWhoseAnswerLeftAPageOutIsNotCachedAndTheNextAsksForThatPage() {
        QFETCH(int, answeredInRun);
        Fixture f;
        f.answerEdges("[]");
        const QString leftOut = "https://site.org/p7";
        int run = 1;
        f.stand.model.setPageTopicScript([&](const StandInTopicModel::Request& r) -> std::optional<test::HttpAnswer> {
            if (run == answeredInRun)
                return std::nullopt;
            QJsonArray pages = QJsonDocument::fromJson(StandInTopicModel::defaultPageTopics(r).toUtf8()).array();
            for (qsizetype i = pages.size() - 1; i >= 0; --i)
                if (pages[i].toObject().value("url").toString() == leftOut)
                    pages.removeAt(i);
            return StandInTopicModel::content(QString::fromUtf8(QJsonDocument(pages).toJson(QJsonDocument::Compact)));
        });
        const QList<HistoryEntry> entries = pages(150, "site.org", 0, [](int i) { return i % 2 ? "Topic Odd" : "Topic Even"; });
        const QString key = AITopicService::extractionKey(entries);
        const auto pageCount = [](const QList<TopicNode>& nodes) {
            qsizetype n = 0;
            for (const TopicNode& node : nodes)
                n += node.urls.size();
            return n;
        };

        const int lastRun = answeredInRun ? answeredInRun : AITopicService::runsBeforeUnansweredPagesAreLeftOut;
        for (; run <= lastRun; ++run) {
            f.stand.model.clearRequests();
            const QList<TopicStreamEvent> events = test::collectAll(f.service->extractTopics(entries)).events;
            const QList<StandInTopicModel::Request> asked = f.stand.model.requests(Phase::pageTopics);
            if (run == 1) {
                QCOMPARE(asked.size(), 2);
            } else {
                QCOMPARE(asked.size(), 1);
                QCOMPARE(asked.first().pages.size(), 1);
                QCOMPARE(asked.first().pages.first().first, leftOut);
            }
            const bool answered = run == answeredInRun;
            QCOMPARE(pageCount(events.last().nodes()), answered ? 150 : 149);
            const bool kept = answered || run == lastRun;
            QCOMPARE(f.service->nodeCache().contains(key), kept);
            f.service->waitForSaves();
            QCOMPARE(f.file("topic_cache_chrome_v12.json").contains(key), kept);
            if (kept)
                QCOMPARE(f.service->nodeCache().value(key), events.last().nodes());
        }
        QCOMPARE(f.service->urlCache().size(), answeredInRun ? 150 : 149);

        f.stand.model.clearRequests();
        f.run(entries);
        QCOMPARE(f.requests(Phase::pageTopics), 0);
    }

    // A day's look-up is kept for the next run of the same entries, but not past an answer about
    // one of its pages: here the pages the first run could not have answered are answered by the
    // second, and a third run of the day with one more visit finds them all in the cache.
    void aDayLookedUpBeforeSeesTheAnswersGivenSince() {
        Fixture f;
        f.answerEdges("[]");
        f.stand.model.setPageTopicScript([](const StandInTopicModel::Request& r) -> std::optional<test::HttpAnswer> {
            if (r.number == 0)
                return StandInTopicModel::status(503);
            return std::nullopt;
        });
        const QList<HistoryEntry> day = pages(70, "site.org", 0, [](int i) { return i % 2 ? "Topic Odd" : "Topic Even"; });
        LogCapture log;
        f.run(day);
        QCOMPARE(f.requests(Phase::pageTopics), 1);
        QVERIFY(f.service->urlCache().isEmpty());
        f.run(day);
        QCOMPARE(f.requests(Phase::pageTopics), 2);
        QCOMPARE(f.service->urlCache().size(), 70);

        log.clear();
        const QList<TopicNode> nodes =
            test::collectAll(f.service->extractTopics(QList<HistoryEntry>{makeEntry("https://site.org/p3", "Topic Odd", testVisit(1))} + day))
                .events.last()
                .nodes();
        QVERIFY(unstamped(log.lines()).contains(" 🔍 [AITopicService] 71 URLs from cache, 0 new URLs to tag"));
        QCOMPARE(f.requests(Phase::pageTopics), 2);
        QCOMPARE(test::describeNodes(nodes), QString("Topic Odd|Topic Even"));
        QCOMPARE(nodes[0].urls.size(), 36);
        QCOMPARE(nodes[0].latestVisit, testVisit(1));
    }

    void withoutAnyAnswerTheDomainsGiveTheNodes_data() {
        QTest::addColumn<test::HttpAnswer>("answer");
        QTest::newRow("every batch fails") << StandInTopicModel::status(503);
        QTest::newRow("one page without title loses the batch")
            << StandInTopicModel::content("[{\"url\":\"https://github.com/a/b\",\"primaryTopic\":\"Git\",\"category\":\"Technology\","
                                          "\"title\":\"t\"},{\"url\":\"https://kottke.org/\",\"primaryTopic\":\"Blogs\",\"category\":\"Other\"}]");
    }
    void withoutAnyAnswerTheDomainsGiveTheNodes() {
        QFETCH(test::HttpAnswer, answer);
        Fixture f;
        f.stand.model.setPageTopicScript([answer](const StandInTopicModel::Request&) { return std::optional(answer); });
        const QList<HistoryEntry> entries{makeEntry("https://github.com/a/b", "Repo", testVisit(0)),
                                          makeEntry("https://kottke.org/", "", testVisit(0, 1)),
                                          makeEntry("https://gist.github.com/x", "Gist", testVisit(0, 2))};
        QSignalSpy unnamed(f.service.get(), &AITopicService::topicsUnnamedChanged);
        const QList<TopicStreamEvent> events = test::collectAll(f.service->extractTopics(entries)).events;
        QCOMPARE((test::CollectedEvents{events, true}.describe()), QStringList({"nodes:", "nodes:Open Source Code|Kottke"}));
        const QList<TopicNode> fallback = events.last().nodes();
        QCOMPARE(fallback[1].titles, QStringList{"kottke.org"});
        QCOMPARE(fallback[0].category, QString("Technology"));
        QCOMPARE(f.requests(Phase::edges), 0);
        QVERIFY(f.service->urlCache().isEmpty());
        QVERIFY(f.service->engagementCache().isEmpty());
        QVERIFY(f.service->topicsUnnamed());
        QCOMPARE(unnamed.size(), 1);

        // The fallback is for this run only: nothing is cached under the entries' key.
        QVERIFY(f.service->nodeCache().isEmpty());
        f.service->waitForSaves();
        QVERIFY(!QFile::exists(f.folder.filePath("topic_cache_chrome_v12.json")));

        // The next run with the AI service answering names the topics for real.
        f.stand.model.setPageTopicScript({});
        f.answerEdges("[]");
        QCOMPARE(f.run(entries), QStringList({"nodes:Repo|Kottke|Gist", "edges", "nodes:Repo|Kottke|Gist"}));
        QCOMPARE(f.requests(Phase::pageTopics), 2);
        QVERIFY(f.service->nodeCache().contains(AITopicService::extractionKey(entries)));
        QVERIFY(!f.service->topicsUnnamed());
        QCOMPARE(unnamed.size(), 2);
    }

    void noEntriesGiveOneEmptyListCachedUnderTheBareKey() {
        Fixture f;
        QCOMPARE(f.run({}), QStringList({"nodes:"}));
        QVERIFY(f.service->nodeCache().contains("v12_"));
        QCOMPARE(f.stand.backend.requests(kProxy).size(), 0);
        QCOMPARE(f.run({}), QStringList({"nodes:"}));
    }

    void answersStoredUnderAnAddressWithAQueryAreStillFound() {
        Fixture f;
        f.reloadWith("url_topic_cache_v12.json", urlCacheFile({{"https://q.com/p?page=2", "Q"}}));
        f.reloadWith("edge_cache_v12.json", "{\"Q\":[]}");
        QCOMPARE(f.run({makeEntry("https://q.com/p?page=2", "q", testVisit(0))}), QStringList({"nodes:Q", "nodes:Q"}));
        QCOMPARE(f.stand.backend.requests(kProxy).size(), 0);

        // An answer kept under the address without its query (as older versions did) is no answer
        // for a page with a query: that page is asked about once more.
        f.reloadWith("url_topic_cache_v12.json", urlCacheFile({{"https://q.com/watch", "Q"}}));
        f.run({makeEntry("https://q.com/watch?v=7", "Seven", testVisit(1))});
        QCOMPARE(f.requests(Phase::pageTopics), 1);
    }

    // Video pages, searches and shop items of one site differ only in their query: each stays a
    // page of its own through the model's answers, the caches, the nodes and a build from the
    // caches, while the model only ever sees the address without the query.
    void pagesThatDifferOnlyInTheirQueryStayApart() {
        Fixture f;
        f.answerEdges("[]");
        const QList<HistoryEntry> week{makeEntry("https://video.example/watch?v=cat1", "Kittens playing", testVisit(0)),
                                       makeEntry("https://video.example/watch?v=chess2", "Chess openings", testVisit(0, 3)),
                                       makeEntry("https://video.example/watch?v=cat3", "Kittens sleeping", testVisit(0, 6))};
        QCOMPARE(f.run(week), QStringList({"nodes:Kittens Playing|Chess Openings|Kittens Sleeping", "edges",
                                           "nodes:Kittens Playing|Chess Openings|Kittens Sleeping"}));
        const QList<StandInTopicModel::Request> asked = f.stand.model.requests(Phase::pageTopics);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].pages, (QList<std::pair<QString, QString>>{{"https://video.example/watch", "Kittens playing"},
                                                                      {"https://video.example/watch", "Chess openings"},
                                                                      {"https://video.example/watch", "Kittens sleeping"}}));
        for (const auto& request : f.stand.backend.requests(kProxy))
            QVERIFY(!request.body.contains("v=cat") && !request.body.contains("v=chess"));

        const URLCache urls = f.service->urlCache();
        QCOMPARE(urls.size(), 3);
        QCOMPARE(urls.value(week[1].url()).primaryTopic, QString("Chess Openings"));
        QCOMPARE(urls.value(week[1].url()).url, week[1].url());
        const QList<TopicNode> nodes = f.service->nodeCache().value(AITopicService::extractionKey(week));
        QCOMPARE(nodes.size(), 3);
        QCOMPARE(nodes[1].urls, QStringList{week[1].url()});
        QCOMPARE(nodes[1].latestVisit, week[1].lastVisit());

        // A second build of the same pages on another day, by a service reading the cache files.
        f.service->waitForSaves();
        f.service = std::make_unique<AITopicService>();
        QList<HistoryEntry> nextDay;
        for (const HistoryEntry& e : week)
            nextDay.append(makeEntry(e.url(), e.title(), e.lastVisit().addDays(1)));
        const QList<TopicNode> rebuilt = test::collectAll(f.service->extractTopics(nextDay)).events.last().nodes();
        QCOMPARE(f.requests(Phase::pageTopics), 1);
        QCOMPARE(rebuilt.size(), 3);
        QStringList pagesOfNodes;
        for (const TopicNode& node : rebuilt)
            pagesOfNodes += node.urls;
        QCOMPARE(pagesOfNodes, QStringList({week[0].url(), week[1].url(), week[2].url()}));
        QCOMPARE(f.service->engagementCache().size(), 3);
    }

    // Only answers about the pages asked about are kept: addresses the model made up, and answers
    // beyond the pages sent, never reach the caches or the nodes.
    void answersAboutPagesNotAskedAboutAreDropped() {
        Fixture f;
        f.answerEdges("[]");
        f.stand.model.setPageTopicScript([](const StandInTopicModel::Request&) {
            const auto page = [](const QString& url, const QString& topic) {
                return QString(R"({"url":"%1","primaryTopic":"%2","category":"Other","title":"t"})").arg(url, topic);
            };
            return std::optional(StandInTopicModel::content(
                "[" + page("javascript:alert(1)", "Evil") + "," + page("file:///etc/passwd", "Passwords") + "," +
                page("https://made-up.example/x", "Invented") + "," + page("https://shop.example/item", "Pans") + "," +
                page("https://shop.example/item", "Extra") + "]"));
        });
        const HistoryEntry asked = makeEntry("https://shop.example/item?id=5", "Cast iron pan", testVisit(0));
        QCOMPARE(f.run({asked}), QStringList({"nodes:Pans", "edges", "nodes:Pans"}));
        QCOMPARE(f.service->urlCache().keys(), QStringList{asked.url()});
        QCOMPARE(f.service->urlCache().value(asked.url()).primaryTopic, QString("Pans"));
    }

    void phase2AnswersMergeIntoTheEdgeCache() {
        Fixture f;
        f.reloadWith("url_topic_cache_v12.json",
                     urlCacheFile({{"https://t.org/a", "A"}, {"https://t.org/b", "B"}, {"https://t.org/d", "D"},
                                   {"https://t.org/e", "E"}, {"https://t.org/f", "F"}}));
        f.reloadWith("edge_cache_v12.json", "{\"B\":[\"C\"]}");
        // New topics A, D, E, F are node1..node4; B, cached and of the same category, is node5.
        f.answerEdges("[{\"node\":\"node1\",\"related\":[\"node5\",\"node2\"]},{\"node\":\"node2\",\"related\":[\"node1\"]},"
                      "{\"node\":\"node5\",\"related\":[\"node3\"]}]");
        QList<HistoryEntry> entries;
        for (const QString t : {"a", "b", "d", "e", "f"})
            entries.append(makeEntry("https://t.org/" + t, t, testVisit(0)));
        LogCapture log;
        QCOMPARE(f.run(entries), QStringList({"nodes:A|B|D|E|F", "edges", "nodes:A(B,D)|B(C,A,E)|D(A)|E(B)|F"}));
        QCOMPARE(f.stand.model.requests(Phase::edges).first().nodeTopics, QStringList({"A", "D", "E", "F", "B"}));
        QVERIFY(unstamped(log.lines()).contains(" 🔗 [AITopicService] Calculating edges — 4 new topic(s), 1 cached, 5 total"));
        QVERIFY(unstamped(log.lines()).contains(" ✅ [AITopicService] Edge calculation done — 4 new edge(s) resolved for 4 topic(s)"));
        const EdgeCache edges = f.service->edgeCache();
        QCOMPARE(edges.value("A"), QStringList({"B", "D"}));
        QCOMPARE(edges.value("B"), QStringList({"C", "A", "E"}));
        QCOMPARE(edges.value("D"), QStringList({"A"}));
        QCOMPARE(edges.value("E"), QStringList({"B"}));
        QVERIFY(!edges.contains("F")); // no relations: new again next time

        for (HistoryEntry& e : entries)
            e = makeEntry(e.url(), e.title(), testVisit(1));
        f.answerEdges("[]");
        QCOMPARE(f.run(entries), QStringList({"nodes:A|B|D|E|F", "edges", "nodes:A(B,D)|B(C,A,E)|D(A)|E(B)|F"}));
        QCOMPARE(f.stand.model.requests(Phase::edges).last().nodeTopics.first(), QString("F"));
    }

    void aFailedPhase2KeepsTheCachedEdgesOnly() {
        Fixture f;
        f.reloadWith("url_topic_cache_v12.json", urlCacheFile({{"https://t.org/x", "X"}, {"https://t.org/y", "Y"}}));
        f.reloadWith("edge_cache_v12.json", "{\"X\":[\"Z\"]}");
        f.failEdges();
        const QList<HistoryEntry> entries{makeEntry("https://t.org/x", "x", testVisit(0)), makeEntry("https://t.org/y", "y", testVisit(0))};
        LogCapture log;
        QCOMPARE(f.run(entries), QStringList({"nodes:X|Y", "edges", "nodes:X(Z)|Y"}));
        QVERIFY(unstamped(log.lines()).contains(" ❌ [AITopicService] Edge calculation failed — falling back to cached edges only"));
        QCOMPARE(f.service->edgeCache(), (EdgeCache{{"X", {"Z"}}}));
        // Without the model's relations the list is not kept as the graph of these entries.
        QVERIFY(!f.service->nodeCache().contains(AITopicService::extractionKey(entries)));

        // Every page cached, one topic still without edges: Phase 2 is asked again.
        QCOMPARE(f.run({makeEntry("https://t.org/x", "x", testVisit(1)), makeEntry("https://t.org/y", "y", testVisit(1))}),
                 QStringList({"nodes:X|Y", "edges", "nodes:X(Z)|Y"}));
        QCOMPARE(f.requests(Phase::edges), 2);
        QCOMPARE(f.requests(Phase::pageTopics), 0);
    }

    // Every run adds its pages' visits and seconds; the cache takes a run's sums in one step, so a
    // reader between two turns of the event loop sees all of them or none, and runs at once lose
    // none of each other's sums.
    void aRunsEngagementLandsWholeAndOverlappingRunsAddUp() {
        Fixture f;
        const QList<std::pair<QString, QString>> cached = cachedPages(3000, 40, 40);
        f.reloadWith("url_topic_cache_v12.json", urlCacheFile(cached));
        QVERIFY(test::waitForCaches(*f.service));
        f.answerEdges("[]");
        QList<HistoryEntry> entries;
        for (const auto& [address, topic] : cached)
            entries.append(makeEntry(address, topic, testVisit(1, int(entries.size() % 600)), 2, 30));

        QSet<qsizetype> seen;
        QTimer reader;
        reader.setInterval(0);
        connect(&reader, &QTimer::timeout, this, [&] { seen.insert(f.service->engagementCache().size()); });
        reader.start();
        f.run(entries);
        reader.stop();
        seen.remove(0);
        QCOMPARE(seen, QSet<qsizetype>{3000});
        QCOMPARE(f.service->engagementCache().value(entries[7].url()), (EngagementRecord{2, 30}));

        // Two runs at once, one of every page and one of the first thousand, on later days.
        QList<HistoryEntry> again;
        for (const HistoryEntry& e : entries)
            again.append(makeEntry(e.url(), e.title(), e.lastVisit().addDays(1), 2, 30));
        QList<HistoryEntry> firstThousand;
        for (const HistoryEntry& e : entries.mid(0, 1000))
            firstThousand.append(makeEntry(e.url(), e.title(), e.lastVisit().addDays(2), 1, 5));
        const auto all = test::collect(f.service->extractTopics(again));
        const auto some = test::collect(f.service->extractTopics(firstThousand));
        QTRY_VERIFY(all->done && some->done);
        QCOMPARE(f.service->engagementCache().value(entries[7].url()), (EngagementRecord{5, 65}));
        QCOMPARE(f.service->engagementCache().value(entries[2000].url()), (EngagementRecord{4, 60}));
        f.service->waitForSaves();
        QCOMPARE(topiccache::decodeEngagementCache(json::compact(f.file("engagement_cache_chrome_v12.json"))),
                 std::optional(f.service->engagementCache()));
    }

    // A run's engagement is in the cache at once and in its file's text a few hundred pages per
    // turn after it: whenever the file is written (the run's own first write, the sleep, a browser
    // switch, the quit), it holds what the cache counts then.
    void theEngagementFileHoldsWhatTheCacheCountsWheneverItIsWritten_data() {
        QTest::addColumn<QString>("moment");
        QTest::newRow("the run's own write") << "run";
        QTest::newRow("sleep") << "sleep";
        QTest::newRow("browser switch") << "switch";
        QTest::newRow("quit") << "quit";
    }
    void theEngagementFileHoldsWhatTheCacheCountsWheneverItIsWritten() {
        QFETCH(QString, moment);
        Fixture f;
        const QList<std::pair<QString, QString>> cached = cachedPages(2000, 40, 40);
        f.folder.write("url_topic_cache_v12.json", urlCacheFile(cached));
        f.useTestClock();
        SleepWakeMonitor monitor;
        f.service->observeSleep(monitor);
        QVERIFY(test::waitForCaches(*f.service));
        f.answerEdges("[]");
        if (moment != "run")
            f.run(newPage(0)); // written at once: the next run's save waits for its interval
        QList<HistoryEntry> entries;
        for (const auto& [address, topic] : cached)
            entries.append(makeEntry(address, topic, testVisit(1, int(entries.size() % 600)), 2, 30));

        // The switch takes the run's engagement back before it writes.
        std::optional<EngagementCache> expected;
        if (moment == "switch")
            expected = f.service->engagementCache();
        QTimer reader;
        reader.setInterval(0);
        connect(&reader, &QTimer::timeout, this, [&] {
            if (!f.service->engagementCache().contains(entries[0].url()) || (expected && moment != "switch"))
                return;
            reader.stop();
            if (moment != "switch")
                expected = f.service->engagementCache();
            if (moment == "sleep")
                emit monitor.willSleep();
            else if (moment == "switch")
                f.service->reloadForBrowser(BrowserKind::firefox);
            else if (moment == "quit")
                f.service->waitForSaves();
        });
        reader.start();
        f.run(entries);
        QVERIFY(!reader.isActive());
        f.service->waitForWrites();
        QCOMPARE(expected->size(), moment == "run" ? 2000 : moment == "switch" ? 1 : 2001);
        QCOMPARE(topiccache::decodeEngagementCache(json::compact(f.file("engagement_cache_chrome_v12.json"))), expected);
    }

    // The page-topic and engagement files change with every new page and are large: a run writes
    // them when their last write is ten minutes old, else they are written when the ten minutes
    // are up. The node file is written by every run.
    void theLargeFilesAreWrittenAtMostEveryTenMinutesWhileNewPagesCome() {
        Fixture f;
        f.useTestClock();
        QVERIFY(test::waitForCaches(*f.service));
        f.answerEdges("[]");
        const QString urls = "url_topic_cache_v12.json";
        const QString engagement = "engagement_cache_chrome_v12.json";
        const QString nodes = "topic_cache_chrome_v12.json";
        test::RenameWatch writes(f.folder.path());
        const auto written = [&] {
            f.service->waitForWrites();
            writes.settle();
            const QHash<QString, int> counts = writes.counts();
            writes.reset();
            return counts;
        };

        f.run(newPage(0)); // nothing written yet in this process: at once
        QHash<QString, int> counts = written();
        QCOMPARE(counts.value(urls), 1);
        QCOMPARE(counts.value(engagement), 1);

        for (int i = 1; i <= 3; ++i) {
            f.stand.clock.advance(3min);
            f.run(newPage(i));
        }
        counts = written();
        QCOMPARE(counts.value(nodes), 3);
        QCOMPARE(counts.value(urls), 0);
        QCOMPARE(counts.value(engagement), 0);

        f.stand.clock.advance(59s);
        QCOMPARE(written().value(urls), 0);
        f.stand.clock.advance(1s); // ten minutes after the first write: once, with every page so far
        counts = written();
        QCOMPARE(counts.value(urls), 1);
        QCOMPARE(counts.value(engagement), 1);
        QCOMPARE(f.file(urls).size(), 4);
        QCOMPARE(f.file(engagement).size(), 4);

        // No new page: nothing more to write when the next ten minutes are up.
        f.stand.clock.advance(10min);
        QVERIFY(written().isEmpty());
        // A page long after the last write: at once again.
        f.run(newPage(4));
        counts = written();
        QCOMPARE(counts.value(urls), 1);
        QCOMPARE(counts.value(engagement), 1);
    }

    // The machine's sleep, a browser switch and the quit write what waits for its interval.
    void waitingSavesAreWrittenAtSleepAtABrowserSwitchAndAtQuit() {
        Fixture f;
        f.useTestClock();
        SleepWakeMonitor monitor;
        f.service->observeSleep(monitor);
        QVERIFY(test::waitForCaches(*f.service));
        f.answerEdges("[]");
        test::RenameWatch writes(f.folder.path());
        const auto writtenAfter = [&](const std::function<void()>& event) {
            f.service->waitForWrites();
            writes.settle();
            writes.reset();
            event();
            f.service->waitForWrites();
            writes.settle();
            QStringList names = writes.counts().keys().filter(QRegularExpression("^(url_topic|engagement)_cache_"));
            names.sort();
            return names;
        };
        f.run(newPage(0));
        f.run(newPage(1));
        QCOMPARE(writtenAfter([&] { emit monitor.willSleep(); }), QStringList({"engagement_cache_chrome_v12.json", "url_topic_cache_v12.json"}));
        QCOMPARE(f.file("url_topic_cache_v12.json").size(), 2);

        f.run(newPage(2));
        QCOMPARE(writtenAfter([&] { f.service->reloadForBrowser(BrowserKind::firefox); }),
                 QStringList({"engagement_cache_chrome_v12.json", "url_topic_cache_v12.json"}));
        QCOMPARE(f.file("engagement_cache_chrome_v12.json").size(), 3);
        QVERIFY(test::waitForCaches(*f.service));

        f.run(newPage(3));
        QCOMPARE(writtenAfter([&] { f.service->waitForSaves(); }), QStringList({"engagement_cache_firefox_v12.json", "url_topic_cache_v12.json"}));
        QCOMPARE(f.file("engagement_cache_firefox_v12.json").keys(), QStringList{"https://n3.org/p"});
        QCOMPARE(f.file("url_topic_cache_v12.json").size(), 4);
    }

    // Cache files are written by a thread of their own: workers of the shared pool all busy (long
    // layouts, a build) do not keep them off the disk.
    void cacheFilesAreWrittenWhileTheSharedWorkersAreBusy() {
        Fixture f;
        f.answerEdges("[]");
        f.run(pages(3, "a.com", 0, [](int i) { return QString("Topic %1").arg(i); }));
        f.service->waitForSaves();
        const QString nodes = f.folder.filePath("topic_cache_chrome_v12.json");
        const QString engagement = f.folder.filePath("engagement_cache_chrome_v12.json");
        {
            const HeldWorkers held;
            QVERIFY(QFile::remove(nodes));
            QVERIFY(QFile::remove(engagement));
            f.service->saveNodeCache();
            f.service->saveEngagementCache();
            f.service->writeWaitingSaves();
            QTRY_VERIFY(QFile::exists(nodes) && QFile::exists(engagement));
        }
        QCOMPARE(f.file("engagement_cache_chrome_v12.json").size(), 3);
    }

    void aBrowserSwitchCancelsRunningExtractions() {
        Fixture f;
        f.answerEdges("[]");
        f.stand.model.setHoldAnswers(true);
        const QList<HistoryEntry> entries = pages(3, "a.com", 0, [](int) { return "Rust Lang"; });
        const auto cancelled = test::collect(f.service->extractTopics(entries));
        QTRY_COMPARE(f.stand.model.heldRequests().size(), 1);

        f.service->reloadForBrowser(BrowserKind::firefox);
        QTRY_VERIFY(cancelled->done);
        QVERIFY(cancelled->events.isEmpty());

        // The same entries start a new extraction for the new browser.
        LogCapture log;
        f.stand.model.setHoldAnswers(false);
        const auto fresh = test::collect(f.service->extractTopics(entries));
        QVERIFY(!log.contains("Deduplicating"));
        f.stand.model.releaseAll();
        QTRY_VERIFY(fresh->done);
        QTRY_COMPARE(f.stand.model.inFlight(), 0);
        QTest::qWait(50);
        // One topic: Phase 2 has too few nodes and the run ends with the edge-failure line. The
        // cancelled run stopped once its batch was answered: it never reached Phase 2.
        QCOMPARE(log.lines().filter("Edge calculation failed").size(), 1);

        // The cancelled run filled the shared page cache, but kept out of the new browser's caches.
        QCOMPARE(fresh->describe(), QStringList({"nodes:Rust Lang", "edges", "nodes:Rust Lang"}));
        QCOMPARE(f.service->nodeCache().keys(), QStringList{AITopicService::extractionKey(entries)});
        QCOMPARE(f.service->engagementCache().value(entries[0].url()).totalVisits, 2);
        QCOMPARE(f.service->urlCache().size(), 3);
        f.service->waitForSaves();
        QVERIFY(!QFile::exists(f.folder.filePath("topic_cache_chrome_v12.json")));
        QVERIFY(!QFile::exists(f.folder.filePath("engagement_cache_chrome_v12.json")));
        QCOMPARE(f.file("engagement_cache_firefox_v12.json").size(), 3);
    }

    // The extraction key (a sort of every entry's id) is made on a worker; a switch that comes
    // before it is ready ends the stream and nothing is asked for the old browser's pages.
    void aBrowserSwitchBeforeTheKeyIsMadeAsksNothing() {
        Fixture f;
        const QList<HistoryEntry> entries = pages(3, "a.com", 0, [](int) { return "Rust Lang"; });
        std::shared_ptr<test::CollectedEvents> ended;
        {
            // The workers are held, so the key cannot be ready before the switch.
            const HeldWorkers held;
            ended = test::collect(f.service->extractTopics(entries));
            f.service->reloadForBrowser(BrowserKind::firefox);
        }
        QTRY_VERIFY(ended->done);
        QVERIFY(ended->events.isEmpty());
        QTest::qWait(100);
        QCOMPARE(f.stand.model.requests().size(), 0);
    }

    void anExtractionStartedWhileTheCachesLoadWaitsForThemAndKeepsThemWhole() {
        Fixture f;
        // Enough cached pages that reading them takes a while.
        f.reloadWith("url_topic_cache_v12.json", urlCacheFile(cachedPages(20000, 300, 50)));
        QVERIFY(!f.service->cachesAreLoaded());
        f.answerEdges("[]");
        const QList<HistoryEntry> entries{makeEntry("https://c0.org/p0", "zero", testVisit(0)),
                                          makeEntry("https://new.org/n", "Brand new", testVisit(0))};
        const QStringList events = f.run(entries);
        QCOMPARE(events.value(0), QString("nodes:T0")); // the cached page, before any request
        QCOMPARE(f.stand.model.requests(Phase::pageTopics).size(), 1);
        QCOMPARE(f.stand.model.requests(Phase::pageTopics).first().pages.size(), 1);
        f.service->waitForSaves();
        const QJsonObject written = f.file("url_topic_cache_v12.json");
        QCOMPARE(written.size(), 20001);
        QCOMPARE(written["https://c0.org/p0"].toObject()["primaryTopic"].toString(), QString("T0"));
        QVERIFY(written.contains("https://new.org/n"));
    }

    void aServiceDestroyedWhileItsExtractionWaitsEndsTheStreamsAndTheRunStops() {
        Fixture f;
        f.stand.model.setHoldAnswers(true);
        const QList<HistoryEntry> entries = pages(3, "a.com", 0, [](int) { return "Rust Lang"; });
        const auto waiting = test::collect(f.service->extractTopics(entries));
        QTRY_COMPARE(f.stand.model.heldRequests().size(), 1);
        f.service.reset();
        QTRY_VERIFY(waiting->done);
        QVERIFY(waiting->events.isEmpty());
        // The answer still comes; the run it wakes finds the service gone and stores nothing.
        f.stand.model.releaseAll();
        QTRY_COMPARE(f.stand.model.inFlight(), 0);
        QTest::qWait(100);
        QVERIFY(!QFile::exists(f.folder.filePath("url_topic_cache_v12.json")));

        // The same while the run still waits for the caches to load (enough of them to take a while).
        QList<std::pair<QString, QString>> cached;
        for (int i = 0; i < 20000; ++i)
            cached.append({QString("https://c.org/p%1").arg(i), "T"});
        f.folder.write("url_topic_cache_v12.json", urlCacheFile(cached));
        f.service = std::make_unique<AITopicService>();
        const auto loading = test::collect(f.service->extractTopics(entries));
        f.service.reset();
        QTRY_VERIFY(loading->done);
        QVERIFY(loading->events.isEmpty());
        QTest::qWait(100);
        QCOMPARE(f.stand.model.requests().size(), 1);
    }

    void prewarmExtractsEveryDayOnItsOwn() {
        Fixture f;
        f.answerEdges("[]");
        const QList<HistoryEntry> monday = pages(2, "a.com", 0, [](int) { return "Rust Lang"; });
        const QList<HistoryEntry> tuesday = pages(1, "b.com", 1, [](int) { return "Go Lang"; });
        LogCapture log;
        QCoro::waitFor(f.service->prewarmDayCaches({monday, {}, tuesday}));
        QVERIFY(unstamped(log.lines()).contains(" ✅ [AITopicService] Per-day nodeCache prewarm complete (3 days)"));
        QVERIFY(f.service->nodeCache().contains(AITopicService::extractionKey(monday)));
        QVERIFY(f.service->nodeCache().contains(AITopicService::extractionKey(tuesday)));
        QCOMPARE(f.service->nodeCache().size(), 2);
        QCOMPARE(f.run(tuesday), QStringList({"nodes:Go Lang"}));
    }

    // A service that built the week before and builds it again after a change reuses what it
    // worked out then (node records, page answers, sums): its nodes and its files must be those of
    // a service that loads the files of before the change and builds once.
    void aRebuildGivesWhatAFullBuildGives_data() {
        QTest::addColumn<QList<HistoryEntry>>("before");
        QTest::addColumn<QList<HistoryEntry>>("after");
        QList<HistoryEntry> week;
        for (int day = 0; day < 3; ++day)
            for (int i = 0; i < 6; ++i)
                week.append(makeEntry(QString("https://site%1.com/p%2").arg(i % 3).arg(i + day), QString("Topic %1 page").arg(i % 4),
                                      testVisit(day, i * 10), 1 + i, 15.5 * i));
        QList<HistoryEntry> added = week;
        added.prepend(makeEntry("https://new.example.com/just-now", "Brand New", testVisit(2, 90), 1, 12.25));
        QList<HistoryEntry> revisited = week;
        revisited.prepend(makeEntry("https://site1.com/p1", "Topic 1 page", testVisit(2, 95), 3, 40));
        QList<HistoryEntry> deleted = week;
        deleted.removeAt(7);
        QList<HistoryEntry> retitled = week;
        retitled[3] = makeEntry(week[3].url(), "Another Name", week[3].lastVisit(), week[3].visitCount(), week[3].timeOnPage());
        retitled.prepend(makeEntry("https://site2.com/fresh", "Topic 2 page", testVisit(2, 99), 2, 8));
        QTest::newRow("a new page") << week << added;
        QTest::newRow("a known page visited again") << week << revisited;
        QTest::newRow("a visit deleted") << week << deleted;
        QTest::newRow("a page retitled, and a new one of its topic") << week << retitled;

        // Busy days, whose look-ups are kept from one build to the next; topics span days and sites
        // of other categories, latest day first as the history lists them.
        QList<HistoryEntry> busy;
        const QStringList sites{"site.com", "shop.example", "bank.example"};
        for (int day = 3; day >= 0; --day)
            for (int i = 80; i > 0; --i)
                busy.append(makeEntry(QString("https://%1/p%2").arg(sites[(i + day) % 3]).arg(i % 50), QString("Topic %1 page").arg((i + day) % 7),
                                      testVisit(day, i * 5), 1 + i % 3, 2.5 * i));
        QList<HistoryEntry> busyAdded = busy;
        busyAdded.prepend(makeEntry("https://new.example.com/just-now", "Brand New", testVisit(3, 500), 1, 12.25));
        QList<HistoryEntry> busyOldestGone = busyAdded;
        busyOldestGone.remove(busyOldestGone.size() - 10, 10);
        QList<HistoryEntry> busyMiddleChanged = busy;
        busyMiddleChanged.removeAt(100); // a visit of the day before deleted
        busyMiddleChanged[200] = makeEntry(busy[200].url(), "Topic 6 page", busy[200].lastVisit(), 9, 99);
        busyMiddleChanged.prepend(makeEntry("https://shop.example/p7", "Topic 2 page", testVisit(3, 501), 1, 3));
        QTest::newRow("busy days: a new page") << busy << busyAdded;
        QTest::newRow("busy days: a new page, the oldest visits out of the week") << busy << busyOldestGone;
        QTest::newRow("busy days: a day before today changed") << busy << busyMiddleChanged;
    }
    void aRebuildGivesWhatAFullBuildGives() {
        QFETCH(QList<HistoryEntry>, before);
        QFETCH(QList<HistoryEntry>, after);
        Fixture f;
        const auto build = [&f](const QList<HistoryEntry>& entries) {
            const test::CollectedEvents events = test::collectAll(f.service->extractTopics(entries));
            QCoro::waitFor(f.service->prewarmDayCaches(RecommendationGraphService::dayGroups(entries)));
            f.service->waitForSaves();
            return nodeRecords(events.events.last().nodes());
        };
        build(before);
        const QMap<QString, QByteArray> filesBefore = snapshot(f.folder);
        const QStringList rebuilt = build(after);
        const CacheFiles rebuiltFiles = CacheFiles::read();

        // A service of its own, on the files as they were before the change.
        f.service.reset();
        for (auto it = filesBefore.cbegin(); it != filesBefore.cend(); ++it)
            QVERIFY(f.folder.write(it.key(), *it));
        f.service = std::make_unique<AITopicService>();
        const QStringList built = build(after);
        const CacheFiles builtFiles = CacheFiles::read();

        QCOMPARE(rebuilt, built);
        QCOMPARE(rebuiltFiles.nodes, builtFiles.nodes);
        QCOMPARE(rebuiltFiles.engagement, builtFiles.engagement);
        QCOMPARE(rebuiltFiles.urls, builtFiles.urls);
        QCOMPARE(rebuiltFiles.edges, builtFiles.edges);
    }
};

QTEST_GUILESS_MAIN(TestTopicPipeline)
#include "tst_topicpipeline.moc"
