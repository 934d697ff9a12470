// cadrix-bench graph-rebuild: what one new page costs a user whose week is already built, as the
// application runs it. A generated history of --visits visits is loaded by the history service;
// the graph scheduler (polling the history), the topic service and the to-do and insight
// hand-over run against the stand-in backend, whose model names about 3,600 topics for the week's
// pages and relates them. With --caches N the topic caches start with the records of N more pages
// (a long-used installation). The first build and its per-day prewarm run to their end (the
// longest piece of main-thread work in it is printed, goal under 16 ms); then one visit of a new
// page is added to the database, and the history reload that publishes it starts the rebuild.
//
// It prints the process CPU from the reload until the build it started and every cache write it
// started have ended (the stand-in's own thread left out), the cache files renamed into place
// meanwhile (their bytes, and how often the most-written one), the peak resident size during the
// rebuild, and the resident size when it is over against the same after the bench trims the heap.
// Nine more new pages follow, one rebuild each, as a user browsing on: the bytes the ten rebuilds
// wrote in a row, and then what the application's quit writes of the saves still waiting.
//
//   cadrix-bench graph-rebuild [--visits N] [--caches N]
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "MainThreadWatch.h"
#include "QuietOutput.h"
#include "RenameWatch.h"
#include "StandInThread.h"
#include "TopicCacheFiles.h"
#include "backend/FileSessionStorage.h"
#include "backend/SupabaseService.h"
#include "graph/AITopicService.h"
#include "app/ServiceHandover.h"
#include "graph/RecommendationGraphService.h"
#include "history/BrowserHistoryService.h"
#include "notifications/InsightService.h"
#include "notifications/ReminderService.h"
#include "notifications/TodoService.h"
#include "notifications/ToastPresenter.h"
#include "platform/Clock.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace cadrix;

