// The extraction entry points and the pipeline that joins the cache look-up, Phase 1, node
// building, Phase 2 and the caches.
#include "graph/AITopicService.h"

#include "graph/CoroutineWaitList.h"
#include "graph/NodeRecordMemo.h"
#include "graph/PageAnswerMemo.h"
#include "graph/TopicNodeBuilder.h"
#include "platform/Log.h"
#include "platform/ReleaseOnWorker.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent>
#include <QSet>
#include <algorithm>

namespace cadrix {

// One extraction: the events of its run, and the streams waiting for them.
struct AITopicService::Extraction {
    QString key;
    QList<TopicStreamEvent> events;
    bool finished = false;
    // A browser switch ended the extraction: its run stops at its next step and sends nothing more.
    bool cancelled = false;
    // The engagement sums the run added to the cache, the first `engagementApplied` of them, which
    // a cancellation takes back.
    QList<AITopicService::EngagementSum> engagementAdded;
    qsizetype engagementApplied = 0;
    CoroutineWaitList waiters;
};

// The Phase 1 batches of one run that have finished, in the order they finished.
struct AITopicService::BatchGroup {
    QList<std::pair<int, std::optional<QList<URLTopicResponse>>>> finished;
    CoroutineWaitList waiters;
};

namespace {

// The pipeline's lines open with the local time of day.
void logStamped(const QString& text) {
    logLine(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")) + text);
}

QString number(qsizetype n) { return QString::number(n); }

} // namespace

TopicEventStream AITopicService::extractTopics(QList<HistoryEntry> entries) {
    logStamped(QStringLiteral(" 🔵 [AITopicService] extractTopics called — ") + number(entries.size()) + QStringLiteral(" entries"));
    // The key sorts the ids of every entry: a week of a busy history takes tens of milliseconds.
    QPointer<AITopicService> self(this);
    const quint64 epoch = m_extractionEpoch;
    const QString key = co_await idKeyOnWorker(entries, promptVersion + QLatin1Char('_'));
    // A service gone or a browser switch meanwhile ends the stream as it ends running ones.
    if (!self || epoch != self->m_extractionEpoch)
        co_return;
    std::shared_ptr<Extraction> extraction;
    if (const auto running = m_inFlightExtractions.constFind(key); running != m_inFlightExtractions.constEnd()) {
        logStamped(QStringLiteral(" ♻️ [AITopicService] Deduplicating — reusing in-flight extraction"));
        extraction = *running;
    } else {
        extraction = std::make_shared<Extraction>();
        extraction->key = key;
        m_inFlightExtractions.insert(key, extraction);
        runExtractionPipeline(std::move(entries), extraction); // runs on by itself; the streams wait for its end
    }
    while (!extraction->finished)
        co_await extraction->waiters.wait();
    QList<TopicStreamEvent> events = extraction->events;
    for (TopicStreamEvent& event : events)
        co_yield event;
}

void AITopicService::finishExtraction(const std::shared_ptr<Extraction>& extraction) {
    if (extraction->finished)
        return;
    extraction->finished = true;
    // The run's engagement stays: its sums are let go where taking them apart does not hold up
    // the window.
    releaseOnWorker(std::exchange(extraction->engagementAdded, {}));
    extraction->engagementApplied = 0;
    const auto it = m_inFlightExtractions.constFind(extraction->key);
    if (it != m_inFlightExtractions.constEnd() && *it == extraction)
        m_inFlightExtractions.erase(it);
    extraction->waiters.wakeAll();
}

void AITopicService::cancelExtraction(const std::shared_ptr<Extraction>& extraction) {
    extraction->cancelled = true;
    takeBackEngagement(*extraction);
    finishExtraction(extraction);
}

// The visits and seconds of a run that did not finish would be counted a second time by the run
// that does: the cache goes back to what it held without them.
void AITopicService::takeBackEngagement(Extraction& extraction) {
    const QList<EngagementSum> sums = std::exchange(extraction.engagementAdded, {});
    const qsizetype applied = std::min(std::exchange(extraction.engagementApplied, 0), sums.size());
    if (applied == 0)
        return;
    for (qsizetype i = 0; i < applied; ++i) {
        const EngagementSum& sum = sums[i];
        const auto held = m_engagementCache.constFind(sum.url);
        if (held == m_engagementCache.constEnd())
            continue;
        if (!(*held == sum.after)) // another run added to the page since: only this run's part goes
            storeEngagement(sum.url, EngagementRecord{held->totalVisits - sum.added.totalVisits,
                                                      held->totalTimeSecs - sum.added.totalTimeSecs});
        else if (!(sum.before == EngagementRecord()))
            storeEngagement(sum.url, sum.before);
        else { // a page the run brought in
            m_engagementCache.erase(held);
            m_engagementDocument.remove(sum.url);
        }
    }
    saveEngagementCache();
}

void AITopicService::cancelRunningExtractions() {
    ++m_extractionEpoch;
    const QHash<QString, std::shared_ptr<Extraction>> running = std::exchange(m_inFlightExtractions, {});
    for (const std::shared_ptr<Extraction>& extraction : running)
        cancelExtraction(extraction);
}

QCoro::Task<void> AITopicService::prewarmDayCaches(QList<QList<HistoryEntry>> groups) {
    QPointer<AITopicService> self(this);
    // The days belong to the browser whose caches are in place now: after a switch the rest of
    // them are left alone, or they would land in the next browser's caches.
    const quint64 generation = m_extractionEpoch;
    for (const QList<HistoryEntry>& group : std::as_const(groups)) {
        if (group.isEmpty())
            continue;
        TopicEventStream stream = extractTopics(group);
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
        }
        if (!self)
            co_return;
        if (generation != m_extractionEpoch) {
            logStamped(QStringLiteral(" 🔵 [AITopicService] Per-day nodeCache prewarm stopped: the browser changed"));
            co_return;
        }
    }
    logStamped(QStringLiteral(" ✅ [AITopicService] Per-day nodeCache prewarm complete (") + number(groups.size()) +
               QStringLiteral(" days)"));
}

void AITopicService::storeNodes(const QString& key, const QList<TopicNode>& nodes, const EncodedNodeMember& encoded,
                                const Extraction& extraction) {
    if (extraction.cancelled)
        return;
    storeNodeList(key, nodes, encoded);
    touchNodeCacheKey(key);
    saveNodeCache();
}

void AITopicService::setTopicsUnnamed(bool unnamed) {
    if (m_topicsUnnamed == unnamed)
        return;
    m_topicsUnnamed = unnamed;
    emit topicsUnnamedChanged();
}

namespace {

// What a run finds in the page-topic cache, stretch by stretch (a calendar day each, in list order).
struct PageLookup {
    QList<std::shared_ptr<const PageAnswerMemo::Stretch>> stretches;
    qsizetype answered = 0;
    QList<HistoryEntry> newPages;
    // The answers the model gives the run about the new pages (room made for them all: the list
    // grows on the main thread).
    QList<URLTopicResponse> responses;
    // The responses grouped so far, and their nodes when there are any.
    TopicNodeBuilder builder;
    QList<TopicNode> nodes;
};

// The latest visit of each page of `answers` among the entries of `stretches`.
QHash<QString, QDateTime> latestVisitsOf(const QList<std::shared_ptr<const PageAnswerMemo::Stretch>>& stretches,
                                         const QList<URLTopicResponse>& answers) {
    QHash<QString, QDateTime> latest;
    latest.reserve(answers.size());
    for (const URLTopicResponse& answer : answers)
        for (const auto& stretch : stretches)
            if (const auto visit = stretch->latest.constFind(answer.url); visit != stretch->latest.constEnd())
                AITopicService::noteVisit(latest, answer.url, *visit);
    return latest;
}

// The addresses of the pages that a batch which was answered asked about and that no answer of
// the run is about, each once. The batches are `pages` cut in pieces of `batchSize`; those of
// `failedBatches` got no answer at all.
QStringList pagesLeftUnanswered(const QList<HistoryEntry>& pages, qsizetype batchSize, const QSet<int>& failedBatches,
                                const QList<URLTopicResponse>& answers) {
    QSet<QString> answered;
    answered.reserve(answers.size());
    for (const URLTopicResponse& answer : answers)
        answered.insert(answer.url);
    QStringList left;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (failedBatches.contains(int(i / batchSize)))
            continue;
        const QString& url = pages[i].url();
        if (!answered.contains(url)) {
            answered.insert(url); // once, however often the page is visited
            left.append(url);
        }
    }
    return left;
}

// A node list and the form its cache file keeps it in.
struct EncodedNodes {
    QList<TopicNode> nodes;
    EncodedNodeMember encoded;
};

// Visits and seconds of each page of a run, in the order the pages first appear.
QList<AITopicService::EngagementSum> engagementOf(const QList<std::shared_ptr<const PageAnswerMemo::Stretch>>& stretches) {
    qsizetype entries = 0;
    for (const auto& stretch : stretches)
        entries += stretch->entries.size();
    // One more than each page's place in the list, 0 for a page not met yet: one look-up per entry.
    QHash<QString, qsizetype> placeOfPage;
    placeOfPage.reserve(entries);
    QList<AITopicService::EngagementSum> pages;
    pages.reserve(entries);
    for (const auto& stretch : stretches) {
        for (qsizetype i = 0; i < stretch->entries.size(); ++i) {
            const QString& url = stretch->urls[i];
            qsizetype& place = placeOfPage[url];
            if (place == 0) {
                pages.append({url, {}, {}, {}});
                place = pages.size();
            }
            EngagementRecord& record = pages[place - 1].added;
            record.totalVisits += stretch->entries[i].visitCount();
            record.totalTimeSecs += stretch->entries[i].timeOnPage();
        }
    }
    return pages;
}

// `sums` added to the records of `cache`, each page's record before and after noted.
void addEngagementSums(QList<AITopicService::EngagementSum>& sums, EngagementCache& cache) {
    qsizetype newPages = 0;
    for (const AITopicService::EngagementSum& page : sums)
        newPages += cache.contains(page.url) ? 0 : 1;
    cache.reserve(cache.size() + newPages);
    for (AITopicService::EngagementSum& page : sums) {
        EngagementRecord& record = cache[page.url];
        page.before = record;
        record.totalVisits += page.added.totalVisits;
        record.totalTimeSecs += page.added.totalTimeSecs;
        page.after = record;
    }
}

// Lets the event loop run between two pieces of work that put results in place.
QCoro::Task<void> yieldToEventLoop() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

constexpr qsizetype kRecordsPerTurn = 500;
// A run with more pages new to the engagement cache adds them on a worker.
constexpr qsizetype kMaxNewEngagementPagesInPlace = 2000;
// The engagement document's pages encoded per turn: after a load each of its shards grows at its
// first change, which costs tens of microseconds.
constexpr qsizetype kEngagementPagesPerTurn = 100;

} // namespace

