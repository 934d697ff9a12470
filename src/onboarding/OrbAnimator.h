#pragma once

#include "onboarding/MindmapLayout.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <array>

namespace cadrix {

// The orb of the mind-map demonstration: its route sampled by arc length, its place on the route
// for a progress from 0 to 1, the 80-second out-and-back trip, and the camera that follows it with
// a soft lag. The owner calls tick() 60 times a second with the seconds since start().
class OrbAnimator {
public:
    static constexpr int samplesPerSegment = 201;
    static constexpr double duration = 80.0;

    // Samples the route (a straight cubic per edge); the orb moves to the first sample.
    void buildOrbPath(const QList<MindmapEdge>& route, const QSizeF& worldSize, const QSizeF& viewSize);

    // The sample at the first cumulative length at or beyond `progress` × the total length (no
    // interpolation); the world's centre when there is no route.
    QPointF orbPoint(qreal progress) const;

    // Progress along the route `seconds` after the trip started: out in 40 s, back in the next 40 s.
    static qreal progressAt(double seconds);

    // One tick: the orb's place, and the camera closing 5 % of its gap to centring the orb.
    void tick(double secondsSinceStart);

    bool hasRoute() const { return m_totalLength > 0; }
    qreal totalLength() const { return m_totalLength; }
    const QList<QPointF>& samples() const { return m_samples; }
    const QList<qreal>& cumulativeLengths() const { return m_cumulativeLengths; }
    QPointF orbPosition() const { return m_orbPosition; }
    QSizeF currentCameraOffset() const { return m_cameraOffset; }
    qreal progress() const { return m_progress; }

private:
    QList<std::array<QPointF, 4>> m_segments;
    QList<qreal> m_cumulativeLengths;
    QList<QPointF> m_samples;
    qreal m_totalLength = 0;
    qreal m_progress = 0;
    QPointF m_orbPosition;
    QSizeF m_cameraOffset{0, 0};
    QSizeF m_screenSize{0, 0};
    QPointF m_fallbackCenter;
};

} // namespace cadrix
