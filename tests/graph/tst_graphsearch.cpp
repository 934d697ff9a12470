#include "FreedMemoryWatch.h"
#include "StandInGraphSearchModel.h"
#include "TopicGraphTesting.h"
#include "graph/TopicPrompts.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "graph/AIGraphSearchService.h"

#include <QtTest>

using namespace cadrix;
using test::HttpAnswer;
using test::HttpRequestRecord;

namespace {

// Every topic search goes to this path; sent() counts the requests recorded under it.
const QString kProxy = "/functions/v1/ai-proxy";

TopicNode node(const QString& id, const QString& topic, const QString& category = "Technology",
               const QStringList& titles = {}) {
    TopicNode n;
    n.id = id;
    n.topic = topic;
    n.category = category;
    n.titles = titles;
    return n;
}

// The constructor and destructor both clear the cache, so a test starts and ends with an empty
// shared cache, even when a QCOMPARE returns early.
struct Fixture {
    Fixture() { AIGraphSearchService::shared().clearCache(); }
    ~Fixture() { AIGraphSearchService::shared().clearCache(); }

    test::TopicGraphBackend stand;
    // This member is built from stand.backend, so it must stay declared after stand, which is
    // constructed first.
    test::StandInGraphSearchModel model{stand.backend};

    void answerWith(const QString& content, int status = 200) {
        // The script ignores the request, so every later search gets the same content and status
        // until the script is replaced.
        model.setScript([content, status](const test::StandInGraphSearchModel::Request&) -> std::optional<HttpAnswer> {
            HttpAnswer answer = HttpAnswer::json(test::StandInBackend::chatCompletion(content), status);
            return answer;
        });
    }
    QStringList search(const QString& query, const QList<TopicNode>& nodes) {
        return QCoro::waitFor(AIGraphSearchService::shared().searchTopics(query, nodes));
    }
    qsizetype sent() const { return stand.backend.requests(kProxy).size(); }
};

// The ids differ from the topic names, so the tests can tell that ids, not names, are returned.
const QList<TopicNode> kNodes{node("rust", "Rust"), node("ml", "Machine Learning", "Education"),
                              node("saas", "SaaS Disruption", "Finance")};

} // namespace

