#include "graph/TopicNodeBuilder.h"

#include "graph/CachedTopicNode.h"
#include "platform/PageAddress.h"

#include <algorithm>
#include <numeric>
#include <vector>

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

void TopicNodeBuilder::append(const TopicNodeBuilder& later) { *this = joined({this, &later}); }

TopicNodeBuilder TopicNodeBuilder::joined(const QList<const TopicNodeBuilder*>& parts) {
    static const QString other = QStringLiteral("Other");
    TopicNodeBuilder joined;
    // Room for the topics of the largest part at once (the parts share most of their topics: room
    // for all their buckets would be fresh memory mostly left unused).
    qsizetype buckets = 0;
    qsizetype largest = 0;
    for (const TopicNodeBuilder* part : parts) {
        buckets += part->m_buckets.size();
        largest = std::max(largest, part->m_buckets.size());
    }
    joined.m_indexOfTopic.reserve(largest);
    joined.m_buckets.reserve(largest);
    // Where each bucket of each part goes, in part order; how many parts give each topic, and how
    // many pages they give it.
    std::vector<qsizetype> target;
    target.reserve(size_t(buckets));
    struct Count {
        qsizetype parts = 0;
        qsizetype pages = 0;
    };
    std::vector<Count> counts;
    counts.reserve(size_t(largest));
    // The topics in the order they first appear, as append() places them, with the category and
    // the latest visit it would end with.
    for (const TopicNodeBuilder* part : parts) {
        for (const Bucket& l : part->m_buckets) {
            const auto found = joined.m_indexOfTopic.constFind(l.topic);
            if (found == joined.m_indexOfTopic.constEnd()) {
                target.push_back(joined.m_buckets.size());
                joined.m_indexOfTopic.insert(l.topic, joined.m_buckets.size());
                joined.m_buckets.append(l);
                counts.push_back(Count{1, l.urls.size()});
                continue;
            }
            target.push_back(*found);
            Bucket& b = joined.m_buckets[*found];
            Count& count = counts[size_t(*found)];
            ++count.parts;
            count.pages += l.urls.size();
            if (l.category != other)
                b.category = l.category;
            if (l.latestVisit > b.latestVisit)
                b.latestVisit = l.latestVisit;
        }
    }
    // The pages of the topics several parts give, joined in part order.
    for (qsizetype i = 0; i < joined.m_buckets.size(); ++i) {
        if (counts[size_t(i)].parts < 2)
            continue;
        Bucket& b = joined.m_buckets[i];
        b.urls = QStringList();
        b.urls.reserve(counts[size_t(i)].pages);
        b.titles = QStringList();
        b.titles.reserve(counts[size_t(i)].pages);
    }
    size_t next = 0;
    for (const TopicNodeBuilder* part : parts) {
        for (const Bucket& l : part->m_buckets) {
            const qsizetype index = target[next++];
            if (counts[size_t(index)].parts < 2)
                continue;
            Bucket& b = joined.m_buckets[index];
            b.urls.append(l.urls);
            b.titles.append(l.titles);
        }
    }
    return joined;
}

QList<TopicNode> TopicNodeBuilder::nodes() const {
    // The buckets in node order, then one node each: the nodes are built in place, not moved.
    std::vector<qsizetype> order(size_t(m_buckets.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [this](qsizetype a, qsizetype b) { return m_buckets[a].urls.size() > m_buckets[b].urls.size(); });
    QList<TopicNode> nodes;
    nodes.reserve(m_buckets.size());
    for (const qsizetype i : order) {
        const Bucket& b = m_buckets[i];
        nodes.append(TopicNode{b.topic, b.topic, b.category, {}, b.urls, b.titles, b.latestVisit, QPointF(), 0.0});
    }
    return nodes;
}

} // namespace cadrix
