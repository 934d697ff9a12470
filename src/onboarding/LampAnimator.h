#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <variant>

namespace cadrix {

// A fading dot left behind in the air by the hopping lamp.
struct NorvoDot {
    int id = 0;
    QPointF position;
    double opacity = 0.0;
    qreal size = 0.0;
};

// An expanding ring where the lamp hit the invisible wall.
struct Ripple {
    int id = 0;
    QPointF center;
    qreal radius = 0.0;
    double opacity = 0.0;
    qreal lineWidth = 0.0;
};

// The lamp's whole pose at one instant (angles in degrees).
struct LampState {
    QPointF position;
    QPointF squash{1.0, 1.0};
    double bodyRotation = 0.0;
    double headPitch = 0.0;
    double headYaw = 0.0;
    double bulbGlow = 1.0;
    QList<NorvoDot> norvo;
    QList<Ripple> ripples;
    double armFlex = 0.0;
    double beamSwing = 0.0;
    double beamStretch = 1.0;
};

// The desk lamp's 9.02-second performance on a canvas: three and a half hops in from beyond the left
// edge, two bumps into an invisible wall at 76 % of the width (with rings at each impact), a look
// around, and a hop back to the middle. The pose is a pure function of the canvas size and of the
// seconds since the loop started: no randomness and no state between frames.
class LampAnimator {
public:
    static constexpr double loopDuration = 9.02;

    // Builds the choreography for a canvas size (width and height positive) and restarts the loop.
    void configure(const QSizeF& size);

    // The pose `t` seconds after the loop started (any value; it repeats every 9.02 s).
    LampState state(double t) const;

    bool isConfigured() const { return m_totalDuration > 0.0; }
    QSizeF configuredSize() const { return m_configuredSize; }
    qreal groundY() const { return m_groundY; }
    double totalDuration() const { return m_totalDuration; }

    // The lamp's place at a loop time: x, y and the lift above the ground.
    struct Place {
        qreal x = 0.0;
        qreal y = 0.0;
        qreal lift = 0.0;
    };
    Place position(double t) const;
    QPointF squash(double t) const;
    QList<NorvoDot> dots(double t) const;
    QList<Ripple> ripples(double t) const;

    struct Keyframe {
        double time;
        double duration;
        double value;
    };
    // Eases from the previous keyframe's value (0 before the first) to each keyframe's own.
    static double sampleKeyframes(const QList<Keyframe>& track, double t);
    static QPointF hopSquash(double p);

private:
    struct Hop {
        qreal startX, endX, height;
        double startTime, duration;
    };
    struct Hold {
        qreal x;
        double startTime, duration;
    };
    struct WallBump {
        qreal startX, virtualEndX, height;
        double hopDur, pImpact;
        qreal reboundEndX, reboundHeight;
        double startTime, compressDur, reboundDur;
    };
    using Segment = std::variant<Hop, Hold, WallBump>;
    struct ImpactEvent {
        double time;
        QPointF position;
        double intensity;
    };

    const Segment* segmentAt(double t) const;

    qreal m_groundY = 0.0;
    QList<Segment> m_segments;
    double m_totalDuration = 0.0;
    QSizeF m_configuredSize;
    QList<ImpactEvent> m_impactEvents;
    QList<Keyframe> m_bodyRotKeys;
    QList<Keyframe> m_headPitchKeys;
    QList<Keyframe> m_headYawKeys;
};

} // namespace cadrix
