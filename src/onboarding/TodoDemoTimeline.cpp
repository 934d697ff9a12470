/*
 * Pure functions of loop time that script the to-do demo: cycleTime folds any seconds into one
 * loop, and the others map that folded time c (or its phase) to each card's opacity and slide, the
 * pointer's position, the check mark's spring and the confetti's progress. The view calls them
 * with the same c on each frame, so they stay in step; the only state is the curves built once on
 * first use.
 */
#include "onboarding/TodoDemoTimeline.h"

#include "ui/Animation.h"
#include "ui/SpringCurve.h"

#include <algorithm>
#include <cmath>

namespace cadrix {

namespace {
// The share of a span of `seconds` from `start` that c has covered, clamped to 0…1; e.g. c 1.7,
// start 1.5 and span 0.4 give 0.5.
double progress(double c, double start, double seconds) { return std::clamp((c - start) / seconds, 0.0, 1.0); }

// A card shown between `in` and `out`: faded and shifted in over 0.4 s, out again over 0.4 s.
TodoDemoTimeline::CardLook card(double c, double in, double out) {
    static const Animation easeOut = Animation::easeOut(0.4);
    double shown = 0;
    // Shown is 0 before in, eases up to 1 over 0.4 s, and from out eases back to 0; the shift is
    // 40 × (1 − shown), e.g. 20 points at half shown.
    if (c >= in && c < out)
        shown = easeOut.valueForProgress(progress(c, in, 0.4));
    else if (c >= out)
        shown = 1 - easeOut.valueForProgress(progress(c, out, 0.4));
    return {shown, 40 * (1 - shown)};
}
} // namespace

double TodoDemoTimeline::cycleTime(double seconds) {
    const double c = std::fmod(seconds, cycle);
    // fmod keeps the sign, so −1 gives −1, which is lifted by one cycle.
    return c < 0 ? c + cycle : c;
}

TodoDemoPhase TodoDemoTimeline::phaseAt(double c) {
    if (c < 1.5)
        return TodoDemoPhase::idle;
    if (c < 4.0)
        return TodoDemoPhase::recToastAppears;
    if (c < 5.5)
        return TodoDemoPhase::cursorMovesToast;
    if (c < 7.0)
        return TodoDemoPhase::recToastAdded;
    if (c < 8.0)
        return TodoDemoPhase::insightToastAppears;
    if (c < 12.0)
        return TodoDemoPhase::insightVisible;
    if (c < 13.0)
        return TodoDemoPhase::pause;
    return TodoDemoPhase::idle;
}

bool TodoDemoTimeline::recShown(TodoDemoPhase phase) {
    return phase >= TodoDemoPhase::recToastAppears && phase <= TodoDemoPhase::recToastAdded;
}

bool TodoDemoTimeline::insightShown(TodoDemoPhase phase) { return phase >= TodoDemoPhase::insightToastAppears; }

QPointF TodoDemoTimeline::cursorAt(double c, double s) {
    static const Animation one = Animation::easeInOut(1.0);
    static const Animation slow = Animation::easeInOut(1.2);
    static const Animation back = Animation::easeInOut(0.8);
    const QPointF home(0.5 * s, 0.4 * s);
    const QPointF first(0.5 * s + 30, 0.4 * s - 20);
    const QPointF second(0.5 * s - 20, 0.4 * s + 15);
    const QPointF button(0.775 * s - 8, s - 64); // the card's "Add to list"
    auto move = [c](const QPointF& from, const QPointF& to, double start, const Animation& curve, double seconds) {
        return from + (to - from) * curve.valueForProgress(progress(c, start, seconds));
    };
    // Each leg holds its end point until the next leg begins: the pointer reaches the button at
    // 5.0 and rests there through the click until 7.0.
    if (c < 2.0)
        return move(home, first, 0.0, one, 1.0);
    if (c < 4.0)
        return move(first, second, 2.0, slow, 1.2);
    if (c < 7.0)
        return move(second, button, 4.0, one, 1.0);
    return move(button, home, 7.0, back, 0.8);
}

TodoDemoTimeline::CardLook TodoDemoTimeline::recCard(double c) { return card(c, 1.5, 7.0); }

TodoDemoTimeline::CardLook TodoDemoTimeline::insightCard(double c) { return card(c, 7.0, 13.0); }

double TodoDemoTimeline::addedAmount(double c) {
    static const SpringCurve spring(0.3, 0.6);
    if (c < 5.5)
        return 0;
    const double in = spring.value(c - 5.5);
    if (c < 7.0)
        return in;
    const double at7 = spring.value(1.5);
    return at7 * (1 - spring.value(c - 7.0));
}

double TodoDemoTimeline::confettiProgress(double c) {
    static const Animation easeOut = Animation::easeOut(0.8);
    // Outside 5.5–6.5 it returns −1, meaning no confetti; the 0.8 s easing reaches 1 at 6.3 and
    // holds there until 6.5.
    if (c < 5.5 || c >= 6.5)
        return -1;
    return easeOut.valueForProgress(progress(c, 5.5, 0.8));
}

} // namespace cadrix
