/*
 * Drives InsightService through a SuggestionStand, which supplies a clock, a folder and a scripted
 * model, and checks the results that generateInsights returns and stores. The Fixture builds a
 * service over the stand, scripts the model's insight answer, and reads back the files that
 * background saves leave on disk. The tests cover pruning and persisting insights.json, recovery
 * from undecodable files, and filtering and clamping of the model's answer. They also cover the
 * time and node-set gates that skip a run, the rejection and duplicate rules, and the exact user
 * prompt built from nodes, history and engagement. The service keeps its state in files in the
 * stand's folder, so building a second service over the same stand shows what was persisted.
 */
#include "SuggestionTesting.h"
#include "TopicGraphTesting.h"
#include "notifications/InsightService.h"
#include "notifications/NotificationTuningConfig.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include "platform/JsonStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>
#include <ctime>

using namespace cadrix;
using namespace std::chrono_literals;
using test::makeEntry;
using test::makeNode;
using Kind = test::StandInSuggestionModel::Kind;
using AIInsightItem = InsightService::AIInsightItem;

namespace {

// Members are initialized in declaration order, so stand exists before make() uses its clock and
// service; signIn is passed through to the stand.
struct Fixture {
    explicit Fixture(bool signIn = true) : stand(signIn) {}
    test::SuggestionStand stand;
    std::unique_ptr<InsightService> insights = make();

    // A new service over the same stand and folder acts as a restart and only sees what earlier
    // services wrote.
    std::unique_ptr<InsightService> make() { return std::make_unique<InsightService>(&stand.clock, &stand.service()); }
    // session is passed as both the second and the third argument, and the remaining history and
    // engagement arguments are left empty.
    QList<InsightItem> run(const QList<TopicNode>& nodes, const QList<HistoryEntry>& session = {}) {
        return QCoro::waitFor(insights->generateInsights(nodes, session, session, {}, {}, {}, {}));
    }
    // Every later insight request returns this text, whatever the request holds.
    void answer(const QString& content) {
        stand.model.setScript(Kind::insights, [content](const auto&) { return test::StandInSuggestionModel::content(content); });
    }
    // Counts insight requests that reached the model, so a run skipped by a gate leaves it
    // unchanged.
    qsizetype requests() const { return stand.model.requests(Kind::insights).size(); }
    // The file as the disk holds it once the saves asked for so far are written.
    QByteArray file(const QString& name) const {
        // Saves happen in the background, so this waits for them before reading; a missing file
        // gives empty bytes.
        JsonStore::waitForBackgroundSaves();
        QFile f(stand.folder.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Seeds insights.json directly, before a service is built, so the next make() loads these
    // items.
    bool writeInsights(const QList<InsightItem>& items) {
        QJsonArray array;
        for (const InsightItem& i : items)
            array.append(i.toJson());
        return stand.folder.write("insights.json", json::compact(array));
    }
};

// Builds a stored-item fixture with a fresh id, score 8 and category "technology"; kind and
// sources default to a bridge connection with none.
InsightItem insight(const QString& title, const QDateTime& created, InsightKind kind = InsightKind::bridgeConnection,
                    QStringList nodes = {}, QStringList urls = {}) {
    InsightItem i;
    i.id = QUuid::createUuid();
    i.title = title;
    i.detail = "d";
    i.category = "technology";
    i.kind = kind;
    i.score = 8;
    i.sourceNodeIDs = std::move(nodes);
    i.sourceURLs = std::move(urls);
    i.createdAt = created;
    return i;
}

// Builds one element of a model answer in the shape the service decodes; sourceTopics are topic
// names, which the service maps to node ids.
QJsonObject element(const QString& title, const QString& kind, int score, const QStringList& topics,
                    const QStringList& urls = {"https://a.com/"}) {
    return {{"title", title}, {"detail", "d"}, {"category", "technology"}, {"kind", kind}, {"score", score},
            {"sourceTopics", QJsonArray::fromStringList(topics)}, {"sourceURLs", QJsonArray::fromStringList(urls)}};
}

QString array(const QList<QJsonObject>& elements) {
    QJsonArray a;
    for (const QJsonObject& e : elements)
        a.append(e);
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QStringList titles(const QList<InsightItem>& items) {
    QStringList out;
    for (const InsightItem& i : items)
        out << i.title;
    return out;
}

// Both nodes have ten related topics and one URL, enough to clear the default weight threshold, as
// tst_nodeweights shows for ten related topics.
const QList<TopicNode> kNodes{makeNode("n1", "Rust", {"https://a.com/"}, QStringList(10, "r")),
                              makeNode("n2", "Bread", {"https://b.com/"}, QStringList(10, "r"))};

} // namespace

class TestInsightService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The prompt's hours are local hours.
        qputenv("TZ", "UTC");
        // tzset makes the TZ value take effect for the C time functions in this process, so hour
        // buckets in the prompt come out in UTC.
        tzset();
    }

