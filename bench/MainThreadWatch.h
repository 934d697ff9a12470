#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

// Watches the main thread while work runs: how long it went without answering, and what it ran.
//
// A timer that should fire every 2 ms notes the gaps between two of its turns: a stall is such a
// gap, as a user would feel it, whatever its cause. Beside it, every event the main thread handles
// is timed from its start to the start of the next one or to the event loop going idle; a stall
// names the longest of these slices within it. With each stall goes the main thread's own CPU time
// in it: a stall whose CPU time is far below its length was the thread waiting for a processor (a
// loaded machine), not the work of the code it ran.
//
// A slice that runs past 8 ms is also looked into: every 4 ms a watchdog thread takes the main
// thread's call stack, and the slice keeps the system's own functions found on them (the innermost
// first), with how often each was seen, and how often the thread gave way on its own (waiting for a
// lock or the kernel) or was put aside for another thread.
namespace cadrix::bench {

class MainThreadWatch : public QObject {
public:
    struct Stall {
        double wallMs = 0.0;  // beyond the timer's own interval
        double cpuMs = 0.0;   // the main thread's CPU time in it
        QString phase;        // the name given to watch()
        QString ran;          // the longest slice in it: the receiver's class and the event, "start"
                              // for the work's own call, "idle" when no slice ran
        double ranMs = 0.0;   // that slice's length
        double atMs = 0.0;    // when it began, from the start of its phase
    };
    // One piece of work on the main thread: an event handled, or the work's own call.
    struct Slice {
        double wallMs = 0.0;
        double cpuMs = 0.0;
        QString phase;
        QString ran;
        double atMs = 0.0;
        long waits = 0;     // times the thread blocked (voluntary context switches)
        long preempted = 0; // times it was put aside (involuntary context switches)
        // The call stacks sampled within it (return addresses, innermost first).
        std::vector<std::vector<void*>> stacks;
    };

    MainThreadWatch();
    ~MainThreadWatch() override;

    // Runs `work` on the main thread under the watch, naming its slices `phase`; returns the
    // longest stall (beyond the timer's own interval) in milliseconds.
    template <typename Work>
    double watch(const QString& phase, Work work) {
        start(phase);
        work();
        return stop();
    }

    // The longest stalls and slices seen so far over every phase, longest first.
    const std::vector<Stall>& longestStalls() const { return m_longestStalls; }
    const std::vector<Slice>& longestSlices() const { return m_longestSlices; }
    // Prints them as "stall_N_ms=<wall> cpu_ms=<cpu> phase=<phase> at_ms=<when> ran=<what> (<ms>)"
    // and "slice_N_ms=<wall> cpu_ms=<cpu> phase=<phase> at_ms=<when> ran=<what> waits=<n> preempted=<n>"
    // lines, each slice followed by "  in=<function> (<samples>/<of>) <- <caller> …" lines of the
    // system's functions most often seen on its stacks.
    void printLongestStalls(int count) const;
    void printLongestSlices(int count) const;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    void start(const QString& phase);
    double stop();
    void open(const QString& ran);
    void close();
    void tick();

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_tickCpuNs = 0;
    double m_longestGapMs = 0.0;
    bool m_watching = false;
    QString m_longestSliceRan; // since the last tick
    double m_longestSliceMs = 0.0;

    QString m_phase;
    bool m_sliceOpen = false;
    QString m_sliceRan;
    qint64 m_sliceStartNs = 0;
    qint64 m_sliceStartCpuNs = 0;
    long m_sliceStartWaits = 0;
    long m_sliceStartPreempted = 0;
    QElapsedTimer m_clock;
    qint64 m_phaseStartNs = 0;
    std::vector<Stall> m_longestStalls;
    std::vector<Slice> m_longestSlices;
};

} // namespace cadrix::bench
