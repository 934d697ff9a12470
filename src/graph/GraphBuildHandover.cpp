/*
 * Provides the application-wide hand-over as one forwarding object that reads the installed
 * pointer at each call. Because of this, install() affects later calls without replacing the
 * object live() returns. Until a hand-over is installed, or after install(nullptr), the calls fall
 * back to defaults: empty lists from the generators, a 30-minute session window, and nothing done
 * for toasts and to-dos.
 */
#include "graph/GraphBuildHandover.h"

namespace cadrix {

namespace {

// Not owned: nothing here deletes the hand-over it points to, and it is read and written without a
// lock.
GraphBuildHandover* installed = nullptr;

// Passes every call on to the installed hand-over; without one, hands nothing on.
class LiveHandover final : public GraphBuildHandover {
public:
    // The windows of a build matter only to the generators, which get none without a hand-over.
    double sessionWindowMinutes() override { return installed ? installed->sessionWindowMinutes() : 30.0; }

    QCoro::Task<QList<TodoItem>> generateRecommendations(QList<TopicNode> nodes, BuildWindows windows,
                                                         EngagementCache engagement) override {
        if (!installed)
            co_return {};
        // The arguments are moved into the installed generator. A coroutine owns its by-value
        // parameters, so they stay alive across the co_await.
        co_return co_await installed->generateRecommendations(std::move(nodes), std::move(windows), std::move(engagement));
    }

    QCoro::Task<QList<InsightItem>> generateInsights(QList<TopicNode> nodes, QList<HistoryEntry> recent, BuildWindows windows,
                                                     EngagementCache engagement) override {
        if (!installed)
            co_return {};
        co_return co_await installed->generateInsights(std::move(nodes), std::move(recent), std::move(windows), std::move(engagement));
    }

    void showToasts(QList<ToastDisplayable> batch, ToastHandler onAdd, ToastHandler onDismiss) override {
        if (installed)
            installed->showToasts(std::move(batch), std::move(onAdd), std::move(onDismiss));
    }
    void addTodo(const TodoItem& item) override {
        if (installed)
            installed->addTodo(item);
    }
    void scheduleReminder(const TodoItem& item) override {
        if (installed)
            installed->scheduleReminder(item);
    }
    void recordDismissedTodo(const TodoItem& item) override {
        if (installed)
            installed->recordDismissedTodo(item);
    }
    void recordDismissedInsight(const InsightItem& item) override {
        if (installed)
            installed->recordDismissedInsight(item);
    }
};

} // namespace

GraphBuildHandover& GraphBuildHandover::live() {
    // A function-local static, created on the first call. The same object is returned for the life
    // of the process, so callers may keep the reference.
    static LiveHandover handover;
    return handover;
}

// Only replaces the pointer. A generator call already suspended keeps running on the hand-over it
// started with.
void GraphBuildHandover::install(GraphBuildHandover* handover) { installed = handover; }

} // namespace cadrix
