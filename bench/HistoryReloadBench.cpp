// cadrix-bench history-reload: the history service at work on a large history, as the application
// runs it (real loader, worker threads, event loop) with its real listeners attached (the History
// tab offscreen, the graph scheduler with a topic service): the first load, a poll of an unchanged
// database, a reload after one new visit, and the graph build's pass over the entries. It prints
// the CPU time of a poll, of a reload after a change and of a full reload, the longest time the
// main thread did not answer, and the memory the loaded entries hold against their own text.
//
//   cadrix-bench history-reload [--visits N] [--browser chrome|firefox|safari] [--repeat N] [--history-tab yes|no]
//
// "--history-tab no" leaves the History tab out (the graph scheduler stays), to tell its share of
// a reload's cost from the rest.
//
// The longest stalls are printed with the main thread's own CPU time in them and what it ran, and
// the longest pieces of main-thread work beside them: on a loaded machine a stall is often the
// thread waiting for a processor, and the idle phase (the same watch while nothing runs) shows how
// long such waits get. With --repeat the whole sequence runs N times, each round with a new
// service; a phase's stall is then the lowest of its rounds (a stall of the code comes back in
// every round, a wait for the machine does not), and the highest is printed beside it.
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "MainThreadWatch.h"
#include "graph/AITopicService.h"
#include "app/ServiceHandover.h"
#include "graph/RecommendationGraphService.h"
#include "history/BrowserHistoryService.h"
#include "platform/Clock.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"
#include "search/HistoryTabView.h"
#include "search/HistoryViewModel.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <optional>
#include <vector>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cadrix;
using test::HistoryFixture;

namespace {

double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}
double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }
// The main thread's own CPU time (the bench runs on it).
double mainThreadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }

// Processor time the host took from this virtual machine (all processors, "steal" in /proc/stat),
// in milliseconds; 0 on a machine of its own. A thread that loses its processor this way is seen to
// stall, and its CPU clock may count the time as its own.
double stolenMs() {
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
    return fields.size() > 8 && fields[0] == "cpu" ? fields[8].toDouble() * 1000.0 / double(sysconf(_SC_CLK_TCK)) : 0.0;
}

