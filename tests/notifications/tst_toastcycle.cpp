/*
 * Tests the toast card cycle of ToastNotificationManager on a test clock, with a panel that
 * records its calls instead of drawing. The manager shows a batch one card at a time, each card
 * with a time budget that runs out as the clock advances. It reports a card through the dismiss,
 * add or reminder handler. The panel records install, place, sound, fade and swipe calls and holds
 * the completion of its latest animation until the test finishes it. Most tests advance the clock,
 * call a card's callbacks, and compare what the handlers and the event capture received.
 * SwipeAccumulator, which turns scroll deltas into swipes, is tested on its own.
 */
#include "RecordingToastPanel.h"
#include "TestClock.h"
#include "notifications/SwipeAccumulator.h"
#include "notifications/ToastCardState.h"
#include "notifications/ToastNotificationManager.h"
#include "notifications/ToastPanel.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/Fonts.h"
#include "ui/WrappedText.h"

#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

// Registers the enum with Qt's meta-type system so a test data column can hold it.
Q_DECLARE_METATYPE(cadrix::SwipeAccumulator::Source)

namespace {

using test::RecordingToastPanel;

TodoItem todo(const QString& title, const QString& category = "technology") {
    TodoItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.category = category;
    return item;
}

ReminderItem reminder(const QString& title) {
    ReminderItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.category = "work";
    return item;
}

InsightItem insight(const QString& title) {
    InsightItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.category = "technology";
    return item;
}

// Every title becomes a to-do, so these batches show as recommendations unless a type is passed.
QList<ToastDisplayable> batchOf(const QStringList& titles) {
    QList<ToastDisplayable> items;
    for (const QString& title : titles)
        items.append(todo(title));
    return items;
}

// A manager on a test clock with a recording panel, recording what its handlers receive.
struct Fixture {
    test::TestClock clock;
    ToastNotificationManager manager{&clock};
    // Points at the panel last made by the factory, while the manager owns it through the
    // unique_ptr. It stays null until the manager first asks for a panel, which the held-batch
    // test relies on.
    RecordingToastPanel* panel = nullptr;
    QStringList dismissed;
    QStringList added;
    QStringList reminders;
    QList<std::pair<QString, QJsonObject>> events;

    Fixture() {
        manager.setPanelFactory([this] {
            auto made = std::make_unique<RecordingToastPanel>();
            panel = made.get();
            return made;
        });
        // Every captured event is kept in order with its properties.
        manager.setCapture([this](const QString& event, const QJsonObject& properties) { events.append({event, properties}); });
    }

    void show(const QList<ToastDisplayable>& items, std::optional<NotificationType> type = std::nullopt,
              bool withReminderHandler = false) {
        // The reminder handler is opt-in; tests that check reminder cards pass true.
        manager.showToasts(
            items, type, [this](const ToastDisplayable& item) { added << item.title(); },
            [this](const ToastDisplayable& item) { dismissed << item.title(); },
            withReminderHandler ? ToastNotificationManager::ReminderHandler(
                                      [this](const ToastDisplayable& item, ReminderAction action) {
                                          // Recorded as title, a space and the action's raw value,
                                          // e.g. "R2 snooze1h".
                                          reminders << item.title() + " " + action.rawValue();
                                      })
                                : ToastNotificationManager::ReminderHandler());
    }

    QStringList eventNames() const {
        QStringList names;
        for (const auto& [name, properties] : events)
            names << name;
        return names;
    }
};

} // namespace

