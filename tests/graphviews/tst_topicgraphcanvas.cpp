#include "TestClock.h"
#include "graphviews/TopicGraphCanvas.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {

TopicNode node(const QString& topic, const QStringList& related = {}, int pages = 1, const QString& category = "Technology") {
    TopicNode n;
    n.id = topic;
    n.topic = topic;
    n.category = category;
    n.relatedTopics = related;
    for (int i = 0; i < pages; ++i)
        n.urls.append(QStringLiteral("https://example.com/%1/%2").arg(topic).arg(i));
    return n;
}

// 45 nodes whose related topics make 120 distinct pairs.
QList<TopicNode> fortyFive() {
    QList<TopicNode> nodes;
    const auto name = [](int i) { return QStringLiteral("T%1").arg(i % 45); };
    for (int i = 0; i < 45; ++i) {
        QStringList related{name(i + 1), name(i + 2)};
        if (i < 30)
            related.append(name(i + 3));
        nodes.append(node(name(i), related));
    }
    return nodes;
}

TopicNode placed(double x, double y, double r) {
    TopicNode n = node(QStringLiteral("%1,%2").arg(x).arg(y));
    n.position = QPointF(x, y);
    n.radius = r;
    return n;
}

// Whether a node's whole circle lies in a view of `size` at the zoom and pan.
bool shownAt(const TopicNode& n, double zoom, const QPointF& pan, const QSizeF& size) {
    const QPointF c = n.position * zoom + pan;
    const double r = n.radius * zoom;
    return QRectF(QPointF(), size).contains(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
}

// How many of the others (all of `focus` but the first) show at the zoom and pan.
int othersShown(const QList<TopicNode>& focus, double zoom, const QPointF& pan, const QSizeF& size) {
    return int(std::count_if(focus.cbegin() + 1, focus.cend(), [&](const TopicNode& n) { return shownAt(n, zoom, pan, size); }));
}

// The most of the others any pan shows while the first node shows, found by trying every pan at
// which some circle touches an edge of the view.
int mostOthersShown(const QList<TopicNode>& focus, double zoom, const QSizeF& size) {
    QList<double> xs, ys;
    for (const TopicNode& n : focus) {
        const double r = n.radius * zoom;
        xs << r - n.position.x() * zoom << size.width() - r - n.position.x() * zoom;
        ys << r - n.position.y() * zoom << size.height() - r - n.position.y() * zoom;
    }
    int best = -1;
    for (const double x : xs)
        for (const double y : ys)
            if (shownAt(focus.first(), zoom, {x, y}, size))
                best = std::max(best, othersShown(focus, zoom, {x, y}, size));
    return best;
}

// A node with many neighbours, most of them on one side of it: `count` neighbours spread over a
// wide area to the right of and below the node, a few to its left.
QList<TopicNode> lopsidedHub(int count) {
    QList<TopicNode> focus{placed(0, 0, 40)};
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 10000) / 10000.0;
    };
    for (int i = 0; i < count; ++i) {
        const bool left = i % 7 == 0;
        const double x = left ? -2400 * next() : 3600 * next() - 300;
        const double y = left ? 1200 * next() - 600 : 2400 * next() - 400;
        focus.append(placed(x, y, 22 + 20 * next()));
    }
    return focus;
}

struct Canvas {
    test::TestClock clock;
    TopicGraphCanvas canvas{clock};

    // Shows `nodes` in a view of the size and waits until every node (and edge) is revealed.
    void show(const QList<TopicNode>& nodes, bool edges = true, QSizeF size = {800, 600}) {
        canvas.setNodes(nodes);
        canvas.setEdgesReady(edges);
        canvas.handleAppear(size);
        settle();
    }
    void settle() {
        QTRY_VERIFY(!canvas.laid().isEmpty() && canvas.visibleNodeCount() == canvas.laid().size() &&
                    canvas.visibleEdgeCount() == (canvas.edgesReady() ? canvas.edgeSegments().size() : 0));
        QTRY_COMPARE(canvas.displayZoom(), canvas.zoom());
    }
    QPointF viewPointOf(const QString& id) const {
        for (const TopicNode& n : canvas.laid())
            if (n.id == id)
                return n.position * canvas.displayZoom() + canvas.displayPan();
        return {};
    }
};

} // namespace

