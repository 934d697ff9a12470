// cadrix-bench history-reload: the history service at work on a large history, as the application
// runs it (real loader, worker threads, event loop): the first load, a poll of an unchanged
// database, a reload after one new visit, and the graph build's pass over the entries. It prints
// the CPU time of a poll and of a reload, the longest time the main thread did not answer, and
// the memory the loaded entries hold against their own text.
//
//   cadrix-bench history-reload [--visits N] [--browser chrome|firefox|safari]
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "MainThreadWatch.h"
#include "graph/AITopicService.h"
#include "graph/GraphBuildHandover.h"
#include "graph/RecommendationGraphService.h"
#include "history/BrowserHistoryService.h"
#include "platform/Clock.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace cadrix;
using test::HistoryFixture;

namespace {

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

void settle(const QString& path, qint64 secondsAgo) {
    const qint64 t = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    const timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

int runHistoryReload(const QStringList& args) {
    qint64 visits = 1000000;
    BrowserKind browser = BrowserKind::chrome;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--visits") && args[i + 1].toLongLong() > 0)
            visits = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--browser") && BrowserKind::fromRawValue(args[i + 1]))
            browser = *BrowserKind::fromRawValue(args[i + 1]);
        else {
            std::fprintf(stderr, "usage: cadrix-bench history-reload [--visits N] [--browser chrome|firefox|safari]\n");
            return 2;
        }
    }
    if (args.size() % 2) {
        std::fprintf(stderr, "usage: cadrix-bench history-reload [--visits N] [--browser chrome|firefox|safari]\n");
        return 2;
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
    settle(path, 100);
    std::printf("generated: %lld visits, %.1f MB, in %.0f ms\n", qlonglong(visits), double(QFileInfo(path).size()) / 1e6,
                double(timer.elapsed()));

    HistoryLoadEnvironment environment = HistoryLoadEnvironment::current();
    environment.homeFolder = home.path();
    environment.temporaryFolder = temp.path();
    BrowserHistoryService service(BrowserHistoryService::backgroundLoader(environment), Clock::shared());

    // The first load.
    bench::MainThreadWatch watch;
    const qint64 before = bench::residentBytes();
    timer.restart();
    const double loadStall = watch.watch(QStringLiteral("load"), [&] { QCoro::waitFor(service.loadOnStart()); });
    const double loadMs = double(timer.nsecsElapsed()) / 1e6;
    const qint64 held = bench::residentBytes() - before;
    const qint64 text = bench::distinctTextBytes(service.entries());
    if (!service.errorMessage().isNull()) {
        std::printf("error: %s\n", qPrintable(service.errorMessage()));
        return 1;
    }

    // Polls of an unchanged database: the fastest of five.
    double unchangedCpu = 1e9, unchangedStall = 0;
    for (int i = 0; i < 5; ++i) {
        const double cpu = processCpuMs();
        unchangedStall = std::max(unchangedStall, watch.watch(QStringLiteral("unchanged"), [&] { QCoro::waitFor(service.reloadEntries()); }));
        unchangedCpu = std::min(unchangedCpu, processCpuMs() - cpu);
    }

    // One new visit, then the reload that publishes it.
    const qint64 count = service.entries().size();
    fixture.addVisit(fixture.addPage(QStringLiteral("https://new.example.com/just-now"), QStringLiteral("Just now")),
                     double(now.toSecsSinceEpoch()) - 5);
    settle(path, 50);
    double cpu = processCpuMs();
    timer.restart();
    const double changedStall = watch.watch(QStringLiteral("changed"), [&] { QCoro::waitFor(service.reloadEntries()); });
    const double changedCpu = processCpuMs() - cpu;
    const double changedMs = double(timer.nsecsElapsed()) / 1e6;
    const bool published = service.entries().size() == count + 1;

    // The graph build's pass over the whole list (the seven-day cutoff); with no topic service
    // left it ends right after, before any model request.
    double graphStall = 0;
    {
        auto* topics = new AITopicService;
        RecommendationGraphService graph(Clock::shared(), *topics, nullptr, GraphBuildHandover::live());
        delete topics;
        const QList<HistoryEntry> entries = service.entries();
        graphStall = watch.watch(QStringLiteral("graph"), [&] { QCoro::waitFor(graph.buildSevenDayGraph(entries)); });
    }
    setSupportFolderOverride(QString());

    // The same watch over an idle wait as long as a reload: what the machine alone costs the main
    // thread (on a shared, loaded machine this is not zero).
    bench::MainThreadWatch idleWatch;
    const double idleStall = idleWatch.watch(QStringLiteral("idle"), [&] {
        QEventLoop loop;
        QTimer::singleShot(int(changedMs), &loop, &QEventLoop::quit);
        loop.exec();
    });

    std::printf("entries=%lld\n", qlonglong(service.entries().size()));
    std::printf("load_ms=%.1f\n", loadMs);
    std::printf("unchanged_cpu_ms=%.2f (goal under 5)\n", unchangedCpu);
    std::printf("changed_cpu_ms=%.1f (wall %.1f ms%s)\n", changedCpu, changedMs, published ? "" : ", NOT PUBLISHED");
    std::printf("stall_load_ms=%.1f\nstall_unchanged_ms=%.1f\nstall_changed_ms=%.1f\nstall_graph_ms=%.1f\n", loadStall,
                unchangedStall, changedStall, graphStall);
    std::printf("stall_idle_ms=%.1f (the machine's own noise)\n", idleStall);
    idleWatch.printLongestStalls(1);
    std::printf("max_stall_ms=%.1f (goal under 50)\n", std::max({loadStall, unchangedStall, changedStall, graphStall}));
    // The longest stalls during the service's work, with the main thread's CPU time in them and
    // the longest piece of work that ran.
    watch.printLongestStalls(10);
    std::printf("held_mb=%.1f\ndistinct_text_mb=%.1f\n", double(held) / 1e6, double(text) / 1e6);
    std::printf("memory_ratio=%.2f (goal at most 2.5)\n", text > 0 ? double(held) / double(text) : 0.0);
    return published ? 0 : 1;
}

} // namespace

CADRIX_BENCH("history-reload", runHistoryReload);
