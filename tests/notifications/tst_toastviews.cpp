/*
 * Tests the toast card widgets, their timing state, the confetti particles and overlay, and the
 * panel window that turns trackpad scrolling into swipes. Cards are built through CardCalls, whose
 * callbacks record every view, add, reminder choice and hover change, so each test can check what
 * reached the host; a dismiss fails the test. Checks that depend on time hand a TestClock to
 * ToastCardState or ConfettiOverlay and advance it by hand, so progress and lifetimes are read at
 * exact milliseconds. Wheel events are built with chosen deltas, phases and devices and sent
 * straight to the panel, which decides from them whether a scroll is a swipe.
 */
#include "TestClock.h"
#include "models/BrowsingCategory.h"
#include "notifications/ConfettiOverlay.h"
#include "notifications/ConfettiParticle.h"
#include "notifications/ToastCardState.h"
#include "notifications/ToastNotificationView.h"
#include "notifications/ToastPanelWindow.h"
#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {

// Builds a to-do with a fresh random id, so two calls with the same title still give distinct
// items.
TodoItem todo(const QString& title, const QString& category = "technology") {
    TodoItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.category = category;
    return item;
}

// A card with callbacks that count what they receive.
struct CardCalls {
    int views = 0;
    int adds = 0;
    QList<ReminderAction> reminders;
    QList<bool> hovers;

    // Only the matching type gets its action callback, and withActions false leaves it out, so the
    // view should show no button; the view and hover callbacks are set on every card.
    ToastCard card(NotificationType type, int index = 0, int total = 1, bool withActions = true) {
        ToastCard card{todo("Book the cheapest flight to Lisbon"), type};
        card.index = index;
        card.total = total;
        card.onView = [this] { ++views; };
        // Any call to dismiss fails the running test, since dismissing is left to the host.
        card.onDismiss = [] { QFAIL("a card never dismisses itself"); };
        if (withActions && type == NotificationType::recommendation)
            card.onAdd = [this] { ++adds; };
        if (withActions && type == NotificationType::reminder)
            card.onReminder = [this](ReminderAction action) { reminders << action; };
        card.onHoverChanged = [this](bool hovering) { hovers << hovering; };
        return card;
    }
};

void sendWheel(QWidget* target, QPoint pixelDelta, Qt::ScrollPhase phase,
               const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
    // Events land at the widget's centre, and mapToGlobal gives the matching screen position.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // The angle delta is derived as pixelDelta * 8 / 3, e.g. a pixel delta of (200, 0) gives
    // (1600, 0) / 3, rounded to (533, 0), so both deltas point the same way.
    QWheelEvent event(at, target->mapToGlobal(at), pixelDelta, pixelDelta * 8 / 3, Qt::NoButton, Qt::NoModifier, phase,
                      false, Qt::MouseEventNotSynthesized, device);
    QApplication::sendEvent(target, &event);
}

// What a wheel event of X11's libinput driver carries: an angle delta and no pixel delta (Qt sets
// one only for scroll increments above the 15 the driver reports).
void sendAngleWheel(QWidget* target, QPoint angleDelta) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // The pixel delta is empty and there is no phase, so only the angle delta and the primary
    // pointing device tell the panel what scrolled.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false, Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(target, &event);
}

// A touchpad as X11 reports it.
const QPointingDevice* touchpad() {
    // Static, so the pointer handed to each event stays valid after the function returns; it
    // claims pixel scrolling, up to five points and one button.
    static const QPointingDevice device(QStringLiteral("test touchpad"), 4242, QInputDevice::DeviceType::TouchPad,
                                        QPointingDevice::PointerType::Finger,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Scroll |
                                            QInputDevice::Capability::PixelScroll,
                                        5, 1);
    return &device;
}

} // namespace

// Each private slot is one test, and a slot with a _data twin runs once for each of its rows.
class TestToastViews : public QObject {
    Q_OBJECT
private slots:
    // Qt calls init before every test function, so each test runs against the UserDefaults test
    // store.
    void init() { UserDefaults::useTestStore(); }