class TestTopicGraphCanvas : public QObject {
    Q_OBJECT
private slots:
    void revealsNodesThenEdgesInChunks() {
        Canvas c;
        QList<int> nodeSteps, edgeSteps;
        QObject::connect(&c.canvas, &TopicGraphCanvas::changed, [&] {
            if (nodeSteps.value(nodeSteps.size() - 1, -1) != c.canvas.visibleNodeCount())
                nodeSteps.append(c.canvas.visibleNodeCount());
            if (edgeSteps.value(edgeSteps.size() - 1, -1) != c.canvas.visibleEdgeCount())
                edgeSteps.append(c.canvas.visibleEdgeCount());
        });
        QSignalSpy first(&c.canvas, &TopicGraphCanvas::firstChunkRendered);
        c.show(fortyFive());
        QCOMPARE(c.canvas.edgeSegments().size(), 120);
        nodeSteps.removeAll(0);
        edgeSteps.removeAll(0);
        QCOMPARE(nodeSteps, (QList<int>{20, 40, 45}));
        QCOMPARE(edgeSteps, (QList<int>{50, 100, 120}));
        QCOMPARE(first.size(), 1);
    }

    void edgesWaitUntilTheyAreReady() {
        Canvas c;
        c.show(fortyFive(), false);
        QCOMPARE(c.canvas.visibleEdgeCount(), 0);
        const int layouts = c.canvas.layoutCount();
        QSignalSpy first(&c.canvas, &TopicGraphCanvas::firstChunkRendered);
        c.canvas.setEdgesReady(true);
        QCOMPARE(c.canvas.layoutCount(), layouts + 1);
        c.settle();
        QCOMPARE(c.canvas.visibleEdgeCount(), 120);
        QCOMPARE(first.size(), 1);
        c.canvas.setEdgesReady(false);
        QCOMPARE(c.canvas.layoutCount(), layouts + 1);
    }

    void onlyNewIdsOrConnectionsLayOutAgain() {
        Canvas c;
        QList<TopicNode> nodes = fortyFive();
        c.show(nodes);
        const int layouts = c.canvas.layoutCount();
        nodes[3].urls.append("https://example.com/more");
        nodes[4].category = "Finance";
        c.canvas.setNodes(nodes);
        QCOMPARE(c.canvas.layoutCount(), layouts);
        nodes[5].relatedTopics.append("T20");
        c.canvas.setNodes(nodes);
        QCOMPARE(c.canvas.layoutCount(), layouts + 1);
        // Height alone, or a width change of a point, keeps the layout.
        c.settle();
        c.canvas.handleSizeChange({800, 500});
        c.canvas.handleSizeChange({801, 500});
        QCOMPARE(c.canvas.layoutCount(), layouts + 1);
        c.canvas.handleSizeChange({900, 500});
        QCOMPARE(c.canvas.layoutCount(), layouts + 2);
        // Widths whose world is the smallest one give the same drawing: no layout again.
        c.settle();
        c.canvas.handleSizeChange({440, 500});
        QCOMPARE(c.canvas.layoutCount(), layouts + 3);
        c.settle();
        c.canvas.handleSizeChange({100, 500});
        c.canvas.handleSizeChange({600, 500});
        QCOMPARE(c.canvas.layoutCount(), layouts + 3);
    }

    // Layouts run on a worker; when the nodes change while one runs, its result must not replace
    // the newer one's, whichever finishes last.
    void aNewerLayoutSupersedesAnOlderOne() {
        Canvas c;
        c.show(fortyFive());
        QList<TopicNode> many;
        for (int i = 0; i < 250; ++i)
            many.append(node(QStringLiteral("M%1").arg(i), {QStringLiteral("M%1").arg((i * 7 + 3) % 250)}, 1 + i % 9));
        c.canvas.setNodes(many);
        const QList<TopicNode> few{node("A", {"B"}), node("B", {"C"}), node("C")};
        c.canvas.setNodes(few);
        QThreadPool::globalInstance()->waitForDone();
        QTRY_COMPARE(c.canvas.laid().size(), few.size());
        // Whatever the finished layouts still had to deliver has been delivered.
        QTest::qWait(100);
        QCOMPARE(c.canvas.laid().size(), few.size());
        QCOMPARE(c.canvas.laid().first().id, QStringLiteral("A"));
    }

