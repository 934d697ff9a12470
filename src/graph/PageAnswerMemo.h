#pragma once

#include "graph/CacheDocument.h"
#include "graph/TopicNodeBuilder.h"
#include "models/HistoryEntry.h"
#include "models/URLTopicResponse.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace cadrix {

// The page-topic cache's records as the runs decoded them, by page address: a rebuild of the week
// looks up tens of thousands of pages, all but a few answered and looked up the build before.
// Every change of the page-topic cache moves its generation on; a look-up made for a copy of the
// cache of an older generation neither uses nor adds decoded records, so what it finds is always
// what that copy holds. Records that no run of the last kRunsKept has looked up are let go. Any
// thread; the runs look up on workers.
//
// It also keeps what the look-up of a stretch of entries found (a calendar day of a list in time
// order): a rebuild's days but the changed ones are the same entries as the build before, and
// their pages need not be looked up and grouped again. A stretch goes when the cache's record of
// one of its pages changes.
class PageAnswerMemo {
public:
    static constexpr quint64 kRunsKept = 24;

    // What the look-up of a stretch of entries found, with the cache of one generation.
    struct Stretch {
        QList<HistoryEntry> entries;
        // The address of each entry.
        QList<QString> urls;
        // The latest visit of each page of the stretch.
        QHash<QString, QDateTime> latest;
        // The answered entries' answers grouped in entry order, with the stretch's latest visits.
        TopicNodeBuilder grouped;
        qsizetype answered = 0;
        // The entries whose page the cache has no record of, in order.
        QList<HistoryEntry> unanswered;
    };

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
    // What the look-up of entries [begin, end) of `entries` finds in `document`, a copy of the cache
    // of `documentGeneration`: kept from an earlier run of the same entries when the cache's
    // records of their pages have not changed since, else looked up now (and kept when the copy
    // is the cache as it is).
    std::shared_ptr<const Stretch> lookUp(const CacheDocument& document, quint64 documentGeneration,
                                          const QList<HistoryEntry>& entries, qsizetype begin, qsizetype end, quint64 run);
    // Stretches kept (tests).
    qsizetype stretchCount() const;

private:
    struct Record {
        URLTopicResponse answer;
        quint64 lastRun = 0;
    };
    struct KeptStretch {
        std::shared_ptr<const Stretch> stretch;
        quint64 lastRun = 0;
    };
    std::shared_ptr<const Stretch> keptStretch(quint64 documentGeneration, const QList<HistoryEntry>& entries, qsizetype begin,
                                               qsizetype end, quint64 run);
    mutable std::mutex m_mutex;
    QHash<QString, Record> m_records;
    QList<KeptStretch> m_stretches;
    quint64 m_generation = 0;
    quint64 m_runs = 0;
};

} // namespace cadrix
