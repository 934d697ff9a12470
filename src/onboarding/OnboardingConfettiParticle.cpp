/*
 * Generates confetti bursts. Each public burst passes a fixed BurstArea to one generator, which
 * deals pieces to the four sides in turn. Size, distance, start point, drift and rotation come
 * from the UniformRandom, and the colour comes from the piece's index.
 */
#include "onboarding/OnboardingConfettiParticle.h"

#include "onboarding/UniformRandom.h"

#include <array>

namespace cadrix {

namespace {
// The geometry of a burst: where pieces start on each side and how far they may fly.
struct BurstArea {
    int count;
    qreal minSize, maxSize, minDistance, maxDistance;
    qreal left, top, right, bottom; // the lines pieces leave from
    qreal alongMinX, alongMaxX, alongMinY, alongMaxY; // the start ranges along the sides
    qreal drift;
};

QList<OnboardingConfettiParticle> burst(const BurstArea& a, UniformRandom& r) {
    QList<OnboardingConfettiParticle> pieces;
    for (int i = 0; i < a.count; ++i) {
        OnboardingConfettiParticle p;
        p.id = QUuid::createUuid();
        p.color = OnboardingConfettiParticle::colorAt(i);
        p.size = r.uniform(a.minSize, a.maxSize);
        const qreal d = r.uniform(a.minDistance, a.maxDistance);
        // i % 4 picks the side, so a count that is a multiple of 4 splits evenly: 24 gives six per
        // side. A piece starts at a random point on its side's line, flies outwards by d, and
        // drifts sideways by up to ±drift.
        switch (i % 4) {
        case 0: // top
            p.startX = r.uniform(a.alongMinX, a.alongMaxX);
            p.startY = a.top;
            p.endX = p.startX + r.uniform(-a.drift, a.drift);
            p.endY = a.top - d;
            break;
        case 1: // right
            p.startX = a.right;
            p.startY = r.uniform(a.alongMinY, a.alongMaxY);
            p.endX = a.right + d;
            p.endY = p.startY + r.uniform(-a.drift, a.drift);
            break;
        case 2: // bottom
            p.startX = r.uniform(a.alongMinX, a.alongMaxX);
            p.startY = a.bottom;
            p.endX = p.startX + r.uniform(-a.drift, a.drift);
            p.endY = a.bottom + d;
            break;
        default: // left
            p.startX = a.left;
            p.startY = r.uniform(a.alongMinY, a.alongMaxY);
            p.endX = a.left - d;
            p.endY = p.startY + r.uniform(-a.drift, a.drift);
            break;
        }
        p.rotation = r.uniform(0.0, 360.0);
        pieces.append(p);
    }
    return pieces;
}
} // namespace

SystemColor OnboardingConfettiParticle::colorAt(int index) {
    static constexpr std::array<SystemColor, 8> colors{SystemColor::blue,   SystemColor::purple, SystemColor::pink,
                                                       SystemColor::orange, SystemColor::yellow, SystemColor::green,
                                                       SystemColor::mint,   SystemColor::cyan};
    // Cycles by index, so a 24-piece burst uses each of the eight colours three times.
    return colors[size_t(index % 8)];
}

QList<OnboardingConfettiParticle> OnboardingConfettiParticle::onboardingBurst(UniformRandom& random) {
    // Fields in order: 24 pieces, size 3–6, distance 20–50, side lines at x 10 and 310 and y 10
    // and 120, starts along x 30–290 and y 20–110, drift 30. A top piece with d 35 ends at y 10 −
    // 35 = −25, above the widget's edge.
    return burst({24, 3, 6, 20, 50, 10, 10, 310, 120, 30, 290, 20, 110, 30}, random);
}

QList<OnboardingConfettiParticle> OnboardingConfettiParticle::miniBurst(UniformRandom& random) {
    // The same layout on a smaller scale: 16 pieces, size 1.5–3, distance 10–25, lines at x 5 and
    // 135 and y 5 and 55, starts along x 15–125 and y 10–50, drift 15.
    return burst({16, 1.5, 3, 10, 25, 5, 5, 135, 55, 15, 125, 10, 50, 15}, random);
}

} // namespace cadrix
