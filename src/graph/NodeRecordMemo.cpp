#include "graph/NodeRecordMemo.h"

#include "graph/TopicCacheCoding.h"
#include "platform/Json.h"

namespace cadrix {

bool NodeRecordMemo::sameRecord(const TopicNode& a, const TopicNode& b) {
    return a.topic == b.topic && a.id == b.id && a.category == b.category && a.latestVisit == b.latestVisit &&
           a.latestVisit.isValid() == b.latestVisit.isValid() && a.relatedTopics == b.relatedTopics && a.urls == b.urls &&
           a.titles == b.titles;
}

QByteArray NodeRecordMemo::encodeMember(const QString& key, const QList<TopicNode>& nodes) {
    QList<QByteArray> records;
    records.reserve(nodes.size());
    qsizetype bytes = 0;
    {
        std::lock_guard lock(m_mutex);
        const quint64 run = ++m_runs;
        for (const TopicNode& node : nodes) {
            auto it = m_records.find(node.topic);
            while (it != m_records.end() && it.key() == node.topic && !sameRecord(it->node, node))
                ++it;
            if (it == m_records.end() || it.key() != node.topic) {
                QByteArray encoded;
                topiccache::appendNodeRecord(encoded, node);
                it = m_records.insert(node.topic, Record{node, std::move(encoded), run});
            }
            it->lastRun = run;
            records.append(it->encoded);
            bytes += it->encoded.size() + 1;
        }
        if (run > kRunsKept)
            m_records.removeIf([stale = run - kRunsKept](const auto& record) { return record.value().lastRun <= stale; });
    }
    // Room for the key (a week's is megabytes of ids, mostly plain ASCII) and the records at once:
    // a buffer that grows on the way is copied, and each copy touches fresh memory.
    QByteArray out;
    out.reserve(key.size() + 2 + bytes + 3);
    json::appendString(out, key);
    out.append(":[");
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(records[i]);
    }
    out.append(']');
    return out;
}

qsizetype NodeRecordMemo::size() const {
    std::lock_guard lock(m_mutex);
    return m_records.size();
}

} // namespace cadrix