// Every per-page and per-topic loop of a run works on a worker, from copies of the caches as they
// are when it starts (the caches share their data with the copies until either side changes); the
// main thread only logs, emits and puts the results in place.
QCoro::Task<void> AITopicService::runExtractionPipeline(QList<HistoryEntry> entries, std::shared_ptr<Extraction> extraction) {
    // Events after a cancellation are dropped: the streams have already ended.
    const auto emitEvent = [&extraction](TopicStreamEvent event) {
        if (!extraction->finished)
            extraction->events.append(std::move(event));
    };
    // Every co_await below may resume after the service is gone: its destructor has ended the
    // streams, and the run stops there.
    QPointer<AITopicService> self(this);
    const QString key = extraction->key;

    // Nothing is looked up or stored before the caches are in place.
    while (!cachesAreLoaded()) {
        co_await m_loadWaiters->wait();
        if (!self || extraction->cancelled)
            co_return;
    }

    // A set of entries extracted before.
    if (const auto cached = m_nodeCache.constFind(key); cached != m_nodeCache.constEnd()) {
        logStamped(QStringLiteral(" ✅ [AITopicService] Node cache hit (") + number(cached->size()) + QStringLiteral(" nodes)"));
        emitEvent(TopicStreamEvent::nodesUpdated(*cached));
        // A list in use stays: the days a build finds unchanged outlive the keys it replaces. The
        // file keeps no order of use, so nothing is saved.
        touchNodeCacheKey(key);
        finishExtraction(extraction);
        co_return;
    }

    // Pages answered before, and the new ones. A page is known by its whole address. The days that
    // an earlier run looked up are taken as it found them, unless the cache's answer about one of
    // their pages changed since.
    auto lookingUp = QtConcurrent::run([entries, urls = m_urlDocument, memo = m_pageAnswers, generation = m_pageAnswers->generation()] {
        const quint64 run = memo->startRun();
        PageLookup found;
        QList<const TopicNodeBuilder*> groups;
        for (const auto& [first, end] : entryStretches(entries)) {
            std::shared_ptr<const PageAnswerMemo::Stretch> stretch = memo->lookUp(urls, generation, entries, first, end, run);
            found.answered += stretch->answered;
            found.newPages.append(stretch->unanswered);
            groups.append(&stretch->grouped);
            found.stretches.append(std::move(stretch));
        }
        found.builder = TopicNodeBuilder::joined(groups);
        found.responses.reserve(found.newPages.size());
        if (found.answered > 0)
            found.nodes = found.builder.nodes();
        return found;
    });
    PageLookup lookup = co_await lookingUp;
    // However the run ends, the week's page answers and visit times are let go on a worker: taking
    // tens of thousands of them apart is a freeze of its own.
    // The future holds a copy of the same lists.
    const auto releaseLookup = qScopeGuard([&lookup, &lookingUp] { releaseOnWorker(std::pair(std::move(lookup), std::move(lookingUp))); });
    if (!self || extraction->cancelled)
        co_return;
    QList<URLTopicResponse>& responses = lookup.responses;
    logStamped(QStringLiteral(" 🔍 [AITopicService] ") + number(lookup.answered) + QStringLiteral(" URLs from cache, ") +
               number(lookup.newPages.size()) + QStringLiteral(" new URLs to tag"));

    QList<TopicNode> nodes = std::move(lookup.nodes);
    if (lookup.answered > 0)
        emitEvent(TopicStreamEvent::nodesUpdated(nodes));
    // A run that missed an answer (a page-topic batch or the edge request failed, or an answer
    // left a page out) shows what it has, but keeps no node list: the next run of these entries
    // asks for what is missing.
    bool missedAnswers = false;

    // Phase 1: the new pages in batches, at most two in flight, handled in the order they finish.
    if (!lookup.newPages.isEmpty()) {
        // Each batch is cut from the new pages as it starts: a busy week has hundreds.
        const QList<HistoryEntry>& newPages = lookup.newPages;
        const auto batch = [&newPages](int index) { return newPages.mid(qsizetype(index) * batchSize, batchSize); };
        const int count = int((newPages.size() + batchSize - 1) / batchSize);
        auto group = std::make_shared<BatchGroup>();
        QSet<int> failedBatches;
        int started = 0;
        while (started < std::min(count, maxBatchesInFlight)) {
            runBatch(started, count, batch(started), group);
            ++started;
        }
        // A cancelled run starts no further batch: the answers of those under way are kept (the
        // page-topic cache serves every browser), and the run ends there.
        for (int handled = 0; handled < started; ++handled) {
            while (group->finished.isEmpty()) {
                co_await group->waiters.wait();
                if (!self)
                    co_return;
            }
            const auto [index, result] = group->finished.takeFirst();
            if (result) {
                // Each answer is already about one page of the batch, under its whole address.
                for (const URLTopicResponse& answer : *result) {
                    storeURLTopic(answer.url, answer);
                    if (!m_unansweredRuns.isEmpty())
                        m_unansweredRuns.remove(answer.url);
                }
                responses.append(*result);
            } else {
                missedAnswers = true;
                failedBatches.insert(index);
            }
            if (started < count && !extraction->cancelled) {
                runBatch(started, count, batch(started), group);
                ++started;
            }
        }
        saveURLCache();
        if (extraction->cancelled)
            co_return;
        // The new pages' answers join the groups of the cached ones. The list is shared, not copied:
        // a busy week's first build answers tens of thousands of pages.
        auto building = QtConcurrent::run(
            [builder = std::move(lookup.builder), stretches = lookup.stretches, responses, newPages, failedBatches]() mutable {
                builder.add(responses, latestVisitsOf(stretches, responses));
                QStringList unanswered = pagesLeftUnanswered(newPages, batchSize, failedBatches, responses);
                return std::tuple(builder.nodes(), std::move(builder), std::move(unanswered));
            });
        QStringList unanswered;
        std::tie(nodes, lookup.builder, unanswered) = co_await building;
        if (!self || extraction->cancelled)
            co_return;
        // A page left out of its batch's answer is asked for again by the next run, unless the
        // answers left it out often enough that it would keep these entries from ever being kept.
        if (!unanswered.isEmpty()) {
            qsizetype askedAgain = 0;
            for (const QString& url : std::as_const(unanswered))
                if (++m_unansweredRuns[url] < runsBeforeUnansweredPagesAreLeftOut)
                    ++askedAgain;
            missedAnswers = missedAnswers || askedAgain > 0;
            logStamped(QStringLiteral(" ⚠️ [AITopicService] ") + number(unanswered.size()) +
                       (askedAgain > 0 ? QStringLiteral(" page(s) without an answer — asked again next run")
                                       : QStringLiteral(" page(s) without an answer after ") +
                                             number(runsBeforeUnansweredPagesAreLeftOut) + QStringLiteral(" runs — left out")));
        }
        emitEvent(TopicStreamEvent::nodesUpdated(nodes));
    }

    // No answer at all: nodes from the domains alone, for this run only. They are not what the
    // model would say, so they are not cached: the next run asks again.
    if (lookup.answered == 0 && responses.isEmpty()) {
        auto building = QtConcurrent::run([entries, key] {
            QList<TopicNode> nodes = buildNodes(fallbackResponses(entries), latestVisits(entries));
            EncodedNodeMember encoded = entries.isEmpty() ? EncodedNodeMember{topiccache::encodeNodeCacheMember(key, nodes)} : EncodedNodeMember();
            return EncodedNodes{std::move(nodes), std::move(encoded)};
        });
        const EncodedNodes fallback = co_await building;
        if (!self || extraction->cancelled)
            co_return;
        if (entries.isEmpty())
            storeNodes(key, fallback.nodes, fallback.encoded, *extraction);
        else if (!extraction->cancelled)
            setTopicsUnnamed(true);
        emitEvent(TopicStreamEvent::nodesUpdated(fallback.nodes));
        finishExtraction(extraction);
        co_return;
    }

    // Engagement: every run adds its entries' visits and seconds.
    if (!extraction->cancelled) {
        auto summing = QtConcurrent::run([stretches = lookup.stretches] { return engagementOf(stretches); });
        QList<EngagementSum> sums = co_await summing;
        if (!self)
            co_return;
        co_await addEngagement(std::move(sums), extraction);
        if (!self)
            co_return;
    }

    // Phase 2 for the topics without cached relations.
    auto findingNew = QtConcurrent::run([nodes, edges = m_edgeCache] {
        return qsizetype(std::count_if(nodes.cbegin(), nodes.cend(), [&edges](const TopicNode& n) { return !edges.contains(n.topic); }));
    });
    const qsizetype newTopicCount = co_await findingNew;
    if (!self || extraction->cancelled)
        co_return;
    if (newTopicCount == 0) {
        qsizetype edgeCount = 0;
        for (const TopicNode& node : std::as_const(nodes))
            edgeCount += m_edgeCache.value(node.topic).size();
        logStamped(QStringLiteral(" ⚡️ [AITopicService] Edge cache hit — ") + number(nodes.size()) + QLatin1Char('/') +
                   number(nodes.size()) + QStringLiteral(" topics cached, ") + number(edgeCount) +
                   QStringLiteral(" total edges, skipping Phase 2"));
    } else {
        logStamped(QStringLiteral(" 🔗 [AITopicService] Calculating edges — ") + number(newTopicCount) +
                   QStringLiteral(" new topic(s), ") + number(nodes.size() - newTopicCount) + QStringLiteral(" cached, ") +
                   number(nodes.size()) + QStringLiteral(" total"));
        emitEvent(TopicStreamEvent::resolvingEdges());
        const bool edgesFailed = co_await resolveAndMergeEdges(nodes, entries);
        if (!self)
            co_return;
        missedAnswers = missedAnswers || edgesFailed;
    }

    // Final nodes carry the cached relations.
    const bool keep = !missedAnswers && !extraction->cancelled;
    auto finishing = QtConcurrent::run([nodes = std::move(nodes), edges = m_edgeCache, keep, key, memo = m_nodeRecords]() mutable {
        for (TopicNode& node : nodes) {
            node.relatedTopics = edges.value(node.topic);
            node.position = QPointF();
            node.radius = 0.0;
        }
        EncodedNodeMember encoded = keep ? memo->encodeMember(key, nodes) : EncodedNodeMember();
        return EncodedNodes{std::move(nodes), std::move(encoded)};
    });
    EncodedNodes final = co_await finishing;
    if (!self)
        co_return;
    if (keep)
        storeNodes(key, final.nodes, final.encoded, *extraction);
    if (!extraction->cancelled)
        setTopicsUnnamed(false);
    emitEvent(TopicStreamEvent::nodesUpdated(final.nodes));
    // The readers of the streams go on with their own work when woken: not in this turn.
    co_await yieldToEventLoop();
    if (!self)
        co_return;
    finishExtraction(extraction);
}

