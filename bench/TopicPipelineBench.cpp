// topic-pipeline: one extraction of new pages against the stand-in backend, whose model waits a
// fixed latency before each answer, compared with the floor that latency sets (Phase 1 with two
// batches in flight, then one Phase 2 request); then the same entries again from the node cache.
// The service starts on the cache files of a long history (--cache-pages): how long its
// construction holds the main thread, how long the caches take to load on the worker and the
// longest main-thread stall meanwhile, and the CPU of one save of every cache after the extraction,
// with the whole re-encoding a save used to cost as the comparison.
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "QuietOutput.h"
#include "StandInThread.h"
#include "TopicCacheFiles.h"
#include "backend/FileSessionStorage.h"
#include "backend/SupabaseService.h"
#include "graph/AITopicService.h"
#include "platform/Json.h"
#include "platform/JsonStore.h"
#include "platform/Clock.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

using namespace cadrix;
using bench::cpuMs;
using bench::QuietOutput;
using bench::StandInThread;

namespace {

// Pages of one week: ten pages per topic, four topics per domain.
QList<HistoryEntry> weekOfPages(int count) {
    const QDateTime start = QDateTime::currentDateTime().addDays(-6);
    const int topics = std::max(1, count / 10);
    QList<HistoryEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int topic = i % topics;
        const QString url = QStringLiteral("https://site%1.example/topic%2/page%3?ref=feed").arg(topic / 4).arg(topic).arg(i);
        const QDateTime visit = start.addSecs(qint64(i) * 300);
        entries.append(HistoryEntry{HistoryEntry::makeId(url, visit), url, QStringLiteral("Subject%1 notes part %2").arg(topic).arg(i),
                                    QStringLiteral("site%1.example").arg(topic / 4), visit, 1 + i % 5, 30.0 + i % 90, std::nullopt});
    }
    return entries;
}

QCoro::Task<int> readToEnd(TopicEventStream stream) {
    int events = 0;
    QCORO_FOREACH(TopicStreamEvent & event, stream) {
        Q_UNUSED(event);
        ++events;
    }
    co_return events;
}

// The size of the four cache files a service of the selected browser loads.
qint64 cacheFileBytes() {
    const BrowserKind browser = BrowserKind::selectedBrowser();
    qint64 bytes = 0;
    for (const QString& path : {AITopicService::urlCacheURL(AITopicService::promptVersion),
                                AITopicService::engagementCacheURL(AITopicService::promptVersion, browser),
                                AITopicService::edgeCacheURL(AITopicService::promptVersion),
                                AITopicService::nodeCacheURL(AITopicService::promptVersion, browser)})
        bytes += QFileInfo(path).size();
    return bytes;
}

// What a save of the page-topic and engagement caches cost when every save encoded every record
// through JSON objects.
QByteArray reencodeThroughJsonObjects(const URLCache& urls, const EngagementCache& engagement) {
    QByteArray out;
    for (auto it = urls.constBegin(); it != urls.constEnd(); ++it)
        out += json::compact(it->toJson());
    for (auto it = engagement.constBegin(); it != engagement.constEnd(); ++it)
        out += json::compact(it->toJson());
    return out;
}

