#pragma once

#include "models/HistoryEntry.h"
#include "models/TopicNode.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace cadrix {

// Engagement of one node of an edge request, from the entries of the extraction.
struct NodeStats {
    QString nodeId;
    qint64 totalVisits = 0;
    qint64 totalTimeMins = 0;
    // Number of the node's pages per domain.
    QMap<QString, int> domains;
};

// Two nodes the user kept returning to.
struct EngagementPair {
    QString idA;
    QString idB;
    qint64 visitsA = 0;
    qint64 visitsB = 0;
};

// One element of the model's edge answer.
struct NodeRelation {
    QString node;
    QStringList related;

    // "node" (text) and "related" (array of texts) are both required.
    static std::optional<NodeRelation> fromJson(const QJsonValue& value);
};

// The local signals that go with the nodes of one edge request. Nodes are named "node1", "node2",
// ... in list order for this request only.
struct EdgeSignals {
    static constexpr int maxEngagementPairs = 10;
    static constexpr int maxSequentialPairs = 8;
    static constexpr int minVisitsForEngagement = 3;
    static constexpr qint64 sequentialWindowSecs = 1800;

    QList<NodeStats> stats;
    // One line per two nodes with pages on the same domains ("nodeA ↔ nodeB: d1, d2", domains
    // ascending), in pair order, joined by line breaks; empty when no two nodes share a domain.
    QString overlapLines;
    QList<EngagementPair> engagementPairs;
    // "nodeA|nodeB" (ids in text order) with the number of co-visits, most first.
    QList<std::pair<QString, int>> sequentialPairs;

    // The id of the node at `index` (counted from 0).
    static QString nodeId(qsizetype index);
    static EdgeSignals compute(const QList<TopicNode>& nodes, const QList<HistoryEntry>& entries);
    // The user text of the edge request.
    QString userMessage(const QList<TopicNode>& nodes) const;
    // The nodes in order, each with the topics the relations connect it to (both ways), at the
    // zero point with radius 0. Unknown ids are skipped.
    static QList<TopicNode> applyRelations(const QList<TopicNode>& nodes, const QList<NodeRelation>& relations);
};

} // namespace cadrix
