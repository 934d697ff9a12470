#include "graphviews/BrainTab.h"

#include "backend/PostHogService.h"
#include "graph/AITopicService.h"
#include "graph/RecommendationGraphService.h"
#include "platform/Clock.h"

namespace cadrix {

namespace {
constexpr qint64 kSnapshotLifetimeSeconds = 3600;
} // namespace

BrainTab::BrainTab(QList<HistoryEntry> entries, QString searchQuery, QObject* parent)
    : BrainTab(std::move(entries), std::move(searchQuery), Sources(), parent) {}

BrainTab::BrainTab(QList<HistoryEntry> entries, QString searchQuery, Sources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_entries(std::move(entries)), m_searchQuery(std::move(searchQuery)) {
    if (!m_sources.clock)
        m_sources.clock = &Clock::shared();
    if (!m_sources.isBuilding) {
        RecommendationGraphService& graph = RecommendationGraphService::shared();
        m_sources.isBuilding = [&graph] { return graph.isBuilding(); };
        connect(&graph, &RecommendationGraphService::isBuildingChanged, this, [this, &graph] { buildingChanged(graph.isBuilding()); });
    }
    if (!m_sources.hasBuiltToday)
        m_sources.hasBuiltToday = [] { return RecommendationGraphService::shared().hasBuiltToday(); };
    if (!m_sources.nodeCache) {
        m_sources.nodeCache = [] { return AITopicService::shared().nodeCache(); };
        // Nodes read before the cache files were loaded are read again once they are.
        connect(&AITopicService::shared(), &AITopicService::cachesLoaded, this, [this] {
            if (m_brainReady)
                loadBrainNodes();
        });
    }
    if (!m_sources.topicsUnnamed) {
        m_sources.topicsUnnamed = [] { return AITopicService::shared().topicsUnnamed(); };
        connect(&AITopicService::shared(), &AITopicService::topicsUnnamedChanged, this, &BrainTab::changed);
    }
    if (!m_sources.captureShowMe)
        m_sources.captureShowMe = [] {
            if (!PostHogService::isRunningInPreviews())
                PostHogService::shared().capture(QStringLiteral("brain_show_me_tapped"));
        };
}

bool BrainTab::isBuilding() const { return m_sources.isBuilding(); }

QList<HistoryEntry> BrainTab::recentEntries(const QList<HistoryEntry>& entries, const QDateTime& now) {
    QDateTime cutoff = now.addDays(-7);
    if (!cutoff.isValid())
        cutoff = now;
    QList<HistoryEntry> recent;
    for (const HistoryEntry& entry : entries)
        if (entry.lastVisit() >= cutoff)
            recent.append(entry);
    return recent;
}

int BrainTab::placeholderPageCount() const { return int(recentEntries(m_entries, m_sources.clock->now()).size()); }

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
    emit changed();
}

void BrainTab::loadBrainNodes() {
    m_brainNodes = longestNodeList(m_sources.nodeCache());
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