// A run's sums go onto the cache's records on the main thread in one step, a look-up per page: a
// reader never sees half a run's engagement, and a run costs its own pages, never a copy of the
// whole cache. Pages new to the cache cost the main thread more than known ones: a run with many
// (a first build's week), or one while a reader holds a copy of the cache, which the first change
// here would copy whole, adds its sums to a copy on a worker instead, which takes the cache's place
// in one step unless the cache changed meanwhile. The file's document follows a hundred pages
// per turn of the event loop.
QCoro::Task<void> AITopicService::addEngagement(QList<EngagementSum> sums, std::shared_ptr<Extraction> extraction) {
    QPointer<AITopicService> self(this);
    while (!extraction->cancelled && !addEngagementInPlace(sums)) {
        const quint64 version = m_engagementVersion;
        auto adding = QtConcurrent::run([sums, cache = m_engagementCache]() mutable {
            addEngagementSums(sums, cache);
            return std::pair(std::move(cache), std::move(sums));
        });
        std::pair<EngagementCache, QList<EngagementSum>> copy = co_await adding;
        if (!self)
            co_return;
        if (extraction->cancelled || version != m_engagementVersion) {
            releaseOnWorker(std::move(copy));
            continue;
        }
        std::swap(m_engagementCache, copy.first);
        releaseOnWorker(std::move(copy.first));
        sums = std::move(copy.second);
        break;
    }
    if (extraction->cancelled)
        co_return;
    ++m_engagementVersion;
    m_engagementDocumentBehind.reserve(m_engagementDocumentBehind.size() + sums.size());
    for (const EngagementSum& sum : std::as_const(sums))
        m_engagementDocumentBehind.append(sum.url);
    // What a later cancellation of the run takes back.
    extraction->engagementAdded = std::move(sums);
    extraction->engagementApplied = extraction->engagementAdded.size();
    saveEngagementCache();
    if (!m_engagementDocumentCatchingUp)
        catchUpEngagementDocument(); // runs on by itself
}

