/*
 * Computes each confetti particle's motion in closed form from elapsed seconds. It moves in a
 * straight line at its initial velocity, plus a gravity drop, and spins at a constant rate. Its
 * opacity falls linearly to zero over its life. burst draws every particle's random ranges from
 * one generator, which can be seeded.
 */
#include "notifications/ConfettiParticle.h"

#include <array>
#include <cmath>
#include <numbers>

namespace cadrix {

namespace {
constexpr std::array<SystemColor, 8> palette = {SystemColor::blue,   SystemColor::purple, SystemColor::pink,
                                                SystemColor::orange, SystemColor::yellow, SystemColor::green,
                                                SystemColor::mint,   SystemColor::cyan};

// A uniform double from the closed interval [low, high].
double uniform(QRandomGenerator& random, double low, double high) {
    // Dividing by the largest 64-bit value puts the fraction in [0, 1] with both ends reachable.
    return low + (high - low) * (double(random.generate64()) / double(std::numeric_limits<quint64>::max()));
}
} // namespace

QPointF ConfettiParticle::centerAt(double t) const {
    if (t < 0)
        return {startX, startY};
    // Qt's y axis points down, so positive gravity pulls particles down. With vy = -200 and t = 1,
    // y = startY - 200 + 130 = startY - 70.
    return {startX + vx * t, startY + vy * t + 0.5 * gravity * t * t};
}

double ConfettiParticle::rotationAt(double t) const { return t < 0 ? 0 : rotationSpeed * t; }

double ConfettiParticle::opacityAt(double t) const {
    // Opacity is zero from the end of life on. Halfway through its life, a particle is at 0.5.
    if (t < 0 || t >= life)
        return 0;
    return std::max(0.0, 1.0 - t / life);
}

QList<ConfettiParticle> ConfettiParticle::burst(int count, double width, double height, double duration,
                                                QRandomGenerator& random) {
    QList<ConfettiParticle> particles;
    for (int i = 0; i < count; ++i) {
        // Every particle starts at the canvas centre and flies in a uniform random direction at
        // 140 to 280 points per second.
        const double angle = uniform(random, 0, 2 * std::numbers::pi);
        const double speed = uniform(random, 140, 280);
        const double size = uniform(random, 3, 6);
        const double rotationSpeed = uniform(random, -540, 540);
        const double lifeFactor = uniform(random, 0.85, 1.0);
        ConfettiParticle particle;
        particle.id = QUuid::createUuid();
        // Colours follow the index, not the generator, so the eight colours appear in turn.
        particle.color = palette[size_t(i) % palette.size()];
        particle.size = size;
        particle.startX = width / 2;
        particle.startY = height / 2;
        particle.vx = std::cos(angle) * speed;
        particle.vy = std::sin(angle) * speed;
        particle.rotationSpeed = rotationSpeed;
        // Each life is 85% to 100% of the duration, so every particle has faded by the time the
        // duration ends.
        particle.life = lifeFactor * duration;
        particles.append(particle);
    }
    return particles;
}

} // namespace cadrix
