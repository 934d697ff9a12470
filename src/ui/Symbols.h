#pragma once

#include "ui/Color.h"
#include "ui/Fonts.h"

#include <QImage>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace cadrix {

// Draws the system symbols of SymbolTable, tinted in any colour, at any size and weight. A symbol
// "in the system font of size N" fills a square of boxSize(N) points (its outline spans about N
// points, like a glyph of that font); the weight sets the stroke width. Rendered masks are cached
// by name, pixel size, weight and pixel ratio.
class Symbols {
public:
    static bool contains(const QString& name);

    // Side of the square a symbol of the given point size occupies.
    static qreal boxSize(qreal pointSize);

    // The symbol as a tinted image of boxSize(pointSize) points at the given pixel ratio; a null
    // image for an unknown name.
    static QImage image(const QString& name, qreal pointSize, FontWeight weight, const QColor& color,
                        qreal devicePixelRatio = 1.0);
    static QPixmap pixmap(const QString& name, qreal pointSize, FontWeight weight, const QColor& color,
                          qreal devicePixelRatio = 1.0);

    // Paints the symbol centred in `rect`, at the given point size, in the colour (resolved in the
    // current theme) at the painter's current opacity.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name, qreal pointSize,
                      FontWeight weight, const Color& color);
};

} // namespace cadrix
