#include "SuggestionTesting.h"
#include "RecordingToastPanel.h"
#include "TestClock.h"
#include "ToastRecorder.h"
#include "notifications/ReminderService.h"
#include "notifications/ToastNotificationManager.h"
#include "notifications/TodoService.h"
#include "platform/Json.h"
#include "platform/JsonStore.h"
#include "platform/SleepWakeMonitor.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {

struct Fixture {
    test::SuggestionStand stand{false};
    test::ToastRecorder toasts;
    SleepWakeMonitor wake;
    TodoService todos{&stand.clock, &stand.service(), toasts.show()};
    std::unique_ptr<ReminderService> reminders = make();

    std::unique_ptr<ReminderService> make() {
        return std::make_unique<ReminderService>(&stand.clock, &todos, &wake, toasts.show());
    }
    TodoItem add(const QString& title) {
        TodoItem item;
        item.id = QUuid::createUuid();
        item.title = title;
        item.detail = title + " detail";
        item.category = "travel";
        item.createdAt = stand.clock.now();
        todos.addItem(item);
        reminders->scheduleReminder(item);
        return item;
    }
    QStringList pendingTitles() const {
        QStringList out;
        for (const ReminderItem& r : reminders->pending())
            out << r.title;
        return out;
    }
    QStringList storedTitles() const {
        JsonStore::waitForBackgroundSaves();
        QFile file(stand.folder.filePath("pending_reminders.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {"(no file)"};
        QStringList out;
        for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array())
            out << v.toObject().value("title").toString();
        return out;
    }
};

// The real toast manager on a recording panel, and a reminder service of `f` that shows through it.
struct OnPanel {
    ToastNotificationManager manager;
    test::RecordingToastPanel* panel = nullptr;
    ReminderService reminders;

    OnPanel(Fixture& f, Clock& clock)
        : manager(&clock),
          reminders(&f.stand.clock, &f.todos, &f.wake,
                    [this](const QList<ToastDisplayable>& items, std::optional<NotificationType> type,
                           ToastPresenter::Handler add, ToastPresenter::Handler dismiss,
                           ToastPresenter::ReminderHandler reminder) {
                        manager.showToasts(items, type, add, dismiss, reminder);
                    }) {
        manager.setPanelFactory([this] {
            auto made = std::make_unique<test::RecordingToastPanel>();
            panel = made.get();
            return made;
        });
        manager.setCapture([](const QString&, const QJsonObject&) {});
    }
    QStringList pendingTitles() const {
        QStringList out;
        for (const ReminderItem& r : reminders.pending())
            out << r.title;
        return out;
    }
};

} // namespace

class TestReminderService : public QObject {
    Q_OBJECT
private slots:
    void dueAnHourAfterAdding() {
        Fixture f;
        f.reminders->startReminders();
        const TodoItem a = f.add("Book flight");
        f.stand.clock.advance(10min);
        f.add("Pay rent");
        QCOMPARE(f.reminders->pending()[0].triggerAt, a.createdAt.addSecs(3600));
        QCOMPARE(f.storedTitles(), QStringList({"Book flight", "Pay rent"}));

        // Scheduled again: one reminder, in its place, an hour from the second call.
        f.stand.clock.advance(10min);
        TodoItem renamed = a;
        renamed.title = "Book the flight";
        f.reminders->scheduleReminder(renamed);
        QCOMPARE(f.pendingTitles(), QStringList({"Book the flight", "Pay rent"}));
        QCOMPARE(f.reminders->pending()[0].triggerAt, f.stand.clock.now().addSecs(3600));

        f.stand.clock.advance(50min); // "Pay rent" is due exactly now
        f.reminders->fireDueReminders();
        QCOMPARE(f.toasts.batches.size(), 1);
        const test::ToastRecorder::Batch& batch = f.toasts.batches[0];
        QCOMPARE(batch.titles(), QStringList({"Pay rent"}));
        QCOMPARE(batch.typeOverride, std::optional<NotificationType>(NotificationType::reminder));
        QVERIFY(!batch.onAdd && batch.onDismiss && batch.onReminder);
        // Shown is not handled: it stays pending.
        QCOMPARE(f.pendingTitles(), QStringList({"Book the flight", "Pay rent"}));

        f.stand.clock.advance(10min);
        f.reminders->fireDueReminders();
        QCOMPARE(f.toasts.batches.last().titles(), QStringList({"Book the flight", "Pay rent"}));
    }

