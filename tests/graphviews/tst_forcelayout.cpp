#include "ForceLayoutReference.h"
#include "graphviews/ForceLayout.h"

#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>
#include <cmath>
#include <limits>
#include <numbers>

using namespace cadrix;

namespace {

TopicNode node(const QString& topic, const QString& category, int pages, const QStringList& related = {}) {
    TopicNode n;
    n.id = topic;
    n.topic = topic;
    n.category = category;
    n.relatedTopics = related;
    for (int i = 0; i < pages; ++i)
        n.urls.append(QStringLiteral("https://%1.example/%2").arg(topic.toLower().remove(' ')).arg(i));
    return n;
}

// A graph of `count` nodes in four categories, each linked to the next two.
QList<TopicNode> graph(int count) {
    static const QStringList categories{"Technology", "Finance", "News", "Other"};
    QList<TopicNode> nodes;
    for (int i = 0; i < count; ++i)
        nodes.append(node(QStringLiteral("Topic %1").arg(i), categories[i % 4], 1 + (i * 7) % 11,
                          {QStringLiteral("Topic %1").arg((i + 1) % count), QStringLiteral("Topic %1").arg((i + 2) % count)}));
    return nodes;
}

// A tree of `count` nodes: every node is linked to the one at half its number.
QList<TopicNode> tree(int count) {
    static const QStringList categories{"Technology", "Finance", "News", "Other"};
    QList<TopicNode> nodes;
    for (int i = 0; i < count; ++i)
        nodes.append(node(QStringLiteral("Topic %1").arg(i), categories[i % 4], 1 + (i * 7) % 11,
                          i == 0 ? QStringList() : QStringList{QStringLiteral("Topic %1").arg(i / 2)}));
    return nodes;
}

// `count` nodes in `categories` categories with `edges` connections between pseudo-random pairs
// (some listed by both ends, some naming a node's own topic or no node at all) and 1 to 25 pages.
QList<TopicNode> randomGraph(int count, int edges, int categories) {
    QList<TopicNode> nodes;
    for (int i = 0; i < count; ++i)
        nodes.append(node(QStringLiteral("Topic %1").arg(i), QStringLiteral("Category %1").arg(i % categories),
                          1 + int((quint64(i) * 2654435761u) % 25)));
    quint64 state = 7;
    const auto next = [&state](int bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % quint64(bound));
    };
    for (int e = 0; e < edges; ++e) {
        const int a = next(count);
        const int b = next(count);
        nodes[a].relatedTopics.append(nodes[b].topic);
        if (e % 3 == 0)
            nodes[b].relatedTopics.append(nodes[a].topic);
        if (e % 17 == 0)
            nodes[a].relatedTopics.append(QStringLiteral("No such topic"));
    }
    return nodes;
}

} // namespace

