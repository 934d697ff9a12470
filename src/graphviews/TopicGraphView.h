#pragma once

#include "graphviews/TopicGraphCanvas.h"
#include "graphviews/TopicGraphPainter.h"

#include <QWidget>

namespace cadrix {

class Clock;

// The knowledge graph's zoomable canvas: draws its TopicGraphCanvas and forwards input to it. A
// click selects a node at once; a double click clears the selection and fits the whole graph, a
// drag pans (and glides on when let go fast), the pointer over a node turns into a pointing hand, and pinches and scrolls anywhere in the
// window pan and zoom (see TrackpadReader).
class TopicGraphView : public QWidget {
    Q_OBJECT
public:
    explicit TopicGraphView(Clock& clock, QWidget* parent = nullptr);
    explicit TopicGraphView(QWidget* parent = nullptr);

    TopicGraphCanvas& canvas() { return m_canvas; }
    const TopicGraphCanvas& canvas() const { return m_canvas; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TopicGraphCanvas m_canvas;
    TopicGraphPainter m_painter;
    QPointF m_pressPosition;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_doubleClicked = false;
};

} // namespace cadrix
