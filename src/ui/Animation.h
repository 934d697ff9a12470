#pragma once

#include <QtGlobal>
#include <functional>

namespace cadrix {

// How a change is animated, as the views say it: "an ease-in-out curve of 0.2 seconds", "a spring
// (response 0.3, damping fraction 0.6)", "repeats forever and reverses each time". A value: the
// timing curve, the duration of one run, and whether it repeats. AnimatedValue (ui) runs it on a value.
class Animation {
public:
    // Cubic timing curves of the platform: ease-in (0.42, 0, 1, 1), ease-out (0, 0, 0.58, 1) and
    // ease-in-out (0.42, 0, 0.58, 1).
    static Animation linear(qreal seconds);
    static Animation easeIn(qreal seconds);
    static Animation easeOut(qreal seconds);
    static Animation easeInOut(qreal seconds);
    // A spring runs until it settles (SpringCurve::settlingTime).
    static Animation spring(qreal response = 0.55, qreal dampingFraction = 0.825);

    // The same animation repeated without end; with autoreverses, every other run goes backwards.
    Animation repeatForever(bool autoreverses = true) const;

    int durationMs() const { return m_durationMs; }
    bool repeats() const { return m_repeats; }
    bool autoreverses() const { return m_autoreverses; }

    // The timing curve: eased progress for linear progress, both from 0 to 1 (a spring may pass 1).
    qreal valueForProgress(qreal progress) const;

    // Eased progress after the given milliseconds, including repeats and reversals.
    qreal progressAt(qint64 elapsedMs) const;

private:
    Animation(std::function<qreal(qreal)> curve, qreal seconds);

    std::function<qreal(qreal)> m_curve;
    int m_durationMs = 0;
    bool m_repeats = false;
    bool m_autoreverses = false;
};

} // namespace cadrix
