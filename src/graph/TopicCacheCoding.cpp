/*
 * Encodes and decodes the topic cache files as JSON objects. Encoding writes the bytes by hand in
 * a fixed member order, with no QJsonObject built: encodeObject writes a whole file, documentOf
 * keeps the members one by one in a CacheDocument, and writeNodeCache streams pre-encoded node
 * members to a device. Decoding parses through parseObject, then converts each value with
 * decodeMap or a per-file loop, and returns nullopt at the first bad value. Page-topic records
 * kept in a CacheDocument are read back through decodePlainURLTopic, a byte-level fast path, with
 * the JSON parser as the fallback when it refuses a record.
 */
#include "graph/TopicCacheCoding.h"

#include "graph/CachedTopicNode.h"
#include "platform/GatheredWrite.h"
#include "platform/Json.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cadrix::topiccache {

namespace {

// One JSON object from a map, written member by member (building a QJsonObject of many keys
// costs a copy per insertion).
template <typename Map, typename EncodeValue>
QByteArray encodeObject(const Map& map, EncodeValue encodeValue) {
    // Members follow the map's iteration order, with a comma before every member but the first, so
    // an empty map gives {}.
    QByteArray out;
    out.append('{');
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it != map.constBegin())
            out.append(',');
        json::appendString(out, it.key());
        out.append(':');
        out.append(encodeValue(it.value()));
    }
    out.append('}');
    return out;
}

// An empty list gives []; for instance {"a","b"} gives ["a","b"], each name written by
// json::appendString.
void appendTopicNames(QByteArray& out, const QStringList& names) {
    out.append('[');
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            out.append(',');
        json::appendString(out, names[i]);
    }
    out.append(']');
}

} // namespace

// The members are in name order, with no spaces, which matches what a compact JSON writer gives
// for the same object.
void appendNodeRecord(QByteArray& out, const TopicNode& node) {
    out.append("{\"category\":");
    json::appendString(out, node.category);
    out.append(",\"id\":");
    json::appendString(out, node.id);
    out.append(",\"latestVisit\":");
    // An invalid latest visit is written as CachedTopicNode::distantPast(), so every record
    // carries a number.
    json::appendNumber(out, json::toReferenceSeconds(node.latestVisit.isValid() ? node.latestVisit : CachedTopicNode::distantPast()));
    out.append(",\"relatedTopics\":");
    appendTopicNames(out, node.relatedTopics);
    out.append(",\"titles\":");
    appendTopicNames(out, node.titles);
    out.append(",\"topic\":");
    json::appendString(out, node.topic);
    out.append(",\"urls\":");
    appendTopicNames(out, node.urls);
    out.append('}');
}

