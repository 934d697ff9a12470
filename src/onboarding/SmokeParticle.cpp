/*
 * Advances one particle by one step. It samples a flow from the curl of simplex noise and adds to
 * the velocity the flow, buoyancy, random jitter and, depending on the state, a pull toward the
 * target and the wind. It then damps and caps the speed and moves the particle. Only after that
 * does the phase set the state and life, so a phase change moves the particle one step later. Each
 * update draws exactly two numbers from the shared generator, so the order in which particles are
 * stepped fixes the whole sequence.
 */
#include "onboarding/SmokeParticle.h"

#include "onboarding/SimplexNoise.h"
#include "onboarding/UniformRandom.h"

#include <algorithm>

namespace cadrix {

namespace {
// The difference of the noise across a point along x and along y, half a unit each way.
inline QVector2D noiseSlope(const SimplexNoise& noise, float x, float y) {
    // Central differences of the noise stand in for its gradient.
    return {noise.noise(x + 0.5f, y) - noise.noise(x - 0.5f, y), noise.noise(x, y + 0.5f) - noise.noise(x, y - 0.5f)};
}

inline QVector2D limitedLength(QVector2D v, float limit) {
    const float length = v.length();
    return length > limit ? v * (limit / length) : v;
}
} // namespace

void SmokeParticle::update(float t, SmokePhase phase, float norvoParticleFade, const SmokeField& field,
                           UniformRandom& random) {
    const SimplexNoise& noise = *field.noise;

    // The flow field: the curl of two octaves of noise drifting with time.
    const QVector2D a = position + noiseOffset;
    const float q = 0.15f * t;
    const QVector2D d1 = noiseSlope(noise, (a.x() + 20.0f * q) * field.flowScale, (a.y() + 8.0f * q) * field.flowScale);
    const QVector2D d2 = noiseSlope(noise, (2.3f * a.x() + 35.0f * q) * 2.5f * field.flowScale,
                                    (2.3f * a.y() - 12.0f * q) * 2.5f * field.flowScale);
    // Turning the gradient by 90° as (y, −x) gives a swirling field with no sources or sinks. A
    // finer octave adds detail at 35 % weight.
    const QVector2D flow(d1.y() + 0.35f * d2.y(), -d1.x() - 0.35f * d2.x());

    const QVector2D toTarget = target - position;
    const float dist = toTarget.length();

    float strength = 0.0f;
    float attraction = 0.0f;
    switch (state) {
    case SmokeState::drifting:
        strength = 0.8f * turbulence;
        break;
    case SmokeState::coalescing: {
        // A far particle is pushed more by the flow and pulled slightly less.
        const float r = std::clamp(dist / field.maxDist, 0.0f, 1.0f);
        // Smoothstep of the distance ratio: r = 0.5 gives s = 0.5, a strength of 0.115 ×
        // turbulence and an attraction of about 0.0416.
        const float s = r * r * (3.0f - 2.0f * r);
        strength = (0.15f + 0.85f * s) * 0.2f * turbulence;
        attraction = 0.045f * (1.0f - 0.15f * s);
        break;
    }
    case SmokeState::settled:
        strength = 0.06f * turbulence;
        attraction = 0.07f;
        break;
    case SmokeState::dispersing:
        strength = 0.2f * turbulence;
        break;
    }

    QVector2D v = velocity + strength * flow + QVector2D(0.0f, buoyancy);
    const float jitterX = random.uniform(-0.08f, 0.08f);
    const float jitterY = random.uniform(-0.08f, 0.08f);
    v += QVector2D(jitterX, jitterY);
    // The pull is proportional, a fixed fraction of the gap per step. Within half a point of the
    // target it stops, leaving only the flow and jitter.
    if (dist > 0.5f && attraction > 0.0f)
        v += attraction * toTarget;

    if (state == SmokeState::dispersing) {
        // The wind blows to the right from 16 seconds on, waving up and down.
        const float w = t < 16.0f ? 0.0f : std::min(3.0f, 0.3f * (t - 16.0f));
        const float g = noise.noise(0.4f * t + 0.006f * position.x() + 0.01f * noiseOffset.x(),
                                    0.006f * position.y() + 0.01f * noiseOffset.y());
        v += QVector2D(w, 0.5f * g * w);
        // A dispersing particle loses 0.005 life per step, so a full life lasts 200 steps.
        life = std::max(life - 0.005f, 0.0f);
    }

    // Damping applies before the cap. Dispersing particles may reach 8 points per step, others 6.
    velocity = limitedLength(field.damping * v, state == SmokeState::dispersing ? 8.0f : 6.0f);
    position += velocity;

    const bool tavren = group == SmokeGroup::tavren;
    switch (phase) {
    case SmokePhase::smoke:
        state = SmokeState::drifting;
        if (!tavren)
            life = 0.0f;
        break;
    case SmokePhase::tavrenCoalescing:
        if (tavren) {
            // A particle starts gathering once t − 5 reaches its own convergenceDelay, so the
            // particles join at staggered times.
            state = convergenceDelay <= t - 5.0f ? SmokeState::coalescing : SmokeState::drifting;
        } else {
            state = SmokeState::drifting;
            life = 0.0f;
        }
        break;
    case SmokePhase::tavrenHold:
        if (tavren) {
            state = SmokeState::settled;
        } else {
            state = SmokeState::drifting;
            life = 0.0f;
        }
        break;
    case SmokePhase::norvoEmerging:
        if (tavren) {
            state = SmokeState::drifting;
            // "Tavren" dots fade very slowly but keep at least 0.15 life while "Norvo" emerges.
            life = std::max(life - 0.0005f, 0.15f);
        } else {
            state = convergenceDelay <= t - 12.0f ? SmokeState::coalescing : SmokeState::drifting;
            // "Norvo" life ramps from 0 at 12 s to 1 at 15 s; at 13.5 s it is 0.5.
            life = std::clamp((t - 12.0f) / 3.0f, 0.0f, 1.0f);
        }
        break;
    case SmokePhase::wind:
        if (tavren) {
            state = SmokeState::dispersing;
        } else {
            state = SmokeState::settled;
            life = std::min(life + 0.01f, 1.0f);
        }
        break;
    case SmokePhase::blendOut:
        if (tavren) {
            state = SmokeState::dispersing;
        } else {
            state = SmokeState::settled;
            life = norvoParticleFade;
        }
        break;
    case SmokePhase::moveToCorner:
        if (tavren) {
            state = SmokeState::dispersing;
        } else {
            state = SmokeState::settled;
            life = std::max(life - 0.02f, 0.0f);
        }
        break;
    // step never calls this in the done phase, and the state and life are left as they were.
    case SmokePhase::done:
        break;
    }
}

} // namespace cadrix
