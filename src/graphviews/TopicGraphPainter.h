#pragma once

#include "ui/Theme.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStaticText>

class QPainter;

namespace cadrix {

class TopicGraphCanvas;

// Draws a topic graph canvas: the visible edges as thin lines (those between highlighted nodes
// stronger), then every visible node as a tinted circle with its topic written inside. Only what
// lies in the view is drawn; the labels' text layouts are kept between frames and laid out again only
// for new nodes or sizes.
class TopicGraphPainter {
public:
    // Paints in view coordinates; `viewRect` is the part of the view to draw.
    void paint(QPainter& painter, const TopicGraphCanvas& canvas, ColorScheme scheme, const QRectF& viewRect);

    // The label rectangle and font size of a node of radius r at the origin.
    static QRectF labelRect(const QPointF& centre, double radius);
    static double labelFontSize(double radius);

private:
    struct Label {
        QString topic;
        double radius = 0;
        QList<QStaticText> lines;
        QList<QPointF> offsets; // of each line from the label rectangle's top-left corner
    };
    const Label& label(const QString& id, const QString& topic, double radius);
    // The label font of a size, made once.
    const QFont& labelFont(double size);

    QHash<QString, Label> m_labels;
    QHash<int, QFont> m_fonts; // by size in hundredths of a point
    QList<QLineF> m_plainLines;  // kept between frames to spare the allocation
    QList<QLineF> m_strongLines;
    QImage m_edgeLayer;
};

} // namespace cadrix
