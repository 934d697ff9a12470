/*
 * Checks how the topic service turns topic nodes and browsing history into related-topic edges,
 * and how the edge prompt text is built from the nodes and their signals. A fixture pairs an
 * `AITopicService` with a scripted model backend whose edge answers each test sets, and `resolve`
 * blocks on the coroutine until it ends. `EdgeSignals::compute` is tested directly for its
 * sequential, engagement and domain-overlap sections and its node lines. The context-node choice
 * of `domainOverlapSignals` is checked against a reference that compares every new node with every
 * cached one, after cache files are written and the service is rebuilt to load them.
 */
#include "TestSupportFolder.h"
#include "TopicGraphTesting.h"
#include "graph/AITopicService.h"
#include "graph/EdgeSignals.h"
#include "graph/TopicPrompts.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QtTest>

using namespace cadrix;
using test::makeEntry;
using test::StandInTopicModel;
using test::testVisit;

namespace {

TopicNode node(const QString& topic, const QString& category, const QStringList& urls, const QStringList& titles = {}) {
    // Titles default to the URLs, so a node without titles shows its addresses. The non-zero
    // position and radius let tests see `resolveEdges` reset them.
    return TopicNode{topic, topic, category, {}, urls, titles.isEmpty() ? urls : titles, testVisit(0), QPointF(3, 4), 9.0};
}

// Three topics, a shared domain, visits on two days.
struct SmallGraph {
    QList<TopicNode> nodes{
        node("Rust", "Technology", {"https://github.com/rust-lang/rust", "https://doc.rust-lang.org/book/"}, {"Rust repo", "The Book"}),
        node("Go", "Technology", {"https://github.com/golang/go", "https://go.dev/tour"}, {"Go repo", "Go tour"}),
        node("Cooking", "Other", {"https://www.seriouseats.com/pasta"}, {"Pasta"}),
    };
    // The later-day Rust entry carries 50 visits and 5000 s. The expected Rust line shows 8 visits
    // and 5 min, so none of it is added.
    QList<HistoryEntry> entries{
        makeEntry("https://github.com/rust-lang/rust", "Rust repo", testVisit(0, 0), 5, 200),
        makeEntry("https://doc.rust-lang.org/book/", "The Book", testVisit(0, 10), 3, 100),
        makeEntry("https://github.com/golang/go", "Go repo", testVisit(0, 20), 4, 239),
        makeEntry("https://go.dev/tour", "Go tour", testVisit(0, 180), 1, 60),
        makeEntry("https://www.seriouseats.com/pasta", "Pasta", testVisit(0, 200), 7, 60),
        // The same page on a later day: only its first entry counts.
        makeEntry("https://github.com/rust-lang/rust", "Rust repo", testVisit(1, 0), 50, 5000),
    };
};

// Worked numbers: Rust has 5+3 = 8 visits and 200+100 = 300 s, so 5 min. Go has 4+1 = 5 visits and
// 239+60 = 299 s, which rounds down to 4 min. The sequential pairs match visits at 0, 10, 20, 180
// and 200 minutes: Book→Go is 10 apart and Tour→Pasta is 20 apart, while Go→Tour at 160 is outside
// the 30-minute window. Engagement pairs are ordered by the smaller visit count, 7 before 5, and
// the two pairs tied at 5 stay in pair order.
const QString kSmallGraphMessage =
    "Topic nodes (nodeId: topic [category] | pages, visits, time | top domains):\n"
    "node1: Rust [Technology] | 2 pages, 8 visits, 5 min | doc.rust-lang.org(1) github.com(1)\n   Titles: Rust repo | The Book\n"
    "node2: Go [Technology] | 2 pages, 5 visits, 4 min | github.com(1) go.dev(1)\n   Titles: Go repo | Go tour\n"
    "node3: Cooking [Other] | 1 pages, 7 visits, 1 min | seriouseats.com(1)\n   Titles: Pasta\n\n"
    "Domain overlap signals (same platform = likely same workflow):\n"
    "node1 ↔ node2: github.com\n\n"
    "High-engagement pairs (user repeatedly returned to both topics):\n"
    "node1 (8 visits) ↔ node3 (7 visits)\nnode1 (8 visits) ↔ node2 (5 visits)\nnode2 (5 visits) ↔ node3 (7 visits)\n\n"
    "Sequential browsing pairs (visited within 30 min of each other — weak signal, small weight):\n"
    "node1 ↔ node2 (1x co-visited)\nnode2 ↔ node3 (1x co-visited)";

// Members are built in declaration order, so the support folder and the backend exist before the
// first service is made.
struct Fixture {
    test::TestSupportFolder folder;
    test::TopicGraphBackend stand;
    std::unique_ptr<AITopicService> service;

