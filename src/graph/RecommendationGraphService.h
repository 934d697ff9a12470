#pragma once

#include "graph/GraphBuildHandover.h"
#include "models/BrowserKind.h"
#include "models/HistoryEntry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

namespace cadrix {

class AITopicService;
class BrowserHistoryService;
class Clock;
class SleepWakeMonitor;

// Decides when the seven-day knowledge graph is built and what happens with it: the first build
// once the history has entries, then a build whenever the history grows, on wake and on Refresh.
// A build extracts the topics of the last seven days, hands nodes, time windows and engagement to
// the to-do and insight generators, shows what they found as one toast batch, pre-warms the
// per-day caches and records the build date for the selected browser. Main thread.
class RecommendationGraphService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBuilding READ isBuilding NOTIFY isBuildingChanged)
public:
    static inline const QString kStripId = QStringLiteral("bg-brain");
    static constexpr int kFirstBuildChecks = 60;

    // The process-wide instance on the system clock, the shared topic service, the machine's
    // sleep and wake, and the application's generators.
    static RecommendationGraphService& shared();

    // `wakeSource` null: the machine's (SleepWakeMonitor::system(), reached on first observe).
    RecommendationGraphService(Clock& clock, AITopicService& topics, SleepWakeMonitor* wakeSource,
                               GraphBuildHandover& handover, QObject* parent = nullptr);

    // Set by the start-up before start(); read by rebuildNow().
    QPointer<BrowserHistoryService> historyServiceRef;

    // True from start() until the first build's stream has finished or the first build gave up.
    bool isBuilding() const { return m_isBuilding; }
    int lastKnownEntryCount() const { return m_lastKnownEntryCount; }

    // Starts the first build: it waits up to 60 seconds for the history to have entries.
    void start(BrowserHistoryService& history);
    // Builds on every wake of the machine; once per service.
    void observeWakeAndSleep(BrowserHistoryService& history);
    // Builds whenever the history publishes more entries than ever before (unless "pollRecsEnabled"
    // is false). A second call replaces the first subscription.
    void startEntryPolling(BrowserHistoryService& history);
    // Builds from the entries the history holds now, if any, even while another build runs.
    void rebuildNow();

    // Whether the selected browser's graph was built on the current calendar day.
    bool hasBuiltToday() const;
    // The selected browser's last build time, when one is recorded and readable.
    std::optional<QDateTime> lastBuiltDate() const;
    static QString lastBuiltDateKey(BrowserKind browser);
    // The extraction key of the week of the last build that finished in this run for the selected
    // browser (the node cache keeps its graph under it); none before one has.
    std::optional<QString> lastBuildKey() const;

    // One build from `entries`; the last seven days of them are used.
    QCoro::Task<void> buildSevenDayGraph(QList<HistoryEntry> entries);

    // The toast buttons: an added to-do is stored and reminded of in an hour; a dismissed to-do or
    // insight is remembered so it is not suggested again.
    void handleToastAdd(const ToastDisplayable& item);
    void handleToastDismiss(const ToastDisplayable& item);

    // The windows of `recent` (order kept) for a build at `now` (local calendar).
    static BuildWindows splitWindows(const QList<HistoryEntry>& recent, const QDateTime& now, double sessionWindowMinutes);
    // `recent` grouped by local day of the last visit, oldest day first, order kept in each day.
    static QList<QList<HistoryEntry>> dayGroups(const QList<HistoryEntry>& recent);

signals:
    void isBuildingChanged();
    // Observers re-read hasBuiltToday(): after a build and after a browser switch.
    void changed();
    // A build has ended, its hand-over and per-day prewarm included (whatever ended it).
    void buildFinished();

private:
    // Where the entries of the last seven days are in a list the history published: the positions
    // (ascending) of its entries visited at or after `cutoffMSecs`. Kept up to date from each
    // published change, so that a build on a grown list goes through the changed entries and the
    // recent ones instead of the whole history.
    struct RecentPositions {
        const BrowserHistoryService* history = nullptr;
        quint64 generation = 0;
        qsizetype listSize = 0;
        qint64 cutoffMSecs = 0;
        std::vector<qsizetype> positions;
    };

    QCoro::Task<void> waitForEntriesThenBuild(QPointer<BrowserHistoryService> history);
    // Moves the recent positions on to the list just published, or forgets them when the change
    // does not tell how (a new list throughout, a list missed).
    void followChange(const BrowserHistoryService& history);
    void handleEntriesChange(BrowserHistoryService& history);
    // One build; `known` (positions in `entries`, null when there are none) spares the pass over
    // the whole list, and with `history` the positions found are kept for its list `generation`.
    QCoro::Task<void> build(QList<HistoryEntry> entries, std::shared_ptr<const RecentPositions> known,
                            QPointer<BrowserHistoryService> history, quint64 generation);
    QCoro::Task<void> runBuild(QList<HistoryEntry> entries, std::shared_ptr<const RecentPositions> known,
                               QPointer<BrowserHistoryService> history, quint64 generation);
    void handleWake(const QPointer<BrowserHistoryService>& history);
    void markBuiltNow(BrowserKind browser);
    void setBuilding(bool building);

    Clock& m_clock;
    QPointer<AITopicService> m_topics;
    SleepWakeMonitor* m_wakeSource;
    GraphBuildHandover& m_handover;

    bool m_isBuilding = false;
    QMetaObject::Connection m_wakeObserver;
    QMetaObject::Connection m_sleepObserver;
    QMetaObject::Connection m_pollingConnection;
    int m_lastKnownEntryCount = 0;
    std::shared_ptr<const RecentPositions> m_recent;
    QHash<BrowserKind, QString> m_lastBuildKeys;
};

} // namespace cadrix