    void fitKeepsItsZoomLimits_data() {
        QTest::addColumn<QList<TopicNode>>("nodes");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("zoom");
        QTest::newRow("single node caps at 1.8") << QList<TopicNode>{placed(100, 100, 22)} << QSizeF(800, 600) << 1.8;
        QTest::newRow("single node in a narrow view") << QList<TopicNode>{placed(100, 100, 22)} << QSizeF(100, 600) << 100.0 / 124;
        QTest::newRow("two nodes cap at 2.5") << QList<TopicNode>{placed(100, 100, 22), placed(160, 100, 22)} << QSizeF(800, 600) << 2.5;
        QTest::newRow("huge graph stops at 0.25")
            << QList<TopicNode>{placed(0, 0, 22), placed(20000, 0, 22)} << QSizeF(800, 600) << 0.25;
        QTest::newRow("empty list") << QList<TopicNode>{} << QSizeF(800, 600) << 1.0;
        QTest::newRow("no size") << QList<TopicNode>{placed(0, 0, 22)} << QSizeF(0, 600) << 1.0;
    }
    void fitKeepsItsZoomLimits() {
        QFETCH(QList<TopicNode>, nodes);
        QFETCH(QSizeF, size);
        QFETCH(double, zoom);
        const TopicGraphCanvas::Fit fit = TopicGraphCanvas::fitToView(nodes, 40, size);
        QVERIFY2(std::abs(fit.zoom - zoom) < 1e-9, qPrintable(QString::number(fit.zoom)));
        if (!nodes.isEmpty() && size.width() > 0) {
            // The bounding box's centre sits at the view's centre.
            const QPointF centre = nodes.size() == 1 ? nodes[0].position : (nodes[0].position + nodes[1].position) / 2;
            QCOMPARE(centre * fit.zoom + fit.offset, QPointF(size.width() / 2, size.height() / 2));
        } else {
            QCOMPARE(fit.offset, QPointF());
        }
    }