    Fixture() { service = std::make_unique<AITopicService>(); }
    // Writes a cache file and loads the service again.
    void reloadWith(const QString& file, const QByteArray& bytes) {
        // The old service is destroyed before the file is written, and a new one reads it when
        // constructed. `waitForCaches` makes the test fail if loading does not finish.
        service.reset();
        folder.write(file, bytes);
        service = std::make_unique<AITopicService>();
        QVERIFY(test::waitForCaches(*service));
    }
    // Every edge request gets the same answer, whatever it asks.
    void answerEdges(const QString& content) {
        stand.model.setEdgeScript([content](const StandInTopicModel::Request&) { return std::optional(StandInTopicModel::content(content)); });
    }
    // Blocks until the coroutine ends; nullopt means the resolution gave no result.
    std::optional<QList<TopicNode>> resolve(const QList<TopicNode>& nodes, const QList<HistoryEntry>& entries) {
        return QCoro::waitFor(service->resolveEdges(nodes, entries));
    }
};

// Page-topic cache records: address and topic.
using CachedPages = QList<std::pair<QString, QString>>;

// What the context nodes were when every new node was compared with every cached node: the
// related topics of each new node (the topics cached for its pages' hosts, the cached nodes of its
// category), the cached nodes among them, most visited first, at most fifteen.
QList<TopicNode> contextNodesPairwise(const QList<TopicNode>& newNodes, const QList<TopicNode>& cachedNodes,
                                      const QList<std::pair<QString, QString>>& cachedPages, const QHash<QString, int>& visits) {
    // With nothing cached the new nodes are the whole answer, and that includes an empty list when
    // there are no new nodes.
    if (cachedNodes.isEmpty())
        return newNodes;
    const auto host = [](const QString& url) {
        QString h = QUrl(url).host();
        return h.startsWith("www.") ? h.mid(4) : h;
    };
    // `related` holds topic names, not nodes. A topic named by the page cache that no cached node
    // has, such as "Nowhere", adds nothing. A name shared by two cached nodes brings in both, as
    // in `Yarn|Knitting|Knitting`.
    QSet<QString> related;
    for (const TopicNode& n : newNodes) {
        for (const QString& url : n.urls)
            for (const auto& [page, topic] : cachedPages)
                if (host(page) == host(url))
                    related.insert(topic);
        for (const TopicNode& cached : cachedNodes)
            if (cached.category == n.category)
                related.insert(cached.topic);
    }
    QList<std::pair<int, TopicNode>> candidates;
    for (const TopicNode& cached : cachedNodes) {
        if (!related.contains(cached.topic))
            continue;
        // The score is the sum of the recorded visits of the node's URLs, and unknown URLs count
        // 0.
        int score = 0;
        for (const QString& url : cached.urls)
            score += visits.value(url);
        candidates.append({score, cached});
    }
    // A stable sort keeps cached-list order among equal scores. With 20 unvisited cached nodes the
    // result is C0 to C14 in list order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<TopicNode> chosen = newNodes;
    // The cap of 15 applies only to cached nodes. The new nodes always come first and are never
    // cut, so one new node gives at most 16 entries.
    for (qsizetype i = 0; i < candidates.size() && i < 15; ++i)
        chosen.append(candidates[i].second);
    return chosen;
}

// `count` nodes named prefix0, prefix1, ... in `categories` (by turn), each with pages on a few of
// `hosts` hosts.
QList<TopicNode> generatedNodes(const QString& prefix, int count, const QStringList& categories, int hosts, int seed) {
    QList<TopicNode> nodes;
    for (int i = 0; i < count; ++i) {
        QStringList urls;
        for (int p = 0; p < 1 + (i + seed) % 3; ++p)
            urls.append(QString("https://%1h%2.org/%3/%4").arg(p % 2 ? "www." : "").arg((i * 7 + p * 13 + seed) % hosts).arg(prefix).arg(i));
        nodes.append(node(prefix + QString::number(i), categories[(i + seed) % categories.size()], urls));
    }
    return nodes;
}

// Formats each node as `topic:related,...`, so a node without relations reads `Cooking:`.
QStringList related(const QList<TopicNode>& nodes) {
    QStringList out;
    for (const TopicNode& n : nodes)
        out.append(n.topic + ":" + n.relatedTopics.join(","));
    return out;
}

} // namespace

