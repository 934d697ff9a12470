#pragma once

#include "graph/TopicCacheCoding.h"
#include "models/HistoryEntry.h"
#include "models/TodoItem.h"
#include "models/TopicNode.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <optional>

namespace cadrix {

// Stand-in until the to-do list arrives: the unseen count the tray menu reads, the list the
// knowledge graph appends a page's to-do to, and the calls of the graph build, which suggest and
// store nothing yet.
class TodoService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int unseenCount READ unseenCount NOTIFY unseenCountChanged)
public:
    static TodoService& shared() {
        static TodoService* service = new TodoService;
        return *service;
    }
    int unseenCount() const { return m_unseenCount; }
    void setUnseenCount(int count) {
        if (count != m_unseenCount) {
            m_unseenCount = count;
            emit unseenCountChanged();
        }
    }
    const QList<TodoItem>& items() const { return m_items; }
    void setItems(QList<TodoItem> items) { m_items = std::move(items); }
    void saveItems() {}
    // No model yet: no to-do for a page.
    QCoro::Task<std::optional<TodoItem>> recommendForURL(QString, QString, QString, QString) { co_return std::nullopt; }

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

private:
    QList<TodoItem> m_items;
    int m_unseenCount = 0;
};

} // namespace cadrix
