#pragma once

#include "models/TopicNode.h"

#include <QList>

namespace cadrix {

// Places the topic nodes of the knowledge graph in a square world of side
// max(2200, 3.5 × containerWidth): every node gets a radius from its page count (minRadius for the
// fewest pages, maxRadius for the most, on a logarithmic curve) and a position, so that related
// topics sit close, each category starts in its own angular sector, circles keep 50 units apart and
// no circle sits on an edge it does not belong to. The drawing is then moved so that its leftmost and
// topmost circle edges lie at `padding`.
//
// Pure and deterministic: the same nodes in the same order and the same width give the same result,
// on any thread. An empty list or a width that is not above 0 comes back unchanged. Related topics
// that name no node are ignored.
QList<TopicNode> computeForceLayout(QList<TopicNode> nodes, double containerWidth, double minRadius = 22,
                                    double maxRadius = 58, double padding = 40);

// The start positions of the simulation: the categories in ascending order of their names, the n-th
// of m centred on the angle n/m of a full turn, each spreading its members (in node order) over 60%
// of its share of the turn, on an ellipse of half-axes 300 and 180 around the world centre.
QList<QPointF> forceLayoutSeedPositions(const QList<TopicNode>& nodes, double containerWidth);

// The side of the square world the layout works in for a view of the given width.
double forceLayoutWorldSide(double containerWidth);

} // namespace cadrix
