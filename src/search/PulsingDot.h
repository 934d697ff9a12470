#pragma once

#include "ui/Animation.h"
#include "ui/Color.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>

namespace cadrix {

// The small dot of the search area's status row (green by default; its owner gives it another
// colour, the secondary one while offline): it breathes between full size and opacity
// and 1.35 times the size at 40 % opacity, 0.9 s each way, for as long as it is on screen. Each
// frame repaints the dot's own square and nothing around it, frames come 10 times a second (the
// dot changes by a fraction of a pixel between two), and the breathing pauses while the dot is
// hidden or its window is hidden or minimised, so an idle window costs next to nothing.
class PulsingDot : public QWidget {
    Q_OBJECT
public:
    explicit PulsingDot(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {10, 10}; }
    // 0 at rest, 1 fully pulsed.
    qreal phase() const { return m_phase; }
    // Whether the dot breathes now.
    bool isPulsing() const;
    const Color& color() const { return m_color; }
    void setColor(const Color& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starts, resumes or pauses the breathing as the dot and its window are shown now.
    void followVisibility();

    void step();

    qreal m_phase = 0.0;
    Color m_color = Color(SystemColor::green).opacity(0.9);
    Animation m_breath;
    // When the breathing began, on the application clock.
    std::optional<std::chrono::nanoseconds> m_start;
    QTimer m_frames;
    QPointer<QWidget> m_window; // watched for minimising
};

} // namespace cadrix
