/*
 * Moves a qreal along an Animation with a 60 Hz precise timer, reading elapsed time from the
 * application clock. animateTo records the origin, target and start time, then starts the timer.
 * step maps elapsed time to eased progress and emits valueChanged on each change. settle ends a
 * finite run exactly on its target and emits finished. run wraps this for one-off changes,
 * forwarding values to a callback and deleting the object after it finishes, while stop and jumpTo
 * end a run without finished.
 */
#include "ui/AnimatedValue.h"

#include "platform/Clock.h"

namespace cadrix {

QPointer<AnimatedValue> AnimatedValue::run(QObject* owner, const std::optional<Animation>& animation, qreal from,
                                           qreal to, Apply apply, std::function<void()> finished) {
    // Instant cases apply the target once, call finished synchronously and return null. For
    // example, a finite run from 0 to 0 applies 0 once.
    if (!animation || animation->durationMs() <= 0 || (from == to && !animation->repeats())) {
        apply(to);
        if (finished)
            finished();
        return nullptr;
    }
    auto* running = new AnimatedValue(*animation, from, owner);
    // Both handlers use the run object as context, so its deletion disconnects them.
    connect(running, &AnimatedValue::valueChanged, running, [apply](qreal value) { apply(value); });
    connect(running, &AnimatedValue::finished, running, [running, apply, finished, to] {
        apply(to);
        if (finished)
            finished();
        running->deleteLater();
    });
    // The start value is applied at once, before the first timer tick about 16 ms later.
    apply(from);
    running->animateTo(to);
    return running;
}

void AnimatedValue::stop(QPointer<AnimatedValue>& running) {
    if (running) {
        running->m_timer.stop();
        running->disconnect();
        running->deleteLater();
    }
    running = nullptr;
}

AnimatedValue::AnimatedValue(Animation animation, qreal value, QObject* parent)
    : QObject(parent), m_animation(std::move(animation)), m_value(value), m_from(value), m_to(value) {
    // Integer division makes the interval 16 ms.
    m_timer.setInterval(1000 / 60);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnimatedValue::step);
}

void AnimatedValue::animateTo(qreal target) {
    // Starting from the current value rather than the old origin makes a new target given mid-run
    // turn back from where the value is.
    m_from = m_value;
    m_to = target;
    m_start = Clock::shared().continuousNow();
    if (m_animation.durationMs() <= 0 || m_from == m_to) {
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
    if (m_timer.isActive() && !m_animation.repeats())
        settle();
}

void AnimatedValue::step() {
    const qint64 elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::shared().continuousNow() - m_start).count();
    // A repeating animation never settles here; progressAt wraps its time into runs instead.
    if (!m_animation.repeats() && elapsedMs >= m_animation.durationMs()) {
        settle();
        return;
    }
    // For example, with m_from 10, m_to 30 and eased progress 0.25, the value is 15.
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
    // finished is emitted even when the value already sat on the target.
    emit finished();
}

} // namespace cadrix
