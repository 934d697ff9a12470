// cadrix-bench graph-build: a new user's first seven-day graph build, as the application runs it,
// and what the user does next. A generated history of --visits visits over the last --days days
// (180 unless said; with 7 every visit is in the graph's week) is loaded by the history service;
// then RecommendationGraphService::buildSevenDayGraph runs on its entries from empty caches against
// the stand-in backend, whose model answers every page topic and edge request after --latency-ms
// (0 and 200 by default, each from empty caches): the cache look-up, Phase 1 in batches, node
// building, Phase 2, the cache saves, the per-day prewarm, and the suggestion hand-over to the real
// to-do and insight services (their requests answered by the stand-in at once) and the toast panel.
// Then the Brain tab (the real view, offscreen) comes on screen and "Show me" is pressed: the
// graph's nodes are laid out and drawn until every node and edge shows.
//
// It prints, per latency, the build's wall time, the time from "Show me" to the whole graph drawn,
// and the longest piece of main-thread work during the whole run (max_main_slice_ms, goal under
// 16), then the longest slices and stalls with what ran in them.
//
//   cadrix-bench graph-build [--visits N] [--days D] [--latency-ms L]
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "MainThreadWatch.h"
#include "QuietOutput.h"
#include "StandInThread.h"
#include "backend/FileSessionStorage.h"
#include "backend/SupabaseService.h"
#include "graph/AITopicService.h"
#include "app/ServiceHandover.h"
#include "graph/RecommendationGraphService.h"
#include "graphviews/AIKnowledgeGraphView.h"
#include "graphviews/TopicGraphView.h"
#include "history/BrowserHistoryService.h"
#include "notifications/InsightService.h"
#include "notifications/ReminderService.h"
#include "notifications/TodoService.h"
#include "platform/Clock.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"
#include "ui/Fonts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace cadrix;

