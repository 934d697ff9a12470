#include "RecordingToastPanel.h"
#include "TestClock.h"
#include "TestSupportFolder.h"
#include "platform/Clock.h"
#include "platform/ProcessingStripManager.h"
#include "notifications/DetailTooltipView.h"
#include "notifications/TodoCardView.h"
#include "notifications/TodoListView.h"
#include "notifications/TodoService.h"
#include "notifications/TodoView.h"
#include "notifications/ToastNotificationManager.h"
#include "notifications/TooltipCoordinator.h"
#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {

// Every item gets the same detail and category, so cards differ only by title and the two flags.
TodoItem todo(const QString& title, bool completed = false, bool dismissed = false) {
    TodoItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.detail = "Seen on three pages this morning.";
    item.category = "technology";
    item.isCompleted = completed;
    item.isDismissed = dismissed;
    return item;
}

// Maps the view's list ids back to titles through the service's items, keeping the view's order;
// an id that the service does not hold adds nothing.
QStringList cardTitles(const TodoView& view, const TodoService& service) {
    QStringList out;
    for (const QUuid& id : view.list()->itemIDs())
        for (const TodoItem& item : service.items())
            if (item.id == id)
                out << item.title;
    return out;
}

// A to-do service in a private support folder whose toasts are recorded instead of shown.
struct Fixture {
    // Members are built in declaration order, so the folder and the clock exist before the service
    // takes &clock, and the service exists before the view that refers to it.
    test::TestSupportFolder folder;
    test::TestClock clock;
    QStringList toasts;
    // The presenter records only each toast's title; the type and the handlers are ignored, so no
    // toast here can add or dismiss anything.
    TodoService service{&clock, nullptr,
                        [this](const QList<ToastDisplayable>& items, std::optional<NotificationType>,
                               ToastPresenter::Handler, ToastPresenter::Handler, ToastPresenter::ReminderHandler) {
                            for (const ToastDisplayable& item : items)
                                toasts << item.title();
                        }};
    TodoView view{service, UserDefaults::shared(), &clock};

    // A fixed 480 by 600 size, so card layout is the same in every test that uses the fixture.
    Fixture() { view.resize(480, 600); }
};

// Where the list puts each header and card: the header's title or the card's to-do id, with its
// rectangle in the list.
QList<QPair<QString, QRect>> listGeometry(const TodoView& view) {
    QList<QPair<QString, QRect>> out;
    const QStringList titles = view.sectionHeaders();
    const QList<QRect> rects = view.sectionHeaderRects();
    // Pairs titles with rectangles up to the shorter of the two lists.
    for (qsizetype i = 0; i < titles.size() && i < rects.size(); ++i)
        out.append({titles[i], rects[i]});
    for (TodoCardView* card : view.cards())
        out.append({card->itemID().toString(), card->geometry()});
    return out;
}

} // namespace

