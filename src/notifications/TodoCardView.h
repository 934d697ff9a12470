#pragma once

#include "models/TodoItem.h"
#include "ui/KeyboardButton.h"

#include <QUuid>
#include <optional>

class QAbstractButton;

namespace cadrix {

class ConfettiBurstView;
class TodoService;
class TooltipCoordinator;

// One to-do of the Todo tab: a completion button (with a small confetti burst on completing), the
// category's accent bar, the title (struck through once completed) and the detail, each on at most
// two lines, and the dismiss and details buttons. A click anywhere else opens the page the to-do came
// from. The card looks its to-do up in the service at every refresh and shows nothing once it is gone.
// The widget includes the list's padding around the card (12 points at the sides, 4 above and below).
// The keyboard reaches the card (Space or Return opens the page) and each of its three buttons; the
// one that Tab gave the focus shows a ring.
class TodoCardView : public KeyboardButton {
    Q_OBJECT
public:
    // `confettiBurstID` carries the bursts an earlier card of the same to-do played.
    TodoCardView(const QUuid& itemID, TodoService& service, TooltipCoordinator& tooltips, QWidget* parent = nullptr,
                 int confettiBurstID = 0);

    // The height of the card of a to-do at a width (with its padding).
    static int heightFor(const TodoItem& item, int width);

    QUuid itemID() const { return m_itemID; }
    int confettiBurstID() const { return m_confettiBurstID; }
    // The card itself, inside the padding.
    QRectF cardRect() const { return cardRectIn(rect()); }
    // The card in a card widget's bounds.
    static QRectF cardRectIn(const QRect& bounds);

    QAbstractButton* completionButton() const { return m_complete; }
    QAbstractButton* dismissButton() const { return m_dismiss; }
    QAbstractButton* detailsButton() const { return m_details; }

    // Reads the to-do again from the service.
    void refresh();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& point) const override;

private:
    void toggleCompleted();
    void openSourcePage();
    void layoutChildren();
    static qreal textWidth(int width);

    QUuid m_itemID;
    TodoService& m_service;
    TooltipCoordinator& m_tooltips;
    std::optional<TodoItem> m_item;
    int m_confettiBurstID;
    QAbstractButton* m_complete;
    QAbstractButton* m_dismiss;
    QAbstractButton* m_details;
    ConfettiBurstView* m_burst;
};

} // namespace cadrix
