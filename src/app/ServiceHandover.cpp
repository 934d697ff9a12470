/*
 * Forwards a graph build's hand-over calls to the to-do, insight and reminder services and to a
 * toast-showing function. The two generation calls unpack a BuildWindows into the four separate
 * window arguments (session, same day, previous day, older) that the services take. They move the
 * node, history and engagement inputs on unchanged. The session window length is read from the
 * notification tuning config on each call. shared() builds one instance from the services' shared
 * instances, with the live toast presenter.
 */
#include "app/ServiceHandover.h"

#include "notifications/InsightService.h"
#include "notifications/NotificationTuningConfig.h"
#include "notifications/ReminderService.h"
#include "notifications/TodoService.h"
#include "notifications/ToastPresenter.h"

namespace cadrix {

// An empty showToasts falls back to ToastPresenter::live(), so the application gets the toast
// panel while callers can still pass their own function.
ServiceHandover::ServiceHandover(TodoService& todos, InsightService& insights, ReminderService& reminders, ShowToasts showToasts)
    : m_todos(todos),
      m_insights(insights),
      m_reminders(reminders),
      m_showToasts(showToasts ? std::move(showToasts) : ShowToasts(ToastPresenter::live())) {}

ServiceHandover& ServiceHandover::shared() {
    // A function-local static is built on the first call and kept to program exit, so every call
    // returns this same object.
    static ServiceHandover handover(TodoService::shared(), InsightService::shared(), ReminderService::shared());
    return handover;
}

double ServiceHandover::sessionWindowMinutes() {
    // The value is read again on every call, so a change made in the tuning settings applies to
    // the next build.
    return NotificationTuningConfig::shared().value(NotificationTuningConfig::sessionWindowMinutes);
}

QCoro::Task<QList<TodoItem>> ServiceHandover::generateRecommendations(QList<TopicNode> nodes, BuildWindows windows,
                                                                      EngagementCache engagement) {
    return m_todos.generateRecommendations(std::move(nodes), windows.session, windows.sameDay, windows.previousDay,
                                           windows.older, std::move(engagement));
}

QCoro::Task<QList<InsightItem>> ServiceHandover::generateInsights(QList<TopicNode> nodes, QList<HistoryEntry> recent,
                                                                  BuildWindows windows, EngagementCache engagement) {
    return m_insights.generateInsights(std::move(nodes), std::move(recent), windows.session, windows.sameDay,
                                       windows.previousDay, windows.older, std::move(engagement));
}

void ServiceHandover::showToasts(QList<ToastDisplayable> batch, ToastHandler onAdd, ToastHandler onDismiss) {
    // No notification type and no reminder-action handler are passed, so only the add and dismiss
    // handlers reach the presenter.
    m_showToasts(batch, std::nullopt, std::move(onAdd), std::move(onDismiss), {});
}

void ServiceHandover::addTodo(const TodoItem& item) { m_todos.addItem(item); }
void ServiceHandover::scheduleReminder(const TodoItem& item) { m_reminders.scheduleReminder(item); }
void ServiceHandover::recordDismissedTodo(const TodoItem& item) { m_todos.recordDismissedToast(item); }
void ServiceHandover::recordDismissedInsight(const InsightItem& item) { m_insights.recordDismissedToast(item); }

} // namespace cadrix