    // When a node and its related nodes cannot all be shown, the node itself stays in view, centred.
    void theFocusKeepsTheSelectedNodeInView_data() {
        QTest::addColumn<QList<TopicNode>>("focus");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("fitsAll");
        QTest::newRow("a set that fits is centred as a whole")
            << QList<TopicNode>{placed(100, 100, 30), placed(400, 100, 30), placed(250, 300, 30)} << QSizeF(800, 600) << true;
        QTest::newRow("a lone node is centred") << QList<TopicNode>{placed(900, 40, 30)} << QSizeF(440, 240) << true;
        // The box's centre lies far left of the selected node: centring it would leave the node out.
        QTest::newRow("a set too wide for the view")
            << QList<TopicNode>{placed(1500, 400, 40), placed(-2500, 420, 30), placed(1300, 500, 30), placed(1600, 380, 30)}
            << QSizeF(440, 240) << false;
        QTest::newRow("a set too tall for the view")
            << QList<TopicNode>{placed(200, 2000, 40), placed(250, 100, 30), placed(180, 2100, 30)} << QSizeF(440, 240) << false;
    }
    void theFocusKeepsTheSelectedNodeInView() {
        QFETCH(QList<TopicNode>, focus);
        QFETCH(QSizeF, size);
        QFETCH(bool, fitsAll);
        const TopicGraphCanvas::Fit fit = TopicGraphCanvas::focusFit(focus, 64, size);
        const TopicGraphCanvas::Fit whole = TopicGraphCanvas::fitToView(focus, 64, size);
        const QRectF view(QPointF(), size);
        const auto shownIn = [&](const TopicGraphCanvas::Fit& f, const TopicNode& n) {
            const QPointF c = n.position * f.zoom + f.offset;
            const double r = n.radius * f.zoom;
            return view.contains(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
        };
        const auto shown = [&](const TopicNode& n) { return shownIn(fit, n); };
        if (fitsAll) {
            QCOMPARE(fit.zoom, whole.zoom);
            QCOMPARE(fit.offset, whole.offset);
            for (const TopicNode& n : focus)
                QVERIFY(shown(n));
            return;
        }
        QVERIFY(!shownIn(whole, focus.first())); // what centring the whole set would do
        QCOMPARE(fit.zoom, 0.25); // as far out as a fit goes, to show the most of the others
        QVERIFY(shown(focus.first()));
        QVERIFY(shown(focus[2])); // a near neighbour is in view, the far one is not
        QVERIFY(!shown(focus[1]));
    }

    // A node with more neighbours than the view holds: of all the views that keep the node in
    // sight, the one showing the most neighbours, whatever the canvas's height (an open panel leaves
    // it low).
    void theFocusShowsTheMostNeighbours_data() {
        QTest::addColumn<double>("height");
        for (const double height : {150.0, 240.0, 400.0, 700.0})
            QTest::addRow("%g high", height) << height;
    }
    void theFocusShowsTheMostNeighbours() {
        QFETCH(double, height);
        const QList<TopicNode> focus = lopsidedHub(90);
        const QSizeF size(700, height);
        const TopicGraphCanvas::Fit fit = TopicGraphCanvas::focusFit(focus, 64, size);
        QCOMPARE(fit.zoom, 0.25);
        QVERIFY(shownAt(focus.first(), fit.zoom, fit.offset, size));
        const int shown = othersShown(focus, fit.zoom, fit.offset, size);
        QCOMPARE(shown, mostOthersShown(focus, fit.zoom, size));
        // More than the view centred on the node shows.
        const QPointF centred = QPointF(size.width() / 2, size.height() / 2) - focus.first().position * fit.zoom;
        QVERIFY2(shown > othersShown(focus, fit.zoom, centred, size),
                 qPrintable(QStringLiteral("%1 vs %2").arg(shown).arg(othersShown(focus, fit.zoom, centred, size))));
    }

    // Selecting a node whose related nodes do not fit the low view under an open panel.
    void aSelectedNodeStaysInViewWhenItsFocusCannotFit() {
        Canvas c;
        QList<TopicNode> nodes = fortyFive();
        nodes[0].relatedTopics = {"T10", "T20", "T30", "T40", "T5", "T15", "T25", "T35"};
        c.show(nodes, true, {440, 120});
        c.canvas.setSelectedNode(c.canvas.laid().first());
        QCOMPARE(c.canvas.zoom(), 0.25);
        QTRY_COMPARE(c.canvas.displayPan(), c.canvas.panOffset());
        const QList<TopicNode> focus = c.canvas.focusNodes(c.canvas.laid().first());
        QVERIFY(shownAt(focus.first(), 0.25, c.canvas.panOffset(), {440, 120}));
        QCOMPARE(othersShown(focus, 0.25, c.canvas.panOffset(), {440, 120}), mostOthersShown(focus, 0.25, {440, 120}));
    }

    // The panel closes (the selection first, then the view grows back to its height): the whole graph
    // is fitted to the new height, not left where it was fitted to the low one.
    void aViewThatGrowsAfterTheSelectionClosesStaysCentred() {
        Canvas c;
        c.show(fortyFive(), true, {440, 660});
        c.canvas.setSelectedNode(c.canvas.laid().first());
        c.canvas.handleSizeChange({440, 303});
        c.canvas.setSelectedNode(std::nullopt);
        c.canvas.handleSizeChange({440, 660});
        const TopicGraphCanvas::Fit fit = TopicGraphCanvas::fitToView(c.canvas.laid(), 40, {440, 660});
        QCOMPARE(c.canvas.zoom(), fit.zoom);
        QCOMPARE(c.canvas.panOffset(), fit.offset);
        QTRY_COMPARE(c.canvas.displayPan(), fit.offset);

        // Once the user has moved the drawing, a change of height leaves it where they put it.
        c.canvas.handleScroll(30, -12, false);
        const QPointF moved = c.canvas.panOffset();
        c.canvas.handleSizeChange({440, 500});
        QCOMPARE(c.canvas.panOffset(), moved);
    }

    void clicksSelectAndDeselect() {
        Canvas c;
        c.show({node("A", {"B"}), node("B"), node("C")});
        QSignalSpy selections(&c.canvas, &TopicGraphCanvas::selectedNodeChanged);
        c.canvas.handleClick(c.viewPointOf("A"));
        QCOMPARE(c.canvas.selectedNode()->id, QString("A"));
        QCOMPARE(c.canvas.highlightedNodeIDs(), (QSet<QString>{"A", "B"}));
        QCOMPARE(c.canvas.focusNodes(*c.canvas.selectedNode()).size(), 2);
        // The view zooms to the node and its related node.
        const TopicGraphCanvas::Fit focus = TopicGraphCanvas::fitToView(c.canvas.focusNodes(*c.canvas.selectedNode()), 64,
                                                                        c.canvas.containerSize());
        QCOMPARE(c.canvas.zoom(), focus.zoom);
        QTRY_COMPARE(c.canvas.displayZoom(), focus.zoom);
        c.canvas.handleClick(c.viewPointOf("A"));
        QVERIFY(!c.canvas.selectedNode());
        QCOMPARE(c.canvas.highlightedNodeIDs(), std::nullopt);
        QCOMPARE(c.canvas.zoom(), TopicGraphCanvas::fitToView(c.canvas.laid(), 40, c.canvas.containerSize()).zoom);
        QCOMPARE(selections.size(), 2);
        // Empty space selects nothing.
        c.canvas.handleClick(QPointF(-5000, -5000));
        QCOMPARE(selections.size(), 2);
    }

    void highlightSelectsItsNode() {
        Canvas c;
        c.show({node("A"), node("B")});
        c.canvas.setHighlightTopicID(QString("B"));
        QCOMPARE(c.canvas.selectedNode()->id, QString("B"));
        c.canvas.setHighlightTopicID(QString("Z"));
        QCOMPARE(c.canvas.selectedNode()->id, QString("B"));
        c.canvas.setHighlightTopicID(std::nullopt);
        QVERIFY(!c.canvas.selectedNode());
    }

    // The glide carries on the movement of the last 0.1 s before the release.
    void dragGlides_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("restMs");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("glide");
        QTest::newRow("1000 points a second") << 1000.0 << 0 << 104 << 315.1;
        QTest::newRow("60 points a second") << 60.0 << 0 << 49 << 17.46;
        QTest::newRow("50 points a second stops") << 50.0 << 0 << 0 << 0.0;
        QTest::newRow("held still half of the last 0.1 s: half the speed") << 1000.0 << 50 << 90 << 156.77;
        QTest::newRow("held still 0.3 s, then let go: no glide") << 1000.0 << 300 << 0 << 0.0;
    }
    void dragGlides() {
        QFETCH(double, speed);
        QFETCH(int, restMs);
        QFETCH(int, steps);
        QFETCH(double, glide);
        Canvas c;
        c.clock.advance(1s);
        c.canvas.handleDragChanged({0, 0});
        c.clock.advance(125ms);
        const double moved = speed / 8;
        c.canvas.handleDragChanged({moved, 0});
        QCOMPARE(c.canvas.panVelocity(), QPointF(speed, 0));
        c.clock.advance(std::chrono::milliseconds(restMs));
        int count = 0;
        QObject::connect(&c.canvas, &TopicGraphCanvas::changed, [&] { ++count; });
        c.canvas.handleDragEnded();
        c.clock.advance(10s);
        QCOMPARE(count, steps);
        QVERIFY(!c.canvas.isGliding());
        QCOMPARE(c.canvas.panVelocity(), QPointF());
        QVERIFY2(std::abs(c.canvas.panOffset().x() - moved - glide) < 0.1, qPrintable(QString::number(c.canvas.panOffset().x())));
        QCOMPARE(c.canvas.dragStartOffset(), c.canvas.panOffset());
    }

