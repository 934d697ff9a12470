/*
 * Runs one seven-day graph build end to end and checks what it leaves on disk. The to-do, insight
 * and reminder services share the stand's clock and one toast recorder. A ServiceHandover passes
 * the build's results to them, and they show a single batch of cards through that recorder. The
 * test then acts on each card through the batch's own add and dismiss callbacks. Last, it reads
 * the JSON files the services wrote in the stand's folder, so the checks follow the path from
 * history entries to stored files.
 */
#include "StandInTopicModel.h"
#include "SuggestionTesting.h"
#include "ToastRecorder.h"
#include "TopicGraphTesting.h"
#include "graph/AITopicService.h"
#include "app/ServiceHandover.h"
#include "graph/RecommendationGraphService.h"
#include "notifications/InsightService.h"
#include "notifications/NotificationTuningConfig.h"
#include "notifications/ReminderService.h"
#include "notifications/TodoService.h"
#include "platform/JsonStore.h"
#include "platform/SleepWakeMonitor.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>
#include <ctime>

using namespace cadrix;
using namespace std::chrono_literals;
using test::makeEntry;
using Kind = test::StandInSuggestionModel::Kind;

class TestSuggestionBuild : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Fixing the process time zone to UTC keeps any time derived from the test clock the same
        // on every machine; tzset makes the C library read TZ again.
        qputenv("TZ", "UTC");
        tzset();
    }

    // A finished graph build asks the stand-in for to-dos and insights; the user adds the to-dos
    // from their cards and dismisses the insights: the to-dos, their reminders and the insights
    // are in their files.
    void buildWritesTodosAndInsights() {
        test::SuggestionStand stand;
        test::StandInTopicModel topicModel{stand.backend};
        // The shared tuning config is process-wide, so this zero threshold holds for everything
        // built below.
        NotificationTuningConfig::shared().setValue(NotificationTuningConfig::nodeWeightThreshold, 0.0);
        test::ToastRecorder toasts;
        SleepWakeMonitor wake;
        TodoService todos(&stand.clock, &stand.service(), toasts.show());
        InsightService insights(&stand.clock, &stand.service());
        ReminderService reminders(&stand.clock, &todos, &wake, toasts.show());
        // The graph service hands its results to this handover, which reaches the three services
        // and the same toast recorder.
        ServiceHandover handover(todos, insights, reminders, toasts.show());
        AITopicService topics;
        RecommendationGraphService graph{stand.clock, topics, &wake, handover};

        const QDateTime now = stand.clock.now();
        const QList<HistoryEntry> entries{
            makeEntry("https://www.skyscanner.net/flights/sea-nyc", "Cheap flights Seattle New York", now.addSecs(-300), 4, 420),
            makeEntry("https://www.kayak.com/flights", "Cheap flights compared", now.addSecs(-600), 2, 200),
            makeEntry("https://doc.rust-lang.org/book", "Rust book", now.addSecs(-3 * 3600), 6, 900),
            makeEntry("https://www.bbc.co.uk/news", "World news", now.addDays(-1), 1, 60),
        };
        // waitFor runs the coroutine to its end, but the toasts may still arrive later, hence the
        // polling compare next.
        QCoro::waitFor(graph.buildSevenDayGraph(entries));
        // QTRY_COMPARE spins the event loop until the recorder holds exactly one batch, and fails
        // after its timeout.
        QTRY_COMPARE(toasts.batches.size(), 1);

        QCOMPARE(stand.model.requests(Kind::todos).size(), 1);
        QCOMPARE(stand.model.requests(Kind::insights).size(), 1);
        const test::ToastRecorder::Batch batch = toasts.batches[0];
        // The batch keeps the types of its items; no notification type is forced on it.
        QVERIFY(!batch.typeOverride);
        QStringList todoTitles, insightTitles;
        for (const ToastDisplayable& item : batch.items) {
            if (const TodoItem* todo = item.as<TodoItem>()) {
                QVERIFY(insightTitles.isEmpty()); // to-dos first
                todoTitles << todo->title;
                // Each add has to store the to-do and schedule one reminder, as the file checks
                // below require.
                batch.onAdd(item);
            } else if (item.as<InsightItem>()) {
                insightTitles << item.title();
                batch.onDismiss(item);
            }
        }
        QVERIFY(!todoTitles.isEmpty());
        QCOMPARE(insightTitles.size(), 1);

        const auto read = [&](const QString& name) {
            // Saves run in the background; waiting for them first keeps a read from seeing an old
            // or half-written file. A missing file reads as an empty array, so the comparisons
            // fail instead of the test crashing.
            JsonStore::waitForBackgroundSaves();
            QFile file(stand.folder.filePath(name));
            return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
        };
        QStringList stored;
        for (const QJsonValue& v : read("todos.json"))
            stored << v.toObject().value("title").toString();
        QCOMPARE(stored, todoTitles);
        // One pending reminder per added to-do.
        QCOMPARE(read("pending_reminders.json").size(), todoTitles.size());
        QCOMPARE(read("insights.json").size(), 1);
        QCOMPARE(read("insights.json")[0].toObject().value("title").toString(), insightTitles[0]);
        QCOMPARE(read("dismissed_insight_titles.json"), QJsonArray({insightTitles[0]}));
        // One analyzed cluster is recorded per kind of request, matching the single to-do request
        // and the single insight request checked above.
        QCOMPARE(read("analyzed_rec_clusters.json").size(), 1);
        QCOMPARE(read("analyzed_insight_clusters.json").size(), 1);
        // None of the added to-dos has been seen yet.
        QCOMPARE(todos.unseenCount(), todoTitles.size());

        // The topic service's saves are waited for before the objects above go out of scope.
        topics.waitForSaves();
    }
};

QTEST_GUILESS_MAIN(TestSuggestionBuild)
#include "tst_suggestionbuild.moc"
