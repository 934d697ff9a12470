// graph-layout: the force layout of a generated topic graph (nodes in ten categories, edges between
// pseudo-random pairs, page counts from 1 to 40), run as the canvas runs it: called on one thread,
// with the threads of the global pool free to help. Prints the best of --runs runs, both as wall
// time and as the CPU time of the whole process (all threads), so that a machine whose cores are
// busy with other work still gives a fair figure, and the peak resident memory of the process.
#include "BenchRegistry.h"
#include "GraphBenchData.h"
#include "graphviews/ForceLayout.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace cadrix;

namespace {

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The most memory the process has held so far, in megabytes.
double peakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// Pairs of circles that overlap on screen (closer than the sum of their radii).
int overlappingPairs(const QList<TopicNode>& laid) {
    int count = 0;
    for (qsizetype i = 0; i < laid.size(); ++i)
        for (qsizetype j = i + 1; j < laid.size(); ++j) {
            const QPointF d = laid[i].position - laid[j].position;
            count += std::hypot(d.x(), d.y()) < laid[i].radius + laid[j].radius;
        }
    return count;
}

int runLayout(int nodes, int edges, double width, int runs) {
    const QList<TopicNode> graph = bench::generatedTopicGraph(nodes, edges);
    double bestMs = 1e300;
    double bestCpuMs = 1e300;
    QList<TopicNode> laid;
    for (int run = 0; run < std::max(runs, 1); ++run) {
        QElapsedTimer timer;
        const double cpuStart = processCpuMs();
        timer.start();
        laid = computeForceLayout(graph, width);
        bestMs = std::min(bestMs, double(timer.nsecsElapsed()) / 1e6);
        bestCpuMs = std::min(bestCpuMs, processCpuMs() - cpuStart);
    }
    std::printf("nodes=%d\nedges=%d\nthreads=%d\nruns=%d\nlayout_ms=%.1f\nlayout_cpu_ms=%.1f\noverlapping_pairs=%d\n"
                "peak_rss_mb=%.0f\n",
                nodes, edges, QThreadPool::globalInstance()->maxThreadCount(), std::max(runs, 1), bestMs, bestCpuMs,
                overlappingPairs(laid), peakResidentMb());
    std::fflush(stdout);
    return laid.size() == graph.size() ? 0 : 1;
}

int runGraphLayout(const QStringList& args) {
    int nodes = 300;
    int edges = 600;
    int width = 900;
    int runs = 3;
    int threads = 0;
    bool sized = false;
    for (int i = 0; i < args.size(); i += 2) {
        bool ok = false;
        const int value = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
        const QString& name = args[i];
        int* target = name == QLatin1String("--nodes")     ? &nodes
                      : name == QLatin1String("--edges")   ? &edges
                      : name == QLatin1String("--width")   ? &width
                      : name == QLatin1String("--runs")    ? &runs
                      : name == QLatin1String("--threads") ? &threads
                                                           : nullptr;
        if (!target || !ok || value < 0) {
            std::fprintf(stderr, "usage: cadrix-bench graph-layout [--nodes N] [--edges E] [--width W] [--runs R] "
                                 "[--threads T]\n");
            return 2;
        }
        *target = value;
        sized |= target == &nodes || target == &edges;
    }
    // --threads limits the global pool, and so the threads that help the layout (1: this one alone).
    if (threads > 0)
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    if (sized)
        return runLayout(nodes, edges, width, runs);
    int rc = runLayout(300, 600, width, runs);
    std::printf("layout_goal_ms=60 (300 nodes)\n");
    rc |= runLayout(1000, 2000, width, runs);
    std::printf("layout_goal_ms=300 (1000 nodes)\n");
    rc |= runLayout(2600, 5500, width, runs);
    std::printf("layout_goal_ms=1500 (2600 nodes, a busy week)\n");
    return rc;
}

} // namespace

CADRIX_BENCH("graph-layout", runGraphLayout);