    // --- The store

    void pruneAtStart() {
        // Seeds four items: one 21601 s old, one exactly 21600 s old, an acknowledged one three
        // days old and a recently dismissed one. Only the first should be pruned at load.
        test::SuggestionStand stand;
        const QDateTime now = stand.clock.now();
        InsightItem acknowledged = insight("Acknowledged", now.addDays(-3));
        acknowledged.isAcknowledged = true;
        InsightItem dismissed = insight("Dismissed", now.addSecs(-60));
        dismissed.isDismissed = true;
        QJsonArray array;
        for (const InsightItem& i : {insight("Expired", now.addSecs(-21601)), insight("Exactly six hours", now.addSecs(-21600)),
                                     acknowledged, dismissed})
            array.append(i.toJson());
        QVERIFY(stand.folder.write("insights.json", json::compact(array)));
        InsightService service(&stand.clock, &stand.service());
        QCOMPARE(titles(service.insights()), QStringList({"Exactly six hours", "Acknowledged", "Dismissed"}));
        // Two of the three kept items count as unseen.
        QCOMPARE(service.unseenCount(), 2);
        JsonStore::waitForBackgroundSaves();
        QFile file(stand.folder.filePath("insights.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The prune at load is also written back, so the file drops to three elements without any
        // run.
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).array().size(), 3);

        // One second later the six-hour one goes too, at the next run's prune.
        stand.clock.advance(1s);
        // The six-hour item is now 21601 s old, so the boundary is inclusive: an age of exactly
        // 21600 s stays, one second more goes.
        service.pruneExpiredInsights();
        QCOMPARE(titles(service.insights()), QStringList({"Acknowledged", "Dismissed"}));
    }

    void nothingWrittenWithoutChange() {
        Fixture f;
        // A prune that removes nothing must not create insights.json.
        f.insights->pruneExpiredInsights();
        QVERIFY(!QFile::exists(f.stand.folder.filePath("insights.json")));
        f.insights->recordDismissedToast(insight("Seen", f.stand.clock.now()));
        // Recording the same title twice stores it once, as the exact bytes below show, and a
        // fresh service reads the set back.
        f.insights->recordDismissedToast(insight("Seen", f.stand.clock.now()));
        QCOMPARE(f.file("dismissed_insight_titles.json"), QByteArray("[\"Seen\"]"));
        QCOMPARE(f.make()->dismissedToastTitles(), QSet<QString>({"Seen"}));
    }

