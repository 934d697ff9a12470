/*
 * Draws the short splash on each paint from the elapsed time that the TimedSplashView base
 * supplies, taking every position, size and opacity from ShortSplashTimeline.
 */
#include "onboarding/ShortSplashView.h"

#include "onboarding/ProductWord.h"
#include "ui/Color.h"

#include <QPainter>

namespace cadrix {

ShortSplashView::ShortSplashView(std::function<void()> onCompletion, QWidget* parent)
    : TimedSplashView(ShortSplashTimeline::duration, std::move(onCompletion), parent) {}

ShortSplashPhase ShortSplashView::phase() const {
    if (isDone())
        return ShortSplashPhase::done;
    // Capping t just below the duration keeps phase from reporting done until the base's isDone
    // does, so the phase and the completion switch together.
    return ShortSplashTimeline::phaseAt(std::min(elapsed(), ShortSplashTimeline::duration - 1e-6));
}

void ShortSplashView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Color(SystemColor::windowBackground).resolve());
    const double t = elapsed();
    // Before the splash starts, only the background is filled.
    if (t < 0)
        return;
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QPointF centre = ShortSplashTimeline::centre(t, size());
    // The word is set at 36 points and scaled to its size of the moment.
    const double scale = ShortSplashTimeline::scale(t) * ShortSplashTimeline::fontSize(t) / 36.0;
    p.setOpacity(ShortSplashTimeline::opacity(t));
    p.setPen(appAccentColor().resolve());
    // The word is painted at the origin after translating, so the scale grows and shrinks it
    // around its own centre. At full scale and size 14, the factor is 14 / 36 ≈ 0.39.
    p.translate(centre);
    p.scale(scale, scale);
    ProductWord::paint(p, ProductWord::font(36), QPointF(0, 0));
}

} // namespace cadrix
