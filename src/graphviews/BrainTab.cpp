#include "graphviews/BrainTab.h"

#include "backend/PostHogService.h"
#include "graph/AITopicService.h"
#include "graph/RecommendationGraphService.h"
#include "platform/Clock.h"
#include "platform/ReleaseOnWorker.h"

#include <QPointer>
#include <algorithm>

namespace cadrix {

namespace {
constexpr qint64 kSnapshotLifetimeSeconds = 3600;

// Seven days of the local calendar before `now`, as the graph build counts them: across a change of
// daylight-saving time that is an hour more or less than seven times 24 hours.
qint64 recentCutoffMSecs(const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    const QDateTime cutoff = local.addDays(-7);
    return (cutoff.isValid() ? cutoff : local).toMSecsSinceEpoch();
}

} // namespace

BrainTab::BrainTab(QList<HistoryEntry> entries, QString searchQuery, QObject* parent)
    : BrainTab(std::move(entries), std::move(searchQuery), Sources(), parent) {}

BrainTab::BrainTab(QList<HistoryEntry> entries, QString searchQuery, Sources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_entries(std::move(entries)), m_searchQuery(std::move(searchQuery)) {
    if (!m_sources.clock)
        m_sources.clock = &Clock::shared();
    const auto graph = [this]() -> RecommendationGraphService& {
        return m_sources.graph ? *m_sources.graph : RecommendationGraphService::shared();
    };
    if (!m_sources.isBuilding) {
        RecommendationGraphService* service = &graph();
        m_sources.isBuilding = [service] { return service->isBuilding(); };
        connect(service, &RecommendationGraphService::isBuildingChanged, this, [this, service] { buildingChanged(service->isBuilding()); });
    }
    if (!m_sources.hasBuiltToday) {
        RecommendationGraphService* service = &graph();
        m_sources.hasBuiltToday = [service] { return service->hasBuiltToday(); };
    }
    if (!m_sources.lastBuildKey) {
        if (m_sources.graph || !m_sources.nodeCache) {
            RecommendationGraphService* service = &graph();
            m_sources.lastBuildKey = [service] { return service->lastBuildKey(); };
            // A later build of the day makes another week: "Show me" offers that one.
            connect(service, &RecommendationGraphService::changed, this, [this] {
                if (m_brainReady && !m_graphActive)
                    loadBrainNodes();
            });
        } else {
            m_sources.lastBuildKey = [] { return std::optional<QString>(); };
        }
    }
    if (!m_sources.nodeCache) {
        m_sources.nodeCache = [] { return AITopicService::shared().nodeCache(); };
        // Nodes read before the cache files were loaded are read again once they are.
        connect(&AITopicService::shared(), &AITopicService::cachesLoaded, this, [this] {
            if (m_brainReady)
                loadBrainNodes();
        });
    }
    if (!m_sources.captureShowMe)
        m_sources.captureShowMe = [] {
            if (!PostHogService::isRunningInPreviews())
                PostHogService::shared().capture(QStringLiteral("brain_show_me_tapped"));
        };
}

BrainTab::~BrainTab() {
    // A busy week is tens of thousands of entries: whichever list holds them last lets them go on a
    // worker.
    releaseOnWorker(std::move(m_entries));
    releaseOnWorker(std::move(m_snapshotEntries));
    releaseOnWorker(std::move(m_brainNodes));
}

bool BrainTab::isBuilding() const { return m_sources.isBuilding(); }

QList<HistoryEntry> BrainTab::recentEntries(const QList<HistoryEntry>& entries, const QDateTime& now) {
    const qint64 cutoffMSecs = recentCutoffMSecs(now);
    const auto isRecent = [cutoffMSecs](const HistoryEntry& entry) { return entry.lastVisitMSecs() >= cutoffMSecs; };
    // Counted first: a history whose entries all lie in the week is shared, not copied entry by entry.
    const qsizetype count = std::count_if(entries.cbegin(), entries.cend(), isRecent);
    if (count == entries.size())
        return entries;
    QList<HistoryEntry> recent;
    recent.reserve(count);
    std::copy_if(entries.cbegin(), entries.cend(), std::back_inserter(recent), isRecent);
    return recent;
}

int BrainTab::placeholderPageCount() const {
    // Counted where they lie: a busy week is tens of thousands of entries, counted at every change.
    const qint64 cutoffMSecs = recentCutoffMSecs(m_sources.clock->now());
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                             [cutoffMSecs](const HistoryEntry& entry) { return entry.lastVisitMSecs() >= cutoffMSecs; }));
}