    void anyInputStopsAGlide() {
        Canvas c;
        c.canvas.handleDragChanged({0, 0});
        c.clock.advance(10ms);
        c.canvas.handleDragChanged({10, 0});
        c.canvas.handleDragEnded();
        c.clock.advance(100ms);
        QVERIFY(c.canvas.isGliding());
        c.canvas.handleScroll(0, 5, false);
        QVERIFY(!c.canvas.isGliding());
        const QPointF stopped = c.canvas.panOffset();
        c.clock.advance(2s);
        QCOMPARE(c.canvas.panOffset(), stopped);
    }

    void zoomKeepsThePointUnderThePointer() {
        Canvas c;
        c.canvas.handleHover({200, 100});
        const QPointF world = (QPointF(200, 100) - c.canvas.panOffset()) / c.canvas.zoom();
        c.canvas.handleScroll(3, 10, true);
        QVERIFY(std::abs(c.canvas.zoom() - 1.08) < 1e-12);
        QCOMPARE(world * c.canvas.zoom() + c.canvas.panOffset(), QPointF(200, 100));
        c.canvas.handleMagnify(0.5);
        QVERIFY(std::abs(c.canvas.zoom() - 1.62) < 1e-12);
        QCOMPARE(world * c.canvas.zoom() + c.canvas.panOffset(), QPointF(200, 100));
        for (int i = 0; i < 40; ++i)
            c.canvas.handleMagnify(1);
        QCOMPARE(c.canvas.zoom(), 6.0);
        for (int i = 0; i < 80; ++i)
            c.canvas.handleScroll(0, -100, true);
        QCOMPARE(c.canvas.zoom(), 0.15);
        QCOMPARE(c.canvas.baseZoom(), 0.15);
        // With the pointer gone, zoom anchors at the top-left corner.
        c.canvas.handleHoverEnded();
        const QPointF before = c.canvas.panOffset();
        c.canvas.handleMagnify(1);
        QCOMPARE(c.canvas.panOffset(), before * 2);
        QCOMPARE(c.canvas.cursorPosition(), QPointF());
    }

