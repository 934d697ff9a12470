/*
 * Computes every animated value of the short splash directly from the elapsed seconds and keeps no
 * state, so any frame can be drawn for any t.
 */
#include "onboarding/ShortSplashTimeline.h"

#include "ui/SpringCurve.h"

#include <algorithm>

namespace cadrix {

namespace {
double bounce(double t) {
    static const SpringCurve curve(0.5, 0.6);
    // Before the splash shows, the value holds at 0, so the word starts at scale 0.3 and opacity
    // 0.
    return t < 0 ? 0.0 : curve.value(t);
}
double toCorner(double t) {
    static const SpringCurve curve(0.6, 0.8);
    // The corner spring starts from zero at 1.5 s, so size and position hold at their centre
    // values until then.
    return t < 1.5 ? 0.0 : curve.value(t - 1.5);
}
} // namespace

ShortSplashPhase ShortSplashTimeline::phaseAt(double t) {
    if (t < 0)
        return ShortSplashPhase::hidden;
    if (t < 1.5)
        return ShortSplashPhase::centerBounce;
    if (t < duration)
        return ShortSplashPhase::moveToCorner;
    return ShortSplashPhase::done;
}

double ShortSplashTimeline::scale(double t) { return 0.3 + 0.7 * bounce(t); }

double ShortSplashTimeline::opacity(double t) { return std::clamp(bounce(t), 0.0, 1.0); }

// Once done, the size snaps to exactly 14. Before that, it follows the spring's value: a value of
// 0.5 gives 36 − 22 × 0.5 = 25.
double ShortSplashTimeline::fontSize(double t) { return phaseAt(t) >= ShortSplashPhase::done ? 14.0 : 36.0 + (14.0 - 36.0) * toCorner(t); }

QPointF ShortSplashTimeline::centre(double t, const QSizeF& region) {
    const QPointF middle(region.width() / 2.0, region.height() / 2.0);
    if (phaseAt(t) >= ShortSplashPhase::done)
        return cornerPoint(region);
    return middle + (cornerPoint(region) - middle) * toCorner(t);
}

} // namespace cadrix
