#pragma once

#include "graph/TopicCacheCoding.h"
#include "models/HistoryEntry.h"
#include "models/TopicNode.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

namespace cadrix {

class Clock;
class RecommendationGraphService;

// The state of the Brain tab, without a widget: its own snapshot of the last seven days of history
// (taken again when empty or an hour old), whether the seven-day graph build runs or has finished
// today, the finished graph's nodes taken from the topic service's node cache, and whether the graph
// is shown. Main thread.
class BrainTab : public QObject {
    Q_OBJECT
public:
    // Where the tab reads the build from; empty members read the application's shared services
    // (without `isBuilding`, the tab also follows the graph service's changes of it).
    struct Sources {
        Clock* clock = nullptr;
        // The graph service whose build the tab follows; none for the application's.
        RecommendationGraphService* graph = nullptr;
        std::function<bool()> isBuilding;
        std::function<bool()> hasBuiltToday;
        std::function<NodeCache()> nodeCache;
        // The key of the week that the last build of this run made for the selected browser. When
        // empty: the graph service's, given a graph or the shared node cache; none otherwise.
        std::function<std::optional<QString>()> lastBuildKey;
        // Records that "Show me" was pressed (analytics; nothing in a preview run).
        std::function<void()> captureShowMe;
    };

    BrainTab(QList<HistoryEntry> entries, QString searchQuery, QObject* parent = nullptr);
    BrainTab(QList<HistoryEntry> entries, QString searchQuery, Sources sources, QObject* parent = nullptr);
    ~BrainTab() override;

    // The view came on screen.
    void appear();
    // The history published new entries; while the graph is shown the snapshot may follow.
    void setEntries(QList<HistoryEntry> entries);
    void setSearchQuery(const QString& query);
    // The build started (true) or ended (false).
    void buildingChanged(bool building);
    // "Show me": the graph replaces the placeholder.
    void showMe();

    const QList<HistoryEntry>& entries() const { return m_entries; }
    QString searchQuery() const { return m_searchQuery; }
    const QList<HistoryEntry>& snapshotEntries() const { return m_snapshotEntries; }
    QDateTime lastBuildTime() const { return m_lastBuildTime; }
    bool graphActive() const { return m_graphActive; }
    bool brainReady() const { return m_brainReady; }
    const std::optional<QList<TopicNode>>& brainNodes() const { return m_brainNodes; }
    bool isBuilding() const;

    // The placeholder's count follows the live entries; the header's is the snapshot's.
    int placeholderPageCount() const;
    int headerPageCount() const { return int(m_snapshotEntries.size()); }

    // The entries visited at or after seven calendar days before `now`, in order.
    static QList<HistoryEntry> recentEntries(const QList<HistoryEntry>& entries, const QDateTime& now);
    // The longest node list of the cache; the first met of equally long ones. None when empty.
    static std::optional<QList<TopicNode>> longestNodeList(const NodeCache& cache);
    // The nodes the tab shows of `cache`: the list of the last build's key when one was made in
    // this run; otherwise the list kept for the snapshot's key; otherwise, while no build has
    // finished in this run, the longest list. None when none applies (the graph body then
    // extracts the snapshot itself).
    static std::optional<QList<TopicNode>> weekNodes(const NodeCache& cache, const std::optional<QString>& lastBuildKey,
                                                     const std::optional<QString>& snapshotKey);

signals:
    // Any state above changed.
    void changed();
    // The graph is shown or taken down (a new graph body each time it shows).
    void graphActiveChanged();
    // The snapshot was taken again (changed() follows).
    void snapshotChanged();
    void searchQueryChanged();

private:
    void refreshSnapshotIfNeeded();
    void loadBrainNodes();
    QCoro::Task<void> loadSnapshotNodes(quint64 load, NodeCache cache, std::optional<QString> lastBuildKey);
    void setBrainNodes(std::optional<QList<TopicNode>> nodes);
    void setGraphActive(bool active);

    Sources m_sources;
    QList<HistoryEntry> m_entries;
    QString m_searchQuery;
    QList<HistoryEntry> m_snapshotEntries;
    QDateTime m_lastBuildTime;
    bool m_graphActive = false;
    bool m_brainReady = false;
    std::optional<QList<TopicNode>> m_brainNodes;
    // Numbers the node reads: only the newest one's result is taken.
    quint64 m_nodeLoads = 0;
};

} // namespace cadrix
