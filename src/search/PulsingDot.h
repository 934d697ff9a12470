#pragma once

#include <QPointer>
#include "ui/AnimatedValue.h"
#include <QWidget>

namespace cadrix {

// The small green dot of the search area's status row: it breathes between full size and opacity
// and 1.35 times the size at 40 % opacity, 0.9 s each way, for as long as it is on screen.
class PulsingDot : public QWidget {
    Q_OBJECT
public:
    explicit PulsingDot(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {10, 10}; }
    // 0 at rest, 1 fully pulsed.
    qreal phase() const { return m_phase; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    qreal m_phase = 0.0;
    QPointer<AnimatedValue> m_pulse;
};

} // namespace cadrix
