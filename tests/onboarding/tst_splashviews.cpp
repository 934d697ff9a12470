/*
 * Checks the splash screens against a controllable shared clock: SplashView picks the long or
 * short splash, the short one's phases and single completion after 2.5 s on screen, and the long
 * one's seeding, frame ticker and completion at 21.5 s. Every test installs the test clock before
 * it runs and removes it afterwards, so views built in a test take all their time from advance
 * calls.
 */
#include "onboarding/FrameTicker.h"
#include "onboarding/LongSplashView.h"
#include "onboarding/ShortSplashTimeline.h"
#include "onboarding/ShortSplashView.h"
#include "onboarding/SplashView.h"

#include "TestClock.h"

#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

class TestSplashViews : public QObject {
    Q_OBJECT
    test::TestClock m_clock;

private slots:
    // Set before each slot so the views created in it read the test clock and not real time.
    void init() { Clock::setShared(&m_clock); }
    // Cleared after each slot so no later code sees a test clock that no longer exists.
    void cleanup() { Clock::setShared(nullptr); }

    void theChoice() {
        // The flag picks the long splash; the callback is empty because only the type of content
        // is checked.
        SplashView first(true, [] {});
        QVERIFY(qobject_cast<LongSplashView*>(first.content()));
        SplashView later(false, [] {});
        QVERIFY(qobject_cast<ShortSplashView*>(later.content()));
    }

    // The short splash completes once, 2.5 seconds after it came on screen.
    void theShortSplash() {
        int completions = 0;
        SplashView splash(false, [&] { ++completions; });
        auto* view = qobject_cast<ShortSplashView*>(splash.content());
        // Time passing before the view is shown does not count towards its schedule.
        m_clock.advance(5s); // not on screen yet: nothing runs
        QCOMPARE(view->phase(), ShortSplashPhase::hidden);
        splash.resize(480, 820);
        splash.show();
        // Showing the view starts its timeline at that moment.
        QCOMPARE(view->phase(), ShortSplashPhase::centerBounce);
        m_clock.advance(1500ms);
        QCOMPARE(view->phase(), ShortSplashPhase::moveToCorner);
        m_clock.advance(999ms);
        QCOMPARE(completions, 0);
        m_clock.advance(1ms);
        // Completion fires exactly at 2.5 s after showing, not a millisecond earlier.
        QCOMPARE(completions, 1);
        QCOMPARE(view->phase(), ShortSplashPhase::done);
        splash.hide();
        splash.show();
        m_clock.advance(5s);
        // Showing again after completion neither restarts the splash nor calls the callback a
        // second time.
        QCOMPARE(completions, 1);

        const QSizeF region(480, 820);
        QCOMPARE(ShortSplashTimeline::centre(2.5, region), QPointF(440, 26));
        QCOMPARE(ShortSplashTimeline::fontSize(2.5), 14.0);
        QCOMPARE(ShortSplashTimeline::centre(1.0, region), QPointF(240, 410));
        QCOMPARE(ShortSplashTimeline::scale(0), 0.3);
        QCOMPARE(ShortSplashTimeline::opacity(0), 0.0);
        QVERIFY(std::fabs(ShortSplashTimeline::scale(1.49) - 1.0) < 0.02);
    }

    // The long splash seeds once, keeps its clock when shown again, and completes at 21.5 seconds.
    void theLongSplash() {
        int completions = 0;
        SplashView splash(true, [&] { ++completions; });
        auto* view = qobject_cast<LongSplashView*>(splash.content());
        // The long splash seeds its particles on first show, not on construction.
        QVERIFY(!view->hasStarted());
        splash.resize(480, 820);
        splash.show();
        QVERIFY(view->hasStarted());
        const auto& particles = view->simulation().particles();
        QVERIFY(particles.size() > 1000 && particles.size() <= 2500);
        const QVector2D firstTarget = particles.front().target;
        auto* ticker = view->findChild<FrameTicker*>();
        QVERIFY(ticker->isRunning());

        m_clock.advance(10s);
        splash.hide();
        // Hiding stops the ticker, so no frames are drawn off screen.
        QVERIFY(!ticker->isRunning()); // no frames while hidden
        splash.show();
        // The same first target after showing again means the particles were not seeded a second
        // time.
        QCOMPARE(view->simulation().particles().front().target, firstTarget);
        // Ten seconds in, the schedule is in the hold phase that runs from 10 to 12 s.
        QCOMPARE(view->phase(), SmokePhase::tavrenHold);
        // 10 s + 11.499 s = 21.499 s, just short of done at 21.5 s.
        m_clock.advance(11499ms);
        QCOMPARE(completions, 0);
        QCOMPARE(view->phase(), SmokePhase::moveToCorner);
        m_clock.advance(1ms);
        QCOMPARE(completions, 1);
        QCOMPARE(view->phase(), SmokePhase::done);
        // Once done the ticker stops for good.
        QVERIFY(!ticker->isRunning());
        QVERIFY(!splash.grab().isNull());
    }
};

QTEST_MAIN(TestSplashViews)
#include "tst_splashviews.moc"
