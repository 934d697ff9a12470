/*
 * Tests the animation curves. For each response and damping, it checks that the spring curve
 * starts at rest, overshoots only when underdamped, and settles within 0.001 of 1. It checks that
 * Animation::spring lasts the settling time in whole milliseconds and follows the curve. It also
 * checks that degenerate springs get finite durations, that the eased curves have the expected
 * shape, and that both repeat modes work.
 */
#include "ui/Animation.h"
#include "ui/SpringCurve.h"

#include <QtTest>

using namespace cadrix;

class TestAnimation : public QObject {
    Q_OBJECT
private slots:
    // Damping below 1 is expected to overshoot; critical damping (1.0) and overdamping are not.
    void springShape_data() {
        QTest::addColumn<qreal>("response");
        QTest::addColumn<qreal>("damping");
        QTest::addColumn<bool>("overshoots");
        QTest::newRow("toast pill 0.3/0.6") << 0.3 << 0.6 << true;
        QTest::newRow("node panel 0.35/0.8") << 0.35 << 0.8 << true;
        QTest::newRow("default 0.55/0.825") << 0.55 << 0.825 << true;
        QTest::newRow("critical") << 0.4 << 1.0 << false;
        QTest::newRow("overdamped") << 0.4 << 1.6 << false;
    }
    void springShape() {
        QFETCH(qreal, response);
        QFETCH(qreal, damping);
        QFETCH(bool, overshoots);
        const SpringCurve spring(response, damping);
        const qreal settle = spring.settlingTime();
        // The 10 s upper bound also keeps the sampling loops below short.
        QVERIFY(settle > 0.0 && settle <= 10.0);
        QCOMPARE(spring.value(0.0), 0.0);
        // Starts from rest: slow out of the start.
        QVERIFY(spring.value(settle / 1000.0) < 0.01);
        qreal peak = 0.0;
        // This takes 1001 evenly spaced samples from 0 up to the settling time itself.
        for (int i = 0; i <= 1000; ++i)
            peak = qMax(peak, spring.value(settle * i / 1000.0));
        // The 1e-6 margin keeps floating-point noise near 1 at critical damping from counting as
        // an overshoot.
        QCOMPARE(peak > 1.0 + 1e-6, overshoots);
        // About 200 samples, 10 ms apart, cover the two seconds after settling; the message shows
        // the failing time.
        for (qreal t = settle; t < settle + 2.0; t += 0.01)
            QVERIFY2(std::abs(spring.value(t) - 1.0) < 0.001, qPrintable(QString::number(t)));

        const Animation animation = Animation::spring(response, damping);
        // The duration is the settling time rounded to milliseconds. For example, 0.4567 s gives
        // 457 ms.
        QCOMPARE(animation.durationMs(), qRound(settle * 1000.0));
        QCOMPARE(animation.progressAt(animation.durationMs()), 1.0);
        // The progress is sampled every 7 ms against the curve at the same time in seconds, within
        // 0.01.
        for (qint64 ms = 0; ms < animation.durationMs(); ms += 7)
            QVERIFY(std::abs(animation.progressAt(ms) - spring.value(ms / 1000.0)) < 0.01);
    }

    void lessDampingRingsLongerAndHigher() {
        // The two springs share a response and differ only in damping, so any difference comes
        // from damping alone.
        const SpringCurve loose(0.4, 0.3), firm(0.4, 0.7);
        QVERIFY(loose.settlingTime() > firm.settlingTime());
        qreal loosePeak = 0, firmPeak = 0;
        for (qreal t = 0; t < 2.0; t += 0.001) {
            loosePeak = qMax(loosePeak, loose.value(t));
            firmPeak = qMax(firmPeak, firm.value(t));
        }
        QVERIFY(loosePeak > firmPeak);
    }

    void degenerateSpringsDoNotHang() {
        // A zero response settles at once. A negative response gives a zero duration and full
        // progress at time 0. Zero damping still settles within 10 s, and NaN inputs give 0.
        QCOMPARE(SpringCurve(0.0, 0.8).settlingTime(), 0.0);
        QCOMPARE(Animation::spring(-1.0, 0.8).durationMs(), 0);
        QCOMPARE(Animation::spring(-1.0, 0.8).progressAt(0), 1.0);
        QVERIFY(SpringCurve(0.5, 0.0).settlingTime() <= 10.0);
        QVERIFY(SpringCurve(qQNaN(), qQNaN()).settlingTime() == 0.0);
    }

    void easedCurves() {
        const Animation inOut = Animation::easeInOut(0.2);
        QCOMPARE(inOut.durationMs(), 200);
        QCOMPARE(inOut.progressAt(0), 0.0);
        QVERIFY(std::abs(inOut.progressAt(100) - 0.5) < 1e-6); // symmetric
        // Points equally far from the midpoint add up to 1, which only holds for a symmetric
        // curve.
        QVERIFY(std::abs(inOut.progressAt(50) + inOut.progressAt(150) - 1.0) < 1e-6);
        QVERIFY(inOut.progressAt(20) < 0.1);  // slow in
        QVERIFY(inOut.progressAt(180) > 0.9); // slow out
        // Progress past the duration stays at 1.
        QCOMPARE(inOut.progressAt(500), 1.0);
        const Animation out = Animation::easeOut(0.3);
        QVERIFY(out.progressAt(60) > 0.2); // fast start
        QVERIFY(out.progressAt(150) > 0.5);
        QVERIFY(!inOut.repeats());
    }

    void repeatingAutoreversingPulse() {
        // A dot pulsing 1.0 -> 0.2 -> 1.0: 0.7 seconds each way, forever.
        const Animation pulse = Animation::easeInOut(0.7).repeatForever(true);
        // Progress 0 maps to opacity 1.0 and progress 1 maps to 0.2.
        auto opacity = [&](qint64 ms) { return 1.0 + (0.2 - 1.0) * pulse.progressAt(ms); };
        QCOMPARE(opacity(0), 1.0);
        QVERIFY(std::abs(opacity(699) - 0.2) < 0.01);
        // 350 ms is the midpoint of each 700 ms half, where the eased progress is 0.5 both going
        // and coming back. So 1050 ms, halfway through the return, matches 350 ms.
        QCOMPARE(opacity(700 + 350), opacity(350));
        QVERIFY(std::abs(opacity(1399) - 1.0) < 0.01);
        // 14 halves are 7 full back-and-forth periods, so 9900 ms is at the same phase as 100 ms.
        QCOMPARE(opacity(14 * 700 + 100), opacity(100));
        // Without reversing every run starts again from the beginning.
        const Animation loop = Animation::linear(1.0).repeatForever(false);
        // 1250 ms is 250 ms into the second 1 s run, so the progress is 0.25.
        QCOMPARE(loop.progressAt(1250), 0.25);
    }
};

QTEST_GUILESS_MAIN(TestAnimation)
#include "tst_animation.moc"
