/*
 * Draws a mind map laid out on 1.8 times the view's size, shifted by the orb animator's camera
 * offset, with swaying bubbles and the orb on top. A FrameTicker calls tick(), which advances the
 * animator by the seconds since the trip started and repaints. The first show stamps two clocks:
 * the sway clock, which never resets, and the trip clock, which rebuild() resets on each later
 * resize. The layout is made again from the current size on every paint.
 */
#include "onboarding/MindmapAnimationView.h"

#include "onboarding/FrameTicker.h"
#include "onboarding/UniformRandom.h"
#include "platform/Clock.h"
#include "ui/Animation.h"
#include "ui/SoftShadow.h"
#include "ui/TextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>

namespace cadrix {

namespace {
const QColor orbColor = QColor::fromRgbF(0.91f, 0.3f, 0.25f);
const std::array<QColor, 7> nodePalette{
    QColor::fromRgbF(0.85f, 0.92f, 0.98f), QColor::fromRgbF(0.93f, 0.87f, 0.97f), QColor::fromRgbF(0.98f, 0.9f, 0.85f),
    QColor::fromRgbF(0.87f, 0.96f, 0.9f),  QColor::fromRgbF(0.96f, 0.93f, 0.85f), QColor::fromRgbF(0.9f, 0.88f, 0.96f),
    QColor::fromRgbF(0.95f, 0.88f, 0.92f)};

QColor alpha(QColor c, double opacity) {
    c.setAlphaF(float(opacity));
    return c;
}

QPainterPath edgePath(const QList<MindmapEdge>& edges) {
    QPainterPath path;
    for (const MindmapEdge& edge : edges) {
        const QPointF d = edge.to - edge.from;
        path.moveTo(edge.from);
        // Both control points lie on the straight line between the ends, so each edge draws as a
        // straight segment.
        path.cubicTo(edge.from + 0.25 * d, edge.to - 0.25 * d, edge.to);
    }
    return path;
}

QFont titleFont() { return TextStyle(TextStyle::caption2).font(); }
} // namespace

MindmapAnimationView::MindmapAnimationView(QWidget* parent) : QWidget(parent), m_ticker(new FrameTicker(this)) {
    // Mouse events pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_ticker, &FrameTicker::frame, this, &MindmapAnimationView::tick);
    // Each bubble sways towards one random offset chosen when it appears.
    UniformRandom random;
    // The 7 and 13 offsets match the layout's small and labelled node counts, and paintEvent
    // indexes them by node index.
    for (int i = 0; i < 7; ++i)
        m_smallOffsets.append(QPointF(random.uniform(-6.0, 6.0), random.uniform(-6.0, 6.0)));
    for (int i = 0; i < 13; ++i)
        m_labelledOffsets.append(QPointF(random.uniform(-7.0, 7.0), random.uniform(-7.0, 7.0)));
}

MindmapLayout MindmapAnimationView::layout() const { return MindmapLayout::make(QSizeF(size()) * 1.8); }

double MindmapAnimationView::secondsSince(std::chrono::nanoseconds start) const {
    return std::chrono::duration<double>(Clock::shared().continuousNow() - start).count();
}

void MindmapAnimationView::rebuild() {
    const MindmapLayout map = layout();
    // The orb path is rebuilt for the current world and view sizes, and the trip clock restarts at
    // zero.
    m_animator.buildOrbPath(map.route, map.worldSize, size());
    m_tripStart = Clock::shared().continuousNow();
}

void MindmapAnimationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts the clocks; later shows keep the running times.
    if (m_started)
        return;
    m_started = true;
    m_appeared = Clock::shared().continuousNow();
    rebuild();
}

void MindmapAnimationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_started)
        rebuild(); // the trip starts again from the first bubble; the camera keeps its offset
}

void MindmapAnimationView::tick() {
    if (!m_animator.hasRoute())
        return;
    m_animator.tick(secondsSince(m_tripStart));
    update();
}

