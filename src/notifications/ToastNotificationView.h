#pragma once

#include "notifications/ToastCard.h"

#include <QPointer>
#include "ui/AnimatedValue.h"
#include <QWidget>

class QAbstractButton;

namespace cadrix {

class Clock;
class ConfettiOverlay;
class ToastCardState;

// One toast card: a rounded card with the type's accent bar, a header (type icon, type label,
// position in the batch), the item's title, an "Add to list" button for to-do recommendations or the
// snooze and complete buttons for reminders, and a thin progress bar. A click anywhere else on the
// card opens the item; hovering pauses the bar and shows the whole title. The card fills the height
// it is given, keeping a 10-point margin on every side.
class ToastNotificationView : public QWidget {
    Q_OBJECT
public:
    explicit ToastNotificationView(const ToastCard& card, Clock* clock = nullptr, QWidget* parent = nullptr);
    ~ToastNotificationView() override;

    ToastCardState& state() const { return *m_state; }

    // The action buttons, or nullptr when the card has none.
    QAbstractButton* addButton() const { return m_add; }
    QAbstractButton* reminderButton(ReminderAction action) const;
    ConfettiOverlay* confetti() const;

    // The rounded card inside the margin.
    QRectF cardRect() const;
    // The header's text: the type label and, in a batch of two or more, the position.
    QString headerText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void layoutActions();
    void showConfetti();
    bool hasActionArea() const;
    qreal actionAreaHeight() const;

    ToastCardState* m_state;
    QAbstractButton* m_add = nullptr;
    QList<QAbstractButton*> m_reminderButtons;
    QPointer<ConfettiOverlay> m_confetti;
    // How far the title has opened beyond two lines: 0 closed, 1 all lines.
    static constexpr double expansionSeconds = 0.2;
    bool m_expanding = false;
    qreal m_expansion = 0;
    QPointer<AnimatedValue> m_expansionAnimation;
    bool m_pointerInside = false;
    bool m_pressed = false;
};

} // namespace cadrix
