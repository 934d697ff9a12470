#pragma once

#include "notifications/ToastCard.h"

#include <functional>

namespace cadrix {

// The floating window the toast manager shows its cards in. The manager decides what is shown and
// when; the panel draws it. Completions of animations are called on the main thread once the
// animation has ended; the manager ignores those of an older state.
class ToastPanel {
public:
    virtual ~ToastPanel() = default;

    // Replaces the card on the panel at once and sizes the panel to the card's height.
    virtual void installCard(const ToastCard& card) = 0;
    // Moves the panel to the bottom right of the primary screen (unchanged without a screen).
    virtual void place() = 0;
    // Shows the panel without taking focus and fades it in from transparent.
    virtual void fadeIn(double seconds) = 0;
    // Fades the panel out (ease-in); the panel stays on screen, transparent, until orderOut().
    virtual void fadeOut(double seconds, std::function<void()> completion) = 0;
    // Slides the panel 120 points to the right (direction > 0) or left while fading it out.
    virtual void swipeOut(double direction, double seconds, std::function<void()> completion) = 0;
    virtual void orderOut() = 0;
    virtual void playSound() = 0;
};

} // namespace cadrix
