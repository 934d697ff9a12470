#pragma once

#include "ui/Color.h"

#include <QImage>
#include <QRectF>

class QPainter;

namespace cadrix {

// A soft shade as the views give it: colour, blur radius, and offset across and down, in points
// ("black at opacity 0.25, blur radius 16, offset 0 across and 6 down").
struct Shade {
    Color color;
    qreal radius = 0.0;
    qreal x = 0.0;
    qreal y = 0.0;
};

// Soft shades: a blurred copy of a shape, in the shade's colour, drawn offset behind the shape.
// The blur is a Gaussian of standard deviation `radius` (three box passes approximate it for larger
// radii) and reaches 3 * radius beyond the shape. Rounded rectangles, circles and capsules are cached by size,
// corner radius, colour, blur radius and pixel ratio; any other shape is blurred from its alpha mask.
class SoftShadow {
public:
    // Paints the shade of a rounded rectangle (corner radius up to half the shorter side: a circle or
    // capsule) whose shape lies at `shape`.
    static void paint(QPainter& painter, const QRectF& shape, qreal cornerRadius, const Shade& shade);

    // Paints the shade of an arbitrary shape, given as an image whose alpha is the shape, drawn at
    // `topLeft` (its device pixel ratio is respected). Not cached.
    static void paint(QPainter& painter, const QImage& shape, const QPointF& topLeft, const Shade& shade);

    // The cached shade image of a rounded rectangle: the size of the shape plus margin(radius) on
    // every side, at the given device pixel ratio.
    static QImage image(const QSizeF& size, qreal cornerRadius, const QColor& color, qreal radius,
                        qreal devicePixelRatio = 1.0);

    // Blurs the alpha of an image and fills it with the colour; the result is larger by margin() on
    // every side (in the image's own pixels divided by its pixel ratio).
    static QImage blurred(const QImage& shape, const QColor& color, qreal radius);

    // How far the shade reaches beyond its shape, in points.
    static qreal margin(qreal radius);
};

} // namespace cadrix
