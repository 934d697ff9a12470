/*
 * Keeps pending reminders in memory and writes them to a JSON file after each change.
 * startReminders loads the file, hooks application activation and wake to scheduleCheck, and runs
 * a first check. fireDueReminders drops reminders whose to-do is closed, then hands the due ones
 * to the toast presenter, whose callbacks send dismissals to removeReminder and card actions to
 * snooze or complete. The clock, to-do service and wake monitor are injected, or taken from their
 * shared instances at each use.
 */
#include "notifications/ReminderService.h"

#include "notifications/SuggestionSupport.h"
#include "notifications/TodoService.h"
#include "platform/Clock.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/SupportFolder.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace cadrix {

// Allocated once and never deleted.
ReminderService& ReminderService::shared() {
    static ReminderService* service = new ReminderService;
    return *service;
}

// The file path is fixed at construction, while the other dependencies are resolved on use.
ReminderService::ReminderService(Clock* clock, TodoService* todos, SleepWakeMonitor* wake, ToastPresenter::Show showToasts,
                                 QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_todos(todos),
      m_wake(wake),
      m_showToasts(showToasts ? std::move(showToasts) : ToastPresenter::live()),
      m_store(supportFilePath(fileName)) {}

Clock& ReminderService::clock() const { return m_clock ? *m_clock : Clock::shared(); }

TodoService& ReminderService::todos() const { return m_todos ? *m_todos : TodoService::shared(); }

void ReminderService::startReminders() {
    if (m_started)
        return;
    m_started = true;
    // A missing or undecodable file starts the service with no reminders.
    m_pending = m_store.load<QList<ReminderItem>>(suggestions::decodeList<ReminderItem>).value_or(QList<ReminderItem>());
    // Activation is watched only under a QGuiApplication; a plain core application gets wake
    // checks alone.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &ReminderService::applicationStateChanged);
    SleepWakeMonitor& wake = m_wake ? *m_wake : SleepWakeMonitor::system();
    connect(&wake, &SleepWakeMonitor::didWake, this, &ReminderService::scheduleCheck);
    // The first check runs synchronously, inside this call.
    fireDueReminders();
}

void ReminderService::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
        scheduleCheck();
}

// A zero-delay single shot runs after the current signal handler returns. It is tied to `this`, so
// it is dropped if the service is destroyed.
void ReminderService::scheduleCheck() { QTimer::singleShot(0, this, &ReminderService::fireDueReminders); }

void ReminderService::scheduleReminder(const TodoItem& todo) {
    // Due one defaultDelay from now: a reminder added at 10:00 fires at 11:00. Re-adding an
    // existing id resets its time and text in place.
    const ReminderItem reminder{todo.id, todo.title, todo.category, todo.detail, clock().now().addSecs(defaultDelay)};
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const ReminderItem& r) { return r.id == todo.id; });
    if (it != m_pending.end())
        *it = reminder;
    else
        m_pending.append(reminder);
    savePending();
}

void ReminderService::fireDueReminders() {
    const QDateTime now = clock().now();
    // Pruning against a to-do list that failed to load would drop every reminder for good; the
    // reminders wait until the list is back.
    if (!todos().itemsLoadFailed()) {
        QSet<QUuid> active;
        for (const TodoItem& item : todos().items())
            if (!item.isCompleted && !item.isDismissed)
                active.insert(item.id);
        // removeIf returns the number removed, so the file is rewritten only when something was
        // dropped.
        if (m_pending.removeIf([&](const ReminderItem& r) { return !active.contains(r.id); }) > 0)
            savePending();
    }

    QList<ToastDisplayable> due;
    // A reminder due exactly now is included.
    for (const ReminderItem& reminder : std::as_const(m_pending))
        if (reminder.triggerAt <= now)
            due.append(reminder);
    if (due.isEmpty())
        return;
    // The presenter may call back after the service is gone; the QPointer turns those calls into
    // no-ops.
    const QPointer<ReminderService> self(this);
    m_showToasts(
        due, NotificationType::reminder, {},
        [self](const ToastDisplayable& item) {
            if (self)
                self->removeReminder(item);
        },
        [self](const ToastDisplayable& item, ReminderAction action) {
            if (self)
                self->performReminderAction(item, action);
        });
}

// The list is encoded now and written in the background.
void ReminderService::savePending() { m_store.saveInBackground(suggestions::encodeList(m_pending)); }

// An unknown id is ignored. Three hours means now plus 10800 s.
void ReminderService::snoozeReminder(const ReminderItem& reminder, int hours) {
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const ReminderItem& r) { return r.id == reminder.id; });
    if (it == m_pending.end())
        return;
    it->triggerAt = clock().now().addSecs(qint64(hours) * 3600);
    savePending();
}

void ReminderService::completeReminder(const ReminderItem& reminder) {
    const QUuid id = reminder.id; // `reminder` may be an element of the list
    m_pending.removeIf([&](const ReminderItem& r) { return r.id == id; });
    savePending();
    // Toggle only an open to-do, because toggling a completed one would reopen it.
    const QList<TodoItem>& items = todos().items();
    const auto todo = std::find_if(items.cbegin(), items.cend(), [&](const TodoItem& i) { return i.id == id; });
    if (todo != items.cend() && !todo->isCompleted)
        todos().toggleCompleted(id);
}

void ReminderService::removeReminder(const ToastDisplayable& item) {
    // Cards that do not carry a ReminderItem are ignored.
    const ReminderItem* reminder = item.as<ReminderItem>();
    if (!reminder)
        return;
    const QUuid id = reminder->id;
    m_pending.removeIf([&](const ReminderItem& r) { return r.id == id; });
    savePending();
}

void ReminderService::performReminderAction(const ToastDisplayable& item, ReminderAction action) {
    const ReminderItem* reminder = item.as<ReminderItem>();
    if (!reminder)
        return;
    switch (action) {
    case ReminderAction::snooze1h:
        snoozeReminder(*reminder, 1);
        break;
    case ReminderAction::snooze3h:
        snoozeReminder(*reminder, 3);
        break;
    case ReminderAction::complete:
        completeReminder(*reminder);
        break;
    }
}

} // namespace cadrix
