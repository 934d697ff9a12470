#pragma once

#include "models/TopicNode.h"
#include "models/URLTopicResponse.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTypeInfo>

namespace cadrix {

// Groups page answers by their primary topic into nodes, one batch of answers after another: the
// nodes after several batches are those of all their answers in one list, so a run that gets a
// few more answers adds them to what it had rather than grouping every page again.
class TopicNodeBuilder {
public:
    // Adds the answers from `from` on, in order; `latestVisits` gives each page's latest visit.
    void add(const QList<URLTopicResponse>& answers, const QHash<QString, QDateTime>& latestVisits, qsizetype from = 0);
    // Adds the answers another builder grouped, as if they came after this one's: the same as
    // adding them one by one, when every page of both has its latest visit among its own answers'
    // and the same primary topic in both.
    void append(const TopicNodeBuilder& later);
    // The builders appended one after another in order to an empty one, in one pass: each
    // topic's pages are copied once, and not at all when a single builder has them.
    static TopicNodeBuilder joined(const QList<const TopicNodeBuilder*>& parts);
    // One node per primary topic, with its pages, one category and the latest visit; the topics
    // with more pages first, topics with as many pages in the order they first appeared.
    QList<TopicNode> nodes() const;
    bool isEmpty() const { return m_buckets.isEmpty(); }

    // The answers of one topic so far (the builder's own).
    struct Bucket {
        QString topic;
        QStringList urls;
        QStringList titles;
        QString category;
        QDateTime latestVisit;
    };

private:
    QHash<QString, qsizetype> m_indexOfTopic;
    QList<Bucket> m_buckets; // in the order their topics first appeared
};

} // namespace cadrix

// A bucket moves by plain memory copy (its members do), so the list of buckets grows in place.
Q_DECLARE_TYPEINFO(cadrix::TopicNodeBuilder::Bucket, Q_RELOCATABLE_TYPE);