namespace {

constexpr int kTopics = 3600;

// The model's page topics: about 3,600 topics over the generated pages (by page number), in the
// twelve categories.
std::optional<test::HttpAnswer> topicOfPageNumber(const test::StandInTopicModel::Request& request) {
    static const QRegularExpression number(QStringLiteral("/articles/(\\d+)/"));
    static const QStringList categories{"Technology", "Finance", "Entertainment", "Social", "Shopping", "News",
                                        "Health",     "Education", "Work",        "Travel", "Email",    "Other"};
    QJsonArray pages;
    for (const auto& [address, title] : request.pages) {
        const qint64 topic = number.match(address).captured(1).toLongLong() % kTopics;
        pages.append(QJsonObject{{QStringLiteral("url"), address},
                                 {QStringLiteral("primaryTopic"), QStringLiteral("Topic %1").arg(topic)},
                                 {QStringLiteral("category"), categories[int(topic % categories.size())]},
                                 {QStringLiteral("title"), title}});
    }
    return test::StandInTopicModel::content(QString::fromUtf8(QJsonDocument(pages).toJson(QJsonDocument::Compact)));
}

// The application's hand-over, noting how many nodes each build handed on.
class CountingHandover final : public GraphBuildHandover {
public:
    explicit CountingHandover(GraphBuildHandover& inner) : m_inner(inner) {}
    qsizetype lastNodes = 0;
    double sessionWindowMinutes() override { return m_inner.sessionWindowMinutes(); }
    QCoro::Task<QList<TodoItem>> generateRecommendations(QList<TopicNode> nodes, BuildWindows windows, EngagementCache engagement) override {
        lastNodes = nodes.size();
        return m_inner.generateRecommendations(std::move(nodes), std::move(windows), std::move(engagement));
    }
    QCoro::Task<QList<InsightItem>> generateInsights(QList<TopicNode> nodes, QList<HistoryEntry> recent, BuildWindows windows,
                                                     EngagementCache engagement) override {
        return m_inner.generateInsights(std::move(nodes), std::move(recent), std::move(windows), std::move(engagement));
    }
    void showToasts(QList<ToastDisplayable> batch, ToastHandler onAdd, ToastHandler onDismiss) override {
        m_inner.showToasts(std::move(batch), std::move(onAdd), std::move(onDismiss));
    }
    void addTodo(const TodoItem& item) override { m_inner.addTodo(item); }
    void scheduleReminder(const TodoItem& item) override { m_inner.scheduleReminder(item); }
    void recordDismissedTodo(const TodoItem& item) override { m_inner.recordDismissedTodo(item); }
    void recordDismissedInsight(const InsightItem& item) override { m_inner.recordDismissedInsight(item); }

private:
    GraphBuildHandover& m_inner;
};

// Runs `start` and the event loop until the scheduler has finished a build (ten minutes at most).
bool untilBuildFinished(RecommendationGraphService& scheduler, const std::function<void()>& start) {
    bool finished = false;
    QEventLoop loop;
    const QMetaObject::Connection connection = QObject::connect(&scheduler, &RecommendationGraphService::buildFinished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(std::chrono::minutes(10), &loop, &QEventLoop::quit);
    start();
    if (!finished)
        loop.exec();
    QObject::disconnect(connection);
    return finished;
}

double mb(qint64 bytes) { return double(bytes) / (1 << 20); }

int runGraphRebuild(const QStringList& args) {
    qint64 visits = 1000000;
    int caches = 0;
    const auto usage = [] {
        std::fprintf(stderr, "usage: cadrix-bench graph-rebuild [--visits N] [--caches N]\n");
        return 2;
    };
    if (args.size() % 2)
        return usage();
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--visits") && args[i + 1].toLongLong() > 0)
            visits = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--caches") && args[i + 1].toInt() >= 0)
            caches = args[i + 1].toInt();
        else
            return usage();
    }

    QTemporaryDir home, temp, support;
    setSupportFolderOverride(support.path());
    UserDefaults::useTestStore();
    UserDefaults::shared().setString(QStringLiteral("selectedBrowser"), BrowserKind(BrowserKind::chrome).rawValue());
    const QString path = home.filePath(QStringLiteral(".config/google-chrome/Default/History"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    test::HistoryFixture fixture(test::HistoryFixture::Layout::chromium, path);
    bench::generateHistory(fixture, visits, now);
    bench::settle(path, 100);
    if (caches > 0)
        bench::writeTopicCacheFiles(caches);

    bench::StandInThread standIn{std::chrono::milliseconds(0)};
    standIn.setPageTopicScript(topicOfPageNumber);
    SystemClock clock;
    SupabaseService backend(standIn.settings(), std::make_unique<FileSessionStorage>(support.filePath("session.json")), clock);
    SupabaseService::setShared(&backend);
    const ToastPresenter::Show noToasts = [](const QList<ToastDisplayable>&, std::optional<NotificationType>, ToastPresenter::Handler,
                                             ToastPresenter::Handler, ToastPresenter::ReminderHandler) {};
    TodoService todos(&clock, &backend, noToasts);
    InsightService insights(&clock, &backend);
    ReminderService reminders(&clock, &todos, nullptr, noToasts);
    ServiceHandover services(todos, insights, reminders, noToasts);
    CountingHandover handover(services);

    HistoryLoadEnvironment environment = HistoryLoadEnvironment::current();
    environment.homeFolder = home.path();
    environment.temporaryFolder = temp.path();
    BrowserHistoryService history(BrowserHistoryService::backgroundLoader(environment), Clock::shared());
    AITopicService topics;
    RecommendationGraphService scheduler(Clock::shared(), topics, nullptr, handover);

    // The week built, as at start-up: the first build and its prewarm, every save on disk.
    QElapsedTimer wall;
    wall.start();
    bool built = false;
    qsizetype weekEntries = 0;
    bench::MainThreadWatch firstBuildWatch;
    {
        bench::QuietOutput quiet;
        QCoro::waitFor(history.loadOnStart());
        firstBuildWatch.watch(QStringLiteral("first-build"), [&] {
            built = untilBuildFinished(scheduler, [&] {
                scheduler.start(history);
                scheduler.startEntryPolling(history);
            });
        });
        topics.waitForWrites();
        const QDateTime cutoff = QDateTime::currentDateTime().addDays(-7);
        const QList<HistoryEntry> entries = history.entries();
        weekEntries = std::count_if(entries.cbegin(), entries.cend(), [&cutoff](const HistoryEntry& e) { return e.lastVisit() >= cutoff; });
    }
    const double firstBuildMs = double(wall.nsecsElapsed()) / 1e6;
    const qsizetype weekTopics = handover.lastNodes;
    const int firstRequests = standIn.requests();
    std::printf("graph-rebuild visits=%lld caches=%d entries=%lld week_entries=%lld week_topics=%lld\n", qlonglong(visits), caches,
                qlonglong(history.entries().size()), qlonglong(weekEntries), qlonglong(weekTopics));
    std::printf("first_build_wall_ms=%.0f (%d model requests%s)\n", firstBuildMs, firstRequests, built ? "" : ", NOT FINISHED");
    const bench::MainThreadWatch::Slice firstBuildSlice =
        firstBuildWatch.longestSlices().empty() ? bench::MainThreadWatch::Slice{} : firstBuildWatch.longestSlices().front();
    std::printf("first_build_max_main_slice_ms=%.1f cpu_ms=%.1f (goal under 16)\n", firstBuildSlice.wallMs, firstBuildSlice.cpuMs);
    firstBuildWatch.printLongestSlices(3);

    // One new page, then the reload that publishes it and the build it starts.
    test::RenameWatch renames(support.path());
    renames.reset();
    const auto addNewPage = [&](int n) {
        fixture.addVisit(fixture.addPage(QStringLiteral("https://new.example.com/just-now/%1").arg(n), QStringLiteral("Just now %1").arg(n)),
                         double(now.toSecsSinceEpoch()) - 5);
        bench::settle(path, 50);
    };
    addNewPage(0);
    bench::resetPeakResident();
    const double standInBefore = standIn.threadCpuMs();
    const double cpuBefore = bench::cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    wall.restart();
    bool rebuilt = false;
    {
        bench::QuietOutput quiet;
        rebuilt = untilBuildFinished(scheduler, [&] { history.reloadEntries(); });
        topics.waitForWrites();
    }
    const double rebuildWallMs = double(wall.nsecsElapsed()) / 1e6;
    const double rebuildCpuMs = (bench::cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) - (standIn.threadCpuMs() - standInBefore);
    const qint64 peak = bench::peakResidentBytes();
    const qint64 residentAfter = bench::residentBytesUntrimmed();
    const qint64 residentTrimmed = bench::residentBytes();
    const int rebuildRequests = standIn.requests();
    renames.settle();
    const QHash<QString, int> written = renames.counts();
    int maxWrites = 0;
    QStringList perFile;
    for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
        // The topic service's cache files (the suggestions' own stores are listed too).
        if (it.key().endsWith(QStringLiteral("_v12.json")))
            maxWrites = std::max(maxWrites, *it);
        perFile.append(it.key() + QLatin1Char('=') + QString::number(*it));
    }
    perFile.sort();

    std::printf("rebuild_wall_ms=%.0f (%d model requests%s)\n", rebuildWallMs, rebuildRequests, rebuilt ? "" : ", NOT FINISHED");
    std::printf("rebuild_cpu_ms=%.0f (goal < 500)\n", rebuildCpuMs);
    std::printf("bytes_written_mb=%.1f\n", mb(renames.bytes()));
    std::printf("max_writes_per_file=%d (goal 1; %s)\n", maxWrites, qPrintable(perFile.join(QLatin1Char(' '))));
    std::printf("peak_rss_mb=%.0f\n", mb(peak));
    std::printf("rss_after_mb=%.0f\nrss_trimmed_mb=%.0f\n", mb(residentAfter), mb(residentTrimmed));
    std::printf("rss_ratio=%.2f (goal < 1.3)\n", residentTrimmed > 0 ? double(residentAfter) / double(residentTrimmed) : 0.0);

    // Nine more pages, one rebuild each: what a user browsing on costs the disk.
    QElapsedTimer tenRebuilds;
    tenRebuilds.start();
    for (int n = 1; n < 10 && rebuilt; ++n) {
        addNewPage(n);
        bench::QuietOutput quiet;
        rebuilt = untilBuildFinished(scheduler, [&] { history.reloadEntries(); });
        topics.waitForWrites();
    }
    renames.settle();
    QStringList tenPerFile;
    const QHash<QString, int> tenWritten = renames.counts();
    for (auto it = tenWritten.constBegin(); it != tenWritten.constEnd(); ++it)
        tenPerFile.append(it.key() + QLatin1Char('=') + QString::number(*it));
    tenPerFile.sort();
    std::printf("ten_rebuilds_bytes_written_mb=%.1f (in %.0f s; %s)\n", mb(renames.bytes()), double(tenRebuilds.elapsed()) / 1000 + rebuildWallMs / 1000,
                qPrintable(tenPerFile.join(QLatin1Char(' '))));
    renames.reset();
    topics.waitForSaves(); // the application's quit
    renames.settle();
    std::printf("quit_bytes_written_mb=%.1f (%s)\n", mb(renames.bytes()), qPrintable(QStringList(renames.counts().keys()).join(QLatin1Char(' '))));

    SupabaseService::setShared(nullptr);
    return built && rebuilt ? 0 : 1;
}

} // namespace

CADRIX_BENCH("graph-rebuild", runGraphRebuild);
