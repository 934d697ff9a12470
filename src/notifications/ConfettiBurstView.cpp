/*
 * Draws a short burst of ten dots each time the trigger moves to a fresh value. setTrigger resets
 * the progress and starts an eased animation from 0 to 1 after a short delay. paintEvent draws the
 * dots from m_progress alone. A burst counter makes a delayed start from a superseded burst do
 * nothing.
 */
#include "notifications/ConfettiBurstView.h"

#include "ui/AnimatedValue.h"
#include "ui/Color.h"

#include <QPainter>
#include <QTimer>
#include <array>
#include <cmath>
#include <numbers>

namespace cadrix {

namespace {
constexpr std::array<SystemColor, 6> dotColors = {SystemColor::pink, SystemColor::yellow, SystemColor::green,
                                                SystemColor::blue, SystemColor::orange, SystemColor::purple};
}

ConfettiBurstView::ConfettiBurstView(int trigger, QWidget* parent) : QWidget(parent), m_trigger(trigger) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(side, side);
}

void ConfettiBurstView::setTrigger(int trigger) {
    // Setting the same value again is a no-op and does not replay the burst.
    if (trigger == m_trigger)
        return;
    m_trigger = trigger;
    // Values below 1, or equal to the last burst's value, are stored but fire nothing. For
    // example, 3, then 0, then 3 fires only once.
    if (trigger < 1 || trigger == m_lastTrigger)
        return;
    // The dots snap back to the centre, fully visible, and fly out a moment later.
    m_lastTrigger = trigger;
    AnimatedValue::stop(m_animation);
    m_progress = 0;
    // Each burst gets a new number, which the delayed start compares against, so only the latest
    // of several quick triggers animates.
    const quint64 burst = ++m_burst;
    emit burstStarted();
    update();
    QPointer<ConfettiBurstView> self(this);
    // The 10 ms wait lets the reset frame, with the dots at the centre and fully opaque, be
    // painted before they start moving.
    QTimer::singleShot(10, this, [self, burst] {
        if (!self || self->m_burst != burst)
            return;
        self->m_animation = AnimatedValue::run(self, Animation::easeOut(0.55), 0, 1, [self](qreal value) {
            self->m_progress = value;
            self->update();
        });
    });
}

void ConfettiBurstView::paintEvent(QPaintEvent*) {
    // m_progress starts at 1, so nothing is drawn before the first burst or after a burst is
    // spent.
    if (m_lastTrigger < 1 || m_progress >= 1)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setOpacity(1 - m_progress);
    const QPointF centre = QRectF(rect()).center();
    // The dots shrink to 40% of their size by the end: 4 points at the start, 1.6 points at
    // progress 1.
    const qreal size = dotSize * (1 - 0.6 * m_progress);
    for (int i = 0; i < 10; ++i) {
        // Ten dots spaced 36 degrees apart. The six colours cycle, so dots 6 to 9 repeat the first
        // four colours.
        const double angle = i / 10.0 * 2 * std::numbers::pi;
        const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * distance * m_progress;
        p.setBrush(Color(dotColors[size_t(i) % dotColors.size()]).resolve());
        p.drawEllipse(at, size / 2, size / 2);
    }
}

} // namespace cadrix
