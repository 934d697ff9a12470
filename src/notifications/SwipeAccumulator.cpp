/*
 * Classifies wheel events that lack gesture phases and sums horizontal deltas into single swipes,
 * taking all times from the injected clock or from the shared one. For phase-less events,
 * phaselessSource supplies the Source that feed then branches on.
 */
#include "notifications/SwipeAccumulator.h"

#include "platform/Clock.h"

#include <cmath>

namespace cadrix {

SwipeAccumulator::Source SwipeAccumulator::phaselessSource(bool hasPixelDelta, bool touchpadDevice, int angleX, int angleY) {
    const std::chrono::nanoseconds now = (m_clock ? *m_clock : Clock::shared()).continuousNow();
    const bool inRun = m_lastTouchpadEvent && now - *m_lastTouchpadEvent < touchpadRunEndsAfter;
    // An angle of 60 is off the 120 grid and counts as touchpad, while 240 counts as a wheel
    // unless it falls within a run.
    const bool touchpad = hasPixelDelta ? touchpadDevice : (angleX % 120 != 0 || angleY % 120 != 0 || inRun);
    if (!touchpad)
        return Source::mouseWheel;
    // Only touchpad events refresh this timestamp, so every event extends the run.
    m_lastTouchpadEvent = now;
    return Source::touchpadRun;
}

SwipeAccumulator::Outcome SwipeAccumulator::feed(double deltaX, Source source) {
    if (source == Source::mouseWheel)
        return {};
    const std::chrono::nanoseconds now = (m_clock ? *m_clock : Clock::shared()).continuousNow();
    const std::chrono::nanoseconds gap = source == Source::touchpadRun ? touchpadRunEndsAfter : resetAfter;
    if (m_lastEvent && now - *m_lastEvent >= gap) {
        m_accumulatedX = 0;
        m_fired = false;
    }
    m_lastEvent = now;
    m_accumulatedX += deltaX;
    Outcome outcome{true, std::nullopt};
    // m_fired allows one swipe per gesture until a gap resets it. For example, deltas of 20 then
    // 15 sum to 35, which exceeds 30 and fires +1.
    if (!m_fired && std::abs(m_accumulatedX) > threshold) {
        m_fired = true;
        outcome.swipe = m_accumulatedX > 0 ? 1.0 : -1.0;
    }
    return outcome;
}

} // namespace cadrix
