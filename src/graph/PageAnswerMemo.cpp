/*
 * Memoises two things: decoded page-topic answers by address, and whole looked-up stretches of
 * history entries. Both are tied to a generation that forget() and clear() move on. answer() and
 * lookUp() take the generation of the cache copy they read, and when it is not the current one
 * they neither reuse nor store anything, so their results always match that copy. startRun()
 * numbers the runs and drops answers unused for kRunsKept runs and stretches unused for
 * kStretchRunsKept runs. The mutex is held only for map work; decoding and full stretch comparison
 * run outside it, and every store checks the generation again.
 */
#include "graph/PageAnswerMemo.h"

#include "graph/AITopicService.h"
#include "graph/TopicCacheCoding.h"

#include <algorithm>

namespace cadrix {

namespace {
// A stretch that no run of the last few looked up is let go: a build looks up every stretch of the
// week, and a few runs later the stretches of the days that changed meanwhile are of no use.
constexpr quint64 kStretchRunsKept = 8;
} // namespace

quint64 PageAnswerMemo::generation() const {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

void PageAnswerMemo::forget(const QString& url) {
    std::lock_guard lock(m_mutex);
    // Moving the generation on stops look-ups that are still running on an older copy from storing
    // into the memo.
    ++m_generation;
    m_records.remove(url);
    // A stretch's latest-visit map has every page it contains, so this drops exactly the stretches
    // with an entry for the changed page.
    m_stretches.removeIf([&url](const KeptStretch& kept) { return kept.stretch->latest.contains(url); });
}

void PageAnswerMemo::clear() {
    std::lock_guard lock(m_mutex);
    ++m_generation;
    m_records.clear();
    m_stretches.clear();
}

quint64 PageAnswerMemo::startRun() {
    std::lock_guard lock(m_mutex);
    const quint64 run = ++m_runs;
    if (run > kRunsKept) {
        const quint64 stale = run - kRunsKept;
        // For example, with kRunsKept at 24, run 30 drops the answers last looked up in run 6 or
        // before.
        m_records.removeIf([stale](const auto& record) { return record.value().lastRun <= stale; });
    }
    if (run > kStretchRunsKept)
        m_stretches.removeIf([stale = run - kStretchRunsKept](const KeptStretch& kept) { return kept.lastRun <= stale; });
    return run;
}

std::optional<URLTopicResponse> PageAnswerMemo::answer(const CacheDocument& document, quint64 documentGeneration, const QString& url,
                                                       quint64 run) {
    {
        std::lock_guard lock(m_mutex);
        // Only a copy of the current generation may reuse a record; an older copy decodes its own.
        if (documentGeneration == m_generation) {
            if (const auto it = m_records.find(url); it != m_records.end()) {
                it->lastRun = run;
                return it->answer;
            }
        }
    }
    // Decoded outside the lock so that other workers are not held up meanwhile.
    std::optional<URLTopicResponse> decoded = topiccache::urlTopic(document, url);
    if (decoded) {
        std::lock_guard lock(m_mutex);
        // The generation is checked again because forget or clear may have run during decoding.
        // Pages with no answer are never stored, so they are decoded on every look-up.
        if (documentGeneration == m_generation)
            m_records.insert(url, Record{*decoded, run});
    }
    return decoded;
}

qsizetype PageAnswerMemo::stretchCount() const {
    std::lock_guard lock(m_mutex);
    return m_stretches.size();
}

std::shared_ptr<const PageAnswerMemo::Stretch> PageAnswerMemo::keptStretch(quint64 documentGeneration, const QList<HistoryEntry>& entries,
                                                                           qsizetype begin, qsizetype end, quint64 run) {
    const qsizetype size = end - begin;
    QList<std::shared_ptr<const Stretch>> candidates;
    {
        std::lock_guard lock(m_mutex);
        // A stretch kept is one of the cache as it is now: of use to a copy of the same generation.
        if (documentGeneration != m_generation)
            return nullptr;
        // This is a cheap filter under the lock: the same length and the same first and last
        // entries.
        for (const KeptStretch& kept : std::as_const(m_stretches))
            if (kept.stretch->entries.size() == size && kept.stretch->entries.first() == entries[begin] &&
                kept.stretch->entries.last() == entries[end - 1])
                candidates.append(kept.stretch);
    }
    // The stretches never change once kept: compared without the lock.
    for (const std::shared_ptr<const Stretch>& candidate : std::as_const(candidates)) {
        // Full comparison of every entry; on a mismatch the next candidate is tried.
        if (!std::equal(candidate->entries.cbegin(), candidate->entries.cend(), entries.cbegin() + begin))
            continue;
        std::lock_guard lock(m_mutex);
        // The lock was released meanwhile, so the generation is checked again, and the stretch
        // must still be in the list for its run stamp to count.
        if (documentGeneration != m_generation)
            return nullptr;
        for (KeptStretch& kept : m_stretches)
            if (kept.stretch == candidate) {
                kept.lastRun = run;
                return candidate;
            }
        return nullptr; // let go meanwhile
    }
    return nullptr;
}

std::shared_ptr<const PageAnswerMemo::Stretch> PageAnswerMemo::lookUp(const CacheDocument& document, quint64 documentGeneration,
                                                                      const QList<HistoryEntry>& entries, qsizetype begin,
                                                                      qsizetype end, quint64 run) {
    // Stretches shorter than this are never searched for or kept, so they are always looked up
    // afresh.
    const bool keepable = end - begin >= AITopicService::kShortestStretchKept;
    if (keepable)
        if (std::shared_ptr<const Stretch> kept = keptStretch(documentGeneration, entries, begin, end, run))
            return kept;
    auto found = std::make_shared<Stretch>();
    found->entries = entries.mid(begin, end - begin);
    found->urls.reserve(end - begin);
    found->latest.reserve(end - begin);
    QList<URLTopicResponse> answers;
    answers.reserve(end - begin);
    for (const HistoryEntry& entry : std::as_const(found->entries)) {
        // One text of the address serves the latest visits, the look-up and the answer.
        QString url = entry.url();
        AITopicService::noteVisit(found->latest, url, entry.lastVisit());
        // Each answer goes through the per-address memo, which also stamps that record with this
        // run.
        if (std::optional<URLTopicResponse> known = answer(document, documentGeneration, url, run))
            answers.append(std::move(*known));
        else
            found->unanswered.append(entry);
        found->urls.append(std::move(url));
    }
    found->answered = answers.size();
    found->grouped.add(answers, found->latest);
    if (keepable) {
        std::lock_guard lock(m_mutex);
        // A stretch is kept only if its copy is still current; one built from an older copy could
        // hold answers that have since changed.
        if (documentGeneration == m_generation)
            m_stretches.append(KeptStretch{found, run});
    }
    return found;
}

} // namespace cadrix
