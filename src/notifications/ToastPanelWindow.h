#pragma once

#include "notifications/SwipeAccumulator.h"
#include "notifications/ToastPanel.h"

#include <QPointer>
#include "ui/AnimatedValue.h"
#include <QWidget>
#include <functional>

class QSoundEffect;
class QWheelEvent;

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
    // Whether this build can ask an X server about its compositor (and so ever be translucent
    // there). A build without it is a broken build.
    static bool canAskX11Compositor();
    // How a wheel event counts for the swipe: a gesture with phases, a touchpad's run of phase-less
    // events, or a plain wheel (see SwipeAccumulator).
    SwipeAccumulator::Source swipeSource(const QWheelEvent& event);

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
    // Asks the window manager to show the panel on every workspace (where it supports that).
    void joinAllWorkspaces();

    std::function<void(double)> m_onSwipe;
    Clock* m_clock;
    SwipeAccumulator m_swipes;
    bool m_composed;
    QPointer<ToastNotificationView> m_view;
    QPointer<AnimatedValue> m_animation;
    QSoundEffect* m_sound = nullptr;
};

} // namespace cadrix
