/*
 * Paints a small breathing dot and advances it with a coarse 100 ms timer that samples a repeating
 * ease-in-out animation against the application clock. Show and hide events of the dot, and window
 * state changes of its top-level window caught by an event filter, all go through
 * followVisibility. That method starts the timer while the dot is on screen and stops it
 * otherwise. The start time is taken only once, so after a pause the phase follows the clock
 * rather than resuming where it stopped.
 */
#include "search/PulsingDot.h"

#include "platform/Clock.h"
#include "search/HistoryPalette.h"
#include "ui/Color.h"

#include <QEvent>
#include <QPainter>

namespace cadrix {

// Each 0.9 s run goes from rest to fully pulsed, and with autoreverses every other run goes back.
PulsingDot::PulsingDot(QWidget* parent) : QWidget(parent), m_breath(Animation::easeInOut(0.9).repeatForever(true)) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The dot paints its whole square (the window background under it), so a frame repaints this
    // square alone and none of the widgets behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_frames.setInterval(100);
    m_frames.setTimerType(Qt::CoarseTimer);
    connect(&m_frames, &QTimer::timeout, this, &PulsingDot::step);
}

bool PulsingDot::isPulsing() const { return m_frames.isActive(); }

void PulsingDot::setColor(const Color& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void PulsingDot::step() {
    // m_start is set in followVisibility before the timer first starts, so it holds a value on
    // every tick.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::shared().continuousNow() - *m_start);
    const qreal phase = m_breath.progressAt(elapsed.count());
    // A tick that leaves the phase unchanged skips the repaint.
    if (phase == m_phase)
        return;
    m_phase = phase;
    update();
}

void PulsingDot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followVisibility();
}

void PulsingDot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followVisibility();
}

bool PulsingDot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        followVisibility();
    return QWidget::eventFilter(watched, event);
}

void PulsingDot::followVisibility() {
    QWidget* top = window();
    // When the dot is moved to another top-level window, the filter moves from the old window to
    // the new one. A dot that is its own window watches none.
    if (top != this && top != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        top->installEventFilter(this);
    }
    const bool onScreen = isVisible() && !top->isMinimized();
    if (!onScreen) {
        m_frames.stop();
        return;
    }
    // The start is set once only. For example, resuming 2,000 ms after it lands in run 2 (forward)
    // at 200/900 of linear progress.
    if (!m_start)
        m_start = Clock::shared().continuousNow();
    if (!m_frames.isActive())
        m_frames.start();
}

void PulsingDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), HistoryPalette::windowBackground().resolve());
    p.setRenderHint(QPainter::Antialiasing);
    // At phase 1 the dot is 7 × 1.35 = 9.45 px wide at opacity 0.4, which still fits the 10 px
    // square.
    const qreal scale = 1.0 + 0.35 * m_phase;
    p.setOpacity(1.0 - 0.6 * m_phase);
    const qreal side = 7.0 * scale;
    p.setPen(Qt::NoPen);
    p.setBrush(m_color.resolve());
    p.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

} // namespace cadrix
