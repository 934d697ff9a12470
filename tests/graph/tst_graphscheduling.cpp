#include "FakeHistoryLoads.h"
#include "RenameWatch.h"
#include "TestSupportFolder.h"
#include "TopicGraphTesting.h"
#include "platform/Log.h"
#include "platform/ProcessingStripManager.h"
#include "graph/AITopicService.h"
#include "graph/RecommendationGraphService.h"
#include "history/BrowserHistoryService.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;
using test::makeEntry;
using test::testVisit;

namespace {

const QString kChromeKey = "graphLastBuiltDate_chrome";

// Records what a build hands over, in order; the to-do generator can be made to take its time.
class RecordingHandover final : public GraphBuildHandover {
public:
    explicit RecordingHandover(test::TestClock& clock) : m_clock(clock) {}

    QStringList calls;
    QList<TodoItem> todos;
    QList<InsightItem> insights;
    std::chrono::milliseconds todoDelay{0};
    double minutes = 30.0;

    BuildWindows windows;
    QList<HistoryEntry> recent;
    EngagementCache engagement;
    QList<ToastDisplayable> batch;
    ToastHandler onAdd;
    ToastHandler onDismiss;

    int builds() const { return int(calls.count("todos")); }

    double sessionWindowMinutes() override { return minutes; }
    QCoro::Task<QList<TodoItem>> generateRecommendations(QList<TopicNode> nodes, BuildWindows w, EngagementCache e) override {
        calls << (nodes.isEmpty() ? "todos without nodes" : "todos");
        windows = w;
        engagement = e;
        if (todoDelay > 0ms)
            co_await m_clock.sleep(todoDelay);
        calls << "todos done";
        co_return todos;
    }
    QCoro::Task<QList<InsightItem>> generateInsights(QList<TopicNode>, QList<HistoryEntry> r, BuildWindows, EngagementCache) override {
        calls << "insights";
        recent = r;
        co_return insights;
    }
    void showToasts(QList<ToastDisplayable> items, ToastHandler add, ToastHandler dismiss) override {
        QStringList titles;
        for (const ToastDisplayable& item : items)
            titles << item.title();
        calls << "toasts:" + titles.join('|');
        batch = items;
        onAdd = std::move(add);
        onDismiss = std::move(dismiss);
    }
    void addTodo(const TodoItem& item) override { calls << "add:" + item.title; }
    void scheduleReminder(const TodoItem& item) override { calls << "remind:" + item.title; }
    void recordDismissedTodo(const TodoItem& item) override { calls << "dismissTodo:" + item.title; }
    void recordDismissedInsight(const InsightItem& item) override { calls << "dismissInsight:" + item.title; }

private:
    test::TestClock& m_clock;
};

struct Fixture {
    test::TestSupportFolder folder;
    test::TopicGraphBackend stand;
    AITopicService topics;
    SleepWakeMonitor wake;
    RecordingHandover handover{stand.clock};
    test::FakeHistoryLoads loads;
    BrowserHistoryService history{loads.loader(), stand.clock};
    RecommendationGraphService graph{stand.clock, topics, &wake, handover};

    ~Fixture() {
        // Let a build's last steps (the day cache pre-warm) end before the topic service goes.
        QTRY_COMPARE(stand.model.inFlight(), 0);
        QTest::qWait(20);
        topics.waitForSaves();
    }
    // The history publishes these entries, as after a reload.
    void publish(const QList<HistoryEntry>& entries) {
        history.reloadEntries();
        loads.succeed(loads.started() - 1, entries);
    }
    // The history publishes these entries as a reload that read only the changed days.
    void publishChange(const QList<HistoryEntry>& entries, HistoryEntriesChange change) {
        history.reloadEntries();
        HistoryReadResult result;
        result.entries = entries;
        result.change = std::move(change);
        loads.finish(loads.started() - 1, result);
    }
    // The entries of the last seven days, as a pass over the whole list finds them.
    QList<HistoryEntry> recentOf(const QList<HistoryEntry>& entries) const {
        const qint64 cutoff = stand.clock.now().toLocalTime().addDays(-7).toMSecsSinceEpoch();
        QList<HistoryEntry> recent;
        for (const HistoryEntry& entry : entries)
            if (entry.lastVisitMSecs() >= cutoff)
                recent.append(entry);
        return recent;
    }
    void advanceSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            stand.clock.advance(1s);
            QCoreApplication::processEvents();
        }
    }
    qsizetype modelRequests() const { return stand.model.requests().size(); }
};

