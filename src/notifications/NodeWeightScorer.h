#pragma once

#include "graph/TopicCacheCoding.h"
#include "models/HistoryEntry.h"
#include "models/TopicNode.h"
#include "notifications/NodeWeightBreakdown.h"
#include "notifications/NotificationTuningConfig.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <utility>

namespace cadrix {

// Scores topic nodes by how much, and how recently, the user engaged with their pages. The insight
// and to-do generators share everything but the windowed term: the insights compress it, the
// to-dos take it as it is. Tuning values are read at every scoring, so a change made in the
// settings counts from the next node on.
class NodeWeightScorer {
public:
    enum class Windowed { compressed, plain };

    // Visits and seconds of one URL over the four time windows of a build.
    struct WindowTotal {
        qint64 visits = 0;
        double time = 0.0;
    };

    // What one generation run scores with: the URLs of the session, same-day and previous-day
    // windows, per-URL totals over all four windows, and the topic pipeline's engagement cache.
    struct Inputs {
        QSet<QString> sessionURLs;
        QSet<QString> sameDayURLs;
        QSet<QString> prevDayURLs;
        QHash<QString, WindowTotal> windowTotals;
        EngagementCache engagement;

        static Inputs fromWindows(const QList<HistoryEntry>& session, const QList<HistoryEntry>& sameDay,
                                  const QList<HistoryEntry>& prevDay, const QList<HistoryEntry>& sevenDay,
                                  EngagementCache engagement);
    };

    using WeightedNode = std::pair<TopicNode, NodeWeightBreakdown>;

    using Tuning = NotificationTuningConfig::Values;

    // With given tuning values this touches no shared state and may run on any thread.
    static NodeWeightBreakdown compute(const TopicNode& node, const Inputs& inputs, Windowed windowed, const Tuning& tuning);
    static NodeWeightBreakdown compute(const TopicNode& node, const Inputs& inputs, Windowed windowed,
                                       const NotificationTuningConfig& tuning);
    static NodeWeightBreakdown compute(const TopicNode& node, const Inputs& inputs, Windowed windowed);

    // The nodes whose weight reaches the threshold "nodeWeightThreshold" (equal passes, NaN
    // fails), with their breakdowns, in input order.
    static QList<WeightedNode> weightedNodes(const QList<TopicNode>& nodes, const Inputs& inputs, Windowed windowed,
                                             const Tuning& tuning);
    static QList<WeightedNode> weightedNodes(const QList<TopicNode>& nodes, const Inputs& inputs, Windowed windowed);
    // Heaviest first; equal weights keep their order.
    static void sortWeightedNodes(QList<WeightedNode>& nodes);
    // Whether a weight reaches the threshold.
    static bool passesThreshold(double total, double threshold) { return total >= threshold; }
};

} // namespace cadrix
