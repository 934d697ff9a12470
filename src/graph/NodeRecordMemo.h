#pragma once

#include "graph/TopicCacheCoding.h"
#include "models/TopicNode.h"

#include <QByteArray>
#include <QMultiHash>
#include <QString>
#include <mutex>

namespace cadrix {

// The records of the node-cache file that earlier runs encoded, by topic: a node equal to one
// encoded before is copied rather than encoded again. A rebuild after one new page changes one or
// two of a week's thousands of nodes. Records that no run of the last kRunsKept has written are
// let go. Any thread; the runs encode on workers.
class NodeRecordMemo {
public:
    static constexpr quint64 kRunsKept = 24;

    // The member of `key` and its node list, byte for byte topiccache::encodeNodeCacheMember once
    // its pieces are joined; the records are the memo's own, shared.
    EncodedNodeMember encodeMember(const QString& key, const QList<TopicNode>& nodes);
    qsizetype size() const;

private:
    struct Record {
        TopicNode node;
        QByteArray encoded;
        quint64 lastRun = 0;
    };
    // Whether the two nodes give the same record.
    static bool sameRecord(const TopicNode& a, const TopicNode& b);

    mutable std::mutex m_mutex;
    QMultiHash<QString, Record> m_records; // by topic; a topic has a record per node list it is in
    quint64 m_runs = 0;
};

} // namespace cadrix
