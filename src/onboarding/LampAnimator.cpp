/*
 * Builds a fixed choreography for a canvas size, then gives the lamp's pose as a pure function of
 * loop time. configure() fills a chain of hop, hold and wall-bump segments, impact events and
 * three keyframe tracks. state() wraps the time into the loop, finds the covering segment through
 * segmentAt(), and derives place, squash, trailing dots, ripples and angles from it. Before
 * configure() the duration is 0, and state() returns a default pose on the ground line.
 */
#include "onboarding/LampAnimator.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

namespace cadrix {

namespace {
double smoothstep(double u) { return u * u * (3.0 - 2.0 * u); }

double segmentStart(const auto& s) { return s.startTime; }
} // namespace

void LampAnimator::configure(const QSizeF& size) {
    const qreal W = size.width(), H = size.height();
    m_configuredSize = size;
    m_groundY = 0.58 * H;
    const qreal T = 0.76 * W;         // the invisible wall
    // Example: W = 1000 gives T = 760 and S = 240, so the hops land at 160, 400 and 640. The first
    // bump aims for 880 but meets the wall halfway through its flight, at x = 760.
    const qreal S = (T + 80.0) / 3.5; // one hop: from -80 the wall is three and a half hops away

    // Each segment starts when the previous one ends. The first bump starts at 2.46 s, hits at
    // 2.46 + 0.58 × 0.5 = 2.75 s, compresses until 2.95 s and rebounds until 3.55 s. The last hold
    // ends at 9.02 s.
    m_segments = {
        Hop{-80, -80 + S, 78, 0.0, 0.58},
        Hold{-80 + S, 0.58, 0.24},
        Hop{-80 + S, -80 + 2 * S, 78, 0.82, 0.58},
        Hold{-80 + 2 * S, 1.40, 0.24},
        Hop{-80 + 2 * S, -80 + 3 * S, 78, 1.64, 0.58},
        Hold{-80 + 3 * S, 2.22, 0.24},
        WallBump{-80 + 3 * S, -80 + 4 * S, 78, 0.58, 0.5, T - 75, 44, 2.46, 0.2, 0.6},
        Hold{T - 75, 3.55, 2.1},
        WallBump{T - 75, T + 75, 48, 0.46, 0.5, T - 92, 20, 5.65, 0.14, 0.42},
        Hold{T - 92, 6.44, 0.6},
        Hop{T - 92, 0.5 * W, 78, 7.04, 0.58},
        Hold{0.5 * W, 7.62, 1.4},
    };
    // Impacts match the bumps: 2.75 s at lift 78 and 5.88 s at lift 48, the second at half
    // intensity.
    m_impactEvents = {{2.75, QPointF(T + 4, m_groundY - 78), 1.5}, {5.88, QPointF(T + 4, m_groundY - 48), 0.75}};
    m_bodyRotKeys = {{2.75, 0.08, 20}, {2.95, 0.22, -12}, {3.27, 0.18, 0}, {3.60, 0.08, 5},
                     {3.75, 0.08, -5}, {3.90, 0.08, 3},   {4.10, 0.10, 0}, {5.88, 0.08, 11},
                     {6.02, 0.20, -5}, {6.24, 0.14, 0},   {6.49, 0.30, -2}, {7.04, 0.15, 0}};
    m_headPitchKeys = {{0.63, 0.12, -4}, {0.76, 0.08, 0},  {2.71, 0.08, -32}, {2.95, 0.22, 16}, {3.27, 0.14, 0},
                       {3.60, 0.08, 8},  {3.80, 0.10, -4}, {4.05, 0.10, 2},   {4.25, 0.10, 0},  {4.65, 0.28, -5},
                       {5.30, 0.20, 0},  {5.84, 0.08, -18}, {6.02, 0.20, 6},  {6.26, 0.12, 0},  {6.49, 0.30, 8},
                       {7.04, 0.15, 0},  {7.77, 0.30, -8}, {8.77, 0.22, 0}};
    m_headYawKeys = {{0.63, 0.12, 0.3},   {0.76, 0.08, 0},    {3.60, 0.07, 0.65}, {3.70, 0.07, -0.6},
                     {3.80, 0.07, 0.5},   {3.90, 0.07, -0.42}, {4.00, 0.07, 0.28}, {4.10, 0.10, -0.15},
                     {4.25, 0.10, 0},     {4.65, 0.28, 0.85}, {5.30, 0.20, 0},    {6.49, 0.30, 0.55},
                     {7.04, 0.15, 0},     {7.77, 0.30, 0.9},  {8.77, 0.22, 0}};
    m_totalDuration = loopDuration;
}

// A bump's span is its flight up to impact plus compression and rebound. Times outside every span,
// such as negative ones, give null.
const LampAnimator::Segment* LampAnimator::segmentAt(double t) const {
    for (const Segment& segment : m_segments) {
        const bool contains = std::visit(
            [t](const auto& s) {
                using S = std::decay_t<decltype(s)>;
                double length;
                if constexpr (std::is_same_v<S, WallBump>)
                    length = s.hopDur * s.pImpact + s.compressDur + s.reboundDur;
                else
                    length = s.duration;
                return t >= segmentStart(s) && t < segmentStart(s) + length;
            },
            segment);
        if (contains)
            return &segment;
    }
    return nullptr;
}

LampAnimator::Place LampAnimator::position(double t) const {
    const Segment* segment = segmentAt(t);
    if (!segment) {
        if (m_segments.isEmpty())
            return {0.0, m_groundY, 0.0};
        const qreal endX = std::visit(
            [](const auto& s) -> qreal {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, Hop>)
                    return s.endX;
                else if constexpr (std::is_same_v<S, Hold>)
                    return s.x;
                else
                    return s.reboundEndX;
            },
            m_segments.last());
        return {endX, m_groundY, 0.0};
    }
    if (const auto* hop = std::get_if<Hop>(segment)) {
        const double p = (t - hop->startTime) / hop->duration;
        // 4p(1 − p) peaks at p = 0.5 with lift equal to height; p = 0.25 gives 0.75 × height.
        const qreal lift = hop->height * 4 * p * (1 - p);
        return {hop->startX + (hop->endX - hop->startX) * p, m_groundY - lift, lift};
    }
    if (const auto* hold = std::get_if<Hold>(segment))
        return {hold->x, m_groundY, 0.0};
    const WallBump& b = std::get<WallBump>(*segment);
    const double tImpact = b.startTime + b.hopDur * b.pImpact;
    const double tCompressEnd = tImpact + b.compressDur;
    const qreal xImpact = b.startX + (b.virtualEndX - b.startX) * b.pImpact;
    const qreal h0 = b.height * 4 * b.pImpact * (1 - b.pImpact);
    if (t < tImpact) {
        const double p = (t - b.startTime) / b.hopDur;
        const qreal lift = b.height * 4 * p * (1 - p);
        return {b.startX + (b.virtualEndX - b.startX) * p, m_groundY - lift, lift};
    }
    if (t < tCompressEnd) {
        const double q = (t - tImpact) / b.compressDur;
        return {xImpact, m_groundY - h0 + 2 * std::sin(2 * M_PI * q), h0}; // a shudder against the wall
    }
    const double r = (t - tCompressEnd) / b.reboundDur;
    // Lift starts at h0 when r = 0 and reaches 0 when r = 1, with a sine hump of reboundHeight
    // added. Meanwhile x eases out quadratically from the wall to reboundEndX.
    const qreal lift = b.reboundHeight * std::sin(M_PI * r) + h0 * (1 - r * r);
    return {xImpact + (b.reboundEndX - xImpact) * (1 - (1 - r) * (1 - r)), m_groundY - lift, lift};
}

