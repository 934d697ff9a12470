/*
 * Measures and paints the fixed product word in the font that Fonts supplies, centring it both
 * across and up and down on a given point.
 */
#include "onboarding/ProductWord.h"

#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>

namespace cadrix {

QFont ProductWord::font(qreal size) { return Fonts::productWord(size); }

qreal ProductWord::width(const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

void ProductWord::paint(QPainter& painter, const QFont& font, const QPointF& centre) {
    const QFontMetricsF metrics(font);
    // Moving the baseline half of (ascent − descent) below the centre puts the middle of the ink
    // box on centre.y: with ascent 30 and descent 10, the baseline lies 10 below.
    const qreal baseline = centre.y() + (metrics.ascent() - metrics.descent()) / 2.0;
    painter.setFont(font);
    painter.drawText(QPointF(centre.x() - metrics.horizontalAdvance(text) / 2.0, baseline), text);
}

} // namespace cadrix
