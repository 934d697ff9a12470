/*
 * Checks the long splash's smoke: seeded simplex noise, the fixed phase schedule and the word's
 * motion, fade and blur over time, how one particle step reacts to phase, group, state and life,
 * and how a word is turned into target points and particles. Particles are stepped with a
 * SmokeField that must point at the shared noise before any update, which initTestCase arranges.
 * Time enters as absolute seconds since the splash began, so each check picks a moment inside the
 * phase it means.
 */
#include "onboarding/LongSplashTimeline.h"
#include "onboarding/SimplexNoise.h"
#include "onboarding/SmokeSimulation.h"
#include "onboarding/UniformRandom.h"
#include "ui/Fonts.h"

#include <QSet>
#include <QtTest>

using namespace cadrix;

Q_DECLARE_METATYPE(cadrix::SmokePhase)
Q_DECLARE_METATYPE(cadrix::SmokeGroup)
Q_DECLARE_METATYPE(cadrix::SmokeState)

namespace {
// A particle that feels no flow (turbulence 0) and no buoyancy, at rest: what changes it in one step
// is the pull, the wind and the jitter of at most 0.08 per axis.
SmokeParticle still(SmokeState state, SmokeGroup group = SmokeGroup::tavren) {
    // Position and target coincide, so a settled particle feels no pull unless a test moves it
    // away.
    SmokeParticle p;
    p.position = QVector2D(200, 300);
    p.target = QVector2D(200, 300);
    p.turbulence = 0;
    // Life 1 so the life rules of each phase start from a known value.
    p.life = 1;
    p.state = state;
    p.group = group;
    return p;
}

constexpr float jitter = 0.08f * 0.94f + 1e-5f; // the most one step's jitter can leave after damping
} // namespace

class TestSmokeSplash : public QObject {
    Q_OBJECT
    SimplexNoise m_noise{42};
    // Holds only a pointer to m_noise, so m_noise must outlive every update that uses the field.
    SmokeField m_field;

private slots:
    // Runs once before all slots, so every particle update below sees the seed-42 noise.
    void initTestCase() { m_field.noise = &m_noise; }

    void thePermutationOfSeed42() {
        const auto& perm = m_noise.perm();
        // 512 entries, of which the checks below show the second 256 repeat the first.
        QCOMPARE(perm.size(), size_t(512));
        // The first eight values are a fixed fingerprint of seed 42; a change to the shuffle
        // changes every noise value.
        const std::array<int, 8> start{253, 168, 148, 251, 19, 249, 66, 143};
        QVERIFY(std::equal(start.begin(), start.end(), perm.begin()));
        QVERIFY(std::equal(perm.begin(), perm.begin() + 256, perm.begin() + 256));
        QSet<int> values(perm.begin(), perm.begin() + 256);
        // 256 distinct values with a maximum of 255 in a 256-entry half make it a permutation of 0
        // to 255.
        QCOMPARE(values.size(), 256);
        QCOMPARE(*std::max_element(perm.begin(), perm.end()), 255);
    }

    void noiseIsSmoothBoundedAndRepeatable() {
        SimplexNoise again(42);
        float previous = m_noise.noise(-3.0f, 7.5f);
        for (int i = 1; i < 2000; ++i) {
            // Consecutive points lie about 0.012 apart, close enough that a jump of 0.1 would mean
            // a discontinuity.
            const float x = -3.0f + i * 0.01f, y = 7.5f - i * 0.007f;
            const float n = m_noise.noise(x, y);
            QVERIFY(n >= -1.0f && n <= 1.0f);
            // A second generator with the same seed must give bit-identical values, so equality
            // and not a tolerance is checked.
            QCOMPARE(again.noise(x, y), n);
            QVERIFY(std::fabs(n - previous) < 0.1f); // no jumps between near points
            previous = n;
        }
        // A different seed gives a different table and so, at this point, a different value.
        QVERIFY(m_noise.noise(0.3f, 0.7f) != SimplexNoise(7).noise(0.3f, 0.7f));
        // Input the field never produces gives silence rather than undefined behaviour.
        QCOMPARE(m_noise.noise(std::numeric_limits<float>::infinity(), 1.0f), 0.0f);
        QCOMPARE(m_noise.noise(std::nanf(""), 1.0f), 0.0f);
        // Huge finite coordinates are treated like infinity and NaN and give 0.
        QCOMPARE(m_noise.noise(1e30f, -1e30f), 0.0f);
    }