bool AITopicService::addEngagementInPlace(QList<EngagementSum>& sums) {
    if (!m_engagementCache.isEmpty() && !m_engagementCache.isDetached())
        return false;
    // Each known page's record, found once, and the pages new to the cache.
    QList<EngagementCache::iterator> held;
    held.reserve(sums.size());
    QList<qsizetype> newPages;
    for (qsizetype i = 0; i < sums.size(); ++i) {
        held.append(m_engagementCache.find(sums[i].url));
        if (held.back() == m_engagementCache.end())
            newPages.append(i);
        if (newPages.size() > kMaxNewEngagementPagesInPlace)
            return false;
    }
    const auto add = [](EngagementSum& sum, EngagementRecord& record) {
        sum.before = record;
        record.totalVisits += sum.added.totalVisits;
        record.totalTimeSecs += sum.added.totalTimeSecs;
        sum.after = record;
    };
    for (qsizetype i = 0; i < sums.size(); ++i)
        if (held[i] != m_engagementCache.end())
            add(sums[i], *held[i]);
    // Inserting moves the records: the new pages go last.
    m_engagementCache.reserve(m_engagementCache.size() + newPages.size());
    for (const qsizetype i : std::as_const(newPages))
        add(sums[i], m_engagementCache[sums[i].url]);
    return true;
}

