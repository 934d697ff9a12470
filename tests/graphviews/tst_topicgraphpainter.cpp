#include "TestClock.h"
#include "graphviews/TopicGraphCanvas.h"
#include "graphviews/TopicGraphPainter.h"
#include "ui/Fonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QtTest>

using namespace cadrix;

namespace {

using Pixels = QList<QPoint>;

Pixels paintedPixels(const QImage& image) {
    Pixels pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                pixels.append({x, y});
    return pixels;
}

// The centre of what was painted over white in a square window, weighted by how much it darkened.
QPointF inkCentre(const QImage& image, const QPointF& centre, double halfSide) {
    double sum = 0, x = 0, y = 0;
    for (int py = int(centre.y() - halfSide); py <= int(centre.y() + halfSide); ++py) {
        for (int px = int(centre.x() - halfSide); px <= int(centre.x() + halfSide); ++px) {
            const QRgb p = image.pixel(px, py);
            const double ink = 3 * 255 - qRed(p) - qGreen(p) - qBlue(p);
            sum += ink;
            x += ink * (px + 0.5);
            y += ink * (py + 0.5);
        }
    }
    return sum > 0 ? QPointF(x / sum, y / sum) : QPointF(-1, -1);
}

TopicNode node(const QString& id, int pages, const QString& category) {
    TopicNode n;
    n.id = id;
    n.category = category; // no topic: no label, so only the circle is painted
    for (int i = 0; i < pages; ++i)
        n.urls.append(QStringLiteral("https://example.com/%1/%2").arg(id).arg(i));
    return n;
}

// How much darker than white the window around a point is: its darkest pixel (edge = true) or its
// mean, in the sum of the three channels (0 … 765).
double darkness(const QImage& image, const QPointF& at, int half, bool darkest = false) {
    double sum = 0, most = 0;
    int count = 0;
    for (int y = int(at.y()) - half; y <= int(at.y()) + half; ++y)
        for (int x = int(at.x()) - half; x <= int(at.x()) + half; ++x) {
            const QRgb p = image.pixel(x, y);
            const double d = 3 * 255 - qRed(p) - qGreen(p) - qBlue(p);
            sum += d;
            most = std::max(most, d);
            ++count;
        }
    return darkest ? most : sum / count;
}

// Pixels around a node's centre, clear of its rim, much darker than any fill: the written topic.
int labelInk(const QImage& image, const QPointF& centre, double radius) {
    int ink = 0;
    for (int y = int(centre.y() - 0.35 * radius); y < int(centre.y() + 0.35 * radius); ++y)
        for (int x = int(centre.x() - 0.6 * radius); x < int(centre.x() + 0.6 * radius); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) < 600)
                ++ink;
        }
    return ink;
}

} // namespace