    // Undecodable files start empty and are kept aside before they are written again.
    void corruptFiles() {
        test::SuggestionStand stand;
        // One non-string element makes the whole cluster file undecodable, and the insights file
        // is not JSON at all.
        QVERIFY(stand.folder.write("analyzed_insight_clusters.json", "[\"n1n2\", 3]"));
        QVERIFY(stand.folder.write("insights.json", "{not json"));
        LogCapture log; // the load says it at once
        InsightService service(&stand.clock, &stand.service());
        QVERIFY(service.analyzedClusterKeys().isEmpty());
        QVERIFY(service.insights().isEmpty());
        stand.model.setScript(Kind::insights, [](const auto&) {
            return test::StandInSuggestionModel::content(array({element("Rust meets bread", "bridge_connection", 8, {"Rust", "Bread"})}));
        });
        // The run after the bad load writes both files again; the log and the .corrupt copy show
        // the old insights file was moved aside first.
        QCOMPARE(QCoro::waitFor(service.generateInsights(kNodes, {}, {}, {}, {}, {}, {})).size(), 1);
        QVERIFY(log.contains("insights.json could not be decoded; kept it as insights.json.corrupt"));
        QVERIFY(log.contains("analyzed_insight_clusters.json could not be decoded"));
        QVERIFY(QFile::exists(stand.folder.filePath("insights.json.corrupt")));
        InsightService reread(&stand.clock, &stand.service());
        QCOMPARE(titles(reread.insights()), QStringList({"Rust meets bread"}));
        // The key recorded for kNodes is "n1n2", built from the ids of the two nodes.
        QCOMPARE(reread.analyzedClusterKeys(), QSet<QString>({"n1n2"}));
    }

    // --- The run

    void storesAcceptedInsights() {
        Fixture f;
        // The answer is wrapped in a fenced json block and must still parse. Rows two and four
        // test that a repeated title with another kind is kept, while the hyphenated kind and the
        // score-6 element are dropped.
        f.answer("```json\n" +
                 array({element("Rust meets bread", "bridge_connection", 12, {"RUST", "bread", "Cheese"}),
                        element("Rust meets bread", "semantic_jump", 9, {"Rust", "Bread"}),
                        element("Too weak", "bridge_connection", 6, {"Rust", "Bread"}),
                        element("Hyphen kind", "bridge-connection", 9, {"Rust", "Bread"})}) +
                 "\n```");
        QSignalSpy changed(f.insights.get(), &InsightService::insightsChanged);
        const QList<InsightItem> stored = f.run(kNodes);
        // Two candidates with one title in one answer are both kept.
        QCOMPARE(titles(stored), QStringList({"Rust meets bread", "Rust meets bread"}));
        // The first element's score 12 is stored as 10. Its topics "RUST" and "bread" map to n1
        // and n2 whatever their case, and "Cheese", which matches no node, is dropped.
        QCOMPARE(stored[0].score, 10);
        QCOMPARE(stored[0].kind, InsightKind::bridgeConnection);
        QCOMPARE(stored[0].sourceNodeIDs, QStringList({"n1", "n2"}));
        QCOMPARE(stored[0].createdAt, f.stand.clock.now());
        QCOMPARE(f.insights->insights(), stored);
        QCOMPARE(f.insights->unseenCount(), 2);
        // One run that stores two items emits insightsChanged once.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f.make()->insights(), stored);
        const auto r = f.stand.model.requests(Kind::insights).value(0);
        // The request body has exactly these three keys, and the system prompt is the first
        // message.
        QCOMPARE(r.body.keys(), QStringList({"messages", "model", "temperature"}));
        QCOMPARE(r.body.value("temperature").toDouble(), 0.3);
        QCOMPARE(r.body.value("messages").toArray()[0].toObject().value("content").toString(), InsightService::systemPrompt());
        // The length and the newline count pin the prompt text, so any edit to it fails here until
        // these numbers are updated.
        QCOMPARE(InsightService::systemPrompt().size(), 5563);
        QCOMPARE(InsightService::systemPrompt().count('\n'), 102);
    }

