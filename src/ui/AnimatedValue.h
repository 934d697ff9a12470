#pragma once

#include "ui/Animation.h"

#include <QObject>
#include <QTimer>
#include <chrono>

namespace cadrix {

// A value that moves to a target along a finite Animation, timed by the application clock
// (Clock::shared(), so a test moves it with its own clock) and stepped by a frame timer that runs
// only while the value moves. A new target during a run turns back from where the value is. A run
// ends exactly on its target, and then the timer stops.
class AnimatedValue : public QObject {
    Q_OBJECT
public:
    explicit AnimatedValue(Animation animation, qreal value = 0.0, QObject* parent = nullptr);

    qreal value() const { return m_value; }
    qreal target() const { return m_to; }
    bool isRunning() const { return m_timer.isActive(); }

    // Starts moving from the current value to `target`.
    void animateTo(qreal target);
    // Sets the value at once, ending a run without finished().
    void jumpTo(qreal target);
    // Ends a run at once on its target; nothing happens when none runs.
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
