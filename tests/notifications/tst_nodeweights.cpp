#include "SuggestionTesting.h"
#include "notifications/InsightService.h"
#include "notifications/NodeWeightScorer.h"
#include "notifications/NotificationTuningConfig.h"
#include "notifications/TodoService.h"
#include "platform/UserDefaults.h"

#include <QtTest>
#include <cmath>

using namespace cadrix;
using Inputs = NodeWeightScorer::Inputs;
using test::makeNode;

namespace {

struct WeightCase {
    TopicNode node;
    Inputs inputs;
    // Expected signals; the windowed term of the to-do scorer, then of the insight scorer.
    double todoWindowed = 0, insightWindowed = 0, depth = 0, connectivity = 0, breadth = 0, velocity = 0;
};

// The argument order is session URLs, same-day URLs, previous-day URLs, per-URL window totals,
// then engagement.
Inputs windows(QSet<QString> session, QSet<QString> sameDay, QSet<QString> prevDay,
               QHash<QString, NodeWeightScorer::WindowTotal> totals, EngagementCache engagement = {}) {
    return Inputs{std::move(session), std::move(sameDay), std::move(prevDay), std::move(totals), std::move(engagement)};
}

// Absolute tolerance of 1e-9, enough for the log2 sums in the expected values.
bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

} // namespace

Q_DECLARE_METATYPE(WeightCase)