QCoro::Task<void> AITopicService::catchUpEngagementDocument() {
    QPointer<AITopicService> self(this);
    m_engagementDocumentCatchingUp = true;
    while (!m_engagementDocumentBehind.isEmpty()) {
        co_await yieldToEventLoop();
        if (!self)
            co_return;
        encodeEngagementBehind(kEngagementPagesPerTurn);
    }
    m_engagementDocumentCatchingUp = false;
}

void AITopicService::encodeEngagementBehind(qsizetype count) {
    const qsizetype end = std::min(m_engagementDocumentDone + count, m_engagementDocumentBehind.size());
    for (qsizetype i = m_engagementDocumentDone; i < end; ++i) {
        const QString& url = m_engagementDocumentBehind[i];
        if (const auto held = m_engagementCache.constFind(url); held != m_engagementCache.constEnd())
            m_engagementDocument.insert(held.key(), topiccache::encodeEngagement(*held));
        else
            m_engagementDocument.remove(url);
    }
    m_engagementDocumentDone = end;
    if (end == m_engagementDocumentBehind.size()) {
        releaseOnWorker(std::exchange(m_engagementDocumentBehind, {}));
        m_engagementDocumentDone = 0;
    }
}

QCoro::Task<void> AITopicService::runBatch(int index, int count, QList<HistoryEntry> batch, std::shared_ptr<BatchGroup> group) {
    logStamped(QStringLiteral(" 🔵 [AITopicService] Phase 1 batch ") + number(index + 1) + QLatin1Char('/') + number(count) +
               QStringLiteral(" starting (") + number(batch.size()) + QStringLiteral(" URLs)"));
    std::optional<QList<URLTopicResponse>> result = co_await extractURLTopics(std::move(batch));
    group->finished.append({index, std::move(result)});
    group->waiters.wakeAll();
}