namespace {

// A model names about one topic for every fifteen pages of a busy week (60,000 entries of 40,000
// pages gave 2,588 topics).
constexpr int kPagesPerTopic = 15;

// Whether the Brain tab's graph shows every node and edge of a finished layout.
bool graphDrawn(AIKnowledgeGraphView& view) {
    KnowledgeGraphBodyView* body = view.body();
    if (!body || !body->graphView())
        return false;
    const TopicGraphCanvas& canvas = body->graphView()->canvas();
    return canvas.layoutCount() > 0 && !canvas.laid().isEmpty() && canvas.visibleNodeCount() == canvas.laid().size() &&
           canvas.visibleEdgeCount() == canvas.edgeSegments().size() && body->body().graphRenderStarted() && !body->isAnimating();
}

// Opens the Brain tab on `entries` after the build and presses "Show me"; returns the milliseconds
// until the whole graph is drawn (negative when it did not show within two minutes).
double showMe(const QList<HistoryEntry>& entries, RecommendationGraphService& scheduler, AITopicService& topics,
              int& nodes, int& edges) {
    BrainTab::Sources sources;
    sources.graph = &scheduler;
    sources.nodeCache = [&topics] { return topics.nodeCache(); };
    sources.captureShowMe = [] {};
    KnowledgeGraphBody::Services services;
    services.topics = &topics;
    AIKnowledgeGraphView view(entries, QString(), sources, services);
    // The tab's share of the main window (480 by 820 points, less the tab bar, the search bar and the
    // footer).
    view.resize(480, 620);
    view.show();
    QCoreApplication::processEvents();
    auto* button = view.findChild<QAbstractButton*>(QStringLiteral("showMe"));
    if (!button || !view.tab().brainReady())
        return -1;
    QElapsedTimer wall;
    wall.start();
    button->click();
    while (!graphDrawn(view) && wall.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const double ms = graphDrawn(view) ? double(wall.nsecsElapsed()) / 1e6 : -1;
    if (view.body() && view.body()->graphView()) {
        nodes = int(view.body()->graphView()->canvas().laid().size());
        edges = int(view.body()->graphView()->canvas().edgeSegments().size());
    }
    return ms;
}

int runGraphBuild(const QStringList& args) {
    qint64 visits = 200000;
    int days = 180;
    QList<int> latencies{0, 200};
    const auto usage = [] {
        std::fprintf(stderr, "usage: cadrix-bench graph-build [--visits N] [--days D] [--latency-ms L]\n");
        return 2;
    };
    if (args.size() % 2)
        return usage();
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--visits") && args[i + 1].toLongLong() > 0)
            visits = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--days") && args[i + 1].toInt() >= 1 && args[i + 1].toInt() <= 180)
            days = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--latency-ms") && args[i + 1].toInt() >= 0)
            latencies = {args[i + 1].toInt()};
        else
            return usage();
    }

    QTemporaryDir home, temp;
    // The application has its window up before any build: the fonts are found by then.
    Fonts::system(12);
    UserDefaults::useTestStore();
    UserDefaults::shared().setString(QStringLiteral("selectedBrowser"), BrowserKind(BrowserKind::chrome).rawValue());
    const QString path = home.filePath(QStringLiteral(".config/google-chrome/Default/History"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        test::HistoryFixture fixture(test::HistoryFixture::Layout::chromium, path);
        bench::generateHistory(fixture, visits, QDateTime::currentDateTimeUtc(), days, kPagesPerTopic);
    }
    HistoryLoadEnvironment environment = HistoryLoadEnvironment::current();
    environment.homeFolder = home.path();
    environment.temporaryFolder = temp.path();
    BrowserHistoryService history(BrowserHistoryService::backgroundLoader(environment), Clock::shared());
    QCoro::waitFor(history.loadOnStart());
    const QList<HistoryEntry> entries = history.entries();
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-7);
    const qsizetype weekEntries =
        std::count_if(entries.cbegin(), entries.cend(), [&cutoff](const HistoryEntry& e) { return e.lastVisit() >= cutoff; });
    std::printf("graph-build visits=%lld days=%d entries=%lld week_entries=%lld\n", qlonglong(visits), days,
                qlonglong(entries.size()), qlonglong(weekEntries));

    for (const int latency : latencies) {
        QTemporaryDir support;
        setSupportFolderOverride(support.path());
        bench::StandInThread standIn{std::chrono::milliseconds(latency)};
        SystemClock clock;
        SupabaseService backend(standIn.settings(), std::make_unique<FileSessionStorage>(support.filePath("session.json")), clock);
        SupabaseService::setShared(&backend);
        TodoService todos(&clock, &backend);
        InsightService insights(&clock, &backend);
        ReminderService reminders(&clock, &todos);
        ServiceHandover handover(todos, insights, reminders);
        // One watch for the build (with the hand-over), one for "Show me".
        bench::MainThreadWatch watch;
        bench::MainThreadWatch showWatch;
        double wallMs = 0;
        double showMeMs = 0;
        int requests = 0;
        int nodes = 0;
        int edges = 0;
        qsizetype nodeLists = 0;
        {
            bench::QuietOutput quiet;
            AITopicService topics;
            QCoro::waitFor(topics.waitForCaches());
            RecommendationGraphService scheduler(Clock::shared(), topics, nullptr, handover);
            QElapsedTimer wall;
            wall.start();
            watch.watch(QStringLiteral("build"), [&] { QCoro::waitFor(scheduler.buildSevenDayGraph(entries)); });
            wallMs = double(wall.nsecsElapsed()) / 1e6;
            topics.waitForSaves();
            requests = standIn.requests();
            nodeLists = topics.nodeCache().size();
            showWatch.watch(QStringLiteral("show-me"), [&] { showMeMs = showMe(entries, scheduler, topics, nodes, edges); });
            topics.waitForSaves();
        }
        const auto longest = [](const bench::MainThreadWatch& w) {
            return w.longestSlices().empty() ? bench::MainThreadWatch::Slice{} : w.longestSlices().front();
        };
        const bench::MainThreadWatch::Slice buildSlice = longest(watch);
        const bench::MainThreadWatch::Slice showSlice = longest(showWatch);
        const double maxStall = std::max(watch.longestStalls().empty() ? 0.0 : watch.longestStalls().front().wallMs,
                                         showWatch.longestStalls().empty() ? 0.0 : showWatch.longestStalls().front().wallMs);
        std::printf("latency_ms=%d requests=%d node_lists=%lld\n", latency, requests, qlonglong(nodeLists));
        std::printf("wall_ms=%.1f\n", wallMs);
        std::printf("show_me_ms=%.1f nodes=%d edges=%d insights=%lld\n", showMeMs, nodes, edges,
                    qlonglong(insights.insights().size()));
        std::printf("max_main_slice_ms=%.1f (goal under 16)\n", std::max(buildSlice.wallMs, showSlice.wallMs));
        std::printf("max_main_slice_build_ms=%.1f cpu_ms=%.1f\n", buildSlice.wallMs, buildSlice.cpuMs);
        std::printf("max_main_slice_show_me_ms=%.1f cpu_ms=%.1f\n", showSlice.wallMs, showSlice.cpuMs);
        std::printf("max_stall_ms=%.1f\n", maxStall);
        watch.printLongestSlices(5);
        watch.printLongestStalls(3);
        showWatch.printLongestSlices(5);
        showWatch.printLongestStalls(3);
        SupabaseService::setShared(nullptr);
        setSupportFolderOverride(QString());
    }
    return 0;
}

} // namespace

CADRIX_BENCH("graph-build", runGraphBuild);
