/*
 * Lays out the footer row: a stacked nickname area that switches between a clickable text and a
 * line edit, then three plain symbol buttons. The nickname and the dark-mode flag live in the
 * shared user defaults. The field writes each keystroke there, and the changed signal of the
 * defaults drives refreshNickname and refreshDarkMode, so a change made elsewhere shows here too.
 * beginEditingUsername switches to the field. commitUsername switches back, normalises the stored
 * text and hands it to the send callback.
 */
#include "search/FooterBar.h"

#include "backend/SupabaseService.h"
#include "platform/UserDefaults.h"
#include "search/HistoryPalette.h"
#include "search/Nickname.h"
#include "search/SearchField.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Fonts.h"
#include "ui/KeyboardButton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

namespace cadrix {

namespace {
QFont nicknameFont() { return Fonts::system(12, FontWeight::regular, FontDesign::monospaced); }
} // namespace

// The nickname as text; one click (or Return or Space with the keyboard focus) starts editing.
class FooterBar::NicknameText : public KeyboardButton {
public:
    explicit NicknameText(QWidget* parent) : KeyboardButton(parent) {
        // With tab focus only, a mouse click does not give it the focus ring; the Maximum width
        // policy lets it shrink below its hint but never grow past it.
        setFocusPolicy(Qt::TabFocus);
        setFont(nicknameFont());
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        Appearance::repaintOnChange(this);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // The hint is the text's width plus 2 px on each side, capped at 240; a 300 px nickname
        // gets a 240 px hint and is elided in paintEvent instead of widening the footer.
        return QSize(qMin(fm.horizontalAdvance(text()) + 4, 240), fm.height() + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font());
        p.setPen(Color(SystemColor::secondaryLabel).resolve());
        const QRect area = rect().adjusted(2, 0, -2, 0);
        // The text is elided to the area inside the 2 px side margins, the same 4 px that sizeHint
        // adds.
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
        if (showsFocusRing()) {
            p.setPen(QPen(Color(SystemColor::accent).resolve(), 2.0));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }

private:
};

FooterBar::FooterBar(std::function<void()> onOpenSettings, std::function<void()> onRefresh, QWidget* parent,
                     SendNickname sendNickname)
    : QWidget(parent), m_send(std::move(sendNickname)), m_defaults(UserDefaults::shared()) {
    // Without a sender, the nickname goes to the shared backend service.
    if (!m_send)
        m_send = [](const QString& nickname) { SupabaseService::shared().updateUsername(nickname); };
    setFixedHeight(44);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);

    m_nicknameArea = new QStackedWidget(this);
    m_nicknameArea->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_nickname = new NicknameText(m_nicknameArea);
    connect(m_nickname, &QAbstractButton::clicked, this, &FooterBar::beginEditingUsername);
    m_field = makeSearchField(Nickname::hint, nicknameFont(), m_nicknameArea);
    // At least 60 and at most 160 wide, or as wide as the hint where that is wider, so that the
    // placeholder shows whole.
    const int hintWidth = m_field->fontMetrics().horizontalAdvance(Nickname::hint) + 8;
    // With a 90 px hint the width is 98: at least 98 and at most 160. With a 200 px hint it is
    // 208, so minimum and maximum meet and the width is fixed.
    m_field->setMinimumWidth(qMax(60, hintWidth));
    m_field->setMaximumWidth(qMax(160, hintWidth));
    QPalette secondary = m_field->palette();
    // Only the text colour changes, so the nickname being typed has the same secondary colour as
    // the displayed one.
    secondary.setColor(QPalette::Text, Color(SystemColor::secondaryLabel).resolve());
    m_field->setPalette(secondary);
    // Every keystroke is stored; only Return sends it.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_defaults.setString(Nickname::key, text); });
    connect(m_field, &QLineEdit::returnPressed, this, &FooterBar::commitUsername);
    m_nicknameArea->addWidget(m_nickname);
    m_nicknameArea->addWidget(m_field);
    row->addWidget(m_nicknameArea, 0, Qt::AlignVCenter);
    row->addStretch(1);

