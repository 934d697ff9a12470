#include "graph/PageAnswerMemo.h"

#include "graph/TopicCacheCoding.h"

namespace cadrix {

quint64 PageAnswerMemo::generation() const {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

void PageAnswerMemo::forget(const QString& url) {
    std::lock_guard lock(m_mutex);
    ++m_generation;
    m_records.remove(url);
}

void PageAnswerMemo::clear() {
    std::lock_guard lock(m_mutex);
    ++m_generation;
    m_records.clear();
}

quint64 PageAnswerMemo::startRun() {
    std::lock_guard lock(m_mutex);
    const quint64 run = ++m_runs;
    if (run > kRunsKept)
        m_records.removeIf([stale = run - kRunsKept](const auto& record) { return record.value().lastRun <= stale; });
    return run;
}

std::optional<URLTopicResponse> PageAnswerMemo::answer(const CacheDocument& document, quint64 documentGeneration, const QString& url,
                                                       quint64 run) {
    {
        std::lock_guard lock(m_mutex);
        if (documentGeneration == m_generation) {
            if (const auto it = m_records.find(url); it != m_records.end()) {
                it->lastRun = run;
                return it->answer;
            }
        }
    }
    std::optional<URLTopicResponse> decoded = topiccache::urlTopic(document, url);
    if (decoded) {
        std::lock_guard lock(m_mutex);
        if (documentGeneration == m_generation)
            m_records.insert(url, Record{*decoded, run});
    }
    return decoded;
}

} // namespace cadrix
