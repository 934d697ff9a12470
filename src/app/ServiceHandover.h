#pragma once

#include "graph/GraphBuildHandover.h"
#include "models/NotificationType.h"
#include "models/ReminderAction.h"

#include <functional>
#include <optional>

namespace cadrix {

class InsightService;
class ReminderService;
class TodoService;

// A graph build's hand-over to the services of suggestions and reminders: the to-do and insight
// generators, the to-do list, the reminders and the toast panel.
class ServiceHandover final : public GraphBuildHandover {
public:
    // How the toasts are shown (a ToastPresenter::Show).
    using ShowToasts = std::function<void(const QList<ToastDisplayable>&, std::optional<NotificationType>, ToastHandler,
                                          ToastHandler, std::function<void(const ToastDisplayable&, ReminderAction)>)>;

    // `showToasts` empty: the toast panel.
    ServiceHandover(TodoService& todos, InsightService& insights, ReminderService& reminders, ShowToasts showToasts = {});

    // The hand-over to the application's shared services, made on first use.
    static ServiceHandover& shared();

    double sessionWindowMinutes() override;
    QCoro::Task<QList<TodoItem>> generateRecommendations(QList<TopicNode> nodes, BuildWindows windows,
                                                         EngagementCache engagement) override;
    QCoro::Task<QList<InsightItem>> generateInsights(QList<TopicNode> nodes, QList<HistoryEntry> recent, BuildWindows windows,
                                                     EngagementCache engagement) override;
    void showToasts(QList<ToastDisplayable> batch, ToastHandler onAdd, ToastHandler onDismiss) override;
    void addTodo(const TodoItem& item) override;
    void scheduleReminder(const TodoItem& item) override;
    void recordDismissedTodo(const TodoItem& item) override;
    void recordDismissedInsight(const InsightItem& item) override;

private:
    TodoService& m_todos;
    InsightService& m_insights;
    ReminderService& m_reminders;
    ShowToasts m_showToasts;
};

} // namespace cadrix
