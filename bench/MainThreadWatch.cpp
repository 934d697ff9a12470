#include "MainThreadWatch.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace cadrix::bench {

namespace {
constexpr int kTickMs = 2;
constexpr size_t kKept = 10;

// Keeps the kKept longest of `kept`, longest first.
template <typename Piece>
void keepLongest(std::vector<Piece>& kept, Piece piece) {
    if (kept.size() == kKept && piece.wallMs <= kept.back().wallMs)
        return;
    kept.insert(std::upper_bound(kept.begin(), kept.end(), piece,
                                 [](const Piece& a, const Piece& b) { return a.wallMs > b.wallMs; }),
                std::move(piece));
    if (kept.size() > kKept)
        kept.pop_back();
}

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

MainThreadWatch::MainThreadWatch() {
    m_clock.start();
    m_timer.setInterval(kTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    QCoreApplication::instance()->installEventFilter(this);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread())) {
        // Going idle ends a slice; waking up starts one that the next event names.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { close(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            if (m_watching && !m_sliceOpen)
                open(QStringLiteral("event dispatcher"));
        });
    }
}

MainThreadWatch::~MainThreadWatch() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void MainThreadWatch::start(const QString& phase) {
    m_phase = phase;
    m_phaseStartNs = m_clock.nsecsElapsed();
    m_watching = true;
    m_longestGapMs = 0.0;
    m_longestSliceRan = QStringLiteral("idle");
    m_longestSliceMs = 0.0;
    m_sinceTick.start();
    m_tickCpuNs = threadCpuNs();
    m_timer.start();
    open(QStringLiteral("start"));
}

double MainThreadWatch::stop() {
    close();
    tick();
    m_watching = false;
    m_timer.stop();
    return std::max(0.0, m_longestGapMs - kTickMs);
}

void MainThreadWatch::tick() {
    const double gapMs = double(m_sinceTick.nsecsElapsed()) / 1e6;
    const qint64 cpuNs = threadCpuNs();
    m_longestGapMs = std::max(m_longestGapMs, gapMs);
    Stall stall{std::max(0.0, gapMs - kTickMs), double(cpuNs - m_tickCpuNs) / 1e6, m_phase, m_longestSliceRan,
                m_longestSliceMs, double(m_clock.nsecsElapsed() - m_phaseStartNs) / 1e6 - gapMs};
    m_sinceTick.restart();
    m_tickCpuNs = cpuNs;
    m_longestSliceRan = QStringLiteral("idle");
    m_longestSliceMs = 0.0;
    keepLongest(m_longestStalls, std::move(stall));
}

bool MainThreadWatch::eventFilter(QObject* receiver, QEvent* event) {
    if (m_watching && QThread::currentThread() == thread()) {
        static const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
        const char* type = types.valueToKey(event->type());
        if (receiver == &m_timer || receiver == this) // the watch's own tick does next to nothing
            open(QStringLiteral("watch tick"));
        else
            open(QStringLiteral("%1 %2").arg(QLatin1String(receiver->metaObject()->className()),
                                             type ? QLatin1String(type) : QLatin1String("event")));
    }
    return false;
}

void MainThreadWatch::open(const QString& ran) {
    close();
    m_sliceOpen = true;
    m_sliceRan = ran;
    m_sliceStartNs = m_clock.nsecsElapsed();
    m_sliceStartCpuNs = threadCpuNs();
}

void MainThreadWatch::close() {
    if (!m_sliceOpen)
        return;
    m_sliceOpen = false;
    const double wallMs = double(m_clock.nsecsElapsed() - m_sliceStartNs) / 1e6;
    if (wallMs >= m_longestSliceMs) {
        m_longestSliceMs = wallMs;
        m_longestSliceRan = m_sliceRan;
    }
    if (m_sliceRan != QLatin1String("watch tick")) // the watch's own turns are not the work watched
        keepLongest(m_longestSlices, Slice{wallMs, double(threadCpuNs() - m_sliceStartCpuNs) / 1e6, m_phase, m_sliceRan,
                                           double(m_sliceStartNs - m_phaseStartNs) / 1e6});
}

void MainThreadWatch::printLongestStalls(int count) const {
    for (int i = 0; i < count && size_t(i) < m_longestStalls.size(); ++i) {
        const Stall& s = m_longestStalls[size_t(i)];
        std::printf("stall_%d_ms=%.1f cpu_ms=%.1f phase=%s at_ms=%.0f ran=%s (%.1f ms)\n", i + 1, s.wallMs, s.cpuMs,
                    qPrintable(s.phase), s.atMs, qPrintable(s.ran), s.ranMs);
    }
}

void MainThreadWatch::printLongestSlices(int count) const {
    for (int i = 0; i < count && size_t(i) < m_longestSlices.size(); ++i) {
        const Slice& s = m_longestSlices[size_t(i)];
        std::printf("slice_%d_ms=%.1f cpu_ms=%.1f phase=%s at_ms=%.0f ran=%s\n", i + 1, s.wallMs, s.cpuMs,
                    qPrintable(s.phase), s.atMs, qPrintable(s.ran));
    }
}

} // namespace cadrix::bench
