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

// A pen `width` view points wide; below a point wide, a one-point line made fainter in proportion.
QPen hairline(QColor color, double width) {
    if (width < 1) {
        color.setAlphaF(float(color.alphaF() * std::max(width, 0.25)));
        width = 1;
    }
    QPen pen(color, width);
    pen.setCosmetic(true);
    return pen;
}

// The part of `line` inside `rect` (Liang–Barsky), or none.
std::optional<QLineF> clipped(const QLineF& line, const QRectF& rect) {
    double t0 = 0, t1 = 1;
    const double dx = line.dx(), dy = line.dy();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {line.x1() - rect.left(), rect.right() - line.x1(), line.y1() - rect.top(), rect.bottom() - line.y1()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return std::nullopt;
    }
    return QLineF(line.pointAt(t0), line.pointAt(t1));
}

} // namespace

QRectF TopicGraphPainter::labelRect(const QPointF& centre, double radius) {
    return QRectF(centre.x() - 0.9 * radius, centre.y() - 0.55 * radius, 1.8 * radius, 1.1 * radius);
}

double TopicGraphPainter::labelFontSize(double radius) { return std::max(8.0, std::min(11.0, 0.35 * radius)); }

const QFont& TopicGraphPainter::labelFont(double size) {
    const int key = qRound(size * 100);
    auto it = m_fonts.find(key);
    if (it == m_fonts.end())
        it = m_fonts.insert(key, Fonts::system(size, FontWeight::regular, FontDesign::monospaced));
    return *it;
}

// The topic wrapped into the label rectangle, centred; the last line that fits ends in an ellipsis
// when text remains.
const TopicGraphPainter::Label& TopicGraphPainter::label(const QString& id, const QString& topic, double radius) {
    auto it = m_labels.find(id);
    if (it != m_labels.end() && it->topic == topic && it->radius == radius)
        return *it;
    Label label;
    label.topic = topic;
    label.radius = radius;
    const QFont font = labelFont(labelFontSize(radius));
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

    const std::optional<QSet<QString>> highlight = canvas.highlightedNodeIDs();
    const QColor primary = Theme::systemColor(SystemColor::label, scheme);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (canvas.edgesReady()) {
        // Edges are drawn in view coordinates with hairline pens, cut to the view first: stroking
        // long scaled lines is what a frame would otherwise spend its time on.
        const QRectF bounds = viewRect.adjusted(-4, -4, 4, 4);
        const QList<EdgeSegment>& segments = canvas.edgeSegments();
        const int count = std::min(int(segments.size()), canvas.visibleEdgeCount());
        m_plainLines.clear();
        m_strongLines.clear();
        for (int i = 0; i < count; ++i) {
            const EdgeSegment& s = segments[i];
            std::optional<QLineF> line = clipped(QLineF(s.from * zoom + pan, s.to * zoom + pan), bounds);
            if (!line)
                continue;
            const bool strongLine = highlight && highlight->contains(s.fromID) && highlight->contains(s.toID);
            (strongLine ? m_strongLines : m_plainLines).append(*line);
        }
        // The many faint lines go onto a layer in full colour, and the layer onto the view at the
        // lines' opacity: one blend of the view instead of one per line.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QSize pixels = (viewRect.size() * ratio).toSize();
        if (m_edgeLayer.size() != pixels)
            m_edgeLayer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_edgeLayer.setDevicePixelRatio(ratio);
        m_edgeLayer.fill(Qt::transparent);
        QColor separator = Theme::systemColor(SystemColor::separator, scheme);
        const double layerOpacity = separator.alphaF() * 0.12;
        separator.setAlphaF(1.0);
        {
            QPainter layer(&m_edgeLayer);
            // Faint one-point lines look the same without smoothing, and cost far less.
            layer.setRenderHint(QPainter::Antialiasing, zoom > 1);
            layer.translate(-viewRect.topLeft());
            layer.setPen(hairline(separator, 1 * zoom));
            layer.drawLines(m_plainLines);
        }
        painter.setOpacity(layerOpacity);
        painter.drawImage(viewRect.topLeft(), m_edgeLayer);
        painter.setOpacity(1.0);
        painter.setPen(hairline(withOpacity(primary, 0.65), 2 * zoom));
        painter.drawLines(m_strongLines);
    }

    painter.translate(pan);
    painter.scale(zoom, zoom);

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
            painter.setFont(labelFont(labelFontSize(r)));
            for (int l = 0; l < text.lines.size(); ++l)
                painter.drawStaticText(origin + text.offsets[l], text.lines[l]);
        }
    }
    painter.restore();
}

} // namespace cadrix