// Scale factors (x, y) over a hop's progress p. A crouch reaches 1.11 × 0.85 at p = 0.1, a stretch
// peaks at 0.86 × 1.14 at p = 0.49, and a landing squash reaches 1.14 × 0.84 at p = 1.
QPointF LampAnimator::hopSquash(double p) {
    if (p < 0.1) { // take-off crouch
        const double u = p / 0.1;
        return {1 + 0.11 * u, 1 - 0.15 * u};
    }
    if (p < 0.88) { // stretched in the air
        const double s = std::sin(M_PI * (p - 0.1) / 0.78);
        return {1 - 0.14 * s, 1 + 0.14 * s};
    }
    const double w = (p - 0.88) / 0.12; // landing
    return {1 + 0.14 * w, 1 - 0.16 * w};
}

QPointF LampAnimator::squash(double t) const {
    const Segment* segment = segmentAt(t);
    if (!segment)
        return {1, 1};
    if (const auto* hop = std::get_if<Hop>(segment))
        return hopSquash((t - hop->startTime) / hop->duration);
    if (const auto* hold = std::get_if<Hold>(segment)) {
        const double e = t - hold->startTime;
        if (e < 0.2) {
            const double k = 1 - smoothstep(e / 0.2);
            return {1 + 0.12 * k, 1 - 0.14 * k};
        }
        const double s = std::sin(2.2 * (e - 0.2)); // breathing
        return {1 - 0.012 * s, 1 + 0.012 * s};
    }
    const WallBump& b = std::get<WallBump>(*segment);
    const double tImpact = b.startTime + b.hopDur * b.pImpact;
    const double tCompressEnd = tImpact + b.compressDur;
    if (t < tImpact)
        return hopSquash((t - b.startTime) / b.hopDur);
    if (t < tCompressEnd) {
        const double s = std::sin(M_PI * (t - tImpact) / b.compressDur);
        return {1 - 0.42 * s, 1 + 0.22 * s};
    }
    const double r = (t - tCompressEnd) / b.reboundDur;
    // The rebound's first 30 % eases from 0.58 × 1.22 to 1 × 1, then stretches linearly to 0.91 ×
    // 1.09.
    if (r < 0.3) {
        const double m = smoothstep(r / 0.3);
        return {0.58 + 0.42 * m, 1.22 - 0.22 * m};
    }
    const double v = (r - 0.3) / 0.7;
    return {1 - 0.09 * v, 1 + 0.09 * v};
}

