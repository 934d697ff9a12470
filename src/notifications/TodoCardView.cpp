#include "notifications/TodoCardView.h"

#include "notifications/CategoryAccent.h"
#include "notifications/ConfettiBurstView.h"
#include "notifications/TodoService.h"
#include "notifications/TodoTabContent.h"
#include "notifications/TooltipCoordinator.h"
#include "ui/Appearance.h"
#include "ui/SoftShadow.h"
#include "ui/Symbols.h"
#include "ui/WrappedText.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QPainter>

namespace cadrix {

namespace {

// Layout in points, shared by textWidth, heightFor, layoutChildren and paintEvent. The height
// computed for a card and the positions it is drawn at depend on the same values.
constexpr qreal padX = 12;
constexpr qreal padY = 4;
constexpr qreal insetX = 12;
constexpr qreal insetY = 10;
constexpr qreal spacing = 10;
constexpr qreal completeSide = 32;
constexpr qreal barWidth = 3;
constexpr qreal barHeight = 36;
constexpr qreal iconSide = 22;
constexpr qreal buttonColumnInset = 4;
constexpr qreal minimumSpacer = 4;

QFont titleFont() { return Fonts::system(12, FontWeight::medium, FontDesign::monospaced); }
QFont detailFont() { return Fonts::system(10, FontWeight::regular, FontDesign::monospaced); }

// A symbol alone, the whole square clickable.
class SymbolButton : public KeyboardButton {
public:
    // A fixed square whose symbol size is set separately; for example, the dismiss button is a
    // 22-point square with a 10-point cross.
    SymbolButton(qreal side, qreal pointSize, QWidget* parent) : KeyboardButton(parent), m_pointSize(pointSize) {
        setFixedSize(int(side), int(side));
        setCursor(Qt::PointingHandCursor);
    }
    void setSymbol(const QString& name, const Color& color) {
        m_name = name;
        m_color = color;
        update();
    }
    QString symbol() const { return m_name; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Dims the symbol to 60% while pressed. The focus ring below resets the opacity so the
        // ring stays fully opaque.
        if (isDown())
            p.setOpacity(0.6);
        Symbols::paint(p, QRectF(rect()), m_name, m_pointSize, FontWeight::regular, m_color);
        if (showsFocusRing()) {
            p.setOpacity(1.0);
            p.setPen(QPen(Theme::shared().color(SystemColor::accent), 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        }
    }

private:
    qreal m_pointSize;
    QString m_name;
    Color m_color;
};

} // namespace

// refresh at the end needs all four children already created, because it casts m_complete and
// shows or hides each child.
TodoCardView::TodoCardView(const QUuid& itemID, TodoService& service, TooltipCoordinator& tooltips, QWidget* parent,
                           int confettiBurstID)
    : KeyboardButton(parent), m_itemID(itemID), m_service(service), m_tooltips(tooltips),
      m_confettiBurstID(confettiBurstID) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Appearance::repaintOnChange(this);

    auto* complete = new SymbolButton(completeSide, 16, this);
    connect(complete, &QAbstractButton::clicked, this, [this] { toggleCompleted(); });
    m_complete = complete;
    m_burst = new ConfettiBurstView(m_confettiBurstID, this);
    // hitButton limits card clicks to the card rectangle, and clicks on the child buttons go to
    // the children rather than to the card.
    connect(this, &QAbstractButton::clicked, this, [this] { openSourcePage(); });

    auto* dismiss = new SymbolButton(iconSide, 10, this);
    dismiss->setSymbol(QStringLiteral("xmark"), SystemColor::tertiaryLabel);
    dismiss->setToolTip(QStringLiteral("Dismiss"));
    connect(dismiss, &QAbstractButton::clicked, this, [this] { m_service.dismissItem(m_itemID); });
    m_dismiss = dismiss;

