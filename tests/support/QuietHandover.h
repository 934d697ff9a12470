#pragma once

#include "graph/GraphBuildHandover.h"

namespace cadrix::test {

// A graph build's hand-over that hands nothing on: no suggestion requests, no toasts.
class QuietHandover final : public GraphBuildHandover {
public:
    // The only non-empty answer here is a fixed thirty-minute session window.
    double sessionWindowMinutes() override { return 30.0; }
    QCoro::Task<QList<TodoItem>> generateRecommendations(QList<TopicNode>, BuildWindows, EngagementCache) override { co_return {}; }
    QCoro::Task<QList<InsightItem>> generateInsights(QList<TopicNode>, QList<HistoryEntry>, BuildWindows, EngagementCache) override {
        co_return {};
    }
    void showToasts(QList<ToastDisplayable>, ToastHandler, ToastHandler) override {}
    void addTodo(const TodoItem&) override {}
    void scheduleReminder(const TodoItem&) override {}
    void recordDismissedTodo(const TodoItem&) override {}
    void recordDismissedInsight(const InsightItem&) override {}
};

} // namespace cadrix::test