    // The index is zero-based but shown one-based after two spaces, e.g. index 1 of 3 reads "2 of
    // 3"; a total of 1 shows no position at all.
    void headerShowsThePositionInABatch_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("header");
        QTest::newRow("alone") << "recommendation" << 0 << 1 << "New recommendation";
        QTest::newRow("first of three") << "recommendation" << 0 << 3 << "New recommendation  1 of 3";
        QTest::newRow("second of three") << "insight" << 1 << 3 << "New insight  2 of 3";
        QTest::newRow("user generated") << "userGenerated" << 0 << 1 << "Todo added";
        QTest::newRow("reminder") << "reminder" << 1 << 2 << "Did you finish?  2 of 2";
    }

    void headerShowsThePositionInABatch() {
        QFETCH(QString, type);
        QFETCH(int, index);
        QFETCH(int, total);
        QFETCH(QString, header);
        CardCalls calls;
        // The row's raw type name is converted and dereferenced, so every row has to name an
        // existing notification type.
        ToastNotificationView view(calls.card(*NotificationType::fromRawValue(type), index, total));
        QCOMPARE(view.headerText(), header);
    }

    void addIsReportedOnceWithOneBurst() {
        CardCalls calls;
        ToastNotificationView view(calls.card(NotificationType::recommendation));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The spy watches the view's state, where the confetti burst is announced, and is set up
        // before any click.
        QSignalSpy bursts(&view.state(), &ToastCardState::celebrated);
        QVERIFY(view.addButton());
        QTest::mouseClick(view.addButton(), Qt::LeftButton);
        // The second click must change nothing: one add callback, one burst, one label change.
        QTest::mouseClick(view.addButton(), Qt::LeftButton);
        QCOMPARE(calls.adds, 1);
        QCOMPARE(bursts.count(), 1);
        QCOMPARE(view.addButton()->text(), QString("Added"));
        QVERIFY(view.confetti());
        // The button's click is not also a click on the card.
        QCOMPARE(calls.views, 0);
        // (40, 30) lies on the card itself, so this click is reported to the host as a view.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(40, 30));
        QCOMPARE(calls.views, 1);
        // Outside the card, in its margin, nothing happens.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(calls.views, 1);
    }

    void reminderTakesOneChoice() {
        CardCalls calls;
        ToastNotificationView view(calls.card(NotificationType::reminder));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A reminder card has no add button; its actions are the reminder buttons instead.
        QVERIFY(!view.addButton());
        QAbstractButton* oneHour = view.reminderButton(ReminderAction::snooze1h);
        QTest::mouseClick(oneHour, Qt::LeftButton);
        // A repeated click on the chosen button reports nothing more.
        QTest::mouseClick(oneHour, Qt::LeftButton);
        QCOMPARE(calls.reminders, QList<ReminderAction>{ReminderAction::snooze1h});
        // The chosen button stays enabled while every other choice is disabled.
        QVERIFY(oneHour->isEnabled());
        QVERIFY(!view.reminderButton(ReminderAction::snooze3h)->isEnabled());
        QVERIFY(!view.reminderButton(ReminderAction::complete)->isEnabled());
        // A choice made straight on the state after the first one is ignored as well.
        view.state().chooseReminderAction(ReminderAction::complete);
        QCOMPARE(calls.reminders.size(), 1);
    }

    void cardsWithoutTheirCallbackShowNoActions() {
        CardCalls calls;
        ToastNotificationView recommendation(calls.card(NotificationType::recommendation, 0, 1, false));
        QVERIFY(!recommendation.addButton());
        ToastNotificationView reminder(calls.card(NotificationType::reminder, 0, 1, false));
        QVERIFY(!reminder.reminderButton(ReminderAction::complete));
        // A user-generated card gets no add button even with actions on, since CardCalls gives
        // onAdd only to recommendations.
        ToastNotificationView generated(calls.card(NotificationType::userGenerated));
        QVERIFY(!generated.addButton());
    }

    void progressPausesWhileHoveredAndResumesWhereItStood() {
        test::TestClock clock;
        CardCalls calls;
        ToastCardState state(calls.card(NotificationType::recommendation), &clock);
        state.appear();
        clock.advance(2000ms);
        // With the test clock the bar fills at a steady rate: 2 s brings it to about 0.4, so a
        // full run lasts about 5 s.
        QVERIFY(qAbs(state.progress() - 0.4) < 0.03);
        state.handleHover(true);
        QVERIFY(state.isHovered());
        // The value read at hover is the one the bar must hold however long the pointer stays.
        const double paused = state.progress();
        clock.advance(10s);
        QCOMPARE(state.progress(), paused);
        state.handleHover(false);
        // A second start while one runs replaces it: the bar keeps its speed.
        state.handleHover(false);
        clock.advance(1000ms);
        QVERIFY(qAbs(state.progress() - (paused + 0.2)) < 0.03);
        // From about 0.4 the bar needs 3 s more; 2.9 s leaves it just short of full, and another
        // 0.2 s passes the end, where progress is clamped to exactly 1.0 and the timer stops.
        clock.advance(1900ms);
        QVERIFY(state.progress() < 1.0);
        clock.advance(200ms);
        QCOMPARE(state.progress(), 1.0);
        QVERIFY(!state.isProgressRunning());
        // Every hover call reaches the host, the repeated false included.
        QCOMPARE(calls.hovers, (QList<bool>{true, false, false}));
        // A full bar reports nothing to the host.
        QCOMPARE(calls.views + calls.adds, 0);
    }

    void confettiHidesAfterItsTime() {
        test::TestClock clock;
        CardCalls calls;
        ToastCardState state(calls.card(NotificationType::recommendation), &clock);
        // Adding starts the confetti, which shows for 1200 ms of the test clock: still on at 1199
        // ms, off at 1200 ms.
        state.addToList();
        QVERIFY(state.showConfetti());
        clock.advance(1199ms);
        QVERIFY(state.showConfetti());
        clock.advance(1ms);
        QVERIFY(!state.showConfetti());
    }

    void typeColour_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QColor>("colour");
        // Expected colours are read with the same light scheme that typeColour is asked for.
        const QColor technology = BrowsingCategory(BrowsingCategory::technology).color(false);
        const QColor accent = Theme::systemColor(SystemColor::accent, ColorScheme::light);
        // User-generated cards are green whatever their category, here "travel".
        QTest::newRow("user generated is green") << "userGenerated" << "travel" << Theme::systemColor(SystemColor::green, ColorScheme::light);
        QTest::newRow("insight is orange") << "insight" << "technology" << Theme::systemColor(SystemColor::orange, ColorScheme::light);
        // Category matching ignores case, so "Technology" gets the technology colour.
        QTest::newRow("category in any case") << "recommendation" << "Technology" << technology;
        QTest::newRow("reminder by category") << "reminder" << "technology" << technology;
        // A category that matches nothing falls back to the system accent colour.
        QTest::newRow("unknown category") << "recommendation" << "gardening" << accent;
    }

    void typeColour() {
        QFETCH(QString, type);
        QFETCH(QString, category);
        QFETCH(QColor, colour);
        QCOMPARE(ToastCardState::typeColor(*NotificationType::fromRawValue(type), category, ColorScheme::light), colour);
    }

    void burstStaysInItsRanges() {
        QRandomGenerator random(42);
        // 24 particles over a 320 by 130 area with a lifetime of 0.8 s; the fixed seed makes every
        // run draw the same values.
        const QList<ConfettiParticle> particles = ConfettiParticle::burst(24, 320, 130, 0.8, random);
        QCOMPARE(particles.size(), 24);
        QSet<QUuid> ids;
        for (int i = 0; i < particles.size(); ++i) {
            const ConfettiParticle& p = particles[i];
            ids.insert(p.id);
            // Lifetimes lie between 0.68 and 0.8, that is 85% to 100% of 0.8, with 1e-9 of slack
            // for floating-point error.
            QVERIFY(p.life >= 0.68 - 1e-9 && p.life <= 0.8 + 1e-9);
            const double speed = std::hypot(p.vx, p.vy);
            QVERIFY2(speed >= 140 - 1e-9 && speed <= 280 + 1e-9, qPrintable(QString::number(speed)));
            QVERIFY(p.size >= 3 && p.size <= 6);
            QVERIFY(p.rotationSpeed >= -540 && p.rotationSpeed <= 540);
            // Every particle starts at the area's centre, (320 / 2, 130 / 2) = (160, 65).
            QCOMPARE(p.centerAt(0), QPointF(160, 65));
            // Opacity is 0 before birth, 1 at birth and 0 again at the end of the particle's own
            // life.
            QCOMPARE(p.opacityAt(-1), 0.0);
            QCOMPARE(p.opacityAt(0), 1.0);
            QCOMPARE(p.opacityAt(p.life), 0.0);
            // Gravity pulls down: after a second the particle is 130 points lower than its straight path.
            QCOMPARE(p.centerAt(1).y(), 65 + p.vy + 130);
        }
        // 24 distinct ids show that each particle gets its own uuid.
        QCOMPARE(ids.size(), 24);
        // With seed 42, particle 0 is blue and particle 9 purple.
        QCOMPARE(particles[0].color, SystemColor::blue);
        QCOMPARE(particles[9].color, SystemColor::purple);
        // A count of zero gives an empty list.
        QVERIFY(ConfettiParticle::burst(0, 320, 130, 0.8, random).isEmpty());
    }

    void overlayStopsAfterItsBurst() {
        test::TestClock clock;
        // The overlay takes the test clock, so it starts on the first tick after it is shown, not
        // at construction.
        ConfettiOverlay overlay(Qt::red, 24, QSizeF(320, 130), 0.8, 0, &clock);
        overlay.resize(320, 130);
        QVERIFY(!overlay.isStarted());
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        // A zero-length advance is enough for the first tick once the window is exposed.
        clock.advance(0ms);
        QVERIFY(overlay.isStarted());
        // The burst ends exactly 1100 ms after the start: unfinished at 1099 ms, finished at 1100
        // ms.
        clock.advance(1099ms);
        QVERIFY(!overlay.isFinished());
        clock.advance(1ms);
        QVERIFY(overlay.isFinished());
    }

    void trackpadSwipesDismissAndWheelsPassThrough() {
        QList<double> swipes;
        ToastPanelWindow panel([&](double direction) { swipes << direction; });
        CardCalls calls;
        ToastCard card = calls.card(NotificationType::recommendation);
        // The card's height of 130 sizes the panel, whose width is 320.
        card.height = 130;
        panel.installCard(card);
        QCOMPARE(panel.width(), 320);
        QCOMPARE(panel.height(), 130);
        // place puts the panel's bottom-right corner 20 pixels in from the bottom-right of the
        // primary screen's available area.
        panel.place();
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(panel.geometry().right(), visible.right() - 20);
        QCOMPARE(panel.geometry().bottom(), visible.bottom() - 20);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The window system's wheel events reach the card and travel up to the panel; a test's own
        // events do not travel, so they go to the panel.
        QWidget* view = &panel;
        // One phaseless pixel scroll from the primary device counts as a wheel, not a swipe,
        // however large it is.
        sendWheel(view, QPoint(200, 0), Qt::NoScrollPhase);
        QCoreApplication::processEvents();
        QVERIFY(swipes.isEmpty());
        // A phased gesture of -20, -20 and -40 pixels, -80 in all, ends in one swipe with
        // direction -1.
        sendWheel(view, QPoint(-20, 0), Qt::ScrollBegin);
        sendWheel(view, QPoint(-20, 0), Qt::ScrollUpdate);
        sendWheel(view, QPoint(-40, 0), Qt::ScrollUpdate);
        // QTRY_COMPARE keeps processing events until the swipe arrives or the timeout passes.
        QTRY_COMPARE(swipes, QList<double>{-1.0});
        QCoreApplication::processEvents();
        // The later events of the same gesture add no second swipe.
        QCOMPARE(swipes.size(), 1);
    }

    // X11 delivers touchpad scrolling without phases; a run of such events still swipes, while a
    // wheel's events pass through. A touchpad driver with a fine scroll increment gives pixel
    // deltas from a touchpad device; the libinput driver (the default of current desktops) reports
    // an increment of 15, for which Qt gives only angle deltas, in any amount (8 per unit of finger
    // travel) rather than whole notches of 120, even where one event happens to fall on a notch.
    void phaselessTouchpadScrollingSwipes_data() {
        QTest::addColumn<bool>("libinput");
        QTest::newRow("pixel deltas from a touchpad device") << false;
        QTest::newRow("libinput: angle deltas only") << true;
    }
    void phaselessTouchpadScrollingSwipes() {
        QFETCH(bool, libinput);
        QList<double> swipes;
        ToastPanelWindow panel([&](double direction) { swipes << direction; });
        CardCalls calls;
        panel.installCard(calls.card(NotificationType::recommendation));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The first run of three events must be taken as a wheel: whole notches of 120 in the
        // angle case, or pixel deltas from the primary device rather than from a touchpad.
        for (int i = 0; i < 3; ++i) {
            if (libinput)
                sendAngleWheel(&panel, QPoint(120, 0)); // a tilting wheel's notches: 45 points
            else
                sendWheel(&panel, QPoint(20, 0), Qt::NoScrollPhase); // a mouse's pixel deltas
        }
        QCoreApplication::processEvents();
        QVERIFY(swipes.isEmpty());
        // Waiting past resetAfter lets the accumulator drop the wheel events, so the next run
        // starts from zero.
        QTest::qWait(int(SwipeAccumulator::resetAfter.count()) + 50);
        if (libinput) {
            // Angles of -24, -61, -120, -88 and -40, -333 in all, are not all whole notches, so
            // the run swipes left even though one of them is exactly 120.
            for (const int angle : {-24, -61, -120, -88, -40})
                sendAngleWheel(&panel, QPoint(angle, 0));
            QTRY_COMPARE(swipes, QList<double>{-1.0});
        } else {
            // Four 12-pixel deltas, 48 in all, from the touchpad device make a swipe to the right,
            // direction +1.
            for (int i = 0; i < 4; ++i)
                sendWheel(&panel, QPoint(12, 0), Qt::NoScrollPhase, touchpad());
            QTRY_COMPARE(swipes, QList<double>{1.0});
        }
    }

    // The panel can only be translucent on X11 when the build can ask for the compositor; a build
    // that lost that path has square, shadeless cards.
    void theComposedPathIsBuiltIn() { QVERIFY(ToastPanelWindow::canAskX11Compositor()); }
};

// Creates the widget application that the views need and runs every private slot as a test.
QTEST_MAIN(TestToastViews)
#include "tst_toastviews.moc"
