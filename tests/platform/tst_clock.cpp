/*
 * Checks the clock abstraction: the test clock resumes coroutine sleeps in deadline order as time
 * is advanced, moves wall time with it while keeping continuous time separate, and the system
 * clock really waits. Each helper coroutine suspends on clock.sleep and resumes only when the
 * clock reaches its deadline.
 */
#include "TestClock.h"
#include "platform/Clock.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {
QCoro::Task<void> sleeper(Clock& clock, std::chrono::milliseconds d, QString name, QStringList& log) {
    co_await clock.sleep(d);
    // Logs the name with the continuous time at resumption, in whole milliseconds.
    log << QStringLiteral("%1@%2").arg(name).arg(std::chrono::duration_cast<std::chrono::milliseconds>(clock.continuousNow()).count());
}

QCoro::Task<void> poller(Clock& clock, int& ticks) {
    for (;;) {
        co_await clock.sleep(30s);
        ++ticks;
    }
}
} // namespace

class TestClockBehaviour : public QObject {
    Q_OBJECT
private slots:
    void sleepsResumeInDeadlineOrder() {
        test::TestClock clock;
        QStringList log;
        auto a = sleeper(clock, 300ms, "a", log);
        auto b = sleeper(clock, 100ms, "b", log);
        auto c = sleeper(clock, 100ms, "c", log);
        // The count of 3 right after creation shows each task ran up to its sleep at once.
        QCOMPARE(clock.pendingSleeps(), 3);
        clock.advance(99ms);
        QVERIFY(log.isEmpty());
        clock.advance(1ms);
        // b and c share a deadline and resume in the order they started.
        QCOMPARE(log, QStringList({"b@100", "c@100"}));
        clock.advance(1h);
        QCOMPARE(log, QStringList({"b@100", "c@100", "a@300"}));
        QCOMPARE(clock.pendingSleeps(), 0);
    }

    void loopsRunManyTimesInOneAdvance() {
        test::TestClock clock;
        int ticks = 0;
        auto p = poller(clock, ticks);
        clock.advance(1h);
        // One hour holds 120 sleeps of 30 s, and all of them resume within one advance.
        QCOMPARE(ticks, 120);
        QCOMPARE(clock.pendingSleeps(), 1);
    }

    void wallTimeFollowsAdvance() {
        test::TestClock clock;
        const QDateTime start = clock.now();
        clock.advance(90s);
        QCOMPARE(start.secsTo(clock.now()), 90);
        clock.setWallTime(start.addDays(-1));
        // Moving the wall clock back leaves continuous time at the 90 s advanced.
        QCOMPARE(clock.continuousNow(), std::chrono::nanoseconds(90s));
    }

    void systemClockSleepsForReal() {
        SystemClock clock;
        QElapsedTimer t;
        t.start();
        const auto before = clock.continuousNow();
        QCoro::waitFor(clock.sleep(50ms));
        // 45 ms for a 50 ms sleep allows for timer granularity.
        QVERIFY(t.elapsed() >= 45);
        QVERIFY(clock.continuousNow() - before >= 45ms);
    }
};

QTEST_GUILESS_MAIN(TestClockBehaviour)
#include "tst_clock.moc"
