#pragma once

#include "graph/CacheDocument.h"
#include "graph/EngagementRecord.h"
#include "models/TopicNode.h"
#include "models/URLTopicResponse.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QIODevice;
#include <utility>

namespace cadrix {

using NodeCache = QHash<QString, QList<TopicNode>>;
using URLCache = QHash<QString, URLTopicResponse>;
using EdgeCache = QHash<QString, QStringList>;
using EngagementCache = QHash<QString, EngagementRecord>;
// One key's member of the node cache file ("key":list, as the whole file's encoding writes it), in
// pieces that a save writes one after another: the records of a list are shared with those that
// encoded them, not copied into one text.
using EncodedNodeMember = QList<QByteArray>;
// Each key's member by extraction key: a key is as long as the ids of its entries, and is encoded
// once, with its list.
using EncodedNodeLists = QHash<QString, EncodedNodeMember>;

// The JSON documents of the four topic cache files: one object each, keyed by extraction key, page
// URL, page URL or topic name. Decoding is strict: one bad value fails the whole file.
// Encoding is compact and linear in the size of the cache (the page-topic cache grows with the
// history).
namespace topiccache {

// The node cache in the key order of the file (ascending keys), which decides what a trim keeps.
std::optional<QList<std::pair<QString, QList<TopicNode>>>> decodeNodeCache(const QByteArray& bytes);
QByteArray encodeNodeCache(const NodeCache& cache);
// One node's record, as CachedTopicNode::toJson gives it to the JSON writer: the members by name,
// the latest visit always written.
void appendNodeRecord(QByteArray& out, const TopicNode& node);
// One key's node list, as the whole file's encoding writes it.
QByteArray encodeNodeList(const QList<TopicNode>& nodes);
// The member of one key and its list.
QByteArray encodeNodeCacheMember(const QString& key, const QList<TopicNode>& nodes);
EncodedNodeLists encodeNodeLists(const NodeCache& cache);
// The node cache file's object from its encoded members, written to `device` a member at a time
// (the bytes encodeNodeCache gives for the same lists); false when a write fails.
bool writeNodeCache(const EncodedNodeLists& lists, QIODevice& device);

std::optional<EngagementCache> decodeEngagementCache(const QByteArray& bytes);
// The same, with every page URL that `urls` (a page-topic document) has taken from it rather
// than held a second time.
std::optional<EngagementCache> decodeEngagementCache(const QByteArray& bytes, const CacheDocument& urls);
QByteArray encodeEngagementCache(const EngagementCache& cache);
// One record's value, as the whole file's encoding writes it.
QByteArray encodeEngagement(const EngagementRecord& record);
// The same object kept member by member (the encodeEngagement of each record), which a save
// writes a member at a time.
CacheDocument engagementCacheDocument(const EngagementCache& cache);

std::optional<URLCache> decodeURLCache(const QByteArray& bytes);
QByteArray encodeURLCache(const URLCache& cache);
QByteArray encodeURLTopic(const URLTopicResponse& answer);
// The page-topic file straight into its document, each record shown to `visit` on the way; strict
// as decodeURLCache. Record by record, so that no decoded copy of the whole cache is ever held.
std::optional<CacheDocument> decodeURLCacheDocument(const QByteArray& bytes,
                                                    const std::function<void(const QString&, const URLTopicResponse&)>& visit);
// One record as encodeURLTopic wrote it; nullopt when it does not decode.
std::optional<URLTopicResponse> decodeURLTopic(QByteArrayView encoded);
// The record stored under `url` in a page-topic document, with `url` as its address (the record's
// own may carry a query the key lacks).
std::optional<URLTopicResponse> urlTopic(const CacheDocument& document, const QString& url);
// Every record of a page-topic document (records that do not decode are left out).
URLCache decodeURLDocument(const CacheDocument& document);

std::optional<EdgeCache> decodeEdgeCache(const QByteArray& bytes);
QByteArray encodeEdgeCache(const EdgeCache& cache);
// One array of topic names (an edge list, a page's related topics).
QByteArray encodeTopicNames(const QStringList& names);
CacheDocument edgeCacheDocument(const EdgeCache& cache);

} // namespace topiccache
} // namespace cadrix