    // An answer of thousands of insights with endless titles stores three, each cut to a sane size,
    // so that no later comparison or start has to wade through it.
    void oversizedAnswersAreBounded() {
        Fixture f;
        QList<QJsonObject> elements;
        // A 200000-character title and a 100000-character detail come first, followed by 5000
        // ordinary elements with distinct URLs.
        QJsonObject endless = element(QString(200000, 'x'), "bridge_connection", 9, {"Rust", "Bread"});
        endless["detail"] = QString(100000, 'd');
        elements << endless;
        for (int i = 0; i < 5000; ++i)
            elements << element(QStringLiteral("Observation number %1 about dough").arg(i), "bridge_connection", 9,
                                {"Rust", "Bread"}, {QStringLiteral("https://a.com/%1").arg(i)});
        f.answer(array(elements));
        const QList<InsightItem> stored = f.run(kNodes);
        QCOMPARE(stored.size(), InsightService::maxAnswerItems);
        // The stored title is the first 300 characters and the detail is cut to 2000.
        QCOMPARE(stored[0].title, QString(300, 'x'));
        QCOMPARE(stored[0].detail.size(), 2000);
        QCOMPARE(f.make()->insights().size(), InsightService::maxAnswerItems);
    }

    void gates() {
        Fixture f;
        // An empty node list makes no model request at all.
        QVERIFY(f.run({}).isEmpty());
        QCOMPARE(f.requests(), 0);
        f.answer(array({element("Rust meets bread", "bridge_connection", 8, {"Rust", "Bread"})}));
        QCOMPARE(f.run(kNodes).size(), 1);
        f.stand.clock.advance(299s);
        // 299 s after a run, a different node set is still refused without a request; at 300 s the
        // next run goes out.
        QVERIFY(f.run({makeNode("x", "X", {})}).isEmpty());
        QCOMPARE(f.requests(), 1);
        f.stand.clock.advance(1s);
        f.run({makeNode("x", "X", {})});
        QCOMPARE(f.requests(), 2);
        // The same ids in another order, also after a restart.
        f.stand.clock.advance(400s);
        f.insights = f.make();
        // Reversed kNodes after a restart count as the already analyzed set, so the analyzed keys
        // persist and do not depend on node order.
        QVERIFY(f.run({kNodes[1], kNodes[0]}).isEmpty());
        QCOMPARE(f.requests(), 2);
    }

    void failedRunRecordsItsNodeSet() {
        Fixture f;
        // An element with only a title makes the whole answer invalid, not just that element.
        f.answer(array({QJsonObject{{"title", "No key"}}}));
        LogCapture log;
        QVERIFY(f.run(kNodes).isEmpty());
        QVERIFY(log.contains("[InsightService] Insight answer is not a list of insights"));
        // A failed answer still marks its node set as analyzed, clears isAnalyzing and sets no
        // notification date.
        QVERIFY(f.insights->analyzedClusterKeys().contains("n1n2"));
        QVERIFY(!f.insights->isAnalyzing());
        QVERIFY(!f.insights->lastInsightNotificationDate());

        // No account to be had: the backend refuses the sign-up.
        Fixture noSession(false);
        // The sign-up route answers 503, so no access token can be had and the run ends before any
        // model request.
        noSession.stand.backend.setRouteOverride("/auth/v1/signup", [](const test::HttpRequestRecord&) {
            return std::optional<test::HttpAnswer>(test::HttpAnswer::json(QJsonObject{{"msg", "down"}}, 503));
        });
        QVERIFY(noSession.run(kNodes).isEmpty());
        QCOMPARE(noSession.requests(), 0);
        QVERIFY(log.contains("[InsightService] Insight request failed: no access token"));
    }

    void nodeSetInFlightIsSkipped() {
        Fixture f;
        // Holding answers leaves the first run suspended at the model, so a second run can start
        // while it is in flight.
        f.stand.model.setHoldAnswers(true);
        QCoro::Task<QList<InsightItem>> first = f.insights->generateInsights(kNodes, {}, {}, {}, {}, {}, {});
        // QTRY waits until the first request actually reaches the model, so isAnalyzing is checked
        // mid-run.
        QTRY_COMPARE(f.stand.model.heldCount(), 1);
        QVERIFY(f.insights->isAnalyzing());
        // The same node set while a run is in flight returns empty at once without a second
        // request.
        QVERIFY(f.run(kNodes).isEmpty());
        f.stand.model.releaseAll();
        QCOMPARE(QCoro::waitFor(std::move(first)).size(), 1); // the stand-in's default insight
        QCOMPARE(f.requests(), 1);
    }

