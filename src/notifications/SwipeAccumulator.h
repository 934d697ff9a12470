#pragma once

#include <chrono>
#include <optional>

namespace cadrix {

class Clock;

// Turns the horizontal scrolling of a trackpad gesture into one sideways swipe. The deltas of events
// that belong to a gesture (or its momentum) add up; once their sum passes 30 points either way the
// gesture fires once, with +1 for a swipe to the right and -1 to the left. The sum starts again after
// 0.4 seconds without events. Plain mouse-wheel events are not consumed.
//
// Some window systems (X11) deliver touchpad scrolling without gesture phases: there a run of
// phase-less touchpad events counts as one gesture, which ends after 150 ms without an event. Such
// an event is known as a touchpad's by its pixel delta from a touchpad device, or, where the
// window system gives no pixel delta (X11's libinput driver), by its angle delta: a wheel turns by
// notches of 120, a finger by any amount.
class SwipeAccumulator {
public:
    static constexpr double threshold = 30.0;
    static constexpr std::chrono::milliseconds resetAfter{400};
    static constexpr std::chrono::milliseconds touchpadRunEndsAfter{150};

    // Where a wheel event comes from.
    enum class Source {
        mouseWheel,   // no phase, not a touchpad: belongs to whatever lies under the pointer
        gesture,      // a trackpad gesture or its momentum, with phases
        touchpadRun,  // a touchpad's pixel scrolling without phases
    };

    struct Outcome {
        // False for a plain wheel event, which belongs to whatever lies under the pointer.
        bool consumed = false;
        // The direction when this event completed a swipe.
        std::optional<double> swipe;
    };

    // A null clock means the shared one at the time of use.
    explicit SwipeAccumulator(Clock* clock = nullptr) : m_clock(clock) {}

    Outcome feed(double deltaX, Source source);

    // Where a wheel event without gesture phases comes from: `touchpadRun` for a touchpad device's
    // pixel delta, for an angle delta off the 120 grid when there is no pixel delta, and for any
    // event within touchpadRunEndsAfter of such an event; else `mouseWheel`.
    Source phaselessSource(bool hasPixelDelta, bool touchpadDevice, int angleX, int angleY);

    double accumulatedX() const { return m_accumulatedX; }
    bool fired() const { return m_fired; }

private:
    Clock* m_clock;
    double m_accumulatedX = 0;
    bool m_fired = false;
    std::optional<std::chrono::nanoseconds> m_lastEvent;
    std::optional<std::chrono::nanoseconds> m_lastTouchpadEvent;
};

} // namespace cadrix
