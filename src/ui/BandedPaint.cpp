/*
 * Splits one large image paint into horizontal strips of bounded height. Each strip is mapped back
 * to the matching source rectangle in device pixels.
 */
#include "ui/BandedPaint.h"

#include <QPainter>
#include <algorithm>

namespace cadrix {

// Example: ratio 2 gives 32 points, that is 64 device rows; any ratio above 64 still gives 1.
int paintBandHeight(qreal ratio) { return std::max(1, int(64 / ratio)); }

void drawImageInBands(QPainter& painter, const QPointF& topLeft, const QImage& image, const QRect& clip) {
    const qreal ratio = image.devicePixelRatio();
    const QRectF area = QRectF(topLeft, QSizeF(image.size()) / ratio) & QRectF(clip);
    if (area.isEmpty())
        return;
    const int band = paintBandHeight(ratio);
    for (qreal top = area.top(); top < area.bottom(); top += band) {
        const QRectF target(area.left(), top, area.width(), std::min<qreal>(band, area.bottom() - top));
        painter.drawImage(target, image, QRectF((target.topLeft() - topLeft) * ratio, target.size() * ratio));
    }
}

} // namespace cadrix