    // --- The rules

    void rejection_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("topics");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("rejected");
        // A single topic with an ordinary kind is rejected; two topics pass at any depth.
        QTest::newRow("one topic, common kind") << "topic_cluster" << 1 << "A cluster" << 10 << true;
        QTest::newRow("two topics") << "topic_cluster" << 2 << "A cluster" << 0 << false;
        // rabbit_hole needs a chain depth above 5: 5 is rejected and 6 passes, even with a single
        // topic.
        QTest::newRow("rabbit hole, depth 5") << "rabbit_hole" << 2 << "Deep" << 5 << true;
        QTest::newRow("rabbit hole, depth 6") << "rabbit_hole" << 2 << "Deep" << 6 << false;
        QTest::newRow("deep focus, one topic") << "deep_focus" << 1 << "Long reading" << 0 << false;
        // A single-topic deep_focus is rejected when its title says "currently" or "right now" in
        // any case; with two topics the same wording passes.
        QTest::newRow("deep focus, CURRENTLY") << "deep_focus" << 1 << "CURRENTLY reading" << 0 << true;
        QTest::newRow("deep focus, right now") << "deep_focus" << 1 << "Reading right now" << 0 << true;
        QTest::newRow("two topics may say currently") << "deep_focus" << 2 << "Currently reading" << 0 << false;
        QTest::newRow("rabbit hole, one topic, deep") << "rabbit_hole" << 1 << "Down the hole" << 8 << false;
    }
    void rejection() {
        QFETCH(QString, kind);
        QFETCH(int, topics);
        QFETCH(QString, title);
        QFETCH(int, depth);
        QFETCH(bool, rejected);
        AIInsightItem item;
        item.title = title;
        item.kind = kind;
        // Every topic is "t", so only the number of topics varies between rows.
        item.sourceTopics = QStringList(topics, "t");
        QCOMPARE(InsightService::shouldRejectInsight(item, depth), rejected);
    }

