#pragma once

#include "ui/Animation.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace cadrix {

// A value that moves to a target along an Animation, timed by the application clock
// (Clock::shared(), so a test moves it with its own clock) and stepped by a frame timer that runs
// only while the value moves. A new target during a run turns back from where the value is. A
// finite run ends exactly on its target, and then the timer stops; a repeating one runs until it is
// stopped or given a new target with jumpTo().
//
// Every animation of the views runs on this type: held as a member for a value a view keeps, or
// started with run() for a one-off change.
class AnimatedValue : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void(qreal value)>;

    explicit AnimatedValue(Animation animation, qreal value = 0.0, QObject* parent = nullptr);

    // Runs `animation` on a value: calls `apply` with `from` at once and with values towards `to`
    // on every frame, and with `to` exactly at the end. Without an animation (std::nullopt, or no
    // duration: the change is instant) `apply` runs once at once and nothing is returned. The run
    // belongs to `owner` and ends when the owner is destroyed; stop it early with stop(). `finished`
    // runs when a finite run has ended (not when stopped); the run then deletes itself.
    static QPointer<AnimatedValue> run(QObject* owner, const std::optional<Animation>& animation, qreal from, qreal to,
                                       Apply apply, std::function<void()> finished = {});
    // Ends a run started by run() without its end: no last apply, no finished. Nothing happens for
    // a null pointer.
    static void stop(QPointer<AnimatedValue>& running);

    qreal value() const { return m_value; }
    qreal target() const { return m_to; }
    bool isRunning() const { return m_timer.isActive(); }

    // Starts moving from the current value to `target`.
    void animateTo(qreal target);
    // Sets the value at once, ending a run without finished().
    void jumpTo(qreal target);
    // Ends a finite run at once on its target; nothing happens when none runs.
    void finish();

signals:
    void valueChanged(qreal value);
    // A run has reached its target (also when finished early).
    void finished();

private:
    void step();
    void settle();

    Animation m_animation;
    qreal m_value;
    qreal m_from;
    qreal m_to;
    std::chrono::nanoseconds m_start{0};
    QTimer m_timer;
};

} // namespace cadrix
