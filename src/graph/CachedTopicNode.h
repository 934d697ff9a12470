#pragma once

#include "models/TopicNode.h"

#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace cadrix {

// The stored form of a TopicNode in the node cache: the six texts and lists and the latest visit.
// Position and radius are not stored.
struct CachedTopicNode {
    QString id;
    QString topic;
    QString category;
    QStringList relatedTopics;
    QStringList urls;
    QStringList titles;
    std::optional<QDateTime> latestVisit;

    static CachedTopicNode fromNode(const TopicNode& node);
    // A node at the zero point with radius 0; an absent latest visit reads as the distant past.
    TopicNode toNode() const;

    // Every key but "latestVisit" is required.
    static std::optional<CachedTopicNode> fromJson(const QJsonValue& value);
    // Always writes "latestVisit".
    QJsonObject toJson() const;

    // The date of a node whose pages have no known visit: 1 January of year 1.
    static QDateTime distantPast();
};

} // namespace cadrix
