#include "TestClock.h"
#include "graphviews/TopicGraphCanvas.h"
#include "graphviews/TopicGraphPainter.h"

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
    }
    void circlesSitOnTheirNodes() {
        QFETCH(double, zoom);
        QFETCH(double, ratio);
        test::TestClock clock;
        TopicGraphCanvas canvas(clock);
        canvas.setNodes({node("a", 1, "Technology"), node("b", 6, "Finance"), node("c", 30, "Other")});
        const QSizeF size(600, 400);
        canvas.handleAppear(size);
        QTRY_COMPARE(canvas.visibleNodeCount(), 3);
        canvas.handleHover(QPointF(300, 200));
        canvas.handleMagnify(zoom / canvas.zoom() - 1);
        QTRY_COMPARE(canvas.displayZoom(), zoom);
        canvas.handleHoverEnded();

        TopicGraphPainter painter;
        for (const TopicNode& n : canvas.laid()) {
            // Each node in turn is dragged to the middle of the view, half a device pixel off the grid.
            const QPointF middle = QPointF(300, 200) + QPointF(0.5, 0.5) / ratio;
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
};

QTEST_MAIN(TestTopicGraphPainter)
#include "tst_topicgraphpainter.moc"
