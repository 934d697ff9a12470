// suggestions: the work of one to-do pass and one insight pass outside the network, at a given
// graph size: scoring every node, building the user prompt, decoding a model answer and dropping
// near-duplicates against a used to-do list and insight store. CPU time of this thread, median of
// several passes. Then the real runs against the stand-in backend, as a graph build makes them:
// `max_main_slice_ms` is the longest piece of main-thread work during both (that work runs on a
// worker; the main thread only sends the requests and puts the results in place).
#include "BenchRegistry.h"
#include "models/HistoryEntry.h"
#include "models/TopicNode.h"
#include "notifications/InsightService.h"
#include "notifications/NotificationTuningConfig.h"
#include "notifications/TodoService.h"
#include "platform/Clock.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#ifdef CADRIX_BENCH_STANDIN
#include "MainThreadWatch.h"
#include "SuggestionTesting.h"

#include <QCoroTask>
#include <QElapsedTimer>
#endif
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace cadrix;

namespace {

// Counts only CPU time spent by the calling thread, so other threads' work and time spent waiting
// are excluded; e.g. 2 s and 500000 ns give 2000.5 ms.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Sorts the per-pass times and returns the element at index size/2: with 7 runs that is the fourth
// smallest, so one unusually slow or fast pass does not move the result; `runs` must be at least
// 1.
template <typename Pass>
double medianCpuMs(int runs, Pass pass) {
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = threadCpuMs();
        pass();
        times.append(threadCpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Each generated visit lands in exactly one of the four age windows and also in `all`;
// `engagement` holds one record per URL.
struct Graph {
    QList<TopicNode> nodes;
    QList<HistoryEntry> windows[4]; // session, same day, previous day, seven day
    QList<HistoryEntry> all;
    EngagementCache engagement;
};

// `count` nodes of 8 pages each on 3 hosts, spread over the four windows, each with 4 neighbours.
Graph makeGraph(int count, const QDateTime& now) {
    Graph g;
    for (int n = 0; n < count; ++n) {
        TopicNode node;
        // Zero-padded to four digits, e.g. node 7 becomes "node-0007".
        node.id = QStringLiteral("node-%1").arg(n, 4, 10, QLatin1Char('0'));
        node.topic = QStringLiteral("Topic %1 about things").arg(n);
        node.category = QStringLiteral("technology");
        // Neighbours are the topics 7, 14, 21 and 28 places further on, wrapping modulo count:
        // node 295 of 300 links to topics 2, 9, 16 and 23; with count at least 50 a node never
        // lists itself.
        for (int r = 1; r <= 4; ++r)
            node.relatedTopics.append(QStringLiteral("Topic %1 about things").arg((n + r * 7) % count));
        for (int p = 0; p < 8; ++p) {
            // Host index p % 3 spreads a node's pages over three hosts; node and page numbers in
            // the path keep every URL unique.
            const QString url = QStringLiteral("https://site%1.example.com/n%2/page%3").arg(p % 3).arg(n).arg(p);
            const QString title = QStringLiteral("Page %1 of topic %2").arg(p).arg(n);
            node.urls.append(url);
            node.titles.append(title);
            // (n + p) % 4 rotates the eight pages through the four windows, so every node has
            // exactly two pages in each window.
            const int window = (n + p) % 4;
            // Ages of 10 minutes, 3 hours, 26 hours and 4 days place the visit in the session,
            // same-day, previous-day or seven-day window; subtracting p seconds keeps each visit
            // time distinct within a node.
            const qint64 ageSecs = window == 0 ? 600 : window == 1 ? 3 * 3600 : window == 2 ? 26 * 3600 : 4 * 86400;
            const QDateTime visit = now.addSecs(-ageSecs - p);
            const HistoryEntry entry(HistoryEntry::makeId(url, visit), url, title, QStringLiteral("site.example.com"), visit,
                                     1 + (p % 6), 30.0 * p);
            g.windows[window].append(entry);
            g.all.append(entry);
            g.engagement.insert(url, EngagementRecord{5 + p, 120.0 * p});
        }
        // Every node gets the same latest visit, so recency does not separate them.
        node.latestVisit = now;
        g.nodes.append(node);
    }
    return g;
}

// Five to-dos citing nodes 0, 11, 22, 33 and 44 and the node after each; the highest index used is
// 45, which the minimum of 50 nodes covers. The reply is wrapped in a json code fence, which the
// timed pass strips.
QString todoAnswer(const Graph& g) {
    QJsonArray items;
    for (int i = 0; i < 5; ++i)
        items.append(QJsonObject{{"title", QStringLiteral("Finish the work on topic %1 today").arg(i * 11)},
                                 {"detail", "Several visits in this session."},
                                 {"category", "work"},
                                 {"score", 8},
                                 {"sourceTopics", QJsonArray{g.nodes[i * 11].topic, g.nodes[i * 11 + 1].topic}},
                                 {"sourceURLs", QJsonArray{g.nodes[i * 11].urls[0], g.nodes[i * 11].urls[1]}}});
    return "```json\n" + QString::fromUtf8(QJsonDocument(items).toJson()) + "\n```";
}

// Three insights pairing nodes 0–2 with nodes 40–42, sent without a fence.
QString insightAnswer(const Graph& g) {
    QJsonArray items;
    for (int i = 0; i < 3; ++i)
        items.append(QJsonObject{{"title", QStringLiteral("Topic %1 keeps meeting topic %2").arg(i).arg(i + 40)},
                                 {"detail", "Two clusters drew closer over the day."},
                                 {"category", "technology"},
                                 {"kind", "bridge_connection"},
                                 {"score", 8},
                                 {"sourceTopics", QJsonArray{g.nodes[i].topic, g.nodes[i + 40].topic}},
                                 {"sourceURLs", QJsonArray{g.nodes[i].urls[0]}}});
    return QString::fromUtf8(QJsonDocument(items).toJson());
}

// Arguments are read in pairs and unknown flags are skipped; a non-numeric count becomes 0 through
// toInt and fails the check below.
int runSuggestions(const QStringList& args) {
    int nodeCount = 300;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2)
        if (args[i] == QLatin1String("--nodes"))
            nodeCount = args[i + 1].toInt();
    if (nodeCount < 50) {
        std::fprintf(stderr, "usage: cadrix-bench suggestions [--nodes N] (N >= 50)\n");
        return 2;
    }
    // The temporary support folder and the test defaults store keep the services off the real user
    // data; the folder override is cleared again before returning.
    QTemporaryDir folder;
    setSupportFolderOverride(folder.path());
    UserDefaults::useTestStore();

    const QDateTime now = Clock::shared().now();
    const Graph g = makeGraph(nodeCount, now);
    TodoService todos;
    InsightService insights;
    // A used list: 200 to-dos of the last days and 100 dismissed titles.
    for (int i = 0; i < 200; ++i) {
        TodoItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("Earlier to-do number %1 about something").arg(i);
        // Creation times lie half an hour apart, reaching about 100 hours back; every third item
        // is completed.
        item.createdAt = now.addSecs(-i * 1800);
        item.isCompleted = i % 3 == 0;
        todos.addItem(item);
        TodoItem dismissed;
        // i / 2 records each dismissed title twice, so 200 dismissals name 100 distinct titles.
        dismissed.title = QStringLiteral("Dismissed idea %1").arg(i / 2);
        todos.recordDismissedToast(dismissed);
    }
    // Encoded once, outside the timed passes, so that only decoding is measured.
    const QByteArray todoText = todoAnswer(g).toUtf8();
    const QByteArray insightText = insightAnswer(g).toUtf8();
    const qint64 threshold = NotificationTuningConfig::shared().grokScoreThreshold();

    // Overwritten by each pass; the printed values come from the last of the seven passes.
    qsizetype promptBytes = 0;
    int kept = 0;
    const double todoMs = medianCpuMs(7, [&] {
        const TodoService::Inputs inputs =
            TodoService::Inputs::fromWindows(g.windows[0], g.windows[1], g.windows[2], g.windows[3], g.engagement);
        promptBytes = todos.buildRecommendationPrompt(g.nodes, inputs).toUtf8().size();
        // Strips the code fence markers so the parser receives the bare JSON array.
        const QString cleaned = QString::fromUtf8(todoText).remove("```json").remove("```").trimmed();
        const auto parsed = todos.parseProxyResponse(cleaned.toUtf8(), g.nodes, threshold);
        // A failed parse counts as zero kept rather than ending the bench.
        kept = int(todos.withoutKnownTitles(parsed.value_or(QList<TodoItem>())).size());
    });
    std::printf("suggestions nodes=%d entries=%d todo_prompt_bytes=%lld todos_kept=%d\n", nodeCount, int(g.all.size()),
                qint64(promptBytes), kept);
    std::printf("todo_cpu_ms=%.2f (goal < 50)\n", todoMs);

    const double insightMs = medianCpuMs(7, [&] {
        const InsightService::Inputs inputs =
            InsightService::Inputs::fromWindows(g.windows[0], g.windows[1], g.windows[2], g.windows[3], g.engagement);
        const InsightService::Prompt prompt = insights.buildInsightPrompt(g.nodes, g.all, g.windows[0], inputs);
        promptBytes = prompt.text.toUtf8().size();
        // The chain depth recorded by the prompt builder is passed back to the parser.
        const auto parsed = insights.parseProxyResponse(insightText, g.nodes, prompt.chainDepth, threshold);
        kept = int(insights.withoutDuplicates(parsed.value_or(QList<InsightItem>())).size());
    });
    std::printf("insight_prompt_bytes=%lld insights_kept=%d\n", qint64(promptBytes), kept);
    std::printf("insight_cpu_ms=%.2f (goal < 50)\n", insightMs);

#ifdef CADRIX_BENCH_STANDIN
    {
        test::SuggestionStand stand;
        using Kind = test::StandInSuggestionModel::Kind;
        // Each script ignores its request and returns the same fixed answer the CPU passes
        // decoded.
        stand.model.setScript(Kind::todos, [&](const auto&) { return test::StandInSuggestionModel::content(QString::fromUtf8(todoText)); });
        stand.model.setScript(Kind::insights,
                              [&](const auto&) { return test::StandInSuggestionModel::content(QString::fromUtf8(insightText)); });
        // The trailing callback is a no-op.
        TodoService liveTodos(&stand.clock, &stand.service(), [](auto&&...) {});
        InsightService liveInsights(&stand.clock, &stand.service());
        bench::MainThreadWatch watch;
        QElapsedTimer wall;
        wall.start();
        // Each generation is awaited to completion inside its labelled watch, so main-thread
        // slices are attributed to to-dos or insights.
        watch.watch(QStringLiteral("todos"), [&] {
            QCoro::waitFor(liveTodos.generateRecommendations(g.nodes, g.windows[0], g.windows[1], g.windows[2], g.windows[3],
                                                             g.engagement));
        });
        watch.watch(QStringLiteral("insights"), [&] {
            QCoro::waitFor(liveInsights.generateInsights(g.nodes, g.all, g.windows[0], g.windows[1], g.windows[2],
                                                         g.windows[3], g.engagement));
        });
        // The front entry is reported as the maximum; when no slice was recorded, 0 is printed.
        const double slice = watch.longestSlices().empty() ? 0.0 : watch.longestSlices().front().wallMs;
        // Wall time spans both live runs together.
        std::printf("max_main_slice_ms=%.2f (goal < 16) wall_ms=%lld\n", slice, qint64(wall.elapsed()));
        watch.printLongestSlices(3);
    }
#endif

    setSupportFolderOverride(QString());
    return 0;
}

} // namespace

CADRIX_BENCH("suggestions", runSuggestions);
