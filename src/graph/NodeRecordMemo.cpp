/*
 * Builds one node-cache member as a list of byte pieces: a head with the key and the list's
 * opening, then each node's encoded record with a comma before every record after the first, then
 * a closing bracket. Each node is matched against the records already held for its topic, and a
 * match is reused instead of encoded again. Each use stamps the record with the current run, and
 * at the end of a run records left unused for kRunsKept runs are dropped.
 */
#include "graph/NodeRecordMemo.h"

#include "graph/TopicCacheCoding.h"
#include "platform/Json.h"

namespace cadrix {

bool NodeRecordMemo::sameRecord(const TopicNode& a, const TopicNode& b) {
    // Every field that goes into a record must match, or an encoding made for a different node
    // would be copied.
    return a.topic == b.topic && a.id == b.id && a.category == b.category && a.latestVisit == b.latestVisit &&
           a.latestVisit.isValid() == b.latestVisit.isValid() && a.relatedTopics == b.relatedTopics && a.urls == b.urls &&
           a.titles == b.titles;
}

EncodedNodeMember NodeRecordMemo::encodeMember(const QString& key, const QList<TopicNode>& nodes) {
    static const QByteArray comma = QByteArrayLiteral(",");
    static const QByteArray close = QByteArrayLiteral("]");
    EncodedNodeMember member;
    // This is an upper bound: the head, the closing bracket, and at most one record and one comma
    // per node.
    member.reserve(2 * nodes.size() + 2);
    // The key (a week's is megabytes of ids, mostly plain ASCII) and the list's opening.
    QByteArray head;
    head.reserve(key.size() + 4);
    json::appendString(head, key);
    head.append(":[");
    member.append(std::move(head));
    {
        std::lock_guard lock(m_mutex);
        const quint64 run = ++m_runs;
        for (const TopicNode& node : nodes) {
            auto it = m_records.find(node.topic);
            // A topic can hold several records, one for each distinct node under it, so the walk
            // goes through that topic's run of equal keys and stops at the first match.
            while (it != m_records.end() && it.key() == node.topic && !sameRecord(it->node, node))
                ++it;
            if (it == m_records.end() || it.key() != node.topic) {
                QByteArray encoded;
                topiccache::appendNodeRecord(encoded, node);
                it = m_records.insert(node.topic, Record{node, std::move(encoded), run});
            }
            it->lastRun = run;
            // The head is piece one, so a size above one means a record is already in and this one
            // needs a comma; for the first node the size is 1 and no comma is added.
            if (member.size() > 1)
                member.append(comma);
            member.append(it->encoded);
        }
        // For example, with kRunsKept at 24, run 30 drops the records last used in run 6 or
        // earlier.
        if (run > kRunsKept)
            m_records.removeIf([stale = run - kRunsKept](const auto& record) { return record.value().lastRun <= stale; });
    }
    member.append(close);
    return member;
}

qsizetype NodeRecordMemo::size() const {
    std::lock_guard lock(m_mutex);
    return m_records.size();
}

} // namespace cadrix
