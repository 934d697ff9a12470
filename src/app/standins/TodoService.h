#pragma once

#include "graph/TopicCacheCoding.h"
#include "models/HistoryEntry.h"
#include "models/TodoItem.h"
#include "models/TopicNode.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

namespace cadrix {

// Stand-in until the to-do list arrives: the unseen count the tray menu reads (always 0 for now)
// and the calls of the graph build, which suggest and store nothing yet.
class TodoService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int unseenCount READ unseenCount NOTIFY unseenCountChanged)
public:
    static TodoService& shared() {
        static TodoService* service = new TodoService;
        return *service;
    }
    int unseenCount() const { return 0; }
    // The to-dos neither completed nor dismissed (the Todo tab's badge); none are kept yet.
    int activeItemCount() const { return 0; }

    // The to-do suggestions of one run, not yet stored.
    QCoro::Task<QList<TodoItem>> generateRecommendations(QList<TopicNode>, QList<HistoryEntry> /*session*/,
                                                         QList<HistoryEntry> /*sameDay*/, QList<HistoryEntry> /*previousDay*/,
                                                         QList<HistoryEntry> /*older*/, EngagementCache) {
        co_return QList<TodoItem>{};
    }
    void addItem(const TodoItem&) {}
    void recordDismissedToast(const TodoItem&) {}

signals:
    void unseenCountChanged();
    void itemsChanged();
};

} // namespace cadrix