// `count` pages of one day (the fixed test week's day 0), each its own topic.
QList<HistoryEntry> dayPages(int count) {
    static const QStringList titles{"Rust Lang", "Go Lang", "Zig Lang", "Nim Lang", "Odin Lang"};
    QList<HistoryEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append(makeEntry(QString("https://site%1.com/p").arg(i), titles.at(i), testVisit(0, i)));
    return entries;
}

QDateTime local(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 1, day), QTime(hour, minute)); }

// A page of its own name.
HistoryEntry entry(const QString& name, const QDateTime& visit) { return makeEntry("https://" + name + ".com/", name, visit); }

QStringList titles(const QList<HistoryEntry>& entries) {
    QStringList out;
    for (const HistoryEntry& entry : entries)
        out << entry.title();
    return out;
}

TodoItem todo(const QString& title) {
    TodoItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    return item;
}

InsightItem insight(const QString& title) {
    InsightItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    return item;
}

} // namespace

class TestGraphScheduling : public QObject {
    Q_OBJECT
private slots:
    void init() {
        UserDefaults::useTestStore();
        ProcessingStripManager::shared().remove(RecommendationGraphService::kStripId);
    }

    void firstBuildWaitsForEntries() {
        Fixture f;
        QSignalSpy building(&f.graph, &RecommendationGraphService::isBuildingChanged);
        f.graph.start(f.history);
        f.graph.startEntryPolling(f.history);
        QVERIFY(f.graph.isBuilding());
        QCOMPARE(f.stand.clock.pendingSleeps(), 1);

        f.advanceSeconds(3);
        QVERIFY(f.graph.isBuilding());
        QCOMPARE(f.stand.clock.pendingSleeps(), 1);

        // Entries arrive between two checks: the entry trigger stays quiet while the first build is pending.
        f.publish(dayPages(3));
        QCoreApplication::processEvents();
        QCOMPARE(f.handover.builds(), 0);
        QCOMPARE(f.modelRequests(), 0);
        QCOMPARE(f.graph.lastKnownEntryCount(), 0);

        // The next check builds.
        f.advanceSeconds(1);
        QTRY_COMPARE(f.handover.builds(), 1);
        QVERIFY(!f.graph.isBuilding());
        QCOMPARE(building.count(), 2);
        QCOMPARE(f.stand.clock.pendingSleeps(), 0);
        QCOMPARE(UserDefaults::shared().optionalString(kChromeKey), std::optional<QString>("2026-01-15T12:00:04Z"));

        // Any count above the last one seen (still 0) builds now, even a smaller list.
        f.publish(dayPages(1));
        QTRY_COMPARE(f.handover.builds(), 2);
        QCOMPARE(f.graph.lastKnownEntryCount(), 1);
    }

    void firstBuildWithEntriesAtStartSleepsNot() {
        Fixture f;
        f.publish(dayPages(2));
        f.graph.start(f.history);
        QCOMPARE(f.stand.clock.pendingSleeps(), 0);
        QTRY_COMPARE(f.handover.builds(), 1);
        QVERIFY(!f.graph.isBuilding());
    }

    void firstBuildGivesUpAfterSixtyChecks() {
        Fixture f;
        f.graph.start(f.history);
        f.graph.startEntryPolling(f.history);
        f.advanceSeconds(59);
        QVERIFY(f.graph.isBuilding());
        QCOMPARE(f.stand.clock.pendingSleeps(), 1);

        f.advanceSeconds(1);
        QVERIFY(!f.graph.isBuilding());
        QCOMPARE(f.stand.clock.pendingSleeps(), 0);
        QCOMPARE(f.modelRequests(), 0);
        QVERIFY(!UserDefaults::shared().contains(kChromeKey));
        QVERIFY(ProcessingStripManager::shared().strips().isEmpty());

        // From now on the other triggers take over.
        f.publish(dayPages(1));
        QTRY_COMPARE(f.handover.builds(), 1);
    }