class TestNodeWeights : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function; later functions expect default tuning even after 610 and
    // 629 change it.
    void init() { UserDefaults::useTestStore(); }

    void breakdown_data() {
        QTest::addColumn<WeightCase>("c");
        const QString a = "https://a.com/x", b = "https://b.com/y";

        // Connectivity is 0.3 per related topic: three give 0.9, ten give 3.0 and twenty are
        // capped at 3.0.
        QTest::newRow("no urls: only connectivity") << WeightCase{makeNode("n", "T", {}, {"r1", "r2", "r3"}), {}, 0, 0, 0, 0.9, 0, 0};
        // The session bucket wins over same day: 10 visits count once, at the session weight.
        QTest::newRow("session before same day")
            << WeightCase{makeNode("n", "T", {a}), windows({a}, {a}, {}, {{a, {10, 0}}}), 1.0, std::log2(2.0), 0, 0, 0.3, 0};
        // Across the rows, the insight windowed term is log2(1 + the to-do term): 1.0 gives 1, 6.0
        // gives log2(7), and 31.0 gives exactly 5.
        QTest::newRow("same day before previous day")
            << WeightCase{makeNode("n", "T", {a}), windows({}, {a}, {a}, {{a, {10, 0}}}), 1.0, std::log2(2.0), 0, 0, 0.3, 0};
        // A URL that no window set knows counts in the seven-day bucket; minutes add to visits.
        QTest::newRow("unknown url is seven-day")
            << WeightCase{makeNode("n", "T", {a}), windows({}, {}, {}, {{a, {9, 60}}}), 6.0, std::log2(7.0), 0, 0, 0.3, 0};
        QTest::newRow("a url listed twice counts twice")
            << WeightCase{makeNode("n", "T", {a, a}), windows({}, {}, {a}, {{a, {5, 0}}}), 2.0, std::log2(3.0), 0, 0, 0.45, 0};
        QTest::newRow("compressed windowed caps at 5")
            << WeightCase{makeNode("n", "T", {a}), windows({a}, {}, {}, {{a, {310, 0}}}), 31.0, 5.0, 0, 0, 0.3, 0};
        QTest::newRow("window visits without engagement: no velocity")
            << WeightCase{makeNode("n", "T", {a}), windows({a}, {}, {}, {{a, {10, 0}}}), 1.0, 1.0, 0, 0, 0.3, 0};
        QTest::newRow("velocity capped above a ratio of 1")
            << WeightCase{makeNode("n", "T", {a}), windows({}, {}, {}, {{a, {5, 0}}}, {{a, {2, 0}}}), 3.0, 2.0,
                          std::log2(3.0) * 0.15, 0, 0.3, 2.0};
        QTest::newRow("hosts: www differs, unparsable adds none")
            << WeightCase{makeNode("n", "T", {"https://www.x.com/a", "https://x.com/b", "not a url"}), {}, 0, 0, 0, 0, 0.75, 0};
        // Two pages on two hosts, two related topics, ten minutes of engagement on one page.
        QTest::newRow("all signals")
            << WeightCase{makeNode("n", "T", {a, b}, {"r1", "r2"}),
                          windows({a}, {}, {b}, {{a, {3, 120}}, {b, {1, 0}}}, {{a, {10, 600}}}),
                          0.7, std::log2(1.7), 2 * std::log2(11.0) * 0.15, 0.6, 0.6, 0.8};
        // Huge engagement caps depth at 2.0, and twenty related topics cap connectivity at 3.0.
        QTest::newRow("depth and connectivity capped")
            << WeightCase{makeNode("n", "T", {a}, QStringList(20, "r")), windows({}, {}, {}, {}, {{a, {100000, 6e6}}}), 0,
                          0, 2.0, 3.0, 0.3, 0};
    }
    void breakdown() {
        QFETCH(WeightCase, c);
        const NodeWeightBreakdown todo = TodoService::computeNodeWeight(c.node, c.inputs);
        const NodeWeightBreakdown insight = InsightService::computeNodeWeight(c.node, c.inputs);
        QCOMPARE(todo.topic, c.node.topic);
        // QVERIFY2 prints the actual value when the tolerance check fails.
        QVERIFY2(near(todo.windowed, c.todoWindowed), qPrintable(QString::number(todo.windowed)));
        QVERIFY2(near(insight.windowed, c.insightWindowed), qPrintable(QString::number(insight.windowed)));
        for (const NodeWeightBreakdown& b : {todo, insight}) {
            QVERIFY2(near(b.depth, c.depth), qPrintable(QString::number(b.depth)));
            QVERIFY2(near(b.connectivity, c.connectivity), qPrintable(QString::number(b.connectivity)));
            QVERIFY2(near(b.breadth, c.breadth), qPrintable(QString::number(b.breadth)));
            QVERIFY2(near(b.velocity, c.velocity), qPrintable(QString::number(b.velocity)));
        }
    }

    // A tuning change counts from the next scoring on.
    void tuningIsReadAtEachScoring() {
        const TopicNode node = makeNode("n", "T", {}, {"r1", "r2"});
        // Two related topics give 0.6 by default and 2.0 once the multiplier is 1.0, so a changed
        // value counts from the next call on.
        QVERIFY(near(InsightService::computeNodeWeight(node, {}).connectivity, 0.6));
        NotificationTuningConfig::shared().setValue(NotificationTuningConfig::connectivityMultiplier, 1.0);
        QVERIFY(near(InsightService::computeNodeWeight(node, {}).connectivity, 2.0));
    }

    // Equal to the threshold passes, below and not-a-number fail; order stays the input order.
    void weightFilter() {
        const QString a = "https://a.com/";
        const QList<TopicNode> nodes{
            makeNode("ten", "Ten", {}, QStringList(10, "r")),  // 3.0: equal passes
            makeNode("nine", "Nine", {}, QStringList(9, "r")), // 2.7
            makeNode("nan", "NaN", {a}, QStringList(10, "r")),
            makeNode("more", "More", {"https://m.com/"}, QStringList(10, "r")),
        };
        // Engagement minutes of NaN make the "nan" node's weight NaN, which fails the threshold.
        const Inputs inputs = windows({}, {}, {}, {}, {{a, {1, std::nan("")}}});
        QStringList kept;
        for (const auto& [node, breakdown] : InsightService::weightedNodes(nodes, inputs))
            kept << node.id;
        // "more" scores 3.0 plus 0.3 breadth and passes; "nine" at 2.7 falls below.
        QCOMPARE(kept, QStringList({"ten", "more"}));

        NotificationTuningConfig::shared().setValue(NotificationTuningConfig::nodeWeightThreshold, 2.65);
        kept.clear();
        for (const auto& [node, weight] : TodoService::sortNodesByWeight(nodes, inputs))
            kept << node.id;
        // With the threshold at 2.65, "nine" passes too; the list is heaviest first: 3.3, 3.0,
        // 2.7.
        QCOMPARE(kept, QStringList({"more", "ten", "nine"}));
    }

    // Heaviest first; equal weights keep the graph's order (both generators).
    void stableOrder() {
        const QList<TopicNode> nodes{
            makeNode("a", "A", {}, QStringList(10, "r")),
            makeNode("b", "B", {}, QStringList(10, "r")),
            makeNode("c", "C", {"https://c.com/"}, QStringList(10, "r")),
            makeNode("d", "D", {}, QStringList(10, "r")),
        };
        QList<NodeWeightScorer::WeightedNode> weighted = InsightService::weightedNodes(nodes, {});
        InsightService::sortWeightedNodes(weighted);
        QStringList order;
        for (const auto& [node, breakdown] : weighted)
            order << node.id;
        // c is heavier because of its URL; a, b and d tie and keep their input order.
        QCOMPARE(order, QStringList({"c", "a", "b", "d"}));

        order.clear();
        for (const auto& [node, weight] : TodoService::sortNodesByWeight(nodes, {}))
            order << node.id;
        QCOMPARE(order, QStringList({"c", "a", "b", "d"}));
    }

    // Sign-in topics are never described, however heavy.
    void signInTopicsLeftOut() {
        QStringList kept;
        const QList<TopicNode> nodes{
            makeNode("1", "Lasso regression", {}, QStringList(20, "r")),
            makeNode("2", "Identity Verification", {}, QStringList(20, "r")),
            makeNode("3", "Rust async", {}, QStringList(20, "r")),
        };
        // All three weigh the same, yet only "3" is kept.
        for (const auto& [node, weight] : TodoService::sortNodesByWeight(nodes, {}))
            kept << node.id;
        QCOMPARE(kept, QStringList({"3"}));
    }
};

QTEST_GUILESS_MAIN(TestNodeWeights)
#include "tst_nodeweights.moc"
