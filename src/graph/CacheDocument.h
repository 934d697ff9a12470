#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <memory>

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
    // The compact JSON object of every member. Any thread may call it on its own copy.
    QByteArray document() const;

private:
    // Where one member ("key":value followed by a comma) stands in its shard's text.
    struct Span {
        qsizetype offset = 0;
        qsizetype length = 0;
    };
    struct Shard {
        // The members one after another; a replaced or removed member stays until the next compaction.
        QByteArray text;
        QHash<QString, Span> spans;
        qsizetype deadBytes = 0;
        void compact();
    };
    Shard& writableShard(const QString& key);

    std::array<std::shared_ptr<Shard>, kShardCount> m_shards;
};

} // namespace cadrix
