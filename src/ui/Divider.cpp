/*
 * Paints a one-pixel line whose colour is resolved from the theme at each paint, optionally over a
 * background fill. It repaints when the scheme changes.
 */
#include "ui/Divider.h"

#include "ui/Appearance.h"

#include <QPainter>

namespace cadrix {

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    Appearance::repaintOnChange(this);
}

void Divider::setColor(const Color& color) {
    m_color = color;
    update();
}

void Divider::setBackground(const Color& color) {
    m_background = color;
    update();
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The background is filled first, so a translucent line colour blends over it.
    if (m_background)
        p.fillRect(rect(), m_background->resolve());
    p.fillRect(rect(), m_color.resolve());
}

} // namespace cadrix
