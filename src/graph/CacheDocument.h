#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <memory>

namespace cadrix {

// A cache file's JSON object kept encoded member by member, so that a save after a change encodes
// only the members that changed and joins the rest as they are. The members live in shards shared
// between copies: a copy handed to a file writer costs a few pointers, and a later change on the
// main thread copies only the shard it touches, and only while a writer still holds it.
class CacheDocument {
public:
    static constexpr int kShardCount = 256;

    // Sets `key`'s member to `encodedValue` (compact JSON).
    void insert(const QString& key, QByteArrayView encodedValue);
    void remove(const QString& key);
    void clear();
    qsizetype size() const;
    // The compact JSON object of every member. Any thread may call it on its own copy.
    QByteArray document() const;

private:
    using Shard = QHash<QString, QByteArray>;
    Shard& writableShard(const QString& key);

    std::array<std::shared_ptr<Shard>, kShardCount> m_shards;
};

} // namespace cadrix
