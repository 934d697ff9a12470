#pragma once

#include "onboarding/SimplexNoise.h"
#include "onboarding/SmokeParticle.h"
#include "onboarding/UniformRandom.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <vector>

namespace cadrix {

// The particles of the long splash and their physics: the "Tavren" particles (at most 1,500) and the
// "Norvo" particles (at most 1,000) seeded over the region with targets on the two words' glyphs,
// stepped in place by one physics step per frame in a flow field of simplex noise seeded with 42.
class SmokeSimulation {
public:
    static constexpr int maxTavrenPoints = 1500;
    static constexpr int maxNorvoPoints = 1000;
    static constexpr quint64 noiseSeed = 42;

    SmokeSimulation();
    explicit SmokeSimulation(quint32 randomSeed);

    // Points on a 1.8-point grid inside the glyph outlines (non-zero winding) of `text` laid out on
    // one line in `font` and centred on `centre`, shuffled, at most `maxCount` of them. A font
    // without outlines gives none.
    static QList<QVector2D> textTargetPoints(const QString& text, int maxCount, const QFont& font,
                                             const QPointF& centre, UniformRandom& random);

    // The fonts the two words are sampled in: the monospaced bold face at 90 points, and the product
    // word's own font at 42.
    static QFont tavrenFont();
    static QFont norvoFont();

    // Fills the particles for a region of `size` centred on `centre`: "Tavren" in `tavrenFont`, then
    // "Norvo" in `norvoFont`, both centred on the same point.
    void seed(const QPointF& centre, const QSizeF& size, const QFont& tavrenFont = SmokeSimulation::tavrenFont(),
              const QFont& norvoFont = SmokeSimulation::norvoFont());

    // One physics step at splash time t; nothing happens once the phase is done.
    void step(float t);

    const std::vector<SmokeParticle>& particles() const { return m_particles; }
    std::vector<SmokeParticle>& particles() { return m_particles; }
    const SimplexNoise& noise() const { return m_noise; }
    const SmokeField& field() const { return m_field; }
    UniformRandom& random() { return m_random; }

private:
    SimplexNoise m_noise;
    SmokeField m_field;
    UniformRandom m_random;
    std::vector<SmokeParticle> m_particles;
};

} // namespace cadrix
