#include "graph/RecommendationGraphService.h"

#include "platform/ProcessingStripManager.h"
#include "graph/AITopicService.h"
#include "history/BrowserHistoryService.h"
#include "platform/Clock.h"
#include "platform/FreedMemory.h"
#include "platform/ReleaseOnWorker.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/UserDefaults.h"

#include <QCoroAsyncGenerator>
#include <QCoroFuture>
#include <QtConcurrent>
#include <QMap>

using namespace std::chrono_literals;

namespace cadrix {

RecommendationGraphService& RecommendationGraphService::shared() {
    static RecommendationGraphService* service = new RecommendationGraphService(
        Clock::shared(), AITopicService::shared(), nullptr, GraphBuildHandover::live());
    return *service;
}

RecommendationGraphService::RecommendationGraphService(Clock& clock, AITopicService& topics, SleepWakeMonitor* wakeSource,
                                                       GraphBuildHandover& handover, QObject* parent)
    : QObject(parent), m_clock(clock), m_topics(&topics), m_wakeSource(wakeSource), m_handover(handover) {}

void RecommendationGraphService::setBuilding(bool building) {
    if (m_isBuilding == building)
        return;
    m_isBuilding = building;
    emit isBuildingChanged();
}

// ---- Triggers

void RecommendationGraphService::start(BrowserHistoryService& history) {
    setBuilding(true);
    waitForEntriesThenBuild(QPointer<BrowserHistoryService>(&history));
}

QCoro::Task<void> RecommendationGraphService::waitForEntriesThenBuild(QPointer<BrowserHistoryService> history) {
    QPointer<RecommendationGraphService> self(this);
    Clock& clock = m_clock;
    const auto hasEntries = [&history] { return history && !history->entries().isEmpty(); };
    if (!hasEntries()) {
        for (int sleeps = 0; sleeps < kFirstBuildChecks; ++sleeps) {
            co_await clock.sleep(1s);
            if (!self || hasEntries())
                break;
        }
    }
    const QList<HistoryEntry> entries = history ? history->entries() : QList<HistoryEntry>{};
    const quint64 generation = history ? history->entriesGeneration() : 0;
    if (!self)
        co_return;
    // The recent positions it finds spare the next build the pass over the whole list.
    if (history && !entries.isEmpty())
        co_await build(entries, nullptr, history, generation);
    // A first build that found nothing of the last seven days ends before its stream; the flag must
    // not stay set, or the entry and wake triggers would never build.
    if (self)
        setBuilding(false);
}

void RecommendationGraphService::startEntryPolling(BrowserHistoryService& history) {
    disconnect(m_pollingConnection);
    m_recent.reset();
    QPointer<BrowserHistoryService> weakHistory(&history);
    m_pollingConnection = connect(&history, &BrowserHistoryService::entriesChanged, this, [this, weakHistory] {
        if (!weakHistory)
            return;
        followChange(*weakHistory);
        if (weakHistory->entries().size() > m_lastKnownEntryCount)
            handleEntriesChange(*weakHistory);
    });
}

void RecommendationGraphService::followChange(const BrowserHistoryService& history) {
    const std::shared_ptr<const RecentPositions> known = std::exchange(m_recent, nullptr);
    const std::optional<HistoryEntriesChange>& change = history.lastChange();
    if (!known || !change || known->history != &history || known->generation + 1 != history.entriesGeneration())
        return;
    const QList<HistoryEntry>& entries = history.entries();
    const qsizetype keptEnd = known->listSize - change->removedAtEnd; // old positions kept: [removed, keptEnd)
    if (change->removed > keptEnd ||
        entries.size() != change->inserted + (keptEnd - change->removed) + change->insertedAtEnd)
        return; // a change that does not describe this list
    auto next = std::make_shared<RecentPositions>();
    next->history = &history;
    next->generation = history.entriesGeneration();
    next->listSize = entries.size();
    next->cutoffMSecs = known->cutoffMSecs;
    next->positions.reserve(known->positions.size() + size_t(change->inserted));
    const auto takeIfRecent = [&](qsizetype i) {
        if (entries[i].lastVisitMSecs() >= known->cutoffMSecs)
            next->positions.push_back(i);
    };
    for (qsizetype i = 0; i < change->inserted; ++i)
        takeIfRecent(i);
    for (const qsizetype p : known->positions)
        if (p >= change->removed && p < keptEnd)
            next->positions.push_back(p - change->removed + change->inserted);
    for (qsizetype i = entries.size() - change->insertedAtEnd; i < entries.size(); ++i)
        takeIfRecent(i);
    m_recent = std::move(next);
}

void RecommendationGraphService::handleEntriesChange(BrowserHistoryService& history) {
    if (m_isBuilding)
        return;
    if (UserDefaults::shared().optionalBool(QStringLiteral("pollRecsEnabled")) == false)
        return;
    const QList<HistoryEntry> entries = history.entries();
    m_lastKnownEntryCount = int(entries.size());
    std::shared_ptr<const RecentPositions> known = m_recent;
    if (known && (known->history != &history || known->generation != history.entriesGeneration()))
        known.reset();
    build(entries, std::move(known), &history, history.entriesGeneration());
}

void RecommendationGraphService::observeWakeAndSleep(BrowserHistoryService& history) {
    if (m_wakeObserver)
        return;
    if (!m_wakeSource)
        m_wakeSource = &SleepWakeMonitor::system();
    QPointer<BrowserHistoryService> weakHistory(&history);
    m_wakeObserver = connect(m_wakeSource, &SleepWakeMonitor::didWake, this, [this, weakHistory] { handleWake(weakHistory); });
    m_sleepObserver = connect(m_wakeSource, &SleepWakeMonitor::willSleep, this, [] {});
}

void RecommendationGraphService::handleWake(const QPointer<BrowserHistoryService>& history) {
    if (m_isBuilding || !history || history->entries().isEmpty())
        return;
    build(history->entries(), nullptr, history, history->entriesGeneration());
}

void RecommendationGraphService::rebuildNow() {
    if (!historyServiceRef || historyServiceRef->entries().isEmpty())
        return;
    buildSevenDayGraph(historyServiceRef->entries());
}

// ---- Build date

QString RecommendationGraphService::lastBuiltDateKey(BrowserKind browser) {
    return QStringLiteral("graphLastBuiltDate_") + browser.rawValue();
}

std::optional<QDateTime> RecommendationGraphService::lastBuiltDate() const {
    const std::optional<QString> text =
        UserDefaults::shared().optionalString(lastBuiltDateKey(BrowserKind::selectedBrowser()));
    if (!text)
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(*text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool RecommendationGraphService::hasBuiltToday() const {
    const std::optional<QDateTime> date = lastBuiltDate();
    return date && date->toLocalTime().date() == m_clock.now().toLocalTime().date();
}

std::optional<QString> RecommendationGraphService::lastBuildKey() const {
    const auto found = m_lastBuildKeys.constFind(BrowserKind::selectedBrowser());
    if (found == m_lastBuildKeys.constEnd())
        return std::nullopt;
    return *found;
}

void RecommendationGraphService::markBuiltNow(BrowserKind browser) {
    UserDefaults::shared().setString(lastBuiltDateKey(browser), m_clock.now().toUTC().toString(Qt::ISODate));
    emit changed();
}

// ---- Build

BuildWindows RecommendationGraphService::splitWindows(const QList<HistoryEntry>& recent, const QDateTime& now,
                                                      double sessionWindowMinutes) {
    const QDateTime local = now.toLocalTime();
    const QDateTime sessionStart = local.addMSecs(-qint64(sessionWindowMinutes * 60'000.0));
    const QDateTime todayStart = local.date().startOfDay();
    QDateTime yesterdayStart = local.date().addDays(-1).startOfDay();
    if (!yesterdayStart.isValid())
        yesterdayStart = todayStart;

    const qint64 sessionStartMSecs = sessionStart.toMSecsSinceEpoch();
    const qint64 todayStartMSecs = todayStart.toMSecsSinceEpoch();
    const qint64 yesterdayStartMSecs = yesterdayStart.toMSecsSinceEpoch();
    BuildWindows windows;
    for (const HistoryEntry& entry : recent) {
        const qint64 t = entry.lastVisitMSecs();
        if (t >= sessionStartMSecs)
            windows.session.append(entry);
        if (t >= todayStartMSecs && t < sessionStartMSecs)
            windows.sameDay.append(entry);
        if (t >= yesterdayStartMSecs && t < todayStartMSecs)
            windows.previousDay.append(entry);
        if (t < yesterdayStartMSecs)
            windows.older.append(entry);
    }
    return windows;
}

QList<QList<HistoryEntry>> RecommendationGraphService::dayGroups(const QList<HistoryEntry>& recent) {
    QMap<QDate, QList<HistoryEntry>> byDay;
    // Entries come mostly in time order: each run of one day is placed with one question to the
    // calendar rather than one per entry.
    for (const auto& [first, end] : AITopicService::localDayRuns(recent))
        byDay[recent[first].lastVisit().toLocalTime().date()].append(recent.mid(first, end - first));
    return byDay.values();
}

QCoro::Task<void> RecommendationGraphService::buildSevenDayGraph(QList<HistoryEntry> entries) {
    return build(std::move(entries), nullptr, nullptr, 0);
}

QCoro::Task<void> RecommendationGraphService::build(QList<HistoryEntry> entries, std::shared_ptr<const RecentPositions> known,
                                                    QPointer<BrowserHistoryService> history, quint64 generation) {
    QPointer<RecommendationGraphService> self(this);
    co_await runBuild(std::move(entries), std::move(known), std::move(history), generation);
    // A build's scratch (the week's nodes, the edge request, the suggestions' prompts, the copies
    // its saves write) was freed by pieces on several workers: the allocator's share of it goes
    // back once, when the saves are on disk, if the process has grown much since the last time.
    if (self && self->m_topics)
        self->m_topics->releaseFreedMemoryAfterSaves();
    else
        (void)QtConcurrent::run(releaseFreedMemoryIfGrown);
    if (self)
        emit buildFinished();
}

QCoro::Task<void> RecommendationGraphService::runBuild(QList<HistoryEntry> entries, std::shared_ptr<const RecentPositions> known,
                                                       QPointer<BrowserHistoryService> history, quint64 generation) {
    QPointer<RecommendationGraphService> self(this);
    QPointer<AITopicService> topics = m_topics;
    if (!topics)
        co_return;
    // A build belongs to the browser selected when it starts, whose caches the topic service
    // holds. Once another is chosen it stops at its next step: what it found is that browser's,
    // and it hands nothing over, pre-warms nothing and records no build date.
    const BrowserKind browser = BrowserKind::selectedBrowser();
    const quint64 cacheGeneration = topics->cacheGeneration();
    const auto stillCurrent = [&self, &topics, browser, cacheGeneration] {
        return self && topics && topics->cacheGeneration() == cacheGeneration && topics->cacheBrowser() == browser &&
               BrowserKind::selectedBrowser() == browser;
    };
    const QDateTime now = m_clock.now().toLocalTime();
    QDateTime cutoff = now.addDays(-7);
    if (!cutoff.isValid())
        cutoff = now;
    // One instant for the whole list, compared as a number: a calendar conversion per entry costs
    // seconds on a large history.
    const qint64 cutoffMSecs = cutoff.toMSecsSinceEpoch();

    // The whole history is gone through on a worker, or only the entries known to be recent when
    // the known positions were found for this cut-off or an earlier one.
    if (known && known->cutoffMSecs > cutoffMSecs)
        known.reset();
    using Found = std::pair<QList<HistoryEntry>, std::vector<qsizetype>>;
    auto filtering = QtConcurrent::run([entries = std::move(entries), known = std::move(known), cutoffMSecs] {
        Found found;
        const qsizetype candidates = known ? qsizetype(known->positions.size()) : entries.size();
        if (known) {
            found.first.reserve(candidates);
            found.second.reserve(size_t(candidates));
        }
        const auto take = [&](qsizetype i) {
            if (entries[i].lastVisitMSecs() >= cutoffMSecs) {
                found.first.append(entries[i]);
                found.second.push_back(i);
            }
        };
        if (known)
            for (const qsizetype i : known->positions)
                take(i);
        else
            for (qsizetype i = 0; i < entries.size(); ++i)
                take(i);
        return found;
    });
    Found found = co_await filtering;
    const QList<HistoryEntry> recent = std::move(found.first);
    if (self && history && history->entriesGeneration() == generation) {
        auto positions = std::make_shared<RecentPositions>();
        positions->history = history.data();
        positions->generation = generation;
        positions->listSize = history->entries().size();
        positions->cutoffMSecs = cutoffMSecs;
        positions->positions = std::move(found.second);
        self->m_recent = std::move(positions);
    }
    if (!self || recent.isEmpty() || !stillCurrent())
        co_return;

    ProcessingStripManager& strips = ProcessingStripManager::shared();
    const ProcessingStripManager::Strip strip{kStripId, QStringLiteral("building 7 day brain"), ProcessingStripManager::Tone::indigo,
                                              std::nullopt, {}};
    strips.show(strip);
    // Every extraction of the build saves the caches it changed; each file is written once, when
    // the build ends.
    const AITopicService::SaveHold heldSaves = topics->holdSaves();

    QList<TopicNode> nodes;
    {
        TopicEventStream stream = topics->extractTopics(recent);
        QCORO_FOREACH(const TopicStreamEvent& event, stream) {
            if (event.kind() == TopicStreamEvent::Kind::nodesUpdated)
                nodes = event.nodes();
        }
    }

    strips.hide(kStripId);
    if (!self)
        co_return;
    // The key the week's nodes are kept under, which the Brain tab shows.
    QString key;
    if (stillCurrent())
        key = co_await AITopicService::idKeyOnWorker(recent, AITopicService::promptVersion + QLatin1Char('_'));
    if (!self)
        co_return;
    if (!stillCurrent()) {
        setBuilding(false);
        co_return;
    }
    // The key and the date first: whoever learns that the build ended asks at once whether it ran
    // today, and which graph it made.
    m_lastBuildKeys.insert(browser, key);
    markBuiltNow(browser);
    setBuilding(false);
    if (nodes.isEmpty())
        co_return;

    GraphBuildHandover& handover = m_handover;
    QList<TodoItem> todos;
    QList<InsightItem> insights;
    {
        // A busy week is tens of thousands of entries: they are sorted into the windows on a worker.
        QFuture<BuildWindows> splitting = QtConcurrent::run(splitWindows, recent, now, handover.sessionWindowMinutes());
        BuildWindows windows = co_await splitting;
        if (!stillCurrent())
            co_return;
        // A copy that shares the topic service's cache: it goes before the prewarm below, whose
        // runs add to that cache, which would otherwise be copied whole at the first addition.
        EngagementCache engagement = topics ? topics->engagementCache() : EngagementCache{};
        todos = co_await handover.generateRecommendations(nodes, windows, engagement);
        if (!stillCurrent())
            co_return;
        insights = co_await handover.generateInsights(nodes, recent, windows, std::move(engagement));
        releaseOnWorker(std::move(windows));
        if (!stillCurrent())
            co_return;
    }

    QList<ToastDisplayable> batch;
    for (const TodoItem& todo : todos)
        batch.append(ToastDisplayable(todo));
    for (const InsightItem& insight : insights)
        batch.append(ToastDisplayable(insight));
    if (!batch.isEmpty()) {
        handover.showToasts(
            batch,
            [self](const ToastDisplayable& item) {
                if (self)
                    self->handleToastAdd(item);
            },
            [self](const ToastDisplayable& item) {
                if (self)
                    self->handleToastDismiss(item);
            });
    }

    if (topics) {
        QFuture<QList<QList<HistoryEntry>>> grouping = QtConcurrent::run(dayGroups, recent);
        QList<QList<HistoryEntry>> days = co_await grouping;
        if (stillCurrent())
            co_await topics->prewarmDayCaches(std::move(days));
    }
}

void RecommendationGraphService::handleToastAdd(const ToastDisplayable& item) {
    if (const TodoItem* todo = item.as<TodoItem>()) {
        m_handover.addTodo(*todo);
        m_handover.scheduleReminder(*todo);
    }
}

void RecommendationGraphService::handleToastDismiss(const ToastDisplayable& item) {
    if (const TodoItem* todo = item.as<TodoItem>())
        m_handover.recordDismissedTodo(*todo);
    else if (const InsightItem* insight = item.as<InsightItem>())
        m_handover.recordDismissedInsight(*insight);
}

} // namespace cadrix
