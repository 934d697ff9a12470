#pragma once

#include "models/TodoItem.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

namespace cadrix {

class AnimatedValue;
class TodoCardView;
class TodoService;
class TooltipCoordinator;

// The list of the Todo tab, the content of its scroll area: an "OPEN" and a "COMPLETED" section, a
// painted header over each, then a card per to-do. Every row's place is worked out from the texts
// and the width, and a card widget exists only for the rows in or near the part of the list on
// screen (its scroll area's viewport), so a long list costs no more to show than a short one. When
// the list changes on screen, a card that stays eases from where it stood to its new place and a
// card that left fades out where it stood. Tab goes through the built cards in list order (the card,
// then its completion, dismiss and details buttons); the scroll area brings a card that takes the
// focus into view, which builds the cards beyond it.
class TodoListView : public QWidget {
    Q_OBJECT
public:
    // How far beyond the visible part cards are built, in points.
    static constexpr int buildMargin = 200;
    static constexpr double moveSeconds = 0.2;

    TodoListView(TodoService& service, TooltipCoordinator& tooltips, QWidget* parent = nullptr);
    ~TodoListView() override;

    // The sections to list, each in list order. With `animated`, cards that stay ease to their new
    // places and cards that leave fade out.
    void setSections(const QList<TodoItem>& open, const QList<TodoItem>& completed, bool animated);

    // The to-dos listed, in order (built or not).
    QList<QUuid> itemIDs() const;
    // The built cards in list order.
    QList<TodoCardView*> cards() const;
    // The card of a to-do when it is built.
    TodoCardView* card(const QUuid& id) const { return m_cards.value(id); }
    QStringList sectionHeaders() const;
    QList<QRect> sectionHeaderRects() const;
    // Where the card of a to-do stands now in the list (built or not); empty when it is not listed.
    QRect cardGeometry(const QUuid& id) const;
    int contentHeight() const { return m_height; }
    bool isMoving() const { return !m_offsets.isEmpty(); }

    QSize sizeHint() const override { return {480, m_height}; }

signals:
    // Cards moved or the list was laid out again (a tooltip beside a card follows).
    void cardsMoved();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        bool header;
        QString title; // header
        TodoItem item; // card
        int top = 0;
        int height = 0;
    };

    // Works out every row's place for the current width.
    void placeRows();
    int cardHeight(const TodoItem& item, int width);
    // Where a row is drawn now: its place, or on its way there.
    int shownTop(const Row& row) const;
    // Builds the cards in and near the visible part, places them, and lets the others go.
    void buildCards();
    // Puts the built cards into the Tab order in list order.
    void orderFocus();
    void letGo(TodoCardView* card);
    void fadeOut(TodoCardView* card);

    TodoService& m_service;
    TooltipCoordinator& m_tooltips;
    QList<Row> m_rows;
    QHash<QUuid, int> m_rowOf;
    int m_width = -1;
    int m_height = 0;
    QHash<QUuid, TodoCardView*> m_cards;
    // A card's height at a width for its texts, kept while the to-do is listed.
    struct Measured {
        QString title;
        QString detail;
        int width;
        int height;
    };
    QHash<QUuid, Measured> m_measured;
    // The bursts a card played, kept when its widget goes out of view.
    QHash<QUuid, int> m_bursts;
    // Cards on their way: the distance from their new place at the start, and how far they came.
    QHash<QUuid, int> m_offsets;
    qreal m_progress = 1;
    QPointer<AnimatedValue> m_move;
    QPointer<QWidget> m_viewport;
};

} // namespace cadrix
