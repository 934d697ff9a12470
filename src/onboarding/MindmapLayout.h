#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace cadrix {

// One bubble of the demonstration mind map, in world coordinates.
struct NodeModel {
    QString id;
    std::optional<QString> title;
    QPointF position;
    qreal radius = 0.0;
};

struct MindmapEdge {
    QPointF from;
    QPointF to;
};

// The fixed little mind map of the second onboarding screen, laid out on a world of a given size
// (1.8 times the view): thirteen labelled bubbles, seven satellites linked to their nearest bubble,
// the links between bubbles, and the orb's route through all thirteen.
struct MindmapLayout {
    QSizeF worldSize;
    QList<NodeModel> nodes;
    QList<NodeModel> smallNodes;
    QList<MindmapEdge> edges;
    QList<MindmapEdge> route;

    static MindmapLayout make(const QSizeF& worldSize);
};

} // namespace cadrix
