/*
 * Tests SymbolTable. Every entry must have a unique name and a compiled-in resource that contains
 * "<svg", and the license file must be present. Each symbol name the views draw must give
 * well-formed layers without currentColor. Stroke width must follow font weight, filled symbols
 * must be split into a base layer and knockout layers, and unknown or empty names must give no
 * layers.
 */
#include "ui/SymbolTable.h"

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

using namespace cadrix;

namespace {
// The whole document is read token by token; any syntax error, such as an unclosed tag, leaves
// hasError set.
bool wellFormed(const QByteArray& svg) {
    QXmlStreamReader reader(svg);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}
} // namespace

class TestSymbolTable : public QObject {
    Q_OBJECT
private slots:
    void everyEntryResolvesToACompiledInIcon() {
        QSet<QString> names;
        for (const auto& entry : SymbolTable::entries()) {
            // A name that appears twice fails with that name in the message.
            QVERIFY2(!names.contains(entry.name), qPrintable("listed twice: " + entry.name));
            names.insert(entry.name);
            QFile icon(SymbolTable::resourcePath(entry));
            // On failure, the message shows both the symbol name and the resource path it resolved
            // to.
            QVERIFY2(icon.open(QIODevice::ReadOnly), qPrintable(entry.name + " -> " + icon.fileName()));
            QVERIFY(icon.readAll().contains("<svg"));
        }
        // The license must be compiled into the resources next to the icons.
        QVERIFY(QFile::exists(":/symbols/LICENSE"));
    }

    // The symbol names the views of the application draw.
    void everyNameTheViewsUseIsMapped_data() {
        QTest::addColumn<QString>("name");
        // Each name becomes its own data row, labelled with the symbol name, so a failure points
        // to the exact symbol.
        for (const char* name :
             {"alarm", "apple.logo", "arrow.clockwise", "arrow.up.backward.and.arrow.down.forward",
              "arrow.up.right.square", "battery.75percent", "bell.badge", "brain", "brain.head.profile", "calendar",
              "calendar.badge.clock", "checklist", "checkmark", "checkmark.circle", "checkmark.circle.fill",
              "chevron.down", "chevron.left", "chevron.right", "chevron.up", "circle", "clock",
              "clock.arrow.circlepath", "clock.badge", "cursorarrow", "exclamationmark.triangle", "gearshape", "globe",
              "internaldrive", "lightbulb", "lock.fill", "lock.laptopcomputer", "lock.shield", "magnifyingglass",
              "moon.fill", "plus", "sparkle", "sparkle.magnifyingglass", "sparkles", "sun.max.fill", "wifi", "xmark",
              "xmark.circle.fill"})
            QTest::newRow(name) << QString(name);
    }
    void everyNameTheViewsUseIsMapped() {
        QFETCH(QString, name);
        // The layers are built at the regular weight's stroke width.
        const auto layers = SymbolTable::layers(name, SymbolTable::strokeWidth(FontWeight::regular));
        QVERIFY(!layers.isEmpty());
        for (const auto& layer : layers) {
            QVERIFY(wellFormed(layer.svg));
            // Every layer is checked, so a symbol that still uses currentColor anywhere fails
            // here.
            QVERIFY(!layer.svg.contains("currentColor"));
        }
    }

    void weightSetsTheStrokeWidth() {
        QVERIFY(SymbolTable::strokeWidth(FontWeight::thin) < SymbolTable::strokeWidth(FontWeight::regular));
        QVERIFY(SymbolTable::strokeWidth(FontWeight::regular) < SymbolTable::strokeWidth(FontWeight::bold));
        // An explicit width is written unchanged into the SVG as stroke-width="1.25", and xmark
        // has exactly one layer.
        const auto layers = SymbolTable::layers("xmark", 1.25);
        QCOMPARE(layers.size(), 1);
        QVERIFY(layers[0].svg.contains("stroke-width=\"1.25\""));
    }

    void filledSymbolsCutTheirInnerShapesOut() {
        const auto outline = SymbolTable::layers("checkmark.circle", 2);
        QCOMPARE(outline.size(), 1);
        const auto filled = SymbolTable::layers("checkmark.circle.fill", 2);
        // The filled variant gives two layers: a black circle that is not a knockout, then a
        // knockout layer holding only the path.
        QCOMPARE(filled.size(), 2);
        QVERIFY(!filled[0].knockout);
        QVERIFY(filled[0].svg.contains("<circle") && filled[0].svg.contains("fill=\"black\""));
        QVERIFY(!filled[0].svg.contains("<path"));
        QVERIFY(filled[1].knockout);
        QVERIFY(filled[1].svg.contains("<path") && !filled[1].svg.contains("<circle"));
        const auto badged = SymbolTable::layers("clock.badge", 2);
        // clock.badge gives three layers, of which the second is a knockout.
        QCOMPARE(badged.size(), 3);
        QVERIFY(badged[1].knockout);
    }

    void unknownNamesHaveNoLayers() {
        // entry tests false for a name the table does not list.
        QVERIFY(!SymbolTable::entry("no.such.symbol"));
        QVERIFY(SymbolTable::layers("no.such.symbol", 2).isEmpty());
        QVERIFY(SymbolTable::layers("", 2).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSymbolTable)
#include "tst_symboltable.moc"
