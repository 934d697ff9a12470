#pragma once

#include "models/ReminderAction.h"
#include "models/ReminderItem.h"
#include "models/TodoItem.h"
#include "notifications/ToastPresenter.h"
#include "platform/JsonStore.h"

#include <QList>
#include <QObject>

namespace cadrix {

class Clock;
class SleepWakeMonitor;
class TodoService;

// One pending reminder for each to-do the user added from a toast, due an hour after it was
// added. Due reminders come back as one batch of reminder cards whenever the service checks: when
// it starts with the main window, when the application becomes active and when the machine wakes
// (there is no timer). A reminder goes when it is completed, when its card is dismissed, or when
// its to-do is no longer open. Kept in "pending_reminders.json". Main thread.
class ReminderService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 defaultDelay = 3600; // seconds
    static inline const QString fileName = QStringLiteral("pending_reminders.json");

    static ReminderService& shared();

    // Null dependencies mean the shared ones at the time of use; an empty presenter shows through
    // the toast panel.
    explicit ReminderService(Clock* clock = nullptr, TodoService* todos = nullptr, SleepWakeMonitor* wake = nullptr,
                             ToastPresenter::Show showToasts = {}, QObject* parent = nullptr);

    const QList<ReminderItem>& pending() const { return m_pending; }
    bool isStarted() const { return m_started; }

    // Once per process: loads the file, watches activation and wake, and fires due reminders.
    void startReminders();
    // Reminds of the to-do an hour from now; a to-do already reminded of keeps its place.
    void scheduleReminder(const TodoItem& todo);
    // Drops reminders whose to-do is no longer open, then shows the due ones as one batch.
    void fireDueReminders();
    void savePending();
    void snoozeReminder(const ReminderItem& reminder, int hours);
    void completeReminder(const ReminderItem& reminder);
    // The handlers of a reminder batch: a dismissed card, and an action chosen on a card.
    void removeReminder(const ToastDisplayable& item);
    void performReminderAction(const ToastDisplayable& item, ReminderAction action);

    // How application activation reaches the service (connected to the application in start).
    void applicationStateChanged(Qt::ApplicationState state);

private:
    Clock& clock() const;
    TodoService& todos() const;
    // Fires due reminders from the event loop, never inside the notifying signal.
    void scheduleCheck();

    Clock* m_clock;
    TodoService* m_todos;
    SleepWakeMonitor* m_wake;
    ToastPresenter::Show m_showToasts;
    JsonStore m_store;
    QList<ReminderItem> m_pending;
    bool m_started = false;
};

} // namespace cadrix
