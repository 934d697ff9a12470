/*
 * Runs a splash on a timer: the first show stamps the start on the shared continuous clock, calls
 * started(), then launches the completion coroutine, while frame ticks repaint until that
 * coroutine marks the view done and stops the ticker.
 */
#include "onboarding/TimedSplashView.h"

#include "onboarding/FrameTicker.h"
#include "platform/Clock.h"
#include "ui/Appearance.h"

#include <QPointer>

namespace cadrix {

TimedSplashView::TimedSplashView(double durationSeconds, std::function<void()> onCompletion, QWidget* parent)
    : QWidget(parent), m_duration(durationSeconds), m_onCompletion(std::move(onCompletion)), m_ticker(new FrameTicker(this)) {
    Appearance::repaintOnChange(this);
    connect(m_ticker, &FrameTicker::frame, this, [this] {
        if (!m_done)
            frame();
    });
}

double TimedSplashView::elapsed() const {
    if (m_done)
        return m_duration;
    if (!m_start)
        return -1;
    return std::chrono::duration<double>(Clock::shared().continuousNow() - *m_start).count();
}

void TimedSplashView::frame() { update(); }

void TimedSplashView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_start)
        return;
    m_start = Clock::shared().continuousNow();
    started();
    complete();
}

QCoro::Task<void> TimedSplashView::complete() {
    // Guards against the view being destroyed during the sleep, so nothing of it is touched
    // afterwards.
    QPointer<TimedSplashView> self(this);
    // Truncates to whole milliseconds, e.g. 2.5 s sleeps 2500 ms.
    co_await Clock::shared().sleep(std::chrono::milliseconds(qint64(m_duration * 1000)));
    if (!self)
        co_return;
    m_done = true;
    m_ticker->stop();
    update();
    if (m_onCompletion)
        m_onCompletion();
}

} // namespace cadrix
