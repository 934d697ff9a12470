/*
 * Tests the font helpers. When the bundled families are installed, the standard and monospaced
 * designs must resolve to them. Text styles must give their pixel size and weight, weights must
 * map to Qt weights, and the monospaced design must advance every character by the same width.
 */
#include "ui/Fonts.h"
#include "ui/TextStyle.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QtTest>

using namespace cadrix;

class TestFonts : public QObject {
    Q_OBJECT
private slots:
    void usesTheBundledFamiliesWhenInstalled() {
        // The install script puts both families on every machine; elsewhere a stand-in is used.
        if (!QFontDatabase::hasFamily("Inter") || !QFontDatabase::hasFamily("JetBrains Mono"))
            QSKIP("Inter or JetBrains Mono is not installed");
        // QFontInfo reports the family actually matched rather than the one asked for, so this
        // proves the font really resolved.
        QCOMPARE(QFontInfo(Fonts::system(13)).family(), QString("Inter"));
        QCOMPARE(QFontInfo(Fonts::system(10, FontWeight::medium, FontDesign::monospaced)).family(),
                 QString("JetBrains Mono"));
    }

    void sizesArePointsAndWeightsApply() {
        const QFont title = TextStyle(TextStyle::title2).font(FontWeight::semibold);
        // The title2 style at semibold weight has a pixel size of 17.
        QCOMPARE(title.pixelSize(), 17);
        QCOMPARE(title.weight(), QFont::DemiBold);
        QCOMPARE(TextStyle(TextStyle::headline).font().weight(), QFont::Bold);
        // The thin weight maps to Qt's ExtraLight.
        QCOMPARE(Fonts::system(52, FontWeight::thin).weight(), QFont::ExtraLight);
        // The monospaced design sets every character in one width; the standard design does not.
        const QFontMetrics mono(Fonts::system(10, FontWeight::regular, FontDesign::monospaced));
        // Four narrow glyphs and four wide ones take the same width only when every character has
        // one advance.
        QCOMPARE(mono.horizontalAdvance("iiii"), mono.horizontalAdvance("WWWW"));
        const QFontMetrics standard(Fonts::system(10));
        QVERIFY(standard.horizontalAdvance("iiii") < standard.horizontalAdvance("WWWW"));
    }
};

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