namespace {

// Reads a record as encodeURLTopic writes it, when none of its texts holds an escape (the usual
// case): a few passes over the bytes instead of a JSON document. Anything else, nullopt, is left
// to the JSON parser.
class PlainRecordReader {
public:
    // m_at is the read cursor. A failed string() may leave it part way through a text, which is
    // harmless because every caller stops at the first false.
    explicit PlainRecordReader(QByteArrayView bytes) : m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    bool literal(QByteArrayView text) {
        // The length is checked before the view is built, so the comparison never reads past
        // m_end.
        if (m_end - m_at < text.size() || QByteArrayView(m_at, text.size()) != text)
            return false;
        m_at += text.size();
        return true;
    }
    // Reads a text into `text`, or over it when `text` is null.
    bool string(QString* text) {
        if (m_at == m_end || *m_at != '"')
            return false;
        const char* const start = ++m_at;
        bool ascii = true;
        for (; m_at != m_end && *m_at != '"'; ++m_at) {
            const uchar c = uchar(*m_at);
            // An escape goes to the JSON parser, which can resolve it, and raw control bytes are
            // not allowed inside a JSON string.
            if (c == '\\' || c < 0x20)
                return false;
            // When every byte is below 0x80, the text is plain ASCII, which Latin-1 decoding reads
            // the same as UTF-8, and Latin-1 decoding is the cheaper of the two.
            ascii = ascii && c < 0x80;
        }
        if (m_at == m_end)
            return false;
        // The view covers the bytes between the quotes; the closing quote is then stepped over.
        const QByteArrayView utf8(start, m_at - start);
        ++m_at;
        // Bytes that are not valid UTF-8 are refused here, and the parser decides what they
        // become.
        if (!ascii && !utf8.isValidUtf8())
            return false;
        if (text)
            *text = ascii ? QString::fromLatin1(utf8) : QString::fromUtf8(utf8);
        return true;
    }
    bool atEnd() const { return m_at == m_end; }

private:
    const char* m_at;
    const char* m_end;
};

// With `address`, the record's own address is passed over and `address` stands in its place.
std::optional<URLTopicResponse> decodePlainURLTopic(QByteArrayView encoded, const QString* address = nullptr) {
    // Only the exact layout encodeURLTopic writes is accepted: category, primaryTopic,
    // relatedTopics, title, url, with no whitespace and nothing after the closing brace.
    PlainRecordReader in(encoded);
    URLTopicResponse answer;
    if (!in.literal("{\"category\":") || !in.string(&answer.category) || !in.literal(",\"primaryTopic\":") ||
        !in.string(&answer.primaryTopic) || !in.literal(",\"relatedTopics\":["))
        return std::nullopt;
    // A literal "]" here is the empty list. Otherwise, ["a","b"] reads "a", matches ",", reads
    // "b", fails on ",", then must match "]". Each entry is appended empty first and filled by
    // string().
    if (!in.literal("]")) {
        do {
            if (!in.string(&answer.relatedTopics.emplace_back()))
                return std::nullopt;
        } while (in.literal(","));
        if (!in.literal("]"))
            return std::nullopt;
    }
    // When an address is given, the url text is checked but not stored, by passing a null target.
    if (!in.literal(",\"title\":") || !in.string(&answer.title) || !in.literal(",\"url\":") ||
        !in.string(address ? nullptr : &answer.url) || !in.literal("}") || !in.atEnd())
        return std::nullopt;
    if (address)
        answer.url = *address;
    return answer;
}

void appendEngagement(QByteArray& out, const EngagementRecord& record) {
    // The members in the order a compact JSON object writes them: by name.
    out.append("{\"totalTimeSecs\":");
    json::appendNumber(out, record.totalTimeSecs);
    out.append(",\"totalVisits\":");
    json::appendInteger(out, record.totalVisits);
    out.append('}');
}

// The same object kept member by member.
template <typename Map, typename EncodeValue>
CacheDocument documentOf(const Map& map, EncodeValue encodeValue) {
    CacheDocument document;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        document.insert(it.key(), encodeValue(it.value()));
    // Every member goes in before squeeze() is called, as in decodeURLCacheDocument.
    document.squeeze();
    return document;
}

// The result is nullopt both for bytes that do not parse and for a top-level value that is not an
// object, such as an array.
std::optional<QJsonObject> parseObject(const QByteArray& bytes) {
    const std::optional<QJsonDocument> doc = json::parse(bytes);
    if (!doc || !doc->isObject())
        return std::nullopt;
    return doc->object();
}

// Decodes every value of the file's object with `decode`; one failure fails the file.
template <typename T, typename Decode, typename Key = QString (*)(const QString&)>
std::optional<QHash<QString, T>> decodeMap(const QByteArray& bytes, Decode decode,
                                           Key keyOf = [](const QString& key) { return key; }) {
    // keyOf maps each key before insertion; by default the key is kept unchanged.
    const std::optional<QJsonObject> object = parseObject(bytes);
    if (!object)
        return std::nullopt;
    QHash<QString, T> map;
    map.reserve(object->size());
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        std::optional<T> value = decode(it.value());
        if (!value)
            return std::nullopt;
        map.insert(keyOf(it.key()), std::move(*value));
    }
    return map;
}

// Each node is decoded through CachedTopicNode, the form the records are written in, and then
// turned into a TopicNode.
std::optional<TopicNode> decodeNode(const QJsonValue& value) {
    const std::optional<CachedTopicNode> cached = CachedTopicNode::fromJson(value);
    if (!cached)
        return std::nullopt;
    return cached->toNode();
}

} // namespace

// A list is returned instead of a hash because QJsonObject iterates its keys in sorted order, and
// that order has to survive.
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

QByteArray encodeNodeList(const QList<TopicNode>& nodes) {
    QByteArray out;
    out.append('[');
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendNodeRecord(out, nodes[i]);
    }
    out.append(']');
    return out;
}

QByteArray encodeNodeCache(const NodeCache& cache) { return encodeObject(cache, encodeNodeList); }

// The member is written as "key":[...] with no separator around it; writeNodeCache puts the commas
// between members.
QByteArray encodeNodeCacheMember(const QString& key, const QList<TopicNode>& nodes) {
    QByteArray out;
    json::appendString(out, key);
    out.append(':');
    out.append(encodeNodeList(nodes));
    return out;
}

// Each member is a list of one piece, the encodeNodeCacheMember text for its key.
EncodedNodeLists encodeNodeLists(const NodeCache& cache) {
    EncodedNodeLists lists;
    lists.reserve(cache.size());
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it)
        lists.insert(it.key(), EncodedNodeMember{encodeNodeCacheMember(it.key(), *it)});
    return lists;
}

// Each put is checked and the write stops at the first failure. The result is true only when the
// final flush also succeeds. Members come in the hash's iteration order.
bool writeNodeCache(const EncodedNodeLists& lists, QIODevice& device) {
    GatheredWrite out(device);
    if (!out.put("{"))
        return false;
    for (auto it = lists.constBegin(); it != lists.constEnd(); ++it) {
        if (it != lists.constBegin() && !out.put(","))
            return false;
        for (const QByteArray& piece : *it)
            if (!out.put(piece))
                return false;
    }
    return out.put("}") && out.flush();
}

std::optional<EngagementCache> decodeEngagementCache(const QByteArray& bytes) {
    return decodeMap<EngagementRecord>(bytes, EngagementRecord::fromJson);
}

