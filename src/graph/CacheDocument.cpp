#include "graph/CacheDocument.h"

#include "platform/GatheredWrite.h"
#include "platform/Json.h"

#include <QIODevice>
#include <QVarLengthArray>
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
    std::shared_ptr<Shard>& slot = m_shards[shardIndex(key)];
    const Span* found = nullptr;
    if (slot) {
        const auto it = std::as_const(slot->spans).constFind(key);
        if (it != slot->spans.constEnd()) {
            found = &*it;
            // The same value: the member keeps its text, still shared with any copy being saved.
            if (slot->valueOf(*found) == encodedValue)
                return;
        }
    }
    const Shard* const before = slot.get();
    Shard& shard = writableShard(slot);
    if (found && &shard != before)
        found = &*std::as_const(shard.spans).constFind(key); // the shard was copied: the same member in the copy
    if (found && shard.valueOf(*found).size() == encodedValue.size()) {
        // A value of the same length takes the old one's place: nothing grows, nothing is left dead.
        std::memcpy(shard.text.data() + found->offset + found->valueStart, encodedValue.data(), size_t(encodedValue.size()));
        return;
    }
    // The member goes to the end of the text, its key as it stood (the escaping is not done twice).
    QVarLengthArray<char, 256> keyText;
    if (found)
        keyText.append(shard.text.constData() + found->offset, found->valueStart);
    Span& span = shard.spans[key];
    shard.markDead(span);
    span.offset = shard.text.size();
    if (found) {
        shard.text.append(keyText.constData(), keyText.size());
    } else {
        json::appendString(shard.text, key);
        shard.text.append(':');
    }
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
    std::vector<std::pair<qsizetype, qint32>> dead;
    // The live text of a shard, in the pieces that lie between its dead members; each member ends
    // in a comma: the last one of the shard goes, the next shard's piece brings one.
    std::vector<QByteArrayView> pieces;
    bool first = true;
    for (const std::shared_ptr<Shard>& shard : m_shards) {
        if (!shard || shard->spans.isEmpty())
            continue;
        const QByteArrayView text = shard->text;
        pieces.clear();
        if (shard->deadBytes == 0) {
            pieces.push_back(text);
        } else {
            dead.assign(shard->dead.cbegin(), shard->dead.cend());
            std::sort(dead.begin(), dead.end());
            qsizetype from = 0;
            for (const auto& [offset, length] : dead) {
                if (offset > from)
                    pieces.push_back(text.sliced(from, offset - from));
                from = offset + length;
            }
            if (text.size() > from)
                pieces.push_back(text.sliced(from));
        }
        pieces.back().chop(1);
        if (!first && !put(","))
            return false;
        first = false;
        for (const QByteArrayView piece : pieces)
            if (!piece.isEmpty() && !put(piece))
                return false;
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
    GatheredWrite out(device);
    return emitPieces([&out](QByteArrayView piece) { return out.put(piece); }) && out.flush();
}

} // namespace cadrix
