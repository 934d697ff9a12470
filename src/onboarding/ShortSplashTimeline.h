#pragma once

#include <QPointF>
#include <QSizeF>

namespace cadrix {

// The short splash's phases: the word grows in at the centre, then moves to the corner.
enum class ShortSplashPhase { hidden, centerBounce, moveToCorner, done };

// The short splash as functions of the seconds since it came on screen: the product word springs
// in at the centre (response 0.5, damping fraction 0.6; scale 0.3 → 1, opacity 0 → 1), at 1.5 s
// springs to the corner (response 0.6, damping fraction 0.8; size 36 → 14), and at 2.5 s it is done.
class ShortSplashTimeline {
public:
    static constexpr double duration = 2.5;

    static ShortSplashPhase phaseAt(double t);
    static double scale(double t);
    static double opacity(double t);
    static double fontSize(double t);
    static QPointF centre(double t, const QSizeF& region);
    static QPointF cornerPoint(const QSizeF& region) { return {region.width() - 40.0, 26.0}; }
};

} // namespace cadrix
