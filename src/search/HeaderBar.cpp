/*
 * Builds the header row from a fixed table of four tab specs, each shown as a circular symbol
 * button with a caption, followed by a title label. A count badge floats over the last tab.
 * Clicking a tab asks the view model to select its mode, and the model's activeModeChanged signal
 * then rings the matching tab, so the tabs only mirror the model. The shared to-do service drives
 * the badge: its item and unseen-count signals recompute the text from the active item count. The
 * badge is placed again whenever its text or the bar's size changes.
 */
#include "search/HeaderBar.h"

#include "notifications/TodoService.h"
#include "search/HistoryPalette.h"
#include "ui/Appearance.h"
#include "ui/Fonts.h"
#include "ui/KeyboardButton.h"
#include "ui/Label.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>

namespace cadrix {

namespace {
constexpr qreal circleSide = 32.0;

// The fixed data of one tab; the caption is marked for translation and translated when the tab is
// built.
struct TabSpec {
    HistoryViewModel::ActiveMode mode;
    const char* symbol;
    const char* caption;
};

const TabSpec tabSpecs[] = {
    {HistoryViewModel::ActiveMode::history, "clock", QT_TRANSLATE_NOOP("HeaderBar", "History")},
    {HistoryViewModel::ActiveMode::aiMode, "sparkle", QT_TRANSLATE_NOOP("HeaderBar", "Brain")},
    {HistoryViewModel::ActiveMode::calendar, "calendar", QT_TRANSLATE_NOOP("HeaderBar", "Day View")},
    {HistoryViewModel::ActiveMode::todo, "checklist", QT_TRANSLATE_NOOP("HeaderBar", "Todo")},
};
} // namespace

// One mode tab: a 32-point circle, ringed in the accent colour while active, with the tab's symbol,
// over its caption.
class HeaderBar::Tab : public KeyboardButton {
public:
    Tab(const TabSpec& spec, QWidget* parent) : KeyboardButton(parent), m_spec(spec) {
        setText(QCoreApplication::translate("HeaderBar", spec.caption));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        // The size is fixed once, from the translated caption.
        setFixedSize(sizeHint());
        Appearance::repaintOnChange(this);
    }

    ActiveMode mode() const { return m_spec.mode; }
    void setActive(bool active) {
        // Repaints only on a real change, since refreshTabs calls this for every tab on each mode
        // change.
        if (m_active == active)
            return;
        m_active = active;
        update();
    }
    // Centred horizontally, 4 px from the top, which is the top margin that sizeHint reserves.
    QRectF circle() const { return QRectF((width() - circleSide) / 2.0, 4, circleSide, circleSide); }

