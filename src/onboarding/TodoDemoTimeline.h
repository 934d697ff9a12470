#pragma once

#include <QPointF>

namespace cadrix {

// The phases of one cycle of the to-do flow demonstration, in order.
enum class TodoDemoPhase { idle, recToastAppears, cursorMovesToast, recToastAdded, insightToastAppears, insightVisible, pause };

// The to-do flow demonstration's 13.5-second loop as functions of the seconds since the loop began,
// on a desktop of side s: the phase, the pointer's place, and each card's opacity and sideways shift.
// The to-do card shows from 1.5 s to 7 s (added from 5.5 s, with its confetti until 6.5 s), the
// insight card from 7 s to 13 s; each fades and slides 40 points in 0.4 s (ease-out).
class TodoDemoTimeline {
public:
    static constexpr double cycle = 13.5;

    // Seconds into the current cycle.
    static double cycleTime(double seconds);

    static TodoDemoPhase phaseAt(double c);
    static bool recShown(TodoDemoPhase phase);
    static bool recAdded(TodoDemoPhase phase) { return phase == TodoDemoPhase::recToastAdded; }
    static bool insightShown(TodoDemoPhase phase);

    static QPointF cursorAt(double c, double side);

    struct CardLook {
        double opacity = 0;
        double shift = 40;
    };
    static CardLook recCard(double c);
    static CardLook insightCard(double c);

    // How far the card's button row has turned to "Added": a spring (response 0.3, damping fraction
    // 0.6) towards 1 from 5.5 s and back towards 0 from 7 s; the check mark scales with it.
    static double addedAmount(double c);

    // The confetti of the added to-do card: shown from 5.5 s for one second, flying out in 0.8 s
    // (ease-out): the eased progress from 0 to 1, or -1 while no confetti shows.
    static double confettiProgress(double c);
};

} // namespace cadrix
