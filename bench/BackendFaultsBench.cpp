// backend-faults: the application's own network path against a backend that misbehaves. The
// stand-in backend runs on its own thread (as a remote server would, it costs the application's
// main thread nothing) and answers with a large answer (just under the size cap, and 10 MB) or an
// endless one. The main thread runs what the application runs, on the same shared network client:
// every model request kind through the real model proxy envelope (each with its own route, model,
// time-out and extras; the page topics as four batches at once, as a build sends them), the
// configuration table through the backend client, and the update feed through the real updater.
// Meanwhile the main thread is kept busy as a graph build keeps it (300 ms of work in every 350 ms),
// or, with `--stall`, stalls for a second at a time (1,000 ms in every 1,100 ms), so the answer's
// bytes arrive while it cannot read them. The endless answers are written by the stand-in from a
// thread of its own in a tight loop, in chunks and unframed, for every request kind (the sign-up of
// a first start included). Prints per request kind and answer the longest main-thread stall beyond
// that work, how the exchange ended, its wall time and the peak resident memory above idle;
// `endless_peak_mb` is that peak for an endless answer, per request kind and framing.
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "StandInBackend.h"
#include "app/ExecutableInstaller.h"
#include "app/Updater.h"
#include "app/UpdaterController.h"
#include "backend/AnalyticsClient.h"
#include "backend/FileSessionStorage.h"
#include "backend/HttpExchange.h"
#include "backend/ModelProxy.h"
#include "backend/ModelRoute.h"
#include "backend/PostHogService.h"
#include "backend/SupabaseService.h"
#include "platform/Clock.h"
#include "platform/ProcessingStripManager.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <sodium.h>

using namespace cadrix;
using Fault = test::StandInBackend::Fault;

namespace {

const QString kFeedPath = QStringLiteral("/appcast.xml");
const QString kSignUpPath = QStringLiteral("/auth/v1/signup");

// The stand-in on a thread of its own; every change to it runs there.
class RemoteStandIn {
public:
    RemoteStandIn() {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        run([this] {
            m_backend = new test::StandInBackend(m_clock);
            m_backend->listen();
        });
    }
    ~RemoteStandIn() {
        run([this] { delete m_backend; });
        m_thread.quit();
        m_thread.wait();
    }
    template <typename Work>
    void run(Work work) {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }
    BackendSettings settings() {
        BackendSettings out;
        run([&] { out = m_backend->settings(); });
        return out;
    }
    // Every proxy request, the configuration table, the update feed and the sign-up answer with
    // `fault`.
    void setFault(const Fault& fault) {
        run([&] {
            m_backend->setProxyFault(fault);
            for (const QString& path : {QStringLiteral("/rest/v1/app_config"), kFeedPath, kSignUpPath}) {
                if (fault.kind == Fault::Kind::none) {
                    m_backend->setRouteOverride(path, nullptr);
                    continue;
                }
                m_backend->setRouteOverride(path, [fault](const test::HttpRequestRecord&) {
                    return std::optional<test::HttpAnswer>(test::StandInBackend::faultAnswer(fault));
                });
            }
        });
    }

private:
    QThread m_thread;
    QObject m_context;
    SystemClock m_clock;
    test::StandInBackend* m_backend = nullptr;
};

// Keeps the main thread busy as a graph build does: `work` of computation in every `period`.
class BusyMainThread {
public:
    BusyMainThread(std::chrono::milliseconds work, std::chrono::milliseconds period) : m_work(work) {
        m_timer.setInterval(period - work);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QElapsedTimer spent;
            spent.start();
            volatile quint64 sink = 0;
            while (spent.elapsed() < m_work.count())
                for (int i = 0; i < 10000; ++i)
                    sink = sink + quint64(i) * 2654435761u;
        });
        m_timer.start();
    }

private:
    std::chrono::milliseconds m_work;
    QTimer m_timer;
};

// One request kind as the application sends it.
struct ModelKind {
    const char* name;
    QString path;
    QString model;
    double temperature;
    QJsonObject extras;
    std::chrono::milliseconds timeout;
    int parallel = 1; // requests sent at once
};

QString outcomeName(const ModelProxyOutcome& outcome) {
    return outcome.isSuccess() ? QStringLiteral("success") : outcome.failureReason().replace(QLatin1Char(' '), QLatin1Char('_'));
}

