/*
 * Paints one splash frame: the window background, the particles through the renderer, then the
 * product word. The word's tinted or blurred image is cached and kept until its quantised size and
 * blur, or the pixel ratio, change.
 */
#include "onboarding/LongSplashFrame.h"

#include "onboarding/LongSplashTimeline.h"
#include "onboarding/ProductWord.h"
#include "onboarding/SmokeSimulation.h"
#include "ui/Color.h"
#include "ui/SoftShadow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace cadrix {

void LongSplashFrame::paint(QPainter& p, const SmokeSimulation& simulation, const QSizeF& region, double t, qreal dpr) {
    p.fillRect(QRectF(QPointF(0, 0), region), Color(SystemColor::windowBackground).resolve());
    p.setRenderHint(QPainter::Antialiasing);
    m_renderer.draw(p, simulation.particles(), t, Color(SystemColor::label).resolve(), dpr);

    const double opacity = LongSplashTimeline::wordOpacity(t);
    if (opacity <= 0.001)
        return;
    // The word is drawn at its current size into an image, blurred, and placed on its centre.
    const double size = LongSplashTimeline::wordSize(t);
    const double blur = LongSplashTimeline::wordBlur(t);
    // The key counts size in quarter points and blur in twentieths: size 42 and blur 4 give 168 ×
    // 1000 + 80 = 168080.
    const int key = int(std::lround(size * 4)) * 1000 + int(std::lround(blur * 20));
    if (key != m_wordKey || m_word.devicePixelRatio() != dpr) {
        m_wordKey = key;
        const QFont font = ProductWord::font(42);
        const qreal scale = size / 42.0;
        const QFontMetricsF metrics(font);
        const QSizeF box(ProductWord::width(font) * scale + 4, metrics.height() * scale + 4);
        QImage shape((box * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(dpr);
        shape.fill(Qt::transparent);
        {
            // The painter lives in its own scope, so it has finished with the image before the
            // image is tinted or blurred.
            QPainter wp(&shape);
            wp.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            wp.setPen(Qt::black);
            wp.translate(box.width() / 2, box.height() / 2);
            wp.scale(scale, scale);
            ProductWord::paint(wp, font, QPointF(0, 0));
        }
        const QColor accent = appAccentColor().resolve();
        // At 0.05 or less no blur is applied; SourceIn keeps the text's coverage and replaces its
        // colour with the accent.
        if (blur > 0.05) {
            m_word = SoftShadow::blurred(shape, accent, blur / 2.0);
        } else {
            QPainter tint(&shape);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(QRectF(QPointF(0, 0), box), accent);
            tint.end();
            m_word = shape;
        }
    }
    const QPointF centre = LongSplashTimeline::wordCentre(t, region);
    const QSizeF imageSize = m_word.deviceIndependentSize();
    // The word's opacity multiplies whatever the painter already had, and the old value is
    // restored afterwards.
    const qreal before = p.opacity();
    p.setOpacity(before * opacity);
    p.drawImage(centre - QPointF(imageSize.width() / 2, imageSize.height() / 2), m_word);
    p.setOpacity(before);
}

} // namespace cadrix
