// The extraction entry points and the pipeline that joins the cache look-up, Phase 1, node
// building, Phase 2 and the caches.
#include "graph/AITopicService.h"

#include "graph/CoroutineWaitList.h"
#include "platform/Log.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace cadrix {

// One extraction: the events of its run, and the streams waiting for them.
struct AITopicService::Extraction {
    QString key;
    QList<TopicStreamEvent> events;
    bool finished = false;
    // A browser switch ended the extraction; its run goes on without touching per-browser caches.
    bool cancelled = false;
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
    const QString key = extractionKey(entries);
    logStamped(QStringLiteral(" 🔵 [AITopicService] extractTopics called — ") + number(entries.size()) + QStringLiteral(" entries"));
    if (const auto running = m_inFlightExtractions.constFind(key); running != m_inFlightExtractions.constEnd()) {
        logStamped(QStringLiteral(" ♻️ [AITopicService] Deduplicating — reusing in-flight extraction"));
        return relay(*running);
    }
    auto extraction = std::make_shared<Extraction>();
    extraction->key = key;
    m_inFlightExtractions.insert(key, extraction);
    runExtractionPipeline(std::move(entries), extraction); // runs on by itself; the streams wait for its end
    return relay(extraction);
}

TopicEventStream AITopicService::relay(std::shared_ptr<Extraction> extraction) {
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
    const auto it = m_inFlightExtractions.constFind(extraction->key);
    if (it != m_inFlightExtractions.constEnd() && *it == extraction)
        m_inFlightExtractions.erase(it);
    extraction->waiters.wakeAll();
}

void AITopicService::cancelExtraction(const std::shared_ptr<Extraction>& extraction) {
    extraction->cancelled = true;
    finishExtraction(extraction);
}

void AITopicService::cancelRunningExtractions() {
    const QHash<QString, std::shared_ptr<Extraction>> running = std::exchange(m_inFlightExtractions, {});
    for (const std::shared_ptr<Extraction>& extraction : running)
        cancelExtraction(extraction);
}

QCoro::Task<void> AITopicService::prewarmDayCaches(QList<QList<HistoryEntry>> groups) {
    QPointer<AITopicService> self(this);
    for (const QList<HistoryEntry>& group : std::as_const(groups)) {
        if (group.isEmpty())
            continue;
        TopicEventStream stream = extractTopics(group);
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
        }
        if (!self)
            co_return;
    }
    logStamped(QStringLiteral(" ✅ [AITopicService] Per-day nodeCache prewarm complete (") + number(groups.size()) +
               QStringLiteral(" days)"));
}