// The edge lists a Phase 2 answer changes, in the order first changed, with their encoding.
struct AITopicService::MergedEdges {
    QList<std::pair<QString, QStringList>> lists;
    QList<QByteArray> encoded;
    qsizetype resolved = 0;
};

// Which nodes go to Phase 2: the new topics and the cached ones that look related to them.
struct AITopicService::EdgePlan {
    QList<TopicNode> sent;
    QSet<QString> newTopics;
    qsizetype newCount = 0;
};

QCoro::Task<bool> AITopicService::resolveAndMergeEdges(const QList<TopicNode>& nodes, const QList<HistoryEntry>& entries) {
    QPointer<AITopicService> self(this);
    auto planning = QtConcurrent::run(
        [nodes, edges = m_edgeCache, hosts = m_topicsByHost, engagement = m_engagementCache] {
            EdgePlan planned;
            // The nodes stay in the list: only those sent are copied.
            QList<const TopicNode*> newNodes;
            QList<const TopicNode*> cachedNodes;
            cachedNodes.reserve(nodes.size());
            for (const TopicNode& node : nodes) {
                if (edges.contains(node.topic)) {
                    cachedNodes.append(&node);
                } else {
                    newNodes.append(&node);
                    planned.newTopics.insert(node.topic);
                }
            }
            planned.newCount = newNodes.size();
            planned.sent = contextNodes(newNodes, cachedNodes, hosts, engagement);
            return planned;
        });
    const EdgePlan plan = co_await planning;
    if (!self)
        co_return false;
    logStamped(QStringLiteral(" 🔵 [AITopicService] Phase 2 starting edge resolution — ") + number(plan.newCount) +
               QStringLiteral(" new topics"));
    const std::optional<QList<TopicNode>> answer = co_await resolveEdges(plan.sent, entries);
    if (!self)
        co_return false;
    // Fewer than two nodes send nothing: no answer, but nothing failed either.
    const bool failed = !answer && plan.sent.size() >= 2;

    if (!answer) {
        logStamped(QStringLiteral(" ❌ [AITopicService] Edge calculation failed — falling back to cached edges only"));
    } else {
        // The merge is worked out on a worker from the edge cache as it is now; the changed lists
        // are put in place a few hundred per turn of the event loop.
        auto merging = QtConcurrent::run([answer = *answer, newTopics = plan.newTopics, edges = m_edgeCache]() mutable {
            MergedEdges merged;
            QHash<QString, qsizetype> changedAt;
            const auto change = [&](const QString& topic, const QStringList& related) {
                edges.insert(topic, related);
                if (const auto at = changedAt.constFind(topic); at != changedAt.constEnd()) {
                    merged.lists[*at].second = related;
                } else {
                    changedAt.insert(topic, merged.lists.size());
                    merged.lists.append({topic, related});
                }
            };
            for (const TopicNode& related : std::as_const(answer)) {
                if (!newTopics.contains(related.topic) || related.relatedTopics.isEmpty())
                    continue;
                change(related.topic, related.relatedTopics);
                merged.resolved += related.relatedTopics.size();
                for (const QString& name : related.relatedTopics) {
                    const auto other = edges.constFind(name);
                    if (other != edges.constEnd() && !other->contains(related.topic))
                        change(name, *other + QStringList{related.topic});
                }
            }
            for (const auto& [topic, related] : std::as_const(merged.lists))
                merged.encoded.append(topiccache::encodeTopicNames(related));
            return merged;
        });
        const MergedEdges merged = co_await merging;
        if (!self)
            co_return false;
        for (qsizetype i = 0; i < merged.lists.size(); ++i) {
            if (i > 0 && i % kRecordsPerTurn == 0) {
                co_await yieldToEventLoop();
                if (!self)
                    co_return false;
            }
            storeEdges(merged.lists[i].first, merged.lists[i].second, merged.encoded[i]);
        }
        logStamped(QStringLiteral(" ✅ [AITopicService] Edge calculation done — ") + number(merged.resolved) +
                   QStringLiteral(" new edge(s) resolved for ") + number(plan.newCount) + QStringLiteral(" topic(s)"));
    }
    saveEdgeCache();
    co_return failed;
}

} // namespace cadrix