    QSize sizeHint() const override {
        const QFontMetrics fm(captionFont());
        // The width is the wider of the circle and the caption, plus 6 px on each side. The height
        // stacks 4, the 32 px circle, a 3 px gap, the caption line and 4: a 12 px caption line
        // gives 55.
        const int width = qMax(int(circleSide), fm.horizontalAdvance(text())) + 12;
        return QSize(width, 4 + int(circleSide) + 3 + fm.height() + 4);
    }

protected:
    static QFont captionFont() { return Fonts::system(9, FontWeight::regular, FontDesign::monospaced); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The whole tab dims while it is pressed.
        if (isDown())
            p.setOpacity(0.6);
        const QRectF ring = circle();
        if (m_active) {
            p.setPen(QPen(Color(SystemColor::accent).resolve(), 1.5));
            p.setBrush(Qt::NoBrush);
            // Inset by half of the 1.5 px pen, so the stroke stays inside the circle's rectangle.
            p.drawEllipse(ring.adjusted(0.75, 0.75, -0.75, -0.75));
        }
        const Color tint = m_active ? Color(SystemColor::label) : Color(SystemColor::secondaryLabel);
        Symbols::paint(p, ring, QString::fromLatin1(m_spec.symbol), 13, FontWeight::regular, tint);
        p.setFont(captionFont());
        p.setPen(tint.resolve());
        // The caption fills the space below the circle, after the same 3 px gap that sizeHint
        // reserves.
        p.drawText(QRectF(0, ring.bottom() + 3, width(), height() - ring.bottom() - 3), Qt::AlignHCenter | Qt::AlignTop,
                   text());
        if (showsFocusRing()) {
            p.setPen(QPen(Color(SystemColor::accent).resolve(), 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    }

private:
    TabSpec m_spec;
    bool m_active = false;
};

// The number of open to-dos on a capsule of the accent colour.
class HeaderBar::Badge : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    QString text() const { return m_text; }
    void setText(const QString& text) {
        m_text = text;
        const QFontMetrics fm(font());
        // The width is at least the height, so one digit gives a circle and "9+" a capsule; the
        // padding is 8 px across and 4 px down.
        resize(qMax(fm.horizontalAdvance(text) + 8, fm.height() + 4), fm.height() + 4);
        update();
    }
    // This font hides QWidget::font rather than setting it, so setText and paintEvent both call
    // this one.
    QFont font() const { return Fonts::system(8, FontWeight::bold); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Color(SystemColor::accent).resolve());
        const qreal radius = height() / 2.0;
        // A radius of half the height rounds the ends fully.
        p.drawRoundedRect(QRectF(rect()), radius, radius);
        p.setFont(font());
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

HeaderBar::HeaderBar(HistoryViewModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    setFixedHeight(60);
    auto* row = new QHBoxLayout(this);
    // The tabs (55 high) fill the bar above its bottom padding, leaving the Todo badge room on top.
    row->setContentsMargins(16, 4, 16, 1);
    row->setSpacing(12);
    for (const TabSpec& spec : tabSpecs) {
        auto* tab = new Tab(spec, this);
        // The mode is captured by value for each tab; clicking the tab that is already active
        // still calls selectTab.
        connect(tab, &QAbstractButton::clicked, this, [this, mode = spec.mode] { m_model.selectTab(mode); });
        row->addWidget(tab, 0, Qt::AlignVCenter);
        m_tabs.append(tab);
    }
    row->addStretch(1);
    auto* title = new Label(QStringLiteral("Norvo"), Fonts::productWord(14), appAccentColor(), this);
    // The title is never elided.
    title->setElideMode(Qt::ElideNone);
    row->addWidget(title, 0, Qt::AlignVCenter);

    m_badge = new Badge(this);
    // Hidden until refreshBadge finds open to-dos.
    m_badge->hide();

    connect(&m_model, &HistoryViewModel::activeModeChanged, this, &HeaderBar::refreshTabs);
    TodoService& todos = TodoService::shared();
    connect(&todos, &TodoService::itemsChanged, this, &HeaderBar::refreshBadge);
    connect(&todos, &TodoService::unseenCountChanged, this, &HeaderBar::refreshBadge);
    // Sets the initial state before any signal arrives.
    refreshTabs();
    refreshBadge();
    Appearance::repaintOnChange(this);
}

std::optional<QString> HeaderBar::badgeText(int activeCount) {
    if (activeCount < 1)
        return std::nullopt;
    if (activeCount >= 10)
        return QStringLiteral("9+");
    return QString::number(activeCount);
}

QAbstractButton* HeaderBar::tab(ActiveMode mode) const {
    for (Tab* tab : m_tabs)
        if (tab->mode() == mode)
            return tab;
    // Returns nullptr for a mode that has no tab.
    return nullptr;
}

std::optional<QString> HeaderBar::shownBadge() const {
    if (m_badge->isHidden())
        return std::nullopt;
    return m_badge->text();
}

void HeaderBar::refreshTabs() {
    for (Tab* tab : m_tabs)
        tab->setActive(tab->mode() == m_model.activeMode());
}

void HeaderBar::refreshBadge() {
    const std::optional<QString> text = badgeText(TodoService::shared().activeItemCount());
    // While hidden, the badge is not placed here; resizeEvent places it regardless.
    m_badge->setVisible(text.has_value());
    if (text) {
        m_badge->setText(*text);
        placeBadge();
        // Raised so that it stays above the tab it overlaps.
        m_badge->raise();
    }
}

void HeaderBar::placeBadge() {
    // The badge's top-right corner sits on the Todo circle's, moved 6 right and 6 up.
    Tab* todo = m_tabs.last();
    // The circle is in the tab's coordinates; moving it by the tab's position puts it in the
    // bar's.
    const QRectF circle = todo->circle().translated(todo->pos());
    // With the circle at x 210 to 242 and top 8 in the bar, a 14 px badge goes to x 242 + 6 − 14 =
    // 234 and y 2.
    m_badge->move(qRound(circle.right() + 6 - m_badge->width()), qRound(circle.top() - 6));
}

void HeaderBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBadge();
}

void HeaderBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), HistoryPalette::windowBackground().resolve());
}

} // namespace cadrix
