/*
 * Wraps widgets into rows by passing their size hints through the static arrange, which both
 * measuring and placing use. Measuring uses the height for a given width; placing shifts each
 * frame by the layout's top-left corner.
 */
#include "graphviews/FlowLayout.h"

#include <QWidget>
#include <cmath>

namespace cadrix {

namespace {
// The width a layout is measured with when nobody proposes one.
constexpr qreal kUnspecifiedWidth = 10;
} // namespace

FlowLayout::Arrangement FlowLayout::arrange(const QList<QSizeF>& sizes, qreal maxWidth, qreal spacing) {
    Arrangement result;
    qreal x = 0, y = 0, rowHeight = 0, width = 0;
    for (const QSizeF& size : sizes) {
        // The x > 0 test keeps the first item of each row in place even when it alone is wider
        // than maxWidth.
        if (x > 0 && x + size.width() > maxWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        result.frames.append(QRectF(QPointF(x, y), size));
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
        // The trailing spacing is removed from the width. For example, three items 40 wide, with
        // spacing 8 and maxWidth 100: the first two sit at 0 and 48, the third wraps to a new row,
        // and the width is 88.
        width = std::max(width, x - spacing);
    }
    result.size = sizes.isEmpty() ? QSizeF(0, 0) : QSizeF(width, y + rowHeight);
    return result;
}

FlowLayout::FlowLayout(qreal spacing, QWidget* parent) : QLayout(parent), m_flowSpacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // The layout owns its items, so each one still held is deleted here.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

FlowLayout::Arrangement FlowLayout::arrangeItems(qreal maxWidth) const {
    QList<QSizeF> sizes;
    sizes.reserve(m_items.size());
    for (QLayoutItem* item : m_items)
        sizes.append(QSizeF(item->sizeHint()));
    return arrange(sizes, maxWidth, m_flowSpacing);
}

int FlowLayout::heightForWidth(int width) const { return int(std::ceil(arrangeItems(width).size.height())); }

// At width 10 every item after the first wraps, so the hint is a single column: the widest item by
// the sum of all heights and spacings.
QSize FlowLayout::sizeHint() const { return arrangeItems(kUnspecifiedWidth).size.toSize(); }

// The minimum is the largest item in each dimension, the size of a one-item row.
QSize FlowLayout::minimumSize() const {
    QSize minimum(0, 0);
    for (QLayoutItem* item : m_items)
        minimum = minimum.expandedTo(item->sizeHint());
    return minimum;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const Arrangement arrangement = arrangeItems(rect.width());
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(arrangement.frames[i].translated(rect.topLeft()).toRect());
}

} // namespace cadrix