    void firstBuildOfOnlyOldEntriesLeavesTheOtherTriggersFree() {
        Fixture f;
        f.publish({makeEntry("https://a.com/", "Old", QDateTime(QDate(2025, 12, 1), QTime(9, 0), Qt::UTC))});
        f.graph.start(f.history);
        f.graph.startEntryPolling(f.history);
        // The seven-day filter runs on a worker: the build ends as soon as it comes back empty.
        QTRY_VERIFY(!f.graph.isBuilding());
        QCOMPARE(f.modelRequests(), 0);

        f.publish(dayPages(2));
        QTRY_COMPARE(f.handover.builds(), 1);
    }

    void buildsOnEntryGrowth_data() {
        QTest::addColumn<int>("pollRecsEnabled"); // -1: absent
        QTest::addColumn<int>("builds");
        QTest::newRow("absent") << -1 << 2;
        QTest::newRow("true") << 1 << 2;
        QTest::newRow("false") << 0 << 0;
    }
    void buildsOnEntryGrowth() {
        QFETCH(int, pollRecsEnabled);
        QFETCH(int, builds);
        Fixture f;
        if (pollRecsEnabled >= 0)
            UserDefaults::shared().setBool("pollRecsEnabled", pollRecsEnabled == 1);
        f.graph.startEntryPolling(f.history);
        f.graph.startEntryPolling(f.history); // replaces the first subscription

        f.publish(dayPages(2));
        f.publish(dayPages(1)); // shrinks (another browser): quiet
        f.publish(dayPages(2)); // back to the old count, not beyond it: quiet
        f.publish(dayPages(3));
        QTest::qWait(50);
        QTRY_COMPARE(f.handover.builds(), builds);
        QCOMPARE(f.graph.lastKnownEntryCount(), builds ? 3 : 0);
    }

    void buildsOnWake() {
        Fixture f;
        UserDefaults::shared().setBool("pollRecsEnabled", false); // wake does not ask
        f.graph.observeWakeAndSleep(f.history);
        f.graph.observeWakeAndSleep(f.history); // registers once

        emit f.wake.didWake(); // no entries yet
        f.graph.start(f.history);
        f.publish(dayPages(2));
        emit f.wake.didWake(); // the first build is pending
        emit f.wake.willSleep();
        QCoreApplication::processEvents();
        QCOMPARE(f.handover.builds(), 0);

        f.advanceSeconds(1);
        QTRY_COMPARE(f.handover.builds(), 1);
        emit f.wake.didWake();
        QTRY_COMPARE(f.handover.builds(), 2);
        QCOMPARE(f.graph.lastKnownEntryCount(), 0);

        // Refresh builds too, and not without a history.
        f.graph.rebuildNow();
        QCoreApplication::processEvents();
        QCOMPARE(f.handover.builds(), 2);
        f.graph.historyServiceRef = &f.history;
        f.graph.rebuildNow();
        QTRY_COMPARE(f.handover.builds(), 3);
    }

    void stripShownWhileExtracting() {
        Fixture f;
        ProcessingStripManager& strips = ProcessingStripManager::shared();
        f.stand.model.setHoldAnswers(true);
        QCoro::Task<void> build = f.graph.buildSevenDayGraph(dayPages(2));
        QTRY_COMPARE(f.stand.model.heldRequests().size(), 1);
        QCOMPARE(strips.strips().size(), 1);
        const ProcessingStripManager::Strip strip = strips.strips().first();
        QCOMPARE(strip.id, QString("bg-brain"));
        QCOMPARE(strip.message, QString("building 7 day brain"));
        QCOMPARE(strip.tone, ProcessingStripManager::Tone::indigo);
        QVERIFY(!strip.hasButton());

        f.stand.model.setHoldAnswers(false);
        f.stand.model.releaseAll();
        QCoro::waitFor(std::move(build));
        QVERIFY(strips.strips().isEmpty());
        QCOMPARE(f.handover.builds(), 1);
    }

