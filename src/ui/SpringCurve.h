#pragma once

#include <QtGlobal>

namespace cadrix {

// A damped spring moving from 0 to 1 from rest, described as the views describe it: `response`, the
// period in seconds of the undamped oscillation, and `dampingFraction`, 1 for critical damping (the
// fastest approach without overshoot), below 1 to overshoot and ring, above 1 to creep in.
class SpringCurve {
public:
    explicit SpringCurve(qreal response = 0.55, qreal dampingFraction = 0.825);

    qreal response() const { return m_response; }
    qreal dampingFraction() const { return m_damping; }

    // Position after the given seconds (0 at the start, 1 at rest).
    qreal value(qreal seconds) const;

    // Seconds until the spring stays within 0.001 of its rest position; at most 10 seconds (a spring
    // that rings longer is cut there).
    qreal settlingTime() const;

private:
    qreal m_response;
    qreal m_damping;
};

} // namespace cadrix
