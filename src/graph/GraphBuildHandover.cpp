#include "graph/GraphBuildHandover.h"

#include "notifications/InsightService.h"
#include "notifications/NotificationTuningConfig.h"
#include "notifications/ReminderService.h"
#include "notifications/TodoService.h"
#include "notifications/ToastPresenter.h"

#include <optional>

namespace cadrix {

namespace {

class ServiceHandover final : public GraphBuildHandover {
public:
    ServiceHandover(TodoService& todos, InsightService& insights, ReminderService& reminders, ShowToasts showToasts)
        : m_todos(todos),
          m_insights(insights),
          m_reminders(reminders),
          m_showToasts(showToasts ? std::move(showToasts) : ShowToasts(ToastPresenter::live())) {}

    double sessionWindowMinutes() override { return NotificationTuningConfig::shared().value(NotificationTuningConfig::sessionWindowMinutes); }

    QCoro::Task<QList<TodoItem>> generateRecommendations(QList<TopicNode> nodes, BuildWindows windows,
                                                         EngagementCache engagement) override {
        return m_todos.generateRecommendations(std::move(nodes), windows.session, windows.sameDay, windows.previousDay,
                                               windows.older, std::move(engagement));
    }

    QCoro::Task<QList<InsightItem>> generateInsights(QList<TopicNode> nodes, QList<HistoryEntry> recent,
                                                     BuildWindows windows, EngagementCache engagement) override {
        return m_insights.generateInsights(std::move(nodes), std::move(recent), windows.session, windows.sameDay,
                                           windows.previousDay, windows.older, std::move(engagement));
    }

    void showToasts(QList<ToastDisplayable> batch, ToastHandler onAdd, ToastHandler onDismiss) override {
        m_showToasts(batch, std::nullopt, std::move(onAdd), std::move(onDismiss), {});
    }

    void addTodo(const TodoItem& item) override { m_todos.addItem(item); }
    void scheduleReminder(const TodoItem& item) override { m_reminders.scheduleReminder(item); }
    void recordDismissedTodo(const TodoItem& item) override { m_todos.recordDismissedToast(item); }
    void recordDismissedInsight(const InsightItem& item) override { m_insights.recordDismissedToast(item); }

private:
    TodoService& m_todos;
    InsightService& m_insights;
    ReminderService& m_reminders;
    ShowToasts m_showToasts;
};

} // namespace

GraphBuildHandover& GraphBuildHandover::live() {
    static ServiceHandover handover(TodoService::shared(), InsightService::shared(), ReminderService::shared(), {});
    return handover;
}

std::unique_ptr<GraphBuildHandover> GraphBuildHandover::toServices(TodoService& todos, InsightService& insights,
                                                                   ReminderService& reminders, ShowToasts showToasts) {
    return std::make_unique<ServiceHandover>(todos, insights, reminders, std::move(showToasts));
}

} // namespace cadrix
