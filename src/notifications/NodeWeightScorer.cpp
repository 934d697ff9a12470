/*
 * Turns browsing-history windows and the engagement cache into one weight per topic node.
 * fromWindows reduces the four windows to URL sets and per-URL totals once, and compute then reads
 * that Inputs for each node to fill the five signals of a NodeWeightBreakdown. The overloads
 * without a Values argument read the shared config's current values, while the Values overload
 * reads no shared state. weightedNodes scores each node and keeps those reaching
 * nodeWeightThreshold in input order, and sortWeightedNodes then orders the kept list heaviest
 * first.
 */
#include "notifications/NodeWeightScorer.h"

#include "notifications/NotificationTuningConfig.h"

#include <QUrl>
#include <algorithm>
#include <cmath>

namespace cadrix {

NodeWeightScorer::Inputs NodeWeightScorer::Inputs::fromWindows(const QList<HistoryEntry>& session,
                                                                const QList<HistoryEntry>& sameDay,
                                                                const QList<HistoryEntry>& prevDay,
                                                                const QList<HistoryEntry>& sevenDay,
                                                                EngagementCache engagement) {
    Inputs inputs;
    // Only the three newest windows need URL sets, because compute treats any URL found in none of
    // them as seven-day.
    const auto urls = [](const QList<HistoryEntry>& entries) {
        QSet<QString> set;
        set.reserve(entries.size());
        for (const HistoryEntry& entry : entries)
            set.insert(entry.url());
        return set;
    };
    inputs.sessionURLs = urls(session);
    inputs.sameDayURLs = urls(sameDay);
    inputs.prevDayURLs = urls(prevDay);
    // A URL listed in more than one window, or more than once in a window, has every listing
    // summed. For example, 2 visits and 120 s in the session plus 3 visits and 60 s in the
    // seven-day list give visits 5 and time 180.
    for (const QList<HistoryEntry>* list : {&session, &sameDay, &prevDay, &sevenDay}) {
        for (const HistoryEntry& entry : *list) {
            WindowTotal& total = inputs.windowTotals[entry.url()];
            total.visits += entry.visitCount();
            total.time += entry.timeOnPage();
        }
    }
    // The cache is taken by value and moved in, so the caller's copy is not read again.
    inputs.engagement = std::move(engagement);
    return inputs;
}

// Tuning is looked up at each call, so a caller scoring many nodes this way may see settings
// change between nodes.
NodeWeightBreakdown NodeWeightScorer::compute(const TopicNode& node, const Inputs& inputs, Windowed windowed) {
    return compute(node, inputs, windowed, NotificationTuningConfig::shared());
}

NodeWeightBreakdown NodeWeightScorer::compute(const TopicNode& node, const Inputs& inputs, Windowed windowed,
                                              const NotificationTuningConfig& tuning) {
    return compute(node, inputs, windowed, tuning.values());
}

// Walks the node's URLs once, collecting windowed engagement, recent and cumulative visit counts,
// and distinct hosts. It then caps each signal with its tuning values.
NodeWeightBreakdown NodeWeightScorer::compute(const TopicNode& node, const Inputs& in, Windowed windowed,
                                              const Tuning& tuning) {
    using T = NotificationTuningConfig;
    double session = 0, sameDay = 0, prevDay = 0, sevenDay = 0;
    qint64 recentVisits = 0;
    qint64 cumVisits = 0;
    double cumMinutes = 0;
    QSet<QString> hosts;
    for (const QString& url : node.urls) {
        const auto total = in.windowTotals.constFind(url);
        // Engagement is visits plus minutes, so 3 visits and 90 s give 4.5. A URL with no window
        // total adds 0 here but still counts towards breadth and hosts.
        const double engagement = total == in.windowTotals.constEnd() ? 0.0 : double(total->visits) + total->time / 60.0;
        // recentVisits counts visits across all four windows, whichever window the URL is assigned
        // to below.
        if (total != in.windowTotals.constEnd())
            recentVisits += total->visits;
        // The most recent window that knows the URL; older or unknown URLs count as seven-day.
        if (in.sessionURLs.contains(url))
            session += engagement;
        else if (in.sameDayURLs.contains(url))
            sameDay += engagement;
        else if (in.prevDayURLs.contains(url))
            prevDay += engagement;
        else
            sevenDay += engagement;

        // Cumulative visits and minutes come from the engagement cache, not from the windows. A
        // URL absent from the cache adds nothing to depth or to velocity's denominator.
        if (const auto record = in.engagement.constFind(url); record != in.engagement.constEnd()) {
            cumVisits += record->totalVisits;
            cumMinutes += record->totalTimeSecs / 60.0;
        }
        // Hosts are collected in a set, so two URLs on one host count once. URLs that parse to an
        // empty host are not counted.
        const QString host = QUrl(url).host();
        if (!host.isEmpty())
            hosts.insert(host);
    }

    NodeWeightBreakdown b;
    b.topic = node.topic;
    // Each window's engagement is multiplied by its own weight. With the default weights, 10 in
    // the session and 5 in the seven-day window give 10*0.1 + 5*0.6 = 4.
    const double weighted = session * tuning.value(T::sessionWeight) + sameDay * tuning.value(T::sameDayWeight) +
                            prevDay * tuning.value(T::prevDayWeight) + sevenDay * tuning.value(T::sevenDayWeight);
    // Compressed mode takes log2(weighted + 1), capped at 5: weighted 7 gives 3, and weighted 31
    // or more gives 5. Plain mode leaves the sum unbounded.
    b.windowed = windowed == Windowed::compressed ? std::min(std::log2(weighted + 1.0), 5.0) : weighted;
    // For example, 3 cumulative visits and 7 minutes give (2 + 3) * 0.15 = 0.75 with a multiplier
    // of 0.15, before the cap.
    b.depth = std::min((std::log2(double(cumVisits) + 1.0) + std::log2(cumMinutes + 1.0)) * tuning.value(T::depthMultiplier),
                       tuning.value(T::depthCap));
    b.connectivity = std::min(double(node.relatedTopics.size()) * tuning.value(T::connectivityMultiplier),
                              tuning.value(T::connectivityCap));
    // The URL count includes any duplicate entries in node.urls, while hosts are distinct. For
    // example, 4 URLs on 2 hosts give 6 * 0.15 = 0.9 with a multiplier of 0.15.
    b.breadth = std::min(double(node.urls.size() + hosts.size()) * tuning.value(T::breadthMultiplier), tuning.value(T::breadthCap));
    // The zero guard avoids dividing by zero when no URL is in the cache. recentVisits can exceed
    // cumVisits, and the cap then bounds the result: 5 recent of 20 cumulative give 0.25 * 2 =
    // 0.5.
    b.velocity = cumVisits <= 0 ? 0.0
                                : std::min(double(recentVisits) / double(cumVisits) * tuning.value(T::velocityMultiplier),
                                           tuning.value(T::velocityCap));
    return b;
}

QList<NodeWeightScorer::WeightedNode> NodeWeightScorer::weightedNodes(const QList<TopicNode>& nodes, const Inputs& inputs,
                                                                      Windowed windowed) {
    return weightedNodes(nodes, inputs, windowed, NotificationTuningConfig::shared().values());
}

QList<NodeWeightScorer::WeightedNode> NodeWeightScorer::weightedNodes(const QList<TopicNode>& nodes, const Inputs& inputs,
                                                                      Windowed windowed, const Tuning& tuning) {
    QList<WeightedNode> kept;
    for (const TopicNode& node : nodes) {
        NodeWeightBreakdown breakdown = compute(node, inputs, windowed, tuning);
        // The threshold is read from the same Values as the scoring, so a whole run uses one
        // consistent setting.
        if (passesThreshold(breakdown.total(), tuning.value(NotificationTuningConfig::nodeWeightThreshold)))
            kept.append({node, std::move(breakdown)});
    }
    return kept;
}

void NodeWeightScorer::sortWeightedNodes(QList<WeightedNode>& nodes) {
    // Sorts descending by total, and stable_sort keeps nodes of equal total in their incoming
    // order.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const WeightedNode& a, const WeightedNode& b) { return a.second.total() > b.second.total(); });
}

} // namespace cadrix
