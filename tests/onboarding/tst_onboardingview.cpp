/*
 * Tests OnboardingView end to end: each screen's demonstration, the texts, the button title,
 * confetti around the button, and completion stored in UserDefaults. Each test gets a fresh
 * UserDefaults test store and installs the test clock as the shared Clock, removing it afterwards.
 * The confetti switch-off therefore fires only when the test moves time forward. The view is given
 * a BrowserHistoryService whose reader returns an empty ready result.
 */
#include "history/BrowserHistoryService.h"
#include "onboarding/MindmapAnimationView.h"
#include "onboarding/NorvoAnimationView.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingConfettiOverlay.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/TodoAnimationView.h"
#include "platform/UserDefaults.h"
#include "ui/Label.h"

#include "TestClock.h"

#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

class TestOnboardingView : public QObject {
    Q_OBJECT
    test::TestClock m_clock;

private slots:
    void init() {
        UserDefaults::useTestStore();
        // Views that read the shared Clock run on m_clock, which the test moves forward by hand.
        Clock::setShared(&m_clock);
    }
    // Cleared after each test so no later code reaches this test's clock.
    void cleanup() { Clock::setShared(nullptr); }

    void theThreeScreens() {
        QStringList events;
        // The screens hold the history service without using it.
        BrowserHistoryService history([](BrowserKind) { return QtFuture::makeReadyFuture(HistoryReadResult{}); }, m_clock);
        OnboardingView view(history, [&](const QString& event, const QJsonObject& p) {
            // Screen views are logged as the event name followed by the screen number, for example
            // onboarding_screen_viewed1.
            events << (p.contains("screen") ? event + QString::number(p.value("screen").toInt()) : event);
        });
        view.resize(480, 820);
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));

        // Screen 0's demonstration either is a NorvoAnimationView or holds one.
        QVERIFY(view.demonstration()->findChild<NorvoAnimationView*>() || qobject_cast<NorvoAnimationView*>(view.demonstration()));
        QCOMPARE(view.titleLabel()->text(), QString("your history stays on your computer"));
        QVERIFY(view.bodyLabel()->text().contains("never page contents."));
        QCOMPARE(view.button()->text(), QString("Next"));

        view.button()->click();
        QVERIFY(view.demonstration()->findChild<MindmapAnimationView*>());
        QCOMPARE(view.titleLabel()->text(), QString("your browsing dynamically builds a knowledge graph"));
        // The overlay appears only after events are processed, and it holds 24 particles.
        QTRY_VERIFY(view.confetti()->isVisible());
        QCOMPARE(view.confetti()->particles().size(), 24);
        const QRect button = QRect(view.button()->mapTo(&view, QPoint(0, 0)), view.button()->size());
        // The overlay's centre lies within 2 px of the button's centre, measured as Manhattan
        // distance.
        QVERIFY((view.confetti()->geometry().center() - button.center()).manhattanLength() <= 2);
        // One second on the test clock switches the confetti off.
        m_clock.advance(1s);
        QVERIFY(!view.confetti()->isVisible());

        QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier); // Ctrl+Return presses the button
        QVERIFY(view.demonstration()->findChild<TodoAnimationView*>());
        QCOMPARE(view.button()->text(), QString("Get Started"));
        QVERIFY(!UserDefaults::shared().contains("hasCompletedOnboarding"));

        view.button()->click();
        // The final click stores completion at once.
        QVERIFY(UserDefaults::shared().boolValue("hasCompletedOnboarding"));
        QCOMPARE(events, (QStringList{"onboarding_screen_viewed0", "onboarding_screen_viewed1", "onboarding_screen_viewed2",
                                      "onboarding_completed"}));
    }

    // Tab rings the screen button; Return presses it, as does Space. A click rings nothing.
    void theButtonWithTheKeyboard() {
        BrowserHistoryService history([](BrowserKind) { return QtFuture::makeReadyFuture(HistoryReadResult{}); }, m_clock);
        OnboardingView view(history, [](const QString&, const QJsonObject&) {});
        view.resize(480, 820);
        // As in the main window, the window holds the focus until the user tabs into the screen.
        view.setFocusPolicy(Qt::ClickFocus);
        view.setFocus();
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        OnboardingButton* button = view.button();
        // A mouse click moves from screen 0 to screen 1 without showing a focus ring, and the
        // title stays Next.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->showsFocusRing());
        QCOMPARE(button->text(), QString("Next"));

        // Tab from the window moves focus to the button and shows the ring.
        QTest::keyClick(&view, Qt::Key_Tab);
        QTRY_VERIFY(button->hasFocus());
        QVERIFY(button->showsFocusRing());
        // Return on screen 1 moves to screen 2, so the title becomes Get Started.
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_COMPARE(button->text(), QString("Get Started"));
        // Space on the last screen completes onboarding.
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_VERIFY(UserDefaults::shared().boolValue("hasCompletedOnboarding"));
    }
};

QTEST_MAIN(TestOnboardingView)
#include "tst_onboardingview.moc"
