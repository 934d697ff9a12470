/*
 * Tests the body that loads topic nodes for a set of history entries, ranks them against a search
 * query, posts progress strips and asks a model for to-do items. A Fixture connects test backends,
 * a test clock, a strip manager and the topic, search and bookmark services to the body's
 * Services. Its recommend function holds each to-do request until the test answers it with
 * answerTodo, so each test decides when the model replies and what it returns. Loads start with
 * appear() and are awaited through loadedKey(); finishLoad then advances the test clock 150 ms so
 * the delayed panel readiness and highlights settle. The static helpers topicScore,
 * rankTopicNodes, pageRows and pageCount are checked with data-driven rows.
 */
#include "StandInGraphSearchModel.h"
#include "TestSupportFolder.h"
#include "TopicGraphTesting.h"
#include "platform/ProcessingStripManager.h"
#include "graphviews/KnowledgeGraphBody.h"
#include "history/BookmarkService.h"
#include "notifications/ToastNotificationManager.h"
#include "notifications/TodoService.h"
#include "platform/JsonStore.h"
#include "platform/UserDefaults.h"
#include "graph/AIGraphSearchService.h"

#include <QCoroTimer>
#include <QFile>
#include <QtTest>

using namespace cadrix;
using test::HttpAnswer;
using test::HttpRequestRecord;
using namespace std::chrono_literals;
using test::makeEntry;
using test::testVisit;

namespace {

TopicNode node(const QString& topic, const QString& category = "Technology", const QStringList& titles = {},
               const QStringList& related = {}) {
    TopicNode n;
    n.id = topic;
    n.topic = topic;
    n.category = category;
    n.titles = titles;
    n.relatedTopics = related;
    for (int i = 0; i < titles.size(); ++i)
        n.urls.append(QStringLiteral("https://example.com/%1/%2").arg(topic.toLower().remove(' ')).arg(i));
    return n;
}

// A to-do request the test answers by hand (answerTodo).
struct PendingTodo {
    QString url;
    QString title;
    QString topic;
    QString category;
    std::shared_ptr<std::optional<std::optional<TodoItem>>> answer = std::make_shared<std::optional<std::optional<TodoItem>>>();
};

// Members are built in declaration order, and searchModel takes stand.backend, so stand must stay
// declared before it. Any body built from services() points into these members and must not
// outlive the Fixture.
struct Fixture {
    test::TestSupportFolder folder;
    test::TopicGraphBackend stand;
    test::StandInGraphSearchModel searchModel{stand.backend};
    ProcessingStripManager strips;
    AITopicService topics;
    AIGraphSearchService search;
    BookmarkService bookmarks;
    QList<PendingTodo> todoRequests;
    QList<TodoItem> stored;
    QStringList stripHistory; // the strip ids after every change, joined with ","

    // Saves the list of strip ids on every stripsChanged signal, so a test can check strips that
    // were posted and later removed, such as the loading and edges strips that are gone by the end
    // of a load.
    Fixture() {
        QObject::connect(&strips, &ProcessingStripManager::stripsChanged, [this] {
            QStringList ids;
            for (const auto& s : strips.strips())
                ids.append(s.id);
            stripHistory.append(ids.join(','));
        });
    }

    // Each call builds a fresh Services whose pointers lead to the Fixture's own clock, services
    // and strip manager.
    KnowledgeGraphBody::Services services() {
        KnowledgeGraphBody::Services s;
        s.clock = &stand.clock;
        s.topics = &topics;
        s.search = &search;
        s.strips = &strips;
        s.bookmarks = &bookmarks;
        // A coroutine that logs the request and then sleeps on the test clock, one kTodoPoll at a
        // time, until answerTodo fills the shared slot. Because it sleeps on the test clock, it
        // only wakes when a test advances that clock.
        s.recommend = [this](QString url, QString title, QString topic, QString category) -> QCoro::Task<std::optional<TodoItem>> {
            PendingTodo pending{url, title, topic, category};
            todoRequests.append(pending);
            // Locals only after the first wait: the body that holds this function may be gone.
            const auto answer = pending.answer;
            test::TestClock& clock = stand.clock;
            while (!answer->has_value())
                co_await clock.sleep(kTodoPoll);
            // Unwraps only the outer optional, so an inner nullopt reaches the body as a failed
            // recommendation.
            co_return **answer;
        };
        // Collects stored items for the tests to check; aTodoAnswerIsStoredSavedAndShown clears
        // this function so the body takes the application's own path instead.
        s.storeTodo = [this](const TodoItem& item) { stored.append(item); };
        return s;
    }
    // The model's answer to the index-th to-do request, taken in by the time this returns.
    void answerTodo(qsizetype index, std::optional<TodoItem> item) {
        *todoRequests[index].answer = std::move(item);
        // Advancing by exactly one poll period ends the pending sleep. The tests read stored right
        // after this call, which relies on the body handling the answer within advance.
        stand.clock.advance(kTodoPoll);
    }
    // The poll period of the recommend loop; answerTodo advances the clock by exactly this amount.
    static constexpr std::chrono::milliseconds kTodoPoll{5};

