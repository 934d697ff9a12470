/*
 * Tests that AnimatedValue takes its progress from the shared clock. init installs a TestClock
 * before each test and cleanup removes it, so every test moves time by hand. QTRY checks then spin
 * the event loop until the frames for the new time have been applied.
 */
#include "TestClock.h"
#include "ui/AnimatedValue.h"

#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

// Every animation of the views runs on AnimatedValue and the application clock, so a test steps
// one-off runs and endless pulses alike by moving its own clock.
class TestAnimatedValue : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::setShared(&m_clock); }
    void cleanup() { Clock::setShared(nullptr); }

    void aRunFollowsTheClockAndEndsExactlyOnItsTarget() {
        QObject owner;
        QList<qreal> applied;
        int finished = 0;
        QPointer<AnimatedValue> run = AnimatedValue::run(
            &owner, Animation::linear(0.2), 10, 20, [&](qreal v) { applied << v; }, [&] { ++finished; });
        QVERIFY(run);
        // The start value is applied synchronously by run, before any time passes.
        QCOMPARE(applied, QList<qreal>{10}); // the start at once
        m_clock.advance(100ms);
        QTRY_VERIFY(applied.size() > 1);
        // A linear 0.2 s run from 10 to 20 is halfway through at 100 ms, which gives 15.
        QVERIFY(qAbs(applied.last() - 15) < 0.01);
        QCOMPARE(finished, 0);
        // Together the steps make 250 ms, past the 200 ms end, so the run must finish on its exact
        // target.
        m_clock.advance(150ms);
        QTRY_COMPARE(finished, 1);
        QCOMPARE(applied.last(), 20.0);
        QTRY_VERIFY(!run); // a finished run deletes itself
    }

    void aStoppedRunEndsWithoutItsEnd() {
        QObject owner;
        qreal last = -1;
        int finished = 0;
        QPointer<AnimatedValue> run = AnimatedValue::run(
            &owner, Animation::linear(0.2), 0, 1, [&](qreal v) { last = v; }, [&] { ++finished; });
        m_clock.advance(50ms);
        QTRY_VERIFY(last > 0);
        const qreal stoppedAt = last;
        // A second pointer is needed because stop clears the one it is given, as the next check
        // shows.
        QPointer<AnimatedValue> watch = run;
        AnimatedValue::stop(run);
        QVERIFY(!run);
        m_clock.advance(500ms);
        QTRY_VERIFY(!watch);
        QCOMPARE(last, stoppedAt);
        QCOMPARE(finished, 0);
    }

    void anInstantChangeAppliesAtOnce() {
        QObject owner;
        qreal last = -1;
        int finished = 0;
        // With no animation, run creates no object, applies the target at once and calls the end
        // handler straight away.
        QVERIFY(!AnimatedValue::run(&owner, std::nullopt, 0, 1, [&](qreal v) { last = v; }, [&] { ++finished; }));
        QCOMPARE(last, 1.0);
        QCOMPARE(finished, 1);
    }

    void aRepeatingPulseGoesBackAndForthUntilStopped() {
        QObject owner;
        qreal last = -1;
        QPointer<AnimatedValue> pulse = AnimatedValue::run(&owner, Animation::linear(0.1).repeatForever(true), 0, 1,
                                                           [&](qreal v) { last = v; });
        // With autoreverse, each way takes 100 ms. At 150 ms the value is 50 ms into the return,
        // so it is back at 0.5.
        m_clock.advance(150ms); // halfway back down
        QTRY_VERIFY(qAbs(last - 0.5) < 0.01);
        m_clock.advance(10s);
        // This lets any frames due after the long step run, so the check below sees whether the
        // pulse stopped on its own.
        QTest::qWait(40);
        QVERIFY(pulse && pulse->isRunning());
        AnimatedValue::stop(pulse);
        QVERIFY(!pulse);
    }

private:
    test::TestClock m_clock;
};

QTEST_GUILESS_MAIN(TestAnimatedValue)
#include "tst_animatedvalue.moc"
