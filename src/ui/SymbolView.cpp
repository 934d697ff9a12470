/*
 * A fixed-size widget that draws one symbol through Symbols::paint, centred in its rect. Each
 * setter stores its value and schedules a repaint. Only setPointSize also calls updateGeometry,
 * because sizeHint depends on the point size alone.
 */
#include "ui/SymbolView.h"

#include "ui/Appearance.h"
#include "ui/Symbols.h"

#include <QPainter>
#include <QtMath>

namespace cadrix {

SymbolView::SymbolView(const QString& name, qreal pointSize, FontWeight weight, const Color& color, QWidget* parent)
    : QWidget(parent), m_name(name), m_pointSize(pointSize), m_weight(weight), m_color(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Appearance::repaintOnChange(this);
}

void SymbolView::setSymbol(const QString& name) {
    m_name = name;
    update();
}

void SymbolView::setPointSize(qreal pointSize) {
    m_pointSize = pointSize;
    updateGeometry();
    update();
}

void SymbolView::setWeight(FontWeight weight) {
    m_weight = weight;
    update();
}

void SymbolView::setColor(const Color& color) {
    m_color = color;
    update();
}

QSize SymbolView::sizeHint() const {
    // The side is the box size rounded up, so 13 points gives 15.6, hence 16.
    const int side = qCeil(Symbols::boxSize(m_pointSize));
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent*) {
    // An empty name paints nothing and skips the lookup entirely.
    if (m_name.isEmpty())
        return;
    QPainter p(this);
    Symbols::paint(p, rect(), m_name, m_pointSize, m_weight, m_color);
}

} // namespace cadrix