    void plainScrollPans() {
        Canvas c;
        c.canvas.handleScroll(-4, 12, false);
        QCOMPARE(c.canvas.panOffset(), QPointF(-4, 12));
        QCOMPARE(c.canvas.dragStartOffset(), QPointF(-4, 12));
        QCOMPARE(c.canvas.zoom(), 1.0);
    }

    void hoverReportsEnteringAndLeavingNodes() {
        Canvas c;
        c.show({node("A"), node("B")});
        QSignalSpy pointing(&c.canvas, &TopicGraphCanvas::pointingChanged);
        c.canvas.handleHover(c.viewPointOf("A"));
        c.canvas.handleHover(c.viewPointOf("B"));
        QCOMPARE(c.canvas.hoveredId(), QString("B"));
        c.canvas.handleHover({-1000, -1000});
        c.canvas.handleHover(c.viewPointOf("A"));
        c.canvas.handleHoverEnded();
        QCOMPARE(pointing.size(), 4);
        QCOMPARE(pointing[0][0].toBool(), true);
        QCOMPARE(pointing[1][0].toBool(), false);
        QCOMPARE(pointing[3][0].toBool(), false);
        QVERIFY(!c.canvas.hoveredId());
    }

    void edgeSegmentsArePairsOfLaidNodes() {
        QHash<QString, TopicNode> index;
        const QList<TopicNode> nodes{node("A", {"B", "A", "Missing"}), node("B", {"A"})};
        for (const TopicNode& n : nodes)
            index.insert(n.topic, n);
        const QList<EdgeSegment> segments = TopicGraphCanvas::edgeSegmentsOf(nodes, index);
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments[0].fromID, QString("A"));
        QCOMPARE(segments[0].toID, QString("B"));
        QCOMPARE(segments[1].toID, QString("A")); // the self edge
    }

    void categoryColours() {
        QCOMPARE(topicCategoryColor("Technology"), Color(SystemColor::blue));
        QCOMPARE(topicCategoryColor("Travel"), Color(SystemColor::cyan));
        QCOMPARE(topicCategoryColor("Other"), Color(SystemColor::gray));
        QCOMPARE(topicCategoryColor("technology"), Color(SystemColor::gray));
    }
};

QTEST_GUILESS_MAIN(TestTopicGraphCanvas)
#include "tst_topicgraphcanvas.moc"
