/*
 * Computes every timed value of the long splash from elapsed seconds alone. It uses one table of
 * phase start times and canvas blur radii plus fixed easing curves, so any moment can be evaluated
 * without carrying state between frames.
 */
#include "onboarding/LongSplashTimeline.h"

#include "ui/Animation.h"
#include "ui/SpringCurve.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cadrix {

namespace {
struct PhaseStep {
    SmokePhase phase;
    double start;
    double blur;
};
constexpr std::array<PhaseStep, 8> steps{{
    {SmokePhase::smoke, 0.0, 5.0},
    {SmokePhase::tavrenCoalescing, 5.0, 3.5},
    {SmokePhase::tavrenHold, 10.0, 2.0},
    {SmokePhase::norvoEmerging, 12.0, 2.5},
    {SmokePhase::wind, 16.0, 1.5},
    {SmokePhase::blendOut, 18.0, 1.0},
    {SmokePhase::moveToCorner, 20.5, 0.5},
    {SmokePhase::done, 21.5, 0.0},
}};

double progress(double t, double start, double seconds) { return std::clamp((t - start) / seconds, 0.0, 1.0); }

// Two animations of one value: towards `first` from `from` at 16 s (ease-in, 2.5 s), interrupted at
// 18 s by one towards `second` (ease-in-out, 2 s) from wherever the first had got to.
double wordValue(double t, double from, double first, double second) {
    static const Animation in = Animation::easeIn(2.5);
    static const Animation inOut = Animation::easeInOut(2.0);
    auto firstAt = [&](double time) { return from + (first - from) * in.valueForProgress(progress(time, 16.0, 2.5)); };
    if (t < 18.0)
        return firstAt(t);
    // The second animation starts from where the first stood at 18 s, 0.8 of the way through its
    // ease-in, not from its target.
    const double at18 = firstAt(18.0);
    return at18 + (second - at18) * inOut.valueForProgress(progress(t, 18.0, 2.0));
}

double spring(double t) {
    static const SpringCurve curve(0.7, 0.78);
    return t < 20.5 ? 0.0 : curve.value(t - 20.5);
}
} // namespace

SmokePhase LongSplashTimeline::phaseAt(double t) {
    SmokePhase phase = SmokePhase::smoke;
    // Keeps the last step whose start has passed; times before 0 give smoke.
    for (const PhaseStep& step : steps)
        if (t >= step.start)
            phase = step.phase;
    return phase;
}

// Indexes the table by the phase's value, so entry i must hold the phase whose value is i.
double LongSplashTimeline::phaseStart(SmokePhase phase) { return steps[size_t(phase)].start; }

double LongSplashTimeline::canvasBlur(double t) {
    static const Animation curve = Animation::easeInOut(1.2);
    double value = steps[0].blur;
    for (size_t i = 1; i < steps.size() && t >= steps[i].start; ++i) {
        // The value this change starts from is wherever the previous one had got to.
        const double from = value;
        // Each change runs only until the next phase starts. The moveToCorner change gets 1 s of
        // its 1.2 s, so at 21.5 s the blur stands partway from 1.0 to 0.5, and the done change
        // starts from there.
        const double next = i + 1 < steps.size() ? std::min(t, steps[i + 1].start) : t;
        value = from + (steps[i].blur - from) * curve.valueForProgress(progress(next, steps[i].start, 1.2));
    }
    return value;
}

float LongSplashTimeline::norvoParticleFade(double t) {
    if (t < 18.0)
        return 1.0f;
    const double a = (t - 18.0) / 2.0;
    // Example: at 19 s, a = 0.5 gives 0.25.
    return a < 1.0 ? float((1.0 - a) * (1.0 - a)) : 0.0f;
}

double LongSplashTimeline::wordOpacity(double t) { return wordValue(t, 0.0, 0.35, 1.0); }

double LongSplashTimeline::wordBlur(double t) { return wordValue(t, 4.0, 2.5, 0.0); }

QPointF LongSplashTimeline::wordCentre(double t, const QSizeF& region) {
    const QPointF centre(region.width() / 2.0, region.height() / 2.0);
    // spring() is 0 before 20.5 s, so the word rests at the region's centre until then.
    return centre + (cornerPoint(region) - centre) * spring(t);
}

double LongSplashTimeline::wordSize(double t) { return 42.0 + (14.0 - 42.0) * spring(t); }

} // namespace cadrix