std::optional<QList<TopicNode>> BrainTab::longestNodeList(const NodeCache& cache) {
    std::optional<QList<TopicNode>> longest;
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it)
        if (!longest || it->size() > longest->size())
            longest = *it;
    return longest;
}

void BrainTab::refreshSnapshotIfNeeded() {
    const QDateTime now = m_sources.clock->now();
    if (!m_snapshotEntries.isEmpty() && m_lastBuildTime.isValid() && m_lastBuildTime.secsTo(now) < kSnapshotLifetimeSeconds)
        return;
    m_snapshotEntries = recentEntries(m_entries, now);
    m_lastBuildTime = now;
    emit snapshotChanged();
    emit changed();
}

std::optional<QList<TopicNode>> BrainTab::weekNodes(const NodeCache& cache, const std::optional<QString>& lastBuildKey,
                                                    const std::optional<QString>& snapshotKey) {
    for (const std::optional<QString>& key : {lastBuildKey, snapshotKey})
        if (key)
            if (const auto found = cache.constFind(*key); found != cache.constEnd())
                return *found;
    // An older week may be as long as the current one or longer: the longest list stands in only
    // until a build of this run has told which one is current.
    if (lastBuildKey)
        return std::nullopt;
    return longestNodeList(cache);
}

void BrainTab::loadBrainNodes() {
    const quint64 load = ++m_nodeLoads;
    NodeCache cache = m_sources.nodeCache();
    const std::optional<QString> built = m_sources.lastBuildKey();
    if (built && cache.contains(*built)) {
        setBrainNodes(weekNodes(cache, built, std::nullopt));
        return;
    }
    loadSnapshotNodes(load, std::move(cache), built);
}

QCoro::Task<void> BrainTab::loadSnapshotNodes(quint64 load, NodeCache cache, std::optional<QString> lastBuildKey) {
    QPointer<BrainTab> self(this);
    std::optional<QString> snapshotKey;
    // The key sorts the ids of a week of history: on a worker.
    if (!m_snapshotEntries.isEmpty())
        snapshotKey = co_await AITopicService::idKeyOnWorker(m_snapshotEntries, AITopicService::promptVersion + QLatin1Char('_'));
    if (!self || load != m_nodeLoads)
        co_return;
    setBrainNodes(weekNodes(cache, lastBuildKey, snapshotKey));
}

void BrainTab::setBrainNodes(std::optional<QList<TopicNode>> nodes) {
    releaseOnWorker(std::exchange(m_brainNodes, std::move(nodes)));
    m_brainReady = true;
    emit changed();
}

void BrainTab::setGraphActive(bool active) {
    if (active == m_graphActive)
        return;
    m_graphActive = active;
    emit graphActiveChanged();
    emit changed();
}

void BrainTab::appear() {
    const bool building = isBuilding();
    if (m_sources.hasBuiltToday() && !building && !m_graphActive) {
        refreshSnapshotIfNeeded();
        loadBrainNodes();
    } else if (building && !m_graphActive) {
        refreshSnapshotIfNeeded();
        setGraphActive(true);
    }
}

void BrainTab::buildingChanged(bool building) {
    emit changed();
    if (building || !m_sources.hasBuiltToday())
        return;
    refreshSnapshotIfNeeded();
    setGraphActive(false);
    loadBrainNodes();
}

void BrainTab::setEntries(QList<HistoryEntry> entries) {
    m_entries = std::move(entries);
    if (m_graphActive)
        refreshSnapshotIfNeeded();
    emit changed();
}

void BrainTab::setSearchQuery(const QString& query) {
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    emit searchQueryChanged();
}

void BrainTab::showMe() {
    setGraphActive(true);
    m_sources.captureShowMe();
}

} // namespace cadrix
