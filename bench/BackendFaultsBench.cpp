// backend-faults: the application's client against a backend that misbehaves. The stand-in backend
// runs on its own thread (as a remote server would, it costs the application's main thread
// nothing) and answers every request kind with a large answer (just under the size cap, and 10 MB)
// or an endless one; the main thread runs the real client: sign-up and configuration through the
// backend client, each model route through the model proxy envelope. Prints per request the
// longest main-thread stall, how the exchange ended and its wall time, and the resident memory
// above idle while the answers come in.
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "MainThreadWatch.h"
#include "StandInBackend.h"
#include "backend/FileSessionStorage.h"
#include "backend/HttpExchange.h"
#include "backend/ModelProxy.h"
#include "backend/ModelRoute.h"
#include "backend/SupabaseService.h"
#include "platform/Clock.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

using namespace cadrix;
using Fault = test::StandInBackend::Fault;

namespace {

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
    void setFault(const Fault& fault) {
        run([&] {
            m_backend->setProxyFault(fault);
            const QString path = QStringLiteral("/rest/v1/app_config");
            if (fault.kind == Fault::Kind::none) {
                m_backend->setRouteOverride(path, nullptr);
                return;
            }
            m_backend->setRouteOverride(path, [fault](const test::HttpRequestRecord&) {
                return std::optional<test::HttpAnswer>(test::StandInBackend::faultAnswer(fault));
            });
        });
    }

private:
    QThread m_thread;
    QObject m_context;
    SystemClock m_clock;
    test::StandInBackend* m_backend = nullptr;
};

QString outcomeName(const ModelProxyOutcome& outcome) {
    return outcome.isSuccess() ? QStringLiteral("success") : outcome.failureReason().replace(QLatin1Char(' '), QLatin1Char('_'));
}

int runBackendFaults(const QStringList& args) {
    if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: cadrix-bench backend-faults\n");
        return 2;
    }
    QTemporaryDir dir;
    RemoteStandIn standIn;
    SupabaseService service(standIn.settings(), std::make_unique<FileSessionStorage>(dir.filePath("session.json")),
                            Clock::shared());
    QCoro::waitFor(service.signInAnonymously());

    // Warm the client up once with a normal answer so idle memory holds its buffers and threads.
    ModelProxyRequest request;
    request.model = QStringLiteral("grok-4-1-fast-non-reasoning");
    request.systemPrompt = QStringLiteral("You name topics.");
    request.userText = QStringLiteral("pages");
    request.temperature = 0.1;
    request.timeout = std::chrono::seconds(120);
    request.endpoint = modelProxyEndpoint(ModelRoute::kGrokProxyPath, service);
    standIn.setFault({.kind = Fault::Kind::manyItems, .count = 10, .item = QJsonValue(1)});
    QCoro::waitFor(sendModelProxyRequest(request, service));
    const qint64 idle = bench::residentBytes();
    std::printf("idle_rss_mb=%.1f\n", double(idle) / 1e6);

    const struct {
        const char* name;
        Fault fault;
    } faults[] = {
        {"under_cap", {.kind = Fault::Kind::oversized, .bytes = kMaxAnswerBytes - 64 * 1024}},
        {"10mb", {.kind = Fault::Kind::oversized, .bytes = 10 * 1024 * 1024}},
        {"endless", {.kind = Fault::Kind::endless}},
    };
    const QString routes[] = {ModelRoute::kGrokProxyPath, QStringLiteral("/functions/v1/claude-proxy")};

    bench::MainThreadWatch watch;
    double worstStall = 0.0;
    qint64 worstGrowth = 0;
    for (const auto& [name, fault] : faults) {
        standIn.setFault(fault);
        bench::resetPeakResident();
        for (const QString& route : routes) {
            request.endpoint = modelProxyEndpoint(route, service);
            ModelProxyOutcome outcome;
            QElapsedTimer wall;
            wall.start();
            const double stall = watch.watch(QStringLiteral("%1 %2").arg(name, route), [&] {
                outcome = QCoro::waitFor(sendModelProxyRequest(request, service));
            });
            worstStall = std::max(worstStall, stall);
            std::printf("answer=%s request=%s max_stall_ms=%.1f outcome=%s wall_ms=%lld\n", name, qPrintable(route),
                        stall, qPrintable(outcomeName(outcome)), qlonglong(wall.elapsed()));
        }
        // The configuration table through the backend client.
        QElapsedTimer wall;
        wall.start();
        const double stall = watch.watch(QStringLiteral("%1 app_config").arg(name),
                                         [&] { QCoro::waitFor(service.fetchAppConfig()); });
        worstStall = std::max(worstStall, stall);
        std::printf("answer=%s request=app_config max_stall_ms=%.1f wall_ms=%lld\n", name, stall, qlonglong(wall.elapsed()));
        const qint64 growth = bench::peakResidentBytes() - idle;
        worstGrowth = std::max(worstGrowth, growth);
        std::printf("answer=%s peak_rss_above_idle_mb=%.1f\n", name, double(growth) / 1e6);
        std::fflush(stdout);
    }
    standIn.setFault({});
    watch.printLongestStalls(3);
    std::printf("max_main_stall_ms=%.1f\n", worstStall);
    std::printf("max_peak_rss_above_idle_mb=%.1f\n", double(worstGrowth) / 1e6);
    return 0;
}

} // namespace

CADRIX_BENCH("backend-faults", runBackendFaults);
