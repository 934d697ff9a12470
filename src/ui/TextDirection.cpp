/*
 * Helpers that draw one line of text in its own direction. An alignment written for left-to-right
 * text is mirrored for right-to-left text.
 */
#include "ui/TextDirection.h"

#include <QFontMetricsF>
#include <QPainter>

namespace cadrix {

Qt::LayoutDirection textDirection(const QString& text) {
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment) {
    // For right-to-left text, a lone AlignLeft or AlignRight swaps, so AlignLeft|AlignVCenter
    // becomes AlignRight|AlignVCenter. Centred or unset horizontal alignment stays as it is.
    if (direction != Qt::RightToLeft || (alignment & Qt::AlignAbsolute))
        return alignment;
    const Qt::Alignment horizontal = alignment & (Qt::AlignLeft | Qt::AlignRight);
    if (horizontal == Qt::AlignLeft || horizontal == Qt::AlignRight)
        alignment ^= Qt::AlignLeft | Qt::AlignRight;
    return alignment;
}

void drawTextLine(QPainter& painter, const QRectF& rect, const QString& text, Qt::Alignment alignment) {
    const Qt::LayoutDirection direction = textDirection(text);
    const QString shown = QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, rect.width());
    const int forced = direction == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    // AlignAbsolute keeps Qt from mirroring the already visual alignment again, and the forced
    // flag overrides the painter's layout direction.
    painter.drawText(rect, int(visualAlignment(direction, alignment) | Qt::AlignAbsolute) | Qt::TextSingleLine | forced,
                     shown);
}

} // namespace cadrix