    // By default there is no query, no strips and no cached nodes, so the body extracts its nodes
    // through the model; the arguments are passed on in the constructor's order.
    std::unique_ptr<KnowledgeGraphBody> body(const QList<HistoryEntry>& entries, const QString& query = {}, bool strips = false,
                                             std::optional<QList<TopicNode>> cached = std::nullopt) {
        return std::make_unique<KnowledgeGraphBody>(entries, query, strips, cached, services());
    }
};

// Four visits on two sites, two about Rust and two about elections, with visit times 0 to 3.
QList<HistoryEntry> week() {
    return {makeEntry("https://docs.rust-lang.org/book", "Rust Ownership explained", testVisit(0)),
            makeEntry("https://doc.rust-lang.org/std", "Rust Standard library", testVisit(1)),
            makeEntry("https://www.bbc.co.uk/news/a", "Election Results tonight", testVisit(2)),
            makeEntry("https://www.bbc.co.uk/news/b", "Election Day coverage", testVisit(3))};
}

// QTRY waits in real time for the worker that makes the load key; the test clock then moves 150
// ms, the point at which extractionStreamsIntoTheBodyWithItsStrips sees graphPanelReady turn true.
void finishLoad(Fixture& f, KnowledgeGraphBody& body) {
    QTRY_VERIFY(body.loadedKey().has_value());
    f.stand.clock.advance(150ms);
}

} // namespace

class TestKnowledgeGraphBody : public QObject {
    Q_OBJECT
private slots:
    // Points UserDefaults at its test store before every test function.
    void init() { UserDefaults::useTestStore(); }