    void phaseSchedule_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<SmokePhase>("phase");
        // Each row sits at a boundary or just before one: smoke until 5, coalescing until 10, hold
        // until 12, emerging until 16, wind until 18, blend out until 20.5, the corner move until
        // 21.5, then done for good.
        QTest::newRow("start") << 0.0 << SmokePhase::smoke;
        QTest::newRow("4.99") << 4.99 << SmokePhase::smoke;
        QTest::newRow("5") << 5.0 << SmokePhase::tavrenCoalescing;
        QTest::newRow("10") << 10.0 << SmokePhase::tavrenHold;
        QTest::newRow("12") << 12.0 << SmokePhase::norvoEmerging;
        QTest::newRow("16") << 16.0 << SmokePhase::wind;
        QTest::newRow("18") << 18.0 << SmokePhase::blendOut;
        QTest::newRow("20.49") << 20.49 << SmokePhase::blendOut;
        QTest::newRow("20.5") << 20.5 << SmokePhase::moveToCorner;
        QTest::newRow("21.5") << 21.5 << SmokePhase::done;
        QTest::newRow("later") << 60.0 << SmokePhase::done;
    }
    void phaseSchedule() {
        QFETCH(double, t);
        QFETCH(SmokePhase, phase);
        QCOMPARE(LongSplashTimeline::phaseAt(t), phase);
    }

    // The real word starts at the region's centre at 42 points and ends at (width − 40, 26) at 14.
    void theWordSpringsToTheCorner() {
        const QSizeF region(480, 820);
        QCOMPARE(LongSplashTimeline::wordCentre(0, region), QPointF(240, 410));
        // At 20.49 the corner move has not started, so the word has not left the centre.
        QCOMPARE(LongSplashTimeline::wordCentre(20.49, region), QPointF(240, 410));
        QCOMPARE(LongSplashTimeline::wordSize(20.0), 42.0);
        const QPointF end = LongSplashTimeline::wordCentre(30, region);
        // By 30 s the spring has settled to within 0.01 of (480 − 40, 26).
        QVERIFY(std::fabs(end.x() - 440) < 0.01 && std::fabs(end.y() - 26) < 0.01);
        QVERIFY(std::fabs(LongSplashTimeline::wordSize(30) - 14) < 0.01);
        QCOMPARE(LongSplashTimeline::cornerPoint(region), QPointF(440, 26));

        // Hidden until the wind, at 0.35 of its way in when it sharpens, fully there at 20 s.
        QCOMPARE(LongSplashTimeline::wordOpacity(15.9), 0.0);
        QCOMPARE(LongSplashTimeline::wordBlur(15.9), 4.0);
        QVERIFY(LongSplashTimeline::wordOpacity(18.0) > 0 && LongSplashTimeline::wordOpacity(18.0) < 0.35);
        QCOMPARE(LongSplashTimeline::wordOpacity(20.0), 1.0);
        QCOMPARE(LongSplashTimeline::wordBlur(20.0), 0.0);

        // Norvo's particles stay whole until the blend out begins at 18 s, are at a quarter by 19
        // s and gone by 20 s.
        QCOMPARE(LongSplashTimeline::norvoParticleFade(17.9), 1.0f);
        QCOMPARE(LongSplashTimeline::norvoParticleFade(19.0), 0.25f);
        QCOMPARE(LongSplashTimeline::norvoParticleFade(20.0), 0.0f);
    }

    void theCanvasBlurEasesBetweenPhases() {
        QCOMPARE(LongSplashTimeline::canvasBlur(0), 5.0);
        // The blur holds at 5 through the smoke phase and starts easing only when coalescing
        // begins.
        QCOMPARE(LongSplashTimeline::canvasBlur(5.0), 5.0);
        QVERIFY(LongSplashTimeline::canvasBlur(5.6) < 5.0 && LongSplashTimeline::canvasBlur(5.6) > 3.5);
        // 6.2 is 1.2 s after the phase change at 5, when the ease to 3.5 is complete.
        QCOMPARE(LongSplashTimeline::canvasBlur(6.2), 3.5);
        QCOMPARE(LongSplashTimeline::canvasBlur(15.0), 2.5);
        // 20.5 → 21.5 is shorter than the 1.2-second change: the last one starts from where it got to.
        QVERIFY(LongSplashTimeline::canvasBlur(21.5) > 0.0 && LongSplashTimeline::canvasBlur(21.5) < 1.0);
        QCOMPARE(LongSplashTimeline::canvasBlur(23.0), 0.0);
        for (double t = 0; t < 23; t += 0.01) // no jump at any phase change
            QVERIFY(std::fabs(LongSplashTimeline::canvasBlur(t + 0.01) - LongSplashTimeline::canvasBlur(t)) < 0.05);
    }

    // Only dispersing particles feel the wind, and nothing blows before 16 seconds.
    void theWind() {
        UniformRandom random(1);
        SmokeParticle before = still(SmokeState::dispersing);
        // At 15.99 no wind has built up, so only the jitter can move x.
        before.update(15.99f, SmokePhase::norvoEmerging, 1, m_field, random);
        QVERIFY(std::fabs(before.velocity.x()) <= jitter);

        SmokeParticle blown = still(SmokeState::dispersing);
        blown.update(20.0f, SmokePhase::wind, 1, m_field, random);
        // Four seconds of wind at 0.3 per second is 1.2, damped by 0.94 to 1.128.
        QVERIFY(std::fabs(blown.velocity.x() - 0.94f * 1.2f) <= jitter); // 0.3 per second since 16
        // A dispersing particle loses 0.005 of life in one step.
        QCOMPARE(blown.life, 0.995f);

        SmokeParticle capped = still(SmokeState::dispersing);
        capped.velocity = QVector2D(7, 0);
        // Speed 7 plus 24 s of wind at 0.3 per second, 7.2, would pass 8, so the cap must apply.
        capped.update(40.0f, SmokePhase::moveToCorner, 1, m_field, random);
        QVERIFY(capped.velocity.length() <= 8.0f + 1e-4f); // at most 8 points a step

        SmokeParticle settled = still(SmokeState::settled, SmokeGroup::norvo);
        settled.update(20.0f, SmokePhase::wind, 1, m_field, random);
        // The bound is 1.5 times the per-axis jitter because the length covers both axes, at most
        // √2 times one.
        QVERIFY(settled.velocity.length() <= jitter * 1.5f);
    }

    // A particle closer than 0.5 to its target gets no pull; a farther one is pulled towards it.
    void thePull() {
        UniformRandom random(2);
        SmokeParticle near = still(SmokeState::settled);
        near.position = near.target + QVector2D(0.4f, 0);
        near.update(11.0f, SmokePhase::tavrenHold, 1, m_field, random);
        // At 0.4 from its target the particle is inside the 0.5 dead zone, so only the jitter
        // moves it.
        QVERIFY(near.velocity.length() <= jitter * 1.5f);

        SmokeParticle far = still(SmokeState::settled);
        far.position = far.target + QVector2D(10, 0);
        far.update(11.0f, SmokePhase::tavrenHold, 1, m_field, random);
        // A pull of 0.07 × 10 = 0.7 towards the target, in negative x, damped to −0.658.
        QVERIFY(std::fabs(far.velocity.x() + 0.94f * 0.07f * 10) <= jitter);

        SmokeParticle drifting = still(SmokeState::drifting);
        drifting.position = drifting.target + QVector2D(10, 0);
        drifting.update(2.0f, SmokePhase::smoke, 1, m_field, random);
        // Drifting particles get no pull however far they are from their target.
        QVERIFY(drifting.velocity.length() <= jitter * 1.5f);
    }

    // The state and life each phase gives a particle after its step.
    void phaseRules_data() {
        QTest::addColumn<SmokePhase>("phase");
        QTest::addColumn<float>("t");
        QTest::addColumn<SmokeGroup>("group");
        QTest::addColumn<float>("delay");
        QTest::addColumn<float>("life");
        QTest::addColumn<SmokeState>("state");
        QTest::addColumn<float>("newLife");
        using P = SmokePhase;
        using G = SmokeGroup;
        using S = SmokeState;
        // Norvo is forced to life 0 and drifting while Tavren forms, whatever its life was.
        QTest::newRow("smoke: Norvo hidden") << P::smoke << 1.0f << G::norvo << 0.0f << 0.7f << S::drifting << 0.0f;
        // These two rows pair t = 7, 2 s after coalescing began at 5, with delays 2 and 2.5, and
        // only the first starts coalescing.
        QTest::newRow("coalescing: delay passed") << P::tavrenCoalescing << 7.0f << G::tavren << 2.0f << 1.0f << S::coalescing << 1.0f;
        QTest::newRow("coalescing: still waiting") << P::tavrenCoalescing << 7.0f << G::tavren << 2.5f << 1.0f << S::drifting << 1.0f;
        QTest::newRow("coalescing: Norvo hidden") << P::tavrenCoalescing << 7.0f << G::norvo << 0.0f << 0.3f << S::drifting << 0.0f;
        QTest::newRow("hold") << P::tavrenHold << 11.0f << G::tavren << 3.0f << 1.0f << S::settled << 1.0f;
        QTest::newRow("hold: Norvo hidden") << P::tavrenHold << 11.0f << G::norvo << 0.0f << 0.3f << S::drifting << 0.0f;
        // Tavren's life shrinks by 0.0005 per step while Norvo emerges.
        QTest::newRow("emerging: Tavren dims") << P::norvoEmerging << 13.0f << G::tavren << 0.0f << 1.0f << S::drifting << 0.9995f;
        // The floor keeps a dimmed Tavren at 0.15, and a life already below it is raised to it.
        QTest::newRow("emerging: never below 0.15") << P::norvoEmerging << 15.0f << G::tavren << 0.0f << 0.1f << S::drifting << 0.15f;
        // Here t = 13.5 and the two rows differ only in delay, 1 against 2, which decides between
        // coalescing and waiting.
        QTest::newRow("emerging: Norvo fades in") << P::norvoEmerging << 13.5f << G::norvo << 1.0f << 0.0f << S::coalescing << 0.5f;
        QTest::newRow("emerging: Norvo waits") << P::norvoEmerging << 13.5f << G::norvo << 2.0f << 0.0f << S::drifting << 0.5f;
        QTest::newRow("wind: Tavren disperses") << P::wind << 17.0f << G::tavren << 0.0f << 0.5f << S::dispersing << 0.5f;
        // Norvo gains 0.01 of life per step in the wind.
        QTest::newRow("wind: Norvo settles") << P::wind << 17.0f << G::norvo << 0.0f << 0.5f << S::settled << 0.51f;
        // In the blend out, Norvo's life takes the fade value passed in, 0.25 at 19 s.
        QTest::newRow("blend out: Norvo follows the fade") << P::blendOut << 19.0f << G::norvo << 0.0f << 1.0f << S::settled << 0.25f;
        // During the corner move, Norvo loses 0.02 of life per step.
        QTest::newRow("corner: Norvo fades") << P::moveToCorner << 21.0f << G::norvo << 0.0f << 0.5f << S::settled << 0.48f;
        // A life of 0.01 would go to −0.01, so this row shows the clamp at 0.
        QTest::newRow("corner: never below 0") << P::moveToCorner << 21.0f << G::norvo << 0.0f << 0.01f << S::settled << 0.0f;
    }
    void phaseRules() {
        QFETCH(SmokePhase, phase);
        QFETCH(float, t);
        QFETCH(SmokeGroup, group);
        QFETCH(float, delay);
        QFETCH(float, life);
        QFETCH(SmokeState, state);
        QFETCH(float, newLife);
        UniformRandom random(3);
        SmokeParticle p = still(SmokeState::drifting, group);
        p.convergenceDelay = delay;
        p.life = life;
        // Passes the fade for the same moment, as the splash itself must, so the blend-out row
        // sees 0.25.
        p.update(t, phase, LongSplashTimeline::norvoParticleFade(t), m_field, random);
        QCOMPARE(p.state, state);
        QVERIFY2(std::fabs(p.life - newLife) < 1e-5f, qPrintable(QString::number(p.life)));
    }

    void glyphPoints() {
        UniformRandom random(4);
        const QFont font = Fonts::system(90, FontWeight::bold, FontDesign::monospaced);
        // Asking for 100000 points, more than the word yields, returns every point found.
        const QList<QVector2D> all = SmokeSimulation::textTargetPoints("Tavren", 100000, font, QPointF(240, 410), random);
        QVERIFY(all.size() > 1500); // the word holds more points than the splash keeps
        for (const QVector2D& point : all) { // centred across, on a baseline half a line below the centre
            // The text is centred on x = 240, so every point lies within 200 of it.
            QVERIFY(point.x() > 240 - 200 && point.x() < 240 + 200);
            QVERIFY(point.y() > 410 - 90 && point.y() < 410 + 60);
        }
        // The random source continues from the call above, so this sample differs from a prefix of
        // that one.
        const QList<QVector2D> kept = SmokeSimulation::textTargetPoints("Tavren", 1500, font, QPointF(240, 410), random);
        QCOMPARE(kept.size(), 1500);
        // Shuffled before the cut: the kept points spread over the whole word.
        const auto [left, right] = std::minmax_element(kept.begin(), kept.end(),
                                                       [](const QVector2D& a, const QVector2D& b) { return a.x() < b.x(); });
        // A cut without the shuffle could keep points from one end of the word only; reaching past
        // 120 on both sides shows it spans the whole word.
        QVERIFY(left->x() < 240 - 120 && right->x() > 240 + 120);

        // A text without outlines gives no points and no error.
        QVERIFY(SmokeSimulation::textTargetPoints("   ", 1000, font, QPointF(240, 410), random).isEmpty());
    }

    void seeding() {
        SmokeSimulation simulation(5);
        const QFont tavren = Fonts::system(90, FontWeight::bold, FontDesign::monospaced);
        const QFont small = Fonts::system(9, FontWeight::regular, FontDesign::monospaced);
        // Seeds Tavren with the large font and Norvo with the small one, both centred on (240,
        // 410) in a 480×820 region.
        simulation.seed(QPointF(240, 410), QSizeF(480, 820), tavren, small);
        const auto& particles = simulation.particles();
        UniformRandom random(6);
        // Counts Norvo's points with an independent call and the same font, which the particle
        // count below must match.
        const qsizetype fewNorvo = SmokeSimulation::textTargetPoints("Norvo", 1000, small, QPointF(240, 410), random).size();
        QVERIFY(fewNorvo > 0 && fewNorvo < 1000); // a small word: one particle per point
        // Tavren keeps 1500 particles and Norvo one per point found.
        QCOMPARE(qsizetype(particles.size()), 1500 + fewNorvo);
        QVERIFY(std::all_of(particles.begin(), particles.begin() + 1500, [](const SmokeParticle& p) {
            // Tavren starts whole, across the region's width, with delays from 0 to 3.5 s.
            return p.group == SmokeGroup::tavren && p.life == 1 && p.position.x() >= 0 && p.position.x() <= 480 &&
                   p.convergenceDelay >= 0 && p.convergenceDelay <= 3.5f;
        }));
        // Norvo starts invisible and only gains life once it emerges.
        QVERIFY(std::all_of(particles.begin() + 1500, particles.end(),
                            [](const SmokeParticle& p) { return p.group == SmokeGroup::norvo && p.life == 0; }));

        // Steps move the particles; once done, nothing moves any more.
        const QVector2D first = particles.front().position;
        simulation.step(0.5f);
        // particles is a reference into the simulation, so it sees the new positions.
        QVERIFY(particles.front().position != first);
        const QVector2D moved = particles.front().position;
        // 21.6 s is past 21.5, where the schedule is done, so this step leaves every particle
        // where it was.
        simulation.step(21.6f);
        QCOMPARE(particles.front().position, moved);
    }
};

QTEST_MAIN(TestSmokeSplash)
#include "tst_smokesplash.moc"
