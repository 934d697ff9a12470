#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>

class QPainter;

namespace cadrix {

// Qt's raster engine hands every blend taller than about 96 device rows to the global thread pool
// in pieces and waits for them: while long work holds that pool's threads (a graph layout, a graph
// build), such a paint waits for it. Large pictures that are painted frame after frame go down in
// bands below that height instead.

// The height of a band in points at a device pixel ratio.
int paintBandHeight(qreal ratio);

// Draws `image` (at its own device pixel ratio) with its top left corner at `topLeft`, the part
// within `clip` (in the painter's coordinates), band by band, with the painter's opacity.
void drawImageInBands(QPainter& painter, const QPointF& topLeft, const QImage& image, const QRect& clip);

} // namespace cadrix
