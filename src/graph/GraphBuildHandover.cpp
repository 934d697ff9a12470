#include "graph/GraphBuildHandover.h"

#include "app/standins/InsightService.h"
#include "notifications/NotificationTuningConfig.h"
#include "app/standins/ReminderService.h"
#include "notifications/ToastNotificationManager.h"
#include "app/standins/TodoService.h"

#include <optional>

namespace cadrix {

namespace {

class LiveHandover final : public GraphBuildHandover {
public:
    double sessionWindowMinutes() override { return NotificationTuningConfig::shared().value(NotificationTuningConfig::sessionWindowMinutes); }

    QCoro::Task<QList<TodoItem>> generateRecommendations(QList<TopicNode> nodes, BuildWindows windows,
                                                         EngagementCache engagement) override {
        return TodoService::shared().generateRecommendations(std::move(nodes), windows.session, windows.sameDay,
                                                             windows.previousDay, windows.older, std::move(engagement));
    }

    QCoro::Task<QList<InsightItem>> generateInsights(QList<TopicNode> nodes, QList<HistoryEntry> recent,
                                                     BuildWindows windows, EngagementCache engagement) override {
        return InsightService::shared().generateInsights(std::move(nodes), std::move(recent), windows.session,
                                                         windows.sameDay, windows.previousDay, windows.older,
                                                         std::move(engagement));
    }

    void showToasts(QList<ToastDisplayable> batch, ToastHandler onAdd, ToastHandler onDismiss) override {
        ToastNotificationManager::shared().showToasts(batch, std::nullopt, std::move(onAdd), std::move(onDismiss), {});
    }

    void addTodo(const TodoItem& item) override { TodoService::shared().addItem(item); }
    void scheduleReminder(const TodoItem& item) override { ReminderService::shared().scheduleReminder(item); }
    void recordDismissedTodo(const TodoItem& item) override { TodoService::shared().recordDismissedToast(item); }
    void recordDismissedInsight(const InsightItem& item) override { InsightService::shared().recordDismissedToast(item); }
};

} // namespace

GraphBuildHandover& GraphBuildHandover::live() {
    static LiveHandover handover;
    return handover;
}

} // namespace cadrix
