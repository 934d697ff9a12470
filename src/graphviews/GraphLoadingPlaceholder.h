#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace cadrix {

class Label;

// The knowledge graph's loading picture: ten faint circles joined by ten lines that pulse together
// (period about 3.9 seconds, redrawn at most 20 times a second), over "Building knowledge graph…" at
// the bottom. It has no background and lets the pointer through to what lies below.
class GraphLoadingPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit GraphLoadingPlaceholder(QWidget* parent = nullptr);

    // The pulse at t seconds since 2001-01-01: between 0.15 and 0.55.
    static double pulse(double t);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const QImage& picture();

    QTimer* m_timer;
    QImage m_picture;
    QColor m_pictureColor;
    // The picture being drawn on a worker, if any.
    bool m_drawing = false;
    QSize m_drawingSize;
    QColor m_drawingColor;
};

} // namespace cadrix
