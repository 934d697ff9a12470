/*
 * Turns the widget's events into calls on its TopicGraphCanvas and paints the canvas through a
 * TopicGraphPainter. Press, move, release and double click share m_pressed, m_dragging,
 * m_pressPosition and m_doubleClicked. A press records where it began, a move that gets far enough
 * from there becomes a drag, and the release either ends the drag or clicks. Each canvas change
 * schedules a repaint, and the canvas learns the widget's size when it is shown and on every later
 * resize.
 */
#include "graphviews/TopicGraphView.h"

#include "graphviews/TrackpadReader.h"
#include "platform/Clock.h"
#include "ui/Appearance.h"

#include <QMouseEvent>
#include <QPainter>

namespace cadrix {

namespace {
// How far, in pixels, the pointer must move from the press before the move pans; a smaller wobble
// still ends in a click.
constexpr qreal kDragMinimumDistance = 3;
} // namespace

TopicGraphView::TopicGraphView(QWidget* parent) : TopicGraphView(Clock::shared(), parent) {}

TopicGraphView::TopicGraphView(Clock& clock, QWidget* parent) : QWidget(parent), m_canvas(clock) {
    setMouseTracking(true);
    // paintEvent fills its whole rectangle before painting, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Appearance::repaintOnChange(this);
    connect(&m_canvas, &TopicGraphCanvas::changed, this, qOverload<>(&QWidget::update));
    connect(&m_canvas, &TopicGraphCanvas::pointingChanged, this, [this](bool overNode) {
        if (overNode)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    });
    // The reader is parented to this widget, which owns and deletes it.
    new TrackpadReader(
        this, [this](double magnification) { m_canvas.handleMagnify(magnification); },
        [this](double dx, double dy, bool zoom) { m_canvas.handleScroll(dx, dy, zoom); });
}

// The follow-up update is queued, so it is requested after this paint event returns rather than
// during it.
void TopicGraphView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Theme::shared().color(SystemColor::windowBackground));
    m_painter.paint(painter, m_canvas, Theme::shared().colorScheme(), QRectF(event->rect()));
    // Circles scaled from a nearby zoom are drawn exactly in the frames that follow.
    if (m_painter.needsAnotherFrame())
        QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void TopicGraphView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Resizes made while hidden are not forwarded, so the current size is sent here.
    m_canvas.handleSizeChange(QSizeF(size()));
}

void TopicGraphView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible())
        m_canvas.handleSizeChange(QSizeF(size()));
}

void TopicGraphView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Only the left button starts a press; the drag state from an earlier gesture is reset.
    m_pressed = true;
    m_dragging = false;
    m_pressPosition = event->position();
    m_canvas.handlePress();
}

void TopicGraphView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) {
        m_canvas.handleHover(event->position());
        return;
    }
    const QPointF translation = event->position() - m_pressPosition;
    // Once set, dragging lasts until release. For example, a move of (2, 2) is 2.83 pixels and is
    // not yet a drag, while (3, 0) is one.
    if (!m_dragging && std::hypot(translation.x(), translation.y()) >= kDragMinimumDistance)
        m_dragging = true;
    // The translation is the total since the press, not the step since the last move.
    if (m_dragging)
        m_canvas.handleDragChanged(translation);
}

void TopicGraphView::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no left press recorded before it is ignored.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (m_dragging) {
        m_canvas.handleDragEnded();
    } else if (!m_doubleClicked) {
        m_canvas.handleClick(event->position());
    }
    m_dragging = false;
    m_doubleClicked = false;
}

void TopicGraphView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The first click has selected at once; the second press closes the selection and fits the
    // whole graph.
    m_pressed = true;
    m_dragging = false;
    m_doubleClicked = true;
    m_pressPosition = event->position();
    m_canvas.handleDoubleClick();
}

void TopicGraphView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_canvas.handleHoverEnded();
}

} // namespace cadrix
