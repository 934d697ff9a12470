/*
 * Draws one toast card as a widget and keeps it in step with a ToastCardState built from the given
 * card and clock. The constructor adds either an "Add to list" pill or the two snooze pills and
 * the complete button, depending on the card, and wires their clicks to the state. The state's
 * changed signal drives everything the widget shows: chosen and enabled buttons, confetti removal
 * and the title's open or close animation. Its celebrated signal drives the complete button's
 * bounce and the confetti. Pointer, show and hide events are forwarded to the state, and
 * paintEvent lays the card out from the same inset constants that layoutActions uses.
 */
#include "notifications/ToastNotificationView.h"

#include "notifications/ConfettiOverlay.h"
#include "notifications/ToastCardState.h"
#include "notifications/ToastNotificationManager.h"
#include "ui/AnimatedValue.h"
#include "ui/Appearance.h"
#include "ui/SoftShadow.h"
#include "ui/Symbols.h"
#include "ui/WrappedText.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace cadrix {

namespace {

// The card sits this far inside the widget on every side, which leaves room for its drop shade and
// keeps the hover and click areas off the edge.
constexpr qreal margin = 10;
constexpr qreal rowInsetX = 14;
constexpr qreal rowInsetY = 12;
constexpr qreal accentWidth = 3;
constexpr qreal accentToText = 12;
constexpr qreal headerSpacing = 4;
constexpr qreal progressHeight = 3;
constexpr qreal bottomInset = 8;
constexpr qreal pillHeight = 26;
constexpr qreal completeSide = 38;

// All card text is monospaced; only the header's small font gets extra letter spacing.
QFont titleFont() { return Fonts::system(12, FontWeight::medium, FontDesign::monospaced); }
QFont smallFont() {
    QFont font = Fonts::system(10, FontWeight::medium, FontDesign::monospaced);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}
QFont buttonFont() { return Fonts::system(11, FontWeight::medium, FontDesign::monospaced); }

// The raised face of the card's buttons: the window background with two soft shades and a faint
// outline.
void paintRaisedFace(QPainter& p, const QRectF& face, qreal radius) {
    // Two shades of different strength are stacked under the face before it is filled, so they
    // show only around its edge.
    SoftShadow::paint(p, face, radius, Shade{Color(Qt::black).opacity(0.12), 1, 0, 1});
    SoftShadow::paint(p, face, radius, Shade{Color(Qt::black).opacity(0.06), 3, 0, 2});
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::shared().color(SystemColor::windowBackground));
    p.drawRoundedRect(face, radius, radius);
    p.setPen(QPen(Color(SystemColor::separator).opacity(0.3).resolve(), 0.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 0.5 pen width so the outline stays inside the filled face.
    p.drawRoundedRect(face.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
}

// Card buttons are dimmed while disabled and while pressed.
void dimWhenInactive(QPainter& p, const QAbstractButton& button) {
    // Disabled takes precedence over pressed, and the opacity set here also applies to everything
    // the button paints afterwards.
    p.setRenderHint(QPainter::Antialiasing);
    if (!button.isEnabled())
        p.setOpacity(0.4);
    else if (button.isDown())
        p.setOpacity(0.7);
}

// A spring from 0 to 1 that runs whenever the button turns chosen: the check mark grows in and
// fades in with it.
class ChosenSpring {
public:
    // Any running animation is stopped first, so a second run restarts from 0 rather than running
    // two animations against one value.
    void run(QObject* owner, std::function<void()> update) {
        AnimatedValue::stop(m_animation);
        m_animation = AnimatedValue::run(owner, Animation::spring(0.3, 0.6), 0, 1, [this, update](qreal value) {
            m_value = value;
            update();
        });
    }
    qreal value() const { return m_value; }

private:
    QPointer<AnimatedValue> m_animation;
    // Starts at 1, so a button that was never animated is drawn at full size.
    qreal m_value = 1;
};

// "Add to list", "1 hour", "3 hour": an icon and a text on a pill. Chosen, the icon becomes a green
// check mark and the text turns green.
class PillButton : public QAbstractButton {
public:
    // A fillWidth pill gets its width from its layout, so its size hint adds no side padding.
    PillButton(QString symbol, QString text, QString chosenText, bool fillWidth, QWidget* parent)
        : QAbstractButton(parent),
          m_symbol(std::move(symbol)),
          m_text(std::move(text)),
          m_chosenText(std::move(chosenText)),
          m_fillWidth(fillWidth) {
        setText(m_text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    // The early return keeps a repeated choice from restarting the spring. The spring runs only
    // when the pill turns chosen, not when it is cleared.
    void setChosen(bool chosen) {
        if (chosen == m_chosen)
            return;
        m_chosen = chosen;
        setText(chosen ? m_chosenText : m_text);
        if (chosen)
            m_spring.run(this, [this] { update(); });
        // The text can change with the choice, and the size hint depends on it.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        // Icon box, a 5-point gap and the text, plus 24 points of padding unless fillWidth. With a
        // 12-point box and 40-point text, that is 57, or 81 wide.
        const qreal label = Symbols::boxSize(10) + 5 + QFontMetricsF(buttonFont()).horizontalAdvance(text());
        return QSize(int(std::ceil(label + (m_fillWidth ? 0 : 24))), int(pillHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        dimWhenInactive(p, *this);
        // Two pixels are kept free below the face for its shades.
        const QRectF face = QRectF(rect()).adjusted(0, 0, 0, -2);
        paintRaisedFace(p, face, 4);

        const QFontMetricsF metrics(buttonFont());
        const qreal box = Symbols::boxSize(10);
        const qreal labelWidth = box + 5 + metrics.horizontalAdvance(text());
        // Icon, gap and text are centred together as one label within the face.
        const qreal x = face.center().x() - labelWidth / 2;
        const QRectF icon(x, face.center().y() - box / 2, box, box);
        if (m_chosen) {
            const qreal grow = m_spring.value();
            p.save();
            // The spring can pass 1, so the value is clamped for opacity but not for scale. An
            // overshoot briefly draws the check larger than its box.
            p.setOpacity(p.opacity() * std::clamp(grow, 0.0, 1.0));
            p.translate(icon.center());
            p.scale(grow, grow);
            p.translate(-icon.center());
            Symbols::paint(p, icon, QStringLiteral("checkmark"), 10, FontWeight::bold, SystemColor::green);
            p.restore();
        } else {
            Symbols::paint(p, icon, m_symbol, 10, FontWeight::medium, SystemColor::secondaryLabel);
        }
        p.setFont(buttonFont());
        p.setPen(Color(m_chosen ? SystemColor::green : SystemColor::secondaryLabel).resolve());
        // The text starts after the icon and the same 5-point gap that sizeHint counts.
        p.drawText(QRectF(icon.right() + 5, face.top(), labelWidth, face.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text());
    }

private:
    QString m_symbol;
    QString m_text;
    QString m_chosenText;
    bool m_fillWidth;
    bool m_chosen = false;
    ChosenSpring m_spring;
};

// The reminder's complete button: a filled green check-mark circle on a raised round face, which
// bounces when the choice changes.
class CompleteButton : public QAbstractButton {
public:
    explicit CompleteButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(int(completeSide), int(completeSide));
    }
    // Each bounce restarts the spring from 0, whatever the button's state.
    void bounce() { m_spring.run(this, [this] { update(); }); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        dimWhenInactive(p, *this);
        // Insets of 2 at the sides and 2 + 2 vertically turn the 38-point square into a 34 by 34
        // face, so a radius of half its width makes it a circle.
        const QRectF face = QRectF(rect()).adjusted(2, 1, -2, -3);
        paintRaisedFace(p, face, face.width() / 2);
        // A bounce: the symbol overshoots a little and settles.
        const qreal scale = 1.0 + 0.15 * std::sin(std::clamp(m_spring.value(), 0.0, 1.2) * M_PI);
        p.translate(face.center());
        p.scale(scale, scale);
        p.translate(-face.center());
        Symbols::paint(p, face, QStringLiteral("checkmark.circle.fill"), 26, FontWeight::medium, SystemColor::green);
    }

private:
    ChosenSpring m_spring;
};

struct TypeLook {
    const char* symbol;
    const char* label;
};

// Symbol name and header label for each notification type.
TypeLook lookOf(NotificationType type) {
    switch (type) {
    case NotificationType::recommendation: return {"sparkles", "New recommendation"};
    case NotificationType::userGenerated: return {"checkmark.circle", "Todo added"};
    case NotificationType::insight: return {"lightbulb", "New insight"};
    case NotificationType::reminder: return {"alarm", "Did you finish?"};
    }
    // Reached only by a value outside the listed cases; it falls back to the recommendation look.
    return {"sparkles", "New recommendation"};
}

} // namespace

// The add pill takes precedence: when the card reports both, no reminder buttons are made.
ToastNotificationView::ToastNotificationView(const ToastCard& card, Clock* clock, QWidget* parent)
    : QWidget(parent), m_state(new ToastCardState(card, clock, this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    Appearance::repaintOnChange(this);

    if (m_state->card().showsAddButton()) {
        auto* add = new PillButton(QStringLiteral("plus"), QStringLiteral("Add to list"), QStringLiteral("Added"), true, this);
        connect(add, &QAbstractButton::clicked, this, [this] { m_state->addToList(); });
        m_add = add;
    } else if (m_state->card().showsReminderButtons()) {
        auto* oneHour = new PillButton(QStringLiteral("clock"), QStringLiteral("1 hour"), QStringLiteral("1 hour"), false, this);
        auto* threeHours = new PillButton(QStringLiteral("clock"), QStringLiteral("3 hour"), QStringLiteral("3 hour"), false, this);
        auto* complete = new CompleteButton(this);
        connect(oneHour, &QAbstractButton::clicked, this, [this] { m_state->chooseReminderAction(ReminderAction::snooze1h); });
        connect(threeHours, &QAbstractButton::clicked, this, [this] { m_state->chooseReminderAction(ReminderAction::snooze3h); });
        connect(complete, &QAbstractButton::clicked, this, [this] { m_state->chooseReminderAction(ReminderAction::complete); });
        // This order (1 hour, 3 hour, complete) is relied on by reminderButton, layoutActions and
        // the changed handler, which all index the list.
        m_reminderButtons = {oneHour, threeHours, complete};
    }

    // Each change of the state re-applies the whole view state rather than only what changed.
    connect(m_state, &ToastCardState::changed, this, [this] {
        // Null when the card has no add pill, so the cast and the call are skipped.
        if (auto* add = static_cast<PillButton*>(m_add))
            add->setChosen(m_state->isAdded());
        if (!m_reminderButtons.isEmpty()) {
            const std::optional<ReminderAction> chosen = m_state->reminderSelection();
            const ReminderAction actions[] = {ReminderAction::snooze1h, ReminderAction::snooze3h, ReminderAction::complete};
            for (int i = 0; i < 3; ++i)
                m_reminderButtons[i]->setEnabled(m_state->isReminderButtonEnabled(actions[i]));
            // Only the snooze pills show a chosen look; the complete button answers through its
            // bounce instead.
            static_cast<PillButton*>(m_reminderButtons[0])->setChosen(chosen == ReminderAction::snooze1h);
            static_cast<PillButton*>(m_reminderButtons[1])->setChosen(chosen == ReminderAction::snooze3h);
        }
        // deleteLater rather than delete, because this runs inside a signal handler.
        if (!m_state->showConfetti() && m_confetti)
            m_confetti->deleteLater();
        // The animation starts from the current m_expansion, so a hover that ends halfway reverses
        // from where it is.
        if (m_state->isHovered() != m_expanding) {
            // The title opens to all its lines, and closes to two, over 0.2 seconds.
            m_expanding = m_state->isHovered();
            AnimatedValue::stop(m_expansionAnimation);
            m_expansionAnimation = AnimatedValue::run(this, Animation::easeInOut(expansionSeconds), m_expansion,
                                                     m_expanding ? 1 : 0, [this](qreal v) {
                                                         m_expansion = v;
                                                         update();
                                                     });
        }
        update();
    });
    connect(m_state, &ToastCardState::celebrated, this, [this] {
        if (!m_reminderButtons.isEmpty())
            static_cast<CompleteButton*>(m_reminderButtons[2])->bounce();
        showConfetti();
    });
    // The widget starts at its hinted size, which also lays out the buttons through resizeEvent.
    resize(sizeHint());
}

ToastNotificationView::~ToastNotificationView() = default;

ConfettiOverlay* ToastNotificationView::confetti() const { return m_confetti; }

QSize ToastNotificationView::sizeHint() const {
    // Always the panel width. The height is taken as stored on the card, not measured from the
    // widget.
    return QSize(int(ToastNotificationManager::panelWidth), int(m_state->card().height));
}

QAbstractButton* ToastNotificationView::reminderButton(ReminderAction action) const {
    if (m_reminderButtons.isEmpty())
        return nullptr;
    // Any action other than the two snoozes maps to the complete button.
    return m_reminderButtons[action == ReminderAction::snooze1h ? 0 : action == ReminderAction::snooze3h ? 1 : 2];
}

QRectF ToastNotificationView::cardRect() const { return QRectF(rect()).adjusted(margin, margin, -margin, -margin); }

QString ToastNotificationView::headerText() const {
    const ToastCard& card = m_state->card();
    QString text = QString::fromLatin1(lookOf(card.notificationType).label);
    // Shown only in batches of two or more, and one-based: index 2 of 5 reads "  3 of 5".
    if (card.total >= 2)
        text += QStringLiteral("  %1 of %2").arg(card.index + 1).arg(card.total);
    return text;
}

bool ToastNotificationView::hasActionArea() const { return m_add || !m_reminderButtons.isEmpty(); }

// The height of the tallest control in the action row, plus one bottom inset.
qreal ToastNotificationView::actionAreaHeight() const {
    if (m_add)
        return pillHeight + bottomInset;
    if (!m_reminderButtons.isEmpty())
        return completeSide + bottomInset;
    return 0;
}

void ToastNotificationView::layoutActions() {
    const QRectF card = cardRect();
    // The buttons end one inset above the progress bar, which itself sits one inset above the
    // card's bottom.
    const qreal areaBottom = card.bottom() - bottomInset - progressHeight - bottomInset;
    const qreal left = card.left() + rowInsetX;
    const qreal width = card.width() - 2 * rowInsetX;
    if (m_add) {
        m_add->setGeometry(QRectF(left, areaBottom - pillHeight, width, pillHeight).toRect());
    } else if (!m_reminderButtons.isEmpty()) {
        const qreal rowTop = areaBottom - completeSide;
        QAbstractButton* complete = m_reminderButtons[2];
        // The complete button is pinned to the row's right edge.
        complete->move(QPointF(left + width - completeSide, rowTop).toPoint());
        // The snooze buttons centred in the width the complete button leaves.
        const int oneWidth = m_reminderButtons[0]->sizeHint().width();
        const int threeWidth = m_reminderButtons[1]->sizeHint().width();
        const qreal group = width - completeSide - 8;
        // With a 300-point card, width is 272 and group is 226. Two 70-point pills take 148, so
        // the pair starts 39 points in from left.
        qreal x = left + (group - (oneWidth + 8 + threeWidth)) / 2;
        // Centres the 26-point pills on the 38-point complete button: 6 points down.
        const qreal y = rowTop + (completeSide - pillHeight) / 2;
        m_reminderButtons[0]->setGeometry(QRectF(x, y, oneWidth, pillHeight).toRect());
        x += oneWidth + 8;
        m_reminderButtons[1]->setGeometry(QRectF(x, y, threeWidth, pillHeight).toRect());
    }
}

void ToastNotificationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Button positions depend only on the widget's size, so they are recomputed on each resize,
    // and the confetti is made to cover the widget again.
    layoutActions();
    if (m_confetti)
        m_confetti->setGeometry(rect());
}

void ToastNotificationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The state is told when the card actually appears or disappears on screen.
    m_state->appear();
}

void ToastNotificationView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_state->disappear();
}

void ToastNotificationView::showConfetti() {
    // Any earlier overlay is deleted first, so a repeated celebration shows only one.
    delete m_confetti;
    const ColorScheme scheme = Theme::shared().colorScheme();
    m_confetti = new ConfettiOverlay(m_state->typeColor(scheme), 24, QSizeF(320, 130), 0.8, 0, nullptr, this);
    m_confetti->setGeometry(rect());
    m_confetti->show();
    m_confetti->raise();
}

void ToastNotificationView::setHovered(bool hovered) {
    // The state hears only real changes of the pointer being inside or outside, not every move.
    if (hovered == m_pointerInside)
        return;
    m_pointerInside = hovered;
    m_state->handleHover(hovered);
}

void ToastNotificationView::mouseMoveEvent(QMouseEvent* event) {
    QPainterPath shape;
    // Hover uses the rounded card shape, so the margin and the cut corners do not count.
    shape.addRoundedRect(cardRect(), 12, 12);
    setHovered(shape.contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

void ToastNotificationView::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void ToastNotificationView::mousePressEvent(QMouseEvent* event) {
    // A click needs a left-button press inside the card rectangle. Presses outside it clear any
    // earlier one.
    m_pressed = event->button() == Qt::LeftButton && cardRect().contains(event->position());
}

void ToastNotificationView::mouseReleaseEvent(QMouseEvent* event) {
    // The release must also land inside the card, so a drag that leaves it does not count as a
    // click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && cardRect().contains(event->position());
    m_pressed = false;
    if (click)
        m_state->view();
}

void ToastNotificationView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Theme& theme = Theme::shared();
    const ToastCard& card = m_state->card();
    const QRectF c = cardRect();

    // The card on its drop shade, kept inside the panel's margin so the window edge never cuts it.
    SoftShadow::paint(p, c, 12, Shade{Color(Qt::black).opacity(0.2), 3, 0, 2});
    p.setPen(Qt::NoPen);
    p.setBrush(theme.color(SystemColor::windowBackground));
    p.drawRoundedRect(c, 12, 12);
    p.setPen(QPen(Color(SystemColor::separator).opacity(0.5).resolve(), 1));
    p.setBrush(Qt::NoBrush);
    // The 1-point border is inset by half its width and its radius reduced to match, so it traces
    // the inside of the fill.
    p.drawRoundedRect(c.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);

    const QColor accent = m_state->typeColor(theme.colorScheme());

    // The main row takes what the action area and the progress bar leave.
    const qreal rowTop = c.top();
    // The progress bar, its inset and any action area are taken from the bottom. Whatever remains
    // is the main row.
    const qreal rowBottom = c.bottom() - bottomInset - progressHeight - actionAreaHeight();
    const QFont header = smallFont();
    const QFontMetricsF headerMetrics(header);
    // Laid out with every line while any expansion is under way or complete, and limited to two
    // lines only when fully closed.
    const WrappedText title(card.item.title(), titleFont(), ToastNotificationManager::titleWidth, m_expansion > 0 ? 0 : 2);
    const qreal contentHeight = headerMetrics.height() + headerSpacing + title.fullHeight();
    const qreal room = rowBottom - rowTop;
    // The header and title are centred in the row but never closer than 6 points to its top. A
    // room of 80 with 50 of content gives 15, and a taller title than the room gives 6.
    const qreal contentTop = rowTop + std::max<qreal>(6, (room - contentHeight) / 2);

    // The accent bar keeps 14 points clear at the top and bottom of the row, and it collapses to
    // zero height when the row is under 28.
    const QRectF accentBar(c.left() + rowInsetX, rowTop + 14, accentWidth, std::max<qreal>(0, room - 28));
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(accentBar, 2, 2);

    // Header: type icon, type label and, in a batch, the position.
    const qreal textLeft = accentBar.right() + accentToText;
    const TypeLook look = lookOf(card.notificationType);
    const qreal iconBox = Symbols::boxSize(9);
    const qreal headerMid = contentTop + headerMetrics.height() / 2;
    Symbols::paint(p, QRectF(textLeft, headerMid - iconBox / 2, iconBox, iconBox), QString::fromLatin1(look.symbol), 9,
                   FontWeight::medium, SystemColor::secondaryLabel);
    p.setFont(header);
    const qreal labelLeft = textLeft + iconBox + 4;
    const QString label = QString::fromLatin1(look.label);
    p.setPen(theme.color(SystemColor::secondaryLabel));
    p.drawText(QPointF(labelLeft, contentTop + headerMetrics.ascent()), label);
    if (card.total >= 2) {
        p.setPen(theme.color(SystemColor::tertiaryLabel));
        p.drawText(QPointF(labelLeft + headerMetrics.horizontalAdvance(label), contentTop + headerMetrics.ascent()),
                   QStringLiteral("  %1 of %2").arg(card.index + 1).arg(card.total));
    }

    p.setPen(theme.color(SystemColor::label));
    const QPointF titleTop(textLeft, contentTop + headerMetrics.height() + headerSpacing);
    // Only mid-animation is the title clipped; at 0 and at 1 it is drawn whole, already laid out
    // as two lines or in full.
    if (m_expansion > 0 && m_expansion < 1) {
        // Opening: the lines beyond the second come into view from the top down.
        const qreal collapsed =
            WrappedText(card.item.title(), titleFont(), ToastNotificationManager::titleWidth, 2).height();
        // With two lines at 30 points, a full title of 60 and an expansion of 0.5, 45 points of it
        // show.
        const qreal shown = collapsed + (title.height() - collapsed) * m_expansion;
        p.save();
        // Two extra points of width keep the clip from cutting glyphs that reach the title width.
        p.setClipRect(QRectF(titleTop, QSizeF(ToastNotificationManager::titleWidth + 2, shown)));
        title.draw(p, titleTop);
        p.restore();
    } else {
        title.draw(p, titleTop);
    }

    // The chevron appears only on cards without buttons, where a click on the card is the only
    // action.
    if (!hasActionArea()) {
        const qreal box = Symbols::boxSize(10);
        Symbols::paint(p, QRectF(c.right() - rowInsetX - box, (rowTop + rowBottom) / 2 - box / 2, box, box),
                       QStringLiteral("chevron.right"), 10, FontWeight::medium, SystemColor::tertiaryLabel);
    }

    // Progress: a capsule growing from the leading edge, with no track.
    const qreal barWidth = (c.width() - 2 * rowInsetX) * m_state->progress();
    if (barWidth > 0) {
        QColor fill = accent;
        fill.setAlphaF(0.45);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        const QRectF bar(c.left() + rowInsetX, c.bottom() - bottomInset - progressHeight, barWidth, progressHeight);
        p.drawRoundedRect(bar, progressHeight / 2, progressHeight / 2);
    }
}

} // namespace cadrix
