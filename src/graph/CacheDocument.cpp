#include "graph/CacheDocument.h"

#include "platform/Json.h"

#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <cstring>

namespace cadrix {

namespace {
size_t shardIndex(const QString& key) { return qHash(key, 0) % CacheDocument::kShardCount; }
} // namespace

void CacheDocument::Shard::compact() {
    QByteArray live;
    live.reserve(text.size() - deadBytes);
    for (Span& span : spans) {
        const qsizetype offset = live.size();
        live.append(QByteArrayView(text).sliced(span.offset, span.length));
        span.offset = offset;
    }
    text = std::move(live);
    deadBytes = 0;
    dead.clear();
}

CacheDocument::Shard& CacheDocument::writableShard(const QString& key) { return writableShard(m_shards[shardIndex(key)]); }

CacheDocument::Shard& CacheDocument::writableShard(std::shared_ptr<Shard>& shard) {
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
    Shard& shard = writableShard(key);
    Span& span = shard.spans[key];
    shard.markDead(span);
    span.offset = shard.text.size();
    json::appendString(shard.text, key);
    shard.text.append(':');
    span.valueStart = qint32(shard.text.size() - span.offset);
    shard.text.append(encodedValue);
    shard.text.append(',');
    span.length = qint32(shard.text.size() - span.offset);
    if (shard.deadBytes > 4096 && shard.deadBytes * 2 > shard.text.size())
        shard.compact();
}

void CacheDocument::remove(const QString& key) {
    const std::shared_ptr<Shard>& found = m_shards[shardIndex(key)];
    if (!found || !found->spans.contains(key))
        return;
    Shard& shard = writableShard(key);
    shard.markDead(shard.spans.take(key));
    if (shard.spans.isEmpty())
        shard = Shard();
    else if (shard.deadBytes > 4096 && shard.deadBytes * 2 > shard.text.size())
        shard.compact();
}

void CacheDocument::clear() { m_shards = {}; }

qsizetype CacheDocument::size() const {
    qsizetype n = 0;
    for (const std::shared_ptr<Shard>& shard : m_shards)
        if (shard)
            n += shard->spans.size();
    return n;
}

void CacheDocument::squeeze() {
    for (std::shared_ptr<Shard>& found : m_shards) {
        if (!found)
            continue;
        Shard& shard = writableShard(found);
        if (shard.deadBytes > 0)
            shard.compact(); // a fresh text of the live members, no larger than they are
        else
            shard.text.squeeze();
        shard.spans.squeeze();
    }
}

bool CacheDocument::contains(const QString& key) const {
    const std::shared_ptr<Shard>& shard = m_shards[shardIndex(key)];
    return shard && shard->spans.contains(key);
}

QString CacheDocument::sharedKey(const QString& key) const {
    const std::shared_ptr<Shard>& shard = m_shards[shardIndex(key)];
    if (!shard)
        return key;
    const auto it = shard->spans.constFind(key);
    return it == shard->spans.constEnd() ? key : it.key();
}

QByteArray CacheDocument::value(const QString& key) const { return valueView(key).toByteArray(); }

QByteArrayView CacheDocument::valueView(const QString& key) const {
    const std::shared_ptr<Shard>& shard = m_shards[shardIndex(key)];
    if (!shard)
        return {};
    const auto it = shard->spans.constFind(key);
    return it == shard->spans.constEnd() ? QByteArrayView() : shard->valueOf(*it);
}

template <typename Emit>
bool CacheDocument::emitPieces(Emit put) const {
    if (!put("{"))
        return false;
    QByteArray live; // one shard's live members, when replaced ones lie between them
    bool first = true;
    for (const std::shared_ptr<Shard>& shard : m_shards) {
        if (!shard || shard->spans.isEmpty())
            continue;
        QByteArrayView members = shard->text; // every member of the shard, in one piece
        if (shard->deadBytes > 0) {
            // The text without its dead members, copied in the pieces that lie between them.
            std::vector<std::pair<qsizetype, qint32>> dead = shard->dead;
            std::sort(dead.begin(), dead.end());
            live.resize(shard->text.size() - shard->deadBytes); // keeps the room of the last shard
            const char* const text = shard->text.constData();
            char* to = live.data();
            qsizetype from = 0;
            for (const auto& [offset, length] : dead) {
                std::memcpy(to, text + from, size_t(offset - from));
                to += offset - from;
                from = offset + length;
            }
            std::memcpy(to, text + from, size_t(shard->text.size() - from));
            members = live;
        }
        // Each member ends in a comma: the last one of the shard goes, the next shard's brings one.
        if ((!first && !put(",")) || !put(members.chopped(1)))
            return false;
        first = false;
    }
    return put("}");
}

QByteArray CacheDocument::document() const {
    qsizetype bytes = 2;
    for (const std::shared_ptr<Shard>& shard : m_shards)
        if (shard)
            bytes += shard->text.size() - shard->deadBytes;
    QByteArray out;
    out.reserve(bytes);
    emitPieces([&out](QByteArrayView piece) {
        out.append(piece);
        return true;
    });
    return out;
}

bool CacheDocument::writeTo(QIODevice& device) const {
    return emitPieces([&device](QByteArrayView piece) { return device.write(piece.data(), piece.size()) == piece.size(); });
}

} // namespace cadrix