void AITopicService::storeNodes(const QString& key, const QList<TopicNode>& nodes, const Extraction& extraction) {
    if (extraction.cancelled)
        return;
    storeNodeList(key, nodes);
    touchNodeCacheKey(key);
    saveNodeCache();
}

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
    const QHash<QString, QDateTime> latest = latestVisits(entries);

    // Nothing is looked up or stored before the caches are in place.
    while (!cachesAreLoaded()) {
        co_await m_loadWaiters->wait();
        if (!self)
            co_return;
    }

    // A set of entries extracted before.
    if (const auto cached = m_nodeCache.constFind(key); cached != m_nodeCache.constEnd()) {
        logStamped(QStringLiteral(" ✅ [AITopicService] Node cache hit (") + number(cached->size()) + QStringLiteral(" nodes)"));
        emitEvent(TopicStreamEvent::nodesUpdated(*cached));
        finishExtraction(extraction);
        co_return;
    }

    // Pages answered before, and the new ones.
    QList<URLTopicResponse> responses;
    QList<HistoryEntry> newPages;
    for (const HistoryEntry& entry : std::as_const(entries)) {
        auto found = m_urlCache.constFind(normalizedURL(entry.url()));
        if (found == m_urlCache.constEnd())
            found = m_urlCache.constFind(entry.url());
        if (found != m_urlCache.constEnd())
            responses.append(*found);
        else
            newPages.append(entry);
    }
    logStamped(QStringLiteral(" 🔍 [AITopicService] ") + number(responses.size()) + QStringLiteral(" URLs from cache, ") +
               number(newPages.size()) + QStringLiteral(" new URLs to tag"));

    QList<TopicNode> nodes;
    if (!responses.isEmpty()) {
        nodes = buildNodes(responses, latest);
        emitEvent(TopicStreamEvent::nodesUpdated(nodes));
    }

    // Phase 1: the new pages in batches, at most two in flight, handled in the order they finish.
    if (!newPages.isEmpty()) {
        QList<QList<HistoryEntry>> batches;
        for (qsizetype start = 0; start < newPages.size(); start += batchSize)
            batches.append(newPages.mid(start, batchSize));
        const int count = int(batches.size());
        auto group = std::make_shared<BatchGroup>();
        int started = 0;
        while (started < std::min(count, maxBatchesInFlight)) {
            runBatch(started, count, batches[started], group);
            ++started;
        }
        for (int handled = 0; handled < count; ++handled) {
            while (group->finished.isEmpty()) {
                co_await group->waiters.wait();
                if (!self)
                    co_return;
            }
            const std::optional<QList<URLTopicResponse>> result = group->finished.takeFirst().second;
            if (result) {
                for (const URLTopicResponse& answer : *result)
                    storeURLTopic(normalizedURL(answer.url), answer);
                responses.append(*result);
            }
            if (started < count) {
                runBatch(started, count, batches[started], group);
                ++started;
            }
        }
        saveURLCache();
        nodes = buildNodes(responses, latest);
        emitEvent(TopicStreamEvent::nodesUpdated(nodes));
    }

    // No answer at all: nodes from the domains alone.
    if (responses.isEmpty()) {
        const QList<TopicNode> fallback = buildNodes(fallbackResponses(entries), latest);
        storeNodes(key, fallback, *extraction);
        emitEvent(TopicStreamEvent::nodesUpdated(fallback));
        finishExtraction(extraction);
        co_return;
    }

    // Engagement: every run adds its entries' visits and seconds.
    if (!extraction->cancelled) {
        for (const HistoryEntry& entry : std::as_const(entries))
            addEngagement(entry);
        saveEngagementCache();
    }

    // Phase 2 for the topics without cached relations.
    const qsizetype newTopicCount = std::count_if(nodes.cbegin(), nodes.cend(),
                                                  [this](const TopicNode& n) { return !m_edgeCache.contains(n.topic); });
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
        co_await resolveAndMergeEdges(nodes, entries);
        if (!self)
            co_return;
    }

    // Final nodes carry the cached relations.
    for (TopicNode& node : nodes) {
        node.relatedTopics = m_edgeCache.value(node.topic);
        node.position = QPointF();
        node.radius = 0.0;
    }
    storeNodes(key, nodes, *extraction);
    emitEvent(TopicStreamEvent::nodesUpdated(nodes));
    finishExtraction(extraction);
}

QCoro::Task<void> AITopicService::runBatch(int index, int count, QList<HistoryEntry> batch, std::shared_ptr<BatchGroup> group) {
    logStamped(QStringLiteral(" 🔵 [AITopicService] Phase 1 batch ") + number(index + 1) + QLatin1Char('/') + number(count) +
               QStringLiteral(" starting (") + number(batch.size()) + QStringLiteral(" URLs)"));
    std::optional<QList<URLTopicResponse>> result = co_await extractURLTopics(std::move(batch));
    group->finished.append({index, std::move(result)});
    group->waiters.wakeAll();
}

QCoro::Task<void> AITopicService::resolveAndMergeEdges(const QList<TopicNode>& nodes, const QList<HistoryEntry>& entries) {
    QPointer<AITopicService> self(this);
    QList<TopicNode> newNodes;
    QList<TopicNode> cachedNodes;
    QSet<QString> newTopics;
    for (const TopicNode& node : nodes) {
        if (m_edgeCache.contains(node.topic)) {
            cachedNodes.append(node);
        } else {
            newNodes.append(node);
            newTopics.insert(node.topic);
        }
    }
    logStamped(QStringLiteral(" 🔵 [AITopicService] Phase 2 starting edge resolution — ") + number(newNodes.size()) +
               QStringLiteral(" new topics"));
    const std::optional<QList<TopicNode>> answer = co_await resolveEdges(domainOverlapSignals(newNodes, cachedNodes), entries);
    if (!self)
        co_return;

    if (!answer) {
        logStamped(QStringLiteral(" ❌ [AITopicService] Edge calculation failed — falling back to cached edges only"));
    } else {
        qsizetype resolved = 0;
        for (const TopicNode& related : *answer) {
            if (!newTopics.contains(related.topic) || related.relatedTopics.isEmpty())
                continue;
            storeEdges(related.topic, related.relatedTopics);
            resolved += related.relatedTopics.size();
            for (const QString& name : related.relatedTopics) {
                const auto other = m_edgeCache.constFind(name);
                if (other != m_edgeCache.constEnd() && !other->contains(related.topic))
                    storeEdges(name, *other + QStringList{related.topic});
            }
        }
        logStamped(QStringLiteral(" ✅ [AITopicService] Edge calculation done — ") + number(resolved) +
                   QStringLiteral(" new edge(s) resolved for ") + number(newNodes.size()) + QStringLiteral(" topic(s)"));
    }
    saveEdgeCache();
}

} // namespace cadrix
