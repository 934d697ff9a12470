/*
 * A timed splash view that seeds the smoke at its centre on start, steps the simulation each frame
 * and paints it through a frame painter that keeps the word image between frames.
 */
#include "onboarding/LongSplashView.h"

#include "onboarding/LongSplashTimeline.h"

#include <QPainter>

namespace cadrix {

LongSplashView::LongSplashView(std::function<void()> onCompletion, QWidget* parent)
    : TimedSplashView(LongSplashTimeline::duration, std::move(onCompletion), parent) {}

SmokePhase LongSplashView::phase() const {
    if (isDone())
        return SmokePhase::done;
    if (!hasStarted())
        return SmokePhase::smoke;
    // The last phase is entered by the completion itself.
    return std::min(LongSplashTimeline::phaseAt(elapsed()), SmokePhase::moveToCorner);
}

void LongSplashView::started() { m_simulation.seed(QPointF(width() / 2.0, height() / 2.0), size()); }

void LongSplashView::frame() {
    // Time is held just below 21.5 s, so the simulation is never stepped at the end time itself.
    m_simulation.step(float(std::min(elapsed(), LongSplashTimeline::duration - 0.001)));
    update();
}

void LongSplashView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Negative elapsed times paint as time 0.
    m_frame.paint(p, m_simulation, size(), std::max(0.0, elapsed()), devicePixelRatioF());
}

} // namespace cadrix