int runTopicPipeline(const QStringList& args) {
    int pages = 2000;
    int latencyMs = 200;
    int cachePages = 200000;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--pages"))
            pages = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--latency-ms"))
            latencyMs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--cache-pages"))
            cachePages = args[i + 1].toInt();
    }
    if (pages < 0 || latencyMs < 0 || cachePages < 0) {
        std::fprintf(stderr, "usage: cadrix-bench topic-pipeline [--pages N] [--latency-ms L] [--cache-pages N]\n");
        return 2;
    }

    QTemporaryDir folder;
    setSupportFolderOverride(folder.path());
    UserDefaults::useTestStore();
    StandInThread standIn{std::chrono::milliseconds(latencyMs)};
    SystemClock clock;
    SupabaseService backend(standIn.settings(), std::make_unique<FileSessionStorage>(folder.filePath("session.json")), clock);
    SupabaseService::setShared(&backend);

    const QList<HistoryEntry> entries = weekOfPages(pages);
    const int batches = (pages + AITopicService::batchSize - 1) / AITopicService::batchSize;
    const double idealMs = std::ceil(batches / 2.0) * latencyMs + latencyMs;

    double wallMs = 0, ourCpuMs = 0, cachedMs = 0;
    double constructMs = 0, loadMs = 0, loadStallMs = 0, idleStallMs = 0, loadMainCpuMs = 0, saveCpuMs = 0, writeFloorCpuMs = 0,
           reencodeCpuMs = 0;
    qint64 cacheResident = 0, cacheFiles = 0;
    int events = 0, requests = 0;
    {
        QuietOutput quiet;
        bench::writeTopicCacheFiles(cachePages);
        cacheFiles = cacheFileBytes();

        // The main thread's own work during a load, without a timer.
        {
            const double mainCpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            AITopicService probe;
            QCoro::waitFor(probe.waitForCaches());
            loadMainCpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - mainCpuStart;
        }

        // A timer on the main thread notes the longest gap between its ticks: first for a second
        // of an idle loop (the machine's noise floor), then during the construction and the load.
        double* longestGap = &idleStallMs;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            *longestGap = std::max(*longestGap, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        sinceTick.start();
        ticker.start();
        QCoro::waitFor(QCoro::sleepFor(std::chrono::seconds(1)));

        const qint64 residentBefore = bench::residentBytes();
        longestGap = &loadStallMs;
        sinceTick.restart();
        QElapsedTimer wall;
        wall.start();
        AITopicService service;
        constructMs = double(wall.nsecsElapsed()) / 1e6;
        QCoro::waitFor(service.waitForCaches());
        loadMs = double(wall.nsecsElapsed()) / 1e6;

        ticker.stop();
        cacheResident = bench::residentBytes() - residentBefore;

        const double cpuStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double standInStart = standIn.threadCpuMs();
        wall.restart();
        events = QCoro::waitFor(readToEnd(service.extractTopics(entries)));
        wallMs = double(wall.nsecsElapsed()) / 1e6;
        service.waitForSaves();
        ourCpuMs = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) - (standIn.threadCpuMs() - standInStart);
        requests = standIn.requests();

        wall.restart();
        QCoro::waitFor(readToEnd(service.extractTopics(entries)));
        cachedMs = double(wall.nsecsElapsed()) / 1e6;

        // One save of every cache as an extraction leaves them, on the writers' workers.
        double cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        service.saveURLCache();
        service.saveEngagementCache();
        service.saveEdgeCache();
        service.saveNodeCache();
        service.waitForSaves();
        saveCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu;

        // The floor: the same files written again from bytes already in memory.
        const BrowserKind browser = service.cacheBrowser();
        QList<std::pair<QString, QByteArray>> files;
        for (const QString& path : {AITopicService::urlCacheURL(AITopicService::promptVersion),
                                    AITopicService::engagementCacheURL(AITopicService::promptVersion, browser),
                                    AITopicService::edgeCacheURL(AITopicService::promptVersion),
                                    AITopicService::nodeCacheURL(AITopicService::promptVersion, browser)}) {
            QFile file(path);
            files.append({path + QStringLiteral(".floor"), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
        }
        cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        for (const auto& [path, bytes] : std::as_const(files))
            JsonStore::writeFile(path, bytes);
        writeFloorCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu;

        const URLCache urls = service.urlCache();
        const EngagementCache engagement = service.engagementCache();
        cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const QByteArray reencoded = reencodeThroughJsonObjects(urls, engagement);
        reencodeCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu;
        Q_UNUSED(reencoded);
    }
    SupabaseService::setShared(nullptr);
    setSupportFolderOverride(QString());

    std::printf("topic-pipeline pages=%d latency_ms=%d batches=%d requests=%d events=%d\n", pages, latencyMs, batches, requests, events);
    std::printf("wall_ms=%.1f\n", wallMs);
    std::printf("ideal_ms=%.1f\n", idealMs);
    std::printf("ratio=%.3f (goal <= 1.10)\n", idealMs > 0 ? wallMs / idealMs : 0.0);
    std::printf("cpu_ms_per_page=%.3f\n", pages > 0 ? ourCpuMs / pages : 0.0);
    std::printf("cached_wall_ms=%.2f (goal < 5 for 2000 pages)\n", cachedMs);
    std::printf("cache_pages=%d\n", cachePages);
    std::printf("construct_main_ms=%.2f\n", constructMs);
    std::printf("cache_load_wall_ms=%.1f\n", loadMs);
    std::printf("cache_load_main_cpu_ms=%.1f (the main thread's own work during a load)\n", loadMainCpuMs);
    std::printf("cache_load_max_stall_ms=%.1f (goal < 50)\n", loadStallMs);
    std::printf("idle_max_stall_ms=%.1f (the same timer on an idle loop)\n", idleStallMs);
    std::printf("cache_file_mb=%.1f (the cache files loaded)\n", double(cacheFiles) / (1 << 20));
    std::printf("cache_resident_mb=%.1f (the loaded caches in memory; goal <= 2x cache_file_mb)\n", double(cacheResident) / (1 << 20));
    std::printf("cache_resident_ratio=%.2f\n", cacheFiles > 0 ? double(cacheResident) / double(cacheFiles) : 0.0);
    std::printf("save_cpu_ms=%.1f (every cache file written once)\n", saveCpuMs);
    std::printf("write_floor_cpu_ms=%.1f (the same files written from bytes in memory)\n", writeFloorCpuMs);
    std::printf("json_object_reencode_cpu_ms=%.1f (the whole re-encoding a save used to cost)\n", reencodeCpuMs);
    return 0;
}

} // namespace

CADRIX_BENCH("topic-pipeline", runTopicPipeline);