// Runs `task` to its end while the main thread's event loop (and its busy work) runs.
template <typename T>
T runToEnd(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

QCoro::Task<QList<ModelProxyOutcome>> sendAll(QList<ModelProxyRequest> requests, SupabaseService& service) {
    std::vector<QCoro::Task<ModelProxyOutcome>> tasks;
    for (ModelProxyRequest& request : requests)
        tasks.push_back(sendModelProxyRequest(std::move(request), service));
    QList<ModelProxyOutcome> outcomes;
    for (auto& task : tasks)
        outcomes.append(co_await std::move(task));
    co_return outcomes;
}

// The update check through the real updater, as the application makes it; the phase it ended in.
// A feed read without a bound would take the machine's memory: past `guardBytes` of resident memory
// the check is ended by destroying the updater, and the phase says "guard".
QString checkForUpdate(const QUrl& site, const QString& folder, qint64 guardBytes) {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    SystemClock clock;
    AnalyticsClient client(clock);
    PostHogService analytics(client, QUrl(), false);
    ProcessingStripManager strips;
    UpdaterController::Environment environment;
    environment.clock = &clock;
    environment.analytics = &analytics;
    environment.strips = &strips;
    environment.settings = UpdateSettings::fromTexts(
        site.toString(), QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toBase64()));
    environment.currentVersion = QStringLiteral("1.0.0");
    environment.makeInstaller = [folder] {
        return std::make_unique<ExecutableInstaller>(folder + QStringLiteral("/cadrix"), [](const QString&) {});
    };
    UpdaterController controller(environment);
    if (!controller.updater())
        return QStringLiteral("no_updater");
    controller.updater()->checkForUpdates();
    QEventLoop loop;
    QTimer poll;
    bool guarded = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        guarded = bench::peakResidentBytes() > guardBytes;
        if (guarded || controller.phase().kind != UpdaterPhase::Kind::checking)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    if (guarded)
        return QStringLiteral("guard");
    const UpdaterPhase& phase = controller.phase();
    if (phase.kind == UpdaterPhase::Kind::error)
        return QStringLiteral("error:") + QString(phase.message).replace(QLatin1Char(' '), QLatin1Char('_'));
    return phase.kind == UpdaterPhase::Kind::available ? QStringLiteral("available") : QStringLiteral("ended");
}

