#include "ui/SoftShadow.h"

#include <QPainter>
#include <QtTest>

using namespace cadrix;

class TestSoftShadow : public QObject {
    Q_OBJECT
private slots:
    void blursARoundedRectangleBeyondItsEdges() {
        const QColor black(0, 0, 0, 64);
        const QImage img = SoftShadow::image(QSizeF(100, 40), 12, black, 4);
        const int m = int(SoftShadow::margin(4));
        QCOMPARE(m, 12);
        QCOMPARE(img.size(), QSize(100 + 2 * m, 40 + 2 * m));
        auto alpha = [&](int x, int y) { return qAlpha(img.pixel(x, y)); };
        // Full colour well inside the shape, nothing at the outer border, a soft falloff across the edge.
        QCOMPARE(alpha(m + 50, m + 20), 64);
        QCOMPARE(alpha(0, m + 20), 0);
        QVERIFY(alpha(m, m + 20) > 16 && alpha(m, m + 20) < 48);
        QVERIFY(alpha(m - 4, m + 20) > 0);
        // Symmetric left to right and top to bottom.
        QVERIFY(std::abs(alpha(m + 2, m + 20) - alpha(img.width() - 1 - m - 2, m + 20)) <= 1);
        QVERIFY(std::abs(alpha(m + 50, m + 1) - alpha(m + 50, img.height() - 1 - m - 1)) <= 1);
        // Rounded corners: the corner pixel of the shape is fainter than the middle of an edge.
        QVERIFY(alpha(m, m) < alpha(m, m + 20));
    }

    void imagesAreCachedBySizeRadiusAndColour() {
        const QImage a = SoftShadow::image(QSizeF(38, 38), 19, QColor(0, 0, 0, 30), 3);
        const QImage b = SoftShadow::image(QSizeF(38, 38), 19, QColor(0, 0, 0, 30), 3);
        QCOMPARE(a.cacheKey(), b.cacheKey());
        QVERIFY(SoftShadow::image(QSizeF(38, 38), 19, QColor(0, 0, 0, 31), 3).cacheKey() != a.cacheKey());
        QVERIFY(SoftShadow::image(QSizeF(38, 38), 19, QColor(0, 0, 0, 30), 1).cacheKey() != a.cacheKey());
        QVERIFY(SoftShadow::image(QSizeF(38, 38), 19, QColor(0, 0, 0, 30), 3, 2.0).cacheKey() != a.cacheKey());
    }

    void paintsOffsetBehindTheShape() {
        QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        SoftShadow::paint(p, QRectF(50, 50, 100, 100), 12, Shade{Color(Qt::black).opacity(0.25), 16, 0, 6});
        p.end();
        // Offset downwards: more shade below the shape than above it.
        QVERIFY(qGray(canvas.pixel(100, 160)) < qGray(canvas.pixel(100, 40)));
        QCOMPARE(qGray(canvas.pixel(2, 2)), 255);
    }

    void blursAnyShape() {
        QImage arrow(10, 10, QImage::Format_ARGB32_Premultiplied);
        arrow.fill(Qt::transparent);
        arrow.setPixel(5, 5, qRgba(0, 0, 0, 255));
        const QImage shade = SoftShadow::blurred(arrow, QColor(255, 0, 0), 1);
        QCOMPARE(shade.size(), QSize(16, 16));
        QVERIFY(qAlpha(shade.pixel(8, 8)) > qAlpha(shade.pixel(10, 8)));
        QVERIFY(qAlpha(shade.pixel(10, 8)) > 0);
        QCOMPARE(qRed(shade.pixel(8, 8)), qAlpha(shade.pixel(8, 8))); // red, premultiplied
    }
};

QTEST_MAIN(TestSoftShadow)
#include "tst_softshadow.moc"
