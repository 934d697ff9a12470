/*
 * Converts a TopicNode to its cached form and back, and that form to and from JSON. An invalid
 * latest visit on the node becomes an absent date, which the distant past fills in when a node or
 * a JSON object is made from the cache. Position and radius take no part in the round trip.
 */
#include "graph/CachedTopicNode.h"

#include "platform/Json.h"

namespace cadrix {

// A function-local static: the date is built once, on the first call, and every later call returns
// the same value.
QDateTime CachedTopicNode::distantPast() {
    // 0001-01-01 00:00:00 UTC as the platform writes it: seconds before 2001-01-01.
    static const QDateTime date = json::fromReferenceSeconds(-63114076800.0);
    return date;
}

CachedTopicNode CachedTopicNode::fromNode(const TopicNode& node) {
    // An invalid QDateTime is not copied. The cache holds either a real visit date or none.
    std::optional<QDateTime> latest;
    if (node.latestVisit.isValid())
        latest = node.latestVisit;
    return CachedTopicNode{node.id, node.topic, node.category, node.relatedTopics, node.urls, node.titles, latest};
}

TopicNode CachedTopicNode::toNode() const {
    // value_or puts the distant past in place of an absent visit, so the node gets a date either
    // way.
    return TopicNode{id, topic, category, relatedTopics, urls, titles, latestVisit.value_or(distantPast()), QPointF(), 0.0};
}

std::optional<CachedTopicNode> CachedTopicNode::fromJson(const QJsonValue& value) {
    json::StrictObject o(value);
    // Every key is read before anything is checked. A missing or mistyped key does not stop the
    // later reads, and o.ok() then rejects the whole node at once.
    CachedTopicNode node;
    node.id = o.string(QStringLiteral("id"));
    node.topic = o.string(QStringLiteral("topic"));
    node.category = o.string(QStringLiteral("category"));
    node.relatedTopics = o.stringList(QStringLiteral("relatedTopics"));
    node.urls = o.stringList(QStringLiteral("urls"));
    node.titles = o.stringList(QStringLiteral("titles"));
    node.latestVisit = o.optionalDate(QStringLiteral("latestVisit"));
    if (!o.ok())
        return std::nullopt;
    return node;
}

QJsonObject CachedTopicNode::toJson() const {
    // An absent visit is written as the distant past. The key's presence therefore does not mean a
    // visit is known.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("topic"), topic},
        {QStringLiteral("category"), category},
        {QStringLiteral("relatedTopics"), QJsonArray::fromStringList(relatedTopics)},
        {QStringLiteral("urls"), QJsonArray::fromStringList(urls)},
        {QStringLiteral("titles"), QJsonArray::fromStringList(titles)},
        {QStringLiteral("latestVisit"), json::toReferenceSeconds(latestVisit.value_or(distantPast()))},
    };
}

} // namespace cadrix
