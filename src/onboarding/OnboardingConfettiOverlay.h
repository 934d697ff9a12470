#pragma once

#include "onboarding/OnboardingConfettiParticle.h"

#include <QList>
#include <QWidget>
#include <chrono>

namespace cadrix {

// The confetti burst of the onboarding button: 24 pieces in a 320 × 130 area centred on the button,
// flying outwards, turning and fading together in 0.8 seconds (ease-out). Takes no clicks.
class OnboardingConfettiOverlay : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingConfettiOverlay(QWidget* parent = nullptr);

    // Starts a new burst with new pieces.
    void burst();
    const QList<OnboardingConfettiParticle>& particles() const { return m_particles; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<OnboardingConfettiParticle> m_particles;
    std::chrono::nanoseconds m_start{0};
};

} // namespace cadrix
