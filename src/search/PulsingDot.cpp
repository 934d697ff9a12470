#include "search/PulsingDot.h"

#include "ui/AnimatedValue.h"
#include "ui/Color.h"

#include <QPainter>

namespace cadrix {

PulsingDot::PulsingDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PulsingDot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_pulse)
        return;
    m_pulse = AnimatedValue::run(this, Animation::easeInOut(0.9).repeatForever(true), 0.0, 1.0, [this](qreal value) {
        m_phase = value;
        update();
    });
}

void PulsingDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal scale = 1.0 + 0.35 * m_phase;
    p.setOpacity(1.0 - 0.6 * m_phase);
    const qreal side = 7.0 * scale;
    p.setPen(Qt::NoPen);
    p.setBrush(Color(SystemColor::green).opacity(0.9).resolve());
    p.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

} // namespace cadrix
