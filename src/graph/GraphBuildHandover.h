#pragma once

#include "graph/TopicCacheCoding.h"
#include "models/HistoryEntry.h"
#include "models/InsightItem.h"
#include "models/TodoItem.h"
#include "models/ToastDisplayable.h"
#include "models/TopicNode.h"

#include <QCoroTask>
#include <QList>
#include <functional>

namespace cadrix {

// The recent entries of a build split by when they were last visited. The windows overlap when
// the session window reaches back past midnight.
struct BuildWindows {
    QList<HistoryEntry> session;
    QList<HistoryEntry> sameDay;
    QList<HistoryEntry> previousDay;
    QList<HistoryEntry> older;
};

// Where a graph build hands its nodes: the to-do and insight generators, the toast panel and the
// services behind the toast buttons. The application installs the hand-over to its services as the
// live one; tests give their own.
class GraphBuildHandover {
public:
    using ToastHandler = std::function<void(const ToastDisplayable&)>;

    virtual ~GraphBuildHandover() = default;

    // The length of the session window, read at each build.
    virtual double sessionWindowMinutes() = 0;
    virtual QCoro::Task<QList<TodoItem>> generateRecommendations(QList<TopicNode> nodes, BuildWindows windows,
                                                                 EngagementCache engagement) = 0;
    virtual QCoro::Task<QList<InsightItem>> generateInsights(QList<TopicNode> nodes, QList<HistoryEntry> recent,
                                                             BuildWindows windows, EngagementCache engagement) = 0;
    // Shows the batch as toast cards, without a type override or a reminder handler.
    virtual void showToasts(QList<ToastDisplayable> batch, ToastHandler onAdd, ToastHandler onDismiss) = 0;
    virtual void addTodo(const TodoItem& item) = 0;
    virtual void scheduleReminder(const TodoItem& item) = 0;
    virtual void recordDismissedTodo(const TodoItem& item) = 0;
    virtual void recordDismissedInsight(const InsightItem& item) = 0;

    // The application's hand-over: every call goes on to the hand-over installed, and while none
    // is, a build hands nothing on (no suggestions, no toasts).
    static GraphBuildHandover& live();
    // Makes `handover` the one live() passes calls on to (nullptr: none). The application does it
    // once at start, before the first build; the hand-over lives until the process ends.
    static void install(GraphBuildHandover* handover);
};

} // namespace cadrix
