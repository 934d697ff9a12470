#pragma once

#include "ui/Theme.h"

#include <QList>
#include <QPointF>
#include <QRandomGenerator>
#include <QUuid>

namespace cadrix {

// One piece of a toast card's confetti burst: a small rounded rectangle flying out of the centre
// of its canvas, spinning, falling under gravity and fading out over its life.
struct ConfettiParticle {
    static constexpr double gravity = 260.0; // points per second squared, downwards

    QUuid id;
    SystemColor color = SystemColor::blue;
    double size = 0;
    double startX = 0;
    double startY = 0;
    double vx = 0;
    double vy = 0;
    double rotationSpeed = 0; // degrees per second
    double life = 0;          // seconds

    // Where the particle stands after `t` seconds, how far it has turned and how opaque it is.
    // Before the start (t < 0) it stands at its start point, invisible.
    QPointF centerAt(double t) const;
    double rotationAt(double t) const;
    double opacityAt(double t) const;

    // `count` particles for a canvas of the given size, with speeds, sizes, spins and lives drawn
    // uniformly from the burst's ranges. The random source may be seeded (tests).
    static QList<ConfettiParticle> burst(int count, double width, double height, double duration,
                                         QRandomGenerator& random = *QRandomGenerator::global());
};

} // namespace cadrix
