/*
 * Tests TooltipCoordinator's placement of the detail bubble beside a card, its toggle between ids,
 * and the monitor that closes the tooltip on a press anywhere while still letting the press reach
 * its widget. It also checks DetailTooltipView's fixed width and growing height, and
 * ConfettiBurstView's rules for when a trigger starts a burst and how its progress runs.
 * PressTarget records each press that reaches it, so the tests can see that the monitor does not
 * swallow presses.
 */
#include "notifications/ConfettiBurstView.h"
#include "notifications/DetailTooltipView.h"
#include "notifications/TooltipCoordinator.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;

namespace {
// A widget that counts the presses that reach it.
class PressTarget : public QWidget {
public:
    // Buttons of the presses received, in order.
    QList<Qt::MouseButton> presses;

protected:
    void mousePressEvent(QMouseEvent* event) override { presses << event->button(); }
};
} // namespace

class TestTooltips : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    void placement_data() {
        QTest::addColumn<QRectF>("card");
        QTest::addColumn<qreal>("hostWidth");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<QPointF>("origin");
        // Traced: the card's centre 240 minus half of a 300-wide bubble gives x 90; the card top
        // 300 minus height 100 minus a 6 gap gives y 194.
        QTest::newRow("centred above the card") << QRectF(20, 300, 440, 60) << 480.0 << 100.0 << QPointF(90, 194);
        // 100 − 100 − 6 is −6, above the 8 margin, so the bubble goes 6 below the card's bottom at
        // 160: y 166.
        QTest::newRow("no room above: below") << QRectF(20, 100, 440, 60) << 480.0 << 100.0 << QPointF(90, 166);
        // 114 − 100 − 6 is exactly 8, the smallest top that still counts as room above.
        QTest::newRow("exactly room above") << QRectF(20, 114, 440, 60) << 480.0 << 100.0 << QPointF(90, 8);
        // Centred x would be 200, but 480 − 300 − 8 caps it at 172.
        QTest::newRow("near the right edge") << QRectF(300, 300, 100, 60) << 480.0 << 100.0 << QPointF(172, 194);
        QTest::newRow("near the left edge") << QRectF(0, 300, 100, 60) << 480.0 << 100.0 << QPointF(8, 194);
        // Centring gives −50, and the right-edge cap gives 250 − 300 − 8 = −58; the left margin of
        // 8 wins.
        QTest::newRow("host narrower than the bubble") << QRectF(0, 300, 200, 60) << 250.0 << 100.0 << QPointF(8, 194);
        // 300 − 290 − 6 is 4, under the margin, so it goes below at 360 + 6 = 366.
        QTest::newRow("a taller bubble moves below") << QRectF(20, 300, 440, 60) << 480.0 << 290.0 << QPointF(90, 366);
    }

    void placement() {
        QFETCH(QRectF, card);
        QFETCH(qreal, hostWidth);
        QFETCH(qreal, height);
        QFETCH(QPointF, origin);
        QCOMPARE(TooltipCoordinator::placement(card, hostWidth, height), origin);
    }

    void toggleOpensSwitchesAndCloses() {
        TooltipCoordinator coordinator;
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        coordinator.toggle(a, "Title A", "Detail A", Qt::red);
        QCOMPARE(coordinator.activeID(), a);
        // The watch starts on the next pass of the event loop.
        QVERIFY(!coordinator.hasMonitor());
        QTRY_VERIFY(coordinator.hasMonitor());
        // A different id switches the open tooltip to it, with its title and colour.
        coordinator.toggle(b, "Title B", "Detail B", Qt::blue);
        QCOMPARE(coordinator.activeID(), b);
        QCOMPARE(coordinator.title(), QString("Title B"));
        QCOMPARE(coordinator.accentColor(), QColor(Qt::blue));
        // The same id again closes it and removes the monitor at once.
        coordinator.toggle(b, "Title B", "Detail B", Qt::blue);
        QVERIFY(!coordinator.activeID());
        QVERIFY(!coordinator.hasMonitor());
    }

    void aPressAnywhereClosesAndStillReachesItsTarget_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("left") << Qt::LeftButton;
    }

    void aPressAnywhereClosesAndStillReachesItsTarget() {
        QFETCH(Qt::MouseButton, button);
        PressTarget target;
        target.resize(200, 100);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        TooltipCoordinator coordinator;
        coordinator.toggle(QUuid::createUuid(), "Title", "Detail", Qt::red);
        QTRY_VERIFY(coordinator.hasMonitor());
        // A key press does not close the tooltip; only presses do.
        QTest::keyClick(&target, Qt::Key_A);
        QCoreApplication::processEvents();
        QVERIFY(coordinator.activeID());
        QTest::mousePress(&target, button, {}, QPoint(50, 50));
        // The press reaches its own widget before the tooltip closes.
        QCOMPARE(target.presses, QList<Qt::MouseButton>{button});
        QTRY_VERIFY(!coordinator.activeID());
        QTest::mouseRelease(&target, button, {}, QPoint(50, 50));
        // The monitor goes away only after the release.
        QTRY_VERIFY(!coordinator.hasMonitor());
    }

    void aClickOnTheOpenTooltipsOwnButtonLeavesItClosed() {
        PressTarget button;
        button.resize(40, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        TooltipCoordinator coordinator;
        const QUuid id = QUuid::createUuid();
        coordinator.toggle(id, "Title", "Detail", Qt::red);
        QTRY_VERIFY(coordinator.hasMonitor());
        // The press closes the tooltip; the button's click, on release, toggles the same id.
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(!coordinator.activeID());
        coordinator.toggle(id, "Title", "Detail", Qt::red);
        // A toggle of the id just closed by this press leaves it closed.
        QVERIFY(!coordinator.activeID());
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(!coordinator.hasMonitor());
        // The next click on it opens it again.
        coordinator.toggle(id, "Title", "Detail", Qt::red);
        QCOMPARE(coordinator.activeID(), id);
    }

    void aClickElsewhereThenOnTheButtonOpensIt() {
        PressTarget elsewhere;
        elsewhere.resize(40, 40);
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
        TooltipCoordinator coordinator;
        const QUuid id = QUuid::createUuid();
        coordinator.toggle(id, "Title", "Detail", Qt::red);
        QTRY_VERIFY(coordinator.hasMonitor());
        // A full click elsewhere closes it, so the next toggle on the button opens rather than
        // closes.
        QTest::mouseClick(&elsewhere, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(!coordinator.hasMonitor());
        QVERIFY(!coordinator.activeID());
        coordinator.toggle(id, "Title", "Detail", Qt::red);
        QCOMPARE(coordinator.activeID(), id);
    }

    void bubbleGrowsWithItsDetail() {
        DetailTooltipView shortOne("Title", "One line.", Qt::red);
        DetailTooltipView longOne("Title", QString("A detail that goes on. ").repeated(30), Qt::red);
        // The width stays at 300 whatever the detail; only the height grows with the text.
        QCOMPARE(shortOne.bubbleRect().width(), 300.0);
        QVERIFY(longOne.bubbleHeight() > shortOne.bubbleHeight() + 100);
        QSignalSpy clicks(&longOne, &DetailTooltipView::clicked);
        longOne.show();
        QVERIFY(QTest::qWaitForWindowExposed(&longOne));
        // A click inside the bubble emits clicked once.
        QTest::mouseClick(&longOne, Qt::LeftButton, {}, longOne.bubbleRect().center().toPoint());
        QCOMPARE(clicks.count(), 1);
    }

    void burstFiresOnNewPositiveValues_data() {
        QTest::addColumn<int>("initial");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("bursts");
        // The value given at construction never fires.
        QTest::newRow("the initial value fires nothing") << 5 << QList<int>{} << 0;
        // Each value differs from the last one that fired, so all three fire.
        QTest::newRow("1, 2, 1 fire three times") << 0 << QList<int>{1, 2, 1} << 3;
        // 0 is below 1, and the second 3 repeats the last value that fired, so only the first 3
        // bursts.
        QTest::newRow("3, 0, 3 fires once") << 0 << QList<int>{3, 0, 3} << 1;
        QTest::newRow("values below 1 never fire") << 0 << QList<int>{0, -2, -1} << 0;
        QTest::newRow("counting up") << 0 << QList<int>{1, 2, 3, 4} << 4;
    }

    void burstFiresOnNewPositiveValues() {
        QFETCH(int, initial);
        QFETCH(QList<int>, values);
        QFETCH(int, bursts);
        ConfettiBurstView view(initial);
        QSignalSpy spy(&view, &ConfettiBurstView::burstStarted);
        for (int value : values)
            view.setTrigger(value);
        QCOMPARE(spy.count(), bursts);
    }

    void burstRunsOutAndRestartsFromTheCentre() {
        ConfettiBurstView view;
        view.show();
        view.setTrigger(1);
        // A new trigger starts the burst at progress 0.
        QCOMPARE(view.burstProgress(), 0.0);
        QTRY_VERIFY(view.burstProgress() > 0.2);
        // A new trigger mid-run starts over at 0, and the run then ends at exactly 1.
        view.setTrigger(2);
        QCOMPARE(view.burstProgress(), 0.0);
        QTRY_COMPARE(view.burstProgress(), 1.0);
    }
};

QTEST_MAIN(TestTooltips)
#include "tst_tooltips.moc"
