#pragma once

#include "onboarding/SmokeParticle.h"

#include <QPointF>
#include <QSizeF>

namespace cadrix {

// The long splash's schedule as functions of the seconds since it started: the phase, the blur of
// the particle canvas, the real product word's opacity, blur, centre and size, and the extra fade of
// the "Norvo" dots. The phases change at 5, 10, 12, 16, 18, 20.5 and 21.5 seconds.
class LongSplashTimeline {
public:
    static constexpr double duration = 21.5;

    static SmokePhase phaseAt(double t);
    // Seconds at which a phase begins (smoke: 0).
    static double phaseStart(SmokePhase phase);

    // The canvas blur radius: each phase's radius (smoke 5 ... done 0), reached over 1.2 s (ease-in-out)
    // after each phase change.
    static double canvasBlur(double t);

    // The extra fade of the "Norvo" dots: 1 until 18 s, then (1 - a)² over two seconds, then 0.
    static float norvoParticleFade(double t);

    // The real word: fading in from 16 s (to 0.35, ease-in over 2.5 s), sharpening from 18 s (to 1,
    // ease-in-out over 2 s); blur 4 → 2.5 → 0 alike.
    static double wordOpacity(double t);
    static double wordBlur(double t);

    // Centre and font size of the real word: the region's centre at 42 points until 20.5 s, then a
    // spring (response 0.7, damping fraction 0.78) to the corner (width − 40, 26) at 14 points.
    static QPointF wordCentre(double t, const QSizeF& region);
    static double wordSize(double t);

    static QPointF cornerPoint(const QSizeF& region) { return {region.width() - 40.0, 26.0}; }
};

} // namespace cadrix