int runBackendFaults(const QStringList& args) {
    const bool stall = args == QStringList{QStringLiteral("--stall")};
    if (!args.isEmpty() && !stall) {
        std::fprintf(stderr, "usage: cadrix-bench backend-faults [--stall]\n");
        return 2;
    }
    QTemporaryDir dir;
    RemoteStandIn standIn;
    const BackendSettings settings = standIn.settings();
    SupabaseService service(settings, std::make_unique<FileSessionStorage>(dir.filePath("session.json")), Clock::shared());
    runToEnd(service.signInAnonymously());

    using std::chrono::seconds;
    const QString grok = QStringLiteral("grok-4-1-fast-non-reasoning");
    const QString grokReasoning = QStringLiteral("grok-4-1-fast-reasoning");
    const QString claude = QStringLiteral("/functions/v1/claude-proxy");
    const ModelKind kinds[] = {
        {"page_topics", ModelRoute::kGrokProxyPath, grok, 0.1, {{"max_tokens", 16384}}, seconds(120), 4},
        {"edges", ModelRoute::kGrokProxyPath, grok, 0.1, {{"max_tokens", 8192}}, seconds(60)},
        {"session_summary", ModelRoute::kGrokProxyPath, grokReasoning, 0.3, {}, seconds(60)},
        {"todos", claude, QStringLiteral("claude-sonnet-4-6"), 0.2, {}, seconds(60)},
        {"insights", ModelRoute::kGrokProxyPath, QStringLiteral("grok-4-1-fast-non-reasoning"), 0.3, {}, seconds(60)},
        {"single_page_todo", claude, QStringLiteral("claude-haiku-4-5-20251001"), 0.2, {}, seconds(60)},
        {"history_search", ModelRoute::kGrokProxyPath, grokReasoning, 0.0, {{"op", "search"}}, seconds(60)},
        {"topic_search", ModelRoute::kGrokProxyPath, grok, 0.0, {}, seconds(60)},
    };
    const auto requestsOf = [&](const ModelKind& kind) {
        ModelProxyRequest request;
        request.endpoint = modelProxyEndpoint(kind.path, service);
        request.model = kind.model;
        request.systemPrompt = QStringLiteral("You name topics.");
        request.userText = QStringLiteral("pages");
        request.temperature = kind.temperature;
        request.extras = kind.extras;
        request.timeout = kind.timeout;
        return QList<ModelProxyRequest>(kind.parallel, request);
    };

    // Warm the client up once with a normal answer so idle memory holds its buffers and threads.
    standIn.setFault({.kind = Fault::Kind::manyItems, .count = 10, .item = QJsonValue(1)});
    runToEnd(sendAll(requestsOf(kinds[0]), service));
    const qint64 idle = bench::residentBytes();
    std::printf("idle_rss_mb=%.1f\n", double(idle) / 1e6);

    const struct {
        const char* name;
        Fault fault;
    } faults[] = {
        // The endless answers first, while idle memory is not yet raised by the large answers. The
        // stand-in writes them from a thread of its own in a tight loop, as fast as the socket
        // takes them, as a hostile server would.
        {"endless_chunked", {.kind = Fault::Kind::endless, .chunked = true}},
        {"endless_unframed", {.kind = Fault::Kind::endless, .chunked = false}},
        {"under_cap", {.kind = Fault::Kind::oversized, .bytes = kMaxAnswerBytes - 64 * 1024}},
        {"10mb", {.kind = Fault::Kind::oversized, .bytes = 10 * 1024 * 1024}},
    };

    const std::chrono::milliseconds busyWork(stall ? 1000 : 300), busyPeriod(stall ? 1100 : 350);
    BusyMainThread busy(busyWork, busyPeriod);
    std::printf("busy_work_ms=%lld busy_period_ms=%lld\n", qlonglong(busyWork.count()), qlonglong(busyPeriod.count()));
    // The longest gap between two turns of a 5 ms timer, beyond the busy work itself.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    const auto startWatch = [&] {
        longestGap = 0;
        sinceTick.start();
        ticker.start(5);
    };
    const auto stopWatch = [&] {
        ticker.stop();
        return double(std::max<qint64>(0, longestGap - busyWork.count()));
    };

    double worstStall = 0.0;
    double worstEndless = 0.0;
    for (const auto& [answer, fault] : faults) {
        standIn.setFault(fault);
        const auto report = [&](const char* request, const QString& outcome, qint64 wallMs) {
            const double stall = stopWatch();
            const double peak = double(bench::peakResidentBytes() - idle) / 1e6;
            worstStall = std::max(worstStall, stall);
            std::printf("answer=%s request=%s max_stall_ms=%.1f outcome=%s wall_ms=%lld peak_rss_above_idle_mb=%.1f\n", answer,
                        request, stall, qPrintable(outcome), qlonglong(wallMs), peak);
            if (fault.kind == Fault::Kind::endless) {
                worstEndless = std::max(worstEndless, peak);
                std::printf("request=%s framing=%s endless_peak_mb=%.1f\n", request, fault.chunked ? "chunked" : "unframed",
                            peak);
            }
            std::fflush(stdout);
        };
        for (const ModelKind& kind : kinds) {
            bench::residentBytes(); // hands freed memory back before the peak is reset
            bench::resetPeakResident();
            QElapsedTimer wall;
            wall.start();
            startWatch();
            const QList<ModelProxyOutcome> outcomes = runToEnd(sendAll(requestsOf(kind), service));
            report(kind.name, outcomeName(outcomes.value(0)), wall.elapsed());
        }
        {
            bench::residentBytes();
            bench::resetPeakResident();
            QElapsedTimer wall;
            wall.start();
            startWatch();
            runToEnd(service.fetchAppConfig());
            report("app_config", service.configValue(QStringLiteral("x")) ? QStringLiteral("success") : QStringLiteral("ended"),
                   wall.elapsed());
        }
        {
            // A first start's sign-up, with no account stored yet.
            QTemporaryDir fresh;
            SupabaseService newcomer(settings, std::make_unique<FileSessionStorage>(fresh.filePath("session.json")),
                                     Clock::shared());
            bench::residentBytes();
            bench::resetPeakResident();
            QElapsedTimer wall;
            wall.start();
            startWatch();
            runToEnd(newcomer.signInAnonymously());
            const bool signedUp = runToEnd(newcomer.currentUserID()).has_value();
            report("sign_up", signedUp ? QStringLiteral("success") : QStringLiteral("ended"), wall.elapsed());
        }
        {
            bench::residentBytes();
            bench::resetPeakResident();
            QElapsedTimer wall;
            wall.start();
            startWatch();
            const QString phase = checkForUpdate(settings.baseURL, dir.path(), idle + 1'000'000'000);
            report("update_feed", phase, wall.elapsed());
        }
    }
    standIn.setFault({});
    std::printf("max_main_stall_ms=%.1f\n", worstStall);
    std::printf("max_endless_peak_mb=%.1f\n", worstEndless);
    return 0;
}

} // namespace

CADRIX_BENCH("backend-faults", runBackendFaults);
