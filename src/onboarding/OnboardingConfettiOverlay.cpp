/*
 * Plays one confetti burst. burst() draws new pieces and restarts the clock, and the frame ticker
 * asks for a repaint every frame. Each paint turns the elapsed time into eased progress and moves
 * every piece in a straight line from start to end by that fraction, turning and fading all pieces
 * together.
 */
#include "onboarding/OnboardingConfettiOverlay.h"

#include "onboarding/FrameTicker.h"
#include "onboarding/UniformRandom.h"
#include "platform/Clock.h"
#include "ui/Animation.h"
#include "ui/Color.h"

#include <QPainter>
#include <algorithm>

namespace cadrix {

OnboardingConfettiOverlay::OnboardingConfettiOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Fixed to the 320 × 130 area that the onboarding burst's coordinates assume.
    setFixedSize(320, 130);
    auto* ticker = new FrameTicker(this);
    connect(ticker, &FrameTicker::frame, this, qOverload<>(&QWidget::update));
}

void OnboardingConfettiOverlay::burst() {
    UniformRandom random;
    m_particles = OnboardingConfettiParticle::onboardingBurst(random);
    m_start = Clock::shared().continuousNow();
    update();
}

void OnboardingConfettiOverlay::paintEvent(QPaintEvent*) {
    static const Animation easeOut = Animation::easeOut(0.8);
    const double seconds = std::chrono::duration<double>(Clock::shared().continuousNow() - m_start).count();
    // Elapsed time is scaled to 0..1 over 0.8 s, then eased. Once progress reaches 1 nothing is
    // painted, though the ticker keeps calling update.
    const double progress = easeOut.valueForProgress(std::clamp(seconds / 0.8, 0.0, 1.0));
    if (progress >= 1.0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setOpacity(1 - progress);
    for (const OnboardingConfettiParticle& piece : m_particles) {
        p.save();
        p.translate(piece.startX + (piece.endX - piece.startX) * progress, piece.startY + (piece.endY - piece.startY) * progress);
        p.rotate(piece.rotation * progress);
        p.setBrush(Color(piece.color).resolve());
        // Each piece is centred on its own origin: size wide and 0.6 × size high, with corners of
        // 1.
        p.drawRoundedRect(QRectF(-piece.size / 2, -0.3 * piece.size, piece.size, 0.6 * piece.size), 1, 1);
        p.restore();
    }
}

} // namespace cadrix