    void streamWithoutNodesStillEndsTheBuild() {
        Fixture f;
        QSignalSpy changed(&f.graph, &RecommendationGraphService::changed);
        f.stand.model.setHoldAnswers(true);
        f.graph.start(f.history);
        f.publish(dayPages(2));
        f.advanceSeconds(1);
        QTRY_COMPARE(f.stand.model.heldRequests().size(), 1);
        QVERIFY(f.graph.isBuilding());
        QCOMPARE(ProcessingStripManager::shared().strips().size(), 1);

        // A browser switch ends the running extraction's stream without any nodes; the build
        // stops there without recording a date.
        f.topics.reloadForBrowser(BrowserKind::firefox);
        QTRY_VERIFY(!f.graph.isBuilding());
        QVERIFY(ProcessingStripManager::shared().strips().isEmpty());
        QVERIFY(!UserDefaults::shared().contains(kChromeKey));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.handover.calls, QStringList());
        f.stand.model.setHoldAnswers(false);
        f.stand.model.releaseAll();
    }

    // A build after a reload that read only the changed days looks at the changed entries and the
    // recent ones it knew, and hands over what a pass over the whole list finds: new entries at the
    // front, retitled ones, the oldest day read again, a cut-off that moved on, and publishes
    // in between that build nothing.
    void aBuildOnAPublishedChangeFindsWhatTheWholeListHolds() {
        Fixture f;
        f.stand.clock.setWallTime(local(15, 12));
        f.graph.startEntryPolling(f.history);

        QList<HistoryEntry> entries{entry("a", local(15, 11)), entry("b", local(14, 9)), entry("c", local(10, 9)),
                                    entry("d", local(8, 13)), entry("e", local(3, 9)), entry("f", local(1, 9))};
        f.publish(entries);
        QTRY_COMPARE(f.handover.builds(), 1);
        QCOMPARE(f.handover.recent, f.recentOf(f.history.entries()));

        // A new entry before today's, which was read again; yesterday's entry got another title.
        entries = QList<HistoryEntry>{entry("n", local(15, 11, 30)), entry("a", local(15, 11, 10))} + entries.sliced(1);
        entries[2] = entry("b", local(14, 9));
        entries[2] = HistoryEntry::withPage(entries[2], makeEntry("https://b.com/", "B again", local(14, 9)).page());
        f.publishChange(entries, {1, 2, {2}});
        QTRY_COMPARE(f.handover.builds(), 2);
        QCOMPARE(f.handover.recent, f.recentOf(f.history.entries()));
        QCOMPARE(f.handover.recent[2].title(), QString("B again"));

        // A publish that builds nothing (no more entries than before): the oldest day left.
        entries.removeLast();
        f.publishChange(entries, {0, 0, {}, 1, 0});
        QCoreApplication::processEvents();
        QCOMPARE(f.handover.builds(), 2);

        // Two days on: the cut-off passes entries that were recent; the oldest day read again.
        f.stand.clock.setWallTime(local(17, 12));
        entries = QList<HistoryEntry>{entry("p", local(17, 8)), entry("q", local(16, 20))} + entries;
        entries.last() = entry("e", local(3, 10));
        f.publishChange(entries, {0, 2, {}, 1, 1});
        QTRY_COMPARE(f.handover.builds(), 3);
        QCOMPARE(f.handover.recent, f.recentOf(f.history.entries()));
        QCOMPARE(titles(f.handover.recent), QStringList({"p", "q", "n", "a", "B again"}));

        // A whole new list (a full read) is gone through whole, and the next change builds on that.
        entries.prepend(entry("r", local(17, 9)));
        f.publish(entries);
        QTRY_COMPARE(f.handover.builds(), 4);
        QCOMPARE(f.handover.recent, f.recentOf(f.history.entries()));
        entries.prepend(entry("s", local(17, 10)));
        f.publishChange(entries, {0, 1, {}});
        QTRY_COMPARE(f.handover.builds(), 5);
        QCOMPARE(f.handover.recent, f.recentOf(f.history.entries()));
    }

    // The first build, at start and on wake, keeps where the recent entries are: the next build,
    // on a published change, hands over what the whole list holds.
    void theBuildsAfterTheFirstAndAfterAWakeFindWhatTheWholeListHolds() {
        Fixture f;
        f.stand.clock.setWallTime(local(15, 12));
        QList<HistoryEntry> entries{entry("a", local(15, 11)), entry("b", local(14, 9)), entry("c", local(10, 9)),
                                    entry("d", local(8, 13)), entry("e", local(3, 9)), entry("f", local(1, 9))};
        f.publish(entries);
        f.graph.start(f.history);
        f.graph.observeWakeAndSleep(f.history);
        f.graph.startEntryPolling(f.history);
        QTRY_COMPARE(f.handover.builds(), 1);

        // A new entry at the front, and one of the whole days read again with another entry.
        entries = QList<HistoryEntry>{entry("n", local(15, 11, 30))} + entries;
        entries.insert(3, entry("g", local(14, 8)));
        f.publishChange(entries, {2, 4, {}});
        QTRY_COMPARE(f.handover.builds(), 2);
        QCOMPARE(f.handover.recent, f.recentOf(f.history.entries()));
        QCOMPARE(titles(f.handover.recent), QStringList({"n", "a", "b", "g", "c", "d"}));

        // A wake two days on builds from the whole list, then a change builds on what it found.
        f.stand.clock.setWallTime(local(17, 12));
        emit f.wake.didWake();
        QTRY_COMPARE(f.handover.builds(), 3);
        QCOMPARE(titles(f.handover.recent), QStringList({"n", "a", "b", "g"}));
        entries.prepend(entry("p", local(17, 8)));
        f.publishChange(entries, {0, 1, {}});
        QTRY_COMPARE(f.handover.builds(), 4);
        QCOMPARE(f.handover.recent, f.recentOf(f.history.entries()));
        QCOMPARE(titles(f.handover.recent), QStringList({"p", "n", "a", "b", "g"}));
    }

    void entriesOlderThanSevenDaysBuildNothing() {
        Fixture f;
        QSignalSpy stripChanges(&ProcessingStripManager::shared(), &ProcessingStripManager::stripsChanged);
        // Now is 2026-01-15 12:00 UTC; seven days back is the 8th.
        const QList<HistoryEntry> old{makeEntry("https://a.com/", "Old", QDateTime(QDate(2026, 1, 8), QTime(11, 0), Qt::UTC))};
        QCoro::waitFor(f.graph.buildSevenDayGraph(old));
        QCOMPARE(stripChanges.count(), 0);
        QCOMPARE(f.modelRequests(), 0);
        QVERIFY(!UserDefaults::shared().contains(kChromeKey));

        // One entry at the cut-off itself counts.
        QCoro::waitFor(f.graph.buildSevenDayGraph({makeEntry("https://a.com/", "Edge", QDateTime(QDate(2026, 1, 8), QTime(12, 0), Qt::UTC))}));
        QCOMPARE(f.handover.builds(), 1);
    }

    void handsOverToTheGeneratorsInOrder() {
        Fixture f;
        f.stand.clock.setWallTime(local(15, 15));
        f.handover.todos = {todo("T1"), todo("T2")};
        f.handover.insights = {insight("I1")};
        f.handover.todoDelay = 5s;
        const QList<HistoryEntry> entries{
            makeEntry("https://a.com/1", "Session", local(15, 14, 40), 3, 90),
            makeEntry("https://b.com/1", "Morning", local(15, 9)),
            makeEntry("https://c.com/1", "Yesterday", local(14, 20)),
            makeEntry("https://d.com/1", "Monday", local(12, 10)),
            makeEntry("https://e.com/1", "Too old", local(7, 10)),
        };

        QCoro::Task<void> build = f.graph.buildSevenDayGraph(entries);
        QTRY_COMPARE(f.handover.calls, QStringList{"todos"});
        QCOMPARE(titles(f.handover.windows.session), QStringList{"Session"});
        QCOMPARE(titles(f.handover.windows.sameDay), QStringList{"Morning"});
        QCOMPARE(titles(f.handover.windows.previousDay), QStringList{"Yesterday"});
        QCOMPARE(titles(f.handover.windows.older), QStringList{"Monday"});
        QCOMPARE(f.handover.engagement, f.topics.engagementCache());
        QCOMPARE(f.handover.engagement.value("https://a.com/1"), (EngagementRecord{3, 90}));

        // The insights wait for the to-dos.
        QTest::qWait(20);
        QCOMPARE(f.handover.calls, QStringList{"todos"});
        f.stand.clock.advance(5s);
        QCoro::waitFor(std::move(build));
        QCOMPARE(f.handover.calls, QStringList({"todos", "todos done", "insights", "toasts:T1|T2|I1"}));
        QCOMPARE(titles(f.handover.recent), QStringList({"Session", "Morning", "Yesterday", "Monday"}));

        // Every day of the week was pre-warmed.
        for (const QList<HistoryEntry>& day : RecommendationGraphService::dayGroups(f.handover.recent))
            QVERIFY(f.topics.nodeCache().contains(AITopicService::extractionKey(day)));

        f.handover.calls.clear();
        f.handover.onAdd(f.handover.batch[1]);
        f.handover.onAdd(f.handover.batch[2]); // an insight cannot be added
        f.handover.onDismiss(f.handover.batch[2]);
        f.handover.onDismiss(f.handover.batch[0]);
        QCOMPARE(f.handover.calls, QStringList({"add:T2", "remind:T2", "dismissInsight:I1", "dismissTodo:T1"}));
    }

    // A build extracts the week and then each of the eight calendar days it touches. One new page
    // today changes the week and today only: every later build finds the other seven days in the
    // node cache, however many builds came before, and writes each cache file once.
    void laterBuildsFindTheUnchangedDaysAndWriteEachFileOnce() {
        Fixture f;
        f.stand.clock.setWallTime(local(15, 15));
        QList<HistoryEntry> entries;
        for (int day = 8; day <= 15; ++day)
            for (int page = 0; page < 2; ++page)
                entries.append(makeEntry(QString("https://day%1.example/%2").arg(day).arg(page), QString("Day%1 Subject%2").arg(day).arg(page),
                                         local(day, (day == 8 ? 16 : 10) + page))); // the 8th: after the cut-off
        test::RenameWatch writes(f.folder.path());
        const QStringList files{"url_topic_cache_v12.json", "edge_cache_v12.json", "engagement_cache_chrome_v12.json",
                                "topic_cache_chrome_v12.json"};
        for (int build = 0; build < 7; ++build) {
            if (build > 0)
                entries.append(makeEntry(QString("https://new.example/%1").arg(build), QString("New%1 Subject").arg(build),
                                         local(15, 12, build)));
            writes.reset();
            LogCapture log;
            QCoro::waitFor(f.graph.buildSevenDayGraph(entries));
            f.topics.waitForSaves();
            writes.settle();
            const QStringList hits = log.lines().filter("Node cache hit");
            QVERIFY2(hits.size() == (build == 0 ? 0 : 7), qPrintable(QString("build %1: %2 hits").arg(build).arg(hits.size())));
            const QHash<QString, int> written = writes.counts();
            // The edge cache is written when its relations changed (a new topic the model relates to
            // nothing leaves it as it was); the other files change in every build.
            for (const QString& file : files) {
                const bool once = file.startsWith("edge") ? written.value(file) <= 1 : written.value(file) == 1;
                QVERIFY2(once, qPrintable(QString("build %1, %2: %3 writes").arg(build).arg(file).arg(written.value(file))));
            }
            QVERIFY(written.size() <= files.size());
        }
        QCOMPARE(f.topics.nodeCache().size(), AITopicService::maxRecentNodeCacheKeys);
    }

    void nothingToShowShowsNoToasts() {
        Fixture f;
        QCoro::waitFor(f.graph.buildSevenDayGraph(dayPages(2)));
        QCOMPARE(f.handover.calls, QStringList({"todos", "todos done", "insights"}));
    }

    void splitWindows_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<double>("minutes");
        QTest::addColumn<QStringList>("session");
        QTest::addColumn<QStringList>("sameDay");
        QTest::addColumn<QStringList>("previousDay");
        QTest::addColumn<QStringList>("older");
        QTest::newRow("30 minutes at 15:00") << local(15, 15) << 30.0 << QStringList{"14:30"} << QStringList{"14:29", "00:30", "00:00"}
                                             << QStringList{"y 23:59", "y 02:00", "y 01:00", "y 00:30", "y 00:00"}
                                             << QStringList{"2d 23:59"};
        QTest::newRow("24 hours at 01:00") << local(15, 1) << 1440.0
                                           << QStringList{"00:30", "00:00", "y 23:59", "y 02:00", "y 01:00"} << QStringList{}
                                           << QStringList{"y 23:59", "y 02:00", "y 01:00", "y 00:30", "y 00:00"}
                                           << QStringList{"2d 23:59"};
    }
    void splitWindows() {
        QFETCH(QDateTime, now);
        QFETCH(double, minutes);
        const QList<std::pair<QString, QDateTime>> visits{
            {"14:30", local(15, 14, 30)}, {"14:29", local(15, 14, 29)}, {"00:30", local(15, 0, 30)},
            {"00:00", local(15, 0, 0)},   {"y 23:59", local(14, 23, 59)}, {"y 02:00", local(14, 2)},
            {"y 01:00", local(14, 1)},    {"y 00:30", local(14, 0, 30)},  {"y 00:00", local(14, 0)},
            {"2d 23:59", local(13, 23, 59)},
        };
        QList<HistoryEntry> recent;
        for (const auto& [name, visit] : visits)
            if (visit <= now)
                recent.append(makeEntry("https://a.com/" + QString::number(recent.size()), name, visit));

        const BuildWindows windows = RecommendationGraphService::splitWindows(recent, now, minutes);
        QTEST(titles(windows.session), "session");
        QTEST(titles(windows.sameDay), "sameDay");
        QTEST(titles(windows.previousDay), "previousDay");
        QTEST(titles(windows.older), "older");
    }

    void dayGroupsOldestFirst() {
        const QList<HistoryEntry> recent{makeEntry("https://a.com/1", "Wed late", local(14, 23)),
                                         makeEntry("https://a.com/2", "Mon", local(12, 10)),
                                         makeEntry("https://a.com/3", "Wed early", local(14, 1))};
        QList<QStringList> groups;
        for (const QList<HistoryEntry>& day : RecommendationGraphService::dayGroups(recent))
            groups << titles(day);
        QCOMPARE(groups, (QList<QStringList>{{"Mon"}, {"Wed late", "Wed early"}}));
    }

    // The user picks another browser while a build waits for the model, at the page topics or at
    // the edges: the build stops there. No request goes out for the old browser after the switch;
    // the new browser's files, date and hand-over get nothing of it; the old browser's files keep
    // nothing of the run that did not finish.
    void aBrowserSwitchStopsTheOldBrowsersBuild_data() {
        QTest::addColumn<bool>("atEdges");
        QTest::newRow("page topics") << false;
        QTest::newRow("edges") << true;
    }
    void aBrowserSwitchStopsTheOldBrowsersBuild() {
        QFETCH(bool, atEdges);
        Fixture f;
        // Wired as the application wires a switch.
        f.history.observeBrowserChanges();
        QObject::connect(&f.history, &BrowserHistoryService::browserSwitched, &f.topics,
                         [&f](BrowserKind browser) { f.topics.reloadForBrowser(browser); }, Qt::QueuedConnection);
        QVERIFY(test::waitForCaches(f.topics));

        const QList<HistoryEntry> known{entry("rust", testVisit(0)), entry("golang", testVisit(1))};
        QCoro::waitFor(f.graph.buildSevenDayGraph(known));
        f.topics.waitForSaves();
        QCOMPARE(f.handover.builds(), 1);
        const auto read = [&f](const QString& name) {
            QFile file(f.folder.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray chromeNodes = read("topic_cache_chrome_v12.json");
        const QByteArray chromeEngagement = read("engagement_cache_chrome_v12.json");
        QVERIFY(chromeNodes.contains("rust.com") && chromeEngagement.contains("rust.com"));

        // The week grows by a page of a new topic: its page topics, then its edges, go to the model.
        f.stand.model.setHoldAnswers(true);
        QCoro::Task<void> build = f.graph.buildSevenDayGraph(known + QList<HistoryEntry>{entry("zig", testVisit(2))});
        QTRY_COMPARE(f.stand.model.heldRequests().size(), 1);
        if (atEdges) {
            f.stand.model.releaseAll();
            QTRY_COMPARE(f.stand.model.requests(test::StandInTopicModel::Phase::edges).size(), 1);
            QTRY_COMPARE(f.stand.model.heldRequests().size(), 1);
        }
        const qsizetype requestsAtSwitch = f.modelRequests();

        UserDefaults::shared().setString("selectedBrowser", "firefox");
        QTRY_COMPARE(f.topics.cacheBrowser(), BrowserKind(BrowserKind::firefox));
        f.stand.model.setHoldAnswers(false);
        f.stand.model.releaseAll();
        QCoro::waitFor(std::move(build));
        QTRY_COMPARE(f.stand.model.inFlight(), 0);
        QTest::qWait(50);
        f.topics.waitForSaves();

        QCOMPARE(f.modelRequests(), requestsAtSwitch);
        QCOMPARE(f.handover.builds(), 1);
        QVERIFY(!UserDefaults::shared().contains("graphLastBuiltDate_firefox"));
        QVERIFY(!f.graph.lastBuildKey());
        for (const char* name : {"topic_cache_firefox_v12.json", "engagement_cache_firefox_v12.json"}) {
            const QByteArray bytes = read(name);
            QVERIFY2(!bytes.contains("https://"), qPrintable(QString(name) + ": " + bytes.left(200)));
        }
        QVERIFY(f.topics.nodeCache().isEmpty());
        QVERIFY(f.topics.engagementCache().isEmpty());
        QCOMPARE(topiccache::decodeNodeCache(read("topic_cache_chrome_v12.json")), topiccache::decodeNodeCache(chromeNodes));
        QCOMPARE(topiccache::decodeEngagementCache(read("engagement_cache_chrome_v12.json")),
                 topiccache::decodeEngagementCache(chromeEngagement));
    }

    void buildDateIsKeptPerBrowser() {
        Fixture f;
        f.stand.clock.setWallTime(local(15, 12));
        QSignalSpy changed(&f.graph, &RecommendationGraphService::changed);
        QVERIFY(!f.graph.hasBuiltToday());

        QCoro::waitFor(f.graph.buildSevenDayGraph(dayPages(1)));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(UserDefaults::shared().stringValue(kChromeKey, {}), local(15, 12).toUTC().toString(Qt::ISODate));
        QVERIFY(UserDefaults::shared().stringValue(kChromeKey, {}).endsWith('Z'));
        QVERIFY(f.graph.hasBuiltToday());

        UserDefaults::shared().setString("selectedBrowser", "firefox");
        f.topics.reloadForBrowser(BrowserKind::firefox);
        QVERIFY(!f.graph.hasBuiltToday());
        QCoro::waitFor(f.graph.buildSevenDayGraph(dayPages(1)));
        QVERIFY(UserDefaults::shared().contains("graphLastBuiltDate_firefox"));
        UserDefaults::shared().setString("selectedBrowser", "chrome");
        QVERIFY(f.graph.hasBuiltToday());

        // Past midnight the date is yesterday's.
        f.stand.clock.setWallTime(local(16, 0, 1));
        QVERIFY(!f.graph.hasBuiltToday());
    }

    void unreadableBuildDate_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "";
        QTest::newRow("not a date") << "yesterday";
        QTest::newRow("bad month") << "2026-13-15T12:00:00Z";
    }
    void unreadableBuildDate() {
        QFETCH(QString, stored);
        Fixture f;
        UserDefaults::shared().setString(kChromeKey, stored);
        QVERIFY(!f.graph.hasBuiltToday());
        QVERIFY(!f.graph.lastBuiltDate());
    }
};

QTEST_GUILESS_MAIN(TestGraphScheduling)
#include "tst_graphscheduling.moc"
