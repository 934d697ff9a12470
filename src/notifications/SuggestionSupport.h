#pragma once

#include "models/TopicNode.h"
#include "notifications/NodeWeightBreakdown.h"
#include "notifications/NotificationLogManager.h"
#include "platform/Json.h"

#include <QHash>
#include <functional>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace cadrix::suggestions {

// What the to-do and insight generators share.

// The JSON forms of the suggestion services' files: lists of records and sets of texts, both as
// compact arrays. Decoding is strict: one bad element fails the whole file.
std::optional<QSet<QString>> decodeStringSet(const QByteArray& bytes);
QByteArray encodeStringSet(const QSet<QString>& set);

template <typename T>
std::optional<QList<T>> decodeList(const QByteArray& bytes) {
    const std::optional<QJsonDocument> doc = json::parse(bytes);
    if (!doc || !doc->isArray())
        return std::nullopt;
    return json::decodeArray<T>(QJsonValue(doc->array()), [](const QJsonValue& v) { return T::fromJson(v); });
}

template <typename T>
QByteArray encodeList(const QList<T>& items) {
    return json::compact(json::encodeArray(items, [](const T& item) { return item.toJson(); }));
}

// What the model may put into one suggestion before it is stored: titles and details are cut to a
// sane length (a title of 200,000 characters would freeze every later comparison), and its lists
// of topics and pages to a few.
constexpr qsizetype maxTitleLength = 300;
constexpr qsizetype maxDetailLength = 2000;
constexpr qsizetype maxSourceCount = 10;
// The text cut to at most `maxLength` UTF-16 units, never inside a surrogate pair.
QString capped(const QString& text, qsizetype maxLength);
QStringList capped(const QStringList& list, qsizetype maxCount = maxSourceCount);

// The key of a node set: the node ids sorted and joined without separator, whatever their order.
QString clusterKey(const QList<TopicNode>& nodes);
// The lower-cased topic of every node to its id; the first node of a topic wins.
QHash<QString, QString> nodeIDsByTopic(const QList<TopicNode>& nodes);
// The ids of the nodes the topics name, in topic order; unknown topics are left out.
QStringList sourceNodeIDs(const QStringList& topics, const QHash<QString, QString>& nodeIDsByTopic);
// The pages a suggestion names, by their whole address: the model saw the nodes' addresses
// without query and fragment and names them so; each such address becomes the first address of
// the nodes that it stands for. Other addresses stay as given.
QStringList sourceAddresses(const QStringList& answered, const QList<TopicNode>& nodes);
// The scoring log's rows of a suggestion: one per source node found, scored with `score`.
QList<NotificationLogManager::TopicScoreRow> scoreRows(const QStringList& sourceNodeIDs, const QList<TopicNode>& nodes,
                                                       const std::function<NodeWeightBreakdown(const TopicNode&)>& score);

} // namespace cadrix::suggestions
