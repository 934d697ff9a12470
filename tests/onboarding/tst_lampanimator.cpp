/*
 * Tests LampAnimator, which maps a time in a 9.02 s loop to the lamp's pose on a canvas set by
 * configure(). Positions are checked against the wall x T, the hop length S and the ground y, all
 * derived from the canvas size. state() adds squash, beam, head and body angles, trailing dots and
 * impact ripples, each sampled at chosen times. Without configure() every state is the neutral
 * pose, and configuring a new size rescales the whole path.
 */
#include "onboarding/LampAnimator.h"

#include <QtTest>

using namespace cadrix;

namespace {
// A 480 × 820 canvas: the wall at T = 364.8, a hop S = (T + 80) / 3.5, the ground at 475.6.
constexpr qreal W = 480, H = 820, T = 0.76 * W, S = (T + 80) / 3.5, ground = 0.58 * H;

// Configured for the 480 × 820 canvas that the constants above assume.
LampAnimator configured() {
    LampAnimator lamp;
    lamp.configure(QSizeF(W, H));
    return lamp;
}

bool near(qreal a, qreal b, qreal tolerance = 1e-6) { return std::fabs(a - b) <= tolerance; }
} // namespace

class TestLampAnimator : public QObject {
    Q_OBJECT

private slots:
    // An unconfigured lamp gives the origin position, identity squash, full glow and stretch, and
    // no dots or ripples.
    void theRestingPoseBeforeConfiguration() {
        const LampAnimator lamp;
        const LampState s = lamp.state(3.0);
        QCOMPARE(s.position, QPointF(0, 0));
        QCOMPARE(s.squash, QPointF(1, 1));
        QCOMPARE(s.bulbGlow, 1.0);
        QCOMPARE(s.beamStretch, 1.0);
        QVERIFY(s.norvo.isEmpty() && s.ripples.isEmpty());
    }

