#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

namespace cadrix {

// A cache file's JSON object kept encoded member by member, so that a save after a change encodes
// only the members that changed and copies the rest as they are. The members live in shards of
// contiguous text shared between copies: a copy handed to a file writer costs a few pointers, and
// a later change on the main thread copies only the shard it touches, and only while a writer
// still holds it.
class CacheDocument {
public:
    static constexpr int kShardCount = 1024;

    // Sets `key`'s member to `encodedValue` (compact JSON).
    void insert(const QString& key, QByteArrayView encodedValue);
    void remove(const QString& key);
    void clear();
    qsizetype size() const;
    // Gives back the room the texts grew into: for a document built once and then kept (a load).
    void squeeze();
    bool contains(const QString& key) const;
    // The document's own copy of `key` when it has that member, else `key`: another cache keyed by
    // the same texts can share them rather than hold its own.
    QString sharedKey(const QString& key) const;
    // `key`'s encoded value, or an empty array when there is none.
    QByteArray value(const QString& key) const;
    // The same as a view, which lasts until the document changes.
    QByteArrayView valueView(const QString& key) const;
    // Calls `visit(key, encodedValue)` for every member, in no particular order. The views last
    // until the document changes.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (const std::shared_ptr<Shard>& shard : m_shards) {
            if (!shard)
                continue;
            for (auto it = shard->spans.constBegin(); it != shard->spans.constEnd(); ++it)
                visit(it.key(), shard->valueOf(*it));
        }
    }
    // The compact JSON object of every member. Any thread may call it on its own copy.
    QByteArray document() const;
    // The same object written to `device` shard by shard, never whole in memory (a save of a large
    // cache would otherwise fill a fresh buffer the size of the file); false when a write fails.
    bool writeTo(QIODevice& device) const;

private:
    // Where one member ("key":value followed by a comma) stands in its shard's text.
    struct Span {
        qsizetype offset = 0;
        qint32 length = 0;
        // Where the value starts, from `offset`.
        qint32 valueStart = 0;
    };
    struct Shard {
        // The members one after another; a replaced or removed member stays until the next compaction.
        QByteArray text;
        QHash<QString, Span> spans;
        qsizetype deadBytes = 0;
        // Where the replaced and removed members stand (offset, length), in no particular order: a
        // save writes the text around them.
        std::vector<std::pair<qsizetype, qint32>> dead;
        void markDead(const Span& span) {
            if (span.length == 0)
                return;
            deadBytes += span.length;
            dead.emplace_back(span.offset, span.length);
        }
        void compact();
        // The value of a member, without its key and trailing comma.
        QByteArrayView valueOf(const Span& span) const {
            return QByteArrayView(text).sliced(span.offset + span.valueStart, span.length - span.valueStart - 1);
        }
    };
    // Hands the object to `put` in pieces, in order; stops at the first piece it refuses.
    template <typename Emit>
    bool emitPieces(Emit put) const;
    Shard& writableShard(const QString& key);
    Shard& writableShard(std::shared_ptr<Shard>& shard);

    std::array<std::shared_ptr<Shard>, kShardCount> m_shards;
};

} // namespace cadrix
