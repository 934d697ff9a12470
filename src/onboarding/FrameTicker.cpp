/*
 * Emits a frame signal from a precise timer that follows its view's visibility: the event filter
 * starts it on Show and stops it on Hide, and once stop() has run no Show restarts it.
 */
#include "onboarding/FrameTicker.h"

#include <QEvent>

namespace cadrix {

FrameTicker::FrameTicker(QWidget* view) : QObject(view), m_view(view) {
    // Integer division gives 16 ms, so frames come at about 62.5 per second.
    m_timer.setInterval(1000 / 60);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_view || !m_view->isVisible()) {
            m_timer.stop();
            return;
        }
        emit frame();
    });
    view->installEventFilter(this);
    if (view->isVisible())
        m_timer.start();
}

void FrameTicker::stop() {
    m_stopped = true;
    m_timer.stop();
}

bool FrameTicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && !m_stopped) {
        if (event->type() == QEvent::Show)
            m_timer.start();
        else if (event->type() == QEvent::Hide)
            m_timer.stop();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace cadrix