// Walks the keys in time order (the track must be sorted), holding each value once its key has
// passed and easing from the held value inside a key's span. Example on the body track at t =
// 3.06: 20 is held from the 2.75 key, and the 2.95 key is half done, so the result is 20 + (−12 −
// 20) × 0.5 = 4.
double LampAnimator::sampleKeyframes(const QList<Keyframe>& track, double t) {
    double v = 0.0;
    for (const Keyframe& key : track) {
        if (t < key.time)
            break;
        if (t < key.time + key.duration)
            return v + (key.value - v) * smoothstep((t - key.time) / key.duration);
        v = key.value;
    }
    return v;
}

QList<NorvoDot> LampAnimator::dots(double t) const {
    QList<NorvoDot> dots;
    // Eight trail samples, 0.045 s apart, sit 30 points above the lamp's past places; samples less
    // than 3 points off the ground are dropped. Opacity falls from 0.4375 to 0 and size from 5.6
    // to 2.8.
    for (int i = 1; i <= 8; ++i) {
        const double ti = t - 0.045 * i;
        if (ti < 0)
            continue; // no wrap into the previous loop
        const Place place = position(ti);
        if (place.lift < 3.0)
            continue;
        dots.append({i, QPointF(place.x, place.y - 30), 0.5 * (1.0 - i / 8.0), 6.0 - 0.4 * i});
    }
    return dots;
}

QList<Ripple> LampAnimator::ripples(double t) const {
    QList<Ripple> rings;
    for (const ImpactEvent& event : m_impactEvents) {
        // Each impact gets three rings, each starting 0.1 s after the last and living 1.1 s. As f
        // falls from 1 to 0 the radius grows from 16 to 126 times the intensity, and the opacity
        // is scaled by 1 − 0.28k.
        for (int k = 0; k < 3; ++k) {
            const double age = t - event.time - 0.1 * k;
            if (age < 0 || age > 1.1)
                continue;
            const double f = 1 - age / 1.1;
            rings.append({int(event.time * 1000) * 10 + k, event.position, event.intensity * (16 + 110 * (1 - f * f)),
                          0.55 * f * (1 - 0.28 * k), 2.2 - 0.5 * k});
        }
    }
    return rings;
}

LampState LampAnimator::state(double t) const {
    LampState s;
    const double D = m_totalDuration;
    if (D <= 0) {
        s.position = QPointF(0, m_groundY);
        return s;
    }
    const double tt = std::fmod(t, D);
    const Place place = position(tt);
    s.position = QPointF(place.x, place.y);
    s.squash = squash(tt);
    s.bodyRotation = sampleKeyframes(m_bodyRotKeys, tt);
    s.headPitch = sampleKeyframes(m_headPitchKeys, tt);
    s.headYaw = sampleKeyframes(m_headYawKeys, tt);
    s.bulbGlow = std::clamp(0.95 + 0.05 * std::sin(3.2 * tt), 0.7, 1.0);
    s.norvo = dots(tt);
    s.ripples = ripples(tt);
    s.armFlex = std::clamp((s.squash.y() - 1) / 0.15, -1.0, 1.0);
    // Velocity is a backward difference over 0.04 s. Adding D keeps the earlier time inside the
    // loop when tt < 0.04.
    const Place prev = position(std::fmod(tt - 0.04 + D, D));
    const QPointF v((place.x - prev.x) / 0.04, (place.y - prev.y) / 0.04);
    // Example: moving right at about 414 points per second swings the beam by about −7.5 degrees.
    // Speeds of 500 or more stretch it to the 1.45 cap.
    s.beamSwing = std::clamp(-0.018 * v.x(), -28.0, 28.0);
    s.beamStretch = std::min(1.45, 1 + 0.0009 * std::hypot(v.x(), v.y()));
    return s;
}

} // namespace cadrix
