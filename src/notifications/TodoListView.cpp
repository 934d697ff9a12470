#include "notifications/TodoListView.h"

#include "notifications/TodoCardView.h"
#include "ui/AnimatedValue.h"
#include "ui/Appearance.h"
#include "ui/SectionHeader.h"
#include "ui/KeyboardFocus.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPaintEvent>
#include <cmath>

namespace cadrix {

namespace {

// Padding above the first row and below the last; an empty list has height 0, not this padding.
constexpr int listTop = 8;
constexpr int listBottom = 8;
} // namespace

TodoListView::TodoListView(TodoService& service, TooltipCoordinator& tooltips, QWidget* parent)
    : QWidget(parent), m_service(service), m_tooltips(tooltips) {
    setAutoFillBackground(false);
    Appearance::repaintOnChange(this);
}

TodoListView::~TodoListView() = default;

void TodoListView::setSections(const QList<TodoItem>& open, const QList<TodoItem>& completed, bool animated) {
    // Where each card is drawn now, so one that moves (to the other section, or up when one above it
    // left) eases from there.
    QHash<QUuid, int> oldTops;
    // Taken before m_rows is cleared and through shownTop, so a card caught mid-move starts its
    // next ease from where it is drawn, not from its target.
    if (animated)
        for (const Row& row : std::as_const(m_rows))
            if (!row.header)
                oldTops.insert(row.item.id, shownTop(row));

    m_rows.clear();
    m_rowOf.clear();
    const auto addSection = [this](const QString& title, const QList<TodoItem>& items) {
        if (items.isEmpty())
            return;
        // Header rows carry only the title; they never get a widget and are painted by the list
        // itself.
        m_rows.append({true, title, {}});
        for (const TodoItem& item : items) {
            // The index the item's row is about to get; for two open and one completed to-do, the
            // rows are header 0, items 1 and 2, header 3, item 4.
            m_rowOf.insert(item.id, int(m_rows.size()));
            m_rows.append({false, {}, item});
        }
    };
    addSection(QStringLiteral("OPEN"), open);
    addSection(QStringLiteral("COMPLETED"), completed);
    // Measurements of to-dos no longer listed are dropped, so the cache holds at most one entry
    // per listed to-do.
    for (auto it = m_measured.begin(); it != m_measured.end();)
        it = m_rowOf.contains(it.key()) ? std::next(it) : m_measured.erase(it);
    // A list not on screen may not have its width yet: it is laid out when it is shown.
    if (isVisible())
        placeRows();
    else
        m_width = -1;

    // Cards of to-dos no longer listed leave: fading where they stood when the change is seen.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        // Cards of to-dos still listed stay in m_cards for buildCards to reuse at their new place.
        if (m_rowOf.contains(it.key())) {
            ++it;
            continue;
        }
        TodoCardView* gone = it.value();
        it = m_cards.erase(it);
        // A to-do that comes back later starts its card with no bursts.
        m_bursts.remove(gone->itemID());
        // Only a card on screen during an animated change fades; any other goes at once.
        if (animated && gone->isVisible())
            fadeOut(gone);
        else
            letGo(gone);
    }

    // Any running move is cut short; the new offsets are measured against the new places.
    AnimatedValue::stop(m_move);
    m_offsets.clear();
    m_progress = 1;
    for (auto it = oldTops.cbegin(); it != oldTops.cend(); ++it) {
        const auto row = m_rowOf.constFind(it.key());
        // A card drawn at 300 that now belongs at 180 gets offset 120 and is drawn at 300 at the
        // start of the move; unmoved cards get no offset.
        if (row != m_rowOf.cend() && m_rows[*row].top != it.value())
            m_offsets.insert(it.key(), it.value() - m_rows[*row].top);
    }
    if (!m_offsets.isEmpty()) {
        // Each step redraws the built cards at their eased tops; the end clears the offsets, so
        // isMoving turns false.
        m_move = AnimatedValue::run(
            this, Animation::easeInOut(moveSeconds), 0, 1,
            [this](qreal v) {
                m_progress = v;
                buildCards();
                emit cardsMoved();
            },
            [this] {
                m_offsets.clear();
                m_progress = 1;
                buildCards();
                emit cardsMoved();
            });
    }
    // Surviving cards read their to-do again, since its texts or state may have changed.
    for (TodoCardView* card : std::as_const(m_cards))
        card->refresh();
    buildCards();
    update();
    emit cardsMoved();
}

// A cached height is reused only for the same width and the same title and detail; any change
// remeasures.
int TodoListView::cardHeight(const TodoItem& item, int width) {
    auto found = m_measured.find(item.id);
    if (found != m_measured.end() && found->width == width && found->title == item.title && found->detail == item.detail)
        return found->height;
    const int height = TodoCardView::heightFor(item, width);
    m_measured.insert(item.id, {item.title, item.detail, width, height});
    return height;
}

void TodoListView::placeRows() {
    // Recorded so resize and show can tell whether the rows were placed for the current width.
    m_width = width();
    int top = listTop;
    for (Row& row : m_rows) {
        row.top = top;
        row.height = row.header ? SectionHeader::height() : cardHeight(row.item, m_width);
        top += row.height;
    }
    const int height = m_rows.isEmpty() ? 0 : top + listBottom;
    // The minimum height and geometry change only when the content height does, which lets the
    // scroll area resize its range.
    if (height != m_height) {
        m_height = height;
        setMinimumHeight(height);
        updateGeometry();
    }
}

int TodoListView::shownTop(const Row& row) const {
    // Headers never ease; only cards have offsets.
    if (row.header || m_offsets.isEmpty())
        return row.top;
    const auto offset = m_offsets.constFind(row.item.id);
    // With offset 120 and progress 0.25 the card is drawn 90 below its place; at progress 1 it is
    // at its place.
    return offset == m_offsets.cend() ? row.top : row.top + int(std::lround(*offset * (1 - m_progress)));
}

