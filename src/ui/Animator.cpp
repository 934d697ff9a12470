/*
 * Runs an Animation through a QVariantAnimation that ticks from 0 to 1 over one run, looping
 * forever for repeating animations. Each tick is mapped through progressAt to a value for apply,
 * and the animation deletes itself once stopped.
 */
#include "ui/Animator.h"

namespace cadrix {

QPointer<QVariantAnimation> Animator::animate(QObject* owner, const std::optional<Animation>& animation, qreal from,
                                              qreal to, Apply apply, std::function<void()> finished) {
    // Without an animation or with a zero duration, the target is applied and finished is called
    // synchronously, and null is returned.
    if (!animation || animation->durationMs() <= 0) {
        apply(to);
        if (finished)
            finished();
        return nullptr;
    }
    const Animation timing = *animation;
    auto* running = new QVariantAnimation(owner);
    running->setStartValue(0.0);
    running->setEndValue(1.0);
    running->setDuration(timing.durationMs());
    running->setLoopCount(timing.repeats() ? -1 : 1);
    QObject::connect(running, &QVariantAnimation::valueChanged, running, [running, timing, from, to, apply] {
        // The ticked value is ignored: elapsed time is rebuilt from the loop and the loop time, so
        // progressAt applies the easing and reversal. For example, loop 2 of 900 ms at 150 ms
        // gives 1,950 ms.
        const qint64 elapsed = qint64(running->currentLoop()) * timing.durationMs() + running->currentLoopTime();
        apply(from + (to - from) * timing.progressAt(elapsed));
    });
    QObject::connect(running, &QVariantAnimation::finished, running, [to, apply, finished] {
        apply(to);
        if (finished)
            finished();
    });
    running->start(QAbstractAnimation::DeleteWhenStopped);
    return running;
}

void Animator::stop(QPointer<QVariantAnimation>& running) {
    if (running)
        running->stop(); // emits no finished(); DeleteWhenStopped then frees it
    running = nullptr;
}

} // namespace cadrix
