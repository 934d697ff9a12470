/*
 * Renders the particles as ready-made dot images. prepare keeps one image per quarter-point size
 * for each word's colour and rebuilds the set only when the colour, the blur step or the device
 * pixel ratio changes. draw picks the nearest size image for each particle and draws it at that
 * particle's opacity. The blur is rounded to tenths, so small changes in the canvas blur reuse the
 * same images.
 */
#include "onboarding/SmokeRenderer.h"

#include "onboarding/LongSplashTimeline.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace cadrix {

namespace {
constexpr qreal minSize = 1.5;
constexpr qreal sizeStep = 0.25;
constexpr qreal blurStep = 0.1;

// Rounds to the nearest quarter-point step: size 2.6 gives 4.4, so index 4 (2.5 points). Sizes
// outside 1.5...4.0 use the end images.
int sizeIndex(float size, int steps) { return std::clamp(int(std::lround((size - minSize) / sizeStep)), 0, steps - 1); }
} // namespace

QColor SmokeRenderer::norvoColor(double t) {
    double e = 0.0;
    if (LongSplashTimeline::phaseAt(t) >= SmokePhase::norvoEmerging) {
        // A smoothstep from 12 to 17 s: at 14.5 s, e = 0.5 gives the colour (0.56, 0.34, 0.12).
        // Before the emerging phase, e stays 0 whatever t is.
        const double p = std::clamp((t - 12.0) / 5.0, 0.0, 1.0);
        e = p * p * (3.0 - 2.0 * p);
    }
    return QColor::fromRgbF(float(0.12 + 0.88 * e), float(0.08 + 0.52 * e), float(0.04 + 0.16 * e));
}

void SmokeRenderer::prepare(Sprites& sprites, const QColor& color, int blurKey, qreal dpr) {
    // The colours are compared exactly, so the "Norvo" set is rebuilt whenever its colour moves
    // during its transition.
    if (sprites.color == color && sprites.blurKey == blurKey && sprites.devicePixelRatio == dpr)
        return;
    sprites.color = color;
    sprites.blurKey = blurKey;
    sprites.devicePixelRatio = dpr;
    // The canvas blur radius spreads a dot like a Gaussian of half that deviation; the dot's own disc
    // adds its share, and the spread keeps the dot's total ink (a blurred dot is fainter).
    const qreal sigma = blurKey * blurStep * 0.5;
    for (int i = 0; i < sizeSteps; ++i) {
        const qreal size = minSize + i * sizeStep;
        // Blurred dots reach three deviations past the disc's radius; sharp dots get a one-point
        // margin. Size 2 with sigma 1 gives an extent of 4, which is 16 pixels at ratio 2.
        const qreal extent = size / 2.0 + (sigma > 0.15 ? 3.0 * sigma : 1.0);
        const int pixels = int(std::ceil(2.0 * extent * dpr));
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QPointF centre(pixels / dpr / 2.0, pixels / dpr / 2.0);
        if (sigma <= 0.15) {
            p.setBrush(color);
            p.drawEllipse(centre, size / 2.0, size / 2.0);
        } else {
            // The disc's own spread (size/4)² adds to the blur's. For size 2 and sigma 1, spread2
            // = 1.25 and the peak is 4 / 10 = 0.4.
            const qreal spread2 = sigma * sigma + (size / 4.0) * (size / 4.0);
            const qreal peak = std::min(1.0, size * size / (8.0 * spread2));
            QRadialGradient gradient(centre, extent);
            // Eleven stops sample the Gaussian from the centre out to the extent.
            for (int k = 0; k <= 10; ++k) {
                const qreal r = extent * k / 10.0;
                QColor stop = color;
                stop.setAlphaF(float(peak * std::exp(-r * r / (2.0 * spread2))));
                gradient.setColorAt(k / 10.0, stop);
            }
            p.setBrush(gradient);
            p.drawEllipse(centre, extent, extent);
        }
        sprites.images[size_t(i)] = image;
    }
}

void SmokeRenderer::draw(QPainter& painter, const std::vector<SmokeParticle>& particles, double t,
                         const QColor& foreground, qreal dpr) {
    const int blurKey = int(std::lround(LongSplashTimeline::canvasBlur(t) / blurStep));
    prepare(m_tavren, foreground, blurKey, dpr);
    prepare(m_norvo, norvoColor(t), blurKey, dpr);
    const float norvoFade = LongSplashTimeline::norvoParticleFade(t);
    // The painter's incoming opacity is kept and multiplied in, then restored after the loop.
    const qreal baseOpacity = painter.opacity();
    for (const SmokeParticle& particle : particles) {
        // Nearly dead or nearly transparent particles are skipped without drawing.
        if (particle.life <= 0.005f)
            continue;
        const bool norvo = particle.group == SmokeGroup::norvo;
        float opacity = particle.life * particle.baseOpacity;
        if (norvo)
            opacity *= norvoFade;
        if (opacity <= 0.002f)
            continue;
        const QImage& sprite = (norvo ? m_norvo : m_tavren).images[size_t(sizeIndex(particle.size, sizeSteps))];
        // Half the sprite's width in logical points, so the dot is centred on the particle.
        const qreal half = sprite.width() / dpr / 2.0;
        painter.setOpacity(baseOpacity * opacity);
        painter.drawImage(QPointF(particle.position.x() - half, particle.position.y() - half), sprite);
    }
    painter.setOpacity(baseOpacity);
}

} // namespace cadrix