    void duplicates_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("kept");
        // The recent insight: bridge_connection, nodes n1 n2, URL https://a.com/, "Rust meets bread".
        QTest::newRow("similar title") << "semantic_jump" << QStringList{} << QStringList{} << "rust meets bread!" << false;
        // Same kind with ids n1, n2 and n3 shares two of three distinct ids with the recent n1,
        // n2, which counts as a duplicate. Sharing one id, in the next row, does not.
        QTest::newRow("same kind, nodes 2 of 3") << "bridge_connection" << QStringList{"n1", "n2", "n3"} << QStringList{}
                                                 << "Another view" << false;
        QTest::newRow("same kind, nodes 1 of 3") << "bridge_connection" << QStringList{"n1", "n3"} << QStringList{}
                                                 << "Another view" << true;
        // Sharing one of two URLs with the same kind counts as a duplicate.
        QTest::newRow("same kind, URL half") << "bridge_connection" << QStringList{} << QStringList{"https://a.com/", "https://c.com/"}
                                             << "Another view" << false;
        // Identical sources under another kind are not a duplicate.
        QTest::newRow("other kind, same nodes") << "semantic_jump" << QStringList{"n1", "n2"} << QStringList{"https://a.com/"}
                                                << "Another view" << true;
        // "Loud Evenings." matches the dismissed "loud evenings" once case and the trailing period
        // are ignored.
        QTest::newRow("dismissed title") << "semantic_jump" << QStringList{} << QStringList{} << "Loud Evenings." << false;
    }
    void duplicates() {
        QFETCH(QString, kind);
        QFETCH(QStringList, nodes);
        QFETCH(QStringList, urls);
        QFETCH(QString, title);
        QFETCH(bool, kept);
        test::SuggestionStand stand;
        const QDateTime now = stand.clock.now();
        InsightItem recent = insight("Rust meets bread", now.addSecs(-3600), InsightKind::bridgeConnection, {"n1", "n2"},
                                     {"https://a.com/"});
        QJsonArray stored{recent.toJson()};
        QVERIFY(stand.folder.write("insights.json", json::compact(stored)));
        InsightService service(&stand.clock, &stand.service());
        service.recordDismissedToast(insight("loud evenings", now));
        // Every kind in the rows is a valid raw value, so the optional is dereferenced directly.
        const InsightItem candidate = insight(title, now, *InsightKind::fromRawValue(kind), nodes, urls);
        QCOMPARE(service.withoutDuplicates({candidate}).size(), kept ? 1 : 0);
    }

    // Empty sources on both sides: a duplicate only by title.
    void emptySourcesCompareByTitleOnly() {
        Fixture f;
        // Foo and Bar match no node and the URL list is empty, so the stored insight has no source
        // nodes or URLs.
        f.answer(array({element("Mornings are for code", "habit_loop", 8, {"Foo", "Bar"}, {})}));
        QCOMPARE(f.run(kNodes).size(), 1);
        f.stand.clock.advance(301s);
        InsightItem sameKind = insight("Weekend hiking plans", f.stand.clock.now(), InsightKind::habitLoop);
        // Same kind and no sources on either side, but a different title, so the candidate is
        // kept.
        QCOMPARE(f.insights->withoutDuplicates({sameKind}).size(), 1);
    }

    // --- The prompt

    void goldenPrompt() {
        Fixture f;
        // A German default locale would format 0.9 as "0,9", so the expected text checks that
        // numbers are written locale-independently.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // A threshold of 0 lets both nodes into the prompt whatever their weight.
        NotificationTuningConfig::shared().setValue(NotificationTuningConfig::nodeWeightThreshold, 0.0);
        const QDateTime now = f.stand.clock.now(); // 2026-01-15 12:00 UTC
        InsightItem pattern = insight("Old pattern", now.addDays(-1));
        pattern.isDismissed = pattern.isAcknowledged = true;
        InsightItem older = insight("Older pattern", now.addDays(-8));
        older.isDismissed = older.isAcknowledged = true;
        // Both stored items are dismissed, but only the one-day-old title appears in the dismissed
        // list; the eight-day-old one is left out.
        QVERIFY(f.writeInsights({pattern, older}));
        f.insights = f.make();

        const QDateTime day(QDate(2026, 1, 15), QTime(0, 0), Qt::UTC);
        // The fourth and fifth arguments are visits and seconds. For example, docs.rs sums e1 and
        // e3, giving 3+6 = 9 visits and 300+90 s, shown as 6 min.
        const HistoryEntry e1 = makeEntry("https://docs.rs/tokio", "Tokio docs", day.addSecs(11 * 3600 + 50 * 60), 3, 300);
        const HistoryEntry e2 = makeEntry("https://blog.rs/a", "Async blog", day.addSecs(11 * 3600 + 40 * 60), 1, 0);
        const HistoryEntry e3 = makeEntry("https://docs.rs/guide", "Guide", day.addSecs(9 * 3600 + 15 * 60), 6, 90);
        const HistoryEntry e4 = makeEntry("https://bread.com/s", "Sourdough starter", day.addSecs(-4 * 3600), 2, 600);
        const HistoryEntry e5 = makeEntry("https://old.com/x", "Old", day.addDays(-5).addSecs(8 * 3600), 1, 120);
        TopicNode rust = makeNode("n1", "Rust async", {"https://docs.rs/tokio", "https://blog.rs/a"}, {"Tokio", "Futures"});
        rust.titles = {"Tokio docs", "Async blog"};
        rust.latestVisit = e1.lastVisit();
        TopicNode bread = makeNode("n2", "Sourdough", {"https://bread.com/s"}, {}, "other");
        bread.latestVisit = e4.lastVisit();
        // The engagement cache, not the history, supplies the node lines: 1200 s on the tokio page
        // gives "20 min total".
        const EngagementCache engagement{{"https://docs.rs/tokio", {10, 1200}}, {"https://bread.com/s", {4, 600}}};

        f.answer("[]");
        // Nodes are passed as bread then rust, but the prompt lists rust first, heavier at 4.1
        // against 3.9. Session pages are listed newest first.
        QCoro::waitFor(f.insights->generateInsights({bread, rust}, {e3, e5, e1, e4, e2}, {e2, e1}, {e3}, {e4}, {e5}, engagement));
        QCOMPARE(f.stand.model.requests(Kind::insights).value(0).userText,
                 QString::fromUtf8(
                     "CURRENT SESSION SIGNALS:\n"
                     "Chain depth (pages visited): 2\n"
                     "Domain switches: 1\n"
                     "Average dwell time: 300 seconds\n"
                     "Session URLs (most recent first): Tokio docs (docs.rs) → Async blog (blog.rs)"
                     "\n\n---\nKNOWLEDGE GRAPH NODES:\n\n"
                     "Topic: Rust async | Category: technology | Pages: 2 | Window: ACTIVE SESSION\n"
                     "Connected to: Tokio, Futures\n"
                     "Titles: Tokio docs / Async blog\n"
                     "URLs: https://docs.rs/tokio, https://blog.rs/a\n"
                     "Engagement: 10 total visits, 20 min total\n"
                     "Latest visit: 2026-01-15T11:50:00Z\n"
                     "Signals: windowed=0.9 depth=1.2 connectivity=0.6 breadth=0.6 velocity=0.8 | total=4.1\n"
                     "---\n"
                     "Topic: Sourdough | Category: other | Pages: 1 | Window: YESTERDAY\n"
                     "Connected to: \n"
                     "Titles: Sourdough page\n"
                     "URLs: https://bread.com/s\n"
                     "Engagement: 4 total visits, 10 min total\n"
                     "Latest visit: 2026-01-14T20:00:00Z\n"
                     "Signals: windowed=1.8 depth=0.9 connectivity=0.0 breadth=0.3 velocity=1.0 | total=3.9"
                     "\n\n---\nTOP DOMAINS (last 7 days):\n\n"
                     "bread.com: 10 min, 2 visits\n"
                     "docs.rs: 6 min, 9 visits\n"
                     "old.com: 2 min, 1 visits\n"
                     "blog.rs: 0 min, 1 visits"
                     "\n\n---\nHOURLY ACTIVITY DISTRIBUTION:\n\n"
                     "8:00 — 2 min, 9:00 — 1 min, 11:00 — 5 min, 20:00 — 10 min"
                     "\n\n---\nHIGH-FREQUENCY URLS (5+ visits/day):\n\n"
                     "Guide (docs.rs) — 6 visits, 1 min"
                     "\n\n---\nPreviously dismissed insights (do not re-suggest):\n"
                     "- Old pattern"));
        // The default locale is global, so it is put back for later tests.
        QLocale::setDefault(QLocale::c());
    }

    void emptyPrompt() {
        Fixture f;
        f.answer("[]");
        // A node with no URLs and no links is filtered out by weight, yet the request still goes
        // out, so every section prints empty and only the high-frequency section says "(none)".
        f.run({makeNode("n", "Tiny", {})});
        QCOMPARE(f.stand.model.requests(Kind::insights).value(0).userText,
                 "CURRENT SESSION SIGNALS:\nChain depth (pages visited): 0\nDomain switches: 0\nAverage dwell time: 0 seconds\n"
                 "Session URLs (most recent first): \n\n---\nKNOWLEDGE GRAPH NODES:\n\n\n\n---\nTOP DOMAINS (last 7 days):\n\n"
                 "\n\n---\nHOURLY ACTIVITY DISTRIBUTION:\n\n\n\n---\nHIGH-FREQUENCY URLS (5+ visits/day):\n\n(none)");
    }
};

QTEST_GUILESS_MAIN(TestInsightService)
#include "tst_insightservice.moc"
