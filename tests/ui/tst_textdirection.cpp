#include "ui/Fonts.h"
#include "ui/TextDirection.h"
#include "ui/WrappedText.h"

#include <QLabel>
#include <QPainter>
#include <QtTest>

using namespace cadrix;

namespace {

constexpr int width = 420;
constexpr int height = 24;

QFont titleFont() { return Fonts::system(13, FontWeight::medium, FontDesign::monospaced); }

QImage blank() {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The title as Qt's own label lays it out: black on white, at the top left of its alignment.
QImage asLabel(const QString& title) {
    QLabel label(title);
    label.setFont(titleFont());
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Window, Qt::white);
    label.setPalette(palette);
    label.setAutoFillBackground(true);
    label.resize(width, height);
    QImage image = blank();
    label.render(&image);
    return image;
}

QImage painted(const std::function<void(QPainter&)>& paint) {
    QImage image = blank();
    QPainter p(&image);
    p.setFont(titleFont());
    p.setPen(Qt::black);
    paint(p);
    return image;
}

// How much two renderings differ in where their ink lies along the line, against the ink of the
// first (0: the same). Columns are compared, so a line set a pixel higher by a fallback font's
// taller ascent still matches, while glyphs in another order or at the other end do not.
double mismatch(const QImage& reference, const QImage& other) {
    double ink = 0;
    double difference = 0;
    for (int x = 0; x < width; ++x) {
        int a = 0;
        int b = 0;
        for (int y = 0; y < height; ++y) {
            a += 255 - qGray(reference.pixel(x, y));
            b += 255 - qGray(other.pixel(x, y));
        }
        ink += a;
        difference += std::abs(a - b);
    }
    return ink > 0 ? difference / ink : 1.0;
}

} // namespace

// Titles in the painted cards are laid out as a label lays them out: in the direction of their first
// strong character, from that direction's leading edge.
class TestTextDirection : public QObject {
    Q_OBJECT
private slots:
    void titlesReadInTheirOwnDirection_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("latin") << QString("Release notes 0") << Qt::LeftToRight;
        QTest::newRow("arabic with a number") << QString::fromUtf8("الصفحة رقم 0") << Qt::RightToLeft;
        QTest::newRow("hebrew with a number") << QString::fromUtf8("עמוד מספר 12") << Qt::RightToLeft;
        QTest::newRow("latin first, then arabic") << QString::fromUtf8("Docs: دليل المستخدم 2") << Qt::LeftToRight;
        QTest::newRow("hebrew first, then latin") << QString::fromUtf8("מדריך Qt 6 למתחילים") << Qt::RightToLeft;
        QTest::newRow("digits before arabic") << QString::fromUtf8("2024 - تقرير") << Qt::RightToLeft;
        QTest::newRow("no strong character") << QString("404 - 12:30") << Qt::LeftToRight;
    }
    void titlesReadInTheirOwnDirection() {
        QFETCH(QString, title);
        QFETCH(Qt::LayoutDirection, direction);
        QCOMPARE(textDirection(title), direction);

        const QImage reference = asLabel(title);
        // One line, as the History list and the AI results draw their titles.
        const QImage line = painted([&](QPainter& p) {
            drawTextLine(p, QRectF(0, 0, width, height), title, Qt::AlignLeft | Qt::AlignTop);
        });
        // Wrapped lines, as the to-do cards draw theirs.
        const QImage wrapped = painted([&](QPainter& p) { WrappedText(title, titleFont(), width, 2).draw(p, QPointF(0, 0)); });
        QVERIFY2(mismatch(reference, line) < 0.1, qPrintable(QString::number(mismatch(reference, line))));
        QVERIFY2(mismatch(reference, wrapped) < 0.1, qPrintable(QString::number(mismatch(reference, wrapped))));
    }
};

QTEST_MAIN(TestTextDirection)
#include "tst_textdirection.moc"
