/*
 * Builds Animation values from a timing curve and a duration rounded to whole milliseconds. The
 * ease curves are cubic Béziers solved by bisection, and springs last their settling time.
 * progressAt turns elapsed milliseconds into eased progress: it splits the time into runs of one
 * duration and reverses odd runs when autoreverses is set. valueForProgress pins progress at or
 * beyond the ends to 0 and 1 before calling the curve.
 */
#include "ui/Animation.h"

#include "ui/SpringCurve.h"

#include <QtMath>
#include <cmath>

namespace cadrix {

namespace {

// A cubic Bézier timing curve from (0, 0) to (1, 1) with two control points: y for a given x.
std::function<qreal(qreal)> cubic(qreal x1, qreal y1, qreal x2, qreal y2) {
    return [=](qreal x) {
        auto coordinate = [](qreal t, qreal p1, qreal p2) {
            const qreal u = 1.0 - t;
            // This is one coordinate of a cubic Bézier in Bernstein form; with endpoints 0 and 1,
            // only the t³ term remains of the endpoint terms.
            return 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t;
        };
        // x(t) rises monotonically for control points within [0, 1]: bisect for t.
        qreal lo = 0.0, hi = 1.0, t = x;
        // Starting from t = x, up to 40 halvings narrow t until x(t) is within 1e-7 of the wanted
        // x.
        for (int i = 0; i < 40; ++i) {
            const qreal at = coordinate(t, x1, x2);
            if (std::abs(at - x) < 1e-7)
                break;
            (at < x ? lo : hi) = t;
            t = (lo + hi) / 2.0;
        }
        return coordinate(t, y1, y2);
    };
}

} // namespace

Animation::Animation(std::function<qreal(qreal)> curve, qreal seconds)
    : m_curve(std::move(curve)), m_durationMs(std::isfinite(seconds) ? qMax(0, qRound(seconds * 1000.0)) : 0) {}

Animation Animation::linear(qreal seconds) {
    return Animation([](qreal p) { return p; }, seconds);
}
Animation Animation::easeIn(qreal seconds) { return Animation(cubic(0.42, 0.0, 1.0, 1.0), seconds); }
Animation Animation::easeOut(qreal seconds) { return Animation(cubic(0.0, 0.0, 0.58, 1.0), seconds); }
Animation Animation::easeInOut(qreal seconds) { return Animation(cubic(0.42, 0.0, 0.58, 1.0), seconds); }

Animation Animation::spring(qreal response, qreal dampingFraction) {
    const SpringCurve spring(response, dampingFraction);
    const qreal settle = spring.settlingTime();
    // The spring is sampled at real time p × settle, so progress 0.5 of a 1 s settle reads the
    // spring at 0.5 s.
    return Animation([spring, settle](qreal p) { return p >= 1.0 ? 1.0 : spring.value(p * settle); }, settle);
}

Animation Animation::repeatForever(bool autoreverses) const {
    Animation a = *this;
    a.m_repeats = true;
    a.m_autoreverses = autoreverses;
    return a;
}

qreal Animation::valueForProgress(qreal progress) const {
    if (progress <= 0.0)
        return 0.0;
    if (progress >= 1.0)
        return 1.0;
    return m_curve(progress);
}

qreal Animation::progressAt(qint64 elapsedMs) const {
    if (elapsedMs <= 0)
        return m_durationMs == 0 && !m_repeats ? 1.0 : 0.0;
    // A zero-length animation reads as complete once time has passed, which also keeps the
    // divisions below away from zero.
    if (m_durationMs == 0)
        return 1.0;
    if (!m_repeats && elapsedMs >= m_durationMs)
        return 1.0;
    // For example, with 900 ms and autoreverses, 1,200 ms is run 1 (backwards) at 300/900, so the
    // curve is read at 1 − 0.333 = 0.667.
    const qint64 run = elapsedMs / m_durationMs;
    const qreal within = qreal(elapsedMs % m_durationMs) / m_durationMs;
    const bool backwards = m_autoreverses && (run % 2 == 1);
    return valueForProgress(backwards ? 1.0 - within : within);
}

} // namespace cadrix
