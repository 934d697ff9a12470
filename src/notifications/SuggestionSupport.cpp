/*
 * Shared helpers for the suggestion generators: a JSON form for string sets, length caps for model
 * text, and lookups that tie the topics and pages a suggestion names back to topic nodes. A
 * typical path is to build the topic lookup once with nodeIDsByTopic, resolve the model's topics
 * through sourceNodeIDs, turn those ids into log rows with scoreRows, and restore full page
 * addresses with sourceAddresses. None of the functions keep any state.
 */
#include "notifications/SuggestionSupport.h"

#include "platform/PageAddress.h"

#include <algorithm>

namespace cadrix::suggestions {

std::optional<QSet<QString>> decodeStringSet(const QByteArray& bytes) {
    const std::optional<QJsonDocument> doc = json::parse(bytes);
    // Malformed JSON, or a document whose top level is not an array (such as an object), yields
    // nothing.
    if (!doc || !doc->isArray())
        return std::nullopt;
    QSet<QString> set;
    for (const QJsonValue& value : doc->array()) {
        const std::optional<QString> text = json::stringValue(value);
        // Any non-string element rejects the whole set. Duplicate strings collapse into one entry.
        if (!text)
            return std::nullopt;
        set.insert(*text);
    }
    return set;
}

QByteArray encodeStringSet(const QSet<QString>& set) {
    // Sorted, so that the same set always gives the same file.
    QStringList texts(set.cbegin(), set.cend());
    std::sort(texts.begin(), texts.end());
    return json::compact(QJsonArray::fromStringList(texts));
}

QString capped(const QString& text, qsizetype maxLength) {
    if (text.size() <= maxLength)
        return text;
    qsizetype end = maxLength;
    // For example, with maxLength 3 and the text "ab" followed by an emoji and "c", unit 2 is a
    // high surrogate, so the cut falls at 2 and gives "ab". The end > 0 test keeps a maxLength of
    // 0 from reading at(-1).
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// mid returns the whole list when it has fewer than maxCount entries.
QStringList capped(const QStringList& list, qsizetype maxCount) { return list.mid(0, maxCount); }

QString clusterKey(const QList<TopicNode>& nodes) {
    QStringList ids;
    ids.reserve(nodes.size());
    for (const TopicNode& node : nodes)
        ids.append(node.id);
    std::sort(ids.begin(), ids.end());
    // For example, nodes with ids "b" and "a" give the key "ab" in either order.
    return ids.join(QString());
}

QHash<QString, QString> nodeIDsByTopic(const QList<TopicNode>& nodes) {
    QHash<QString, QString> ids;
    for (const TopicNode& node : nodes) {
        // The key is lower-cased so that sourceNodeIDs, which also lower-cases, matches topics
        // without regard to case.
        const QString key = node.topic.toLower();
        // Without this test, insert would overwrite the entry and the last node of a topic would
        // win.
        if (!ids.contains(key))
            ids.insert(key, node.id);
    }
    return ids;
}

QStringList sourceNodeIDs(const QStringList& topics, const QHash<QString, QString>& nodeIDsByTopic) {
    QStringList ids;
    // A topic named twice yields its id twice.
    for (const QString& topic : topics)
        if (const auto id = nodeIDsByTopic.constFind(topic.toLower()); id != nodeIDsByTopic.constEnd())
            ids.append(*id);
    return ids;
}

QStringList sourceAddresses(const QStringList& answered, const QList<TopicNode>& nodes) {
    QStringList addresses;
    addresses.reserve(answered.size());
    // Scans the nodes in order and each node's urls in order, and returns the first url that
    // matches.
    const auto named = [&nodes](const std::function<bool(const QString&)>& matches) -> std::optional<QString> {
        for (const TopicNode& node : nodes)
            if (const auto found = std::find_if(node.urls.cbegin(), node.urls.cend(), matches); found != node.urls.cend())
                return *found;
        return std::nullopt;
    };
    for (const QString& address : answered) {
        const QString sent = PageAddress::withoutQuery(address);
        std::optional<QString> whole = named([&](const QString& url) { return url == address; });
        if (!whole)
            whole = named([&](const QString& url) { return PageAddress::withoutQuery(url) == sent; });
        addresses.append(whole.value_or(address));
    }
    return addresses;
}

QList<NotificationLogManager::TopicScoreRow> scoreRows(const QStringList& sourceNodeIDs, const QList<TopicNode>& nodes,
                                                       const std::function<NodeWeightBreakdown(const TopicNode&)>& score) {
    QList<NotificationLogManager::TopicScoreRow> rows;
    for (const QString& id : sourceNodeIDs) {
        // This is a linear search per id. A repeated id yields a repeated row.
        const auto node = std::find_if(nodes.cbegin(), nodes.cend(), [&](const TopicNode& n) { return n.id == id; });
        if (node == nodes.cend())
            continue;
        rows.append(score(*node));
    }
    return rows;
}

} // namespace cadrix::suggestions