    auto* details = new SymbolButton(iconSide, 11, this);
    details->setSymbol(QStringLiteral("arrow.up.right.square"), SystemColor::tertiaryLabel);
    details->setToolTip(QStringLiteral("View details"));
    connect(details, &QAbstractButton::clicked, this, [this] {
        // Does nothing until the item is loaded, because the tooltip shows the item's title,
        // detail and category colour; the tooltip is keyed by item ID.
        if (m_item)
            m_tooltips.toggle(m_itemID, m_item->title, m_item->detail,
                              categoryAccentColor(m_item->category, Theme::shared().colorScheme()));
    });
    m_details = details;
    refresh();
}

void TodoCardView::refresh() {
    // Linear search by ID; if no item matches, m_item stays empty.
    m_item.reset();
    for (const TodoItem& item : m_service.items()) {
        if (item.id == m_itemID) {
            m_item = item;
            break;
        }
    }
    const bool completed = m_item && m_item->isCompleted;
    static_cast<SymbolButton*>(m_complete)
        ->setSymbol(completed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                    completed ? Color(SystemColor::accent) : Color(SystemColor::tertiaryLabel));
    // Without an item every child is hidden. updateGeometry then reports the new height, 0 in that
    // case, to the layout.
    for (QWidget* child : {static_cast<QWidget*>(m_complete), static_cast<QWidget*>(m_dismiss),
                           static_cast<QWidget*>(m_details), static_cast<QWidget*>(m_burst)})
        child->setVisible(m_item.has_value());
    updateGeometry();
    layoutChildren();
    update();
}

qreal TodoCardView::textWidth(int width) {
    // Subtracts every fixed horizontal part of the row: 24 + 24 + 32 + 10 + 3 + 10 + 4 + 10 + 22 +
    // 4 = 143. A 480-wide card therefore leaves 337 points for text, and the result never drops
    // below 40.
    const qreal fixed = 2 * padX + 2 * insetX + completeSide + spacing + barWidth + spacing + minimumSpacer + spacing +
                        iconSide + buttonColumnInset;
    return std::max<qreal>(40, width - fixed);
}

int TodoCardView::heightFor(const TodoItem& item, int width) {
    const qreal w = textWidth(width);
    const qreal text = WrappedText::heightFor(item.title, titleFont(), w, 2) + 3 +
                       WrappedText::heightFor(item.detail, detailFont(), w, 2);
    // The row is as tall as its tallest part, and the icon column holds two 22-point icons, so the
    // row is at least 44. Adding 2×10 + 2×4 = 28 gives at least 72 for short text.
    const qreal row = std::max({completeSide, barHeight, 2 * iconSide, text});
    return int(std::ceil(row + 2 * insetY + 2 * padY));
}

int TodoCardView::heightForWidth(int width) const { return m_item ? heightFor(*m_item, width) : 0; }

QSize TodoCardView::sizeHint() const { return QSize(480, heightForWidth(480)); }

// The drawn card sits padX and padY inside the widget, leaving room for the soft shadow.
QRectF TodoCardView::cardRectIn(const QRect& bounds) { return QRectF(bounds).adjusted(padX, padY, -padX, -padY); }

void TodoCardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void TodoCardView::layoutChildren() {
    const QRectF card = cardRect();
    const qreal mid = card.center().y();
    // The check button is centred vertically, while the dismiss and details icons are pinned to
    // the top and bottom of the right column.
    const QPointF completeAt(card.left() + insetX, mid - completeSide / 2);
    m_complete->move(completeAt.toPoint());
    // The burst is centred on the check mark and spills past it.
    m_burst->move((completeAt + QPointF(completeSide / 2 - ConfettiBurstView::side / 2.0,
                                        completeSide / 2 - ConfettiBurstView::side / 2.0))
                      .toPoint());
    // Raised above siblings created after it, such as the dismiss and details buttons, so confetti
    // spilling past the check mark draws on top.
    m_burst->raise();
    const qreal right = card.right() - insetX - buttonColumnInset - iconSide;
    m_dismiss->move(QPointF(right, card.top() + insetY).toPoint());
    m_details->move(QPointF(right, card.bottom() - insetY - iconSide).toPoint());
}

void TodoCardView::toggleCompleted() {
    if (!m_item)
        return;
    // Read before the toggle, since the service call may lead to a refresh that replaces m_item.
    const bool wasCompleted = m_item->isCompleted;
    m_service.toggleCompleted(m_itemID);
    // The burst plays on completing, never on reopening.
    if (!wasCompleted)
        m_burst->setTrigger(++m_confettiBurstID);
}

void TodoCardView::openSourcePage() {
    if (!m_item)
        return;
    // Nothing happens when the item has no source page.
    if (const std::optional<QUrl> page = TodoTabContent::sourcePage(*m_item))
        QDesktopServices::openUrl(*page);
}

// Presses in the padding around the card, where only the shadow lies, do not count as clicks.
bool TodoCardView::hitButton(const QPoint& point) const { return cardRect().contains(point); }

void TodoCardView::paintEvent(QPaintEvent*) {
    if (!m_item)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::shared();
    const QRectF card = cardRect();

    // Drawn in order: shadow, then fill, then a hairline border. The border is inset half a point
    // with radius 9.5 so the 1-pixel stroke falls on whole pixels inside the radius-10 fill.
    SoftShadow::paint(p, card, 10, Shade{Color(Qt::black).opacity(0.08), 4, 0, 2});
    p.setPen(Qt::NoPen);
    p.setBrush(theme.color(SystemColor::controlBackground));
    p.drawRoundedRect(card, 10, 10);
    p.setPen(QPen(Color(SystemColor::separator).opacity(0.5).resolve(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);

    const qreal mid = card.center().y();
    const qreal barLeft = card.left() + insetX + completeSide + spacing;
    p.setPen(Qt::NoPen);
    p.setBrush(categoryAccentColor(m_item->category, theme.colorScheme()));
    p.drawRoundedRect(QRectF(barLeft, mid - barHeight / 2, barWidth, barHeight), 2, 2);

    const qreal textLeft = barLeft + barWidth + spacing;
    const qreal w = textWidth(width());
    const WrappedText title(m_item->title, titleFont(), w, 2);
    const WrappedText detail(m_item->detail, detailFont(), w, 2);
    const qreal textHeight = title.height() + 3 + detail.height();
    // Title and detail are centred as one block on the card's middle, like the bar and the check
    // button. The 3-point gap matches the one heightFor counts.
    const qreal top = mid - textHeight / 2;
    p.setPen(theme.color(SystemColor::label));
    // Only the title receives the completion state.
    title.draw(p, QPointF(textLeft, top), m_item->isCompleted);
    p.setPen(theme.color(SystemColor::secondaryLabel));
    detail.draw(p, QPointF(textLeft, top + title.height() + 3));

    if (showsFocusRing()) {
        p.setPen(QPen(theme.color(SystemColor::accent), 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(1, 1, -1, -1), 9, 9);
    }
}

} // namespace cadrix