double MindmapAnimationView::drift(double seconds, double duration, double delay) {
    static const Animation curve = Animation::easeInOut(1.0);
    const double t = seconds - delay;
    // Returns 0 until the delay has passed.
    if (t <= 0)
        return {};
    // Forwards and backwards in turn, `duration` each way.
    const double phase = std::fmod(t / duration, 2.0);
    const double progress = phase <= 1.0 ? phase : 2.0 - phase;
    return curve.valueForProgress(progress);
}

void MindmapAnimationView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below, orb included, is drawn at 85 % opacity.
    p.setOpacity(0.85);
    const MindmapLayout map = layout();
    const QSizeF camera = m_animator.currentCameraOffset();
    p.translate(-camera.width(), -camera.height());
    const double seconds = m_started ? secondsSince(m_appeared) : 0.0;

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(alpha(Qt::black, 0.1), 1, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(edgePath(map.edges));
    p.setPen(QPen(alpha(Qt::black, 0.14), 1.5, Qt::SolidLine, Qt::RoundCap));
    // The route is drawn over the plain edges, darker and thicker.
    p.drawPath(edgePath(map.route));

    p.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < map.smallNodes.size(); ++i) {
        // Small bubbles cycle sway durations of 3, 3.5 and 4 s and start 0.3 s apart. They are
        // drawn 12 points across whatever the node's radius.
        const QPointF offset = m_smallOffsets[i] * drift(seconds, 3 + 0.5 * (i % 3), 0.3 * i);
        const QRectF disc(map.smallNodes[i].position + offset - QPointF(6, 6), QSizeF(12, 12));
        SoftShadow::paint(p, disc, 6, {Color(Qt::black).opacity(0.04), 3, 0, 1});
        p.setBrush(nodePalette[size_t(i % 7)]);
        p.drawEllipse(disc);
    }

    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    for (qsizetype i = 0; i < map.nodes.size(); ++i) {
        const NodeModel& node = map.nodes[i];
        const QPointF centre = node.position + m_labelledOffsets[i] * drift(seconds, 4 + 0.5 * (i % 4), 0.2 * i);
        // A 44-point bubble over its title, the pair centred on the node's place.
        const QString title = node.title.value_or(QString());
        const QRectF titleBox = title.isEmpty() ? QRectF()
                                                : metrics.boundingRect(QRectF(0, 0, 120, 1000),
                                                                       Qt::AlignHCenter | Qt::TextWordWrap, title);
        // Example: a title 14 high gives a 64-point stack. The disc's top is 32 above the centre,
        // and the text starts 50 below that top, after the disc and a 6-point gap.
        const qreal stackHeight = 44 + (title.isEmpty() ? 0 : 6 + titleBox.height());
        const qreal top = centre.y() - stackHeight / 2;
        const QRectF disc(centre.x() - 22, top, 44, 44);
        SoftShadow::paint(p, disc, 22, {Color(Qt::black).opacity(0.05), 4, 0, 2});
        p.setPen(Qt::NoPen);
        p.setBrush(nodePalette[size_t(i % 7)]);
        p.drawEllipse(disc);
        if (!title.isEmpty()) {
            p.setPen(alpha(Qt::black, 0.45));
            p.drawText(QRectF(centre.x() - 60, top + 50, 120, titleBox.height() + 2), Qt::AlignHCenter | Qt::TextWordWrap, title);
        }
    }

    const QPointF orb = m_animator.orbPosition();
    const QRectF orbRect(orb - QPointF(5, 5), QSizeF(10, 10));
    // The orb's shadow uses its own colour at 0.3 opacity, and its fill fades from 0.8 to 0.6
    // alpha towards the bottom right.
    SoftShadow::paint(p, orbRect, 5, {Color(alpha(orbColor, 0.3)), 5, 0, 2});
    QLinearGradient fill(orbRect.topLeft(), orbRect.bottomRight());
    fill.setColorAt(0, alpha(orbColor, 0.8));
    fill.setColorAt(1, alpha(orbColor, 0.6));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(orbRect);
}

} // namespace cadrix
