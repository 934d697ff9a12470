/*
 * Checks the looping to-do demo: a 13.5-second cycle mapped to phases, which card shows in each,
 * how the cards fade and slide, the springing added state, the confetti window, the pointer's path
 * and the two confetti bursts. Timeline functions take the time within one cycle; cycleTime folds
 * absolute seconds into it first.
 */
#include "onboarding/OnboardingConfettiParticle.h"
#include "onboarding/TodoDemoTimeline.h"
#include "onboarding/UniformRandom.h"

#include <QtTest>

using namespace cadrix;

Q_DECLARE_METATYPE(cadrix::TodoDemoPhase)

class TestTodoDemo : public QObject {
    Q_OBJECT

private slots:
    // Which card shows when: the to-do card from 1.5 s to 7 s (added from 5.5 s), the insight card
    // from 7 s to 13 s, neither in the first 1.5 s and the last half second of the 13.5-second loop.
    void theCycle_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<TodoDemoPhase>("phase");
        QTest::addColumn<bool>("rec");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("insight");
        using P = TodoDemoPhase;
        QTest::newRow("start") << 0.0 << P::idle << false << false << false;
        QTest::newRow("1.5") << 1.5 << P::recToastAppears << true << false << false;
        QTest::newRow("4") << 4.0 << P::cursorMovesToast << true << false << false;
        QTest::newRow("5.5") << 5.5 << P::recToastAdded << true << true << false;
        QTest::newRow("7") << 7.0 << P::insightToastAppears << false << false << true;
        QTest::newRow("8") << 8.0 << P::insightVisible << false << false << true;
        QTest::newRow("12") << 12.0 << P::pause << false << false << true;
        QTest::newRow("13") << 13.0 << P::idle << false << false << false;
        // 15.5 s folds to 2 s into the second cycle.
        QTest::newRow("next cycle") << 13.5 + 2.0 << P::recToastAppears << true << false << false;
        // 33 s is 27 s, two whole cycles, plus 6 s.
        QTest::newRow("third cycle") << 27.0 + 6.0 << P::recToastAdded << true << true << false;
    }
    void theCycle() {
        QFETCH(double, seconds);
        QFETCH(TodoDemoPhase, phase);
        QFETCH(bool, rec);
        QFETCH(bool, added);
        QFETCH(bool, insight);
        const double c = TodoDemoTimeline::cycleTime(seconds);
        QCOMPARE(TodoDemoTimeline::phaseAt(c), phase);
        QCOMPARE(TodoDemoTimeline::recShown(phase), rec);
        QCOMPARE(TodoDemoTimeline::recAdded(phase), added);
        QCOMPARE(TodoDemoTimeline::insightShown(phase), insight);
        // The two cards never show at the same moment in any row.
        QVERIFY(!(rec && insight));
    }

    void cardsFadeAndSlideIn() {
        QCOMPARE(TodoDemoTimeline::recCard(1.0).opacity, 0.0);
        // Before the card appears it is transparent and shifted 40 points, from which it slides
        // in.
        QCOMPARE(TodoDemoTimeline::recCard(1.0).shift, 40.0);
        QCOMPARE(TodoDemoTimeline::recCard(2.0).opacity, 1.0);
        QCOMPARE(TodoDemoTimeline::recCard(2.0).shift, 0.0);
        // Just after 7 s the card is on its way out, partly faded and partly shifted.
        QVERIFY(TodoDemoTimeline::recCard(7.2).opacity < 1 && TodoDemoTimeline::recCard(7.2).shift > 0);
        QCOMPARE(TodoDemoTimeline::recCard(7.5).opacity, 0.0);
        QCOMPARE(TodoDemoTimeline::insightCard(8.0).opacity, 1.0);
        QCOMPARE(TodoDemoTimeline::insightCard(13.4).opacity, 0.0);
    }

    void theAddedStateSpringsInAndOut() {
        QCOMPARE(TodoDemoTimeline::addedAmount(5.4), 0.0);
        // Between 5.5 and 6.9 s the added state springs up to within 0.01 of 1, and by 8.5 s it
        // has sprung back.
        QVERIFY(TodoDemoTimeline::addedAmount(5.6) > 0 && TodoDemoTimeline::addedAmount(5.6) < 1);
        QVERIFY(std::fabs(TodoDemoTimeline::addedAmount(6.9) - 1) < 0.01);
        QVERIFY(std::fabs(TodoDemoTimeline::addedAmount(8.5)) < 0.01);
    }

    void theConfettiFiresOncePerCycleForOneSecond() {
        // −1 means no confetti at that moment; otherwise the value is the burst's progress from 0
        // to 1.
        QCOMPARE(TodoDemoTimeline::confettiProgress(5.49), -1.0);
        QCOMPARE(TodoDemoTimeline::confettiProgress(5.5), 0.0);
        QCOMPARE(TodoDemoTimeline::confettiProgress(6.3), 1.0);
        // At 6.5 the burst is over, so one burst per cycle is the whole of it.
        QCOMPARE(TodoDemoTimeline::confettiProgress(6.5), -1.0);
    }

    void thePointer() {
        // With s = 408 the resting pointer is at (0.5 s, 0.4 s) = (204, 163.2).
        const double s = 408;
        QCOMPARE(TodoDemoTimeline::cursorAt(0, s), QPointF(204, 163.2));
        // By 1.5 s the pointer has moved 30 right and 20 up.
        QCOMPARE(TodoDemoTimeline::cursorAt(1.5, s), QPointF(234, 143.2));
        // (0.775 × 408 − 8, 408 − 64) = (308.2, 344).
        QCOMPARE(TodoDemoTimeline::cursorAt(5.0, s), QPointF(0.775 * s - 8, s - 64)); // on "Add to list"
        QCOMPARE(TodoDemoTimeline::cursorAt(7.8, s), QPointF(204, 163.2));
        QCOMPARE(TodoDemoTimeline::cursorAt(13.4, s), QPointF(204, 163.2));
    }

    void bursts() {
        // One seeded source over 20 rounds, so each round draws different values and the bounds
        // hold for all of them.
        UniformRandom random(9);
        for (int round = 0; round < 20; ++round) {
            const QList<OnboardingConfettiParticle> mini = OnboardingConfettiParticle::miniBurst(random);
            QCOMPARE(mini.size(), 16);
            QHash<SystemColor, int> colours;
            for (qsizetype i = 0; i < mini.size(); ++i) {
                const OnboardingConfettiParticle& p = mini[i];
                ++colours[p.color];
                QVERIFY(p.startX >= 5 && p.startX <= 135 && p.startY >= 5 && p.startY <= 55);
                QVERIFY(p.size >= 1.5 && p.size <= 3 && p.rotation >= 0 && p.rotation <= 360);
                // Even particles fly out mostly along y and odd ones along x, so out and aside
                // swap by index.
                const qreal out = i % 2 == 0 ? std::fabs(p.endY - p.startY) : std::fabs(p.endX - p.startX);
                const qreal aside = i % 2 == 0 ? std::fabs(p.endX - p.startX) : std::fabs(p.endY - p.startY);
                QVERIFY(out >= 10 && out <= 25 && aside <= 15);
            }
            // Eight colours, each on exactly two of the 16 particles.
            QCOMPARE(colours.size(), 8);
            for (int count : colours)
                QCOMPARE(count, 2);

            const QList<OnboardingConfettiParticle> big = OnboardingConfettiParticle::onboardingBurst(random);
            QCOMPARE(big.size(), 24);
            // The big burst's sides are checked by index: 0 top, 1 right, 2 bottom, 3 left.
            QCOMPARE(big[1].startX, 310.0); // right side
            QVERIFY(big[1].endX >= 330 && big[1].endX <= 360);
            QCOMPARE(big[3].startX, 10.0);   // left side
            QCOMPARE(big[2].startY, 120.0);  // bottom
            QVERIFY(big[0].endY <= -10 && big[0].endY >= -40); // top
            QCOMPARE(big[8].color, SystemColor::blue);
            QCOMPARE(big[15].color, SystemColor::cyan);
            // Neighbouring particles must differ in id.
            QVERIFY(big[0].id != big[1].id);
        }
    }
};

QTEST_GUILESS_MAIN(TestTodoDemo)
#include "tst_tododemo.moc"