int runHistoryReload(const QStringList& args) {
    qint64 visits = 1000000;
    BrowserKind browser = BrowserKind::chrome;
    int rounds = 1;
    bool withTab = true;
    const auto usage = [] {
        std::fprintf(stderr, "usage: cadrix-bench history-reload [--visits N] [--browser chrome|firefox|safari] [--repeat N] "
                             "[--history-tab yes|no]\n");
        return 2;
    };
    if (args.size() % 2)
        return usage();
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--visits") && args[i + 1].toLongLong() > 0)
            visits = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--browser") && BrowserKind::fromRawValue(args[i + 1]))
            browser = *BrowserKind::fromRawValue(args[i + 1]);
        else if (args[i] == QLatin1String("--repeat") && args[i + 1].toInt() > 0)
            rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--history-tab") && (args[i + 1] == QLatin1String("yes") || args[i + 1] == QLatin1String("no")))
            withTab = args[i + 1] == QLatin1String("yes");
        else
            return usage();
    }

    QTemporaryDir home, temp, support;
    setSupportFolderOverride(support.path());
    UserDefaults::useTestStore();
    UserDefaults::shared().setString(QStringLiteral("selectedBrowser"), browser.rawValue());
    const HistoryFixture::Layout layout = browser == BrowserKind::safari    ? HistoryFixture::Layout::safari
                                          : browser == BrowserKind::firefox ? HistoryFixture::Layout::firefox
                                                                            : HistoryFixture::Layout::chromium;
    const QString relative = layout == HistoryFixture::Layout::safari    ? QStringLiteral("Library/Safari/History.db")
                             : layout == HistoryFixture::Layout::firefox ? QStringLiteral(".mozilla/firefox/p.default/places.sqlite")
                                                                         : QStringLiteral(".config/google-chrome/Default/History");
    const QString path = home.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());

    const QDateTime now = QDateTime::currentDateTimeUtc();
    HistoryFixture fixture(layout, path);
    QElapsedTimer timer;
    timer.start();
    bench::generateHistory(fixture, visits, now);
    bench::settle(path, 100);
    std::printf("generated: %lld visits, %.1f MB, in %.0f ms\n", qlonglong(visits), double(QFileInfo(path).size()) / 1e6,
                double(timer.elapsed()));

    HistoryLoadEnvironment environment = HistoryLoadEnvironment::current();
    environment.homeFolder = home.path();
    environment.temporaryFolder = temp.path();

    // Each phase's longest stall, per round.
    enum Phase { load, unchanged, changed, graph, idle, phaseCount };
    const char* const phaseNames[phaseCount] = {"load", "unchanged", "changed", "graph", "idle"};
    std::vector<std::array<double, phaseCount>> stalls;
    bench::MainThreadWatch watch, idleWatch;
    double loadMs = 0, changedMs = 0, changedWallMs = 0, unchangedCpu = 1e9, changedCpu = 1e9, fullCpu = 1e9;
    double changedMainCpu = 0;
    qint64 held = 0, text = 0, entryCount = 0;
    bool published = true;

    const double stolenBefore = stolenMs();
    for (int round = 0; round < rounds; ++round) {
        std::array<double, phaseCount> stall{};
        BrowserHistoryService service(BrowserHistoryService::backgroundLoader(environment), Clock::shared());
        // The listeners of the application: the History tab, shown offscreen, and the graph
        // scheduler, whose builds reach the topic service (which, with no backend, asks nothing).
        HistoryViewModel model(service, Clock::shared(), [](const QString&, const QJsonObject&) {}, [] {});
        std::optional<HistoryTabView> tab;
        if (withTab) {
            tab.emplace(model);
            tab->resize(480, 760);
            tab->show();
        }
        AITopicService topicService;
        RecommendationGraphService listener(Clock::shared(), topicService, nullptr, ServiceHandover::shared());
        listener.startEntryPolling(service);

        // The first load, a full read; the memory it holds is measured in the first round.
        const qint64 before = round == 0 ? bench::residentBytes() : 0;
        timer.restart();
        const double fullStart = processCpuMs();
        stall[load] = watch.watch(QStringLiteral("load"), [&] { QCoro::waitFor(service.loadOnStart()); });
        fullCpu = std::min(fullCpu, processCpuMs() - fullStart);
        {
            QEventLoop loop; // the text index of the first list is built meanwhile
            QTimer::singleShot(1500, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (round == 0) {
            loadMs = double(timer.nsecsElapsed()) / 1e6;
            held = bench::residentBytes() - before;
            text = bench::distinctTextBytes(service.entries());
        }
        if (!service.errorMessage().isNull()) {
            std::printf("error: %s\n", qPrintable(service.errorMessage()));
            return 1;
        }

        // Polls of an unchanged database: the fastest of five.
        for (int i = 0; i < 5; ++i) {
            const double cpu = processCpuMs();
            stall[unchanged] = std::max(stall[unchanged], watch.watch(QStringLiteral("unchanged"), [&] {
                QCoro::waitFor(service.reloadEntries());
            }));
            unchangedCpu = std::min(unchangedCpu, processCpuMs() - cpu);
        }

        // One new visit, then the reload that publishes it.
        const qint64 count = service.entries().size();
        fixture.addVisit(fixture.addPage(QStringLiteral("https://new.example.com/just-now/%1").arg(round),
                                         QStringLiteral("Just now")),
                         double(now.toSecsSinceEpoch()) - 5);
        bench::settle(path, 50);
        const double cpu = processCpuMs();
        const double mainCpu = mainThreadCpuMs();
        timer.restart();
        double cpuUsed = 0, wall = 0, mainUsed = 0;
        stall[changed] = watch.watch(QStringLiteral("changed"), [&] {
            QCoro::waitFor(service.reloadEntries());
            cpuUsed = processCpuMs() - cpu;
            mainUsed = mainThreadCpuMs() - mainCpu;
            wall = double(timer.nsecsElapsed()) / 1e6;
            // The work the reload left to the event loop (the graph build, the text index).
            QEventLoop loop;
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            loop.exec();
        });
        if (cpuUsed < changedCpu) {
            changedCpu = cpuUsed;
            changedWallMs = wall;
            changedMainCpu = mainUsed;
        }
        changedMs = wall;
        published = published && service.entries().size() == count + 1;
        entryCount = service.entries().size();

        // The graph build's pass over the whole list (the seven-day cutoff); with no topic service
        // left it ends right after, before any model request.
        {
            auto* topics = new AITopicService;
            RecommendationGraphService scheduler(Clock::shared(), *topics, nullptr, ServiceHandover::shared());
            delete topics;
            const QList<HistoryEntry> entries = service.entries();
            stall[graph] = watch.watch(QStringLiteral("graph"), [&] { QCoro::waitFor(scheduler.buildSevenDayGraph(entries)); });
        }

        // The same watch over an idle wait as long as a reload: what the machine alone costs the
        // main thread (on a shared, loaded machine this is not zero).
        stall[idle] = idleWatch.watch(QStringLiteral("idle"), [&] {
            QEventLoop loop;
            QTimer::singleShot(int(changedMs), &loop, &QEventLoop::quit);
            loop.exec();
        });
        stalls.push_back(stall);
    }
    setSupportFolderOverride(QString());
    const double stolen = stolenMs() - stolenBefore;

    const auto lowest = [&](int phase) {
        double v = 1e9;
        for (const auto& r : stalls)
            v = std::min(v, r[size_t(phase)]);
        return v;
    };
    const auto highest = [&](int phase) {
        double v = 0;
        for (const auto& r : stalls)
            v = std::max(v, r[size_t(phase)]);
        return v;
    };
    std::printf("entries=%lld\n", qlonglong(entryCount));
    if (!withTab)
        std::printf("history_tab=no (left out: the figures below are without it)\n");
    std::printf("load_ms=%.1f\n", loadMs);
    std::printf("unchanged_cpu_ms=%.2f (goal under 5)\n", unchangedCpu);
    std::printf("changed_cpu_ms=%.1f (goal under 300; wall %.1f ms%s)\n", changedCpu, changedWallMs,
                published ? "" : ", NOT PUBLISHED");
    std::printf("changed_main_thread_cpu_ms=%.1f (of changed_cpu_ms: the service's publish and its listeners)\n",
                changedMainCpu);
    std::printf("full_reload_cpu_ms=%.1f (the first load, read in full)\n", fullCpu);
    double maxStall = 0, maxAnyRound = 0;
    for (int phase = 0; phase < phaseCount; ++phase) {
        if (rounds > 1)
            std::printf("stall_%s_ms=%.1f (highest of %d rounds: %.1f)\n", phaseNames[phase], lowest(phase), rounds,
                        highest(phase));
        else
            std::printf("stall_%s_ms=%.1f\n", phaseNames[phase], lowest(phase));
        if (phase != idle) {
            maxStall = std::max(maxStall, lowest(phase));
            maxAnyRound = std::max(maxAnyRound, highest(phase));
        }
    }
    std::printf("max_stall_ms=%.1f (goal under 50)\n", maxStall);
    if (rounds > 1)
        std::printf("max_stall_any_round_ms=%.1f\n", maxAnyRound);
    std::printf("idle_");
    idleWatch.printLongestStalls(1);
    std::printf("steal_ms=%.0f (processor time the host took from this machine meanwhile, all processors)\n", stolen);
    // The longest stalls during the service's work, with the main thread's CPU time in them and
    // the longest piece of work that ran; then the longest pieces of work.
    watch.printLongestStalls(3);
    watch.printLongestSlices(3);
    std::printf("held_mb=%.1f\ndistinct_text_mb=%.1f\n", double(held) / 1e6, double(text) / 1e6);
    // What the listeners hold (the History tab's text index, the topic service's caches) counts
    // here too; the entries' own figure, with its goal, is history-load's.
    std::printf("memory_ratio=%.2f (with the listeners; the entries alone: history-load)\n", text > 0 ? double(held) / double(text) : 0.0);
    return published ? 0 : 1;
}

} // namespace

CADRIX_BENCH("history-reload", runHistoryReload);
