/*
 * Fills the whole widget with a theme colour as a rounded rectangle, capsule or ellipse, chosen by
 * the sentinel radius values. When an outline is set, it is stroked in the same shape over the
 * fill.
 */
#include "ui/RoundedPanel.h"

#include "ui/Appearance.h"

#include <QPainter>

namespace cadrix {

RoundedPanel::RoundedPanel(const Color& fill, qreal radius, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_radius(radius) {
    Appearance::repaintOnChange(this);
}

void RoundedPanel::setOutline(const Color& color, qreal width) {
    m_outline = color;
    m_outlineWidth = width;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto draw = [&](const QRectF& r) {
        if (m_radius == ellipse) {
            p.drawEllipse(r);
            return;
        }
        // A capsule takes half the height as its radius, so a panel 24 high gets corners of 12.
        const qreal radius = m_radius == capsule ? r.height() / 2 : m_radius;
        p.drawRoundedRect(r, radius, radius);
    };
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill.resolve());
    draw(QRectF(rect()));
    if (m_outline) {
        // A pen straddles its path, so insetting by half its width keeps the whole outline inside
        // the widget.
        const qreal inset = m_outlineWidth / 2;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_outline->resolve(), m_outlineWidth));
        draw(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
}

} // namespace cadrix
