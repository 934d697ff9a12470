/*
 * Tests OnboardingFlow's three screens, button titles, recorded events and completion flag, all
 * driven by press() with a test clock. Before each test, UserDefaults switches to a fresh test
 * store; the fixture's flow writes to UserDefaults::shared() and appends each event with its
 * properties. Completion is checked through the stored hasCompletedOnboarding flag and a single
 * changed signal. The confetti's timing is moved forward by hand through the test clock.
 */
#include "onboarding/OnboardingFlow.h"
#include "platform/UserDefaults.h"

#include "TestClock.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {
struct Recorded {
    QString event;
    QJsonObject properties;
    // The defaulted == lets QCOMPARE and QList::count compare events together with their
    // properties.
    bool operator==(const Recorded&) const = default;
};

struct Fixture {
    test::TestClock clock;
    QList<Recorded> events;
    OnboardingFlow flow{clock, UserDefaults::shared(), [this](const QString& e, const QJsonObject& p) { events.append({e, p}); }};
};

Recorded viewed(int screen) { return {"onboarding_screen_viewed", QJsonObject{{"screen", screen}}}; }
} // namespace

class TestOnboardingFlow : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so a flag stored by one test never reaches the next.
    void init() { UserDefaults::useTestStore(); }

    void theScreens() {
        Fixture f;
        // appeared() logs screen 0, and each press that moves on logs the new screen.
        f.flow.appeared();
        QCOMPARE(f.flow.currentScreen(), 0);
        QCOMPARE(f.flow.buttonTitle(), QString("Next"));
        f.flow.press();
        QCOMPARE(f.flow.currentScreen(), 1);
        QCOMPARE(f.flow.buttonTitle(), QString("Next"));
        f.flow.press();
        QCOMPARE(f.flow.currentScreen(), 2);
        QCOMPARE(f.flow.buttonTitle(), QString("Get Started"));
        QVERIFY(!UserDefaults::shared().contains("hasCompletedOnboarding"));
        QCOMPARE(f.events, (QList<Recorded>{viewed(0), viewed(1), viewed(2)}));

        // "Get Started" completes at once, without waiting for the confetti, and stays on screen 2.
        QSignalSpy changes(&UserDefaults::shared(), &UserDefaults::changed);
        f.flow.press();
        // The flag is written once, which raises exactly one changed signal.
        QCOMPARE(UserDefaults::shared().optionalBool("hasCompletedOnboarding"), std::optional(true));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(f.flow.currentScreen(), 2);
        QCOMPARE(f.events.last(), (Recorded{"onboarding_completed", {}}));
        QCOMPARE(f.events.count(Recorded{"onboarding_completed", {}}), 1);
    }

    void theTexts() {
        QCOMPARE(OnboardingFlow::screenText(0).title, QString("your history stays on your computer"));
        QCOMPARE(OnboardingFlow::screenText(0).body,
                 QString("Your history is read and kept on this computer. To name topics, page titles and addresses "
                         "(without query strings) go to the AI service — never page contents."));
        QCOMPARE(OnboardingFlow::screenText(1).title, QString("your browsing dynamically builds a knowledge graph"));
        QCOMPARE(OnboardingFlow::screenText(2).body,
                 QString("Your graph reveals personalized patterns and insights about your sessions."));
        // An index past the last screen gives an empty title.
        QCOMPARE(OnboardingFlow::screenText(3).title, QString());
    }

    // Each press takes the running burst away and brings a new one; the switch-off comes one second
    // after each press, so a second press half a second later gets only half a second.
    void theConfettiOfTwoQuickPresses() {
        Fixture f;
        QSignalSpy bursts(&f.flow, &OnboardingFlow::confettiBurst);
        // The burst shows only after events are processed, so it is off right after press(), and
        // QTRY_ waits for it.
        f.flow.press();
        QVERIFY(!f.flow.showConfetti());
        QTRY_VERIFY(f.flow.showConfetti());
        f.clock.advance(500ms);
        f.flow.press();
        QVERIFY(!f.flow.showConfetti());
        QTRY_VERIFY(f.flow.showConfetti());
        QCOMPARE(bursts.count(), 2);
        f.clock.advance(500ms); // one second after the first press
        QVERIFY(!f.flow.showConfetti());
        f.clock.advance(500ms); // the second press's switch-off finds it off already
        QVERIFY(!f.flow.showConfetti());
        QCOMPARE(bursts.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestOnboardingFlow)
#include "tst_onboardingflow.moc"
