#include "RecordingToastPanel.h"
#include "TestClock.h"
#include "TestSupportFolder.h"
#include "platform/ProcessingStripManager.h"
#include "notifications/DetailTooltipView.h"
#include "notifications/TodoCardView.h"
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

QStringList cardTitles(const TodoView& view, const TodoService& service) {
    QStringList out;
    for (TodoCardView* card : view.cards())
        for (const TodoItem& item : service.items())
            if (item.id == card->itemID())
                out << item.title;
    return out;
}

// A to-do service in a private support folder whose toasts are recorded instead of shown.
struct Fixture {
    test::TestSupportFolder folder;
    test::TestClock clock;
    QStringList toasts;
    TodoService service{&clock, nullptr,
                        [this](const QList<ToastDisplayable>& items, std::optional<NotificationType>,
                               ToastPresenter::Handler, ToastPresenter::Handler, ToastPresenter::ReminderHandler) {
                            for (const ToastDisplayable& item : items)
                                toasts << item.title();
                        }};
    TodoView view{service, UserDefaults::shared(), &clock};

    Fixture() { view.resize(480, 600); }
};

} // namespace

class TestTodoView : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    void sectionsFollowTheList() {
        Fixture f;
        QCOMPARE(f.view.contentKind(), TodoTabContent::Kind::empty);
        f.service.setItems({todo("A", true), todo("B"), todo("C", false, true), todo("D")});
        QCOMPARE(f.view.contentKind(), TodoTabContent::Kind::list);
        QCOMPARE(f.view.sectionHeaders(), (QStringList{"OPEN", "COMPLETED"}));
        QCOMPARE(cardTitles(f.view, f.service), (QStringList{"B", "D", "A"}));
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
        test::TestSupportFolder folder;
        QVERIFY(folder.write("todos.json", saved));
        test::TestClock clock;
        TodoService service(&clock, nullptr, [](auto&&...) {});
        TodoView view(service, UserDefaults::shared(), &clock);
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
        TodoCardView* card = f.view.cards().first();
        QTest::mouseClick(card->completionButton(), Qt::LeftButton);
        QCOMPARE(f.view.sectionHeaders(), QStringList{"COMPLETED"});
        QCOMPARE(f.view.cards(), QList<TodoCardView*>{card});
        QCOMPARE(card->confettiBurstID(), 1);
        QTest::mouseClick(card->completionButton(), Qt::LeftButton);
        QCOMPARE(f.view.sectionHeaders(), QStringList{"OPEN"});
        QCOMPARE(card->confettiBurstID(), 1);
        // Dismissing it from its own button empties the tab.
        QTest::mouseClick(card->dismissButton(), Qt::LeftButton);
        QCOMPARE(f.view.contentKind(), TodoTabContent::Kind::empty);
        QVERIFY(f.service.items().first().isDismissed);
    }

    void aToDoAddedFromItsToastAppearsInTheTab() {
        Fixture f;
        ToastNotificationManager toasts(&f.clock);
        test::RecordingToastPanel* panel = nullptr;
        toasts.setPanelFactory([&] {
            auto made = std::make_unique<test::RecordingToastPanel>();
            panel = made.get();
            return made;
        });
        toasts.setCapture([](const QString&, const QJsonObject&) {});
        toasts.showToasts({ToastDisplayable(todo("Added from a toast")), ToastDisplayable(todo("Let go"))}, std::nullopt,
                          [&](const ToastDisplayable& item) { f.service.addItem(*item.as<TodoItem>()); },
                          [&](const ToastDisplayable& item) { f.service.recordDismissedToast(*item.as<TodoItem>()); });
        QCOMPARE(f.view.contentKind(), TodoTabContent::Kind::empty);
        panel->card().onAdd();
        QCOMPARE(cardTitles(f.view, f.service), QStringList{"Added from a toast"});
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
        const QRectF card = last->cardRect().translated(last->mapTo(&f.view, QPoint(0, 0)));
        const QPointF expected = TooltipCoordinator::placement(card, f.view.width(), bubble->bubbleHeight());
        QCOMPARE(bubble->geometry().topLeft() + QPoint(12, 12), expected.toPoint());
        QTRY_VERIFY(f.view.tooltipCoordinator().hasMonitor());
        // The same button closes it again.
        QTest::mouseClick(last->detailsButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.view.tooltipCoordinator().activeID());
        QTRY_VERIFY(!f.view.tooltip());
    }

    void developerTestShowsItsStripThenTheToast() {
        Fixture f;
        QVERIFY(!f.view.isDeveloperBarShown());
        UserDefaults::shared().setBool(TodoView::developerModeKey, true);
        QVERIFY(f.view.isDeveloperBarShown());
        f.view.startTestNotification();
        QVERIFY(f.view.isTestScheduled());
        auto testStrips = [] {
            return ProcessingStripManager::shared().strips([](const QString& id) { return id == TodoView::testStripId; });
        };
        QCOMPARE(testStrips().size(), 1);
        QCOMPARE(testStrips().first().message, QString("test notification in 3s\u2026"));
        f.view.startTestNotification();
        QCOMPARE(testStrips().size(), 1);
        // Hiding the bar does not stop the run.
        UserDefaults::shared().setBool(TodoView::developerModeKey, false);
        QVERIFY(!f.view.isDeveloperBarShown());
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
