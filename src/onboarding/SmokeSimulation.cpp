/*
 * Owns the noise field, the random generator and the particle list of the long splash. seed
 * samples each word's glyph outlines on a grid to get target points, shuffles and trims them, and
 * creates one particle per point scattered around the centre. step then advances every particle
 * with the phase and fade of the moment and stops once the timeline reports done. step only
 * iterates the list it has, so it moves nothing until seed has run.
 */
#include "onboarding/SmokeSimulation.h"

#include "onboarding/LongSplashTimeline.h"
#include "onboarding/ProductWord.h"
#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

namespace cadrix {

// The noise always uses the fixed noiseSeed; the two constructors differ only in the generator.
SmokeSimulation::SmokeSimulation() : m_noise(noiseSeed) { m_field.noise = &m_noise; }

SmokeSimulation::SmokeSimulation(quint32 randomSeed) : m_noise(noiseSeed), m_random(randomSeed) {
    m_field.noise = &m_noise;
}

QList<QVector2D> SmokeSimulation::textTargetPoints(const QString& text, int maxCount, const QFont& font,
                                                   const QPointF& centre, UniformRandom& random) {
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(text);
    const qreal height = metrics.ascent() + metrics.descent();
    const qreal originX = centre.x() - width / 2.0;
    // The baseline sits half the line height below centre.y, and a point y units above the
    // baseline maps to baseY − y.
    const qreal baseY = height + (centre.y() - height / 2.0);

    // Laying the text out as one line yields glyph runs with each glyph's index and x position.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();

    constexpr qreal step = 1.8;
    QList<QVector2D> points;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont rawFont = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype g = 0; g < glyphs.size(); ++g) {
            QPainterPath outline = rawFont.pathForGlyph(glyphs[g]);
            if (outline.isEmpty())
                continue;
            // With the winding rule, overlapping contours of one glyph count as inside.
            outline.setFillRule(Qt::WindingFill);
            // The outline comes with y downwards from the baseline; the grid runs upwards from the
            // bottom of the glyph's box, anchored at its corner.
            const QRectF box = outline.boundingRect();
            const qreal minX = box.left(), maxX = box.right();
            const qreal minY = -box.bottom(), maxY = -box.top();
            const qreal px = positions[g].x();
            // The grid step is 1.8 points: a glyph box 30 wide and 60 tall is tested at about 17 ×
            // 34 points.
            for (qreal x = minX; x < maxX; x += step) {
                for (qreal y = minY; y < maxY; y += step) {
                    if (outline.contains(QPointF(x, -y)))
                        points.append(QVector2D(float(x + px + originX), float(baseY - y)));
                }
            }
        }
    }
    // Shuffling before trimming spreads the kept points over the whole word instead of dropping
    // the last glyphs.
    for (qsizetype i = points.size() - 1; i > 0; --i) // Fisher–Yates
        points.swapItemsAt(i, random.bounded(int(i + 1)));
    // A word with fewer points than maxCount keeps them all.
    if (points.size() > maxCount)
        points.resize(maxCount);
    return points;
}

QFont SmokeSimulation::tavrenFont() { return Fonts::system(90, FontWeight::bold, FontDesign::monospaced); }

QFont SmokeSimulation::norvoFont() { return ProductWord::font(42); }

namespace {
// The ranges a word's particles are drawn from: the spread over the region (a fraction of its width
// and height either side of the centre), the starting speed, the size and opacity, how much the flow
// moves them, their buoyancy and how long they wait before gathering.
struct SeedRanges {
    SmokeGroup group;
    float life, spreadX, spreadY, speed, minSize, maxSize, minOpacity, maxOpacity, minTurbulence, maxTurbulence,
        minBuoyancy, maxBuoyancy, maxDelay;
};

void seedWord(std::vector<SmokeParticle>& particles, const QList<QVector2D>& targets, const SeedRanges& s, float cx,
              float cy, float w, float h, UniformRandom& r) {
    for (const QVector2D& point : targets) {
        SmokeParticle p;
        // Positions are spread uniformly around the centre: spreadX 0.5 over a width of 800 gives
        // ±400.
        p.position = QVector2D(cx + r.uniform(-s.spreadX * w, s.spreadX * w), cy + r.uniform(-s.spreadY * h, s.spreadY * h));
        p.velocity = QVector2D(r.uniform(-s.speed, s.speed), r.uniform(-s.speed, s.speed));
        p.target = point;
        p.size = r.uniform(s.minSize, s.maxSize);
        // "Tavren" dots start at life 1 and are visible; "Norvo" dots start at 0 and stay hidden
        // until their phase raises life.
        p.life = s.life;
        p.baseOpacity = r.uniform(s.minOpacity, s.maxOpacity);
        p.group = s.group;
        // Each particle's own offset samples a different part of the noise field, so neighbouring
        // particles do not move in lockstep.
        p.noiseOffset = QVector2D(r.uniform(-500.0f, 500.0f), r.uniform(-500.0f, 500.0f));
        p.turbulence = r.uniform(s.minTurbulence, s.maxTurbulence);
        p.buoyancy = r.uniform(s.minBuoyancy, s.maxBuoyancy);
        p.convergenceDelay = r.uniform(0.0f, s.maxDelay);
        particles.push_back(p);
    }
}
} // namespace

void SmokeSimulation::seed(const QPointF& centre, const QSizeF& size, const QFont& tavrenFont, const QFont& norvoFont) {
    UniformRandom& r = m_random;
    // Both target lists draw from the generator before any particle does, so the same seed and
    // fonts give the same layout.
    const QList<QVector2D> tavren = textTargetPoints(QStringLiteral("Tavren"), maxTavrenPoints, tavrenFont, centre, r);
    const QList<QVector2D> norvo = textTargetPoints(QStringLiteral("Norvo"), maxNorvoPoints, norvoFont, centre, r);
    const float cx = float(centre.x()), cy = float(centre.y());
    const float w = float(size.width()), h = float(size.height());
    // Clearing first means a second seed replaces the particles instead of adding to them.
    m_particles.clear();
    m_particles.reserve(size_t(tavren.size() + norvo.size()));
    // "Tavren" particles come first in the list, then "Norvo", and step draws random numbers in
    // that order.
    seedWord(m_particles, tavren, {SmokeGroup::tavren, 1, 0.5f, 0.45f, 1.2f, 1.5f, 4.0f, 0.12f, 0.45f, 0.5f, 1.5f, -0.15f, 0.05f, 3.5f},
             cx, cy, w, h, r);
    seedWord(m_particles, norvo, {SmokeGroup::norvo, 0, 0.35f, 0.225f, 0.6f, 1.5f, 3.5f, 0.25f, 0.65f, 0.5f, 1.4f, -0.12f, 0.04f, 3.0f},
             cx, cy, w, h, r);
}

void SmokeSimulation::step(float t) {
    const SmokePhase phase = LongSplashTimeline::phaseAt(t);
    if (phase == SmokePhase::done)
        return;
    const float fade = LongSplashTimeline::norvoParticleFade(t);
    for (SmokeParticle& particle : m_particles)
        particle.update(t, phase, fade, m_field, m_random);
}

} // namespace cadrix