    // The pending list survives restarts; reminders of closed to-dos go at the next check.
    void startLoadsAndPrunes() {
        Fixture f;
        f.reminders->startReminders();
        const TodoItem a = f.add("A");
        const TodoItem b = f.add("B");
        const TodoItem c = f.add("C");
        f.todos.toggleCompleted(a.id);
        f.todos.dismissItem(b.id);
        QCOMPARE(f.storedTitles(), QStringList({"A", "B", "C"}));
        f.stand.clock.advance(2h);

        f.reminders = f.make();
        QVERIFY(f.reminders->pending().isEmpty());
        f.reminders->startReminders();
        QCOMPARE(f.pendingTitles(), QStringList({"C"}));
        QCOMPARE(f.storedTitles(), QStringList({"C"}));
        QCOMPARE(f.toasts.batches.last().titles(), QStringList({"C"}));
        Q_UNUSED(c);
    }

    void cardHandlers() {
        Fixture f;
        f.reminders->startReminders();
        const TodoItem a = f.add("Snooze me");
        const TodoItem b = f.add("Complete me");
        const TodoItem c = f.add("Dismiss me");
        f.stand.clock.advance(1h);
        f.reminders->fireDueReminders();
        const test::ToastRecorder::Batch batch = f.toasts.batches.last();
        QCOMPARE(batch.items.size(), 3);

        // 3 hours from the snooze, same id and place.
        batch.onReminder(batch.items[0], ReminderAction::snooze3h);
        QCOMPARE(f.reminders->pending()[0].triggerAt, f.stand.clock.now().addSecs(3 * 3600));
        QCOMPARE(f.reminders->pending()[0].id, a.id);
        batch.onReminder(batch.items[1], ReminderAction::complete);
        QVERIFY(f.todos.items()[1].isCompleted);
        batch.onDismiss(batch.items[2]);
        QCOMPARE(f.pendingTitles(), QStringList({"Snooze me"}));
        QCOMPARE(f.storedTitles(), QStringList({"Snooze me"}));
        // Completing again leaves the to-do completed; other items are ignored.
        batch.onReminder(batch.items[1], ReminderAction::complete);
        QVERIFY(f.todos.items()[1].isCompleted);
        batch.onDismiss(ToastDisplayable(a));
        batch.onReminder(ToastDisplayable(a), ReminderAction::complete);
        QVERIFY(!f.todos.items()[0].isCompleted);
        Q_UNUSED(b);
        Q_UNUSED(c);

        f.stand.clock.advance(2h + 59min);
        f.reminders->fireDueReminders();
        QCOMPARE(f.toasts.batches.size(), 1);
        f.stand.clock.advance(1min);
        f.reminders->fireDueReminders();
        QCOMPARE(f.toasts.batches.last().titles(), QStringList({"Snooze me"}));

        // A handler outliving its service does nothing.
        const test::ToastRecorder::Batch last = f.toasts.batches.last();
        f.reminders.reset();
        last.onDismiss(last.items[0]);
    }

    // Wake and activation check from the event loop; starting twice watches once.
    void checksOnWakeAndActivation() {
        Fixture f;
        f.reminders->startReminders();
        f.reminders->startReminders();
        f.add("Due");
        f.stand.clock.advance(1h);
        QVERIFY(f.toasts.batches.isEmpty());
        emit f.wake.didWake();
        QVERIFY(f.toasts.batches.isEmpty()); // not inside the signal
        QTRY_COMPARE(f.toasts.batches.size(), 1);
        QTest::qWait(20);
        QCOMPARE(f.toasts.batches.size(), 1);
        f.reminders->applicationStateChanged(Qt::ApplicationInactive);
        f.reminders->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(f.toasts.batches.size(), 2);
    }

