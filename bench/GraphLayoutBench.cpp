// graph-layout: one force layout of a generated topic graph (nodes in ten categories, edges between
// pseudo-random pairs, page counts from 1 to 40), timed on this thread.
#include "BenchRegistry.h"
#include "GraphBenchData.h"
#include "graphviews/ForceLayout.h"

#include <QElapsedTimer>
#include <cstdio>

using namespace cadrix;

namespace {

int runLayout(int nodes, int edges, double width) {
    const QList<TopicNode> graph = bench::generatedTopicGraph(nodes, edges);
    QElapsedTimer timer;
    timer.start();
    const QList<TopicNode> laid = computeForceLayout(graph, width);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("nodes=%d\nedges=%d\nlayout_ms=%.1f\n", nodes, edges, ms);
    std::fflush(stdout);
    return laid.size() == graph.size() ? 0 : 1;
}

int runGraphLayout(const QStringList& args) {
    if (args.isEmpty()) {
        int rc = runLayout(300, 600, 900);
        std::printf("layout_goal_ms=150 (300 nodes)\n");
        rc |= runLayout(1000, 2000, 900);
        return rc;
    }
    int nodes = 300;
    int edges = 600;
    double width = 900;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        bool ok = false;
        const int value = args[i + 1].toInt(&ok);
        if (!ok || value < 0) {
            std::fprintf(stderr, "usage: cadrix-bench graph-layout [--nodes N] [--edges E] [--width W]\n");
            return 2;
        }
        if (args[i] == QLatin1String("--nodes"))
            nodes = value;
        else if (args[i] == QLatin1String("--edges"))
            edges = value;
        else if (args[i] == QLatin1String("--width"))
            width = value;
    }
    return runLayout(nodes, edges, width);
}

} // namespace

CADRIX_BENCH("graph-layout", runGraphLayout);
