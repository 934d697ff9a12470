#include "graph/CacheDocument.h"

#include "platform/Json.h"

#include <atomic>

namespace cadrix {

namespace {
size_t shardIndex(const QString& key) { return qHash(key, 0) % CacheDocument::kShardCount; }
} // namespace

CacheDocument::Shard& CacheDocument::writableShard(const QString& key) {
    std::shared_ptr<Shard>& shard = m_shards[shardIndex(key)];
    if (!shard) {
        shard = std::make_shared<Shard>();
    } else if (shard.use_count() > 1) {
        // A copy (a save under way) still reads it: change a copy of our own.
        shard = std::make_shared<Shard>(*shard);
    } else {
        // The last other holder let go on another thread: see everything it did before.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *shard;
}

void CacheDocument::insert(const QString& key, QByteArrayView encodedValue) {
    QByteArray member;
    member.reserve(key.size() + encodedValue.size() + 8);
    json::appendString(member, key);
    member.append(':');
    member.append(encodedValue);
    writableShard(key).insert(key, std::move(member));
}

void CacheDocument::remove(const QString& key) {
    const std::shared_ptr<Shard>& shard = m_shards[shardIndex(key)];
    if (shard && shard->contains(key))
        writableShard(key).remove(key);
}

void CacheDocument::clear() { m_shards = {}; }

qsizetype CacheDocument::size() const {
    qsizetype n = 0;
    for (const std::shared_ptr<Shard>& shard : m_shards)
        if (shard)
            n += shard->size();
    return n;
}

QByteArray CacheDocument::document() const {
    qsizetype bytes = 2;
    for (const std::shared_ptr<Shard>& shard : m_shards)
        if (shard)
            for (const QByteArray& member : *shard)
                bytes += member.size() + 1;
    QByteArray out;
    out.reserve(bytes);
    out.append('{');
    bool first = true;
    for (const std::shared_ptr<Shard>& shard : m_shards) {
        if (!shard)
            continue;
        for (const QByteArray& member : *shard) {
            if (!first)
                out.append(',');
            first = false;
            out.append(member);
        }
    }
    out.append('}');
    return out;
}

} // namespace cadrix
