#pragma once

#include "onboarding/OnboardingConfettiParticle.h"

#include <QList>
#include <QWidget>
#include <chrono>
#include <optional>

namespace cadrix {

class FrameTicker;

// The third onboarding screen's illustration: a miniature desktop (menu bar, dock, a browser on an
// event page, a pointer) playing the application's to-do flow in a 13.5-second loop: a to-do card
// slides in, the pointer clicks "Add to list", the card turns to "Added" with a small confetti burst
// and leaves, then an insight card comes and goes. Nothing reacts to the user. The loop keeps the
// desktop side of its first showing for the pointer's path; the drawing follows the current size.
class TodoAnimationView : public QWidget {
    Q_OBJECT
public:
    explicit TodoAnimationView(QWidget* parent = nullptr);

    // The desktop side for an offered size: the smaller of 0.85 × width and 0.75 × height.
    static qreal desktopSide(const QSizeF& offered);
    // Seconds since the loop started (negative before the first showing).
    double elapsed() const;

    // Paints the desktop at loop time `seconds` (the pointer's path on a desktop of `loopSide`).
    void paintDesktop(QPainter& painter, const QSizeF& offered, double seconds, qreal loopSide);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FrameTicker* m_ticker;
    std::optional<std::chrono::nanoseconds> m_start;
    qreal m_loopSide = 0;
    QList<OnboardingConfettiParticle> m_confetti;
    int m_confettiCycle = -1;
};

} // namespace cadrix
