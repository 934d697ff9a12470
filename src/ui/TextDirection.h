#pragma once

#include <QRectF>
#include <QString>
#include <Qt>

class QPainter;

namespace cadrix {

// Titles of pages and to-dos come in any script. A title is laid out in its own direction, the one
// of its first strong character (left to right when it has none), as Qt's own labels do, and it
// starts at that direction's leading edge: a right-to-left title sits at the right.

// The direction a text is laid out in.
Qt::LayoutDirection textDirection(const QString& text);

// Where a line starts for an alignment given for left-to-right text: left and right trade places
// for right-to-left text unless the alignment is absolute.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment);

// Draws a text on one line in a rectangle, in the painter's font and pen, laid out in its own
// direction; a text too wide for the rectangle is cut with an ellipsis at its logical end.
// `alignment` is given as for left-to-right text (left: the leading edge).
void drawTextLine(QPainter& painter, const QRectF& rect, const QString& text, Qt::Alignment alignment);

} // namespace cadrix