class TestForceLayout : public QObject {
    Q_OBJECT
private slots:
    void emptyOrWithoutWidthComesBackUnchanged_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("width");
        QTest::newRow("no nodes") << 0 << 800.0;
        QTest::newRow("zero width") << 3 << 0.0;
        QTest::newRow("negative width") << 3 << -5.0;
        QTest::newRow("width not a number") << 3 << std::nan("");
        QTest::newRow("width without end") << 3 << std::numeric_limits<double>::infinity();
        QTest::newRow("world too large to measure") << 3 << 1e300;
    }
    void emptyOrWithoutWidthComesBackUnchanged() {
        QFETCH(int, count);
        QFETCH(double, width);
        QList<TopicNode> nodes = graph(count);
        for (TopicNode& n : nodes) {
            n.position = QPointF(7, 9);
            n.radius = 3;
        }
        const QList<TopicNode> laid = computeForceLayout(nodes, width);
        QCOMPARE(laid.size(), nodes.size());
        for (int i = 0; i < laid.size(); ++i) {
            QCOMPARE(laid[i].position, QPointF(7, 9));
            QCOMPARE(laid[i].radius, 3.0);
        }
    }

    void singleNodeTouchesThePaddingCorner() {
        const QList<TopicNode> laid = computeForceLayout({node("Rust", "Technology", 4)}, 800);
        QCOMPARE(laid.first().radius, 22.0);
        QCOMPARE(laid.first().position, QPointF(62, 62));
    }

    void radiiFollowThePageCounts_data() {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QList<double>>("radii");
        QTest::newRow("fewest, halfway, most") << QList<int>{1, 5, 9} << QList<double>{22, 44.3, 58};
        QTest::newRow("all equal") << QList<int>{3, 3, 3} << QList<double>{22, 22, 22};
        QTest::newRow("no pages and some") << QList<int>{0, 2} << QList<double>{22, 58};
    }
    void radiiFollowThePageCounts() {
        QFETCH(QList<int>, pages);
        QFETCH(QList<double>, radii);
        QList<TopicNode> nodes;
        for (int i = 0; i < pages.size(); ++i)
            nodes.append(node(QStringLiteral("T%1").arg(i), "Work", pages[i]));
        const QList<TopicNode> laid = computeForceLayout(nodes, 900);
        for (int i = 0; i < radii.size(); ++i)
            QVERIFY2(std::abs(laid[i].radius - radii[i]) < 0.05, qPrintable(QString::number(laid[i].radius)));
    }

    void sameInputGivesTheSameDrawing() {
        const QList<TopicNode> nodes = graph(24);
        const QList<TopicNode> first = computeForceLayout(nodes, 700);
        const QList<TopicNode> second = computeForceLayout(nodes, 700);
        for (int i = 0; i < nodes.size(); ++i) {
            QCOMPARE(second[i].position, first[i].position);
            QCOMPARE(second[i].radius, first[i].radius);
            QCOMPARE(second[i].id, nodes[i].id);
            QCOMPARE(second[i].urls, nodes[i].urls);
        }
    }

    void categoriesAreSeededInSortedSectors() {
        // "Technology" is listed first but sorts after "Finance": Finance around angle 0 (right of
        // the centre), Technology around π (left), each over ±0.3 × π.
        const QList<TopicNode> nodes{node("A", "Technology", 1), node("B", "Finance", 1), node("C", "Technology", 1),
                                     node("D", "Finance", 1), node("E", "Technology", 1)};
        const QList<QPointF> seeds = forceLayoutSeedPositions(nodes, 400);
        const double side = 2200;
        const double pi = std::numbers::pi;
        QCOMPARE(seeds[1], QPointF(side / 2 + 300 * std::cos(-0.3 * pi), side / 2 + 180 * std::sin(-0.3 * pi)));
        QCOMPARE(seeds[3], QPointF(side / 2 + 300 * std::cos(0.3 * pi), side / 2 + 180 * std::sin(0.3 * pi)));
        // Technology: −0.3π, 0, +0.3π around π, in node order (atan2 wraps past π).
        QVERIFY(std::abs(seeds[0].x() - (1100 + 300 * std::cos(0.7 * pi))) < 1e-9);
        QVERIFY(std::abs(seeds[0].y() - (1100 + 180 * std::sin(0.7 * pi))) < 1e-9);
        QCOMPARE(seeds[2], QPointF(1100 - 300, 1100 + 180 * std::sin(pi)));
        QVERIFY(std::abs(seeds[4].y() - (1100 + 180 * std::sin(1.3 * pi))) < 1e-9);
        // A category of one sits on its base angle; capitals sort before lower case.
        const QList<QPointF> single = forceLayoutSeedPositions({node("X", "other", 1), node("Y", "Other", 1)}, 400);
        QCOMPARE(single[1], QPointF(1400, 1100));
        QVERIFY(std::abs(single[0].x() - 800) < 1e-9);
    }

    void nodesOnTheSameSpotPartSideways() {
        // Two nodes of one category seed at the same x and are flattened onto the same line.
        const QList<TopicNode> laid = computeForceLayout({node("A", "Work", 1), node("B", "Work", 1)}, 760);
        QCOMPARE(laid[0].position.y(), laid[1].position.y());
        QVERIFY(std::abs(laid[0].position.x() - laid[1].position.x()) >= 22 + 22 + 50 - 1e-9);
    }

    void selfEdgesAndUnknownTopicsAreHarmless() {
        QList<TopicNode> nodes = graph(6);
        nodes[2].relatedTopics = {nodes[2].topic, "No such topic"};
        const QList<TopicNode> laid = computeForceLayout(nodes, 600);
        for (const TopicNode& n : laid)
            QVERIFY(std::isfinite(n.position.x()) && std::isfinite(n.position.y()));
        QCOMPARE(laid[2].relatedTopics, nodes[2].relatedTopics);
    }

    // The layout finds the nodes near an edge or a node through a lookup of its own; it must miss
    // none of them, nor change the order in which forces add up: every position is the same, to the
    // last bit, as when every node is tested against every node and every edge.
    void matchesThePlainComputation_data() {
        QTest::addColumn<QList<TopicNode>>("nodes");
        QTest::addColumn<double>("width");
        QTest::newRow("sparse, ten categories") << randomGraph(80, 60, 10) << 900.0;
        QTest::newRow("dense, three categories") << randomGraph(70, 210, 3) << 700.0;
        QTest::newRow("one category, narrow view") << randomGraph(50, 80, 1) << 200.0;
        QTest::newRow("wide view") << randomGraph(60, 90, 5) << 3000.0;
        QTest::newRow("tree crowding the top edge") << tree(45) << 800.0;
        QTest::newRow("chain") << graph(30) << 640.0;
        // Enough edges for the simulation's clearance to be measured in many shares on several threads.
        QTest::newRow("many edges, clearance in shares") << randomGraph(300, 600, 10) << 900.0;
        // So crowded that the pushes of the nodes near the edges are more than one round holds.
        QTest::newRow("crowded, clearance in rounds") << randomGraph(250, 1500, 10) << 100.0;
        // So many nodes on the top edge that the overlap removal cannot look every node's partners up
        // together.
        QTest::newRow("crowd along the top edge") << randomGraph(700, 100, 4) << 100.0;
        QList<TopicNode> equal = randomGraph(40, 50, 2);
        for (TopicNode& n : equal)
            n.urls = QStringList{"https://one.example/"};
        QTest::newRow("all the same size") << equal << 900.0;
    }
    void matchesThePlainComputation() {
        QFETCH(QList<TopicNode>, nodes);
        QFETCH(double, width);
        const QList<TopicNode> fast = computeForceLayout(nodes, width);
        const QList<TopicNode> plain = reference::referenceForceLayout(nodes, width);
        QCOMPARE(fast.size(), plain.size());
        for (int i = 0; i < fast.size(); ++i) {
            QCOMPARE(fast[i].radius, plain[i].radius);
            QVERIFY2(fast[i].position == plain[i].position,
                     qPrintable(QStringLiteral("node %1 at %2, %3 instead of %4, %5")
                                    .arg(i)
                                    .arg(fast[i].position.x(), 0, 'g', 17)
                                    .arg(fast[i].position.y(), 0, 'g', 17)
                                    .arg(plain[i].position.x(), 0, 'g', 17)
                                    .arg(plain[i].position.y(), 0, 'g', 17)));
        }
    }

    // The layout spreads its sums over the threads of the global pool; each node's sum is added up
    // in the same order however many threads there are, so one thread and several give the same
    // drawing, to the last bit.
    void sameDrawingOnOneThreadAndOnSeveral() {
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        const QList<TopicNode> nodes = randomGraph(400, 900, 10);
        pool->setMaxThreadCount(1);
        const QList<TopicNode> alone = computeForceLayout(nodes, 900);
        pool->setMaxThreadCount(6);
        const QList<TopicNode> shared = computeForceLayout(nodes, 900);
        pool->setMaxThreadCount(threads);
        for (int i = 0; i < nodes.size(); ++i)
            QVERIFY2(alone[i].position == shared[i].position, qPrintable(QStringLiteral("node %1").arg(i)));
    }

    // The canvas starts a new layout while the last one still runs (the view changed width): both
    // share the pool's threads and each still gives its own drawing, to the last bit.
    void layoutsAtOnceGiveTheirOwnDrawings() {
        const QList<TopicNode> first = randomGraph(400, 900, 10);
        const QList<TopicNode> second = randomGraph(300, 700, 4);
        const QList<TopicNode> firstAlone = computeForceLayout(first, 900);
        const QList<TopicNode> secondAlone = computeForceLayout(second, 500);
        for (int round = 0; round < 3; ++round) {
            QFuture<QList<TopicNode>> a = QtConcurrent::run([&first] { return computeForceLayout(first, 900); });
            QFuture<QList<TopicNode>> b = QtConcurrent::run([&second] { return computeForceLayout(second, 500); });
            const QList<TopicNode> laidFirst = a.result();
            const QList<TopicNode> laidSecond = b.result();
            for (int i = 0; i < first.size(); ++i)
                QVERIFY2(laidFirst[i].position == firstAlone[i].position, qPrintable(QStringLiteral("first, node %1").arg(i)));
            for (int i = 0; i < second.size(); ++i)
                QVERIFY2(laidSecond[i].position == secondAlone[i].position, qPrintable(QStringLiteral("second, node %1").arg(i)));
        }
    }

    // On a crowded drawing the pushes off edges and the pair moves keep undoing each other; the
    // pushes off edges stop once they no longer settle, so that no circle is left on top of another.
    void crowdedDrawingsEndWithoutOverlappingCircles_data() {
        QTest::addColumn<QList<TopicNode>>("nodes");
        QTest::addColumn<double>("width");
        QTest::newRow("a week of two hundred topics") << randomGraph(200, 400, 10) << 900.0;
        QTest::newRow("dense, three categories") << randomGraph(70, 210, 3) << 700.0;
    }
    void crowdedDrawingsEndWithoutOverlappingCircles() {
        QFETCH(QList<TopicNode>, nodes);
        QFETCH(double, width);
        const QList<TopicNode> laid = computeForceLayout(nodes, width);
        QStringList overlapping;
        for (int i = 0; i < laid.size(); ++i)
            for (int j = i + 1; j < laid.size(); ++j) {
                const QPointF d = laid[i].position - laid[j].position;
                if (std::hypot(d.x(), d.y()) < laid[i].radius + laid[j].radius)
                    overlapping.append(QStringLiteral("%1 and %2").arg(i).arg(j));
            }
        QVERIFY2(overlapping.isEmpty(), qPrintable(overlapping.join(", ")));
    }

    void circlesEndSeparatedAndPinnedToThePadding_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("two") << 2;
        QTest::newRow("twelve") << 12;
        // Forty nodes crowd the top edge: once the pushes off edges stop, the pair moves clear the
        // rest.
        QTest::newRow("forty") << 40;
    }
    void circlesEndSeparatedAndPinnedToThePadding() {
        QFETCH(int, count);
        const QList<TopicNode> laid = computeForceLayout(tree(count), 800);
        double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
        for (int i = 0; i < laid.size(); ++i) {
            const TopicNode& a = laid[i];
            minX = std::min(minX, a.position.x() - a.radius);
            minY = std::min(minY, a.position.y() - a.radius);
            maxX = std::max(maxX, a.position.x() + a.radius);
            maxY = std::max(maxY, a.position.y() + a.radius);
            for (int j = i + 1; j < laid.size(); ++j) {
                const TopicNode& b = laid[j];
                const double d = std::hypot(a.position.x() - b.position.x(), a.position.y() - b.position.y());
                // The last pair moves leave hairs of rounding.
                QVERIFY2(d >= a.radius + b.radius + 50 - 0.5, qPrintable(QStringLiteral("%1 and %2 are %3 apart").arg(i).arg(j).arg(d)));
            }
        }
        QVERIFY(std::abs(minX - 40) < 1e-9);
        QVERIFY(std::abs(minY - 40) < 1e-9);
        // The flattening toward the top makes the drawing wider than tall.
        if (count > 2)
            QVERIFY2(maxX - minX > maxY - minY, qPrintable(QStringLiteral("%1 × %2").arg(maxX - minX).arg(maxY - minY)));
    }
};

QTEST_GUILESS_MAIN(TestForceLayout)
#include "tst_forcelayout.moc"
