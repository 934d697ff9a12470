#include "graph/TopicNodeBuilder.h"

#include "graph/CachedTopicNode.h"
#include "platform/PageAddress.h"

#include <algorithm>

namespace cadrix {

void TopicNodeBuilder::add(const QList<URLTopicResponse>& answers, const QHash<QString, QDateTime>& latestVisits,
                           qsizetype from) {
    static const QString other = QStringLiteral("Other");
    for (qsizetype i = from; i < answers.size(); ++i) {
        const URLTopicResponse& r = answers[i];
        auto found = m_indexOfTopic.constFind(r.primaryTopic);
        qsizetype index;
        if (found == m_indexOfTopic.constEnd()) {
            index = m_buckets.size();
            m_indexOfTopic.insert(r.primaryTopic, index);
            m_buckets.append(Bucket{r.primaryTopic, {}, {}, other, CachedTopicNode::distantPast()});
        } else {
            index = *found;
        }
        Bucket& b = m_buckets[index];
        b.urls.append(r.url);
        // A page without a title is named by its address, which goes to the model in later requests.
        b.titles.append(r.title.isEmpty() ? PageAddress::withoutQuery(r.url) : r.title);
        if (b.category == other || r.category != other)
            b.category = r.category;
        const auto visit = latestVisits.constFind(r.url);
        if (visit != latestVisits.constEnd() && *visit > b.latestVisit)
            b.latestVisit = *visit;
    }
}

void TopicNodeBuilder::append(const TopicNodeBuilder& later) {
    if (m_buckets.isEmpty()) {
        *this = later;
        return;
    }
    static const QString other = QStringLiteral("Other");
    for (const Bucket& l : later.m_buckets) {
        const auto found = m_indexOfTopic.constFind(l.topic);
        if (found == m_indexOfTopic.constEnd()) {
            m_indexOfTopic.insert(l.topic, m_buckets.size());
            m_buckets.append(l);
            continue;
        }
        Bucket& b = m_buckets[*found];
        b.urls.append(l.urls);
        b.titles.append(l.titles);
        // A bucket's category is the last one other than "Other" its answers gave, if any.
        if (l.category != other)
            b.category = l.category;
        if (l.latestVisit > b.latestVisit)
            b.latestVisit = l.latestVisit;
    }
}

QList<TopicNode> TopicNodeBuilder::nodes() const {
    QList<TopicNode> nodes;
    nodes.reserve(m_buckets.size());
    for (const Bucket& b : m_buckets)
        nodes.append(TopicNode{b.topic, b.topic, b.category, {}, b.urls, b.titles, b.latestVisit, QPointF(), 0.0});
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const TopicNode& a, const TopicNode& b) { return a.urls.size() > b.urls.size(); });
    return nodes;
}

} // namespace cadrix
