// graph-paint: paints the knowledge graph canvas of a generated graph (twice as many edges as nodes)
// into an offscreen 1200 × 800 image, every node and edge revealed, at the fitted zoom and at zoom 3
// about the view centre, with one node selected (so labels and highlights are drawn as in use).
// `frame_ms_zooming` is a frame at a zoom not painted before, as each frame of a pinch or a zoom
// animation is (the mean of 20 steps from the fit to twice its zoom).
// `--save PREFIX` also writes the two frames as PREFIX-fit.png and PREFIX-zoom.png, to compare
// what a change of the painter does to the picture.
// `frame_ms_revealing` is the mean frame while the graph is revealed a chunk at a time, a frame
// after each chunk as on screen (`layout_and_reveal_ms` leaves those frames out).
#include "BenchRegistry.h"
#include "GraphBenchData.h"
#include "graphviews/TopicGraphCanvas.h"
#include "graphviews/TopicGraphPainter.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>

using namespace cadrix;

namespace {

template <typename Done>
bool pumpUntil(Done done, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

double frameMs(TopicGraphPainter& painter, const TopicGraphCanvas& canvas, QImage& image, int frames) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i) {
        image.fill(Qt::white);
        QPainter p(&image);
        painter.paint(p, canvas, ColorScheme::light, QRectF(image.rect()));
    }
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

int runGraphPaint(const QStringList& args) {
    int nodes = 500;
    int frames = 60;
    QString savePrefix;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--save")) {
            savePrefix = args[i + 1];
            continue;
        }
        bool ok = false;
        const int value = args[i + 1].toInt(&ok);
        if (!ok || value <= 0) {
            std::fprintf(stderr, "usage: cadrix-bench graph-paint [--nodes N] [--frames F] [--save PREFIX]\n");
            return 2;
        }
        if (args[i] == QLatin1String("--nodes"))
            nodes = value;
        else if (args[i] == QLatin1String("--frames"))
            frames = value;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "graph-paint needs a GUI application\n");
        return 2;
    }

    SystemClock clock;
    TopicGraphCanvas canvas(clock);
    canvas.setNodes(bench::generatedTopicGraph(nodes, nodes * 2));
    canvas.setEdgesReady(true);
    const QSizeF size(1200, 800);
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    TopicGraphPainter painter;
    // A frame after each step of the reveal, as the view paints one for each.
    double revealFramesMs = 0;
    int revealFrames = 0;
    QObject::connect(&canvas, &TopicGraphCanvas::changed, &canvas, [&] {
        if (canvas.laid().isEmpty())
            return;
        revealFramesMs += frameMs(painter, canvas, image, 1);
        ++revealFrames;
    });
    QElapsedTimer layoutTimer;
    layoutTimer.start();
    canvas.handleAppear(size);
    if (!pumpUntil([&] { return !canvas.laid().isEmpty() && canvas.visibleNodeCount() == canvas.laid().size() &&
                                canvas.visibleEdgeCount() == canvas.edgeSegments().size(); })) {
        std::fprintf(stderr, "the layout did not finish\n");
        return 1;
    }
    const double revealMs = double(layoutTimer.nsecsElapsed()) / 1e6 - revealFramesMs;
    QObject::disconnect(&canvas, &TopicGraphCanvas::changed, &canvas, nullptr);
    frameMs(painter, canvas, image, 2); // warm the label cache, as the first frames on screen do
    const double fit = frameMs(painter, canvas, image, frames);
    if (!savePrefix.isEmpty())
        image.save(savePrefix + QStringLiteral("-fit.png"));

    canvas.handleHover(QPointF(size.width() / 2, size.height() / 2));
    constexpr int kZoomSteps = 20;
    double zooming = 0;
    for (int i = 0; i < kZoomSteps; ++i) {
        canvas.handleMagnify(std::pow(2.0, 1.0 / kZoomSteps) - 1);
        pumpUntil([&] { return canvas.displayZoom() == canvas.zoom(); });
        zooming += frameMs(painter, canvas, image, 1) / kZoomSteps;
    }

    canvas.handleMagnify(3.0 / canvas.zoom() - 1);
    pumpUntil([&] { return canvas.displayZoom() == canvas.zoom(); });
    frameMs(painter, canvas, image, 2);
    const double zoomed = frameMs(painter, canvas, image, frames);
    if (!savePrefix.isEmpty())
        image.save(savePrefix + QStringLiteral("-zoom.png"));

    std::printf("nodes=%d\nedges=%lld\nlayout_and_reveal_ms=%.0f\nframe_ms_fit=%.2f\nframe_ms_zooming=%.2f\nframe_ms_zoom=%.2f\nzoom=%.2f\n",
                nodes, qlonglong(canvas.edgeSegments().size()), revealMs, fit, zooming, zoomed, canvas.zoom());
    std::printf("frame_ms_revealing=%.2f\nreveal_frames=%d\n", revealFrames ? revealFramesMs / revealFrames : 0.0, revealFrames);
    std::printf("frame_goal_ms=8\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

CADRIX_BENCH("graph-paint", runGraphPaint);
