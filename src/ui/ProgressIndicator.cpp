/*
 * Draws a 100-degree arc turning over a faint full ring, both in the secondary label colour. An
 * animation created on show drives m_angle through its callback and repaints each step, and it is
 * handed to Animator::stop on hide. Because m_spin is a QPointer, a later show starts a new
 * animation only once the old one is gone.
 */
#include "ui/ProgressIndicator.h"

#include "ui/Animator.h"
#include "ui/Appearance.h"
#include "ui/Color.h"

#include <QPainter>
#include <QtMath>

namespace cadrix {

namespace {
constexpr qreal regularSide = 32.0;
}

ProgressIndicator::ProgressIndicator(qreal scale, QWidget* parent) : QWidget(parent), m_scale(scale) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Appearance::repaintOnChange(this);
}

QSize ProgressIndicator::sizeHint() const {
    // Rounded up to whole pixels; e.g. scale 0.65 gives qCeil(20.8) = 21.
    const int side = qCeil(regularSide * m_scale);
    return {side, side};
}

void ProgressIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_spin)
        m_spin = Animator::animate(this, Animation::linear(1.0).repeatForever(false), 0.0, 360.0, [this](qreal angle) {
            m_angle = angle;
            update();
        });
}

void ProgressIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Animator::stop(m_spin);
}

void ProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    // The stroke is a tenth of the side but at least 2, and the ring is inset by a full stroke on
    // each side.
    const qreal stroke = qMax(2.0, side / 10.0);
    const QRectF ring = QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side)
                            .adjusted(stroke, stroke, -stroke, -stroke);
    p.setPen(QPen(Color(SystemColor::secondaryLabel).opacity(0.2).resolve(), stroke));
    p.drawEllipse(ring);
    p.setPen(QPen(Color(SystemColor::secondaryLabel).resolve(), stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree and run counter-clockwise, so the negated angle
    // turns the arc clockwise.
    p.drawArc(ring, int(-m_angle * 16), 100 * 16);
}

} // namespace cadrix
