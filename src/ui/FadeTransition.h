#pragma once

#include "ui/Animation.h"

#include <QObject>
#include <QPointer>
#include "ui/AnimatedValue.h"

class QGraphicsEffect;
class QWidget;

namespace cadrix {

// Shows and hides a widget with a transition: its opacity runs from 0 to 1 (and back), and with a
// `scaleFrom` below 1 its size grows from that scale about the given corner as it enters (and
// shrinks towards it as it leaves). The widget stays live and keeps its input while it moves. A
// change made while the widget cannot be seen (its window or an ancestor hidden) happens at once,
// and a transition running when the widget is hidden ends at once in its final state, so nothing
// animates unseen. At rest the widget carries no effect.
class FadeTransition : public QObject {
    Q_OBJECT
public:
    // The transition belongs to `target` and goes with it; its state is the target's visibility now.
    FadeTransition(QWidget* target, Animation animation, qreal scaleFrom = 1.0, Qt::Corner anchor = Qt::TopLeftCorner);

    // Moves towards shown or hidden; a reversal during a transition turns back from where it is.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    bool isRunning() const { return !m_running.isNull(); }
    // Ends a running transition at once in its final state.
    void finish();

signals:
    // A transition has reached its final state (also when finished early).
    void finished();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void apply(qreal progress);
    void settle();

    QWidget* m_target;
    Animation m_animation;
    qreal m_scaleFrom;
    Qt::Corner m_anchor;
    bool m_shown;
    qreal m_progress;
    QPointer<AnimatedValue> m_running;
    QPointer<QGraphicsEffect> m_effect;
};

} // namespace cadrix
