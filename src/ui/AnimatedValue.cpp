#include "ui/AnimatedValue.h"

#include "platform/Clock.h"

namespace cadrix {

AnimatedValue::AnimatedValue(Animation animation, qreal value, QObject* parent)
    : QObject(parent), m_animation(std::move(animation)), m_value(value), m_from(value), m_to(value) {
    m_timer.setInterval(1000 / 60);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnimatedValue::step);
}

void AnimatedValue::animateTo(qreal target) {
    m_from = m_value;
    m_to = target;
    m_start = Clock::shared().continuousNow();
    if (m_animation.durationMs() <= 0 || m_animation.repeats() || m_from == m_to) {
        settle();
        return;
    }
    m_timer.start();
}

void AnimatedValue::jumpTo(qreal target) {
    m_timer.stop();
    m_from = m_to = target;
    if (m_value != target) {
        m_value = target;
        emit valueChanged(m_value);
    }
}

void AnimatedValue::finish() {
    if (m_timer.isActive())
        settle();
}

void AnimatedValue::step() {
    const qint64 elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::shared().continuousNow() - m_start).count();
    if (elapsedMs >= m_animation.durationMs()) {
        settle();
        return;
    }
    const qreal value = m_from + (m_to - m_from) * m_animation.progressAt(elapsedMs);
    if (value != m_value) {
        m_value = value;
        emit valueChanged(m_value);
    }
}

void AnimatedValue::settle() {
    m_timer.stop();
    m_from = m_to;
    if (m_value != m_to) {
        m_value = m_to;
        emit valueChanged(m_value);
    }
    emit finished();
}

} // namespace cadrix