    // Each row gives a query, a node and the expected topicScore; the check allows 1e-9 because
    // scores such as 0.85 and 1.3 are not exact in binary.
    void scoresOfTheLocalRanking_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<TopicNode>("node");
        QTest::addColumn<double>("score");
        QTest::newRow("topic equals the query") << "rust" << node("Rust") << 1.0;
        QTest::newRow("three or more titles add 0.3")
            << "rust" << node("Rust", "Technology", {"Rust a", "Rust b", "Learn rust", "rust d"}) << 1.3;
        QTest::newRow("category equals the query") << "finance" << node("Stocks", "Finance") << 1.0;
        QTest::newRow("two letters inside a word") << "us" << node("Rust") << 0.9;
        QTest::newRow("both words in the other order") << "learning machine" << node("Machine Learning") << 0.8;
        QTest::newRow("a leading space: the query contains the topic") << " rust" << node("Rust") << 0.85;
        QTest::newRow("category contains the query") << "tech" << node("Stocks", "Technology") << 0.7;
        QTest::newRow("one word of two") << "rust cooking" << node("Rust Tips", "Other") << 0.4;
        QTest::newRow("one character has no words") << "x" << node("Rust", "Other", {"Box", "none"}) << 0.1;
        QTest::newRow("punctuation splits words, plus does not") << "c++, rust!" << node("Rust Lang", "Other") << 0.4;
        QTest::newRow("no match") << "python" << node("Rust") << 0.0;
    }
    void scoresOfTheLocalRanking() {
        QFETCH(QString, query);
        QFETCH(TopicNode, node);
        QFETCH(double, score);
        QVERIFY2(std::abs(KnowledgeGraphBody::topicScore(query, node) - score) < 1e-9,
                 qPrintable(QString::number(KnowledgeGraphBody::topicScore(query, node))));
    }

    // All eight "Topic n" nodes tie for the query "topic". The exact match "topic" is listed last
    // but ranks first, the tied nodes keep their input order (Topic 0 to Topic 3), the cut-off at
    // 5 drops the rest, and a query of whitespace only gives no ranking.
    void rankingKeepsTiesInOrderAndStopsAtFive() {
        QList<TopicNode> nodes;
        for (int i = 0; i < 8; ++i)
            nodes.append(node(QStringLiteral("Topic %1").arg(i)));
        nodes.append(node("topic"));
        const QList<TopicNode> ranked = KnowledgeGraphBody::rankTopicNodes("topic", nodes, 5);
        QCOMPARE(ranked.size(), 5);
        QCOMPARE(ranked[0].id, QString("topic"));
        QCOMPARE(ranked[1].id, QString("Topic 0"));
        QCOMPARE(ranked[4].id, QString("Topic 3"));
        QVERIFY(KnowledgeGraphBody::rankTopicNodes(" \t", nodes, 5).isEmpty());
    }

    void extractionStreamsIntoTheBodyWithItsStrips() {
        Fixture f;
        auto body = f.body(week(), {}, true);
        QVERIFY(body->isLoading());
        // Runs a search to completion before the load, so the cache holds an answer from an
        // earlier graph; by the time the graph is drawn that answer is gone.
        QCoro::waitFor(f.search.searchTopics("old", {node("Old")})); // a remembered answer of an earlier graph
        QVERIFY(f.search.cache().contains("old"));
        body->appear();
        QTRY_VERIFY(body->loadedKey().has_value());
        QCOMPARE(*body->loadedKey(), KnowledgeGraphBody::graphLoadKey(week()));
        QVERIFY(!body->isLoading());
        QVERIFY(body->edgesReady());
        QVERIFY(!body->topicNodes().isEmpty());
        // The panel is not ready as soon as the load key exists; it becomes ready only after 150
        // ms of test clock.
        QVERIFY(!body->graphPanelReady());
        f.stand.clock.advance(150ms);
        QVERIFY(body->graphPanelReady());
        QVERIFY(body->graphPlaceholderShown()); // until the canvas has drawn
        body->setGraphRenderStarted();
        QVERIFY(!body->graphPlaceholderShown());
        QVERIFY(f.search.cache().isEmpty());

        // Strip ids end with the first 16 characters of the load key. The history shows both the
        // loading strip and the edges strip, yet none is left once the load has ended.
        const QString tail = KnowledgeGraphBody::graphLoadKey(week()).left(16);
        QCOMPARE(KnowledgeGraphBody::loadingStripId(*body->loadedKey()), "kg-loading-" + tail);
        QVERIFY(f.stripHistory.contains("kg-loading-" + tail));
        QVERIFY(f.stripHistory.contains("kg-edges-" + tail));
        QVERIFY(f.strips.strips().isEmpty());

        // The same entries in another order load nothing again.
        QList<HistoryEntry> reversed = week();
        // graphLoadKey does not depend on entry order, so the reversed list keeps the loaded key.
        // The qWait gives any new load time to send a request, and the request count stays the
        // same.
        std::reverse(reversed.begin(), reversed.end());
        const qsizetype requests = f.stand.model.requests().size();
        body->setEntries(reversed);
        QCOMPARE(KnowledgeGraphBody::graphLoadKey(reversed), *body->loadedKey());
        QTest::qWait(20);
        QCOMPARE(f.stand.model.requests().size(), requests);
    }

    // With the strips flag off, stripsChanged is never emitted during a whole load.
    void withoutStripsNothingIsPosted() {
        Fixture f;
        auto body = f.body(week());
        body->appear();
        finishLoad(f, *body);
        QVERIFY(f.stripHistory.isEmpty());
    }

    // With no entries the load still ends: edges are ready, the node list is empty and loadedKey
    // is an empty string rather than nullopt.
    void aStreamWithoutNodesShowsTheEmptyState() {
        Fixture f;
        auto body = f.body({}, {}, true);
        body->appear();
        QTRY_VERIFY(body->edgesReady());
        QVERIFY(!body->isLoading());
        QVERIFY(body->topicNodes().isEmpty());
        QCOMPARE(body->loadedKey(), QString());
        QVERIFY(f.strips.strips().isEmpty());
    }

    void aStreamEndingWithoutEventsEndsTheLoading() {
        Fixture f;
        // Holding answers keeps the one extraction request open, so the browser switch below lands
        // while it runs.
        f.stand.model.setHoldAnswers(true);
        auto body = f.body(week(), {}, true);
        body->appear();
        QTRY_COMPARE(f.stand.model.requests().size(), 1);
        // A browser switch ends the running extraction's streams with the events so far: none.
        f.topics.reloadForBrowser(BrowserKind::firefox);
        QTRY_VERIFY(body->edgesReady());
        QVERIFY(!body->isLoading());
        QVERIFY(body->topicNodes().isEmpty());
        QVERIFY(f.strips.strips().isEmpty());
        // The switched-away run stops once its batch is answered: it asks nothing more.
        f.stand.model.setHoldAnswers(false);
        f.stand.model.releaseAll();
        QTRY_COMPARE(f.stand.model.inFlight(), 0);
        QTest::qWait(100);
        QCOMPARE(f.stand.model.requests().size(), 1);
    }

    // Cached nodes load without any extraction request. The open panel stays selected, local
    // highlights appear only once the panel is ready, and a model answer of "[]" leaves them in
    // place.
    void cachedNodesShowWithoutARequest() {
        Fixture f;
        const QList<TopicNode> cached{node("Rust", "Technology", {"Rust book"}), node("Elections", "News", {"Vote"})};
        // The search model answers every query with an empty list.
        f.searchModel.setScript([](const test::StandInGraphSearchModel::Request&) {
            return std::optional(HttpAnswer::json(test::StandInBackend::chatCompletion("[]")));
        });
        auto body = f.body(week(), "rust", false, cached);
        body->setSelectedNode(cached[1]);
        body->appear();
        QTRY_VERIFY(body->loadedKey());
        QCOMPARE(body->topicNodes(), cached);
        QVERIFY(!body->isLoading() && body->edgesReady());
        QCOMPARE(body->selectedNode()->id, QString("Elections")); // the open panel stays
        QVERIFY(body->highlightTopicIDs().isEmpty());
        f.stand.clock.advance(150ms);
        QVERIFY(body->graphPanelReady());
        QCOMPARE(body->highlightTopicIDs(), QStringList{"Rust"});
        QTRY_COMPARE(f.searchModel.requests().size(), 1);
        QTRY_VERIFY(f.search.cache().contains("rust")); // the answer has been taken in
        QCOMPARE(body->highlightTopicIDs(), QStringList{"Rust"}); // an empty model answer keeps them
        QVERIFY(f.stand.model.requests().isEmpty());
    }

    // The model's order (second node, then first) replaces the local ranking. Highlight moves stop
    // at both ends: from index 0, two next steps on two highlights give 1, and two previous steps
    // from there give 0. Clearing the query clears both the list and the current id.
    void theModelAnswerReplacesTheLocalHighlights() {
        Fixture f;
        auto body = f.body(week());
        body->appear();
        finishLoad(f, *body);
        const QList<TopicNode> nodes = body->topicNodes();
        QVERIFY(nodes.size() >= 2);
        f.searchModel.setScript([&](const test::StandInGraphSearchModel::Request&) {
            return std::optional(HttpAnswer::json(test::StandInBackend::chatCompletion(
                QStringLiteral("[\"%1\", \"%2\"]").arg(nodes[1].topic, nodes[0].topic))));
        });
        body->setSearchQuery("something else entirely");
        QVERIFY(body->highlightTopicIDs().isEmpty());
        QTRY_COMPARE(body->highlightTopicIDs(), (QStringList{nodes[1].id, nodes[0].id}));
        QCOMPARE(body->currentHighlightID(), nodes[1].id);
        body->nextHighlight();
        body->nextHighlight();
        QCOMPARE(body->highlightIndex(), 1);
        body->previousHighlight();
        body->previousHighlight();
        QCOMPARE(body->highlightIndex(), 0);
        body->setSearchQuery("");
        QVERIFY(body->highlightTopicIDs().isEmpty());
        QCOMPARE(body->currentHighlightID(), std::nullopt);
    }

    void aStaleModelAnswerIsDropped() {
        Fixture f;
        auto body = f.body(week());
        body->appear();
        finishLoad(f, *body);
        const QString first = body->topicNodes().first().topic;
        // Only "slow" gets the real answer, delayed 200 ms; every other query gets "[]". Once the
        // slow answer is cached after "zzz" was sent, the highlights stay empty, so the late
        // answer was not applied.
        f.searchModel.setScript([&](const test::StandInGraphSearchModel::Request& request) {
            HttpAnswer answer = HttpAnswer::json(test::StandInBackend::chatCompletion(QStringLiteral("[\"%1\"]").arg(first)));
            if (request.query == "slow")
                answer.delay = 200ms;
            else
                answer = HttpAnswer::json(test::StandInBackend::chatCompletion("[]"));
            return std::optional(answer);
        });
        body->setSearchQuery("slow");
        QTRY_COMPARE(f.searchModel.requests().size(), 1);
        body->setSearchQuery("zzz");
        QTRY_COMPARE(f.searchModel.requests().size(), 2);
        QTRY_VERIFY(f.search.cache().contains("slow")); // the late answer has come
        QVERIFY(body->highlightTopicIDs().isEmpty());
    }

    // The search text of now wins when a load ends, whether it was typed or cleared during the load.
    void theNewestSearchTextWinsOverTheLoad_data() {
        // Rows cover clearing and typing during an extraction, and clearing or changing the text
        // while cached nodes settle.
        QTest::addColumn<QString>("atStart");
        QTest::addColumn<QString>("duringLoad");
        QTest::addColumn<bool>("cached");
        QTest::newRow("cleared during an extraction") << "rust" << "" << false;
        QTest::newRow("typed during an extraction") << "" << "rust" << false;
        QTest::newRow("cleared while cached nodes settle") << "rust" << "" << true;
        QTest::newRow("changed while cached nodes settle") << "rust" << "election" << true;
    }
    void theNewestSearchTextWinsOverTheLoad() {
        QFETCH(QString, atStart);
        QFETCH(QString, duringLoad);
        QFETCH(bool, cached);
        Fixture f;
        f.searchModel.setScript([](const test::StandInGraphSearchModel::Request&) {
            return std::optional(HttpAnswer::json(test::StandInBackend::chatCompletion("[]")));
        });
        const QList<TopicNode> nodes{node("Rust", "Technology", {"Rust book"}), node("Election", "News", {"Vote"})};
        // Holding answers only on the extraction path keeps the load running while the search text
        // changes; cached nodes need no extraction request.
        if (!cached)
            f.stand.model.setHoldAnswers(true);
        auto body = f.body(week(), atStart, false, cached ? std::optional(nodes) : std::nullopt);
        body->appear();
        if (!cached)
            QTRY_COMPARE(f.stand.model.requests().size(), 1);
        body->setSearchQuery(duringLoad);
        if (!cached) {
            f.stand.model.setHoldAnswers(false);
            f.stand.model.releaseAll();
        }
        finishLoad(f, *body);
        // The model answers "[]", so waiting for the cache entry makes sure its answer has been
        // taken in before the highlights are read.
        if (!duringLoad.isEmpty())
            QTRY_VERIFY(f.search.cache().contains(duringLoad)); // the model's answer has been taken in

        // The body keeps the latest text. The expected highlights are the local ranking of that
        // text over the loaded nodes, and no request may carry the text the load started with.
        QCOMPARE(body->searchQuery(), duringLoad);
        if (duringLoad.isEmpty()) {
            QVERIFY(body->highlightTopicIDs().isEmpty());
        } else {
            QStringList ranked;
            for (const TopicNode& n : KnowledgeGraphBody::rankTopicNodes(duringLoad, body->topicNodes(), 5))
                ranked.append(n.id);
            QVERIFY(!ranked.isEmpty());
            QCOMPARE(body->highlightTopicIDs(), ranked);
        }
        // No model search for the old text is sent once the load ends.
        for (const auto& request : f.searchModel.requests())
            QVERIFY2(atStart.isEmpty() || request.query != atStart, qPrintable(request.query));
    }

    // Bookmarked rows come first and keep their node order (A, then C), followed by the rest (B).
    // The fourth URL has no title, so it gets no row.
    void pageRowsPairUpAndPutBookmarksFirst() {
        TopicNode n = node("Rust", "Technology", {"A", "B", "C"});
        n.urls.append("https://example.com/extra"); // 4 URLs, 3 titles
        const QSet<QString> bookmarks{n.urls[2], n.urls[0]};
        const auto rows = KnowledgeGraphBody::pageRows(n, bookmarks);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].second, QString("A"));
        QCOMPARE(rows[1].second, QString("C"));
        QCOMPARE(rows[2].second, QString("B"));
    }

    // A node lists a page once per day it was visited: the panel lists and counts each page once.
    void pageRowsListEachPageOnce_data() {
        // Each row gives urls and titles in parallel, the bookmarked URLs, the expected "url
        // title" rows in order, and the expected pageCount.
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("bookmarked");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("count");
        QTest::newRow("a page of three days, once where it first appears")
            << QStringList{"a", "b", "a", "c", "a"} << QStringList{"A1", "B", "A2", "C", "A3"} << QStringList{}
            << QStringList{"a A1", "b B", "c C"} << 3;
        QTest::newRow("bookmarked pages first, each once")
            << QStringList{"a", "b", "c", "b"} << QStringList{"A", "B1", "C", "B2"} << QStringList{"b"}
            << QStringList{"b B1", "a A", "c C"} << 3;
        // pageCount counts distinct URLs, so a, b and d make 3, while only URLs with a title at
        // their index get a row.
        QTest::newRow("an untitled repeat counts but is not listed")
            << QStringList{"a", "b", "a", "d"} << QStringList{"A", "B"} << QStringList{} << QStringList{"a A", "b B"} << 3;
        QTest::newRow("distinct pages all listed") << QStringList{"a", "b"} << QStringList{"A", "B"} << QStringList{}
                                                   << QStringList{"a A", "b B"} << 2;
    }
    void pageRowsListEachPageOnce() {
        QFETCH(QStringList, urls);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, bookmarked);
        QFETCH(QStringList, rows);
        QFETCH(int, count);
        TopicNode n = node("Rust");
        n.urls = urls;
        n.titles = titles;
        QStringList listed;
        for (const auto& [url, title] : KnowledgeGraphBody::pageRows(n, QSet<QString>(bookmarked.cbegin(), bookmarked.cend())))
            listed.append(url + ' ' + title);
        QCOMPARE(listed, rows);
        QCOMPARE(KnowledgeGraphBody::pageCount(n), qsizetype(count));
    }

    // Selection follows the topic text of a connection, and a topic that names no node clears the
    // selection.
    void connectionChipsSelectByTopic() {
        Fixture f;
        const QList<TopicNode> cached{node("Rust", "Technology", {"a"}, {"Go"}), node("Go", "Technology", {"b"})};
        auto body = f.body(week(), {}, false, cached);
        body->appear();
        QTRY_VERIFY(body->loadedKey()); // the load key is made on a worker
        body->selectConnectedTopic("Go");
        QCOMPARE(body->selectedNode()->id, QString("Go"));
        body->selectConnectedTopic("Missing");
        QVERIFY(!body->selectedNode());
    }

    // The title is passed on as given, here empty, together with the node's topic and category;
    // the URL counts as created as soon as the request starts.
    void aPageAsksForItsTodoOnce() {
        Fixture f;
        const TopicNode rust = node("Rust", "Technology", {"Rust book"});
        auto body = f.body(week(), {}, false, QList<TopicNode>{rust});
        body->appear();
        QTRY_VERIFY(body->loadedKey());
        body->createTodoForPage(rust.urls[0], "", rust);
        QVERIFY(body->todoCreatedURLs().contains(rust.urls[0]));
        QCOMPARE(f.todoRequests.size(), 1);
        QCOMPARE(f.todoRequests[0].title, QString());
        QCOMPARE(f.todoRequests[0].topic, QString("Rust"));
        QCOMPARE(f.todoRequests[0].category, QString("Technology"));

        // A second click while the first request runs only shows the duplicate strip, for 2 seconds.
        body->createTodoForPage(rust.urls[0], "", rust);
        // Repeated clicks during the request send nothing new and keep a single duplicate strip,
        // which goes after 2 s of test clock.
        QCOMPARE(f.todoRequests.size(), 1);
        QCOMPARE(f.strips.strips().size(), 1);
        QCOMPARE(f.strips.strips()[0].message, QString("A todo item has already been created"));
        body->createTodoForPage(rust.urls[0], "", rust);
        QCOMPARE(f.strips.strips().size(), 1);
        f.stand.clock.advance(2s);
        QVERIFY(f.strips.strips().isEmpty());

        TodoItem item;
        item.title = "Finish the ownership chapter";
        // A successful answer is stored, and the URL stays marked as created.
        f.answerTodo(0, item);
        QCOMPARE(f.stored.size(), 1);
        QCOMPARE(f.stored[0].title, item.title);
        QVERIFY(body->todoCreatedURLs().contains(rust.urls[0]));
    }

    // A failed answer unmarks the URL and stores nothing, so the next click sends a second request
    // with no duplicate strip.
    void aFailedTodoRequestCanBeRetried() {
        Fixture f;
        const TopicNode rust = node("Rust", "Technology", {"Rust book"});
        auto body = f.body(week(), {}, false, QList<TopicNode>{rust});
        body->appear();
        body->createTodoForPage(rust.urls[0], "Rust book", rust);
        f.answerTodo(0, std::nullopt);
        QVERIFY(!body->todoCreatedURLs().contains(rust.urls[0]));
        QVERIFY(f.stored.isEmpty());
        body->createTodoForPage(rust.urls[0], "Rust book", rust);
        QCOMPARE(f.todoRequests.size(), 2);
        QVERIFY(f.strips.strips().isEmpty());
    }

    // A to-do answer that comes after the body loaded another graph, or went, is dropped; the page
    // may be asked for again.
    void aLateTodoAnswerIsDropped() {
        // The first answer arrives after setEntries has produced a new load key, and the body
        // drops it. The second arrives after the body is destroyed, while the recommend coroutine
        // is still running, and nothing is stored.
        Fixture f;
        const TopicNode rust = node("Rust", "Technology", {"Rust book"});
        TodoItem item;
        item.title = "Read the ownership chapter";

        auto body = f.body(week(), {}, false, QList<TopicNode>{rust});
        body->appear();
        body->createTodoForPage(rust.urls[0], "Rust book", rust);
        body->setEntries(week().mid(1)); // another set of entries: a new load, once their key is made
        QTRY_COMPARE(body->loadedKey(), KnowledgeGraphBody::graphLoadKey(week().mid(1)));
        f.answerTodo(0, item);
        QVERIFY(!body->todoCreatedURLs().contains(rust.urls[0]));
        QVERIFY(f.stored.isEmpty());

        body->createTodoForPage(rust.urls[0], "Rust book", rust);
        QCOMPARE(f.todoRequests.size(), 2);
        body.reset();
        f.answerTodo(1, item);
        QVERIFY(f.stored.isEmpty());
    }

    // The application's own path: the to-do joins the list, counts as unseen, is saved and shows
    // as a toast of the user-generated kind.
    void aTodoAnswerIsStoredSavedAndShown() {
        Fixture f;
        TodoService& todos = TodoService::shared();
        ToastNotificationManager& toasts = ToastNotificationManager::shared();
        const int unseen = todos.unseenCount();
        const qsizetype before = todos.items().size();
        const TopicNode rust = node("Rust", "Technology", {"Rust book"});
        KnowledgeGraphBody::Services services = f.services();
        // An empty storeTodo makes the body hand the item to the application's shared to-do
        // service instead of the Fixture.
        services.storeTodo = {};
        KnowledgeGraphBody body(week(), {}, false, QList<TopicNode>{rust}, services);
        body.appear();
        QTRY_VERIFY(body.loadedKey());
        body.createTodoForPage(rust.urls[0], "Rust book", rust);
        TodoItem item;
        item.id = QUuid::createUuid();
        item.title = "Read the ownership chapter";
        f.answerTodo(0, item);

        QCOMPARE(todos.items().size(), before + 1);
        QCOMPARE(todos.items().last().title, item.title);
        QCOMPARE(todos.unseenCount(), unseen + 1);
        JsonStore::waitForBackgroundSaves(); // the file is written by the disk writer
        QFile saved(f.folder.filePath(TodoService::itemsFileName));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains(item.title.toUtf8()));
        QCOMPARE(toasts.batchSize(), 1);
        QCOMPARE(toasts.currentDisplayType(), std::optional(NotificationType::userGenerated));
        // Dismisses the toast so its state does not carry into later tests.
        toasts.dismissPanel();
    }

    // Showing the hint twice still leaves a single strip. Hiding it removes the strip, and
    // destroying the body while the hint is shown removes it as well.
    void theHintStripFollowsThePointer() {
        Fixture f;
        auto body = f.body(week());
        body->showTodoHint(true);
        body->showTodoHint(true);
        QCOMPARE(f.strips.strips().size(), 1);
        QCOMPARE(f.strips.strips()[0].message, QString("Click to create a todo item for this"));
        body->showTodoHint(false);
        QVERIFY(f.strips.strips().isEmpty());
        body->showTodoHint(true);
        body.reset();
        QVERIFY(f.strips.strips().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKnowledgeGraphBody)
#include "tst_knowledgegraphbody.moc"