    // The lamp's place at key times of the loop.
    void thePath_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<qreal>("x");
        QTest::addColumn<qreal>("lift");
        // A hop lasts 0.58 s; with S ≈ 127.09, the first apex at 0.29 s is at x = -80 + 63.54 ≈
        // -16.46 with lift 78.
        QTest::newRow("entrance beyond the left edge") << 0.0 << -80.0 << 0.0;
        QTest::newRow("top of the first hop") << 0.29 << -80 + S / 2 << 78.0;
        QTest::newRow("a segment's end belongs to the next") << 0.58 << -80 + S << 0.0;
        QTest::newRow("the first wall hit, at the apex") << 2.75 << T << 78.0;
        QTest::newRow("pressed against the wall") << 2.85 << T << 78.0;
        QTest::newRow("standing after the rebound") << 4.0 << T - 75 << 0.0;
        QTest::newRow("the second, smaller hit") << 5.88 << T << 48.0;
        QTest::newRow("back in the middle") << 8.0 << 0.5 * W << 0.0;
        // fmod turns 9.02 into 0, the entrance; -1 stays negative under fmod, and both calls then
        // give the middle stand.
        QTest::newRow("the loop wraps at 9.02") << 9.02 << -80.0 << 0.0;
        QTest::newRow("a clock set back stands in the middle") << -1.0 << 0.5 * W << 0.0;
    }
    void thePath() {
        QFETCH(double, t);
        QFETCH(qreal, x);
        QFETCH(qreal, lift);
        const LampAnimator lamp = configured();
        // position() gets the wrapped time while state() gets the raw one, so the rows also check
        // that state() handles raw times itself.
        const LampAnimator::Place place = lamp.position(std::fmod(t, 9.02));
        QVERIFY2(near(place.x, x, 1e-6), qPrintable(QString::number(place.x)));
        QVERIFY2(near(place.lift, lift, 1e-6), qPrintable(QString::number(place.lift)));
        const LampState s = lamp.state(t);
        QVERIFY(near(s.position.x(), x));
        if (!(t > 2.75 && t < 2.95)) // the shudder against the wall moves y alone
            QVERIFY(near(s.position.y(), ground - lift));
    }

    void theImpactRings() {
        const LampAnimator lamp = configured();
        const LampState hit = lamp.state(2.75);
        QCOMPARE(hit.ripples.size(), 1);
        // The ring is centred 4 past the wall at apex height, (368.8, 397.6), with radius 24 and
        // opacity 0.55.
        QCOMPARE(hit.ripples[0].center, QPointF(T + 4, ground - 78));
        QVERIFY(near(hit.ripples[0].radius, 24));
        QVERIFY(near(hit.ripples[0].opacity, 0.55));
        QCOMPARE(hit.ripples[0].id, 27500);

        // By 2.96 s two more rings have joined the first; the third is drawn 1.2 wide.
        const LampState three = lamp.state(2.96);
        QCOMPARE(three.ripples.size(), 3);
        QCOMPARE(three.ripples[2].lineWidth, qreal(1.2));
        // Exactly 1.1 s after the hit, the ring has grown to 189 and faded to 0; at 3.9 s, which
        // is past 3.85 s, it is gone.
        const LampState last = lamp.state(2.75 + 1.1);
        QVERIFY(near(last.ripples[0].radius, 189));
        QVERIFY(near(last.ripples[0].opacity, 0));
        QCOMPARE(lamp.state(3.9).ripples.size(), 2); // the first ring has gone after 1.1 s

        const LampState second = lamp.state(5.9);
        QCOMPARE(second.ripples.size(), 1);
        // The second hit, at 5.88 s, rings at the lower apex, 48 above the ground.
        QCOMPARE(second.ripples[0].center, QPointF(T + 4, ground - 48));
        QVERIFY(second.ripples[0].radius < 0.75 * 126);
    }

    void theDotsTraceTheFlight() {
        const LampAnimator lamp = configured();
        // At 0.1 s only dots whose time is not before the loop's start are kept.
        const LampState early = lamp.state(0.1);
        // Each id step stands 0.045 s further back, so id 3 at 0.1 s would point before 0 and is
        // dropped.
        for (const NorvoDot& dot : early.norvo)
            QVERIFY(0.1 - 0.045 * dot.id >= 0);
        const LampState air = lamp.state(0.45);
        QCOMPARE(air.norvo.size(), 8);
        // norvo[0] is 5.6 in size, at opacity 0.4375, and sits 30 above where the lamp was 0.045 s
        // earlier, at 0.405 s.
        QVERIFY(near(air.norvo[0].size, 5.6));
        QVERIFY(near(air.norvo[0].opacity, 0.4375));
        QVERIFY(near(air.norvo[0].position.y(), lamp.position(0.405).y - 30));
        QVERIFY(lamp.state(5.0).norvo.isEmpty()); // standing: no dots
    }

    void theBeamAndTheHead() {
        const LampAnimator lamp = configured();
        // The first frames look back into the end of the previous loop, where the lamp stood in the
        // middle: the beam is at its limits.
        const LampState first = lamp.state(0.01);
        QCOMPARE(first.beamSwing, 28.0);
        QCOMPARE(first.beamStretch, 1.45);
        const LampState standing = lamp.state(5.0);
        QCOMPARE(standing.beamSwing, 0.0);
        QCOMPARE(standing.beamStretch, 1.0);

        // Head pitch −32 and body rotation 20 are sampled during the wall contact, around
        // 2.79–2.83 s.
        QVERIFY(near(lamp.state(2.79).headPitch, -32));
        QVERIFY(near(lamp.state(8.5).headYaw, 0.9));
        QVERIFY(near(lamp.state(2.83).bodyRotation, 20));
        QCOMPARE(lamp.state(0.5).headYaw, 0.0);
        // A sweep every 0.05 s over one loop keeps glow within [0.9, 1] and arm flex within [−1,
        // 1].
        for (double t = 0; t < 9.02; t += 0.05) {
            const LampState s = lamp.state(t);
            QVERIFY(s.bulbGlow >= 0.9 && s.bulbGlow <= 1.0);
            QVERIFY(s.armFlex >= -1 && s.armFlex <= 1);
        }
    }

    void theSquash() {
        const LampAnimator lamp = configured();
        QCOMPARE(lamp.squash(0.0), QPointF(1, 1));
        // 0.058 s is 10% of the 0.58 s hop; just before it, width reaches 1.11.
        QVERIFY(near(lamp.squash(0.058 - 1e-9).x(), 1.11, 1e-6)); // end of the take-off crouch
        QCOMPARE(LampAnimator::hopSquash(0.1), QPointF(1, 1));
        const QPointF pressed = lamp.squash(2.85); // middle of the compression
        // Against the wall the lamp is 0.58 wide and 1.22 tall.
        QVERIFY(near(pressed.x(), 0.58, 1e-9) && near(pressed.y(), 1.22, 1e-9));
        QVERIFY(near(lamp.squash(2.95).x(), 0.58, 1e-9)); // the rebound starts fully compressed
    }

    void keyframeTracks() {
        // Each keyframe reads as start, ramp length and value: 0 before 1.0, rising to 10 by 1.5
        // (5 at 1.25), held until 3.0, then falling to −10 by 4.0 (0 at 3.5) and held after.
        const QList<LampAnimator::Keyframe> track{{1.0, 0.5, 10}, {3.0, 1.0, -10}};
        QCOMPARE(LampAnimator::sampleKeyframes(track, 0.5), 0.0);
        QCOMPARE(LampAnimator::sampleKeyframes(track, 1.25), 5.0);
        QCOMPARE(LampAnimator::sampleKeyframes(track, 2.0), 10.0);
        QCOMPARE(LampAnimator::sampleKeyframes(track, 3.5), 0.0);
        QCOMPARE(LampAnimator::sampleKeyframes(track, 9.0), -10.0);
    }

    void aNewSizeRestartsTheChoreography() {
        LampAnimator lamp = configured();
        // Reconfiguring replaces the size: ground becomes 0.58 × 400 = 232, and the first wall hit
        // moves to x = 0.76 × 600 = 456.
        lamp.configure(QSizeF(600, 400));
        QCOMPARE(lamp.configuredSize(), QSizeF(600, 400));
        QCOMPARE(lamp.groundY(), 0.58 * 400);
        QVERIFY(near(lamp.position(2.75).x, 0.76 * 600));
    }
};

QTEST_GUILESS_MAIN(TestLampAnimator)
#include "tst_lampanimator.moc"
