/*
 * Checks that Theme's colour scheme follows only the isDarkMode user default, and signals once for
 * each real change. It also checks that Color values resolve per scheme, with opacity multiplying
 * into alpha, and that the accent colour is the same in both schemes. Label colours must reach set
 * contrast ratios on the window and control backgrounds. Each test starts from a fresh test store
 * set up in init, so a dark default written in one test does not carry into the next.
 */
#include "platform/UserDefaults.h"
#include "ui/Color.h"
#include "ui/Theme.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;

namespace {
// WCAG relative luminance and contrast of an opaque pair.
qreal luminance(const QColor& c) {
    // Linearizes an sRGB channel: values at or below 0.03928 are scaled linearly, and larger ones
    // go through the 2.4 power curve, so 0.5 gives about 0.214.
    auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Blends a possibly translucent colour onto the colour below it by alpha, so a translucent label
// is measured as it is seen; the result is opaque.
QColor over(const QColor& top, const QColor& below) {
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}
qreal contrast(const QColor& text, const QColor& background) {
    const qreal a = luminance(over(text, background)) + 0.05;
    const qreal b = luminance(background) + 0.05;
    // Dividing the larger term by the smaller keeps the ratio between 1 and 21 whichever colour is
    // lighter; white on black gives 1.05 / 0.05 = 21.
    return qMax(a, b) / qMin(a, b);
}
} // namespace

class TestTheme : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    void followsTheDarkModeDefaultOnly() {
        Theme theme(UserDefaults::shared());
        QSignalSpy spy(&theme, &Theme::colorSchemeChanged);
        // Absent means light, whatever the desktop's appearance is.
        QCOMPARE(theme.colorScheme(), ColorScheme::light);
        UserDefaults::shared().setBool("isDarkMode", true);
        QCOMPARE(theme.colorScheme(), ColorScheme::dark);
        // Writing the same value again and writing an unrelated key must both stay silent, so the
        // count remains one.
        UserDefaults::shared().setBool("isDarkMode", true); // no real change, no signal
        UserDefaults::shared().setString("username", "someone");
        QCOMPARE(spy.count(), 1);
        // Removing the key falls back to light and emits a second time, with the new scheme as the
        // signal's first argument.
        UserDefaults::shared().remove("isDarkMode");
        QCOMPARE(theme.colorScheme(), ColorScheme::light);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<ColorScheme>(), ColorScheme::light);
    }

    void sharedThemeFollowsAReplacedStore() {
        UserDefaults::shared().setBool("isDarkMode", true);
        QCOMPARE(Theme::shared().colorScheme(), ColorScheme::dark);
        // After the store is replaced, the shared theme must read the new store (light, since the
        // key is absent there) and react to later writes to it.
        UserDefaults::useTestStore();
        QCOMPARE(Theme::shared().colorScheme(), ColorScheme::light);
        QSignalSpy spy(&Theme::shared(), &Theme::colorSchemeChanged);
        UserDefaults::shared().setBool("isDarkMode", true);
        QCOMPARE(spy.count(), 1);
        // A Color resolved without a scheme takes the shared theme's current scheme, dark at this
        // point.
        QCOMPARE(Color(SystemColor::windowBackground).resolve(),
                 Theme::systemColor(SystemColor::windowBackground, ColorScheme::dark));
    }

    void colorsResolveInTheScheme() {
        const Color window = SystemColor::windowBackground;
        QVERIFY(window.resolve(ColorScheme::light) != window.resolve(ColorScheme::dark));
        const QColor half = Color(SystemColor::separator).opacity(0.5).resolve(ColorScheme::light);
        // Opacity scales the system colour's own alpha rather than replacing it.
        QCOMPARE(half.alpha(), qRound(Theme::systemColor(SystemColor::separator, ColorScheme::light).alpha() * 0.5));
        // Opacity applied twice multiplies, 0.5 × 0.5 = 0.25.
        QVERIFY(qAbs(Color(Qt::white).opacity(0.5).opacity(0.5).resolve(ColorScheme::dark).alphaF() - 0.25f) < 0.001f);
    }

    void appAccentColorIsFixed() {
        for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QColor c = appAccentColor().resolve(scheme);
            // The accent must resolve to the same opaque RGB value whichever scheme is asked for.
            QCOMPARE(c.spec(), QColor::Rgb);
            QCOMPARE(c.redF(), 1.0f);
            QCOMPARE(c.greenF(), 0.6f);
            QCOMPARE(c.blueF(), 0.2f);
            QCOMPARE(c.alphaF(), 1.0f);
        }
    }

    void labelsAreReadableInBothSchemes_data() {
        QTest::addColumn<int>("scheme");
        QTest::newRow("light") << int(ColorScheme::light);
        QTest::newRow("dark") << int(ColorScheme::dark);
    }
    void labelsAreReadableInBothSchemes() {
        QFETCH(int, scheme);
        // The scheme travels through the data table as an int and is cast back here.
        const auto s = ColorScheme(scheme);
        for (auto background : {SystemColor::windowBackground, SystemColor::controlBackground}) {
            const QColor bg = Theme::systemColor(background, s);
            // Primary labels need 7:1 and secondary labels 3:1 against both the window and the
            // control background.
            QVERIFY(contrast(Theme::systemColor(SystemColor::label, s), bg) >= 7.0);
            QVERIFY(contrast(Theme::systemColor(SystemColor::secondaryLabel, s), bg) >= 3.0);
            QVERIFY(contrast(Theme::palette(s).color(QPalette::WindowText), Theme::palette(s).color(QPalette::Window)) >=
                    7.0);
        }
    }
};

QTEST_GUILESS_MAIN(TestTheme)
#include "tst_theme.moc"
