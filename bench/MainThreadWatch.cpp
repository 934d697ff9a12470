/*
 * Measures how responsive the main thread is during a benchmark phase, from three sources. A 2 ms
 * precise timer turns its late turns into stalls. An application-wide event filter, together with
 * the dispatcher's awake and aboutToBlock signals, cuts the thread's time into slices, each named
 * after what started it. A watchdog thread shared by the whole process signals the main thread to
 * record its call stack while a slice runs long. Kept stalls and slices add up across phases, and
 * their symbols are resolved only when printed.
 */
#include "MainThreadWatch.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <execinfo.h>
#include <map>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace cadrix::bench {

namespace {
// The timer interval: stop() and tick() subtract it from each gap, so a timer that fires on time
// reports a stall of 0.
constexpr int kTickMs = 2;
// How many stalls, and separately how many slices, are kept across all phases.
constexpr size_t kKept = 10;

// Keeps the kKept longest of `kept`, longest first.
template <typename Piece>
void keepLongest(std::vector<Piece>& kept, Piece piece) {
    // Once the list is full, a piece no longer than the shortest kept one is dropped before any
    // insert, so on a tie the earlier piece stays.
    if (kept.size() == kKept && piece.wallMs <= kept.back().wallMs)
        return;
    // upper_bound with a greater-than comparator places the new piece after any of equal length,
    // which keeps the vector sorted longest first.
    kept.insert(std::upper_bound(kept.begin(), kept.end(), piece,
                                 [](const Piece& a, const Piece& b) { return a.wallMs > b.wallMs; }),
                std::move(piece));
    // At most one piece over the limit can exist here, so a single pop brings the size back to
    // kKept.
    if (kept.size() > kKept)
        kept.pop_back();
}

// ---- Stack samples of long slices
//
// One watchdog for the process: while a watch has a slice open on the main thread for more than
// kSampleAfterMs, it sends the main thread a signal every kSampleEveryMs; the handler writes the
// stack into a fixed buffer, which the slice takes when it closes.
constexpr int kSampleAfterMs = 8;
// With the 8 ms threshold, a 20 ms slice is sampled near 8, 12 and 16 ms; the times are
// approximate because the watchdog only checks once a millisecond.
constexpr int kSampleEveryMs = 4;
// Per slice, the handler stops storing stacks after this many.
constexpr int kMaxSamples = 64;
// Frames kept per sample; backtrace keeps the innermost 48 frames of a deeper stack.
constexpr int kMaxDepth = 48;

// State shared by the main thread, its signal handler and the watchdog thread; the flags and
// counters are atomics, so no locks are taken.
struct Sampler {
    pthread_t mainThread{};
    // Raised while a slice other than a watch tick is open; the watchdog only signals while it is
    // set.
    std::atomic<bool> open{false};
    std::atomic<qint64> openedNs{0};
    std::atomic<int> count{0};
    void* stacks[kMaxSamples][kMaxDepth]{};
    int depths[kMaxSamples]{};
    // Set by the watchdog before it sends a signal and cleared by the handler, so at most one
    // signal is outstanding at a time.
    std::atomic<bool> pending{false};
};

// A function-local static, so one Sampler is built on first use and shared by every watch.
Sampler& sampler() {
    static Sampler s;
    return s;
}

// Nanoseconds on the monotonic clock, the time base that open() and the watchdog thread compare.
qint64 monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Runs on the main thread. It appends one stack only when a slice is open and a slot is left, then
// always clears pending so the watchdog may signal again.
void takeSample(int) {
    Sampler& s = sampler();
    const int n = s.count.load(std::memory_order_relaxed);
    if (s.open.load(std::memory_order_relaxed) && n < kMaxSamples) {
        s.depths[n] = backtrace(s.stacks[n], kMaxDepth);
        s.count.store(n + 1, std::memory_order_relaxed);
    }
    s.pending.store(false, std::memory_order_release);
}

// The first watch constructed installs the handler, records its own thread as the one to signal,
// and starts the watchdog; later watches reuse all three.
void startSampler() {
    static std::once_flag once;
    std::call_once(once, [] {
        Sampler& s = sampler();
        s.mainThread = pthread_self();
        void* warm[4];
        backtrace(warm, 4); // loads what backtrace needs outside the handler
        struct sigaction action {};
        action.sa_handler = takeSample;
        // SA_RESTART resumes a system call the main thread was blocked in, rather than failing it
        // with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGRTMIN + 5, &action, nullptr);
        // Polls once a millisecond and is detached, so it runs for the rest of the process.
        std::thread([] {
            Sampler& s = sampler();
            qint64 last = 0;
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Nothing is sent while no slice is open, or while the previous signal is still
                // unhandled.
                if (!s.open.load(std::memory_order_acquire) || s.pending.load(std::memory_order_acquire))
                    continue;
                const qint64 now = monotonicNs();
                const qint64 opened = s.openedNs.load(std::memory_order_acquire);
                // Example: a slice opened at 100 ms, last sampled at 112 ms, now 115 ms. The 15 ms
                // since opening passes, but 3 ms since the last sample is under 4, so it waits.
                if (now - opened < kSampleAfterMs * 1000000LL || now - std::max(last, opened) < kSampleEveryMs * 1000000LL)
                    continue;
                last = now;
                s.pending.store(true, std::memory_order_release);
                // Aims the signal at the main thread, so the handler captures that thread's stack.
                pthread_kill(s.mainThread, SIGRTMIN + 5);
            }
        }).detach();
    });
}