void TodoListView::buildCards() {
    if (m_width < 0)
        return;
    // The visible part of the list: what its scroll area's viewport shows of it.
    QRect shown = rect();
    // Without a viewport the whole list counts as visible.
    if (m_viewport)
        shown = QRect(QPoint(0, -y()), m_viewport->size());
    const int low = shown.top() - buildMargin;
    const int high = shown.bottom() + buildMargin;
    const QWidget* focused = focusWidget();

    QHash<QUuid, TodoCardView*> built;
    bool added = false;
    for (const Row& row : std::as_const(m_rows)) {
        if (row.header)
            continue;
        const QUuid& id = row.item.id;
        const int top = shownTop(row);
        // Continuing that example, cards overlapping 300 to 1099 are built; a card whose top is
        // 1100 is not.
        const bool near = top < high && top + row.height > low;
        // Taken out of m_cards so the card ends in `built` or is released, never both.
        TodoCardView* card = m_cards.take(id);
        // A card that holds the focus stays, so the keyboard does not lose its place.
        if (!near && !(card && focused && card->isAncestorOf(focused))) {
            if (card) {
                // Its burst count is kept so a card rebuilt later for the same to-do carries it
                // on.
                m_bursts.insert(id, card->confettiBurstID());
                letGo(card);
            }
            continue;
        }
        if (!card) {
            // A to-do with no saved bursts starts at 0.
            card = new TodoCardView(id, m_service, m_tooltips, this, m_bursts.value(id));
            added = true;
        }
        // Placed at the eased top, so during a move the widget follows the animation.
        card->setGeometry(0, top, width(), row.height);
        if (card->isHidden())
            card->show();
        built.insert(id, card);
    }
    m_cards = built;
    // The Tab order is redone only when a new card joined; reused cards keep their place in it.
    if (added)
        orderFocus();
}

void TodoListView::orderFocus() {
    QList<QWidget*> order;
    for (const Row& row : std::as_const(m_rows))
        if (TodoCardView* card = row.header ? nullptr : m_cards.value(row.item.id))
            order << card << card->completionButton() << card->dismissButton() << card->detailsButton();
    placeInTabOrder(this, order);
}

void TodoListView::letGo(TodoCardView* card) {
    // A card may go while its own button is still delivering the click.
    card->hide();
    card->deleteLater();
}

void TodoListView::fadeOut(TodoCardView* card) {
    // A fading card takes no clicks and no focus, and is lowered so moving cards pass over it.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->setFocusPolicy(Qt::NoFocus);
    auto* fade = new QGraphicsOpacityEffect(card);
    card->setGraphicsEffect(fade);
    card->lower();
    // The guard skips letGo when the card was deleted before its fade ended.
    const QPointer<TodoCardView> leaving(card);
    AnimatedValue::run(card, Animation::easeInOut(moveSeconds), 1, 0, [fade](qreal v) { fade->setOpacity(v); },
                       [this, leaving] {
                           if (leaving)
                               letGo(leaving);
                       });
}

QList<TodoCardView*> TodoListView::cards() const {
    QList<TodoCardView*> out;
    for (const Row& row : m_rows)
        if (!row.header)
            if (TodoCardView* card = m_cards.value(row.item.id))
                out.append(card);
    return out;
}

QList<QUuid> TodoListView::itemIDs() const {
    QList<QUuid> out;
    for (const Row& row : m_rows)
        if (!row.header)
            out.append(row.item.id);
    return out;
}

QStringList TodoListView::sectionHeaders() const {
    QStringList out;
    for (const Row& row : m_rows)
        if (row.header)
            out << row.title;
    return out;
}

QList<QRect> TodoListView::sectionHeaderRects() const {
    QList<QRect> out;
    for (const Row& row : m_rows)
        if (row.header)
            out << QRect(0, row.top, width(), row.height);
    return out;
}

QRect TodoListView::cardGeometry(const QUuid& id) const {
    const auto row = m_rowOf.constFind(id);
    if (row == m_rowOf.cend())
        return {};
    const Row& r = m_rows[*row];
    return QRect(0, shownTop(r), width(), r.height);
}

bool TodoListView::event(QEvent* event) {
    // The scroll area puts the list into its viewport: watch the viewport's size.
    if (event->type() == QEvent::ParentChange) {
        if (m_viewport)
            m_viewport->removeEventFilter(this);
        m_viewport = parentWidget();
        if (m_viewport)
            m_viewport->installEventFilter(this);
    }
    return QWidget::event(event);
}

bool TodoListView::eventFilter(QObject* watched, QEvent* event) {
    // A taller or shorter viewport shows a different span of rows.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        buildCards();
    return QWidget::eventFilter(watched, event);
}

void TodoListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A hidden list is not laid out here; showEvent does it once it has its width.
    if (isVisible() && width() != m_width) {
        placeRows();
        emit cardsMoved();
    }
    buildCards();
}

void TodoListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // This also catches sections that arrived while hidden, which set m_width to -1.
    if (width() != m_width) {
        placeRows();
        emit cardsMoved();
    }
    buildCards();
}

void TodoListView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The scroll area scrolls by moving the list, so a move changes which rows are visible.
    buildCards();
}

void TodoListView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // Only headers are painted here; cards are child widgets and paint themselves.
    for (const Row& row : std::as_const(m_rows))
        if (row.header && event->rect().intersects(QRect(0, row.top, width(), row.height)))
            SectionHeader::paint(p, QRect(0, row.top, width(), row.height), row.title);
}

} // namespace cadrix
