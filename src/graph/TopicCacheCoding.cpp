#include "graph/TopicCacheCoding.h"

#include "graph/CachedTopicNode.h"
#include "platform/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cadrix::topiccache {

namespace {

// Appends `text` as a JSON string.
void appendJsonString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            if (u < 0x20) {
                out.append("\\u00");
                out.append(hex[u >> 4]);
                out.append(hex[u & 0xf]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// One JSON object from a map, written member by member: building a QJsonObject of many keys costs
// a copy per insertion.
template <typename Map, typename EncodeValue>
QByteArray encodeObject(const Map& map, EncodeValue encodeValue) {
    QByteArray out;
    out.append('{');
    bool first = true;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        appendJsonString(out, it.key());
        out.append(':');
        out.append(encodeValue(it.value()));
    }
    out.append('}');
    return out;
}

std::optional<QJsonObject> parseObject(const QByteArray& bytes) {
    const std::optional<QJsonDocument> doc = json::parse(bytes);
    if (!doc || !doc->isObject())
        return std::nullopt;
    return doc->object();
}

// Decodes every value of the file's object with `decode`; one failure fails the file.
template <typename T, typename Decode>
std::optional<QHash<QString, T>> decodeMap(const QByteArray& bytes, Decode decode) {
    const std::optional<QJsonObject> object = parseObject(bytes);
    if (!object)
        return std::nullopt;
    QHash<QString, T> map;
    map.reserve(object->size());
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        std::optional<T> value = decode(it.value());
        if (!value)
            return std::nullopt;
        map.insert(it.key(), std::move(*value));
    }
    return map;
}

std::optional<TopicNode> decodeNode(const QJsonValue& value) {
    const std::optional<CachedTopicNode> cached = CachedTopicNode::fromJson(value);
    if (!cached)
        return std::nullopt;
    return cached->toNode();
}

} // namespace

std::optional<QList<std::pair<QString, QList<TopicNode>>>> decodeNodeCache(const QByteArray& bytes) {
    const std::optional<QJsonObject> object = parseObject(bytes);
    if (!object)
        return std::nullopt;
    QList<std::pair<QString, QList<TopicNode>>> entries;
    entries.reserve(object->size());
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        std::optional<QList<TopicNode>> nodes = json::decodeArray<TopicNode>(it.value(), decodeNode);
        if (!nodes)
            return std::nullopt;
        entries.append({it.key(), std::move(*nodes)});
    }
    return entries;
}

QByteArray encodeNodeCache(const NodeCache& cache) {
    return encodeObject(cache, [](const QList<TopicNode>& nodes) {
        return json::compact(json::encodeArray(nodes, [](const TopicNode& n) { return CachedTopicNode::fromNode(n).toJson(); }));
    });
}

std::optional<EngagementCache> decodeEngagementCache(const QByteArray& bytes) {
    return decodeMap<EngagementRecord>(bytes, EngagementRecord::fromJson);
}

QByteArray encodeEngagementCache(const EngagementCache& cache) {
    return encodeObject(cache, [](const EngagementRecord& r) { return json::compact(r.toJson()); });
}

std::optional<URLCache> decodeURLCache(const QByteArray& bytes) {
    return decodeMap<URLTopicResponse>(bytes, URLTopicResponse::fromJson);
}

QByteArray encodeURLCache(const URLCache& cache) {
    return encodeObject(cache, [](const URLTopicResponse& r) { return json::compact(r.toJson()); });
}

std::optional<EdgeCache> decodeEdgeCache(const QByteArray& bytes) {
    return decodeMap<QStringList>(bytes, [](const QJsonValue& v) { return json::decodeArray<QString>(v, json::stringValue); });
}

QByteArray encodeEdgeCache(const EdgeCache& cache) {
    return encodeObject(cache, [](const QStringList& names) { return json::compact(QJsonArray::fromStringList(names)); });
}

} // namespace cadrix::topiccache
