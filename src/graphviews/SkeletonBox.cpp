/*
 * Draws a pulsing placeholder block. Showing the widget starts a repeating ease-in-out animation
 * that drives a level from 0 to 1. Painting blends the separator fill between the resting and
 * pulsed opacities by that level, and hiding stops the animation and resets the level.
 */
#include "graphviews/SkeletonBox.h"

#include "ui/AnimatedValue.h"
#include "ui/Appearance.h"
#include "ui/Color.h"

#include <QPainter>

namespace cadrix {

SkeletonBox::SkeletonBox(qreal cornerRadius, QWidget* parent) : QWidget(parent), m_cornerRadius(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Appearance::repaintOnChange(this);
}

void SkeletonBox::setBlockOpacity(qreal opacity) {
    m_blockOpacity = opacity;
    update();
}

// At level 0.5 the fill is 0.08 + (0.22 − 0.08) × 0.5 = 0.15.
qreal SkeletonBox::fillOpacity() const { return restingOpacity + (pulsedOpacity - restingOpacity) * m_level; }

void SkeletonBox::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_pulse)
        return;
    m_pulse = AnimatedValue::run(this, Animation::easeInOut(0.9).repeatForever(true), 0.0, 1.0, [this](qreal level) {
        m_level = level;
        update();
    });
}

void SkeletonBox::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    AnimatedValue::stop(m_pulse);
    // The next showing paints the resting fill until the new pulse moves the level.
    m_level = 0.0;
}

void SkeletonBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_blockOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(Color(SystemColor::separator).opacity(fillOpacity()).resolve());
    p.drawRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
}

} // namespace cadrix
