#pragma once

#include "notifications/SwipeAccumulator.h"
#include "notifications/ToastPanel.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class QSoundEffect;

namespace cadrix {

class ToastNotificationView;

// The floating toast panel: a frameless tool window, 320 points wide, that stays on top of other
// windows and never takes focus, at the bottom right of the primary screen. Where the window system
// composes, the card floats with its soft shade on a transparent window; elsewhere the window is cut
// to the card's rounded shape. A sideways trackpad swipe over the card reports its direction; a plain
// mouse wheel passes through.
class ToastPanelWindow : public QWidget, public ToastPanel {
    Q_OBJECT
public:
    explicit ToastPanelWindow(std::function<void(double direction)> onSwipe, Clock* clock = nullptr);
    ~ToastPanelWindow() override;

    // Whether the window system blends translucent windows with what lies beneath.
    static bool windowSystemComposes();

    ToastNotificationView* cardView() const;

    void installCard(const ToastCard& card) override;
    void place() override;
    void fadeIn(double seconds) override;
    void fadeOut(double seconds, std::function<void()> completion) override;
    void swipeOut(double direction, double seconds, std::function<void()> completion) override;
    void orderOut() override;
    void playSound() override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void stopAnimations();

    std::function<void(double)> m_onSwipe;
    Clock* m_clock;
    SwipeAccumulator m_swipes;
    bool m_composed;
    QPointer<ToastNotificationView> m_view;
    QPointer<QVariantAnimation> m_animation;
    QSoundEffect* m_sound = nullptr;
};

} // namespace cadrix
