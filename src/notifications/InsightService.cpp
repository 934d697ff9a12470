/*
 * Generates insight cards from the knowledge graph and the browsing history, keeps them, and
 * filters out repeats. generateInsights first passes the cluster gate. It then builds the prompt
 * on a worker, sends it, and decodes and de-duplicates the answer on another worker. processAnswer
 * finally stores the result, logs it and tells the gate. Three file stores back the state, and the
 * constructor loads them: the insights, the titles of dismissed toasts, and the analysed cluster
 * keys. The unseen count is the number of stored insights not dismissed.
 */
#include "notifications/InsightService.h"

#include "backend/SupabaseService.h"
#include "graph/TopicPrompts.h"
#include "notifications/NotificationLogManager.h"
#include "notifications/NotificationTuningConfig.h"
#include "notifications/SuggestionSupport.h"
#include "notifications/SuggestionRequest.h"
#include "notifications/TitleSimilarity.h"
#include "platform/ReleaseOnWorker.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PageAddress.h"
#include "platform/SupportFolder.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>
#include <algorithm>
#include <array>

namespace cadrix {

namespace {

const QString kTag = QStringLiteral("[InsightService]");

// The size of the intersection over the size of the union; nullopt when both are empty.
std::optional<double> overlap(const QStringList& a, const QStringList& b) {
    const QSet<QString> sa(a.cbegin(), a.cend());
    const QSet<QString> sb(b.cbegin(), b.cend());
    const QSet<QString> all = sa | sb;
    if (all.isEmpty())
        return std::nullopt;
    return double((sa & sb).size()) / double(all.size());
}

// Of one kind, and sharing at least half of their source nodes or of their pages.
bool isSameObservation(const InsightItem& recent, const InsightItem& candidate) {
    if (recent.kind != candidate.kind)
        return false;
    const std::optional<double> nodes = overlap(recent.sourceNodeIDs, candidate.sourceNodeIDs);
    const std::optional<double> urls = overlap(recent.sourceURLs, candidate.sourceURLs);
    // Either list can make the match on its own: a node overlap of 0.33 with a page overlap of 0.5
    // still counts as the same observation.
    return (nodes && *nodes >= 0.5) || (urls && *urls >= 0.5);
}

QList<HistoryEntry> latestFirst(QList<HistoryEntry> entries) {
    // Stable, so entries with the same last visit keep their input order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.lastVisitMSecs() > b.lastVisitMSecs(); });
    return entries;
}

// Truncates to whole minutes: 150 seconds gives "2".
QString wholeMinutes(double seconds) { return QString::number(qint64(seconds / 60.0)); }

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

} // namespace

// All seven keys are required, and "score" must be an integer; one failed read refuses the item.
std::optional<InsightService::AIInsightItem> InsightService::AIInsightItem::fromJson(const QJsonValue& value) {
    json::StrictObject o(value);
    AIInsightItem item;
    item.title = o.string(QStringLiteral("title"));
    item.detail = o.string(QStringLiteral("detail"));
    item.category = o.string(QStringLiteral("category"));
    item.kind = o.string(QStringLiteral("kind"));
    item.score = o.integer(QStringLiteral("score"));
    item.sourceTopics = o.stringList(QStringLiteral("sourceTopics"));
    item.sourceURLs = o.stringList(QStringLiteral("sourceURLs"));
    if (!o.ok())
        return std::nullopt;
    return item;
}

InsightService& InsightService::shared() {
    // Created on first use and never deleted.
    static InsightService* service = new InsightService;
    return *service;
}

InsightService::InsightService(Clock* clock, SupabaseService* backend, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_backend(backend),
      m_insightsStore(supportFilePath(insightsFileName)),
      m_dismissedStore(supportFilePath(dismissedTitlesFileName)),
      m_clustersStore(supportFilePath(analyzedClustersFileName)),
      m_gate(insightCooldown, {stripId, QStringLiteral("finding insights"), ProcessingStripManager::Tone::orange, std::nullopt, {}}) {
    // A missing or undecodable file leaves the matching state empty rather than failing
    // construction.
    m_insights =
        m_insightsStore.load<QList<InsightItem>>(suggestions::decodeList<InsightItem>).value_or(QList<InsightItem>());
    m_dismissedToastTitles = m_dismissedStore.load<QSet<QString>>(suggestions::decodeStringSet).value_or(QSet<QString>());
    // Loaded straight into the gate's key set, so clusters analysed before a restart are known to
    // it from the start.
    m_gate.analyzedKeys() = m_clustersStore.load<QSet<QString>>(suggestions::decodeStringSet).value_or(QSet<QString>());
    // Pruning first keeps expired insights out of the count. The explicit recount also covers a
    // load where nothing expired, since pruneExpiredInsights recounts only after removing
    // something.
    pruneExpiredInsights();
    recountUnseen();
}

Clock& InsightService::clock() const { return m_clock ? *m_clock : Clock::shared(); }

SupabaseService& InsightService::backend() const { return m_backend ? *m_backend : SupabaseService::shared(); }

QDateTime InsightService::now() const { return clock().now(); }

void InsightService::setAnalyzing(bool analyzing) {
    // Signals fire only on a real change, so repeated calls with the same value notify nobody.
    if (analyzing == m_isAnalyzing)
        return;
    m_isAnalyzing = analyzing;
    emit isAnalyzingChanged();
}

void InsightService::setUnseenCount(int count) {
    if (count == m_unseenCount)
        return;
    m_unseenCount = count;
    emit unseenCountChanged();
}

// --- The store

void InsightService::pruneExpiredInsights() {
    // Only unacknowledged insights older than unsavedRetention seconds go; acknowledged ones stay
    // whatever their age.
    const QDateTime cutoff = now().addSecs(-qint64(unsavedRetention));
    const qsizetype removed = m_insights.removeIf(
        [&](const InsightItem& insight) { return !insight.isAcknowledged && insight.createdAt < cutoff; });
    // When nothing expired, no signal is sent and nothing is saved.
    if (removed == 0)
        return;
    emit insightsChanged();
    recountUnseen();
    saveInsights();
}

void InsightService::recountUnseen() {
    // Unseen means not dismissed; acknowledgement plays no part in this count.
    setUnseenCount(int(std::count_if(m_insights.cbegin(), m_insights.cend(), [](const InsightItem& i) { return !i.isDismissed; })));
}

void InsightService::saveInsights() { m_insightsStore.saveInBackground(suggestions::encodeList(m_insights)); }

void InsightService::saveAnalyzedClusters(const QSet<QString>& keys) {
    m_clustersStore.saveInBackground(suggestions::encodeStringSet(keys));
}

void InsightService::saveDismissedTitles(const QSet<QString>& titles) {
    // Said when a card leaves the screen, while the next one moves: the disk's wait stays off the
    // main thread.
    m_dismissedStore.saveInBackground(suggestions::encodeStringSet(titles));
}

void InsightService::recordDismissedToast(const InsightItem& item) {
    // The title set collapses repeats, and the whole set is written each time.
    m_dismissedToastTitles.insert(item.title);
    saveDismissedTitles(m_dismissedToastTitles);
}

// --- Scoring and the prompt

QString InsightService::clusterKey(const QList<TopicNode>& nodes) { return suggestions::clusterKey(nodes); }

NodeWeightBreakdown InsightService::computeNodeWeight(const TopicNode& node, const Inputs& inputs) {
    return NodeWeightScorer::compute(node, inputs, NodeWeightScorer::Windowed::compressed);
}

QList<InsightService::WeightedNode> InsightService::weightedNodes(const QList<TopicNode>& nodes, const Inputs& inputs) {
    return NodeWeightScorer::weightedNodes(nodes, inputs, NodeWeightScorer::Windowed::compressed);
}

void InsightService::sortWeightedNodes(QList<WeightedNode>& nodes) { NodeWeightScorer::sortWeightedNodes(nodes); }

// Visits and time are summed over the node's pages that have an engagement record; pages without
// one add nothing.
QString InsightService::nodeBlock(const TopicNode& node, const NodeWeightBreakdown& b, const EngagementCache& engagement,
                                  const Inputs& inputs) {
    qint64 visits = 0;
    double seconds = 0;
    for (const QString& url : node.urls) {
        if (const auto record = engagement.constFind(url); record != engagement.constEnd()) {
            visits += record->totalVisits;
            seconds += record->totalTimeSecs;
        }
    }
    const auto anyIn = [&](const QSet<QString>& set) {
        return std::any_of(node.urls.cbegin(), node.urls.cend(), [&](const QString& url) { return set.contains(url); });
    };
    QString window;
    // The session window wins over everything else. A node with pages from both the previous day
    // and today reads TODAY, and one with previous-day pages only reads YESTERDAY.
    if (anyIn(inputs.sessionURLs))
        window = QStringLiteral("ACTIVE SESSION");
    else if (anyIn(inputs.prevDayURLs))
        window = anyIn(inputs.sameDayURLs) ? QStringLiteral("TODAY") : QStringLiteral("YESTERDAY");
    else if (anyIn(inputs.sameDayURLs))
        window = QStringLiteral("TODAY");
    else
        window = QStringLiteral("HISTORICAL");

    // The block is kept short: at most 5 connections, 3 titles and 3 addresses per node.
    return QStringLiteral("Topic: ") + node.topic + QStringLiteral(" | Category: ") + node.category +
           QStringLiteral(" | Pages: ") + QString::number(node.urls.size()) + QStringLiteral(" | Window: ") + window +
           QStringLiteral("\nConnected to: ") + node.relatedTopics.mid(0, 5).join(QStringLiteral(", ")) +
           QStringLiteral("\nTitles: ") + PageAddress::titlesWithoutQuery(node.titles.mid(0, 3), node.urls).join(QStringLiteral(" / ")) + QStringLiteral("\nURLs: ") +
           node.urls.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral("\nEngagement: ") + QString::number(visits) +
           QStringLiteral(" total visits, ") + wholeMinutes(seconds) + QStringLiteral(" min total\nLatest visit: ") +
           node.latestVisit.toUTC().toString(Qt::ISODate) + QStringLiteral("\nSignals: windowed=") + oneDecimal(b.windowed) +
           QStringLiteral(" depth=") + oneDecimal(b.depth) + QStringLiteral(" connectivity=") + oneDecimal(b.connectivity) +
           QStringLiteral(" breadth=") + oneDecimal(b.breadth) + QStringLiteral(" velocity=") + oneDecimal(b.velocity) +
           QStringLiteral(" | total=") + oneDecimal(b.total());
}

QStringList InsightService::recentlyDismissedTitles() const {
    // Seven calendar days back in local time.
    const QDateTime cutoff = now().toLocalTime().addDays(-7);
    QStringList dismissed;
    for (const InsightItem& insight : m_insights)
        if (insight.isDismissed && insight.createdAt >= cutoff)
            dismissed.append(insight.title);
    return dismissed;
}

InsightService::Prompt InsightService::buildInsightPrompt(const QList<TopicNode>& nodes, const QList<HistoryEntry>& entries,
                                                          const QList<HistoryEntry>& sessionEntries,
                                                          const Inputs& inputs) const {
    // Fills in the shared tuning, the clock's time and the recently dismissed titles, then defers
    // to the static overload, which has no member state and so can run on a worker.
    return buildInsightPrompt(nodes, entries, sessionEntries, inputs, NotificationTuningConfig::shared().values(), now(),
                              recentlyDismissedTitles());
}

InsightService::Prompt InsightService::buildInsightPrompt(const QList<TopicNode>& nodes, const QList<HistoryEntry>& entries,
                                                          const QList<HistoryEntry>& sessionEntries, const Inputs& inputs,
                                                          const Tuning& tuning, const QDateTime& now,
                                                          const QStringList& dismissedTitles) {
    // Graph nodes, heaviest first.
    QList<WeightedNode> weighted = NodeWeightScorer::weightedNodes(nodes, inputs, NodeWeightScorer::Windowed::compressed, tuning);
    sortWeightedNodes(weighted);
    QStringList blocks;
    // Only the maxPromptNodes heaviest nodes reach the prompt.
    for (qsizetype i = 0; i < weighted.size() && i < maxPromptNodes; ++i)
        blocks.append(nodeBlock(weighted[i].first, weighted[i].second, inputs.engagement, inputs));

    // Session signals.
    const QList<HistoryEntry> session = latestFirst(sessionEntries);
    int switches = 0;
    // Counted between neighbours in recency order: the domains a, a, b, a give 2 switches.
    for (qsizetype i = 1; i < session.size(); ++i)
        if (session[i].domain() != session[i - 1].domain())
            ++switches;
    double dwellSum = 0;
    int dwellCount = 0;
    for (const HistoryEntry& entry : session) {
        // Pages with no recorded dwell are left out of the average: dwell times of 30, 0 and 90
        // average to 60, not 40.
        if (entry.timeOnPage() > 0) {
            dwellSum += entry.timeOnPage();
            ++dwellCount;
        }
    }
    const qint64 averageDwell = dwellCount == 0 ? 0 : qint64(dwellSum / dwellCount);
    QStringList sessionList;
    // Only the ten most recent session pages are listed.
    for (qsizetype i = 0; i < session.size() && i < 10; ++i)
        sessionList.append(PageAddress::titleWithoutQuery(session[i].title(), session[i].url()) + QStringLiteral(" (") + session[i].domain() + QStringLiteral(")"));
    // The chain depth counts every session entry, not only the ten listed, and is returned so that
    // shouldRejectInsight can judge rabbit holes.
    const int chainDepth = int(session.size());
    const QString sessionBlock = QStringLiteral("CURRENT SESSION SIGNALS:\nChain depth (pages visited): ") +
                                 QString::number(chainDepth) + QStringLiteral("\nDomain switches: ") +
                                 QString::number(switches) + QStringLiteral("\nAverage dwell time: ") +
                                 QString::number(averageDwell) +
                                 QStringLiteral(" seconds\nSession URLs (most recent first): ") +
                                 sessionList.join(QStringLiteral(" → "));

    // Seven-day statistics over the recent entries, latest first.
    const QDateTime cutoff = now.toLocalTime().addDays(-7);
    QList<HistoryEntry> recent;
    for (const HistoryEntry& entry : entries)
        if (entry.lastVisitMSecs() >= cutoff.toMSecsSinceEpoch())
            recent.append(entry);
    recent = latestFirst(std::move(recent));

    struct DomainTotal {
        QString domain;
        double time = 0;
        qint64 visits = 0;
    };
    QList<DomainTotal> domains;
    // Maps each domain to its slot in `domains`, so totals accumulate in first-seen order, which
    // is latest first.
    QHash<QString, qsizetype> domainIndex;
    std::array<double, 24> hourMinutes{};
    QStringList frequent;
    for (const HistoryEntry& entry : std::as_const(recent)) {
        auto it = domainIndex.constFind(entry.domain());
        if (it == domainIndex.constEnd()) {
            it = domainIndex.insert(entry.domain(), domains.size());
            domains.append({entry.domain()});
        }
        domains[*it].time += entry.timeOnPage();
        domains[*it].visits += entry.visitCount();
        // A page's whole time is credited, in minutes, to the local hour of its last visit.
        hourMinutes[size_t(entry.lastVisit().toLocalTime().time().hour())] += entry.timeOnPage() / 60.0;
        // Any entry with 5 or more visits qualifies; the first ten in recency order are kept.
        if (entry.visitCount() >= 5 && frequent.size() < 10)
            frequent.append(PageAddress::titleWithoutQuery(entry.title(), entry.url()) + QStringLiteral(" (") + entry.domain() + QStringLiteral(") — ") +
                            QString::number(entry.visitCount()) + QStringLiteral(" visits, ") +
                            wholeMinutes(entry.timeOnPage()) + QStringLiteral(" min"));
    }
    // Stable, so domains with equal time keep their first-seen order.
    std::stable_sort(domains.begin(), domains.end(), [](const DomainTotal& a, const DomainTotal& b) { return a.time > b.time; });
    QStringList domainLines;
    for (qsizetype i = 0; i < domains.size() && i < 15; ++i)
        domainLines.append(domains[i].domain + QStringLiteral(": ") + wholeMinutes(domains[i].time) +
                           QStringLiteral(" min, ") + QString::number(domains[i].visits) + QStringLiteral(" visits"));
    QStringList hours;
    for (int hour = 0; hour < 24; ++hour)
        if (hourMinutes[size_t(hour)] > 1.0)
            hours.append(QString::number(hour) + QStringLiteral(":00 — ") + QString::number(qint64(hourMinutes[size_t(hour)])) +
                         QStringLiteral(" min"));

    QStringList dismissed;
    for (const QString& title : dismissedTitles)
        dismissed.append(QStringLiteral("- ") + title);

    QString text = sessionBlock + QStringLiteral("\n\n---\nKNOWLEDGE GRAPH NODES:\n\n") + blocks.join(QStringLiteral("\n---\n")) +
                   QStringLiteral("\n\n---\nTOP DOMAINS (last 7 days):\n\n") + domainLines.join(QLatin1Char('\n')) +
                   QStringLiteral("\n\n---\nHOURLY ACTIVITY DISTRIBUTION:\n\n") + hours.join(QStringLiteral(", ")) +
                   QStringLiteral("\n\n---\nHIGH-FREQUENCY URLS (5+ visits/day):\n\n") +
                   (frequent.isEmpty() ? QStringLiteral("(none)") : frequent.join(QLatin1Char('\n')));
    // The dismissed section appears only when there is at least one title.
    if (!dismissed.isEmpty())
        text += QStringLiteral("\n\n---\nPreviously dismissed insights (do not re-suggest):\n") + dismissed.join(QLatin1Char('\n'));
    return {text, chainDepth};
}

// --- The answer

bool InsightService::shouldRejectInsight(const AIInsightItem& item, int chainDepth) {
    const qsizetype n = item.sourceTopics.size();
    // Single-topic insights are allowed only for rabbit_hole and deep_focus. A rabbit_hole also
    // needs a chain of at least 6 pages.
    if (n < 2 && item.kind != QLatin1String("rabbit_hole") && item.kind != QLatin1String("deep_focus"))
        return true;
    if (item.kind == QLatin1String("rabbit_hole") && chainDepth < 6)
        return true;
    if (n < 2) {
        const QString title = item.title.toLower();
        // A single-topic insight whose lower-cased title speaks of the present is refused, for
        // example deep_focus titled "Currently deep in Rust".
        for (const char* phrase : {"active now", "current session", "currently", "right now"})
            if (title.contains(QLatin1String(phrase)))
                return true;
    }
    return false;
}

std::optional<QList<InsightItem>> InsightService::parseProxyResponse(const QByteArray& answer, const QList<TopicNode>& nodes,
                                                                     int chainDepth, qint64 threshold) const {
    return parseAnswer(answer, nodes, chainDepth, threshold, now());
}

std::optional<QList<InsightItem>> InsightService::parseAnswer(const QByteArray& answer, const QList<TopicNode>& nodes,
                                                              int chainDepth, qint64 threshold, const QDateTime& created) {
    const std::optional<QJsonDocument> doc = json::parse(answer);
    // The answer must be a JSON array. A nullopt from decodeArray refuses the whole answer, not
    // just one item.
    if (!doc || !doc->isArray())
        return std::nullopt;
    const std::optional<QList<AIInsightItem>> items =
        json::decodeArray<AIInsightItem>(QJsonValue(doc->array()), AIInsightItem::fromJson);
    if (!items)
        return std::nullopt;

    const QHash<QString, QString> nodeIDsByTopic = suggestions::nodeIDsByTopic(nodes);
    QList<InsightItem> candidates;
    for (const AIInsightItem& item : *items) {
        // The prompt asks for at most three; an answer of thousands makes no more than that.
        if (candidates.size() >= maxAnswerItems)
            break;
        // The threshold is compared with the raw score, before it is clamped to 1 to 10 below.
        if (item.score < threshold || shouldRejectInsight(item, chainDepth))
            continue;
        const std::optional<InsightKind> kind = InsightKind::fromRawValue(item.kind);
        // A kind with no matching InsightKind is dropped silently.
        if (!kind)
            continue;
        InsightItem insight;
        insight.id = QUuid::createUuid();
        insight.title = suggestions::capped(item.title, suggestions::maxTitleLength);
        insight.detail = suggestions::capped(item.detail, suggestions::maxDetailLength);
        insight.category = suggestions::capped(item.category, suggestions::maxTitleLength);
        insight.kind = *kind;
        // Scores outside the card's range are clamped: 14 becomes 10 and 0 becomes 1.
        insight.score = std::clamp<qint64>(item.score, 1, 10);
        // The model names topics, which are mapped to the ids of the given nodes through the
        // topic-to-id lookup.
        insight.sourceNodeIDs = suggestions::sourceNodeIDs(suggestions::capped(item.sourceTopics), nodeIDsByTopic);
        insight.sourceURLs = suggestions::sourceAddresses(suggestions::capped(item.sourceURLs), nodes);
        insight.createdAt = created;
        candidates.append(std::move(insight));
    }
    return candidates;
}

QList<InsightItem> InsightService::recentInsights() const {
    // Recent means created in the last seven local days, dismissed or not.
    const QDateTime cutoff = now().toLocalTime().addDays(-7);
    QList<InsightItem> recent;
    for (const InsightItem& insight : m_insights)
        if (insight.createdAt >= cutoff)
            recent.append(insight);
    return recent;
}

QList<InsightItem> InsightService::withoutDuplicates(const QList<InsightItem>& candidates) const {
    // The dismissed toast titles are copied out of the set, in no set order, which the checks
    // below do not depend on.
    return withoutDuplicates(candidates, recentInsights(), QStringList(m_dismissedToastTitles.cbegin(), m_dismissedToastTitles.cend()));
}

QList<InsightItem> InsightService::withoutDuplicates(const QList<InsightItem>& candidates,
                                                     const QList<InsightItem>& recentInsights,
                                                     const QStringList& dismissedTitles) {
    // Each title is prepared once, outside the loop. The pointers stay valid because
    // recentInsights is not changed during the call.
    QList<std::pair<const InsightItem*, TitleSimilarity::Prepared>> recent;
    for (const InsightItem& insight : recentInsights)
        recent.append({&insight, TitleSimilarity::prepare(insight.title)});
    QList<TitleSimilarity::Prepared> dismissed;
    for (const QString& title : dismissedTitles)
        dismissed.append(TitleSimilarity::prepare(title));
    QList<InsightItem> accepted;
    for (const InsightItem& candidate : candidates) {
        const TitleSimilarity::Prepared title = TitleSimilarity::prepare(candidate.title);
        // Dismissed titles are compared by title similarity alone; recent insights also match
        // through isSameObservation. Candidates are not compared with one another.
        if (std::any_of(dismissed.cbegin(), dismissed.cend(),
                        [&](const TitleSimilarity::Prepared& d) { return TitleSimilarity::isDuplicate(d, title); }))
            continue;
        if (std::any_of(recent.cbegin(), recent.cend(), [&](const auto& r) {
                return TitleSimilarity::isDuplicate(r.second, title) || isSameObservation(*r.first, candidate);
            }))
            continue;
        accepted.append(candidate);
    }
    return accepted;
}

QList<InsightItem> InsightService::processAnswer(const QList<InsightItem>& accepted, const QString& key,
                                                 const QList<TopicNode>& nodes, const Inputs& inputs, qint64 threshold) {
    // The finished key is saved even when nothing is accepted, so a cluster that produced no
    // insight still counts as analysed.
    if (m_gate.finish(key))
        setAnalyzing(false);
    saveAnalyzedClusters(m_gate.analyzedKeys());
    if (accepted.isEmpty())
        return {};
    m_insights.append(accepted);
    emit insightsChanged();
    // Added rather than recounted, since every new insight starts undismissed.
    setUnseenCount(m_unseenCount + int(accepted.size()));
    saveInsights();

    // Each source node's weight is recomputed for the log, only when logging is enabled.
    if (NotificationLogManager::isEnabled()) {
        const auto score = [&](const TopicNode& node) { return computeNodeWeight(node, inputs); };
        for (const InsightItem& insight : accepted)
            NotificationLogManager::shared().logInsightNotification(
                insight.title, insight.kind.rawValue(), insight.score,
                suggestions::scoreRows(insight.sourceNodeIDs, nodes, score), m_lastUsedModelName, threshold);
    }
    // Reached only when at least one insight was accepted.
    m_gate.delivered(now());
    return accepted;
}

// --- The run

QCoro::Task<QList<InsightItem>> InsightService::generateInsights(QList<TopicNode> nodes, QList<HistoryEntry> entries,
                                                                 QList<HistoryEntry> sessionEntries,
                                                                 QList<HistoryEntry> sameDayEntries,
                                                                 QList<HistoryEntry> prevDayEntries,
                                                                 QList<HistoryEntry> sevenDayEntries, EngagementCache engagement) {
    // With no nodes, nothing happens, and the gate is not touched.
    if (nodes.isEmpty())
        co_return {};
    // Pruning first keeps the later duplicate checks and unseen count free of expired insights.
    pruneExpiredInsights();
    const QString key = clusterKey(nodes);
    if (!m_gate.admits(key, now()))
        co_return {};
    // The key is started before any wait. Every later path on which the service still exists
    // reaches processAnswer, which finishes the key and clears the analysing flag.
    m_gate.start(key);
    setAnalyzing(true);
    const QPointer<InsightService> self(this);

    // The per-node and per-entry work (windows, weights, statistics, the prompt) runs on a worker
    // with copies of what it reads; the main thread only sends the request and puts the result in
    // place.
    struct Built {
        Inputs inputs;
        Prompt prompt;
    };
    // The tuning, the time and the dismissed titles are read on the main thread, and copies go to
    // the worker.
    const Tuning tuning = NotificationTuningConfig::shared().values();
    QFuture<Built> building = QtConcurrent::run([nodes, entries, sessionEntries, sameDayEntries, prevDayEntries,
                                                    sevenDayEntries, engagement, tuning, when = now(),
                                                    dismissed = recentlyDismissedTitles()] {
        Built b;
        b.inputs = Inputs::fromWindows(sessionEntries, sameDayEntries, prevDayEntries, sevenDayEntries, engagement);
        b.prompt = buildInsightPrompt(nodes, entries, sessionEntries, b.inputs, tuning, when, dismissed);
        return b;
    });
    Built built = co_await building;
    // The future keeps a copy of the inputs: only `built` holds them now, and a worker frees them.
    building = {};
    if (!self)
        co_return {};
    // Records which model answered, through a guarded pointer, in case the service is gone by
    // then.
    std::function<void(const QString&)> modelChosen = [self](const QString& model) {
        if (self)
            self->m_lastUsedModelName = model;
    };
    QCoro::Task<std::optional<QByteArray>> request =
        SuggestionRequest::send(backend(), systemPrompt(), built.prompt.text, 0.3, std::move(modelChosen),
                                kTag + QStringLiteral(" Insight request failed: "));
    const std::optional<QByteArray> answer = co_await std::move(request);
    if (!self)
        co_return {};
    // Read after the answer arrives, so a tuning change made during the request applies to it.
    const qint64 threshold = NotificationTuningConfig::shared().grokScoreThreshold();
    QList<InsightItem> accepted;
    if (answer) {
        // Decoding the answer and comparing it with the stored insights also runs on a worker.
        QFuture<std::optional<QList<InsightItem>>> decoding = QtConcurrent::run(
            [answer = *answer, nodes, chainDepth = built.prompt.chainDepth, threshold, created = now(),
             recent = recentInsights(),
             dismissed = QStringList(m_dismissedToastTitles.cbegin(), m_dismissedToastTitles.cend())]()
                -> std::optional<QList<InsightItem>> {
                std::optional<QList<InsightItem>> candidates = parseAnswer(answer, nodes, chainDepth, threshold, created);
                if (!candidates)
                    return std::nullopt;
                return withoutDuplicates(*candidates, recent, dismissed);
            });
        const auto fresh = co_await decoding;
        if (!self)
            co_return {};
        // An answer that is not a list of insights is logged and leaves nothing accepted;
        // processAnswer still runs.
        if (fresh)
            accepted = *fresh;
        else
            logLine(kTag + QStringLiteral(" Insight answer is not a list of insights"));
    }
    // Also runs when the request failed, so the gate is finished and the analysing flag cleared.
    QList<InsightItem> result = processAnswer(accepted, key, nodes, built.inputs, threshold);
    // The inputs are freed on a worker instead of the main thread.
    releaseOnWorker(std::move(built.inputs));
    co_return result;
}

double InsightService::titleSimilarity(const QString& a, const QString& b) { return TitleSimilarity::similarity(a, b); }

QString InsightService::normalizedTitle(const QString& title) { return TitleSimilarity::normalizedTitle(title); }

// The prompt file is read once, on first use, and kept for the life of the process.
const QString& InsightService::systemPrompt() {
    static const QString prompt = readPrompt(QStringLiteral("insight_system_prompt.txt"));
    return prompt;
}

} // namespace cadrix
