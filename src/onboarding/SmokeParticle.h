#pragma once

#include <QVector2D>

namespace cadrix {

class SimplexNoise;
class UniformRandom;

// The motion state of one smoke particle.
enum class SmokeState { drifting, coalescing, settled, dispersing };

// Which word a smoke particle belongs to: "Tavren" first, the product word "Norvo" second.
enum class SmokeGroup { tavren, norvo };

// The phases of the long splash, in order; each starts at a fixed time (LongSplashTimeline).
enum class SmokePhase { smoke, tavrenCoalescing, tavrenHold, norvoEmerging, wind, blendOut, moveToCorner, done };

// The constants of the flow field every particle moves in.
struct SmokeField {
    const SimplexNoise* noise = nullptr;
    float flowScale = 0.003f;
    float damping = 0.94f;
    float maxDist = 500.0f;
};

// One dot of the smoke splash: a small plain value, stepped in place 60 times a second. Positions
// are in the splash region (origin top left, y downwards), velocities in points per step.
struct SmokeParticle {
    QVector2D position;
    QVector2D velocity;
    QVector2D target;
    float size = 0.0f;
    float life = 0.0f;
    float baseOpacity = 0.0f;
    SmokeState state = SmokeState::drifting;
    SmokeGroup group = SmokeGroup::tavren;
    QVector2D noiseOffset;
    float turbulence = 1.0f;
    float buoyancy = 0.0f;
    float convergenceDelay = 0.0f;

    // One physics step at splash time t (seconds) in the given phase: flow, buoyancy, jitter, the
    // pull to the target, the wind; then the state and life the phase gives the particle's group.
    // `norvoParticleFade` is the extra fade of the "Norvo" dots while the real word blends in.
    void update(float t, SmokePhase phase, float norvoParticleFade, const SmokeField& field, UniformRandom& random);
};

} // namespace cadrix