// The function at a return address without its parameters, or an empty text when the symbol table
// does not list it.
QString functionAt(void* address) {
    Dl_info info{};
    const ElfW(Sym)* symbol = nullptr;
    // RTLD_DL_SYMENT also returns the symbol table entry, whose size bounds the function.
    if (!dladdr1(address, &info, const_cast<void**>(reinterpret_cast<const void**>(&symbol)), RTLD_DL_SYMENT) ||
        !info.dli_sname || !symbol)
        return {};
    // A function the table does not list (a local one) would be named after the one before it.
    const auto offset = static_cast<const char*>(address) - static_cast<const char*>(info.dli_saddr);
    // Example: a symbol at 0x1000 of size 0x40 covers addresses up to 0x1040; an address at 0x1200
    // yields an empty name.
    if (offset < 0 || size_t(offset) > symbol->st_size)
        return {};
    int status = 0;
    // When demangling fails, for example on a plain C name, the raw symbol is used; the demangled
    // buffer is freed after copying.
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : info.dli_sname);
    std::free(demangled);
    // Cuts at the first '(' outside template brackets, so "cadrix::A::f(int)" becomes
    // "cadrix::A::f" while a '(' inside <...> is kept.
    int depth = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == QLatin1Char('<'))
            ++depth;
        else if (name[i] == QLatin1Char('>'))
            --depth;
        else if (name[i] == QLatin1Char('(') && depth == 0 && i > 0)
            return name.left(i);
    }
    return name;
}

// The system's own function at a return address, or an empty text.
QString ownFunction(void* address) {
    const QString name = functionAt(address);
    // Only the cadrix namespace counts, minus cadrix::bench, so the watch and the benches stay out
    // of the chains.
    if (!name.startsWith(QLatin1String("cadrix::")) || name.startsWith(QLatin1String("cadrix::bench::")))
        return {};
    return name;
}

// Context switches of the calling thread so far; open() and close() take the difference of two
// readings.
long threadSwitches(bool voluntary) {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return voluntary ? usage.ru_nvcsw : usage.ru_nivcsw;
}

// CPU time of the calling thread only.
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

MainThreadWatch::MainThreadWatch() {
    startSampler();
    m_clock.start();
    m_timer.setInterval(kTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    // An application-wide filter sees each event delivered in the process before its receiver
    // does.
    QCoreApplication::instance()->installEventFilter(this);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread())) {
        // Going idle ends a slice; waking up starts one that the next event names.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { close(); });
        // Work the dispatcher does after waking is timed even before an event names it; the
        // event's open() then closes this slice and starts its own.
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

// Resets only the per-phase maxima; the kept stalls and slices carry over between phases.
void MainThreadWatch::start(const QString& phase) {
    m_phase = phase;
    m_phaseStartNs = m_clock.nsecsElapsed();
    m_watching = true;
    m_longestGapMs = 0.0;
    m_longestSliceRan = QStringLiteral("idle");
    m_longestSliceMs = 0.0;
    // The first gap is measured from the phase start, not from construction.
    m_sinceTick.start();
    m_tickCpuNs = threadCpuNs();
    m_timer.start();
    // The "start" slice covers the work's own call until the first event or idle turn.
    open(QStringLiteral("start"));
}

// Closes the slice and ticks once more before stopping, so the last slice and the last gap are
// recorded.
double MainThreadWatch::stop() {
    close();
    tick();
    m_watching = false;
    m_timer.stop();
    // Example: a longest gap of 35 ms returns 33; a phase with no gap over 2 ms returns 0.
    return std::max(0.0, m_longestGapMs - kTickMs);
}

void MainThreadWatch::tick() {
    const double gapMs = double(m_sinceTick.nsecsElapsed()) / 1e6;
    const qint64 cpuNs = threadCpuNs();
    m_longestGapMs = std::max(m_longestGapMs, gapMs);
    // atMs is the phase time at the previous tick. Example: 500 ms into a phase, a 30 ms gap gives
    // a 28 ms stall at 470 ms.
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
        // Built once; valueToKey returns null for a type with no enumerator, such as a custom
        // event number.
        static const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
        const char* type = types.valueToKey(event->type());
        if (receiver == &m_timer || receiver == this) // the watch's own tick does next to nothing
            open(QStringLiteral("watch tick"));
        else
            open(QStringLiteral("%1 %2").arg(QLatin1String(receiver->metaObject()->className()),
                                             type ? QLatin1String(type) : QLatin1String("event")));
    }
    // Always false: the watch only observes and never consumes an event.
    return false;
}

