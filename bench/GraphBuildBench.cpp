// cadrix-bench graph-build: a new user's first seven-day graph build, as the application runs it.
// A generated history of --visits visits is loaded by the history service; then
// RecommendationGraphService::buildSevenDayGraph runs on its entries from empty caches against the
// stand-in backend, whose model answers every page topic and edge request after --latency-ms
// (0 and 200 by default, each from empty caches): the cache look-up, Phase 1 in batches, node
// building, Phase 2, the cache saves and the per-day prewarm. The suggestion hand-over answers
// nothing here (the suggestions bench measures its request building).
//
// It prints, per latency, the build's wall time and the longest piece of main-thread work during
// the whole build (max_main_slice_ms, goal under 16), then the longest slices and stalls with what
// ran in them.
//
//   cadrix-bench graph-build [--visits N] [--latency-ms L]
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "MainThreadWatch.h"
#include "QuietHandover.h"
#include "QuietOutput.h"
#include "StandInThread.h"
#include "backend/FileSessionStorage.h"
#include "backend/SupabaseService.h"
#include "graph/AITopicService.h"
#include "graph/GraphBuildHandover.h"
#include "graph/RecommendationGraphService.h"
#include "history/BrowserHistoryService.h"
#include "platform/Clock.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace cadrix;

namespace {

int runGraphBuild(const QStringList& args) {
    qint64 visits = 200000;
    QList<int> latencies{0, 200};
    const auto usage = [] {
        std::fprintf(stderr, "usage: cadrix-bench graph-build [--visits N] [--latency-ms L]\n");
        return 2;
    };
    if (args.size() % 2)
        return usage();
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--visits") && args[i + 1].toLongLong() > 0)
            visits = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--latency-ms") && args[i + 1].toInt() >= 0)
            latencies = {args[i + 1].toInt()};
        else
            return usage();
    }

    QTemporaryDir home, temp;
    UserDefaults::useTestStore();
    UserDefaults::shared().setString(QStringLiteral("selectedBrowser"), BrowserKind(BrowserKind::chrome).rawValue());
    const QString path = home.filePath(QStringLiteral(".config/google-chrome/Default/History"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        test::HistoryFixture fixture(test::HistoryFixture::Layout::chromium, path);
        bench::generateHistory(fixture, visits, QDateTime::currentDateTimeUtc());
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
    std::printf("graph-build visits=%lld entries=%lld week_entries=%lld\n", qlonglong(visits), qlonglong(entries.size()),
                qlonglong(weekEntries));

    for (const int latency : latencies) {
        QTemporaryDir support;
        setSupportFolderOverride(support.path());
        bench::StandInThread standIn{std::chrono::milliseconds(latency)};
        SystemClock clock;
        SupabaseService backend(standIn.settings(), std::make_unique<FileSessionStorage>(support.filePath("session.json")), clock);
        SupabaseService::setShared(&backend);
        test::QuietHandover handover;
        bench::MainThreadWatch watch;
        double wallMs = 0;
        int requests = 0;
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
        }
        SupabaseService::setShared(nullptr);
        setSupportFolderOverride(QString());

        const double maxSlice = watch.longestSlices().empty() ? 0.0 : watch.longestSlices().front().wallMs;
        const double maxStall = watch.longestStalls().empty() ? 0.0 : watch.longestStalls().front().wallMs;
        std::printf("latency_ms=%d requests=%d node_lists=%lld\n", latency, requests, qlonglong(nodeLists));
        std::printf("wall_ms=%.1f\n", wallMs);
        std::printf("max_main_slice_ms=%.1f (goal under 16)\n", maxSlice);
        std::printf("max_stall_ms=%.1f\n", maxStall);
        watch.printLongestSlices(5);
        watch.printLongestStalls(3);
    }
    return 0;
}

} // namespace

CADRIX_BENCH("graph-build", runGraphBuild);