    // Each button is a plain Button with a 14 pt symbol and no title, tinted secondary, with the
    // given callback as its action.
    auto makeButton = [this](const QString& symbol, const QString& tip, std::function<void()> action) {
        auto* button = new Button(QString(), Button::Style::plain, Button::ControlSize::regular, Fonts::system(14), this);
        button->setSymbol(symbol, 14);
        button->setForeground(SystemColor::secondaryLabel);
        button->setToolTip(tip);
        button->setAction(std::move(action));
        return button;
    };
    // It starts as the sun with no tooltip; refreshDarkMode at the end of the constructor sets
    // both from the stored value.
    m_darkMode = makeButton(QStringLiteral("sun.max.fill"), QString(), [this] { toggleDarkMode(); });
    m_settings = makeButton(QStringLiteral("gearshape"), tr("Settings"), std::move(onOpenSettings));
    m_refresh = makeButton(QStringLiteral("arrow.clockwise"), tr("Refresh"), std::move(onRefresh));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    buttons->addWidget(m_darkMode);
    buttons->addWidget(m_settings);
    buttons->addWidget(m_refresh);
    row->addLayout(buttons);

    // A single handler serves every key of the shared defaults and reacts only to the two keys
    // this bar shows.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == Nickname::key)
            refreshNickname();
        else if (key == Theme::darkModeKey)
            refreshDarkMode();
    });
    // Both refreshes run once here, so the bar shows the stored state before any change arrives.
    refreshNickname();
    refreshDarkMode();
    Appearance::repaintOnChange(this);
}

QAbstractButton* FooterBar::nicknameButton() const { return m_nickname; }

void FooterBar::setLoading(bool loading) { m_refresh->setEnabled(!loading); }

void FooterBar::beginEditingUsername() {
    m_editing = true;
    // The field starts from Nickname::stored, not from the label's text, which passes through
    // Nickname::displayed.
    m_field->setText(Nickname::stored(m_defaults));
    m_nicknameArea->setCurrentWidget(m_field);
    QPointer<QLineEdit> field = m_field;
    // The focus is given 50 ms later instead of at once; the QPointer stops the delayed call from
    // touching a field that was deleted in the meantime.
    QTimer::singleShot(50, this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

void FooterBar::commitUsername() {
    // The keystrokes are already in the defaults, so commit reads them back, passes them through
    // Nickname::committed, and writes again only when that changes the value or when the key was
    // never written.
    const QString nickname = Nickname::committed(Nickname::stored(m_defaults));
    if (nickname != m_defaults.stringValue(Nickname::key) || !m_defaults.contains(Nickname::key))
        m_defaults.setString(Nickname::key, nickname);
    m_editing = false;
    m_field->clearFocus();
    m_nicknameArea->setCurrentWidget(m_nickname);
    // The sender receives the committed nickname even when it did not change.
    m_send(nickname);
}

void FooterBar::toggleDarkMode() {
    // Only the stored flag is flipped here; the button follows through refreshDarkMode, which the
    // constructor connects to changes of this key.
    m_defaults.setBool(Theme::darkModeKey, !m_defaults.boolValue(Theme::darkModeKey));
}

void FooterBar::refreshNickname() {
    const QString stored = Nickname::stored(m_defaults);
    m_nickname->setText(Nickname::displayed(stored));
    // The label's size hint depends on its text, so the layout is asked to measure it again.
    m_nickname->updateGeometry();
    // The field follows a change made elsewhere, not its own keystrokes (typing the hint itself
    // leaves the text in the field).
    if (m_editing && m_field->text() != m_defaults.stringValue(Nickname::key))
        m_field->setText(stored);
}

void FooterBar::refreshDarkMode() {
    const bool dark = m_defaults.boolValue(Theme::darkModeKey);
    // The symbol shows the current mode, and the tooltip names the mode a click switches to.
    m_darkMode->setSymbol(dark ? QStringLiteral("moon.fill") : QStringLiteral("sun.max.fill"), 14);
    m_darkMode->setToolTip(dark ? tr("Switch to light mode") : tr("Switch to dark mode"));
}

void FooterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Filled with the history window's background colour, the same fill the header bar uses.
    p.fillRect(rect(), HistoryPalette::windowBackground().resolve());
}

} // namespace cadrix
