#pragma once

#include "graph/TopicCacheCoding.h"
#include "models/HistoryEntry.h"
#include "models/InsightItem.h"
#include "models/TopicNode.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

namespace cadrix {

// Stand-in until the insights arrive: the calls of the graph build, which find and keep nothing yet.
class InsightService : public QObject {
    Q_OBJECT
public:
    static InsightService& shared() {
        static InsightService* service = new InsightService;
        return *service;
    }

    // The insights of one run.
    QCoro::Task<QList<InsightItem>> generateInsights(QList<TopicNode>, QList<HistoryEntry> /*recent*/,
                                                     QList<HistoryEntry> /*session*/, QList<HistoryEntry> /*sameDay*/,
                                                     QList<HistoryEntry> /*previousDay*/, QList<HistoryEntry> /*older*/,
                                                     EngagementCache) {
        co_return QList<InsightItem>{};
    }
    void recordDismissedToast(const InsightItem&) {}
};

} // namespace cadrix
