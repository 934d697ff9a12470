// topic-pipeline: one extraction of new pages against the stand-in backend, whose model waits a
// fixed latency before each answer, compared with the floor that latency sets (Phase 1 with two
// batches in flight, then one Phase 2 request); then the same entries again from the node cache.
#include "BenchRegistry.h"
#include "StandInBackend.h"
#include "StandInTopicModel.h"
#include "backend/FileSessionStorage.h"
#include "backend/SupabaseService.h"
#include "graph/AITopicService.h"
#include "platform/Clock.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

using namespace cadrix;

namespace {

double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The stand-in with its model on a thread of its own, so that its work is not counted as ours.
class StandInThread {
public:
    explicit StandInThread(std::chrono::milliseconds latency) {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        onThread([&] {
            m_backend = std::make_unique<test::StandInBackend>(m_clock);
            m_model = std::make_unique<test::StandInTopicModel>(*m_backend);
            m_model->setLatency(latency);
            m_backend->listen();
            m_settings = m_backend->settings();
        });
    }
    ~StandInThread() {
        onThread([&] {
            m_model.reset();
            m_backend.reset();
        });
        m_thread.quit();
        m_thread.wait();
    }
    BackendSettings settings() const { return m_settings; }
    double threadCpuMs() {
        double ms = 0;
        onThread([&] { ms = cpuMs(CLOCK_THREAD_CPUTIME_ID); });
        return ms;
    }
    int requests() {
        int n = 0;
        onThread([&] {
            n = int(m_model->requests().size());
            m_model->clearRequests();
            m_backend->clearRequests();
        });
        return n;
    }

private:
    void onThread(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    SystemClock m_clock;
    std::unique_ptr<test::StandInBackend> m_backend;
    std::unique_ptr<test::StandInTopicModel> m_model;
    BackendSettings m_settings;
};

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

// Standard output goes to /dev/null while it lives: the service's log lines are part of the work
// measured, not of the report.
class QuietOutput {
public:
    QuietOutput() {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietOutput() {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }

private:
    int m_saved = -1;
};

int runTopicPipeline(const QStringList& args) {
    int pages = 2000;
    int latencyMs = 200;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--pages"))
            pages = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--latency-ms"))
            latencyMs = args[i + 1].toInt();
    }
    if (pages < 0 || latencyMs < 0) {
        std::fprintf(stderr, "usage: cadrix-bench topic-pipeline [--pages N] [--latency-ms L]\n");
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
    int events = 0, requests = 0;
    {
        QuietOutput quiet;
        AITopicService service;
        const double cpuStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double standInStart = standIn.threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        events = QCoro::waitFor(readToEnd(service.extractTopics(entries)));
        wallMs = double(wall.nsecsElapsed()) / 1e6;
        service.waitForSaves();
        ourCpuMs = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) - (standIn.threadCpuMs() - standInStart);
        requests = standIn.requests();

        wall.restart();
        QCoro::waitFor(readToEnd(service.extractTopics(entries)));
        cachedMs = double(wall.nsecsElapsed()) / 1e6;
    }
    SupabaseService::setShared(nullptr);
    setSupportFolderOverride(QString());

    std::printf("topic-pipeline pages=%d latency_ms=%d batches=%d requests=%d events=%d\n", pages, latencyMs, batches, requests, events);
    std::printf("wall_ms=%.1f\n", wallMs);
    std::printf("ideal_ms=%.1f\n", idealMs);
    std::printf("ratio=%.3f (goal <= 1.10)\n", idealMs > 0 ? wallMs / idealMs : 0.0);
    std::printf("cpu_ms_per_page=%.3f\n", pages > 0 ? ourCpuMs / pages : 0.0);
    std::printf("cached_wall_ms=%.2f (goal < 5 for 2000 pages)\n", cachedMs);
    return 0;
}

} // namespace

CADRIX_BENCH("topic-pipeline", runTopicPipeline);
