#include "graphviews/TopicGraphPainter.h"

#include "graphviews/TopicGraphCanvas.h"
#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace cadrix {

namespace {

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// Labels smaller than this on screen are not legible and are left out.
constexpr double kSmallestLegibleText = 2.5;

} // namespace

QRectF TopicGraphPainter::labelRect(const QPointF& centre, double radius) {
    return QRectF(centre.x() - 0.9 * radius, centre.y() - 0.55 * radius, 1.8 * radius, 1.1 * radius);
}

double TopicGraphPainter::labelFontSize(double radius) { return std::max(8.0, std::min(11.0, 0.35 * radius)); }

// The topic wrapped into the label rectangle, centred; the last line that fits ends in an ellipsis
// when text remains.
const TopicGraphPainter::Label& TopicGraphPainter::label(const QString& id, const QString& topic, double radius) {
    auto it = m_labels.find(id);
    if (it != m_labels.end() && it->topic == topic && it->radius == radius)
        return *it;
    Label label;
    label.topic = topic;
    label.radius = radius;
    const QFont font = Fonts::system(labelFontSize(radius), FontWeight::regular, FontDesign::monospaced);
    const QFontMetricsF metrics(font);
    const QRectF rect = labelRect(QPointF(), radius);

    QTextLayout layout(topic, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> ranges;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    const double lineHeight = metrics.lineSpacing();
    const int fitting = std::max(1, std::min(int(ranges.size()), int(rect.height() / lineHeight)));
    QStringList lines;
    for (int i = 0; i < fitting; ++i) {
        QString text = topic.mid(ranges[i].first, ranges[i].second).trimmed();
        if (i == fitting - 1 && fitting < ranges.size())
            text = metrics.elidedText(topic.mid(ranges[i].first).trimmed(), Qt::ElideRight, rect.width());
        lines.append(text);
    }
    const double top = (rect.height() - lineHeight * fitting) / 2;
    for (int i = 0; i < lines.size(); ++i) {
        QStaticText text(lines[i]);
        text.setTextFormat(Qt::PlainText);
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        text.prepare(QTransform(), font);
        label.offsets.append(QPointF((rect.width() - metrics.horizontalAdvance(lines[i])) / 2, top + lineHeight * i));
        label.lines.append(text);
    }
    return *m_labels.insert(id, label);
}

void TopicGraphPainter::paint(QPainter& painter, const TopicGraphCanvas& canvas, ColorScheme scheme, const QRectF& viewRect) {
    const double zoom = canvas.displayZoom();
    const QPointF pan = canvas.displayPan();
    if (!(zoom > 0))
        return;
    const QRectF world((viewRect.topLeft() - pan) / zoom, viewRect.size() / zoom);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(pan);
    painter.scale(zoom, zoom);

    const std::optional<QSet<QString>> highlight = canvas.highlightedNodeIDs();
    const QColor primary = Theme::systemColor(SystemColor::label, scheme);

    if (canvas.edgesReady()) {
        const QList<EdgeSegment>& segments = canvas.edgeSegments();
        const int count = std::min(int(segments.size()), canvas.visibleEdgeCount());
        QList<QLineF> plain;
        QList<QLineF> strong;
        plain.reserve(count);
        for (int i = 0; i < count; ++i) {
            const EdgeSegment& s = segments[i];
            const QRectF bounds = QRectF(s.from, s.to).normalized();
            if (!bounds.adjusted(-2, -2, 2, 2).intersects(world))
                continue;
            const bool strongLine = highlight && highlight->contains(s.fromID) && highlight->contains(s.toID);
            (strongLine ? strong : plain).append(QLineF(s.from, s.to));
        }
        painter.setPen(QPen(withOpacity(Theme::systemColor(SystemColor::separator, scheme), 0.12), 1));
        painter.drawLines(plain);
        painter.setPen(QPen(withOpacity(primary, 0.65), 2));
        painter.drawLines(strong);
    }

    const QList<TopicNode>& laid = canvas.laid();
    const int count = std::min(int(laid.size()), canvas.visibleNodeCount());
    const std::optional<QString> selectedId = canvas.selectedNode() ? std::optional(canvas.selectedNode()->id) : std::nullopt;
    const std::optional<QString> hoveredId = canvas.hoveredId();
    const QColor labelColor = withOpacity(primary, 0.85);
    QHash<QString, QColor> categoryColors;
    for (int i = 0; i < count; ++i) {
        const TopicNode& node = laid[i];
        const double r = node.radius;
        const QRectF circle(node.position.x() - r, node.position.y() - r, 2 * r, 2 * r);
        if (!circle.adjusted(-2, -2, 2, 2).intersects(world))
            continue;
        const bool inSet = !highlight || highlight->contains(node.id);
        const double dim = inSet ? 1.0 : 0.1;
        const bool selected = selectedId == node.id;
        const bool hovered = hoveredId == node.id;
        auto color = categoryColors.find(node.category);
        if (color == categoryColors.end())
            color = categoryColors.insert(node.category, topicCategoryColor(node.category).resolve(scheme));

        painter.setBrush(withOpacity(*color, (selected ? 0.35 : hovered ? 0.28 : 0.15) * dim));
        painter.setPen(QPen(withOpacity(*color, (selected ? 1.0 : 0.6) * dim), selected ? 2 : 1.5));
        painter.drawEllipse(circle);

        if ((inSet || selected) && labelFontSize(r) * zoom >= kSmallestLegibleText) {
            const Label& text = label(node.id, node.topic, r);
            const QPointF origin = labelRect(node.position, r).topLeft();
            painter.setPen(labelColor);
            painter.setFont(Fonts::system(labelFontSize(r), FontWeight::regular, FontDesign::monospaced));
            for (int l = 0; l < text.lines.size(); ++l)
                painter.drawStaticText(origin + text.offsets[l], text.lines[l]);
        }
    }
    painter.restore();
}

} // namespace cadrix