// Closing first makes slices follow one another without overlap.
void MainThreadWatch::open(const QString& ran) {
    close();
    m_sliceOpen = true;
    m_sliceRan = ran;
    m_sliceStartNs = m_clock.nsecsElapsed();
    m_sliceStartCpuNs = threadCpuNs();
    m_sliceStartWaits = threadSwitches(true);
    m_sliceStartPreempted = threadSwitches(false);
    Sampler& s = sampler();
    // Reset before open is raised, so this slice's samples fill from slot 0.
    s.count.store(0, std::memory_order_relaxed);
    s.openedNs.store(monotonicNs(), std::memory_order_release);
    s.open.store(m_sliceRan != QLatin1String("watch tick"), std::memory_order_release);
}

// Does nothing when no slice is open, because aboutToBlock and stop() may both call it.
void MainThreadWatch::close() {
    if (!m_sliceOpen)
        return;
    Sampler& s = sampler();
    // Clearing open stops the handler from adding samples; the fence keeps that store ahead of
    // reading count and the stacks.
    s.open.store(false, std::memory_order_release);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    m_sliceOpen = false;
    const double wallMs = double(m_clock.nsecsElapsed() - m_sliceStartNs) / 1e6;
    // The >= lets a later slice of equal length replace the earlier one as the slice a stall
    // names.
    if (wallMs >= m_longestSliceMs) {
        m_longestSliceMs = wallMs;
        m_longestSliceRan = m_sliceRan;
    }
    // The watch's own turns are not the work watched.
    if (m_sliceRan == QLatin1String("watch tick") || (m_longestSlices.size() == kKept && wallMs <= m_longestSlices.back().wallMs))
        return;
    // Built only for a slice that will be kept, which skips copying stacks and reading rusage for
    // the rest.
    Slice slice{wallMs, double(threadCpuNs() - m_sliceStartCpuNs) / 1e6, m_phase, m_sliceRan,
                double(m_sliceStartNs - m_phaseStartNs) / 1e6, threadSwitches(true) - m_sliceStartWaits,
                threadSwitches(false) - m_sliceStartPreempted, {}};
    const int samples = s.count.load(std::memory_order_relaxed);
    for (int i = 0; i < samples; ++i)
        slice.stacks.emplace_back(s.stacks[i], s.stacks[i] + s.depths[i]);
    keepLongest(m_longestSlices, std::move(slice));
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
        std::printf("slice_%d_ms=%.1f cpu_ms=%.1f phase=%s at_ms=%.0f ran=%s waits=%ld preempted=%ld\n", i + 1, s.wallMs,
                    s.cpuMs, qPrintable(s.phase), s.atMs, qPrintable(s.ran), s.waits, s.preempted);
        // Each sample's chain of the system's functions, innermost first; the three seen most.
        std::map<QString, int> chains;
        for (const std::vector<void*>& stack : s.stacks) {
            QStringList chain;
            for (void* address : stack) {
                const QString name = ownFunction(address);
                // Repeats of the same name collapse into one, and a chain stops at four names.
                if (!name.isEmpty() && (chain.isEmpty() || chain.last() != name))
                    chain.append(name);
                if (chain.size() == 4)
                    break;
            }
            // Outside the system's code: the innermost functions of the libraries, after the sampler's own.
            if (chain.isEmpty()) {
                // Frames up to the signal trampoline belong to the handler and backtrace, so
                // naming starts after them.
                bool pastSampler = false;
                for (void* address : stack) {
                    const QString name = functionAt(address);
                    if (!pastSampler) {
                        // A name containing restore_rt, or equal to killpg, ends the sampler's own
                        // frames.
                        pastSampler = name.contains(QLatin1String("restore_rt")) || name == QLatin1String("killpg");
                        if (!pastSampler && name.isEmpty() && address != stack.front())
                            pastSampler = true; // the signal trampoline has no name
                        continue;
                    }
                    if (!name.isEmpty() && (chain.isEmpty() || chain.last() != name))
                        chain.append(name);
                    if (chain.size() == 4)
                        break;
                }
                // An all-unnamed stack yields only this label.
                chain.prepend(QStringLiteral("(outside the system's code)"));
            }
            // Identical chains across samples are counted together.
            ++chains[chain.join(QStringLiteral(" <- "))];
        }
        std::vector<std::pair<int, QString>> ranked;
        for (const auto& [chain, count] : chains)
            ranked.emplace_back(count, chain);
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // Example: with 10 samples, chains seen 6, 3 and 1 times print as (6/10), (3/10) and
        // (1/10).
        for (size_t k = 0; k < ranked.size() && k < 3; ++k)
            std::printf("  in=%s (%d/%zu)\n", qPrintable(ranked[k].second), ranked[k].first, s.stacks.size());
    }
}

} // namespace cadrix::bench
