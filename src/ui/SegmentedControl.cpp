/*
 * Draws a track with one segment per string, each taking an equal share of the width, and reports
 * clicks through activated() without changing the selection. A press remembers its segment, and
 * the release emits only if it lands on that same segment. m_selected changes only through
 * setSelectedIndex. The selected segment is drawn as a shadowed pill, and unselected neighbours
 * are divided by hairlines.
 */
#include "ui/SegmentedControl.h"

#include "ui/Appearance.h"
#include "ui/Color.h"
#include "ui/SoftShadow.h"
#include "ui/TextStyle.h"

#include <QMouseEvent>
#include <QPainter>

namespace cadrix {

namespace {
constexpr int controlHeight = 22;
constexpr int segmentPadding = 10;
constexpr qreal cornerRadius = 6.0;
} // namespace

SegmentedControl::SegmentedControl(const QStringList& segments, QWidget* parent)
    : QWidget(parent), m_segments(segments) {
    setFont(TextStyle(TextStyle::body).font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Appearance::repaintOnChange(this);
}

void SegmentedControl::setSelectedIndex(int index) {
    // Any index out of range becomes -1, so the selection is always either a valid segment or
    // none.
    if (index < -1 || index >= m_segments.size())
        index = -1;
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

QSize SegmentedControl::sizeHint() const {
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& segment : m_segments)
        widest = qMax(widest, fm.horizontalAdvance(segment));
    // Every segment is sized for the widest label; e.g. labels 30 and 50 wide in three segments
    // give 3 * (50 + 20) = 210 by 22.
    return {int(m_segments.size()) * (widest + 2 * segmentPadding), controlHeight};
}

// The minimum equals the preferred size, so a layout will not shrink the control below its widest
// label.
QSize SegmentedControl::minimumSizeHint() const { return sizeHint(); }

QRect SegmentedControl::segmentRect(int index) const {
    if (m_segments.isEmpty())
        return {};
    const int count = int(m_segments.size());
    // Proportional integer edges tile the width with no gaps; e.g. width 100 over three segments
    // gives 0–33, 33–66 and 66–100.
    const int left = width() * index / count, right = width() * (index + 1) / count;
    return QRect(left, 0, right - left, height());
}

int SegmentedControl::indexAt(const QPoint& point) const {
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(point))
            return i;
    return -1;
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    // A press outside every segment stores -1; otherwise the pressed segment's text is dimmed
    // until release.
    m_pressed = indexAt(event->position().toPoint());
    update();
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    const int index = indexAt(event->position().toPoint());
    // Releasing over another segment or outside the control cancels the click, and the dimmed text
    // is restored either way.
    const bool hit = index >= 0 && index == m_pressed;
    m_pressed = -1;
    update();
    if (hit)
        emit activated(index);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Theme::shared().isDark();
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 16));
    p.drawRoundedRect(track, cornerRadius, cornerRadius);

    for (int i = 0; i < m_segments.size(); ++i) {
        // Inset by 2 so the track shows around the selected pill.
        const QRectF segment = QRectF(segmentRect(i)).adjusted(2, 2, -2, -2);
        if (i == m_selected) {
            SoftShadow::paint(p, segment, cornerRadius - 2, Shade{Color(Qt::black).opacity(dark ? 0.3 : 0.15), 0.8, 0, 0.5});
            p.setPen(Qt::NoPen);
            p.setBrush(dark ? QColor(255, 255, 255, 70) : QColor(Qt::white));
            p.drawRoundedRect(segment, cornerRadius - 2, cornerRadius - 2);
        } else if (i > 0 && i - 1 != m_selected) {
            // A hairline between two unselected neighbours.
            p.setPen(QPen(Theme::shared().color(SystemColor::separator), 1.0));
            const qreal x = segmentRect(i).left() + 0.5;
            p.drawLine(QPointF(x, 5), QPointF(x, height() - 5));
        }
        QColor text = Theme::shared().color(SystemColor::label);
        if (i == m_pressed)
            text.setAlphaF(text.alphaF() * 0.6);
        p.setPen(text);
        p.setFont(font());
        p.drawText(segmentRect(i), Qt::AlignCenter, QFontMetrics(font()).elidedText(m_segments[i], Qt::ElideRight, segmentRect(i).width() - 4));
    }
}

} // namespace cadrix
