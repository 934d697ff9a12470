#pragma once

#include "onboarding/LampAnimator.h"

#include <QWidget>
#include <chrono>
#include <optional>

namespace cadrix {

class FrameTicker;

// The first onboarding screen's illustration: a faint two-level grid with the desk lamp of
// LampAnimator hopping across it, its light cone swinging, fading orange dots behind it in the air
// and orange rings where it hits the invisible wall. The lamp is configured for the view's size (a
// resize restarts the performance) and drawn anew every frame; with a fixed time it draws one pose.
class NorvoAnimationView : public QWidget {
    Q_OBJECT
public:
    explicit NorvoAnimationView(std::optional<double> staticTime = std::nullopt, QWidget* parent = nullptr);

    const LampAnimator& animator() const { return m_animator; }
    // The pose drawn now: at the fixed time, or the seconds since the loop (re)started.
    LampState currentState() const;

    // Paints a pose on a canvas of the given size (the grid, the rings, the dots, the lamp).
    static void paintScene(QPainter& painter, const QSizeF& size, const LampState& state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void configureIfNeeded();

    std::optional<double> m_staticTime;
    LampAnimator m_animator;
    std::chrono::nanoseconds m_cycleStart{0};
    FrameTicker* m_ticker = nullptr;
};

} // namespace cadrix
