#pragma once

#include "graph/CacheDocument.h"
#include "models/URLTopicResponse.h"

#include <QHash>
#include <QString>
#include <mutex>
#include <optional>

namespace cadrix {

// The page-topic cache's records as the runs decoded them, by page address: a rebuild of the week
// looks up tens of thousands of pages, all but a few answered and looked up the build before.
// Every change of the page-topic cache moves its generation on; a look-up made for a copy of the
// cache of an older generation neither uses nor adds decoded records, so what it finds is always
// what that copy holds. Records that no run of the last kRunsKept has looked up are let go. Any
// thread; the runs look up on workers.
class PageAnswerMemo {
public:
    static constexpr quint64 kRunsKept = 24;

    // The generation of the page-topic cache as it is now (main thread, with the copy a run takes).
    quint64 generation() const;
    // The cache's record of `url` changed (main thread).
    void forget(const QString& url);
    // The whole cache was replaced (main thread).
    void clear();
    // Numbers a run's look-ups, and lets go of the records that recent runs did not look up.
    quint64 startRun();
    // The record under `url` in `document`, a copy of the cache of `documentGeneration`, with `url`
    // as its address (topiccache::urlTopic).
    std::optional<URLTopicResponse> answer(const CacheDocument& document, quint64 documentGeneration, const QString& url,
                                           quint64 run);

private:
    struct Record {
        URLTopicResponse answer;
        quint64 lastRun = 0;
    };
    mutable std::mutex m_mutex;
    QHash<QString, Record> m_records;
    quint64 m_generation = 0;
    quint64 m_runs = 0;
};

} // namespace cadrix