    // A to-do list that cannot be read is no reason to drop the reminders: they stay pending (and
    // due ones are still shown) for the whole run, also after a new list was saved, and are all
    // there once the list is restored.
    void anUnreadableTodoListPrunesNoReminder_data() {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QString>("linkTarget"); // todos.json is a link to this (in the support folder)
        QTest::newRow("undecodable") << QByteArray("[{\"id\":") << QString();
        QTest::newRow("not a list") << QByteArray("{\"title\":\"x\"}") << QString();
        QTest::newRow("dangling link") << QByteArray() << "gone/todos.json";
        QTest::newRow("link into an unmounted folder") << QByteArray() << "mnt/todos.json";
    }
    void anUnreadableTodoListPrunesNoReminder() {
        QFETCH(QByteArray, damaged);
        QFETCH(QString, linkTarget);
        Fixture f;
        f.reminders->startReminders();
        f.add("Book flight");
        f.add("Pay rent");
        JsonStore::waitForBackgroundSaves();
        QFile file(f.stand.folder.filePath("todos.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();
        if (linkTarget.isEmpty()) {
            QVERIFY(f.stand.folder.write("todos.json", damaged));
        } else {
            // The mount point of a drive that is not mounted is an empty folder.
            QVERIFY(QDir().mkpath(f.stand.folder.filePath("mnt")));
            QVERIFY(QFile::remove(f.stand.folder.filePath("todos.json")));
            QVERIFY(QFile::link(f.stand.folder.filePath(linkTarget), f.stand.folder.filePath("todos.json")));
        }
        f.stand.clock.advance(2h);

        {
            TodoService todos(&f.stand.clock, &f.stand.service(), f.toasts.show());
            QVERIFY(todos.itemsLoadFailed());
            QVERIFY(todos.items().isEmpty());
            ReminderService reminders(&f.stand.clock, &todos, &f.wake, f.toasts.show());
            reminders.startReminders();
            QCOMPARE(reminders.pending().size(), 2);
            QCOMPARE(f.toasts.batches.last().titles(), QStringList({"Book flight", "Pay rent"}));
            TodoItem fresh;
            fresh.id = QUuid::createUuid();
            fresh.title = "Fresh";
            todos.addItem(fresh);
            reminders.fireDueReminders();
            QCOMPARE(reminders.pending().size(), 2);
        }
        QCOMPARE(f.storedTitles(), QStringList({"Book flight", "Pay rent"}));
        QCOMPARE(QFile::exists(f.stand.folder.filePath("todos.json.corrupt")), linkTarget.isEmpty());

        // The user puts the saved list back: both reminders come back with it.
        QFile::remove(f.stand.folder.filePath("todos.json"));
        QVERIFY(f.stand.folder.write("todos.json", saved));
        TodoService todos(&f.stand.clock, &f.stand.service(), f.toasts.show());
        QVERIFY(!todos.itemsLoadFailed());
        ReminderService reminders(&f.stand.clock, &todos, &f.wake, f.toasts.show());
        reminders.startReminders();
        QCOMPARE(f.toasts.batches.last().titles(), QStringList({"Book flight", "Pay rent"}));
    }

    // A due reminder on screen is not shown a second time by the check of the first activation
    // (no second sound, no restart of the batch); one that was handled in between is not shown.
    void aBatchOnScreenIsNotShownAgain() {
        test::TestClock clock;
        Fixture f;
        f.add("Book flight");
        f.add("Pay rent");
        f.stand.clock.advance(1h);
        OnPanel on(f, clock);
        ToastNotificationManager& manager = on.manager;
        ReminderService& reminders = on.reminders;
        reminders.startReminders();
        test::RecordingToastPanel* panel = on.panel;
        QCOMPARE(panel->calls.count("sound"), 1);
        reminders.applicationStateChanged(Qt::ApplicationActive);
        QTest::qWait(20);
        QCOMPARE(panel->calls.count("sound"), 1);
        QCOMPARE(panel->card().item.title(), QString("Book flight"));

        // The first card snoozed and the batch closed: the next check shows only what is still due.
        panel->card().onReminder(ReminderAction::snooze1h);
        manager.dismissPanel();
        panel->finishAnimation();
        reminders.fireDueReminders();
        QCOMPARE(panel->calls.count("sound"), 2);
        QCOMPARE(panel->card().item.title(), QString("Pay rent"));
        QCOMPARE(manager.batchSize(), 1);
    }

    // A due reminder whose card leaves before the user could see it is still due: when another
    // batch replaces it, it comes back after that batch; when it ran out of time while no window of
    // the application was on screen, it stays for the next check. One the user saw and let run
    // out goes.
    void aReminderGoesOnlyOnceItWasSeen_data() {
        QTest::addColumn<QString>("exit");
        QTest::addColumn<bool>("visibleWhenShown");
        QTest::addColumn<bool>("visibleAtTimeOut");
        QTest::addColumn<QStringList>("pendingAfter");
        QTest::newRow("seen, ran out") << "time out" << true << true << QStringList{};
        QTest::newRow("came unseen, a window showed meanwhile") << "time out" << false << true << QStringList{};
        QTest::newRow("seen, the window closed meanwhile") << "time out" << true << false << QStringList{};
        QTest::newRow("no window all along") << "time out" << false << false << QStringList{"Book flight"};
        QTest::newRow("replaced by an insight batch") << "replaced" << true << true << QStringList{"Book flight"};
    }
    void aReminderGoesOnlyOnceItWasSeen() {
        QFETCH(QString, exit);
        QFETCH(bool, visibleWhenShown);
        QFETCH(bool, visibleAtTimeOut);
        QFETCH(QStringList, pendingAfter);
        Fixture f;
        f.add("Book flight");
        f.stand.clock.advance(1h);
        OnPanel on(f, f.stand.clock);
        ToastNotificationManager& manager = on.manager;
        ReminderService& reminders = on.reminders;
        bool visible = visibleWhenShown;
        manager.setWindowVisible([&] { return visible; });
        reminders.startReminders();
        test::RecordingToastPanel* panel = on.panel;
        QCOMPARE(panel->card().item.title(), QString("Book flight"));
        const auto pendingTitles = [&] { return on.pendingTitles(); };

        if (exit == "replaced") {
            f.stand.clock.advance(1s);
            InsightItem insight;
            insight.id = QUuid::createUuid();
            insight.title = "You read about trains";
            QStringList insightsDismissed;
            manager.showToasts({ToastDisplayable(insight)}, std::nullopt, {},
                               [&](const ToastDisplayable& item) { insightsDismissed << item.title(); });
            QCOMPARE(panel->card().item.title(), insight.title);
            f.stand.clock.advance(5s);
            panel->finishAnimation();
            QCOMPARE(insightsDismissed, QStringList{insight.title});
            // The reminder comes back, with its actions, and is still due meanwhile.
            QCOMPARE(panel->card().item.title(), QString("Book flight"));
            QVERIFY(panel->card().showsReminderButtons());
            QCOMPARE(pendingTitles(), QStringList{"Book flight"});
            QCOMPARE(f.storedTitles(), QStringList{"Book flight"});
            // Snoozed this time: due again an hour later.
            panel->card().onReminder(ReminderAction::snooze1h);
            QCOMPARE(reminders.pending().value(0).triggerAt, f.stand.clock.now().addSecs(3600));
        } else {
            f.stand.clock.advance(2s);
            visible = visibleAtTimeOut;
            f.stand.clock.advance(3s);
            QVERIFY(!manager.isBatchOpen());
        }
        QCOMPARE(pendingTitles(), pendingAfter);
        QCOMPARE(f.storedTitles(), pendingAfter);

        if (exit == "time out" && !pendingAfter.isEmpty()) {
            // Not seen: shown again at the next check, and gone once the user saw it run out.
            panel->finishAnimation();
            visible = true;
            reminders.applicationStateChanged(Qt::ApplicationActive);
            QTRY_VERIFY(manager.isBatchOpen());
            QCOMPARE(panel->card().item.title(), QString("Book flight"));
            f.stand.clock.advance(5s);
            QVERIFY(reminders.pending().isEmpty());
            QCOMPARE(f.storedTitles(), QStringList{});
        }
    }

    void corruptFileStartsEmpty() {
        Fixture f;
        QVERIFY(f.stand.folder.write("pending_reminders.json", "[{\"id\":\"x\"}]"));
        f.reminders->startReminders();
        QVERIFY(f.reminders->pending().isEmpty());
        f.add("New");
        QVERIFY(QFile::exists(f.stand.folder.filePath("pending_reminders.json.corrupt")));
        QCOMPARE(f.storedTitles(), QStringList({"New"}));
    }
};

QTEST_GUILESS_MAIN(TestReminderService)
#include "tst_reminderservice.moc"