class TestTopicGraphPainter : public QObject {
    Q_OBJECT
private slots:
    void pixelLines_data() {
        QTest::addColumn<QList<QLineF>>("lines");
        QTest::addColumn<Pixels>("expected");
        QTest::addColumn<double>("width");
        const auto row = [](int y, int from, int to) {
            Pixels p;
            for (int x = from; x <= to; ++x)
                p.append({x, y});
            return p;
        };
        Pixels column, diagonal;
        for (int i = 0; i < 10; ++i) {
            column.append({3, i});
            diagonal.append({i, i});
        }
        QTest::newRow("flat") << QList<QLineF>{{2, 5.5, 12, 5.5}} << row(5, 2, 11) << 1.0;
        QTest::newRow("flat, drawn backwards") << QList<QLineF>{{12, 5.5, 2, 5.5}} << row(5, 2, 11) << 1.0;
        QTest::newRow("steep") << QList<QLineF>{{3.5, 0, 3.5, 10}} << column << 1.0;
        QTest::newRow("diagonal") << QList<QLineF>{{0, 0, 10, 10}} << diagonal << 1.0;
        QTest::newRow("far beyond the image") << QList<QLineF>{{-1e6, 5.5, 1e6, 5.5}} << row(5, 0, 19) << 1.0;
        QTest::newRow("steep, far beyond") << QList<QLineF>{{3.5, -1e6, 3.5, 1e6}} << column << 1.0;
        QTest::newRow("three wide") << QList<QLineF>{{2, 5.5, 12, 5.5}} << row(4, 2, 11) + row(5, 2, 11) + row(6, 2, 11) << 3.0;
        Pixels edgeColumns; // of a line three wide along x = 0.5: the column left of the image is cut
        for (int i = 0; i < 10; ++i)
            edgeColumns += {QPoint(0, i), QPoint(1, i)};
        QTest::newRow("three wide, steep, at the edge") << QList<QLineF>{{0.5, 0, 0.5, 10}} << edgeColumns << 3.0;
        QTest::newRow("above the image") << QList<QLineF>{{0, -5, 20, -5}} << Pixels{} << 1.0;
        QTest::newRow("crossing a corner") << QList<QLineF>{{-5, 5.5, 5, -4.5}} << Pixels{{0, 0}} << 1.0;
        QTest::newRow("a point, and no number")
            << QList<QLineF>{{4, 4, 4, 4}, {qQNaN(), 1, 5, 1}, {0, 1, qInf(), 1}} << Pixels{} << 1.0;
    }
    void pixelLines() {
        QFETCH(QList<QLineF>, lines);
        QFETCH(Pixels, expected);
        QFETCH(double, width);
        QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        TopicGraphPainter::drawPixelLines(image, lines, qPremultiply(qRgba(200, 0, 0, 255)), width);
        Pixels painted = paintedPixels(image);
        std::sort(expected.begin(), expected.end(), [](QPoint a, QPoint b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
        QCOMPARE(painted, expected);
        for (const QPoint& p : painted)
            QCOMPARE(image.pixel(p), qRgba(200, 0, 0, 255));
    }

    void pixelLinesBlendOverEachOther() {
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const QRgb half = qPremultiply(qRgba(0, 0, 255, 128));
        TopicGraphPainter::drawPixelLines(image, {{0, 4.5, 10, 4.5}, {4.5, 0, 4.5, 10}}, half);
        QCOMPARE(qAlpha(image.pixel(0, 4)), 128);
        QVERIFY(std::abs(qAlpha(image.pixel(4, 4)) - 192) <= 1); // a half over a half
    }

    // Small circles come from sprites and large ones are drawn; either way each circle sits where its
    // node is, at any device pixel ratio.
    void circlesSitOnTheirNodes_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("ratio");
        QTest::newRow("small, ratio 1") << 0.4 << 1.0;
        QTest::newRow("small, ratio 2") << 0.4 << 2.0;
        QTest::newRow("small, ratio 1.5") << 0.3 << 1.5;
        QTest::newRow("large, ratio 1") << 2.0 << 1.0;
        QTest::newRow("large, ratio 2") << 1.0 << 2.0;
        QTest::newRow("larger than a sprite") << 6.0 << 1.0;
    }
    void circlesSitOnTheirNodes() {
        QFETCH(double, zoom);
        QFETCH(double, ratio);
        test::TestClock clock;
        TopicGraphCanvas canvas(clock);
        canvas.setNodes({node("a", 1, "Technology"), node("b", 6, "Finance"), node("c", 30, "Other")});
        const QSizeF size(1200, 800);
        const QPointF viewCentre(600, 400);
        canvas.handleAppear(size);
        QTRY_COMPARE(canvas.visibleNodeCount(), 3);
        canvas.handleHover(viewCentre);
        // At most a doubling a step: a spring over a longer way takes long to settle exactly.
        for (int step = 0; step < 8 && !qFuzzyCompare(canvas.zoom(), zoom); ++step) {
            canvas.handleMagnify(std::clamp(zoom / canvas.zoom(), 0.5, 2.0) - 1);
            QTRY_COMPARE(canvas.displayZoom(), canvas.zoom());
        }
        canvas.handleHoverEnded();

        TopicGraphPainter painter;
        for (const TopicNode& n : canvas.laid()) {
            // Each node in turn is dragged to the middle of the view, half a device pixel off the grid.
            const QPointF middle = viewCentre + QPointF(0.5, 0.5) / ratio;
            const QPointF toMiddle = middle - (n.position * canvas.displayZoom() + canvas.displayPan());
            canvas.handleDragChanged(toMiddle);
            canvas.handleDragEnded();
            QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            {
                QPainter p(&image);
                painter.paint(p, canvas, ColorScheme::light, QRectF(QPointF(), size));
            }
            const QPointF centre = (n.position * canvas.displayZoom() + canvas.displayPan()) * ratio;
            QCOMPARE(centre, middle * ratio);
            const double halfSide = (n.radius * canvas.displayZoom() + 3) * ratio;
            const QPointF ink = inkCentre(image, centre, halfSide);
            QVERIFY2(std::hypot(ink.x() - centre.x(), ink.y() - centre.y()) < 0.3,
                     qPrintable(QStringLiteral("%1: %2,%3 for %4,%5").arg(n.id).arg(ink.x()).arg(ink.y()).arg(centre.x()).arg(centre.y())));
        }
        const bool small = canvas.laid()[0].radius * zoom * ratio <= TopicGraphPainter::kLargestSpriteRadius;
        QCOMPARE(painter.spriteCount() > 0, small);
    }

    // Without a selection every node is drawn at full strength with its topic; with one, only the
    // selected node and the nodes it names keep theirs, the others fade to a tenth and lose their
    // labels, and only the edges between two kept nodes are drawn strong. Hover deepens a fill.
    void aSelectionDimsTheRestAndStrengthensItsEdges() {
        test::TestClock clock;
        TopicGraphCanvas canvas(clock);
        QList<TopicNode> nodes{node("Alpha", 8, "Technology"), node("Beta", 8, "Technology"), node("Gamma", 8, "Technology")};
        nodes[0].relatedTopics = {"Beta"};
        nodes[2].relatedTopics = {"Beta"};
        for (TopicNode& n : nodes)
            n.topic = n.id;
        canvas.setNodes(nodes);
        canvas.setEdgesReady(true);
        const QSizeF size(900, 600);
        canvas.handleAppear(size);
        QTRY_VERIFY(canvas.visibleNodeCount() == 3 && canvas.visibleEdgeCount() == 2);
        QTRY_COMPARE(canvas.displayZoom(), canvas.zoom());

        TopicGraphPainter painter;
        const QPointF middle(450, 300);
        // A frame at zoom 1 with the world point in the middle of the view.
        const auto frameAt = [&](const QPointF& world) {
            const std::optional<QString> hovered = canvas.hoveredId();
            canvas.handleHover(middle);
            canvas.handleMagnify(1.0 / canvas.zoom() - 1);
            canvas.handleHoverEnded();
            const QPointF shift = middle - (world * canvas.zoom() + canvas.panOffset());
            canvas.handleScroll(shift.x(), shift.y(), false);
            if (!QTest::qWaitFor([&] { return canvas.displayZoom() == canvas.zoom(); }))
                QTest::qFail("the zoom did not settle", __FILE__, __LINE__);
            if (hovered)
                for (const TopicNode& n : canvas.laid())
                    if (n.id == *hovered)
                        canvas.handleHover(n.position * canvas.zoom() + canvas.panOffset() + QPointF(0, n.radius / 2));
            QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            painter.paint(p, canvas, ColorScheme::light, QRectF(QPointF(), size));
            return image;
        };
        const auto laid = [&](const QString& id) {
            for (const TopicNode& n : canvas.laid())
                if (n.id == id)
                    return n;
            return TopicNode();
        };
        struct Look {
            double fill = 0; // below the label, inside the circle
            int label = 0;
        };
        const auto look = [&](const QString& id) {
            const TopicNode n = laid(id);
            const QImage image = frameAt(n.position);
            return Look{darkness(image, middle + QPointF(0, 0.78 * n.radius), 1), labelInk(image, middle, n.radius)};
        };
        const auto edge = [&](const QString& a, const QString& b) {
            for (const EdgeSegment& e : canvas.edgeSegments())
                if ((e.fromID == a && e.toID == b) || (e.fromID == b && e.toID == a))
                    return darkness(frameAt((e.from + e.to) / 2), middle, 2, true);
            return -1.0;
        };

        const Look plain = look("Alpha");
        QVERIFY(plain.label > 0);
        QVERIFY(look("Gamma").label > 0);
        const double plainEdge = edge("Alpha", "Beta");
        QVERIFY2(plainEdge >= 0 && plainEdge < 60, qPrintable(QString::number(plainEdge)));
        const TopicNode beta = laid("Beta");
        frameAt(beta.position);
        canvas.handleHover(middle + QPointF(0, beta.radius / 2));
        QCOMPARE(canvas.hoveredId(), QString("Beta"));
        QVERIFY(look("Beta").fill > plain.fill * 1.5); // hovered: 0.28 against 0.15
        canvas.handleHoverEnded();

        canvas.setSelectedNode(laid("Alpha"));
        const Look selected = look("Alpha");
        const Look related = look("Beta");
        const Look other = look("Gamma");
        QVERIFY(selected.fill > plain.fill * 1.8); // 0.35 against 0.15
        QVERIFY(selected.label > 0 && related.label > 0);
        QVERIFY(std::abs(related.fill - plain.fill) < plain.fill * 0.3);
        QCOMPARE(other.label, 0);
        QVERIFY2(other.fill < plain.fill * 0.2, qPrintable(QStringLiteral("%1 of %2").arg(other.fill).arg(plain.fill)));
        const double strongEdge = edge("Alpha", "Beta");
        const double fadedEdge = edge("Beta", "Gamma");
        QVERIFY2(strongEdge > 250, qPrintable(QString::number(strongEdge)));
        QVERIFY2(fadedEdge >= 0 && fadedEdge < 60, qPrintable(QString::number(fadedEdge)));
    }

    // Labels are set in the system font: a word that fits its node's width stays whole.
    void labelsBreakBetweenWords_data() {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<double>("radius");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("two words on two lines") << "Debugging Tools" << 29.0 << QStringList{"Debugging", "Tools"};
        QTest::newRow("one line when it fits") << "Rust" << 30.0 << QStringList{"Rust"};
        QTest::newRow("three words") << "Machine Learning Basics" << 40.0 << QStringList{"Machine", "Learning", "Basics"};
    }
    void labelsBreakBetweenWords() {
        QFETCH(QString, topic);
        QFETCH(double, radius);
        QFETCH(QStringList, lines);
        QCOMPARE(TopicGraphPainter::labelLines(topic, radius), lines);
        QVERIFY(!QFontInfo(TopicGraphPainter::labelFontOfSize(TopicGraphPainter::labelFontSize(radius))).fixedPitch());
    }

    // A label is written about its node's centre at the size the zoom gives it, and a painter that
    // drew other zooms before draws it exactly as a new painter does.
    void labelsFollowTheZoomAboutTheirNode() {
        test::TestClock clock;
        TopicGraphCanvas canvas(clock);
        TopicNode n = node("a", 12, "Technology");
        n.topic = QStringLiteral("Rust");
        canvas.setNodes({n});
        const QSizeF size(600, 400);
        const QPointF middle(300, 200);
        canvas.handleAppear(size);
        QTRY_COMPARE(canvas.visibleNodeCount(), 1);
        const TopicNode laid = canvas.laid().first();
        const QFont font = TopicGraphPainter::labelFontOfSize(TopicGraphPainter::labelFontSize(laid.radius));
        const double advance = QFontMetricsF(font).horizontalAdvance(n.topic);

        TopicGraphPainter reused;
        const auto frame = [&](TopicGraphPainter& painter) {
            QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            painter.paint(p, canvas, ColorScheme::light, QRectF(QPointF(), size));
            return image;
        };
        for (const double zoom : {1.0, 0.6, 0.85, 1.37, 2.0, 2.9, 2.0, 1.0}) {
            canvas.handleHover(middle);
            canvas.handleMagnify(zoom / canvas.zoom() - 1);
            canvas.handleHoverEnded();
            QTRY_COMPARE(canvas.displayZoom(), zoom);
            const QPointF shift = middle - (laid.position * zoom + canvas.displayPan());
            canvas.handleDragChanged(shift);
            canvas.handleDragEnded();
            const QImage image = frame(reused);
            TopicGraphPainter fresh;
            QCOMPARE(image, frame(fresh));

            // The written part: pixels far darker than the circle's fill, inside the circle.
            const double r = laid.radius * zoom;
            int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
            for (int y = int(middle.y() - 0.6 * r); y <= int(middle.y() + 0.6 * r); ++y)
                for (int x = int(middle.x() - 0.85 * r); x <= int(middle.x() + 0.85 * r); ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (qRed(p) + qGreen(p) + qBlue(p) < 450) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
                }
            QVERIFY2(left <= right, qPrintable(QStringLiteral("no label at zoom %1").arg(zoom)));
            const double width = right + 1 - left;
            QVERIFY2(std::abs(width - advance * zoom) < 0.12 * advance * zoom + 2,
                     qPrintable(QStringLiteral("zoom %1: %2 wide for %3").arg(zoom).arg(width).arg(advance * zoom)));
            QVERIFY2(std::abs((left + right + 1) / 2.0 - middle.x()) < 1.5,
                     qPrintable(QStringLiteral("zoom %1: from %2 to %3").arg(zoom).arg(left).arg(right)));
            QVERIFY2(std::abs((top + bottom + 1) / 2.0 - middle.y()) < 0.25 * font.pixelSize() * zoom + 1,
                     qPrintable(QStringLiteral("zoom %1: from %2 to %3").arg(zoom).arg(top).arg(bottom)));
        }
    }

    // A painter that drew in light mode draws dark mode exactly as a new one does: nothing of the
    // old colours is kept.
    void aChangeOfSchemeKeepsNoOldColours() {
        test::TestClock clock;
        TopicGraphCanvas canvas(clock);
        QList<TopicNode> nodes{node("a", 1, "Technology"), node("b", 6, "Finance"), node("c", 30, "Other")};
        for (TopicNode& n : nodes) {
            n.topic = n.id; // labels in the scheme's text colour
            n.relatedTopics = {"a", "b", "c"};
        }
        canvas.setNodes(nodes);
        canvas.setEdgesReady(true);
        canvas.handleAppear(QSizeF(900, 600));
        QTRY_COMPARE(canvas.visibleNodeCount(), 3);
        QTRY_COMPARE(canvas.displayZoom(), canvas.zoom());
        const auto frame = [&](TopicGraphPainter& painter, ColorScheme scheme) {
            QImage image(900, 600, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter p(&image);
            painter.paint(p, canvas, scheme, QRectF(0, 0, 900, 600));
            p.end();
            return image;
        };
        TopicGraphPainter used, fresh;
        const QImage light = frame(used, ColorScheme::light);
        const QImage dark = frame(used, ColorScheme::dark);
        QVERIFY(light != dark);
        QCOMPARE(dark, frame(fresh, ColorScheme::dark));
    }

    // A painter that drew every step of a reveal, then a selection, a zoom and a new layout, draws
    // each of them exactly as a new painter does: the edges it keeps between frames are only those
    // the frame would draw.
    void framesThatFollowEachOtherDrawWhatAFreshFrameDraws() {
        test::TestClock clock;
        TopicGraphCanvas canvas(clock);
        const auto graph = [](int count, int salt) {
            QList<TopicNode> nodes;
            for (int i = 0; i < count; ++i)
                nodes.append(node(QStringLiteral("n%1").arg(i), 1 + (i * 7 + salt) % 9, i % 2 ? "Technology" : "Finance"));
            for (TopicNode& n : nodes)
                n.topic = n.id; // edges join topics
            for (int i = 0; i < count; ++i)
                for (int k = 1; k <= 3; ++k)
                    nodes[i].relatedTopics.append(QStringLiteral("n%1").arg((i * (k + salt) + k) % count));
            return nodes;
        };
        const QSize size(700, 500);
        // Frames until the circles are all drawn exactly, the last one returned.
        const auto settled = [&](TopicGraphPainter& painter) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            for (int i = 0; i < 100; ++i) {
                image.fill(Qt::white);
                QPainter p(&image);
                painter.paint(p, canvas, ColorScheme::light, QRectF(QPointF(), QSizeF(size)));
                p.end();
                if (!painter.needsAnotherFrame())
                    break;
            }
            return image;
        };
        TopicGraphPainter used;
        // Each frame of a reveal adds the edges that came into view since the last one: a frame
        // after every step, as the view asks for.
        int comparedSteps = 0;
        QStringList differing;
        int lastEdges = -1;
        QObject::connect(&canvas, &TopicGraphCanvas::changed, &canvas, [&] {
            if (canvas.laid().isEmpty() || canvas.visibleEdgeCount() == lastEdges)
                return;
            lastEdges = canvas.visibleEdgeCount();
            TopicGraphPainter fresh;
            const QImage followed = settled(used);
            if (followed != settled(fresh))
                differing.append(QStringLiteral("%1 edges").arg(lastEdges));
            ++comparedSteps;
        });
        const auto followReveal = [&] {
            lastEdges = -1;
            QTRY_VERIFY(!canvas.laid().isEmpty() && canvas.visibleEdgeCount() == canvas.edgeSegments().size());
        };
        canvas.setNodes(graph(60, 0));
        canvas.setEdgesReady(true);
        canvas.handleAppear(QSizeF(size));
        followReveal();
        QVERIFY2(comparedSteps > 2, qPrintable(QString::number(comparedSteps)));
        QVERIFY2(differing.isEmpty(), qPrintable(differing.join(", ")));
        QTRY_COMPARE(canvas.displayZoom(), canvas.zoom());
        const auto same = [&] {
            TopicGraphPainter fresh;
            const QImage followed = settled(used);
            return followed == settled(fresh);
        };
        QVERIFY(same());

        canvas.setSelectedNode(canvas.laid()[3]);
        QVERIFY(same());
        canvas.handleHover(QPointF(350, 250));
        canvas.handleMagnify(0.5);
        QTRY_COMPARE(canvas.displayZoom(), canvas.zoom());
        QVERIFY(same());
        canvas.setSelectedNode(std::nullopt);
        QVERIFY(same());
        canvas.handleScroll(40, -25, false);
        QVERIFY(same());

        canvas.setNodes(graph(50, 1));
        followReveal();
        QVERIFY2(differing.isEmpty(), qPrintable(differing.join(", ")));
        QVERIFY(same());
    }
};

QTEST_MAIN(TestTopicGraphPainter)
#include "tst_topicgraphpainter.moc"