class TestToastCycle : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    // One scenario a row: steps on the test clock and on the cards, then what the handlers received.
    // Steps: "+N" advances N ms; "add", "view", "hover", "unhover" act on the card on screen;
    // "swipe" swipes it right and ends the animation; "replace" shows a new batch [X];
    // "stale hover"/"stale unhover" report hover from the first batch's first card.
    void cycle_data() {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("dismissed");
        QTest::addColumn<QStringList>("added");

        const QStringList abc{"A", "B", "C"};
        // Each card has a five-second budget: A goes at 5000 ms, B at 10000 and C at 15000, all
        // within the advances.
        QTest::newRow("three untouched cards, each once and in order")
            << abc << QStringList{"+4999", "+1", "+5000", "+5000", "+60000"} << QStringList{"A", "B", "C"} << QStringList{};
        // Adding reports A through the add handler only; B and C then expire as usual.
        QTest::newRow("an added card is never reported as dismissed")
            << abc << QStringList{"+1000", "add", "+60000"} << QStringList{"B", "C"} << QStringList{"A"};
        // Viewing A reports it and closes the batch, so B and C are never shown or reported.
        QTest::newRow("a click on card 1 of 3 reports it alone")
            << abc << QStringList{"+1000", "view", "+60000"} << QStringList{"A"} << QStringList{};
        // A is swiped at 4000 ms, and B gets a full budget from its install, so 4999 ms later it
        // is still up and goes at the next millisecond.
        QTest::newRow("a swipe reports the card and shows the next with a fresh clock")
            << abc << QStringList{"+4000", "swipe", "+4999", "+1", "+60000"} << QStringList{"A", "B", "C"} << QStringList{};
        QTest::newRow("a swipe on the last card closes the batch")
            << QStringList{"A"} << QStringList{"swipe", "+60000"} << QStringList{"A"} << QStringList{};
        // At 6000 ms A has expired and B is on screen; the replacing batch removes B without
        // reporting it, and X later expires.
        QTest::newRow("a replacing batch does not report the card it replaces")
            << abc << QStringList{"+6000", "replace", "+60000"} << QStringList{"A", "X"} << QStringList{};
        // The view closes the batch, and the first card's later unhover must restart no clock, so
        // B and C stay unreported.
        QTest::newRow("hover of a closed batch does not resume it")
            << abc << QStringList{"hover", "+1000", "view", "stale unhover", "+60000"} << QStringList{"A"} << QStringList{};
        // Both cards expire by 10000 ms, so the stale hover events and the swipe reach no card.
        QTest::newRow("hover and swipe after the cycle ended do nothing")
            << QStringList{"A", "B"} << QStringList{"+10000", "stale hover", "stale unhover", "swipe", "+60000"}
            << QStringList{"A", "B"} << QStringList{};
        // Hovered at 1000 ms with 4000 ms left, A survives a minute of hover; after the pointer
        // leaves, 3999 ms are still short of the remaining 4000.
        QTest::newRow("a hovered card stays until the pointer leaves")
            << abc << QStringList{"+1000", "hover", "+60000", "unhover", "+3999"} << QStringList{} << QStringList{};
    }

    void cycle() {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, dismissed);
        QFETCH(QStringList, added);

        Fixture f;
        f.show(batchOf(titles));
        // This copy keeps the first card's callbacks for the stale steps after the panel has moved
        // to another card.
        const ToastCard first = f.panel->card();
        for (const QString& step : steps) {
            if (step.startsWith('+'))
                f.clock.advance(std::chrono::milliseconds(step.mid(1).toInt()));
            else if (step == "add")
                f.panel->card().onAdd();
            else if (step == "view")
                f.panel->card().onView();
            else if (step == "hover" || step == "unhover")
                f.panel->card().onHoverChanged(step == "hover");
            else if (step == "stale hover" || step == "stale unhover")
                first.onHoverChanged(step == "stale hover");
            else if (step == "swipe") {
                // handleSwipe only starts the swipe-out; finishing the animation is what lets the
                // next card in.
                f.manager.handleSwipe(1.0);
                f.panel->finishAnimation();
            } else if (step == "replace")
                f.show(batchOf({"X"}));
            else
                QFAIL(qPrintable("unknown step " + step));
        }
        QCOMPARE(f.dismissed, dismissed);
        QCOMPARE(f.added, added);
    }

    // A card reported as dismissed leaves the input at once: during its swipe-out or fade-out its
    // buttons, click and hover reach nobody, and the card itself shows no check or confetti.
    void aReportedCardTakesNoInput_data() {
        QTest::addColumn<QString>("exit");
        QTest::newRow("swiped away") << "swipe";
        QTest::newRow("clicked, fading out") << "view";
    }
    void aReportedCardTakesNoInput() {
        QFETCH(QString, exit);
        Fixture f;
        // The reminder in second place is why the reminder handler is passed, while the first card
        // is a to-do.
        f.show({ToastDisplayable(todo("A")), ToastDisplayable(reminder("R")), ToastDisplayable(todo("C"))}, std::nullopt,
               true);
        const ToastCard first = f.panel->card();
        if (exit == "swipe")
            f.manager.handleSwipe(1.0);
        else
            first.onView();
        QCOMPARE(f.dismissed, QStringList{"A"});
        // Both exits report A at once and take the card off the input before any animation
        // finishes.
        QVERIFY(!first.isLive());
        first.onAdd();
        first.onView();
        first.onHoverChanged(true);
        first.onHoverChanged(false);
        // A card state built from the dead card also ignores the add button: no added mark, no
        // confetti and no add event.
        ToastCardState state(first, &f.clock);
        state.addToList();
        QVERIFY(!state.isAdded());
        QVERIFY(!state.showConfetti());
        QCOMPARE(f.added, QStringList{});
        QCOMPARE(f.dismissed, QStringList{"A"});
        QVERIFY(!f.eventNames().contains("recommendation_added"));
    }

    void aReminderCardSwipedAwayTakesNoSnooze() {
        Fixture f;
        f.show({ToastDisplayable(reminder("R1")), ToastDisplayable(reminder("R2"))}, NotificationType::reminder, true);
        const ToastCard first = f.panel->card();
        // A leftward swipe reports R1 as dismissed, just as a rightward one would.
        f.manager.handleSwipe(-1.0);
        ToastCardState state(first, &f.clock);
        state.chooseReminderAction(ReminderAction::snooze1h);
        QVERIFY(!state.reminderSelection());
        first.onReminder(ReminderAction::snooze1h);
        QCOMPARE(f.reminders, QStringList{});
        QCOMPARE(f.dismissed, QStringList{"R1"});
        // The next card takes its actions as usual.
        f.panel->finishAnimation();
        f.panel->card().onReminder(ReminderAction::snooze1h);
        QCOMPARE(f.reminders, QStringList{"R2 snooze1h"});
    }

    // The pointer leaving a card during its swipe-out does not restart its clock: the next card is
    // installed once, and its progress starts once.
    void leavingDuringTheSwipeOutInstallsTheNextCardOnce() {
        Fixture f;
        f.show(batchOf({"A", "B", "C"}));
        // After 4900 ms, A has 100 ms left when the hover pauses it.
        f.clock.advance(4900ms);
        f.panel->card().onHoverChanged(true);
        const ToastCard first = f.panel->card();
        f.manager.handleSwipe(1.0);
        // Leaving during the swipe-out must not resume A's clock, or its 100 ms would run out
        // inside the 150 ms below and move the cycle on a second time.
        first.onHoverChanged(false);
        f.clock.advance(150ms);
        f.panel->finishAnimation();
        QCOMPARE(f.panel->calls.count("install B"), 1);
        QCOMPARE(f.manager.currentIndex(), 1);
        // B got a full five seconds from its install.
        f.clock.advance(4999ms);
        QCOMPARE(f.dismissed, QStringList{"A"});
        f.clock.advance(1ms);
        QCOMPARE(f.dismissed, (QStringList{"A", "B"}));
    }

    // The same cards shown again while on screen are left alone; other cards replace them.
    void aBatchOnScreenIsNotRestarted() {
        Fixture f;
        const QList<ToastDisplayable> batch = batchOf({"A", "B"});
        f.show(batch);
        f.clock.advance(3s);
        // Showing the same batch again, and then a batch of its B alone, leaves the cycle running:
        // one sound so far, and A goes at its original 5 s.
        f.show(batch);
        f.show({batch[1]});
        QCOMPARE(f.panel->calls.count("sound"), 1);
        f.clock.advance(2s);
        QCOMPARE(f.dismissed, QStringList{"A"});
        // A is gone from the screen: showing it again is a new batch.
        f.show(batch);
        // With A reported and off screen, the same list counts as new: a second sound, and A is
        // shown first again.
        QCOMPARE(f.panel->calls.count("sound"), 2);
        QCOMPARE(f.panel->card().item.title(), QString("A"));
    }

    // While held, batches wait in order (the same batch once) and come one after another.
    void heldBatchesComeInOrderOnceReleased() {
        Fixture f;
        // While held nothing reaches the screen: batches queue and the factory is not called, so
        // panel stays null.
        f.manager.setHeld(true);
        const QList<ToastDisplayable> todos = batchOf({"A", "B"});
        const QList<ToastDisplayable> due{ToastDisplayable(reminder("R"))};
        f.show(todos);
        f.show(due, NotificationType::reminder, true);
        f.show(due, NotificationType::reminder, true);
        QVERIFY(!f.panel);
        // The reminder batch shown twice is queued once.
        QCOMPARE(f.manager.waitingBatchCount(), 2);
        f.manager.setHeld(false);
        QCOMPARE(f.panel->card().item.title(), QString("A"));
        // A and B take five seconds each, and then the to-do batch fades out.
        f.clock.advance(10s);
        QCOMPARE(f.dismissed, (QStringList{"A", "B"}));
        // Ending the fade-out opens the queued reminder batch, which keeps its reminder type.
        f.panel->finishAnimation();
        QCOMPARE(f.panel->card().item.title(), QString("R"));
        QCOMPARE(f.panel->card().notificationType, NotificationType::reminder);
        QCOMPARE(f.manager.waitingBatchCount(), 0);
        f.clock.advance(5s);
        QCOMPARE(f.dismissed, (QStringList{"A", "B", "R"}));
    }

    // An answer of thousands of items makes a batch of a handful, not hours of cards.
    void aBatchIsAHandfulOfCards() {
        Fixture f;
        QStringList titles;
        for (int i = 0; i < 5001; ++i)
            titles << QString::number(i);
        f.show(batchOf(titles));
        // The 5001 items are cut to maxBatchSize, and the card total and the shown event's count
        // use the cut size.
        QCOMPARE(f.manager.batchSize(), ToastNotificationManager::maxBatchSize);
        QCOMPARE(f.panel->card().total, ToastNotificationManager::maxBatchSize);
        QCOMPARE(f.events.first().second.value("count").toInt(), ToastNotificationManager::maxBatchSize);
        // An hour covers every card's budget, and only the kept cards are reported.
        f.clock.advance(1h);
        QCOMPARE(f.dismissed.size(), ToastNotificationManager::maxBatchSize);
    }

    void untouchedBatchShowsEachCardAndFadesOut() {
        Fixture f;
        f.show(batchOf({"A", "B", "C"}));
        // The batch's first card gets install, place, sound and a 0.3 s fade-in; the later cards
        // get install and place only.
        QCOMPARE(f.panel->calls, (QStringList{"install A", "place", "sound", "fadeIn 0.3"}));
        QCOMPARE(f.panel->card().index, 0);
        QCOMPARE(f.panel->card().total, 3);
        f.clock.advance(5s);
        QCOMPARE(f.panel->card().item.title(), QString("B"));
        QCOMPARE(f.panel->card().index, 1);
        QCOMPARE(f.manager.currentIndex(), 1);
        // After C expires at 15 s the batch closes at once and fades out over 0.25 s.
        f.clock.advance(10s);
        QCOMPARE(f.panel->calls.mid(4), (QStringList{"install B", "place", "install C", "place", "fadeOut 0.25"}));
        QVERIFY(!f.manager.isBatchOpen());
        f.panel->finishAnimation();
        // The panel is ordered out only when the fade-out completes.
        QCOMPARE(f.panel->calls.last(), QString("orderOut"));
        // An untouched batch sends only its shown event, with count and type.
        QCOMPARE(f.eventNames(), QStringList{"notification_shown"});
        QCOMPARE(f.events.first().second, (QJsonObject{{"count", 3}, {"type", "recommendation"}}));
    }

    void aBatchShownDuringTheFadeOutKeepsThePanel() {
        Fixture f;
        f.show(batchOf({"A"}));
        f.clock.advance(5s);
        QCOMPARE(f.panel->calls.last(), QString("fadeOut 0.25"));
        // The fade-out's completion is taken out here so it can run after the next batch opens, as
        // a late callback would.
        auto lateFadeOut = std::exchange(f.panel->pendingCompletion, {});
        f.show(batchOf({"B"}));
        // The late completion must find a batch open again and leave the panel on screen.
        lateFadeOut();
        QVERIFY(!f.panel->calls.contains("orderOut"));
        QCOMPARE(f.panel->calls.last(), QString("fadeIn 0.3"));
        QVERIFY(f.manager.isBatchOpen());
    }

    void hoverBudgetShrinksToItsFloor() {
        Fixture f;
        f.show(batchOf({"A", "B"}));
        f.clock.advance(3s);
        f.panel->card().onHoverChanged(true);
        f.clock.advance(2s);
        f.panel->card().onHoverChanged(false);
        // Hovered time is not spent: after 3 s shown and 2 s hovered, 2 s of the 5 s budget
        // remain.
        QCOMPARE(f.manager.currentItemBudget(), 2.0);
        f.clock.advance(1950ms);
        f.panel->card().onHoverChanged(true);
        f.clock.advance(10s);
        f.panel->card().onHoverChanged(false);
        // 1950 ms more would leave 0.05 s, but after the second hover the budget reads 0.1 s, its
        // floor.
        QCOMPARE(f.manager.currentItemBudget(), 0.1);
        f.clock.advance(99ms);
        QVERIFY(f.dismissed.isEmpty());
        f.clock.advance(1ms);
        // A goes exactly when the floor runs out, and B starts with the full 5 s.
        QCOMPARE(f.dismissed, QStringList{"A"});
        QCOMPARE(f.panel->card().item.title(), QString("B"));
        QCOMPARE(f.manager.currentItemBudget(), 5.0);
    }

    void clickOpensTheTabOfTheCardType_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("posted");
        QTest::newRow("to-do") << "todo" << "cadrixSwitchToTodoTab";
        // Reminders open the to-do tab too; only insights open the insights tab.
        QTest::newRow("reminder") << "reminder" << "cadrixSwitchToTodoTab";
        QTest::newRow("insight") << "insight" << "cadrixSwitchToInsightsTab";
    }

    void clickOpensTheTabOfTheCardType() {
        QFETCH(QString, kind);
        QFETCH(QString, posted);
        Fixture f;
        int opened = 0;
        f.manager.setOpenMainWindow([&] { ++opened; });
        QStringList names;
        QObject context;
        // The observer copies the dismissed list when the tab notification is posted, so it shows
        // what had been reported by then.
        NotificationCenter::shared().observe(posted, &context, [&](const QVariantMap&) { names << f.dismissed; });
        const ToastDisplayable item = kind == "todo"       ? ToastDisplayable(todo("T"))
                                      : kind == "reminder" ? ToastDisplayable(reminder("T"))
                                                           : ToastDisplayable(insight("T"));
        f.show({item}, kind == "reminder" ? std::optional(NotificationType::reminder) : std::nullopt, true);
        f.panel->card().onView();
        QCOMPARE(opened, 1);
        // The card is reported as dismissed before the window comes forward on its tab.
        QCOMPARE(names, QStringList{"T"});
    }

    void reminderActionsReportOnceAndAreNotDismissed() {
        Fixture f;
        f.show({ToastDisplayable(reminder("R1")), ToastDisplayable(reminder("R2"))}, NotificationType::reminder, true);
        QVERIFY(f.panel->card().showsReminderButtons());
        QVERIFY(!f.panel->card().showsAddButton());
        // The snooze reports R1 through the reminder handler only, so R1 never appears among the
        // dismissed while R2 expires.
        f.panel->card().onReminder(ReminderAction::snooze3h);
        f.clock.advance(10s);
        QCOMPARE(f.reminders, QStringList{"R1 snooze3h"});
        QCOMPARE(f.dismissed, QStringList{"R2"});
        QCOMPARE(f.eventNames(), (QStringList{"notification_shown", "reminder_action"}));
        QCOMPARE(f.events[1].second, (QJsonObject{{"action", "snooze3h"}}));
        QCOMPARE(f.events[0].second, (QJsonObject{{"count", 2}, {"type", "reminder"}}));
    }

    void swipeSendsItsEventOnlyForAnUnreportedCard() {
        Fixture f;
        f.show(batchOf({"A", "B"}));
        f.panel->card().onAdd();
        // A was already reported by the add, so the leftward swipe animates over 0.2 s but sends
        // no dismiss event.
        f.manager.handleSwipe(-1.0);
        QCOMPARE(f.panel->calls.last(), QString("swipeOut -1 0.2"));
        f.panel->finishAnimation();
        // A card after a swipe fades in over 0.25 s, while a batch's first card takes 0.3 s.
        QCOMPARE(f.panel->calls.mid(f.panel->calls.size() - 3), (QStringList{"install B", "place", "fadeIn 0.25"}));
        f.manager.handleSwipe(1.0);
        QCOMPARE(f.eventNames(), (QStringList{"notification_shown", "recommendation_added", "recommendation_dismissed"}));
        // Only B's swipe sends recommendation_dismissed, marked with the swipe trigger.
        QCOMPARE(f.events.last().second, (QJsonObject{{"trigger", "swipe"}}));
        // A late swipe-out completion of an older state does nothing.
        f.show(batchOf({"X"}));
        // The pending completion here is B's swipe-out; X remains the card on screen and its batch
        // stays open.
        f.panel->finishAnimation();
        QCOMPARE(f.panel->card().item.title(), QString("X"));
        QVERIFY(f.manager.isBatchOpen());
    }

    void cardActionsFollowTypeAndHandlers_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("override");
        QTest::addColumn<bool>("handlers");
        QTest::addColumn<bool>("showsAdd");
        QTest::addColumn<bool>("showsReminder");
        QTest::addColumn<int>("height");
        // With a one-line title, cards with action buttons are 130 high and cards without them 96.
        QTest::newRow("to-do with an add handler") << "todo" << "" << true << true << false << 130;
        QTest::newRow("to-do without handlers") << "todo" << "" << false << false << false << 96;
        QTest::newRow("user-generated to-do") << "todo" << "userGenerated" << true << false << false << 96;
        QTest::newRow("insight") << "insight" << "" << true << false << false << 96;
        QTest::newRow("insight shown as a recommendation") << "insight" << "recommendation" << true << false << false << 96;
        QTest::newRow("to-do shown as a reminder") << "todo" << "reminder" << true << false << true << 130;
        QTest::newRow("reminder without its handler") << "reminder" << "reminder" << false << false << false << 96;
    }

    void cardActionsFollowTypeAndHandlers() {
        QFETCH(QString, kind);
        QFETCH(QString, override);
        QFETCH(bool, handlers);
        QFETCH(bool, showsAdd);
        QFETCH(bool, showsReminder);
        QFETCH(int, height);
        Fixture f;
        const ToastDisplayable item = kind == "todo"       ? ToastDisplayable(todo("Short"))
                                      : kind == "reminder" ? ToastDisplayable(reminder("Short"))
                                                           : ToastDisplayable(insight("Short"));
        // With no override, the card's type has to be the item's own, as the last compare expects.
        const std::optional<NotificationType> type = NotificationType::fromRawValue(override);
        if (handlers)
            f.show({item}, type, true);
        else
            f.manager.showToasts({item}, type);
        QCOMPARE(f.panel->card().showsAddButton(), showsAdd);
        QCOMPARE(f.panel->card().showsReminderButtons(), showsReminder);
        QCOMPARE(f.panel->card().height, qreal(height));
        QCOMPARE(f.panel->card().notificationType, type.value_or(item.notificationType()));
    }

    void longTitlesGrowTheCard() {
        const QString title = "Test recommendation notification. Test recommendation notification. Test "
                              "recommendation notification. Test recommendation notification";
        // The title is wrapped with the card's font and titleWidth to find how far it outgrows the
        // base height.
        const WrappedText text(title, Fonts::system(12, FontWeight::medium, FontDesign::monospaced),
                               ToastNotificationManager::titleWidth);
        QVERIFY(text.lineCount() > 2);
        // The base heights hold 32 px of title; the rest, rounded up, is added.
        const qreal extra = std::ceil(text.fullHeight()) - 32;
        QCOMPARE(ToastNotificationManager::measureCardHeight(title, false), 96 + extra);
        QCOMPARE(ToastNotificationManager::measureCardHeight(title, true), 130 + extra);
        // A hard line break alone does not grow the card when both lines fit in the base height.
        QCOMPARE(ToastNotificationManager::measureCardHeight("Two short\nlines", false), 96.0);
    }

    void swipeAccumulator_data() {
        QTest::addColumn<QList<double>>("deltas");
        QTest::addColumn<QList<int>>("gapsMs");
        QTest::addColumn<SwipeAccumulator::Source>("source");
        QTest::addColumn<QList<double>>("swipes");
        const auto gesture = SwipeAccumulator::Source::gesture;
        const auto wheel = SwipeAccumulator::Source::mouseWheel;
        const auto touchpad = SwipeAccumulator::Source::touchpadRun;
        // 20 + 11 = 31 passes the 30-point threshold on the second event; the later 40s fall in
        // the same gesture and fire nothing more.
        QTest::newRow("31 points in one gesture fire once")
            << QList<double>{20, 11, 40, 40} << QList<int>{0, 10, 10, 10} << gesture << QList<double>{1.0};
        QTest::newRow("leftwards") << QList<double>{-16, -16} << QList<int>{0, 10} << gesture << QList<double>{-1.0};
        // The sum must exceed 30; reaching it is not enough.
        QTest::newRow("exactly 30 points do not fire") << QList<double>{15, 15} << QList<int>{0, 10} << gesture << QList<double>{};
        // The pause starts a new gesture, so the two 25s never add up.
        QTest::newRow("25, a pause of half a second, 25") << QList<double>{25, 25} << QList<int>{0, 500} << gesture << QList<double>{};
        // 31 fires at once; the 10 at 100 ms belongs to the same gesture; after a 400 ms pause the
        // next 31 fires again.
        QTest::newRow("a pause re-arms the gesture")
            << QList<double>{31, 10, 31} << QList<int>{0, 100, 400} << gesture << QList<double>{1.0, 1.0};
        // 25 − 20 + 20 = 25, below the threshold.
        QTest::newRow("back and forth cancels out") << QList<double>{25, -20, 20} << QList<int>{0, 10, 10} << gesture << QList<double>{};
        // Mouse wheel deltas are never consumed and never swipe, whatever their size.
        QTest::newRow("a mouse wheel passes through") << QList<double>{100, 100} << QList<int>{0, 10} << wheel << QList<double>{};
        // X11 touchpads scroll without phases: a run of pixel events is one gesture that ends after
        // 150 ms without an event.
        QTest::newRow("touchpad: a run past 30 points fires once")
            << QList<double>{12, 12, 12, 12, 12} << QList<int>{0, 16, 16, 16, 16} << touchpad << QList<double>{1.0};
        // As with the run of five 12s above, which passes 30 at 36 on its third event and fires
        // once, a leftward run fires −1.
        QTest::newRow("touchpad: leftwards") << QList<double>{-20, -20} << QList<int>{0, 16} << touchpad << QList<double>{-1.0};
        // A 150 ms gap ends the first run, so each run holds only 20.
        QTest::newRow("touchpad: two short runs apart do not add up")
            << QList<double>{20, 20} << QList<int>{0, 150} << touchpad << QList<double>{};
        // 31 at 0 ms fires; 31 at 100 ms is the same run; 160 ms later a new run fires again.
        QTest::newRow("touchpad: two long runs fire twice")
            << QList<double>{31, 31, 31} << QList<int>{0, 100, 160} << touchpad << QList<double>{1.0, 1.0};
    }


    void swipeAccumulator() {
        QFETCH(QList<double>, deltas);
        QFETCH(QList<int>, gapsMs);
        QFETCH(SwipeAccumulator::Source, source);
        QFETCH(QList<double>, swipes);
        test::TestClock clock;
        SwipeAccumulator accumulator(&clock);
        QList<double> fired;
        for (int i = 0; i < deltas.size(); ++i) {
            // Each gap is applied before its delta, so the first delta comes at time zero.
            clock.advance(std::chrono::milliseconds(gapsMs[i]));
            const SwipeAccumulator::Outcome outcome = accumulator.feed(deltas[i], source);
            // Every source except the mouse wheel is consumed, whether or not it fires.
            QCOMPARE(outcome.consumed, source != SwipeAccumulator::Source::mouseWheel);
            if (outcome.swipe)
                fired << *outcome.swipe;
        }
        QCOMPARE(fired, swipes);
    }
};

QTEST_MAIN(TestToastCycle)
#include "tst_toastcycle.moc"