class TestTodoView : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function, so each one starts on the test store; the developer-bar
    // test relies on this when it expects the bar hidden at first.
    void init() { UserDefaults::useTestStore(); }

    void sectionsFollowTheList() {
        Fixture f;
        QCOMPARE(f.view.contentKind(), TodoTabContent::Kind::empty);
        // C is dismissed and so is not shown; open B and D come first, then completed A under its
        // own header.
        f.service.setItems({todo("A", true), todo("B"), todo("C", false, true), todo("D")});
        QCOMPARE(f.view.contentKind(), TodoTabContent::Kind::list);
        QCOMPARE(f.view.sectionHeaders(), (QStringList{"OPEN", "COMPLETED"}));
        QCOMPARE(cardTitles(f.view, f.service), (QStringList{"B", "D", "A"}));
        // With nothing open, the OPEN header is left out altogether.
        f.service.setItems({todo("A", true)});
        QCOMPARE(f.view.sectionHeaders(), QStringList{"COMPLETED"});
    }

    // A saved list that cannot be read is said in the tab at once, not only at the next save.
    void anUnreadableSavedListIsSaidInTheTab_data() {
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("notice");
        QTest::newRow("damaged") << QByteArray("[{\"title\":") << "Your saved to-do list could not be read. It was kept aside as todos.json.corrupt.";
        QTest::newRow("readable") << QByteArray("[]") << "";
    }
    void anUnreadableSavedListIsSaidInTheTab() {
        QFETCH(QByteArray, saved);
        QFETCH(QString, notice);
        // Its own folder, clock and service rather than a Fixture, because the saved file must be
        // written before the service is built and reads it.
        test::TestSupportFolder folder;
        QVERIFY(folder.write("todos.json", saved));
        test::TestClock clock;
        // A presenter that does nothing, since no toasts matter here.
        TodoService service(&clock, nullptr, [](auto&&...) {});
        TodoView view(service, UserDefaults::shared(), &clock);
        // A readable but empty list gives no notice and an empty tab.
        QCOMPARE(view.loadNoticeText(), notice);
        QCOMPARE(view.contentKind(), TodoTabContent::Kind::empty);
        // The damaged bytes are kept aside, untouched, before anything could overwrite them.
        QCOMPARE(QFile::exists(folder.filePath("todos.json.corrupt")), !notice.isEmpty());
        if (!notice.isEmpty()) {
            QFile aside(folder.filePath("todos.json.corrupt"));
            QVERIFY(aside.open(QIODevice::ReadOnly));
            QCOMPARE(aside.readAll(), saved);
        }
    }

    void completingBurstsAndReopeningDoesNot() {
        Fixture f;
        const TodoItem only = todo("Only");
        f.service.setItems({only});
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        // The only card, kept so the test can see that completing moves this same widget instead
        // of rebuilding it.
        TodoCardView* card = f.view.cards().first();
        QTest::mouseClick(card->completionButton(), Qt::LeftButton);
        QCOMPARE(f.view.sectionHeaders(), QStringList{"COMPLETED"});
        QCOMPARE(f.view.cards(), QList<TodoCardView*>{card});
        // The first completion fires burst 1; reopening at the next click leaves it at 1.
        QCOMPARE(card->confettiBurstID(), 1);
        QTest::mouseClick(card->completionButton(), Qt::LeftButton);
        QCOMPARE(f.view.sectionHeaders(), QStringList{"OPEN"});
        QCOMPARE(card->confettiBurstID(), 1);
        // Dismissing it from its own button empties the tab.
        QTest::mouseClick(card->dismissButton(), Qt::LeftButton);
        QCOMPARE(f.view.contentKind(), TodoTabContent::Kind::empty);
        QVERIFY(f.service.items().first().isDismissed);
    }

    // After a completion or a dismissal has eased, every header and card stands where a tab built
    // afresh on the same list puts it.
    void cardsSettleWhereAFreshTabPutsThem() {
        Fixture f;
        // Eases run on the shared clock, so it is pointed at the test clock; the scope guard
        // resets it even when a check returns early.
        Clock::setShared(&f.clock);
        const auto restore = qScopeGuard([] { Clock::setShared(nullptr); });
        QList<TodoItem> items;
        for (int i = 0; i < 10; ++i)
            items.append(todo(QString("To-do %1").arg(i), i % 4 == 3));
        f.service.setItems(items);
        f.view.resize(480, 1100);
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        // Lets the ease start, moves the test clock 250 ms past it, waits for the last frame, then
        // builds a fresh view of the same size on the same service and compares every header and
        // card rectangle.
        const auto settlesLikeAFreshTab = [&](int cards) {
            QTest::qWait(50); // the first frames of the ease
            f.clock.advance(250ms);
            QTest::qWait(50); // its last frame
            TodoView fresh(f.service, UserDefaults::shared(), &f.clock);
            fresh.resize(f.view.size());
            fresh.show();
            QVERIFY(QTest::qWaitForWindowExposed(&fresh));
            QCOMPARE(fresh.cards().size(), cards);
            QCOMPARE(listGeometry(f.view), listGeometry(fresh));
        };
        QTest::mouseClick(f.view.cards().first()->completionButton(), Qt::LeftButton);
        settlesLikeAFreshTab(10);
        // A failed check inside the lambda returns only from the lambda, so the test stops here
        // instead of stacking failures.
        if (QTest::currentTestFailed())
            return;
        // Dismissing a card drops it from the tab, leaving 9.
        QTest::mouseClick(f.view.cards()[2]->dismissButton(), Qt::LeftButton);
        settlesLikeAFreshTab(9);
    }

    void aToDoAddedFromItsToastAppearsInTheTab() {
        Fixture f;
        // A separate manager whose panel factory hands back a recording panel, so the test can
        // press the toast's add action directly.
        ToastNotificationManager toasts(&f.clock);
        test::RecordingToastPanel* panel = nullptr;
        toasts.setPanelFactory([&] {
            auto made = std::make_unique<test::RecordingToastPanel>();
            panel = made.get();
            return made;
        });
        toasts.setCapture([](const QString&, const QJsonObject&) {});
        // The add handler puts the item into the service; the dismiss handler records it, and the
        // test expects "Let go" there once the clock has moved 10 s.
        toasts.showToasts({ToastDisplayable(todo("Added from a toast")), ToastDisplayable(todo("Let go"))}, std::nullopt,
                          [&](const ToastDisplayable& item) { f.service.addItem(*item.as<TodoItem>()); },
                          [&](const ToastDisplayable& item) { f.service.recordDismissedToast(*item.as<TodoItem>()); });
        QCOMPARE(f.view.contentKind(), TodoTabContent::Kind::empty);
        panel->card().onAdd();
        QCOMPARE(cardTitles(f.view, f.service), QStringList{"Added from a toast"});
        // The new item counts as unseen because the tab has not been shown.
        QCOMPARE(f.service.unseenCount(), 1);
        f.clock.advance(10s);
        QCOMPARE(cardTitles(f.view, f.service), QStringList{"Added from a toast"});
        QCOMPARE(f.service.dismissedToastTitles(), QSet<QString>{"Let go"});
    }

    void showingTheTabMarksEverythingSeen() {
        Fixture f;
        f.service.setItems({todo("A"), todo("B")});
        f.service.setUnseenCount(2);
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QCOMPARE(f.service.unseenCount(), 0);
        f.view.hide();
        // Showing the tab again marks the new unseen item seen, without waiting for exposure.
        f.service.setUnseenCount(1);
        f.view.show();
        QCOMPARE(f.service.unseenCount(), 0);
    }

    void detailsButtonTogglesTheTooltipBesideItsCard() {
        Fixture f;
        f.service.setItems({todo("A"), todo("B"), todo("C"), todo("D")});
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        TodoCardView* last = f.view.cards().last();
        QTest::mouseClick(last->detailsButton(), Qt::LeftButton);
        QCOMPARE(f.view.tooltipCoordinator().activeID(), last->itemID());
        DetailTooltipView* bubble = f.view.tooltip();
        QVERIFY(bubble);
        // The card's rectangle in its own coordinates, moved by the card's origin in the view, so
        // it is in the view's coordinates as placement expects.
        const QRectF card = last->cardRect().translated(last->mapTo(&f.view, QPoint(0, 0)));
        const QPointF expected = TooltipCoordinator::placement(card, f.view.width(), bubble->bubbleHeight());
        // The widget's top-left lies 12 pixels up and left of the placement point.
        QCOMPARE(bubble->geometry().topLeft() + QPoint(12, 12), expected.toPoint());
        // The press monitor starts on a later pass of the event loop, hence the retrying check.
        QTRY_VERIFY(f.view.tooltipCoordinator().hasMonitor());
        // The same button closes it again.
        QTest::mouseClick(last->detailsButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.view.tooltipCoordinator().activeID());
        QTRY_VERIFY(!f.view.tooltip());
    }

    // The keyboard alone: Tab goes through every card and its three buttons in list order, also to
    // cards far below that were not built yet, with the ring on the control it reached; Space and
    // Return press them.
    void theKeyboardReachesEveryCardAndItsButtons() {
        Fixture f;
        QList<TodoItem> items;
        // Forty items are more than fit in 600 pixels, so the cards far below are built only as
        // focus reaches them.
        for (int i = 0; i < 40; ++i)
            items.append(todo(QString("To-do %1").arg(i)));
        f.service.setItems(items);
        f.view.show();
        f.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        QVERIFY(f.view.cards().size() < 40); // the cards far below are not built yet

        // Sends Tab to the focused widget, or to the active window before anything has focus, and
        // returns where focus landed.
        const auto tab = [] {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow(),
                            Qt::Key_Tab);
            return QApplication::focusWidget();
        };
        // Each card takes four Tab stops: the card itself, then its completion, dismiss and
        // details buttons.
        for (int i = 0; i < 40; ++i) {
            QWidget* card = tab();
            auto* cardView = qobject_cast<TodoCardView*>(card);
            QVERIFY2(cardView, qPrintable(QString("card %1").arg(i)));
            QCOMPARE(cardView->itemID(), items[i].id);
            QCOMPARE(tab(), cardView->completionButton());
            QCOMPARE(tab(), cardView->dismissButton());
            QCOMPARE(tab(), cardView->detailsButton());
            // The focused control is in view.
            const QRect shown(cardView->detailsButton()->mapTo(&f.view, QPoint(0, 0)), cardView->detailsButton()->size());
            QVERIFY(f.view.rect().contains(shown));
        }

        // Back to the first card: Return on its details button opens the tooltip, Space on its
        // completion circle completes it, with the burst.
        for (int i = 0; i < 4 * 40 - 1; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        auto* first = qobject_cast<TodoCardView*>(QApplication::focusWidget());
        QVERIFY(first);
        QCOMPARE(first->itemID(), items[0].id);
        // A grab of the card with the focus ring on it, compared after Tab to show that the ring
        // moved.
        const QImage ringed = first->grab().toImage();
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(first->grab().toImage() != ringed); // the ring moved on to the completion circle
        QTest::keyClick(first->completionButton(), Qt::Key_Tab);
        QTest::keyClick(first->dismissButton(), Qt::Key_Tab);
        QTest::keyClick(first->detailsButton(), Qt::Key_Return);
        QTRY_COMPARE(f.view.tooltipCoordinator().activeID(), std::optional<QUuid>(items[0].id));
        QTest::keyClick(first->detailsButton(), Qt::Key_Backtab);
        QTest::keyClick(first->dismissButton(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), first->completionButton());
        QTest::keyClick(first->completionButton(), Qt::Key_Space);
        QTRY_VERIFY(f.service.items().first().isCompleted);
        QCOMPARE(first->confettiBurstID(), 1);
    }

    void developerTestShowsItsStripThenTheToast() {
        Fixture f;
        QVERIFY(!f.view.isDeveloperBarShown());
        // Setting the key shows the bar at once, with no call on the view.
        UserDefaults::shared().setBool(TodoView::developerModeKey, true);
        QVERIFY(f.view.isDeveloperBarShown());
        f.view.startTestNotification();
        QVERIFY(f.view.isTestScheduled());
        auto testStrips = [] {
            return ProcessingStripManager::shared().strips([](const QString& id) { return id == TodoView::testStripId; });
        };
        QCOMPARE(testStrips().size(), 1);
        QCOMPARE(testStrips().first().message, QString("test notification in 3s\u2026"));
        // A second start while one is scheduled adds no second strip.
        f.view.startTestNotification();
        QCOMPARE(testStrips().size(), 1);
        // Hiding the bar does not stop the run.
        UserDefaults::shared().setBool(TodoView::developerModeKey, false);
        QVERIFY(!f.view.isDeveloperBarShown());
        // One millisecond short of 3 s nothing has fired; the next millisecond removes the strip
        // and shows exactly one toast.
        f.clock.advance(2999ms);
        QVERIFY(f.toasts.isEmpty());
        f.clock.advance(1ms);
        QVERIFY(testStrips().isEmpty());
        QCOMPARE(f.toasts.size(), 1);
        QVERIFY(f.toasts.first().startsWith("Test recommendation notification."));
        QVERIFY(!f.view.isTestScheduled());
    }
};

QTEST_MAIN(TestTodoView)
#include "tst_todoview.moc"
