/*
 * Builds a repeatable topic graph: nodes are made first with fixed names, categories and page
 * lists, then distinct undirected edges join pseudo-random pairs, each edge recorded on both nodes
 * by topic name.
 */
#include "GraphBenchData.h"

#include <QSet>

namespace cadrix::bench {

QList<TopicNode> generatedTopicGraph(int nodes, int edges) {
    static const QStringList categories{"Technology", "Finance", "Entertainment", "Social", "Shopping",
                                        "News",       "Health",  "Education",     "Work",   "Other"};
    QList<TopicNode> graph;
    for (int i = 0; i < nodes; ++i) {
        TopicNode node;
        node.topic = QStringLiteral("Topic number %1").arg(i);
        node.id = node.topic;
        node.category = categories[i % categories.size()];
        // The page count is 1 to 40, taken from the node index, so it is the same every run.
        const int pages = 1 + int((quint64(i) * 2654435761u) % 40);
        for (int p = 0; p < pages; ++p) {
            node.urls.append(QStringLiteral("https://site%1.example/page/%2").arg(i).arg(p));
            node.titles.append(QStringLiteral("Page %1 about topic %2").arg(p).arg(i));
        }
        graph.append(node);
    }
    // Fewer than two nodes have no pair to join, so the graph is returned without edges.
    if (nodes < 2)
        return graph;
    // A linear congruential generator keeps the graph the same from run to run.
    quint64 state = 42;
    const auto next = [&state](int bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % quint64(bound));
    };
    QSet<quint64> pairs;
    const qint64 possible = qint64(nodes) * (nodes - 1) / 2;
    // Capped at the n(n−1)/2 possible pairs, so asking for more edges than exist still ends; 4
    // nodes allow at most 6.
    while (pairs.size() < std::min<qint64>(edges, possible)) {
        const int a = next(nodes);
        const int b = next(nodes);
        if (a == b)
            continue;
        // The smaller index goes in the high half, so (a, b) and (b, a) make the same key and each
        // pair is added once.
        const quint64 key = (quint64(std::min(a, b)) << 32) | quint64(std::max(a, b));
        if (pairs.contains(key))
            continue;
        pairs.insert(key);
        graph[a].relatedTopics.append(graph[b].topic);
        graph[b].relatedTopics.append(graph[a].topic);
    }
    return graph;
}

} // namespace cadrix::bench
