/*
 * Evaluates the unit step response of a damped spring. value(t) rises from 0 toward 1 using the
 * underdamped, critically damped or overdamped closed form that the damping fraction selects.
 * settlingTime() samples value() to find when it last lies 0.001 or more from 1, capped at 10. The
 * response is the period of the undamped spring.
 */
#include "ui/SpringCurve.h"

#include <QtMath>
#include <cmath>

namespace cadrix {

namespace {
constexpr qreal tolerance = 0.001;
constexpr qreal longestSettle = 10.0;
constexpr qreal minimumDamping = 0.01;
} // namespace

SpringCurve::SpringCurve(qreal response, qreal dampingFraction)
    : m_response(std::isfinite(response) ? qMax(0.0, response) : 0.0),
      m_damping(std::isfinite(dampingFraction) ? qMax(minimumDamping, dampingFraction) : 1.0) {}

qreal SpringCurve::value(qreal t) const {
    if (m_response <= 0.0)
        return t > 0.0 ? 1.0 : 0.0;
    if (t <= 0.0)
        return 0.0;
    // The natural angular frequency, one full cycle per response period; e.g. response 0.5 gives
    // about 12.57.
    const qreal w0 = 2.0 * M_PI / m_response;
    const qreal z = m_damping;
    if (z < 1.0) {
        const qreal a = z * w0;
        const qreal wd = w0 * std::sqrt(1.0 - z * z);
        return 1.0 - std::exp(-a * t) * (std::cos(wd * t) + a / wd * std::sin(wd * t));
    }
    if (z == 1.0)
        return 1.0 - std::exp(-w0 * t) * (1.0 + w0 * t);
    const qreal s = std::sqrt(z * z - 1.0);
    const qreal r1 = -w0 * (z - s);
    const qreal r2 = -w0 * (z + s);
    return 1.0 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

qreal SpringCurve::settlingTime() const {
    if (m_response <= 0.0)
        return 0.0;
    const qreal w0 = 2.0 * M_PI / m_response;
    // 200 samples per response period; e.g. response 0.5 steps by 0.0025.
    const qreal step = m_response / 200.0;
    qreal horizon = longestSettle;
    if (m_damping < 1.0) {
        // Past this time the decaying envelope alone keeps the spring within the tolerance.
        const qreal a = m_damping * w0;
        const qreal wd = w0 * std::sqrt(1.0 - m_damping * m_damping);
        horizon = qMin(longestSettle, std::log(std::sqrt(1.0 + (a / wd) * (a / wd)) / tolerance) / a);
    }
    qreal lastOutside = 0.0;
    for (qreal t = 0.0; t <= horizon; t += step) {
        if (std::abs(value(t) - 1.0) >= tolerance)
            lastOutside = t;
        else if (m_damping >= 1.0)
            break; // a damped spring approaches monotonically: once inside it stays inside
    }
    // Adding one step reports the first sample known to lie within the tolerance.
    return qMin(longestSettle, lastOutside + step);
}

} // namespace cadrix