// Each key is replaced by whatever urls.sharedKey returns for it before it is inserted.
std::optional<EngagementCache> decodeEngagementCache(const QByteArray& bytes, const CacheDocument& urls) {
    return decodeMap<EngagementRecord>(bytes, EngagementRecord::fromJson, [&urls](const QString& url) { return urls.sharedKey(url); });
}

QByteArray encodeEngagement(const EngagementRecord& record) {
    QByteArray out;
    out.reserve(64); // two numbers of up to 24 characters and the names: one allocation
    appendEngagement(out, record);
    return out;
}

QByteArray encodeEngagementCache(const EngagementCache& cache) { return encodeObject(cache, encodeEngagement); }

CacheDocument engagementCacheDocument(const EngagementCache& cache) { return documentOf(cache, encodeEngagement); }

std::optional<URLCache> decodeURLCache(const QByteArray& bytes) {
    return decodeMap<URLTopicResponse>(bytes, URLTopicResponse::fromJson);
}

QByteArray encodeURLTopic(const URLTopicResponse& answer) {
    // The members in the order a compact JSON object writes them: by name.
    QByteArray out;
    // The reserve is 64 bytes plus twice the length of the four texts; for example, texts of 30,
    // 20, 10 and 5 characters give 194 bytes.
    out.reserve(64 + 2 * (answer.url.size() + answer.title.size() + answer.primaryTopic.size() + answer.category.size()));
    out.append("{\"category\":");
    json::appendString(out, answer.category);
    out.append(",\"primaryTopic\":");
    json::appendString(out, answer.primaryTopic);
    out.append(",\"relatedTopics\":");
    appendTopicNames(out, answer.relatedTopics);
    out.append(",\"title\":");
    json::appendString(out, answer.title);
    out.append(",\"url\":");
    json::appendString(out, answer.url);
    out.append('}');
    return out;
}

QByteArray encodeURLCache(const URLCache& cache) { return encodeObject(cache, encodeURLTopic); }

// Each value is re-encoded with encodeURLTopic, so the stored bytes take the plain layout whatever
// spacing the file had. visit sees each record after it is stored, so if a later record fails, the
// result is nullopt even though the earlier records were already visited.
std::optional<CacheDocument> decodeURLCacheDocument(const QByteArray& bytes,
                                                    const std::function<void(const QString&, const URLTopicResponse&)>& visit) {
    const std::optional<QJsonObject> object = parseObject(bytes);
    if (!object)
        return std::nullopt;
    CacheDocument document;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        const std::optional<URLTopicResponse> answer = URLTopicResponse::fromJson(it.value());
        if (!answer)
            return std::nullopt;
        const QString url = it.key();
        document.insert(url, encodeURLTopic(*answer));
        visit(url, *answer);
    }
    document.squeeze();
    return document;
}

// The fast path is tried first; only when it refuses is the view copied into a QByteArray for the
// full parser.
std::optional<URLTopicResponse> decodeURLTopic(QByteArrayView encoded) {
    if (std::optional<URLTopicResponse> plain = decodePlainURLTopic(encoded))
        return plain;
    const std::optional<QJsonDocument> doc = json::parse(encoded.toByteArray());
    if (!doc || !doc->isObject())
        return std::nullopt;
    return URLTopicResponse::fromJson(doc->object());
}

std::optional<URLTopicResponse> urlTopic(const CacheDocument& document, const QString& url) {
    const QByteArrayView encoded = document.valueView(url);
    // An empty view is taken to mean that no record is stored under the key.
    if (encoded.isEmpty())
        return std::nullopt;
    // The stored url text is skipped and the key is used in its place, on both paths.
    if (std::optional<URLTopicResponse> plain = decodePlainURLTopic(encoded, &url))
        return plain;
    std::optional<URLTopicResponse> answer = decodeURLTopic(encoded);
    if (answer)
        answer->url = url;
    return answer;
}

// Unlike the file decoders, this is lenient: a record that fails to decode is dropped and the
// others are kept.
URLCache decodeURLDocument(const CacheDocument& document) {
    URLCache cache;
    cache.reserve(document.size());
    document.forEach([&cache](const QString& url, QByteArrayView encoded) {
        if (std::optional<URLTopicResponse> answer = decodeURLTopic(encoded))
            cache.insert(url, std::move(*answer));
    });
    return cache;
}

std::optional<EdgeCache> decodeEdgeCache(const QByteArray& bytes) {
    // Every value must be an array of strings, or the whole file fails.
    return decodeMap<QStringList>(bytes, [](const QJsonValue& v) { return json::decodeArray<QString>(v, json::stringValue); });
}

QByteArray encodeTopicNames(const QStringList& names) {
    QByteArray out;
    appendTopicNames(out, names);
    return out;
}

QByteArray encodeEdgeCache(const EdgeCache& cache) { return encodeObject(cache, encodeTopicNames); }

CacheDocument edgeCacheDocument(const EdgeCache& cache) { return documentOf(cache, encodeTopicNames); }

} // namespace cadrix::topiccache
