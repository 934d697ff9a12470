#pragma once

#include <QPointer>
#include "ui/AnimatedValue.h"
#include <QWidget>

namespace cadrix {

// Ten coloured dots thrown out of the centre, fading and shrinking, each time `trigger` changes to a
// new value of at least 1. Draws nothing before its first burst and ignores the mouse, so it can lie
// over a control. The dots travel 22 points: the widget is larger than what it decorates, centred on it.
class ConfettiBurstView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal distance = 22;
    static constexpr qreal dotSize = 4;
    static constexpr int side = 56;

    // `trigger` is the starting value; it fires nothing.
    explicit ConfettiBurstView(int trigger = 0, QWidget* parent = nullptr);

    void setTrigger(int trigger);
    int trigger() const { return m_trigger; }
    int lastTrigger() const { return m_lastTrigger; }
    // How far the running burst has come: 0 at the centre, 1 spent.
    qreal burstProgress() const { return m_progress; }

    QSize sizeHint() const override { return QSize(side, side); }

signals:
    void burstStarted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_trigger;
    int m_lastTrigger = 0;
    qreal m_progress = 1;
    quint64 m_burst = 0;
    QPointer<AnimatedValue> m_animation;
};

} // namespace cadrix