class TestGraphSearch : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so stored settings never leak between tests.
    void init() { UserDefaults::useTestStore(); }

    void theRequestCarriesTheExactBody() {
        Fixture f;
        f.answerWith("[\"Rust\"]");
        // This title is 90 characters long, and the expected text keeps only its first 70.
        const QString longTitle(90, QLatin1Char('x'));
        const QList<TopicNode> nodes{
            node("a", "Rust", "Technology", {"", "The Book", longTitle, "Ownership", "Fourth"}),
            node("b", "Cooking", "Other", {"", ""}),
        };
        QCOMPARE(f.search("  Borrow Checker\t", nodes), QStringList{"a"});

        const auto sent = f.stand.backend.requests(kProxy);
        QCOMPARE(sent.size(), 1);
        // The query is trimmed and lowercased. Empty titles are skipped, and at most three titles
        // are kept, so "Fourth" is dropped. A node with no non-empty title has no third column.
        // The lines are joined without a trailing newline.
        const QString userText = "Query: \"borrow checker\"\n\nTopics (name | category | sample titles):\n"
                                 "Rust | Technology | The Book, " + QString(70, QLatin1Char('x')) + ", Ownership\n"
                                 "Cooking | Other";
        const QJsonObject expected{
            {"model", "grok-4-1-fast-non-reasoning"},
            {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", graphSearchSystemPrompt()}},
                                    QJsonObject{{"role", "user"}, {"content", userText}}}},
            {"temperature", 0.0},
        };
        QCOMPARE(sent[0].json(), expected);
        // Only the scheme and the start of the token are checked, not the token itself.
        QVERIFY(sent[0].header("authorization").startsWith("Bearer ey"));

        // The byte count pins the whole prompt, so any edit to its text fails here, even one that
        // the three checks below would miss.
        QCOMPARE(graphSearchSystemPrompt().toUtf8().size(), 467);
        QVERIFY(graphSearchSystemPrompt().startsWith("You are a semantic search assistant for a personal knowledge graph"));
        QVERIFY(graphSearchSystemPrompt().contains("sample page titles\n\nReturn ONLY a JSON array"));
        QVERIFY(graphSearchSystemPrompt().endsWith("Example: [\"Machine Learning\", \"SaaS Disruption\"]"));
    }

    void namesMapToNodesInThreePasses_data() {
        QTest::addColumn<QList<TopicNode>>("nodes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("ids");
        // The first pass looks for an exact topic across all nodes, the second for a
        // case-insensitive match, and the third for a name that contains a node's topic. The third
        // pass is case-sensitive and takes the first node in list order, which is why "Machine"
        // finds nothing.
        const QList<TopicNode> nodes{node("1", "Rust"), node("2", "rust"), node("3", "Machine Learning"), node("4", "Go")};
        QTest::newRow("exact match beats an earlier case-insensitive one") << nodes << QStringList{"rust"} << QStringList{"2"};
        QTest::newRow("case differs only") << nodes << QStringList{"MACHINE LEARNING"} << QStringList{"3"};
        QTest::newRow("name adds words to a topic") << nodes << QStringList{"Applied Machine Learning 101"} << QStringList{"3"};
        QTest::newRow("shortened topic finds nothing") << nodes << QStringList{"Machine"} << QStringList{};
        QTest::newRow("substring is case-sensitive, first in list order")
            << nodes << QStringList{"Rust and Go"} << QStringList{"1"};
        QTest::newRow("answer order kept, unknown dropped, repeats kept")
            << nodes << QStringList{"Go", "Nothing", "Rust", "Go"} << QStringList{"4", "1", "4"};
        // "Rust" matches exactly and takes a, the first of a and c. "RUst" has no exact match, so
        // the case-insensitive pass takes a, the first in list order. "rust" matches d exactly.
        const QList<TopicNode> twice{node("a", "Rust"), node("b", "RUST"), node("c", "Rust"), node("d", "rust")};
        QTest::newRow("the first node of a repeated topic wins, exact and in any case")
            << twice << QStringList{"Rust", "RUst", "rust"} << QStringList{"a", "a", "d"};
        // Six names give six ids, so the result is not capped below six.
        QList<TopicNode> six;
        QStringList sixNames, sixIds;
        for (int i = 0; i < 6; ++i) {
            six.append(node(QString::number(i), QStringLiteral("Topic %1").arg(i)));
            sixNames.append(QStringLiteral("Topic %1").arg(i));
            sixIds.append(QString::number(i));
        }
        QTest::newRow("six names give six ids") << six << sixNames << sixIds;
    }
    void namesMapToNodesInThreePasses() {
        QFETCH(QList<TopicNode>, nodes);
        QFETCH(QStringList, names);
        QFETCH(QStringList, ids);
        QCOMPARE(AIGraphSearchService::mapToNodeIds(names, nodes), ids);
    }

    void answersAreDecodedAndMapped_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("plain array") << "[\"SaaS Disruption\", \"Rust\"]" << QStringList{"saas", "rust"};
        QTest::newRow("fenced with json") << "```json\n[\"machine learning\"]\n```" << QStringList{"ml"};
        QTest::newRow("empty array") << "[]" << QStringList{};
    }
    void answersAreDecodedAndMapped() {
        QFETCH(QString, content);
        QFETCH(QStringList, ids);
        Fixture f;
        f.answerWith(content);
        QCOMPARE(f.search("anything", kNodes), ids);
        // A real answer, also an empty one, is remembered: the same query asks nothing more.
        QCOMPARE(f.search(" ANYTHING ", kNodes), ids);
        QCOMPARE(f.sent(), 1);
        // The cache key is the trimmed, lowercased query, so " ANYTHING " was served from the
        // "anything" entry.
        QCOMPARE(AIGraphSearchService::shared().cache().value("anything"), ids);
    }

    void nothingIsAskedWithoutNodesOrQuery() {
        Fixture f;
        f.answerWith("[\"Rust\"]");
        QCOMPARE(f.search("rust", kNodes), QStringList{"rust"});
        QCOMPARE(f.search("rust", {}), QStringList{}); // even for a remembered query
        QCOMPARE(f.search("", kNodes), QStringList{});
        // A query of only spaces and tabs counts as empty and sends nothing.
        QCOMPARE(f.search(" \t ", kNodes), QStringList{});
        QCOMPARE(f.sent(), 1);
    }

    void lineBreaksAreNotTrimmed() {
        Fixture f;
        f.answerWith("[\"Rust\"]");
        f.search("rust", kNodes);
        f.search("rust\n", kNodes);
        QCOMPARE(f.sent(), 2);
        // A newline is not trimmed, so "rust\n" is a different key and needs its own request.
        QVERIFY(AIGraphSearchService::shared().cache().contains("rust\n"));
    }

    // A failure leaves one line saying why, and is not remembered.
    void failuresAreNotRemembered_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        // Non-JSON text, an object and an array of non-strings all give this same line.
        const QString undecodable = "[AIGraphSearchService] Topic search answer could not be decoded";
        QTest::newRow("server error") << "[\"Rust\"]" << 500 << "[AIGraphSearchService] Topic search request failed: status 500";
        QTest::newRow("not JSON") << "Rust, Go" << 200 << undecodable;
        QTest::newRow("an object") << "{\"topics\":[\"Rust\"]}" << 200 << undecodable;
        QTest::newRow("array of numbers") << "[1, 2]" << 200 << undecodable;
    }
    void failuresAreNotRemembered() {
        QFETCH(QString, content);
        QFETCH(int, status);
        QFETCH(QString, line);
        Fixture f;
        f.answerWith(content, status);
        LogCapture log;
        QCOMPARE(f.search("rust", kNodes), QStringList{});
        // Exactly one line with the service prefix is logged for each failure.
        QCOMPARE(log.lines().filter("[AIGraphSearchService]"), QStringList{line});
        QVERIFY(!AIGraphSearchService::shared().cache().contains("rust"));
        // Once the model answers again, the same query finds its node.
        f.answerWith("[\"Rust\"]");
        QCOMPARE(f.search("rust", kNodes), QStringList{"rust"});
        // The first request failed and the second succeeded; neither result came from the cache.
        QCOMPARE(f.sent(), 2);
    }

    void aDeadBackendGivesNothing() {
        Fixture f;
        f.stand.backend.setRouteOverride(kProxy, [](const HttpRequestRecord&) {
            HttpAnswer answer;
            answer.dropConnection = true;
            return std::optional<HttpAnswer>(answer);
        });
        LogCapture log;
        QCOMPARE(f.search("rust", kNodes), QStringList{});
        // Only the prefix is checked, since the transport's own error text follows it.
        QCOMPARE(log.lines().filter("[AIGraphSearchService] Topic search request failed: transport failed: ").size(), 1);
        QVERIFY(AIGraphSearchService::shared().cache().isEmpty());
    }

    void clearingForgetsAnswersAndOnesStillOnTheirWay() {
        Fixture f;
        f.answerWith("[\"Rust\"]");
        f.search("rust", kNodes);
        AIGraphSearchService::shared().clearCache();
        QVERIFY(AIGraphSearchService::shared().cache().isEmpty());

        // An answer for the old graph that lands after the cache was emptied is returned to its
        // caller but not remembered for the new graph.
        f.model.setScript([](const test::StandInGraphSearchModel::Request&) -> std::optional<HttpAnswer> {
            HttpAnswer answer = HttpAnswer::json(test::StandInBackend::chatCompletion("[\"Rust\"]"));
            answer.delay = std::chrono::milliseconds(150);
            return answer;
        });
        QCoro::Task<QStringList> pending = AIGraphSearchService::shared().searchTopics("go", kNodes);
        // The count includes the first search, so reaching two means the "go" request is in flight
        // when the cache is cleared.
        QTRY_COMPARE(f.model.requests().size(), 2);
        AIGraphSearchService::shared().clearCache();
        // The model answers "Rust" whatever the query is, so the pending "go" search still
        // resolves to the rust id.
        QCOMPARE(QCoro::waitFor(std::move(pending)), QStringList{"rust"});
        QVERIFY(AIGraphSearchService::shared().cache().isEmpty());
    }

    // A service that goes while its search waits for the model (a view's services at the end of
    // its life) is not touched when the answer comes: the caller gets nothing.
    void aServiceGoneWhileItsSearchWaitsIsNotTouched() {
        Fixture f;
        f.model.setScript([](const test::StandInGraphSearchModel::Request&) -> std::optional<HttpAnswer> {
            HttpAnswer answer = HttpAnswer::json(test::StandInBackend::chatCompletion("[\"Rust\"]"));
            answer.delay = std::chrono::milliseconds(150);
            return answer;
        });
        // The watch is created before the service, so it is in place when the service is deleted
        // below.
        test::FreedMemoryWatch watch;
        // A separate instance, not the shared one, so it can be deleted while its request is
        // pending.
        auto* service = new AIGraphSearchService;
        QCoro::Task<QStringList> pending = service->searchTopics("rust", kNodes);
        // This waits until the request reaches the model, so the delete happens during the 150 ms
        // delay.
        QTRY_COMPARE(f.model.requests().size(), 1);
        delete service;
        QCOMPARE(QCoro::waitFor(std::move(pending)), QStringList());
    }
};

// Runs the tests without a GUI but with the event loop that QTRY_COMPARE and the coroutines need.
QTEST_GUILESS_MAIN(TestGraphSearch)
#include "tst_graphsearch.moc"
