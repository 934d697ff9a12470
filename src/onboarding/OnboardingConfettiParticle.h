#pragma once

#include "ui/Theme.h"

#include <QList>
#include <QUuid>

namespace cadrix {

class UniformRandom;

// One confetti piece of the onboarding bursts: a small rounded rectangle (size wide, 0.6 × size
// high) flying from its start to its end point in its burst's own area (origin top left, y down),
// turning by `rotation` degrees and fading out.
struct OnboardingConfettiParticle {
    QUuid id;
    SystemColor color = SystemColor::blue;
    qreal size = 0;
    qreal startX = 0;
    qreal startY = 0;
    qreal endX = 0;
    qreal endY = 0;
    qreal rotation = 0;

    // The colours of a burst, taken in turn: blue, purple, pink, orange, yellow, green, mint, cyan.
    static SystemColor colorAt(int index);

    // The screen button's burst: 24 pieces in a 320 × 130 area, six leaving from each side.
    static QList<OnboardingConfettiParticle> onboardingBurst(UniformRandom& random);
    // The mini to-do card's burst: 16 pieces in the area from (5, 5) to (135, 55), four from each side.
    static QList<OnboardingConfettiParticle> miniBurst(UniformRandom& random);
};

} // namespace cadrix
