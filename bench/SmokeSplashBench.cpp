// smoke-splash: the long splash's frame cost at 480 by 820 — one physics step of every particle and
// one paint of the particles and the word into an image — over the whole 21.5 seconds of the splash
// (60 frames a second). The splash runs at 60 frames a second while frame_ms stays under 8 ms.
#include "BenchRegistry.h"
#include "onboarding/LongSplashFrame.h"
#include "onboarding/LongSplashTimeline.h"
#include "onboarding/SmokeSimulation.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>

using namespace cadrix;

namespace {

int runSmokeSplash(const QStringList& args) {
    qreal dpr = 1.0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--dpr") && i + 1 < args.size() && args[i + 1].toDouble() > 0) {
            dpr = args[++i].toDouble();
        } else {
            std::fprintf(stderr, "usage: cadrix-bench smoke-splash [--dpr RATIO]\n");
            return 2;
        }
    }
    const QSizeF region(480, 820);
    SmokeSimulation simulation(42);
    QElapsedTimer seedTimer;
    seedTimer.start();
    simulation.seed(QPointF(region.width() / 2, region.height() / 2), region);
    const double seedMs = seedTimer.nsecsElapsed() / 1e6;

    QImage canvas((region * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    LongSplashFrame frame;
    const int frames = int(LongSplashTimeline::duration * 60);
    double stepTotal = 0, paintTotal = 0, worst = 0, worstAt = 0;
    QElapsedTimer timer;
    for (int f = 0; f < frames; ++f) {
        const double t = f / 60.0;
        timer.start();
        simulation.step(float(t));
        const double step = timer.nsecsElapsed() / 1e6;
        timer.start();
        {
            QPainter painter(&canvas);
            frame.paint(painter, simulation, region, t, dpr);
        }
        const double paint = timer.nsecsElapsed() / 1e6;
        stepTotal += step;
        paintTotal += paint;
        if (step + paint > worst) {
            worst = step + paint;
            worstAt = t;
        }
    }
    std::printf("particles=%zu\n", simulation.particles().size());
    std::printf("frames=%d\n", frames);
    std::printf("device_pixel_ratio=%.1f\n", dpr);
    std::printf("seed_ms=%.2f\n", seedMs);
    std::printf("step_ms=%.3f\n", stepTotal / frames);
    std::printf("paint_ms=%.3f\n", paintTotal / frames);
    std::printf("frame_ms=%.3f\n", (stepTotal + paintTotal) / frames);
    std::printf("max_frame_ms=%.3f\n", worst);
    std::printf("max_frame_at_s=%.2f\n", worstAt);
    std::printf("frame_budget_ms=%.3f\n", 1000.0 / 60.0);
    return 0;
}

} // namespace

CADRIX_BENCH("smoke-splash", runSmokeSplash);