// Each slot builds its own `Fixture`, so the cache folder and the backend's recorded requests
// start fresh per test.
class TestEdgeResolution : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function, so settings written by one test never reach the next.
    void init() { UserDefaults::useTestStore(); }

    void theRequestCarriesTheNodesAndTheirSignals() {
        Fixture f;
        f.answerEdges("[{\"node\":\"node1\",\"related\":[\"node2\"]}]");
        SmallGraph g;
        // The capture stays empty: a successful resolution logs nothing.
        LogCapture log;
        const auto result = f.resolve(g.nodes, g.entries);
        QVERIFY(log.lines().isEmpty());
        QVERIFY(result);
        // The model named only node1→node2, yet both Rust and Go list each other.
        QCOMPARE(related(*result), QStringList({"Rust:Go", "Go:Rust", "Cooking:"}));
        // Layout fields are cleared in the result while the URLs are carried over unchanged.
        QCOMPARE(result->first().position, QPointF());
        QCOMPARE(result->first().radius, 0.0);
        QCOMPARE(result->first().urls, g.nodes.first().urls);

        // Only one proxy request went out for the whole resolution.
        const auto sent = f.stand.backend.requests("/functions/v1/ai-proxy");
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent[0].header("authorization").startsWith("Bearer ey"));
        const QJsonObject expected{
            {"model", "grok-4-1-fast-non-reasoning"},
            {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", edgeSystemPrompt()}},
                                    QJsonObject{{"role", "user"}, {"content", kSmallGraphMessage}}}},
            {"temperature", 0.1},
            {"max_tokens", 8192},
        };
        // The whole request body is compared: the system prompt, the user message built from the
        // signals, the temperature and the token limit.
        QCOMPARE(sent[0].json(), expected);
        // The raw body is checked as well as the parsed object, so the limit must appear as the
        // integer text 8192.
        QVERIFY(sent[0].body.contains("\"max_tokens\":8192"));
    }

    void sequentialPairs() {
        // Twelve nodes of one page each; the entries visit them in the order given.
        QList<TopicNode> nodes;
        for (int i = 1; i <= 12; ++i)
            nodes.append(node(QString("T%1").arg(i), "Other", {QString("https://t%1.org/").arg(i)}));
        const auto visit = [](int nodeNumber, int seconds) {
            return makeEntry(QString("https://t%1.org/").arg(nodeNumber), "", testVisit(0).addSecs(seconds));
        };
        const QList<HistoryEntry> entries{
            visit(2, 0), visit(10, 1800),     // within the window: node10|node2
            visit(2, 3600), visit(10, 3601),  // and back: the same pair again (node2 → node10 → node2)
            visit(3, 3601 + 1801),            // 1801 s after the previous one: nothing
            visit(3, 3601 + 1900),            // the same node: nothing
        };
        // Node ids follow list order (T2 is node2). The pair key joins the two ids in string
        // order, so node10 comes before node2.
        const EdgeSignals s = EdgeSignals::compute(nodes, entries);
        // Three co-visits: 2→10 after exactly 1800 s counts, so the window includes its end; 10→2
        // after 1800 s and 2→10 after 1 s count too. The gap of 1801 s counts nothing, and neither
        // does the repeated visit to node3.
        QCOMPARE(s.sequentialPairs, (QList<std::pair<QString, int>>{{"node10|node2", 3}}));
        QVERIFY(s.userMessage(nodes).endsWith("node10 ↔ node2 (3x co-visited)"));
        QVERIFY(s.overlapLines.isEmpty());
        // Empty sections are written as `None.` so the message keeps all its headings.
        QVERIFY(s.userMessage(nodes).contains("same workflow):\nNone.\n\n"));
        QVERIFY(s.userMessage(nodes).contains("both topics):\nNone.\n\n"));
    }

    // Nodes get ids node1, node2, ... in the order `add` makes them, with visits 3, 5, 2 and 50.
    // node3, with 2 visits, is left out of every pair.
    void engagementPairsNeedThreeVisitsEachAndKeepTheTenStrongest() {
        QList<TopicNode> nodes;
        QList<HistoryEntry> entries;
        const auto add = [&](qint64 visits) {
            const QString url = QString("https://n%1.org/").arg(nodes.size());
            nodes.append(node(QString("N%1").arg(nodes.size()), "Other", {url}));
            entries.append(makeEntry(url, "", testVisit(int(nodes.size())), visits, 0));
        };
        for (qint64 visits : {3, 5, 2, 50})
            add(visits);
        const auto pairs = [&] {
            QStringList out;
            for (const EngagementPair& p : EdgeSignals::compute(nodes, entries).engagementPairs)
                out.append(QString("%1-%2:%3/%4").arg(p.idA, p.idB).arg(p.visitsA).arg(p.visitsB));
            return out;
        };
        // 3 and 5 qualify, 2 and 50 do not; the larger smaller count first, equal ones in pair order.
        QCOMPARE(pairs(), QStringList({"node2-node4:5/50", "node1-node2:3/5", "node1-node4:3/50"}));

        for (qint64 visits : {4, 6, 7})
            add(visits);
        // Six nodes with three visits or more make fifteen pairs; the ten strongest go.
        const QStringList ten = pairs();
        // The five pairs involving node1 all have a smaller count of 3, while every other pair has
        // at least 4. So the ten kept are exactly the pairs among node2, node4, node5, node6 and
        // node7.
        QCOMPARE(ten.size(), 10);
        QCOMPARE(ten.first(), QString("node4-node7:50/7")); // smaller count 7, before node6-node7
        QVERIFY(!ten.contains("node1-node2:3/5"));
    }

    // The overlap section names every two nodes that share a domain, in pair order, with their
    // shared domains ascending: the same lines as comparing every pair, on a graph whose nodes
    // share one, several or no domains (a node without entries among them).
    void overlapLinesAreThoseOfEveryPairInPairOrder() {
        // Nodes 5, 18 and 31 (i % 13 == 5) get pages but no entries. The reference is built from
        // `s.stats` domains, so it shows what the signal code itself records per node.
        QList<TopicNode> nodes;
        QList<HistoryEntry> entries;
        const QStringList hosts{"b.org", "a.org", "github.com", "z.net", "docs.a.org"};
        for (int i = 0; i < 40; ++i) {
            QStringList urls;
            for (int h = 0; h < hosts.size(); ++h)
                if ((i * 7 + h * 3) % 5 < 2 || (i % 9 == 0 && h == 4)) {
                    const QString url = QString("https://%1/page%2").arg(hosts[h]).arg(i);
                    urls.append(url);
                    if (i % 13 != 5)
                        entries.append(makeEntry(url, "", testVisit(0, i), 1, 10));
                }
            nodes.append(node(QString("T%1").arg(i), "Other", urls));
        }
        const EdgeSignals s = EdgeSignals::compute(nodes, entries);
        QStringList expected;
        for (qsizetype i = 0; i < s.stats.size(); ++i)
            for (qsizetype j = i + 1; j < s.stats.size(); ++j) {
                QStringList shared;
                for (const QString& d : s.stats[i].domains.keys())
                    if (s.stats[j].domains.contains(d))
                        shared.append(d);
                if (!shared.isEmpty())
                    expected.append(s.stats[i].nodeId + " ↔ " + s.stats[j].nodeId + ": " + shared.join(", "));
            }
        // Over 100 lines, with at least one naming several domains, so the comparison is not
        // passed trivially.
        QVERIFY(expected.size() > 100);
        QVERIFY(expected.join('\n').contains(", "));
        QCOMPARE(s.overlapLines.split('\n'), expected);
        // The overlap block sits in the message right between its heading and the next section.
        QVERIFY(s.userMessage(nodes).contains("same workflow):\n" + expected.join('\n') + "\n\nHigh-engagement"));
    }

    void nodeLinesRoundTimeDownAndShowNodesWithoutEntries() {
        const QList<TopicNode> nodes{node("A", "X", {"https://a.org/1", "https://a.org/2", "https://a.org/3", "https://a.org/4"},
                                          {"t1", "t2", "t3", "t4"}),
                                     node("B", "Y", {"https://b.org/"})};
        const QList<HistoryEntry> entries{makeEntry("https://a.org/1", "", testVisit(0), 1, 200),
                                          makeEntry("https://a.org/2", "", testVisit(0), 1, 39)};
        // Worked numbers for A: visits 1+1 = 2 and time 200+39 = 239 s, which rounds down to 3
        // min. Only the two pages with entries count toward `a.org(2)`, and only the first three
        // of four titles are listed.
        const QString message = EdgeSignals::compute(nodes, entries).userMessage(nodes);
        QVERIFY(message.contains("node1: A [X] | 4 pages, 2 visits, 3 min | a.org(2)\n   Titles: t1 | t2 | t3\n"));
        // B has no entries, so it shows zero counts and an empty domain list, and its title falls
        // back to its address.
        QVERIFY(message.contains("node2: B [Y] | 1 pages, 0 visits, 0 min | \n   Titles: https://b.org/\n\n"));
    }

    // An empty `related` column stands for no result at all, while every successful row lists all
    // three nodes.
    void answersBecomeSymmetricRelations_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("related"); // empty: no result
        QTest::newRow("one way becomes both ways") << "[{\"node\":\"node1\",\"related\":[\"node2\"]}]"
                                                   << QStringList{"Rust:Go", "Go:Rust", "Cooking:"};
        // A node may relate to itself, and an id outside node1..node3 is dropped.
        QTest::newRow("itself and an unknown id")
            << "[{\"node\":\"node1\",\"related\":[\"node1\",\"node9\"]}]" << QStringList{"Rust:Rust", "Go:", "Cooking:"};
        QTest::newRow("unknown node skipped whole")
            << "[{\"node\":\"node7\",\"related\":[\"node1\"]},{\"node\":\"node3\",\"related\":[\"node2\",\"node1\"]}]"
            << QStringList{"Rust:Cooking", "Go:Cooking", "Cooking:Go,Rust"};
        QTest::newRow("fenced") << "```json\n[{\"node\":\"node2\",\"related\":[\"node3\"]}]\n```"
                                << QStringList{"Rust:", "Go:Cooking", "Cooking:Go"};
        QTest::newRow("no ids of the request") << "[]" << QStringList{"Rust:", "Go:", "Cooking:"};
        // One element without a usable `related` field discards the whole answer, not just that
        // element.
        QTest::newRow("element without related loses all")
            << "[{\"node\":\"node1\",\"related\":[\"node2\"]},{\"node\":\"node2\"}]" << QStringList();
        QTest::newRow("related null") << "[{\"node\":\"node1\",\"related\":null}]" << QStringList();
        QTest::newRow("not an array") << "{\"node\":\"node1\",\"related\":[]}" << QStringList();
    }
    void answersBecomeSymmetricRelations() {
        QFETCH(QString, answer);
        QFETCH(QStringList, related);
        Fixture f;
        f.answerEdges(answer);
        SmallGraph g;
        const auto result = f.resolve(g.nodes, g.entries);
        // `::related` names the helper function, because the `QFETCH` local of the same name hides
        // it.
        QCOMPARE(result ? ::related(*result) : QStringList(), related);
    }

    void failuresAndTooFewNodesGiveNothing() {
        Fixture f;
        SmallGraph g;
        // With fewer than two nodes nothing is sent to the model, as the zero request count below
        // confirms.
        QVERIFY(!f.resolve(g.nodes.mid(0, 1), g.entries));
        QVERIFY(!f.resolve({}, g.entries));
        QCOMPARE(f.stand.backend.requests("/functions/v1/ai-proxy").size(), 0);

        // Any non-success status, even another 2xx code, yields no result and logs nothing.
        f.stand.model.setEdgeScript([](const StandInTopicModel::Request&) { return std::optional(StandInTopicModel::status(201)); });
        LogCapture log;
        QVERIFY(!f.resolve(g.nodes, g.entries));
        QVERIFY(log.lines().isEmpty());
    }

    // The context nodes are one set whatever the way they are found: the same nodes, in the same
    // order, as comparing every new node with every cached one gave.
    void contextNodesAreTheSameAsComparingEveryPair_data() {
        QTest::addColumn<QList<TopicNode>>("newNodes");
        QTest::addColumn<QList<TopicNode>>("cachedNodes");
        QTest::addColumn<CachedPages>("cachedPages"); // page-topic cache: address, topic
        QTest::addColumn<QString>("expected");
        const QList<TopicNode> cached{
            node("Git", "Tools", {"https://git-scm.com/"}),
            node("Knitting", "Hobby", {"https://ravelry.com/"}),
            node("Python", "Technology", {"https://python.org/"}),
            node("Cooking", "Other", {"https://seriouseats.com/"}),
            node("Baking", "Other", {"https://kingarthur.com/"}),
        };
        const QList<std::pair<QString, QString>> gitPages{{"https://www.github.com/git/git", "Git"}, {"https://github.com/x", "Nowhere"}};
        QTest::newRow("no new node") << QList<TopicNode>{} << cached << gitPages << "";
        QTest::newRow("nothing cached") << QList<TopicNode>{node("Rust", "Technology", {"https://github.com/r"})} << QList<TopicNode>{}
                                        << gitPages << "Rust";
        // Python comes in through the shared category and Git through the host. Python's 10 visits
        // put it ahead of Git's 2.
        QTest::newRow("a host and a category") << QList<TopicNode>{node("Rust", "Technology", {"https://github.com/r"})} << cached
                                               << gitPages << "Rust|Python|Git";
        // Python has 10 visits, Baking 5 and Cooking 0, which sets the order after the new nodes.
        QTest::newRow("categories of several new nodes")
            << QList<TopicNode>{node("Rust", "Technology", {"https://rust-lang.org/"}), node("Pasta", "Other", {"https://a.it/"})}
            << cached << gitPages << "Rust|Pasta|Python|Baking|Cooking";
        QTest::newRow("a topic cached twice, one of them in the category")
            << QList<TopicNode>{node("Yarn", "Hobby", {"https://yarn.org/"})}
            << (cached + QList<TopicNode>{node("Knitting", "Crafts", {"https://knitty.com/"})}) << gitPages << "Yarn|Knitting|Knitting";
        QTest::newRow("a host's topic that no cached node has")
            << QList<TopicNode>{node("Tea", "Food", {"https://github.com/tea"})} << cached << gitPages << "Tea|Git";
        const QStringList categories{"Technology", "Other", "Hobby", "News", "Tools"};
        QList<std::pair<QString, QString>> manyPages;
        for (int i = 0; i < 300; ++i)
            manyPages.append({QString("https://h%1.org/cached/%2").arg(i % 40).arg(i), QString("C%1").arg(i % 90)});
        // The null expected string means only the comparison with the pairwise reference is
        // checked for this row.
        QTest::newRow("generated: 60 new, 200 cached") << generatedNodes("N", 60, categories.mid(0, 2), 50, 1)
                                                       << generatedNodes("C", 200, categories, 40, 3) << manyPages << QString();
    }
    void contextNodesAreTheSameAsComparingEveryPair() {
        QFETCH(QList<TopicNode>, newNodes);
        QFETCH(QList<TopicNode>, cachedNodes);
        QFETCH(CachedPages, cachedPages);
        QFETCH(QString, expected);
        Fixture f;
        QJsonObject urls;
        for (const auto& [page, topic] : cachedPages)
            urls.insert(page, URLTopicResponse{page, topic, {}, "Other", "t"}.toJson());
        // This file stays in the folder, so the second reload below loads it together with the
        // engagement cache.
        f.reloadWith("url_topic_cache_v12.json", json::compact(urls));
        // Visits make the order: a few cached pages visited more than others.
        QHash<QString, int> visits{{"https://python.org/", 10}, {"https://git-scm.com/", 2}, {"https://kingarthur.com/", 5}};
        // Every third generated cached node gets (i*37)%11 extra visits, which gives both ties and
        // distinct scores to order.
        for (qsizetype i = 0; i < cachedNodes.size(); i += 3)
            if (cachedNodes[i].urls.first().contains("/C/"))
                visits[cachedNodes[i].urls.first()] += int((i * 37) % 11);
        QJsonObject engagement;
        for (auto it = visits.constBegin(); it != visits.constEnd(); ++it)
            engagement.insert(it.key(), EngagementRecord{*it, 0}.toJson());
        f.reloadWith("engagement_cache_chrome_v12.json", json::compact(engagement));

        // `domainOverlapSignals` returns the context nodes, described here as a `|`-joined list of
        // topics.
        const QString chosen = test::describeNodes(f.service->domainOverlapSignals(newNodes, cachedNodes));
        QCOMPARE(chosen, test::describeNodes(contextNodesPairwise(newNodes, cachedNodes, cachedPages, visits)));
        if (!expected.isNull())
            QCOMPARE(chosen, expected);
    }

    void contextNodesComeFromHostsAndCategoriesMostVisitedFirst() {
        Fixture f;
        const TopicNode rust = node("Rust", "Technology", {"https://github.com/rust-lang/rust"});
        const QList<TopicNode> cached{
            node("Git", "Tools", {"https://git-scm.com/"}),
            node("Knitting", "Hobby", {"https://ravelry.com/"}),
            node("Python", "Technology", {"https://python.org/"}),
            node("Cooking", "Other", {"https://seriouseats.com/"}),
        };
        // Without cached nodes the new node alone comes back, before any cache file exists.
        QCOMPARE(test::describeNodes(f.service->domainOverlapSignals({rust}, {})), QString("Rust"));

        f.reloadWith("url_topic_cache_v12.json",
                     "{\"https://www.github.com/git/git\":{\"url\":\"u\",\"primaryTopic\":\"Git\",\"category\":\"Tools\",\"title\":\"t\"}}");
        f.reloadWith("engagement_cache_chrome_v12.json",
                     "{\"https://python.org/\":{\"totalVisits\":10,\"totalTimeSecs\":0},"
                     "\"https://git-scm.com/\":{\"totalVisits\":2,\"totalTimeSecs\":0}}");
        QCOMPARE(test::describeNodes(f.service->domainOverlapSignals({rust}, cached)), QString("Rust|Python|Git"));

        QList<TopicNode> many;
        for (int i = 0; i < 20; ++i)
            many.append(node(QString("C%1").arg(i), "Technology", {QString("https://c%1.org/").arg(i)}));
        const QList<TopicNode> chosen = f.service->domainOverlapSignals({rust}, many);
        // All 20 candidates share Rust's category and have no visits, so list order decides: one
        // new node plus C0 to C14.
        QCOMPARE(chosen.size(), 16);
        QCOMPARE(chosen.last().topic, QString("C14"));
    }
};

// A Qt Test entry point that creates no GUI application.
QTEST_GUILESS_MAIN(TestEdgeResolution)
#include "tst_edgeresolution.moc"
